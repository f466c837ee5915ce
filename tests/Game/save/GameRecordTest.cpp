// The game record "%savegame" on a small loaded game: written, saved, loaded
// back into a changed game, and saving from the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CoreFixture.h"
#include "Game/core/Action.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "GameTestSupport.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/MessageDispatcher.h"

using namespace gametest;

namespace {

class Zone : public IGameZone {
public:
    explicit Zone(std::string id) : id(std::move(id)) {}
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneId() const override { return id; }
    std::string id;
};

class Location : public IGameLocation {
public:
    explicit Location(std::string id) : id(std::move(id)) {}
    std::string GetLocationId() const override { return id; }
    std::string GetLocationName() const override { return "Name " + id; }
    IGameZone* FindGameZone(const std::string& zoneId) override {
        for (auto& zone : zones)
            if (zone->id == zoneId) return zone.get();
        return nullptr;
    }
    std::vector<IGameZone*> GetGameZones() override {
        std::vector<IGameZone*> out;
        for (auto& zone : zones) out.push_back(zone.get());
        return out;
    }
    std::string id;
    std::vector<std::unique_ptr<Zone>> zones;
};

class Map : public IGameMap {
public:
    std::pair<float, float> GetSavedPosition() override { return position; }
    void SetSavedPosition(float x, float y) override { position = {x, y}; }
    void EnterMapAfterLoad() override { ++reentries; }
    void ResetMapView() override { ++resets; }
    std::pair<float, float> position{0.0f, 0.0f};
    int reentries = 0;
    int resets = 0;
};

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
        game->locations.clear();
        for (const char* id : {"VILA", "LES"}) {
            auto location = std::make_unique<Location>(id);
            location->zones.push_back(std::make_unique<Zone>(std::string(id) + "_A"));
            location->zones.push_back(std::make_unique<Zone>(std::string(id) + "_B"));
            game->locations.push_back(std::move(location));
        }
        for (const char* id : {"HERO", "ANNA", "BORIS"})
            game->characters.push_back(std::make_unique<TestCharacter>(id));
        auto owned = std::make_unique<Map>();
        map = owned.get();
        game->worldMap = std::move(owned);
        gProfiles.profilePath = "Profiles/tester";
        std::filesystem::create_directories("Profiles/tester");
        InstallSaving();
    }
    void TearDown() override {
        gGameSaving = {};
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
    Map* map = nullptr;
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
    ASSERT_TRUE(game->currentLocation && game->currentZone);
    EXPECT_EQ(game->currentLocation->GetLocationId(), "VILA");
    EXPECT_EQ(game->currentZone->GetZoneId(), "VILA_B");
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

TEST_F(GameRecordTest, AMapSaveEntersTheMapAgain) {
    game->state = kGameMap;
    game->PartyAddMember(game->GetDVCharacter("ANNA"));
    CDVLoadSave save;
    const std::string text = save.WriteText();
    EXPECT_NE(text.find("\tgame-action \"map\"\n"), std::string::npos);
    EXPECT_EQ(text.find("current-location"), std::string::npos);
    game->state = kGameWorld;
    game->ChangeLocation("LES");
    RestoreGameRecord(save, text);
    EXPECT_EQ(game->state, kGameMap);
    EXPECT_EQ(game->currentLocation, nullptr);
    EXPECT_EQ(map->reentries, 1);
    EXPECT_EQ(map->resets, 1);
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
    game->QuickSave();
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "quick.sav").name, "__QUICK_SAVE-Name VILA");
    game->AutoSave();
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "autosave.sav").name, "Autosave-Name VILA");
    // Two saves of one second keep both files.
    gGameSaving.timeStem = [] { return std::string("2005-Mar-26 11-05-17"); };
    game->SaveNamedByTime();
    game->SaveNamedByTime();
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "2005-Mar-26 11-05-17.sav").name, "Name VILA-VILA_B");
    EXPECT_EQ(CDVLoadSave::ReadHeader(Profile() + "2005-Mar-26 11-05-17-2.sav").name, "Name VILA-VILA_B");
}

TEST_F(GameRecordTest, AFailedSaveIsShownAndPlayGoesOn) {
    gGameSaving.save = [](const std::string&, const std::string&) { throw CRuntimeError("disk full"); };
    game->QuickSave();
    EXPECT_FALSE(std::filesystem::exists(Profile() + "quick.sav"));
    EXPECT_EQ(parts.console.back(), "Saving failed: disk full");
}

TEST_F(GameRecordTest, LoadGameFromScriptTakesOnlyASaveOfTheProfile) {
    std::ofstream(Profile() + "ok.sav") << "x";
    std::ofstream(Profile() + "ok.txt") << "x";
    for (const char* name : {"../ok.sav", "/etc/passwd", "ok.txt", "none.sav", "", "Profiles/tester/ok.sav"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(game->LoadGameFromScript(name), CRuntimeError);
    }
    EXPECT_NO_THROW(game->LoadGameFromScript("ok.sav"));
}
