/*
 * Installs every program part in one fixed sequence, from items, characters and the world through
 * actions, effects, fights and conversations to the screens, with saving last.
 */
#include "Game/save/ProgramParts.h"

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectNodes.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"

// Each part's installer runs once, in this order. Any ordering one part needs from another is kept
// only by this sequence, so a new part goes where whatever it uses is already installed.
void InstallProgramParts() {
    InstallItemParts();
    InstallCharacterParts();
    InstallWorldParts();
    InstallWorldMap();
    InstallLocations();
    RegisterActionCreators();
    InstallParticleScriptClasses();
    InstallParticlesAction();
    InstallShooterAction();
    InstallSpellAction();
    InstallEffectNodes();
    InstallWaterDrawing();
    InstallFightParts();
    InstallConversationScriptClass();
    InstallDefaultConvHooks();
    RegisterConversationAction();
    InstallConversationScreen();
    InstallMapToMapScreen();
    InstallFightMenu();
    InstallMessageConsole();
    InstallInventoryScreen();
    InstallShopScreen();
    InstallSpellBookScreen();
    InstallPropertiesScreen();
    InstallReceivedItemsScreen();
    InstallInGameScreens();
    InstallSaving();
}
