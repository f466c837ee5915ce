// A new game on the generated demo data, on the null device: the game script
// enters the first zone with the hero on its start, and the hero walking onto
// the exit goes to the second zone and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

class DemoNewGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
        WriteDemoWorld(dir.path);
        previousFolder = fs::current_path();
        fs::current_path(dir.path);
        log = std::make_unique<CLogFile>((dir.path / "log.txt").string(), true);
        gLog = log.get();
        device = MakeNullDevice(1024, 768);
        loader = std::make_unique<CDirLoader>();
        engine = std::make_unique<CEngine3D>(loader.get(), device);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        D3DXMatrixIdentity(&ei.world);
        InstallItemParts();
        InstallCharacterParts();
        InstallWorldParts();
        InstallLocations();
        RegisterActionCreators();
        InstallParticleScriptClasses();
        InstallParticlesAction();
        BindGameScriptClass();
        InitScriptHost();
        gGameHost.settings = &settings;
        game = std::make_unique<CDVGame>();
        game->Load();
    }
    void TearDown() override {
        game.reset();
        ShutdownScriptHost();
        gGameParts = TGameParts();
        gGameHost = TGameHost();
        ei.camera = nullptr;
        engine.reset();
        CNodeLoader::DeleteThis();
        ei.dirLoader = nullptr;
        loader.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        std::error_code ignored;
        if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
        gLog = nullptr;
        log.reset();
    }

    std::string ZoneId() const { return game->currentZone ? game->currentZone->GetZoneId() : ""; }
    bool HeroInScene() const {
        CSceneNode* root = game->hero ? game->hero->GetModelRoot() : nullptr;
        return root && root->parent == game->GetCharactersNode();
    }

    TempDir dir;
    fs::path previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    CGameSettings settings;
    std::unique_ptr<CDVGame> game;
};

TEST_F(DemoNewGame, NewGameEntersTheFirstZoneAndTheExitLeadsToTheSecondAndBack) {
    ASSERT_NE(nullptr, game->hero);
    game->StartNewGame();
    EXPECT_EQ(kGameWorld, game->state);
    ASSERT_NE(nullptr, game->currentLocation);
    EXPECT_EQ(demoworld::kLocationId, game->currentLocation->GetLocationId());
    EXPECT_EQ(demoworld::kFirstZone, ZoneId());
    EXPECT_TRUE(HeroInScene());
    const TGroundPlace start = game->hero->GetGroundPlace();
    EXPECT_FLOAT_EQ(demoworld::kStartX, start.x);
    EXPECT_FLOAT_EQ(demoworld::kStartY, start.y);
    // Standing still on the start changes nothing.
    game->ProcessActivePoints();
    EXPECT_EQ(demoworld::kFirstZone, ZoneId());

    // The hero steps onto a point; the zone he is in after the step, and
    // after a second step on the same spot (no bouncing between the zones).
    const struct {
        std::string point;
        const std::string& zone;
    } steps[] = {
        {demoworld::kExitPoint, demoworld::kSecondZone},
        {"GUARD", demoworld::kSecondZone},
        {demoworld::kEntryPoint, demoworld::kFirstZone},
        {demoworld::kStartPoint, demoworld::kFirstZone},
        {demoworld::kExitPoint, demoworld::kSecondZone},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.point);
        ASSERT_TRUE(game->currentZone->HasActivePoint(step.point));
        game->hero->PlaceAtActivePoint(step.point);
        game->ProcessActivePoints();
        EXPECT_EQ(step.zone, ZoneId());
        game->ProcessActivePoints();
        EXPECT_EQ(step.zone, ZoneId());
        EXPECT_TRUE(HeroInScene());
        EXPECT_EQ(kGameWorld, game->state);
    }
    // The first zone's script counted the two walks through its exit.
    ombric::CProgram* gate = game->FindZone(demoworld::kFirstZone)->GetProgram();
    ASSERT_NE(nullptr, gate);
    const ombric::CFunctionDecl* exitCount = gate->FindFunction("ExitCount");
    ASSERT_NE(nullptr, exitCount);
    int32_t exits = 0;
    GetVirtualMachine()->RInvoke(gate, exitCount, &exits, ombric::CArgsImpl0());
    EXPECT_EQ(2, exits);
    CLogFile::FlushAll();
    const std::string text = ReadFile((dir.path / "log.txt").string());
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
}

}  // namespace
