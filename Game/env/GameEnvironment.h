#pragma once

#include <string>
#include <vector>

// The services through which the game's parts reach each other, grouped by
// subject. Each interface is declared in the lowest folder that calls it and
// implemented by the folder that owns the thing; the program's assembly
// (Game/app) sets every one of them before the game starts.
class ISoundService;       // Game/media/MediaServices.h: the application
class IVideoService;       // Game/media/MediaServices.h: the application
class IGameHost;           // Game/core/Services.h: the application
class ICharacterParts;     // Game/core/Services.h: Game/characters
class IWorldParts;         // Game/core/Services.h: Game/world
class ISkinDrawing;        // Game/characters/CharacterNodes.h: Game/world
class IActionParts;        // Game/core/Services.h: Game/akcie
class IActionMakers;       // Game/characters/CharacterActions.h: Game/akcie
class IFightParts;         // Game/core/Services.h: Game/fight
class IFightMenus;         // Game/fight/FightMenuSeam.h: Game/screens
class IConversationParts;  // Game/core/Services.h: Game/conversation
class IScreenParts;        // Game/core/Services.h: Game/screens
class ISaveService;        // Game/core/Services.h: Game/save

struct TGameEnvironment {
    // Sound and video: where their files are found, the clock and the device.
    ISoundService* sound = nullptr;
    IVideoService* video = nullptr;
    // The application: loading picture, settings, the way back to the title.
    IGameHost* host = nullptr;
    // Characters and items: their data tables and experience.
    ICharacterParts* characters = nullptr;
    // World and zones: locations, the world map, shadows, the characters' skins.
    IWorldParts* world = nullptr;
    ISkinDrawing* skinDrawing = nullptr;
    // Actions and effects that the game, characters and zones make.
    IActionParts* actions = nullptr;
    IActionMakers* actionMakers = nullptr;
    // Fights and their battle menus.
    IFightParts* fights = nullptr;
    IFightMenus* fightMenus = nullptr;
    // Conversations.
    IConversationParts* conversations = nullptr;
    // Screens: the game's, the title screen and the mouse cursor.
    IScreenParts* screens = nullptr;
    // Saved games.
    ISaveService* saving = nullptr;
};

// The names of the services that are not set, in the order above.
std::vector<std::string> MissingServices(const TGameEnvironment& environment);
// Throws CInternalError naming every service that is not set.
void CheckEnvironment(const TGameEnvironment& environment);

// The environment the game runs in; null while there is none.
TGameEnvironment* CurrentEnvironment();

// Makes an environment current for its own lifetime; the one before is
// current again after it.
class CEnvironmentScope {
public:
    explicit CEnvironmentScope(TGameEnvironment& environment);
    ~CEnvironmentScope();
    CEnvironmentScope(const CEnvironmentScope&) = delete;
    CEnvironmentScope& operator=(const CEnvironmentScope&) = delete;

private:
    TGameEnvironment* previous;
};

// The services of the current environment. Each throws CInternalError naming
// the service when there is no environment or it lacks the service.
ISoundService& SoundService();
IVideoService& VideoService();
IGameHost& GameHost();
ICharacterParts& CharacterParts();
IWorldParts& WorldParts();
ISkinDrawing& SkinDrawing();
IActionParts& ActionParts();
IActionMakers& ActionMakers();
IFightParts& FightParts();
IFightMenus& FightMenus();
IConversationParts& ConversationParts();
IScreenParts& ScreenParts();
ISaveService& SaveService();
