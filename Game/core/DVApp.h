#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/GameSettings.h"
#include "Game/core/Services.h"
#include "Game/core/TextTable.h"
#include "Game/gui/MenuBase.h"
#include "Game/media/MediaServices.h"
#include "framework/DirLoader.h"
#include "framework/Handle.h"
#include "framework/MessageDispatcher.h"
#include "framework/PrecisionTimer.h"
#include "platform/window/Window.h"

namespace menu {
class CWindow;
}
class CExtensibleMenu;
class CD3DWindow;
class CDVGame;
class CEngine3D;
class CE3DSoundPlayerForDornvale;
class CDVApp;

// One mouse event in the 1024 x 768 virtual screen.
struct TMouseEvent {
    int32_t message;
    int32_t x;
    int32_t y;
};

// The application states.
enum EAppState : uint8_t {
    kAppInit = 0,
    kAppBuildTitle = 1,
    kAppTitle = 2,
    kAppStartGame = 3,
    kAppGame = 4,
    kAppEnded = 10,
};

// The main window's title, also the name of its class.
inline constexpr const char* kGameTitle = "Dornvale";

// The number of a "loadGame" message that a script asked for.
inline constexpr int32_t kLoadAskedByScript = 1;

// The one application object: the window and device, the engine, the texts,
// fonts, settings and data files of the game, its state, the game object (one
// at a time, from "NewGame" or "loadGame" until the way back to the title
// screen), and the handler of the application's own messages. It is the game's
// host, and serves sound and video their files, clock and device once the
// engine exists.
class CDVApp : public MenuBase,
               public CHandler,
               public IGameHost,
               public ISoundService,
               public IVideoService,
               public CHandleTarget {
public:
    CDVApp();
    ~CDVApp() override;

    CDVApp(const CDVApp&) = delete;
    CDVApp& operator=(const CDVApp&) = delete;

    // MenuBase
    std::string GetText(const std::string& id) override { return textTable.GetText(id); }
    menu::CMenuFont* GetFont(int index) override;
    int GetLanguage() override { return language; }
    double GetTextureDetail() override { return textureDetail; }
    double GetMenuTextureDetail() override { return menuTextureDetail; }
    double GetFontDetail() override { return fontTextureDetail; }

    // IGameHost (the loading screen and SetTextureDetail are below).
    uint32_t LoadingPicture() override { return LoadingMaterial(); }
    CGameSettings& Settings() override { return settings; }
    void SaveSettings() override;
    void ExitToMainMenu() override { state = kAppBuildTitle; }
    void SetExitToTitle(bool exit) override { exitToTitle = exit; }
    bool ExitToTitle() const override { return exitToTitle; }
    bool MessageShown() const override { return messageShown; }
    void CloseMessage() override { messageShown = false; }
    void RenderMessage() override;

    // ISoundService: the directory loader and the engine clock once the engine
    // exists; before, no sound file is found and a clock of its own runs.
    CDirLoader* SoundFiles() override;
    double SoundClock() override;
    // IVideoService: the device and the directory loader once the engine exists.
    IDirect3DDevice9* VideoDevice() override;
    CDirLoader* VideoFiles() override;
    void SetDefaultRenderStates() override;

    // Makes the language current for the localized texts and the application;
    // an index outside the language table becomes 0.
    void SetLanguage(int index);
    // The texts of the current language from "dv.net"; how far it was read.
    CTextTable::ELoad LoadTextTable() { return textTable.Load(dirLoader); }

    // Finds or makes "settings.cfg" in the profile folder and reads it.
    void OpenSettings(const std::string& profileDirectory);
    void LoadSettings();
    // Full or lower detail textures after the high-resolution setting.
    void SetTextureDetail() override;

    void HandleMessage(CMessage* message) override;
    // The game object is made anew and started at the next frame.
    void CreateGame(int newGameArgument);

    // --- the game object
    // Makes the game object and starts a new game with the argument; throws
    // when it cannot.
    void StartNewGame(int argument);
    // Loads the saved game of the path, making and loading the game object
    // first when none runs, and resumes play. The save is read whole and
    // checked before any game is touched: a save refused then leaves a running
    // game as it was (the error shown); without one it throws. A failure while
    // restoring throws.
    void LoadSavedGame(const std::string& path);
    // Deletes the game object, if any, and then what its parts share between games.
    void DeleteGame();
    CDVGame* Game() const { return game.get(); }
    // The running state's frame: the game renders, updates, and (unless it
    // left for the title screen or presented the frame itself) draws its 2D
    // layer and presents.
    void GameFrame();
    // The running game came from a load a script asked for, and the player
    // has had no control since (the game has run in a conversation or with
    // the keys off): a load a script asks for now would loop, and is refused.
    bool InScriptLoad() const { return scriptLoad; }

    // A move replaces a newest queued event of the same kind, so moves cost one
    // event per frame while a press between them keeps its place.
    void QueueMouseEvent(const TMouseEvent& event);
    // Hands the oldest queued event on (title screen in state 2, game in state
    // 4, dropped otherwise) and removes it.
    void DispatchMouseEvent(const TMouseEvent& event);
    void DispatchMouseEvents();

    // Milliseconds to sleep after a frame that took this long: the rest of
    // 0.01 s, truncated; 0 for a frame of 0.01 s or more.
    static int FrameLimiterSleep(double frameSeconds);
    // After a frame: sleeps for the rest of 0.01 s since the last frame's end
    // on the timer, then notes the new end.
    static void PaceFrame(CPrecisionTimer& timer, double& lastFrame);

    // The main loop: takes one window message per pass; when none waits and
    // the application is active, runs one frame. Returns when it has taken the
    // quit message, in state 10.
    void Run();
    // The main window's procedure: mouse messages become queued events in the
    // 1024 x 768 virtual screen, scaled from the last client size reported;
    // before any size (or after a zero size, minimised) the last known size, at
    // first 1024 x 768, scales them.
    LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Full-screen activation: frames stop while inactive and the engine clock
    // is kept; on return the device is checked and reset when it asks for it.
    void OnActivate();
    void OnDeactivate();

    // Window, device, input, engine, the game's node types and the sound
    // player. A device that cannot be made is shown ("Could not create
    // window") and ends the main loop at its first pass.
    void Create();
    // The work of state 0: sound, intro videos, loading screen, fonts,
    // settings; then state 1. Without an engine only the settings are read.
    void Init();
    // The loading picture over the whole frame (black without one),
    // presented; a game being loaded starts from it and fades it out.
    void ShowLoadingScreen(double progress) override;
    // The loading picture's engine material, made at the first call from the
    // menu texture "loading"; 0 when there is none.
    uint32_t LoadingMaterial();
    // Full screen or while a game runs: the message window, centred, with the
    // text wrapped to its width, up until the game's frame closes it. Else a
    // message box with the caption "error".
    void ShowMessage(const std::string& text);
    HWND GetWindowHandle() const;
    // The engine's default render states, its clock back at 0 and its timer reset.
    void ResetEngineClock();
    // State 3: the game object starts a new game; a failure is shown and the
    // title screen comes back (state 1).
    void StartGameState();
    // "loadGame": the saved game is loaded; a failure is shown and the title
    // screen comes back.
    void LoadGameMessage(const std::string& path);
    // "loadGame", one load at a time: one asked for while a load runs (by a
    // script of the load), or still queued when it ends, is ignored; the log
    // says once how many were.
    void LoadOneGame(const std::string& path, bool askedByScript = false);
    // On activation: a device that asks to be reset is, the game's device
    // resources around it and the engine clock set back to the deactivation.
    void RestoreDevice();

    // Shut-down of what the application holds: the settings are written,
    // whatever state the loop ended in; then the object deletes itself (its
    // owner released it to this call) and gApp reads null.
    void Kill();

    // Input, the message queue, sounds and the work of the current state.
    void RunFrame();

    // Set by a part of the game that drew and presented the whole frame
    // itself during the game's update (the world map): the running state then
    // skips its own 2D layer and present for that frame.
    bool framePresented = false;

    std::unique_ptr<CDVGame> game;
    std::string pendingVideo;
    bool windowed = false;
    CGameSettings settings;
    CDirLoader dirLoader;
    bool fullscreen = true;
    float savedEngineTime = 0.0f;
    bool active = true;
    std::unique_ptr<CD3DWindow> window;
    std::vector<menu::CMenuFont*> fonts;
    CEngine3D* engine = nullptr;
    std::unique_ptr<CE3DSoundPlayerForDornvale> soundPlayer;
    bool focus = false;
    uint8_t state = kAppInit;
    CTextTable textTable;
    std::deque<TMouseEvent> mouseEvents;
    int32_t language = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t newGameArgument = 0;
    // The ability description window of "ability_desc.mnu" (made by Init with
    // an engine), which serves as the message window of ShowMessage.
    std::unique_ptr<CExtensibleMenu> abilityDescription;
    bool messageShown = false;

    double textureDetail = 0.0;
    double menuTextureDetail = 0.0;
    double fontTextureDetail = 0.0;

    // Set by the credits (see IGameHost).
    bool exitToTitle = false;
    // The main window and whether a device exists.
    HWND mainWindow = nullptr;
    bool hasDevice = false;
    // Create could not make the window or its device (reported there).
    bool windowFailed = false;
    // The sounds' clock until the engine exists.
    CPrecisionTimer soundClock;
    // A saved game is being loaded, and the loads ignored meanwhile.
    bool loading = false;
    int32_t loadsIgnored = 0;
    bool scriptLoad = false;
    // -1 until the loading picture is first asked for.
    int64_t loadingMaterial = -1;
    // Called on activation to test and reset the device.
    std::function<void(CDVApp&)> restoreDevice;
    // The folder whose files the "delete" message may remove.
    std::function<std::string()> profileDirectory;
};

// The application; null before it is made and once it is deleted. Its
// maker owns it until Kill, which ends its life.
extern THandle<CDVApp> gApp;
// The main window's client size as its last non-zero WM_SIZE gave it.
extern int32_t gClientWidth;
extern int32_t gClientHeight;
