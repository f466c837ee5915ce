#pragma once

// What the game object and the application ask of the game's parts above the
// core, by subject: the services of the game's environment that the core is
// the lowest folder to call. The folder that owns each thing implements its
// service; the program's assembly sets them.
#include <cstdint>
#include <memory>
#include <string>

#include "Game/core/GameParts.h"
#include "Game/env/GameEnvironment.h"
#include "platform/d3d/d3d9.h"

class CAction;
class CCursor;
class CDVApp;
class CDVGame;
class CDVVodaEfekt;
class CGameSettings;
class CMessage;
class CRecordReader;
class IRuneWindow;
class CSceneNode;
struct TMouseEvent;
namespace ombric {
template <class C>
class CClassExportBuilder;
}

// The game script's methods whose types live above the core (links, actions,
// conversations, inventories, the received-items pop-up): each part that has
// some adds them to the game's script class when the script host starts.
using TGameMethodBuilder = ombric::CClassExportBuilder<CDVGame>;

// The application as the game sees it (the environment's "host"; CDVApp).
class IGameHost {
public:
    virtual ~IGameHost() = default;
    // The full-screen loading picture, drawn and presented; a game being
    // loaded starts from it and fades it out.
    virtual void ShowLoadingScreen(double progress) = 0;
    // The loading picture's engine material; 0 when there is none.
    virtual uint32_t LoadingPicture() = 0;
    // The player's settings: tutorials, resolution, shadows, running, and the
    // bytes the last game load read, which the next one expects.
    virtual CGameSettings& Settings() = 0;
    virtual void SaveSettings() = 0;
    // Full or lower detail textures after the high-resolution setting.
    virtual void SetTextureDetail() = 0;
    // Back to the title screen at the next frame.
    virtual void ExitToMainMenu() = 0;
    // Set by the credits: the next update outside a cut scene leaves the game,
    // and the title screen opens its credits.
    virtual void SetExitToTitle(bool exit) = 0;
    virtual bool ExitToTitle() const = 0;
    // The application's message window (a message shown inside the game):
    // whether it is up, its close, and its drawing while it is up.
    virtual bool MessageShown() const = 0;
    virtual void CloseMessage() = 0;
    virtual void RenderMessage() = 0;
};

// The characters and items of a game (the environment's "characters").
class ICharacterParts {
public:
    virtual ~ICharacterParts() = default;
    // One record of "dv.nec" or "dv.nei"; a record that ends early throws (CRecordReader).
    virtual std::unique_ptr<IGameCharacter> ReadCharacter(CRecordReader& reader) = 0;
    virtual std::unique_ptr<IGameItem> ReadItem(CRecordReader& reader) = 0;
    // A character gains experience (a quest completed successfully).
    virtual void AddXp(IGameCharacter& character, int32_t points) = 0;
    // Frees what the items share between games (the slot textures), after the
    // game object is deleted; may run more than once.
    virtual void ReleaseShared() = 0;
    // The game's methods that make inventories and give items.
    virtual void AddGameMethods(TGameMethodBuilder& builder) = 0;
};

// The world's locations, map and shadows (the environment's "world").
class IWorldParts {
public:
    virtual ~IWorldParts() = default;
    // One record of "dv.nez"; a record that ends early throws (CRecordReader).
    virtual std::unique_ptr<IGameLocation> ReadLocation(CRecordReader& reader) = 0;
    virtual std::unique_ptr<IGameMap> MakeMap() = 0;
    // The shared shadow resources: made with the game and after a device
    // reset, released before a reset and with the game.
    virtual void CreateShadowResources() = 0;
    virtual void ReleaseShadowResources() = 0;
    // The prototype of the skeleton root that character models load with.
    virtual CSceneNode* MakeBoneRootNode() = 0;
};

// The actions and effects the game object makes (the environment's "actions").
class IActionParts {
public:
    virtual ~IActionParts() = default;
    // The action that waits for its duration from its first update (negative: for ever).
    virtual std::unique_ptr<CAction> MakeDummyAction(double duration) = 0;
    // The prototype of the fires' animated sprite node ("fakla", "ohen",
    // "ziara_socha", "fireballMF").
    virtual CSceneNode* MakeFireNode() = 0;
    // The water drawing of a "vodaEfekt" mesh.
    virtual HRESULT DrawWater(CDVVodaEfekt& node, int mode) = 0;
    // Around a device reset: the effects' device resources go, and come back.
    virtual void ReleaseDeviceResources() = 0;
    virtual void RecreateDeviceResources() = 0;
    // The game's methods that make links and actions.
    virtual void AddGameMethods(TGameMethodBuilder& builder) = 0;
};

// The fight of a game (the environment's "fights").
class IFightParts {
public:
    virtual ~IFightParts() = default;
    // The fight object, with its battle menu.
    virtual std::unique_ptr<IGameFight> MakeFight() = 0;
};

// The conversations of a game (the environment's "conversations").
class IConversationParts {
public:
    virtual ~IConversationParts() = default;
    // Frees the game's conversations (their scripts import the game's).
    virtual void ClearConversations() = 0;
    // The game's methods that make and find conversations.
    virtual void AddGameMethods(TGameMethodBuilder& builder) = 0;
};

// The game's screens and the application's title screen and mouse cursor
// (the environment's "screens").
class IScreenParts {
public:
    virtual ~IScreenParts() = default;
    // The screen of a slot, and the message console.
    virtual std::unique_ptr<IGameScreen> MakeScreen(EGameScreen screen) = 0;
    virtual std::unique_ptr<IGameConsole> MakeConsole() = 0;
    // The application's mouse cursor shown or hidden, moved to a point of the
    // virtual screen, and drawn there unless hidden.
    virtual void ShowCursor(bool show) = 0;
    virtual void MoveCursor(int32_t x, int32_t y) = 0;
    virtual void RenderCursor() = 0;
    // The tutorial's pointer, initialised and hidden ("tutorialArrowSimple").
    virtual std::unique_ptr<CCursor> MakeTutorialArrow() = 0;
    // The rune window of the game's inventory screen; null while there is none.
    virtual IRuneWindow* RuneWindow() = 0;

    // The application's title state. State 1: the title screen is built (the
    // intro before it plays first) and the application enters state 2.
    virtual void BuildTitle(CDVApp& app) = 0;
    // State 2: one frame of the title screen, presented.
    virtual void TitleFrame(CDVApp& app) = 0;
    virtual void TitleMouse(const TMouseEvent& event) = 0;
    virtual void TitleWheel(bool up) = 0;
    // A game starts or runs: the title screen goes.
    virtual void DeleteTitle() = 0;
    // At shut-down: the title screen and the cursor go.
    virtual void ShutDown() = 0;
    // The game's methods of the received-items pop-up.
    virtual void AddGameMethods(TGameMethodBuilder& builder) = 0;
};

// A saved game read whole, not yet restored.
class ISavedGame {
public:
    virtual ~ISavedGame() = default;
    // Throws what restoring it into the running game (gGame) would refuse;
    // the game is not touched.
    virtual void Check() = 0;
    // Checks, then restores the running game; throws what failed: a refusal
    // leaves the game as it was, a failure while restoring part-restored.
    virtual void Restore() = 0;
};

// Saving and loading games (the environment's "saving").
class ISaveService {
public:
    virtual ~ISaveService() = default;
    // The running game's saves (a failed save is shown on the console and play
    // goes on): F5 "quick.sav", F6 a save named by the local time, "autosave.sav".
    virtual void QuickSave() = 0;
    virtual void SaveNamedByTime() = 0;
    virtual void AutoSave() = 0;
    // Posts "loadGame" for the profile's "quick.sav" when its header reads.
    virtual void QuickLoad() = 0;
    // Posts "loadGame" for a ".sav" of the current profile folder; any other
    // name is a script error and nothing is posted.
    virtual void LoadGameFromScript(const std::string& name) = 0;
    // "saveGame": the save screen's save (or, with none, the game's own) under
    // the place's name in a file named by the local time. False for any other message.
    virtual bool SaveFromMessage(CMessage* message) = 0;
    // Reads the save file whole and parses it, throwing what is wrong with it
    // while the running game is untouched.
    virtual std::unique_ptr<ISavedGame> ReadSave(const std::string& path) = 0;
    // The name in a save file's header; throws when the file does not read.
    virtual std::string ReadSaveName(const std::string& path) = 0;
    // A save file's header as the save lists show it; throws when it does not read.
    struct TListHeader {
        std::string name;
        int64_t time = 0;      // seconds; orders the list
        std::string timeText;  // the date and time as shown
    };
    virtual TListHeader ReadListHeader(const std::string& path) = 0;
    // The current local time as the save lists show it.
    virtual std::string TimeText() = 0;
};
