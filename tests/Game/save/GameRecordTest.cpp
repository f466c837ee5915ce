// The game record "%savegame" on a small loaded game: written, saved, loaded
// back into a changed game, and saving from the game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "CoreFixture.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionScript.h"
#include "Game/core/Action.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/Profiles.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "GameTestSupport.h"
#include "SmallSaveGame.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "Game/core/DVApp.h"
#include "platform/msgbox/MessageBox.h"

using namespace gametest;

namespace {

class GameRecordTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        map = savetest::FurnishPlaces(*game);
        for (const char* id : {"HERO", "ANNA", "BORIS"})
            game->characters.push_back(std::make_unique<TestCharacter>(id));
        gProfiles.profilePath = "Profiles/tester";
        std::filesystem::create_directories("Profiles/tester");
    }
    void TearDown() override {
        gProfiles.profilePath.clear();
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }
    // A game in the world at VILA_B with two party members.
    void PlaceInWorld() {
        game->state = kGameWorld;
        game->ChangeLocation("VILA");
        game->ChangeZone("VILA_B");
        game->PartyAddMember(game->GetDVCharacter("ANNA"));
        game->PartyAddMember(game->GetDVCharacter("BORIS"));
        game->difficulty = 2;
        game->lastMovingTime = 12.345678901234;
        map->position = {1.25f, -3.5f};
        ei.SetTimeBack(98.765432101234);
        CAction::SetIdCounter(77);
    }
    std::string Profile() const { return gProfiles.GetProfileDirectory() + "/"; }

    TScripts scripts;
    GameFolder folder;
    GameParts parts;
    std::unique_ptr<CDVGame> game;
    savetest::SaveMap* map = nullptr;
};

}  // namespace

TEST_F(GameRecordTest, TheGameKeysComeInTheirOrderWithTheSmallestBlocks) {
    PlaceInWorld();
    CDVLoadSave save;
    const std::string text = save.WriteText();
    EXPECT_EQ(text,
              "%savegame\n{\n"
              "\tversion 1\n"
              "\tgame-time 98.765432101233998\n"
              "\tlast-moving-time 12.345678901234001\n"
              "\taction-id-generator-state 77\n"
              "\tdifficulty 2\n"
              "\tsavedPositionOnMap_x 1.25\n"
              "\tsavedPositionOnMap_y -3.5\n"
              "\tgame-action \"moving\"\n"
              "\tcurrent-location \"VILA\"\n"
              "\tcurrent-zone \"VILA_B\"\n"
              "\tparty-member1 \"ANNA\"\n"
              "\tparty-member2 \"BORIS\"\n"
              "\t%script {\n"
              "\t\tCDVGame game 0\n"
              "\t\tCDVLocation loc #0\n"
              "\t\tCDVZone zone #0\n"
              "\t\tCDVCharacter hero #0\n"
              "\t\tCDVFight fight 0\n"
              "\t\tCDVMap map 0\n"
              "\t}\n"
              "\t%map\n\t{\n\t\t%script {\n\t\t}\n\t}\n"
              "\t%scenar {\n\t}\n"
              "}\n");
    // The text parses as a save.
    EXPECT_NO_THROW(ParseSaveText(text));
}

TEST_F(GameRecordTest, ALoadedSaveRestoresTheGameAndWritesTheSameText) {
    PlaceInWorld();
    const std::string path = Profile() + "one.sav";
    CDVLoadSave save;
    save.SetName("one");
    save.Save(path, true);
    const std::string before = CDVLoadSave::ReadFile(path, false).text;

    // Everything changes, then the save comes back.
    game->ChangeLocation("LES");
    game->ChangeZone("LES_A");
    game->PartyClear();
    game->PartyAddMember(game->GetDVCharacter("HERO"));
    game->difficulty = 0;
    game->lastMovingTime = 0;
    map->position = {0, 0};
    ei.SetTimeBack(1.0);
    CAction::SetIdCounter(5);
    CDVLoadSave load;
    load.Load(path);

    EXPECT_EQ(game->state, kGameWorld);
    ASSERT_TRUE(game->world.location && game->world.zone);
    EXPECT_EQ(game->world.location->GetLocationId(), "VILA");
    EXPECT_EQ(game->world.zone->GetZoneId(), "VILA_B");
    ASSERT_EQ(game->PartyGetCount(), 2);
    EXPECT_EQ(game->PartyGetMember(0)->GetCharacterId(), "ANNA");
    EXPECT_EQ(game->PartyGetMember(1)->GetCharacterId(), "BORIS");
    EXPECT_EQ(game->difficulty, 2);
    EXPECT_EQ(CAction::GetIdCounter(), 77);
    EXPECT_EQ(ei.time, 98.765432101234);
    EXPECT_EQ(game->lastMovingTime, 12.345678901234);
    EXPECT_EQ(map->position, (std::pair<float, float>{1.25f, -3.5f}));
    EXPECT_EQ(map->reentries, 0);

    CDVLoadSave again;
    EXPECT_EQ(again.WriteText(), before);
}

// The map's scripts keep the ids of the actions they started (the river's
// flow), so a map save keeps its actions as a save in a zone does; a map save
// written with an empty scenario still loads.
TEST_F(GameRecordTest, AMapSaveEntersTheMapAgainWithItsActions) {
    game->state = kGameMap;
    game->PartyAddMember(game->GetDVCharacter("ANNA"));
    ei.SetTimeBack(50.0);
    auto* flow = new CActionDummy(-1.0);
    auto* call = new CActionScript("__NewGame", nullptr);
    game->GetTimeline().AddActionAt(flow, 50.0);
    game->GetTimeline().AddActionAt(call, 60.0);
    const int32_t flowId = flow->id, callId = call->id;
    CDVLoadSave save;
    const std::string text = save.WriteText();
    EXPECT_NE(text.find("\tgame-action \"map\"\n"), std::string::npos);
    EXPECT_EQ(text.find("current-location"), std::string::npos);
    EXPECT_NE(text.find("\t\t\ttype-id \"dummy\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\t\tfunc \"__NewGame\"\n"), std::string::npos) << text;
    game->GetTimeline().Erase();
    game->state = kGameWorld;
    game->ChangeLocation("LES");
    RestoreGameRecord(save, text);
    EXPECT_EQ(game->state, kGameMap);
    EXPECT_EQ(game->world.location, nullptr);
    EXPECT_EQ(map->reentries, 1);
    EXPECT_EQ(map->resets, 1);
    ASSERT_NE(game->GetTimeline().FindAction(flowId), nullptr);
    EXPECT_STREQ(game->GetTimeline().FindAction(flowId)->GetTypeName(), "dummy");
    ASSERT_NE(game->GetTimeline().FindAction(callId), nullptr);
    EXPECT_STREQ(game->GetTimeline().FindAction(callId)->GetTypeName(), "script");

    const size_t begin = text.find("\t%scenar {\n");
    ASSERT_NE(begin, std::string::npos);
    const std::string written = text.substr(0, begin) + "\t%scenar {\n\t}\n}\n";
    CDVLoadSave old;
    RestoreGameRecord(old, written);
    EXPECT_EQ(game->state, kGameMap);
    EXPECT_TRUE(game->GetTimeline().IsIdle());
}

TEST_F(GameRecordTest, UnknownPlacesAndCharactersFailTheLoad) {
    const std::string head = "%savegame\n{\nversion 1\n";
    const std::string tail = "%script {}\n%map\n{\n%script {}\n}\n%scenar {}\n}\n";
    for (const std::string& keys :
         {std::string("game-action \"moving\"\ncurrent-location \"NIKDE\"\n"),
          std::string("game-action \"moving\"\ncurrent-location \"VILA\"\ncurrent-zone \"LES_A\"\n"),
          std::string("game-action \"map\"\nparty-member1 \"NIKTO\"\n")}) {
        SCOPED_TRACE(keys);
        CDVLoadSave load;
        EXPECT_THROW(RestoreGameRecord(load, head + keys + tail), CRuntimeError);
    }
}

TEST_F(GameRecordTest, SavesFromTheGameLandInTheProfile) {
    PlaceInWorld();
    const boost::posix_time::ptime before = LocalSaveTime();
    SaveService().QuickSave();
    const TSaveHeader quick = CDVLoadSave::ReadHeader(Profile() + "quick.sav");
    EXPECT_EQ(quick.name, "__QUICK_SAVE-Name VILA");
    // Stamped with the local time of the save, to the second.
    EXPECT_LE(before, quick.time);
    EXPECT_LE(quick.time, LocalSaveTime());
    game->AutoSave();
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "autosave.sav").name, "Autosave-Name VILA");
    EXPECT_EQ(parts.console.back(), "__AUTO_SAVE");
    // Two saves of one second keep both files.
    parts.assembly.saving.now = [] { return ParseSaveStamp("20050326T110517"); };
    SaveService().SaveNamedByTime();
    SaveService().SaveNamedByTime();
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "2005-Mar-26 11-05-17.sav").name, "Name VILA-Name VILA_B");
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "2005-Mar-26 11-05-17-2.sav").name, "Name VILA-Name VILA_B");
}

TEST_F(GameRecordTest, AFailedSaveIsShownAndPlayGoesOn) {
    // A folder in the way of each save: the failure is the last word of the
    // save, no success follows it, and play goes on.
    const struct {
        const char* file;
        void (ISaveService::*save)();
    } kCases[] = {{"quick.sav", &ISaveService::QuickSave}, {"autosave.sav", &ISaveService::AutoSave}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        std::filesystem::create_directories(Profile() + c.file + "/in-the-way");
        parts.console.clear();
        (SaveService().*c.save)();
        EXPECT_TRUE(std::filesystem::is_directory(Profile() + c.file));
        ASSERT_FALSE(parts.console.empty());
        EXPECT_EQ(0u, parts.console.back().rfind("Saving failed: ", 0)) << parts.console.back();
        EXPECT_EQ(kGameWorld, game->state);
    }
}

TEST_F(GameRecordTest, LoadGameFromScriptTakesOnlyASaveOfTheProfile) {
    std::ofstream(Profile() + "ok.sav") << "x";
    std::ofstream(Profile() + "ok.txt") << "x";
    for (const char* name : {"../ok.sav", "/etc/passwd", "ok.txt", "none.sav", "", "Profiles/tester/ok.sav"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(game->LoadGameFromScript(name), CRuntimeError);
    }
    EXPECT_NO_THROW(game->LoadGameFromScript("ok.sav"));
    // The load is asked of the application, once, for the profile's file.
    struct Loads : CHandler {
        Loads() { gMessageDispatcher.Register(this); }
        ~Loads() { gMessageDispatcher.Unregister(this); }
        void HandleMessage(CMessage* message) override {
            if (auto* app = dynamic_cast<CAppMessage*>(message)) seen.push_back(app->name + " " + app->argument);
        }
        std::vector<std::string> seen;
    } loads;
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(loads.seen, (std::vector<std::string>{"loadGame " + Profile() + "ok.sav"}));
}

namespace {

using savetest::CSmallSaveGame;
using savetest::SaveCharacter;

// The small game of the save tests, with its saves named by a fixed stem.
class SmallGameTest : public ::testing::Test {
protected:
    SmallGameTest() {
        small.parts.assembly.saving.now = [] { return ParseSaveStamp("20050326T110517"); };
    }
    SaveCharacter& Character(const std::string& id) {
        return *static_cast<SaveCharacter*>(small.game->GetDVCharacter(id));
    }
    static std::string Saved() {
        CDVLoadSave save;
        return save.WriteText();
    }
    // Every file of the game's folder with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(small.folder.dir.path))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
        return files;
    }

    CSmallSaveGame small;
};

}  // namespace

// The characters hung in the zone are written in the order of the game's list,
// numbered in decimal past 9, and come back hung in the zone, and only they.
TEST_F(SmallGameTest, TheZonesCharactersComeBackInTheZone) {
    CDVGame& game = *small.game;
    for (int i = 1; i <= 9; ++i)
        game.characters.push_back(std::make_unique<SaveCharacter>("C" + std::to_string(i), true));
    game.state = kGameWorld;
    game.ChangeLocation("VILA");
    game.ChangeZone("VILA_B");
    // Hung in another order than the list's.
    std::vector<std::string> hung = {"C9", "ANNA", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "HERO"};
    for (const std::string& id : hung) game.AddCharacterToZoneInternal(id);
    const std::string text = Saved();
    const std::vector<std::string> listed = {"HERO", "ANNA", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"};
    std::string lines;
    for (size_t i = 0; i < listed.size(); ++i)
        lines += "\tchar-id" + std::to_string(i + 1) + " \"" + listed[i] + "\"\n";
    EXPECT_NE(text.find("\tcurrent-zone \"VILA_B\"\n" + lines + "\t%script"), std::string::npos) << text;

    // Elsewhere with others, then the save comes back.
    game.ChangeLocation("LES");
    game.ChangeZone("LES_A");
    game.AddCharacterToZoneInternal("BORIS");
    game.AddCharacterToZoneInternal("HERO");
    CDVLoadSave load;
    RestoreGameRecord(load, text);
    EXPECT_EQ(small.InZone(), listed);
    for (const std::string& id : listed) EXPECT_EQ(Character(id).gameZone, game.world.zone) << id;
    EXPECT_EQ(game.world.zone->GetZoneId(), "VILA_B");
    EXPECT_EQ(Saved(), text);

    // A map save hangs nobody.
    game.state = kGameMap;
    const std::string map = Saved();
    EXPECT_EQ(map.find("char-id"), std::string::npos);
    RestoreGameRecord(load, map);
    EXPECT_TRUE(small.InZone().empty());
}

// "saveGame": the save screen's save object, or none, is written under the
// place's name in the profile; a save gone before the message arrives is
// shown as a failed save; other messages with a save are not saves.
TEST_F(SmallGameTest, TheSaveGameMessageSavesThroughTheGamesMessages) {
    small.PlaceInWorld();
    small.parts.console.clear();
    const std::string stem = CSmallSaveGame::Profile() + "2005-Mar-26 11-05-17";
    auto screenSave = std::make_unique<CDVLoadSave>();
    screenSave->SetName("EMPTY_SAVE");
    screenSave->time = boost::posix_time::ptime(boost::gregorian::date(2001, 1, 1));
    gMessageDispatcher.Post(std::make_unique<CPMessage<CDVLoadSave>>("saveGame", screenSave.get()));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(CDVLoadSave::ReadHeader(stem + ".sav").name, "Name VILA-Name VILA_B");
    EXPECT_EQ(screenSave->GetName(), "Name VILA-Name VILA_B");
    EXPECT_EQ(screenSave->time, ParseSaveStamp("20050326T110517")) << "stamped by the saves' clock";
    EXPECT_EQ(CDVLoadSave::ReadFile(stem + ".sav", false).text, Saved());

    gMessageDispatcher.Post(std::make_unique<CGameMessage>("saveGame"));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(CDVLoadSave::ReadHeader(stem + "-2.sav").name, "Name VILA-Name VILA_B");
    EXPECT_EQ(small.parts.console, (std::vector<std::string>{"Saving...", "Saving..."}));

    small.parts.console.clear();
    gMessageDispatcher.Post(std::make_unique<CPMessage<CDVLoadSave>>("saveGame", screenSave.get()));
    gMessageDispatcher.Post(std::make_unique<CPMessage<CDVLoadSave>>("deleteSave", screenSave.get()));
    screenSave.reset();
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(std::filesystem::exists(stem + "-3.sav"));
    EXPECT_EQ(small.parts.console,
              (std::vector<std::string>{"Saving...", "Saving failed: The save to write is gone."}));
}

// What killed saves left in the profile goes with the first save into it or
// with a listing; files that only look like it stay.
TEST_F(SmallGameTest, StaleTemporariesGoWithTheFirstSaveOrAListing) {
    const std::string profile = CSmallSaveGame::Profile();
    const std::vector<std::string> stale = {"quick.sav.Ab12Cd", "2005-Mar-26 11-05-17.sav.000000", "a.sav.zzzzzz"};
    const std::vector<std::string> kept = {"quick.sav",    "notes.sav.Ab12C",     "notes.sav.Ab12Cd7",
                                           "x.txt.Ab12Cd", ".sav.abcdef",         "q.sav.ab-cde",
                                           "q.dds.abcdef", "quick.sav.Ab12Cd.dds"};
    auto put = [&] {
        for (const auto& names : {stale, kept})
            for (const std::string& name : names) WriteFile(profile + name, "x");
    };
    auto left = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(profile)) names.insert(entry.path().filename());
        return names;
    };
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("d.sav.abcdef");
    std::filesystem::create_directory(profile + "d.sav.abcdef");

    put();
    // The save reads the folder without touching its access time (older than
    // its changes here): a changed time makes the flush of the saved file
    // write the folder's inode to disk once more.
    const timespec times[2] = {{1000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, profile.c_str(), times, 0), 0);
    SaveService().QuickSave();
    struct stat folder {};
    ASSERT_EQ(stat(profile.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_atim.tv_sec, 1000);
    std::set<std::string> after = left();
    after.erase("quick.dds");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(CDVLoadSave::ReadHeader(profile + "quick.sav").name, "__QUICK_SAVE-__MAP");

    put();
    const std::vector<std::string> listed = ListSaveFiles(profile);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(std::filesystem::path(listed[0]).filename(), "quick.sav");
    after = left();
    after.erase("quick.dds");
    EXPECT_EQ(after, expected);
}

namespace {

std::vector<std::string> shownMessages;
int RecordMessageBox(HWND, const char* text, const char*, UINT) {
    shownMessages.push_back(text ? text : "");
    return IDOK;
}

// The application with the game and its saving installed, over a small game
// folder, loading saves of the profile through its "loadGame" message.
class AppLoadTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Index();
        gProfiles.profilePath = "Profiles/tester";
        std::filesystem::create_directories("Profiles/tester");
        app = std::make_unique<CDVApp>();
        oldBox = dv::platform::SetMessageBoxHandler(RecordMessageBox);
        shownMessages.clear();
        const std::string head = "%savegame\n{\nversion 1\ndifficulty 3\ngame-action \"map\"\nparty-member1 \"HERO\"\n";
        const std::string tail = "%script {}\n%map\n{\n%script {}\n}\n%scenar {}\n}\n";
        Put("good.sav", head + tail);
        // Refused: the party names a character the game has not.
        Put("refused.sav", head + "party-member2 \"NIKTO\"\n" + tail);
        // Fails once the game's place and party have changed: the object of a
        // method action, saved by identity, is known only at the end, and it
        // has no such method.
        Put("halfway.sav", head +
                               "%script {}\n%map\n{\n%script {}\n}\n%quest #5 {\nid \"Q\"\n}\n%scenar {\n%action {\n"
                               "id 1\ntype-id \"method\"\nstart-time 0.0\n%action-state {\nargs 0\ninterface #5\n"
                               "interface-type \"CQuest\"\nmethod \"Fly\"\n}\n}\n}\n}\n");
        Put("damaged.sav", head + "%script {\n");
    }
    void TearDown() override {
        app.reset();
        gProfiles.profilePath.clear();
        dv::platform::SetMessageBoxHandler(oldBox);
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }
    static std::string Profile() { return gProfiles.GetProfileDirectory() + "/"; }
    static void Put(const std::string& name, const std::string& text) {
        WriteFileAtomically(Profile() + name, MakeSaveContainer({true, "20240102T030405", name, text}));
    }
    void Load(const std::string& name) {
        gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, Profile() + name));
        gMessageDispatcher.Dispatch();
    }
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.dir.path))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
        return files;
    }
    // The one message shown since the last call.
    std::string Shown() {
        EXPECT_EQ(shownMessages.size(), 1u);
        return shownMessages.empty() ? std::string() : std::exchange(shownMessages, {}).front();
    }

    TScripts scripts;
    GameFolder folder;
    GameParts parts;
    std::unique_ptr<CDVApp> app;
    dv::platform::MessageBoxHandler oldBox = nullptr;
};

}  // namespace

// A save refused before the game is touched (one that does not read, one
// that names what the game has not) leaves the running game playing; one that
// fails while restoring drops the part-restored game for the title screen.
// Either way the error is shown and no file changes.
TEST_F(AppLoadTest, AFailedLoadLeavesNoHalfRestoredGame) {
    app->CreateGame(1);
    app->StartGameState();
    ASSERT_EQ(app->state, kAppGame);
    CDVGame* running = gGame;
    ASSERT_NE(running, nullptr);
    const int32_t difficulty = running->difficulty;
    const uint8_t gameState = running->state;
    const int32_t party = running->PartyGetCount();
    const auto files = Files();

    for (const auto& [name, error] :
         {std::pair{"damaged.sav", "syntax error, unexpected $end"}, std::pair{"refused.sav", "PartyAddMember"}}) {
        SCOPED_TRACE(name);
        Load(name);
        EXPECT_EQ(app->state, kAppGame);
        EXPECT_EQ(gGame, running);
        EXPECT_EQ(running->difficulty, difficulty);
        EXPECT_EQ(running->state, gameState);
        EXPECT_EQ(running->PartyGetCount(), party);
        const std::string refused = Shown();
        EXPECT_NE(refused.find(error), std::string::npos) << refused;
    }

    Load("halfway.sav");
    EXPECT_EQ(app->state, kAppBuildTitle);
    EXPECT_EQ(gGame, nullptr);
    EXPECT_FALSE(app->Game());
    EXPECT_NE(Shown().find(GameText("Neviem nájsť metódu \"Fly\"!")), std::string::npos);
    EXPECT_EQ(Files(), files);

    // From the title screen: failures stay there, a good save plays.
    for (const char* name : {"halfway.sav", "refused.sav", "damaged.sav", "none.sav"}) {
        SCOPED_TRACE(name);
        app->state = kAppTitle;
        Load(name);
        EXPECT_EQ(app->state, kAppBuildTitle);
        EXPECT_FALSE(app->Game());
        EXPECT_NE(Shown().find("The saved game could not be loaded."), std::string::npos);
    }
    EXPECT_EQ(Files(), files);
    app->state = kAppTitle;
    Load("good.sav");
    EXPECT_EQ(app->state, kAppGame);
    ASSERT_NE(gGame, nullptr);
    EXPECT_EQ(gGame->difficulty, 3);
    EXPECT_EQ(gGame->state, kGameMap);
    ASSERT_EQ(gGame->PartyGetCount(), 1);
    EXPECT_EQ(gGame->PartyGetMember(0)->GetCharacterId(), "HERO");
    EXPECT_TRUE(shownMessages.empty());
}
