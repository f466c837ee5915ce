// The program on the demo data where its data or scripts misbehave: the game
// goes on and says what went wrong.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/ProfileLock.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/MapTravel.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "libs/ombric/VirtualMachine.h"
#include "platform/files/ospath.h"
#include "platform/fsound/fsound_output.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/window/Window.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

class DemoRobustDisplay : public DemoProgram {
protected:
    void TearDown() override {
        SetScriptClock(nullptr);
        DemoProgram::TearDown();
    }
    // The first zone's script with a line put in at the start of its OnZoneEnter.
    void EnterLine(const std::string& line, const std::string& functions) {
        const fs::path script = dir.path / "vale" / "gate" / "gate.sc";
        std::string text = ReadFile(script.string());
        const std::string enter = "void OnZoneEnter() {\n";
        const size_t at = text.find(enter);
        ASSERT_NE(std::string::npos, at) << text;
        text.insert(at + enter.size(), line);
        text += functions;
        WriteFile(script.string(), text);
    }
    static std::string ConsoleText() {
        std::string text;
        if (auto* console = dynamic_cast<CMessageConsole*>(gGame->GetConsole()))
            for (const auto& line : console->Lines()) text += line.text + "\n";
        return text;
    }
};

// An endless loop in a zone event: the call stops once it has run two seconds
// of the script clock (here a quarter of a second at each of its reads), the
// error is logged and shown, and the game plays on in the zone.
TEST_F(DemoRobustDisplay, AnEndlessLoopInAZoneEventStopsAndTheGameGoesOn) {
    EnterLine("  Spin();\n", "void Spin() { int n = 0; while (true) n++; }\n");
    double now = 0.0;
    SetScriptClock([&now] { return now += 0.25; });
    std::string console;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  console = ConsoleText();
                  for (int i = 0; i < 20; ++i) Frame(app);
                  EXPECT_EQ(kGameWorld, gGame->state);
              }));
    const std::string stopped =
        "Script 'vale\\gate\\gate.sc', function 'Spin' ran longer than 2 seconds and was stopped.";
    EXPECT_NE(std::string::npos, console.find("Script error in OnZoneEnter")) << console;
    EXPECT_NE(std::string::npos, console.find(stopped)) << console;
    EXPECT_NE(std::string::npos, LogText().find(stopped)) << LogText();
}

// The elder's talk saves the game when it starts and loads that save (saving
// closes the talk): the loaded game restarts the talk, whose start asks for
// the load again. That load is refused with a message, and the player walks
// the hero again.
TEST_F(DemoRobustDisplay, ATalkThatLoadsTheGameAtItsStartLoadsItOnceAndThePlayerGetsControlBack) {
    const fs::path script = dir.path / "vale" / "yard" / (democonv::kElderConv + ".sc");
    std::string text = ReadFile(script.string());
    const std::string start = "void OnStart() {\n";
    const size_t at = text.find(start);
    ASSERT_NE(std::string::npos, at) << text;
    text.insert(at + start.size(), "  game.AutoSave();\n  game.LoadGameFromScript(\"autosave.sav\");\n");
    WriteFile(script.string(), text);
    const std::string loaded = "Loaded the saved game";
    const std::string refusal =
        "LoadGameFromScript: \"autosave.sav\" is not loaded:\na script's load started this game";
    std::string console;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGameBeforeTheElder(app);
                  if (HasFatalFailure()) return;
                  ASSERT_EQ(std::string::npos, LogText().find(loaded));
                  Press(app, kEnterKey);
                  // The load, then the restarted talk's own load refused.
                  EXPECT_TRUE(FramesUntil(app, 100, [&] { return LogText().find(refusal) != std::string::npos; }))
                      << Occurrences(LogText(), loaded) << " loads";
                  for (int i = 0; i < 30; ++i) Frame(app);
                  console = ConsoleText();
                  EXPECT_EQ(1u, Occurrences(LogText(), loaded));
                  // The player has the keys: no talk, and the hero walks.
                  ASSERT_EQ(kGameWorld, gGame->state);
                  EXPECT_FALSE(Talking());
                  EXPECT_FALSE(gGame->KeysDisabled());
                  CDVCharacter* hero = Hero();
                  ASSERT_NE(nullptr, hero);
                  const float y = hero->pos.y;
                  EXPECT_TRUE(HoldUntil(app, kDownArrow, 100, [&] { return hero->pos.y < y - 30; }))
                      << y << " to " << hero->pos.y;
              }));
    const std::string log = LogText();
    EXPECT_EQ(1u, Occurrences(log, loaded)) << log;
    EXPECT_EQ(1u, Occurrences(log, refusal)) << log;
    EXPECT_NE(std::string::npos, console.find(refusal)) << console;
}

// The bandit's copy for the map's fight passes the machine's bound: the fight
// starts without him, with the message box of an enemy not made, and having
// no enemy ends at once without a result: the fight script's end (which
// counts the fights it ends and pays a victory) does not run, nor the level-up
// the hero's experience stands ready for: no experience, no level-up, no
// spoils; the hero is back on the map where he left it, and the console
// says why.
TEST_F(DemoRobustDisplay, AFightWhoseOnlyEnemyIsNotMadeEndsWithoutAResultBackOnTheMap) {
    static std::vector<std::string> boxes;
    boxes.clear();
    std::string console;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
                  auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
                  ASSERT_NE(nullptr, map);
                  CDVCharacter* hero = Hero();
                  ASSERT_NE(nullptr, hero);
                  // Enough for the next level: any "__TryLevelUp" would raise him.
                  hero->SetExperience(hero->GetNextLevelExperience());
                  const int32_t experience = hero->GetExperience(), level = hero->level;
                  ombric::CProgram* fightScript = gGame->GetProgram(2);
                  ASSERT_NE(nullptr, fightScript);
                  const int32_t ended = ombric::SlotInt(fightScript->GetVariable("FIGHT_ROUNDS"));
                  const auto box = [](HWND, const char* text, const char* caption, UINT) {
                      boxes.push_back(std::string(caption) + ": " + text);
                      return IDOK;
                  };
                  const dv::platform::MessageBoxHandler shown = dv::platform::SetMessageBoxHandler(box);
                  ombric::CVirtualMachine* vm = GetVirtualMachine();
                  const int64_t bound = vm->GetProgramByteLimit();
                  vm->SetProgramByteLimit(vm->GetProgramBytes());
                  map->ForceFight();
                  const bool started = FramesUntil(app, 50, [] { return gGame->state == kGameFight; });
                  vm->SetProgramByteLimit(bound);
                  ASSERT_TRUE(started) << LogText();
                  auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
                  ASSERT_NE(nullptr, fight);
                  EXPECT_EQ(0, fight->NumEnemies());
                  EXPECT_EQ(1, fight->NumComrades());
                  const D3DXVECTOR3 left = map->savedHeroPosition;
                  // No ending's countdown: back on the map within a few frames.
                  EXPECT_TRUE(FramesUntil(app, 5, [] { return gGame->state != kGameFight; }))
                      << "phase " << fight->phase << ", result " << fight->result;
                  dv::platform::SetMessageBoxHandler(shown);
                  EXPECT_EQ(2, fight->GetFightEndType()) << "neither a victory nor a loss";
                  for (int i = 0; i < 20; ++i) Frame(app);
                  EXPECT_EQ(kGameMap, gGame->state);
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenShop));
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenProperties)) << "no level-up";
                  EXPECT_EQ(experience, hero->GetExperience());
                  EXPECT_EQ(level, hero->level);
                  EXPECT_EQ(ended, ombric::SlotInt(fightScript->GetVariable("FIGHT_ROUNDS")))
                      << "the fight script's end ran";
                  EXPECT_NEAR(left.x, hero->pos.x, 1.0f);
                  EXPECT_NEAR(left.y, hero->pos.y, 1.0f);
                  console = ConsoleText();
              }));
    EXPECT_EQ(std::vector<std::string>{demofight::kBanditId + ": enemy: postava neexistuje"}, boxes);
    const std::string log = LogText();
    const std::string error = "Script error in fighter " + demofight::kBanditId;
    EXPECT_NE(std::string::npos, log.find(error)) << log;
    EXPECT_NE(std::string::npos, console.find(error)) << console;
    EXPECT_EQ(1u, Occurrences(log, "Nie su ziadni nepriatelia.")) << log;
    EXPECT_NE(std::string::npos, console.find("Nie su ziadni nepriatelia.")) << console;
}

// In full screen a saved game that does not load from the title says so over
// the title: the message is drawn there, the title takes no key while it is up,
// the action key takes it away, and the next game starts without it.
TEST_F(DemoRobustDisplay, AFailedLoadAtTheTitleIsShownOverTheTitleInFullScreen) {
    const std::string broken = (dir.path / "broken.sav").string();
    WriteFile(broken, "no saved game");
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
                  // Full screen while the message is raised: the message window, not a message box.
                  app.fullscreen = true;
                  gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, broken));
                  ASSERT_TRUE(FramesUntil(
                      app, 10, [&] { return app.MessageShown() && app.state == kAppTitle && GetTitleScreen(); }));
                  app.fullscreen = false;
                  Frame(app, false);
                  const std::vector<uint32_t> shown = BackBuffer(app);
                  Press(app, kEnterKey);
                  EXPECT_FALSE(app.MessageShown());
                  EXPECT_EQ(-1, GetTitleScreen()->activeSubMenu) << "the key went to the message alone";
                  Frame(app, false);
                  EXPECT_GT(Differing(shown, BackBuffer(app)), 1000u) << "the message was drawn over the title";
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  EXPECT_FALSE(app.MessageShown());
              }));
}

// An ending signal at the title screen (SIGTERM, or SIGHUP from a closed
// terminal) ends the game as its "Exit" does: the main loop is told to quit
// and the game shuts down in order, with nothing left held. While it runs,
// SIGXFSZ and SIGPIPE are ignored, so a write past the file-size limit or into
// a closed pipe is a write error; SIGQUIT keeps its default.
TEST_F(DemoRobustDisplay, AnEndingSignalAtTheTitleScreenEndsTheGameAsExitDoes) {
    for (const int ending : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(ending));
        // SIG_DFL in a program of its own; SDL's while another test keeps SDL's video open.
        struct sigaction before {};
        sigaction(ending, nullptr, &before);
        // SIGQUIT as the test got it: a shell ignores it in a job it starts in the background.
        struct sigaction quitBefore {};
        sigaction(SIGQUIT, nullptr, &quitBefore);
        bool quit = false, ranOn = false;
        const size_t logBefore = LogText().size();
        EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                      ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
                      for (const int ignored : {SIGXFSZ, SIGPIPE}) {
                          struct sigaction action {};
                          sigaction(ignored, nullptr, &action);
                          EXPECT_EQ(SIG_IGN, action.sa_handler) << strsignal(ignored);
                      }
                      struct sigaction quitting {};
                      sigaction(SIGQUIT, nullptr, &quitting);
                      EXPECT_EQ(quitBefore.sa_handler, quitting.sa_handler);
                      // A broken pipe ends nothing.
                      std::raise(SIGPIPE);
                      app.RunFrame();
                      ranOn = app.state == kAppTitle;
                      std::raise(ending);
                      for (int i = 0; i < 3 && !quit; ++i) {
                          app.RunFrame();
                          MSG m;
                          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
                      }
                  }));
        EXPECT_TRUE(ranOn);
        EXPECT_TRUE(quit);
        const std::string log = LogText().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find("Kill game...")) << log;
        EXPECT_NE(std::string::npos, log.find("delete CDVApp();")) << log;
        // Nothing the title screen and the engine made is held past its owner.
        EXPECT_EQ(std::string::npos, log.find("has still")) << log;
        EXPECT_EQ(std::string::npos, log.find("referencii")) << log;
        // Outside the game the signals are as they were.
        struct sigaction after {};
        sigaction(ending, nullptr, &after);
        EXPECT_EQ(before.sa_handler, after.sa_handler);
    }
}

// A data folder named in letters beyond ASCII ("Dáta ž" in UTF-8): the demo
// data is written there, and the game starts in it, writes its registry,
// takes its profile's lock, saves and loads there, with no error logged.
class DemoLetterFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dvsound::SetOutput(dvsound::Output::Loopback);
        driver.Open(folder);
    }
    void TearDown() override {
        driver.Close();
        dvsound::SetOutput(dvsound::Output::Device);
    }

    TempDir dir;
    const fs::path folder = dir.path / "D\xC3\xA1ta \xC5\xBE";
    demoplay::CDemoDriver driver;
};

TEST_F(DemoLetterFolder, TheGameStartsSavesAndLoadsThere) {
    const fs::path registry = folder / "config" / "dornvale" / "registry.cfg";
    ASSERT_TRUE(fs::exists(registry)) << "written by the demo data";
    fs::remove(registry);
    EXPECT_EQ(0, driver.Run([&] {
        CDVApp& app = driver.App();
        ASSERT_TRUE(driver.WaitFor("the title", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
        // One game at a time on the profile: a second is refused.
        EXPECT_TRUE(fs::exists(folder / "Profiles" / "Default" / CProfileLock::kFileName));
        CProfileLock second;
        std::string refusal;
        EXPECT_FALSE(second.Take(app.profileDirectory(), refusal));
        EXPECT_NE(std::string::npos, refusal.find("is in use by another game")) << refusal;

        driver.Click(500, 400);
        ASSERT_TRUE(driver.WaitFor("the difficulty", 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
        driver.Click(780, 504);
        ASSERT_TRUE(
            driver.WaitFor("the first zone", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
        driver.Frames(150);
        ASSERT_EQ(kGameWorld, gGame->state);

        const std::string quick = gProfiles.GetProfileDirectory() + "/quick.sav";
        driver.Press(DIK_F5);
        ASSERT_TRUE(driver.WaitFor("the quick save", 10, [&] { return fs::is_regular_file(quick); }));
        const demoplay::TGameState saved = demoplay::CaptureGameState();
        ASSERT_TRUE(driver.HoldUntil(kLeftArrow, 100, [&] { return !(demoplay::CaptureGameState() == saved); }));
        driver.Press(DIK_F9);
        ASSERT_TRUE(driver.WaitFor("the quick load", 50, [&] {
            return app.state == kAppGame && gGame && gGame->world.zone && demoplay::CaptureGameState() == saved;
        }));
    }));
    std::string text;
    EXPECT_TRUE(dvfiles::ReadWholeFile(registry.string(), text));
    EXPECT_NE(std::string::npos, text.find("Last Profile=Default")) << text;
    EXPECT_EQ(std::vector<std::string>{}, driver.LogErrors());
}

}  // namespace
