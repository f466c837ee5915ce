#include "DemoGame.h"

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

namespace fs = std::filesystem;

void DemoGame::SetUp() {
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
    InstallReceivedItemsScreen();
    RegisterActionCreators();
    // The zones' scripts start particles.
    InstallParticleScriptClasses();
    InstallParticlesAction();
    // The yard's script makes conversations.
    InstallConversationScriptClass();
    InstallDefaultConvHooks();
    RegisterConversationAction();
    InstallMoreParts();
    BindGameScriptClass();
    InitScriptHost();
    gGameHost.settings = &settings;
}

void DemoGame::TearDown() {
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

void DemoGame::MakeGame() {
    game.reset();
    game = std::make_unique<CDVGame>();
    game->Load();
}

std::string DemoGame::LogText() const {
    CLogFile::FlushAll();
    return ReadFile((dir.path / "log.txt").string());
}
