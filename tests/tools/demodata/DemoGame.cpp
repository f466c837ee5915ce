#include "DemoGame.h"

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/GameParts.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

void DemoGame::SetUp() {
    std::string error;
    ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
    WriteDemoWorld(dir.path);
    host.emplace(dir.path);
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
    host->StartScripts();
}

void DemoGame::TearDown() {
    game.reset();
    host.reset();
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
