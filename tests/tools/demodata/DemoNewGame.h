#pragma once

// A new game's objects on the generated demo data, on the null device: the
// game loaded in the data folder, the hero and the tables read, the received
// items' pop-up made (the zone scripts call it).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

class DemoNewGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
        WriteDemoWorld(dir.path);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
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
        InstallReceivedItemsScreen();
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
        if (!previousFolder.empty()) std::filesystem::current_path(previousFolder, ignored);
        gLog = nullptr;
        log.reset();
    }

    std::string ZoneId() const { return game->currentZone ? game->currentZone->GetZoneId() : ""; }
    bool HeroInScene() const {
        CSceneNode* root = game->hero ? game->hero->GetModelRoot() : nullptr;
        return root && root->parent == game->GetCharactersNode();
    }

    TempDir dir;
    std::filesystem::path previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    CGameSettings settings;
    std::unique_ptr<CDVGame> game;
};
