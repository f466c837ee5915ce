// The program on the demo data loading saved games as a player does: the
// quick load at the title screen and in play ends its loading picture, one
// load runs at a time, and a save the game refuses leaves the game it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/TitleScreen.h"
#include "engine3D/core/eng_interface.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "platform/input/KeyCodes.h"
#include "platform/msgbox/MessageBox.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

constexpr BYTE kQuickSaveKey = DIK_F5;
constexpr BYTE kQuickLoadKey = DIK_F9;
// The quick save's game clock: ten minutes into the game.
constexpr double kSavedAt = 600.0;
// The loading picture fades out over two seconds of play.
constexpr int kPictureFrames = int(2.5 / demoplay::CDemoDriver::kFrameSeconds);
// The title's Load game button and the load list's first row.
constexpr POINT kTitleLoadGame{500, 452}, kFirstSaveRow{300, 210};

class DemoLoadDisplay : public DemoProgram {
protected:
    // A new game played ten minutes, saved with F5 in the first zone.
    void QuickSaveTenMinutesIn(CDVApp& app) {
        NewGame(app);
        if (HasFatalFailure()) return;
        driver.Focus();
        ei.SetTimeBack(kSavedAt);
        ei.ResetTimer();
        driver.Press(kQuickSaveKey);
        ASSERT_TRUE(fs::exists(Profile() / "quick.sav"));
    }
    // The quit question's "yes": back at the title screen.
    void BackToTheTitle(CDVApp& app) {
        gMessageDispatcher.Post(std::make_unique<CGameMessage>("ExitToMainMenu"));
        ASSERT_TRUE(driver.WaitFor("the title screen", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    }
    // The loaded game plays on from the save's clock, and the cross-fade over
    // it (from the loading picture, the frame right after a load at the title)
    // has ended two and a half seconds on.
    void LoadedGamePlays(const std::string& what, bool fromTheTitle) {
        ASSERT_NE(nullptr, gGame) << what;
        EXPECT_EQ(demoworld::kFirstZone, CDemoDriver::ZoneId()) << what;
        EXPECT_GE(ei.time, kSavedAt) << what;
        const std::vector<uint32_t> picture = driver.BackBuffer();
        driver.Frames(kPictureFrames);
        EXPECT_FALSE(gGame->fade.toColour)
            << what << ": the cross-fade runs on at " << ei.time << " from " << gGame->fade.start;
        if (fromTheTitle) {
            EXPECT_GT(Differing(picture, driver.BackBuffer()), picture.size() / 2) << what;
        }
    }
    static fs::path Profile() { return fs::path(gProfiles.GetProfileDirectory()); }

    using CDemoDriver = demoplay::CDemoDriver;
};

// F9 at the title screen, at its first frame, while it fades in with its
// music, once it stands, and pressed again in the loaded game's first frame:
// the loading picture fades out over the loaded game, which plays on from
// the save's clock. The same for F9 just as the hero has gone through a door,
// whose cross-fade began after the save's time.
TEST_F(DemoLoadDisplay, TheQuickLoadsPictureFadesOutOverTheLoadedGame) {
    driver.FollowGameClock(true);
    struct Case {
        const char* what;
        int titleFrames;
        bool again;
    };
    const Case cases[] = {{"F9 at the title's first frame", 0, false},
                          {"F9 while the title fades in", 75, false},
                          {"F9 once the title stands", 200, false},
                          {"F9 at the title and again in the loaded game", 75, true}};
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(QuickSaveTenMinutesIn(app));
                  for (const Case& c : cases) {
                      ASSERT_NO_FATAL_FAILURE(BackToTheTitle(app));
                      driver.Frames(c.titleFrames);
                      driver.Press(kQuickLoadKey);
                      ASSERT_EQ(kAppGame, app.state) << c.what;
                      if (c.again) driver.Press(kQuickLoadKey);
                      ASSERT_NO_FATAL_FAILURE(LoadedGamePlays(c.what, true));
                  }
                  // A hundred seconds on, through the door into the yard, and F9.
                  ei.SetTimeBack(kSavedAt + 100.0);
                  ei.ResetTimer();
                  driver.Frame();
                  ASSERT_TRUE(driver.Walk(demoplay::kRightArrow,
                                          [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
                  driver.Key(demoplay::kUpArrow, true);
                  const auto arrived =
                      driver.WaitFor("the yard", 800, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; });
                  driver.Key(demoplay::kUpArrow, false);
                  ASSERT_TRUE(arrived);
                  ASSERT_TRUE(gGame->fade.toColour) << "the door's cross-fade";
                  driver.Press(kQuickLoadKey);
                  ASSERT_NO_FATAL_FAILURE(LoadedGamePlays("F9 in the door's cross-fade", false));
              }));
}

// F9 in a zone as a player's keyboard sends it: taps held for a few frames or
// pressed and let go inside one (slow) frame, one or two, 0.1 and 0.3 s
// apart or both inside one frame. Every tap loads the quick save once.
TEST_F(DemoLoadDisplay, EveryF9TapInAZoneLoadsOnce) {
    struct Case {
        const char* what;
        int taps;
        int held;   // frames between a tap's press and its release, 0: both in one frame
        int apart;  // frames from one press to the next
    };
    const int tenth = int(0.1 / demoplay::CDemoDriver::kFrameSeconds);
    const Case cases[] = {{"one tap held", 1, 3, 0},
                          {"one tap inside a frame", 1, 0, 0},
                          {"two taps 0.1 s apart", 2, 2, tenth},
                          {"two taps 0.3 s apart", 2, 2, 3 * tenth},
                          {"two taps 0.1 s apart, each inside a frame", 2, 0, tenth},
                          {"two taps inside one frame", 2, 0, 0}};
    const auto loads = [this] {
        const std::string log = LogText();
        size_t n = 0;
        for (size_t at = log.find("Loading the saved game"); at != std::string::npos;
             at = log.find("Loading the saved game", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(QuickSaveTenMinutesIn(app));
                  for (const Case& c : cases) {
                      const size_t before = loads();
                      for (int tap = 0; tap < c.taps; ++tap) {
                          driver.Key(kQuickLoadKey, true);
                          driver.Frames(c.held);
                          driver.Key(kQuickLoadKey, false);
                          driver.Frames(std::max(0, c.apart - c.held));
                      }
                      driver.Frames(kPictureFrames);
                      EXPECT_EQ(before + size_t(c.taps), loads()) << c.what;
                      ASSERT_EQ(kAppGame, app.state) << c.what;
                      ASSERT_EQ(kGameWorld, gGame->state) << c.what;
                  }
              }));
}

// A zone script that saves and then asks for twenty loads of that save gets
// one: the others, asked for while it was pending, are ignored, and the log
// says so once.
TEST_F(DemoLoadDisplay, AScriptThatAsksForManyLoadsGetsOne) {
    const fs::path script = dir.path / "vale" / "gate" / "gate.sc";
    std::string text = ReadFile(script.string());
    const std::string enter = "void OnZoneEnter() {\n";
    const size_t at = text.find(enter);
    ASSERT_NE(std::string::npos, at);
    text.insert(at + enter.size(),
                "  if (loadsAsked == 0) {\n"
                "    loadsAsked = 1;\n"
                "    game.AutoSave();\n"
                "    int n = 0;\n"
                "    while (n < 20) {\n"
                "      game.LoadGameFromScript(\"autosave.sav\");\n"
                "      n++;\n"
                "    }\n"
                "  }\n");
    text.insert(0, "int loadsAsked = 0;\n");
    WriteFile(script.string(), text);
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  driver.Frames(10);
                  EXPECT_EQ(kAppGame, app.state);
              }));
    const std::string log = LogText();
    const auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    // The new game enters the zone, and so does each load.
    EXPECT_EQ(2u, count("ChangeZone(" + demoworld::kFirstZone + ")")) << log;
    EXPECT_EQ(1u, count("more loads asked for")) << log;
    EXPECT_NE(std::string::npos, log.find("19 more loads asked for while it was "
                                          "pending or running were ignored."))
        << log;
}

// The quick save, damaged as a hostile hand or another data set would leave
// it: the running game is not dropped. The save is refused with a message and
// play goes on from where it was; a save whose unknown item the restore skips
// loads without it.
TEST_F(DemoLoadDisplay, ARefusedSaveLeavesThePlayerInTheGameTheyHad) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;  // every occurrence
        const char* refusal;                                       // "" when it loads
    };
    const Case cases[] = {
        {"an unknown location",
         {{"current-location \"L_VALE\"", "current-location \"L_NOWHERE\""}},
         "Nemožno nastavit lokáciu, ID \"L_NOWHERE\" neexistuje."},
        {"an unknown zone",
         {{"current-zone \"Z_GATE\"", "current-zone \"Z_NOWHERE\""}},
         "Nemožno nastavit zónu \"Z_NOWHERE\""},
        // The first of two equal keys holds.
        {"an item count of -2^31",
         {{"\t\t\t\tcount ", "\t\t\t\tcount -2147483648\n\t\t\t\tcount "}},
         "has a count of -2147483648."},
        {"an unknown character in the zone",
         {{"char-id1 \"HERO\"", "char-id1 \"NOBODY\""}},
         "Do zony sa pridava neexistujuca postava: NOBODY"},
        {"an unknown party member",
         {{"party-member1 \"HERO\"", "party-member1 \"NOBODY\""}},
         "PartyAddMember: Cannot add NULL character to the party."},
        {"another data set's ids",
         {{"L_VALE", "L_MOOR"}, {"Z_GATE", "Z_FEN"}, {"Z_YARD", "Z_BOG"}, {"\"HERO\"", "\"WANDERER\""}},
         "Nemožno nastavit lokáciu, ID \"L_MOOR\" neexistuje."},
        {"an unknown item", {{"%item POTION ", "%item ELIXIR "}}, ""},
    };
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(NewGame(app));
                  driver.Focus();
                  driver.Press(kQuickSaveKey);
                  const fs::path quick = Profile() / "quick.sav";
                  const TSaveContainer good = CDVLoadSave::ReadFile(quick.string(), false);
                  ASSERT_NE(std::string::npos, good.text.find("%item POTION ")) << good.text;
                  for (const Case& c : cases) {
                      SCOPED_TRACE(c.what);
                      TSaveContainer damaged = good;
                      for (const auto& [from, to] : c.changes) {
                          ASSERT_NE(std::string::npos, damaged.text.find(from)) << from;
                          for (size_t at = damaged.text.find(from); at != std::string::npos;
                               at = damaged.text.find(from, at + to.size()))
                              damaged.text.replace(at, from.size(), to);
                      }
                      WriteFileAtomically(quick.string(), MakeSaveContainer(damaged));
                      CDVGame* const running = gGame;
                      const demoplay::TGameState before = demoplay::CaptureGameState();
                      driver.Press(kQuickLoadKey);
                      driver.Frames(2);
                      ASSERT_EQ(kAppGame, app.state);
                      if (*c.refusal) {
                          EXPECT_EQ(running, gGame) << "the same game plays on";
                          EXPECT_EQ(before, demoplay::CaptureGameState());
                          EXPECT_TRUE(app.MessageShown());
                          EXPECT_NE(std::string::npos, LogText().find(c.refusal)) << LogText();
                          app.CloseMessage();
                      } else {
                          ASSERT_NE(nullptr, gGame);
                          EXPECT_FALSE(app.MessageShown());
                          const auto* merchant = dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter("MERCHANT"));
                          EXPECT_EQ(0, Pieces(merchant, "POTION")) << "the unknown item is skipped";
                          EXPECT_NE(std::string::npos, LogText().find("item with id ELIXIR not found!"));
                      }
                  }
              }));
}

// Saves that are no regular files, a FIFO whose writer never comes and a
// folder, are refused at once wherever a load starts: the "loadGame"
// message (the running game plays on), a script's LoadGameFromScript, F9,
// and the load list, which lists neither, shows the quick save whose picture
// is a FIFO, and refuses its row when the save has become a FIFO since; the
// title goes on.
TEST_F(DemoLoadDisplay, SavesThatAreNoRegularFilesAreRefusedAtOnceOnEveryLoad) {
    const fs::path script = dir.path / "vale" / "gate" / "gate.sc";
    WriteFile(script.string(), ReadFile(script.string()) +
                                   "\nvoid LoadFifo() { game.LoadGameFromScript(\"fifo.sav\"); }\n"
                                   "void LoadFolder() { game.LoadGameFromScript(\"folder.sav\"); }\n");
    const auto refused = [this](const fs::path& path) {
        return LogText().find("Cannot open savegame \"" + path.string() + "\"!") != std::string::npos;
    };
    EXPECT_EQ(
        0, RunProgram([&](CDVApp& app) {
            ASSERT_NO_FATAL_FAILURE(NewGame(app));
            driver.Focus();
            driver.Press(kQuickSaveKey);
            const fs::path profile = Profile(), quick = profile / "quick.sav", kept = profile / "quick.kept";
            ASSERT_TRUE(fs::is_regular_file(quick));
            testfiles::CFifo fifo(profile / "fifo.sav");
            ASSERT_TRUE(fifo.Made());
            fs::create_directory(profile / "folder.sav");
            CDVGame* const running = gGame;

            for (const char* name : {"fifo.sav", "folder.sav"}) {
                SCOPED_TRACE(name);
                gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, (profile / name).string()));
                driver.Frames(2);
                ASSERT_EQ(kAppGame, app.state);
                EXPECT_EQ(running, gGame) << "the same game plays on";
                EXPECT_TRUE(app.MessageShown());
                EXPECT_TRUE(refused(profile / name)) << LogText();
                app.CloseMessage();
            }
            for (const char* function : {"LoadFifo", "LoadFolder"}) {
                gGame->CallProgramFunction(gGame->world.zone->GetProgram(), function);
                driver.Frames(2);
                ASSERT_EQ(kAppGame, app.state) << function;
                EXPECT_EQ(running, gGame) << function;
            }
            for (const char* name : {"fifo.sav", "folder.sav"})
                EXPECT_NE(std::string::npos,
                          LogText().find("LoadGameFromScript: there is no saved game \"" + std::string(name)))
                    << LogText();

            // F9 on a quick save that is a FIFO, then a folder: nothing is loaded.
            fs::rename(quick, kept);
            for (const bool asFifo : {true, false}) {
                std::unique_ptr<testfiles::CFifo> quickFifo;
                if (asFifo)
                    quickFifo = std::make_unique<testfiles::CFifo>(quick);
                else
                    fs::create_directory(quick);
                driver.Press(kQuickLoadKey);
                driver.Frames(2);
                ASSERT_EQ(kAppGame, app.state) << asFifo;
                EXPECT_EQ(running, gGame) << asFifo;
                quickFifo.reset();
                fs::remove(quick);
            }
            fs::rename(kept, quick);
            EXPECT_EQ(std::string::npos, LogText().find("Loading the saved game " + quick.string())) << LogText();

            // The load list at the title, the quick save's picture a FIFO; the
            // title's message boxes answered at once.
            const dv::platform::MessageBoxHandler shown =
                dv::platform::SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDOK; });
            fs::remove(profile / "quick.dds");
            testfiles::CFifo picture(profile / "quick.dds");
            ASSERT_TRUE(picture.Made());
            ASSERT_NO_FATAL_FAILURE(BackToTheTitle(app));
            CDVLoadMenu* list = nullptr;
            const auto listOpen = [] {
                return GetTitleScreen() && GetTitleScreen()->activeSubMenu == GetTitleScreen()->LoadMenuIndex();
            };
            const auto openList = [&] {
                if (!listOpen()) driver.Click(kTitleLoadGame.x, kTitleLoadGame.y);
                ASSERT_TRUE(driver.WaitFor("the load list", 5, listOpen));
                list = dynamic_cast<CDVLoadMenu*>(GetTitleScreen()->windows[size_t(GetTitleScreen()->LoadMenuIndex())]);
                ASSERT_NE(nullptr, list);
            };
            ASSERT_NO_FATAL_FAILURE(openList());
            int row = -1;
            for (size_t i = 0; i < list->Entries().size(); ++i) {
                const TSaveEntry& entry = list->Entries()[i];
                EXPECT_EQ(std::string::npos, entry.path.find("fifo")) << entry.path;
                EXPECT_EQ(std::string::npos, entry.path.find("folder")) << entry.path;
                if (fs::path(entry.path + ".sav") == quick) {
                    row = int(i);
                    EXPECT_FALSE(entry.damaged);
                    EXPECT_EQ("", entry.screenshot) << "a FIFO is no picture";
                }
            }
            ASSERT_GE(row, 0) << "the quick save is listed";
            const POINT at{kFirstSaveRow.x, kFirstSaveRow.y + row * list->itemStepY};
            driver.Frames(2);

            // Its save a FIFO since it was listed: its row's load is refused.
            fs::rename(quick, kept);
            {
                testfiles::CFifo swapped(quick);
                ASSERT_TRUE(swapped.Made());
                driver.Click(at.x, at.y);
                EXPECT_TRUE(driver.WaitFor("the refusal", 10, [&] { return refused(quick); }));
                ASSERT_TRUE(
                    driver.WaitFor("the title again", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
                EXPECT_EQ(nullptr, gGame);
            }
            fs::rename(kept, quick);
            EXPECT_NE(nullptr, GetTitleScreen()) << "the title goes on";
            dv::platform::SetMessageBoxHandler(shown);
        }));
    dv::platform::SetMessageBoxHandler(nullptr);
}

}  // namespace
