/*
 * Runs the application: the message pump, a per-frame state machine, the creation and shut-down of
 * window, engine, fonts and sound, and the start, loading and deletion of the game. Run drains
 * Windows messages, then RunFrame dispatches queued messages and steps the state from init through
 * title building and title to game start and game. HandleMessage turns menu messages into state
 * changes, file deletion, loads and setting bindings. MsgProc queues mouse input that the frame
 * later replays, and a lost device is reset on reactivation by releasing, resetting and restoring
 * resources. Kill shuts everything down in order and then deletes the object itself.
 */
#include "Game/core/DVApp.h"

#include <filesystem>
#include <iostream>
#include <chrono>
#include <system_error>
#include <thread>

#include "Game/core/D3DWindow.h"
#include "Game/core/DVGame.h"
#include "Game/core/ExitSignals.h"
#include "Game/core/GameNodes.h"
#include "Game/core/Profiles.h"
#include "Game/gui/MenuFiles.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/MenuTexture.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/media/FSoundManager.h"
#include "Game/media/VideoPlayer.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/materials/Materials.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "framework/PrecisionTimer.h"
#include "engine3D/core/eng_interface.h"
#include "Common/Keywick/Input.h"
#include "platform/files/ospath.h"
#include "platform/window/Window.h"

THandle<CDVApp> gApp;
// The client size as WM_SIZE last reported it, used to scale mouse positions into 1024 x 768.
int32_t gClientWidth = 1024;
int32_t gClientHeight = 768;

namespace {

// The path as a normal absolute path of the system.
std::filesystem::path Absolute(const std::string& path) {
    // A relative path is joined to the current directory (an error there leaves the path as
    // given); normalising removes dot segments so the folder comparison below sees equal
    // spellings.
    std::filesystem::path p(dvfiles::ToOsPath(dvfiles::ForwardSlashes(path)));
    std::error_code error;
    if (p.is_relative()) p = std::filesystem::current_path(error) / p;
    return p.lexically_normal();
}

// Removes a saved game or its picture (".sav", ".dds") of the profile folder;
// any other path is refused.
void DeleteProfileFile(const std::string& path, const std::string& profileDirectory) {
    const std::filesystem::path file = Absolute(path);
    // The trailing slash makes parent_path return the folder itself: for profile "prof/a" the
    // folder is ".../prof/a/", whose parent ".../prof/a" must equal the parent of
    // ".../prof/a/x.sav".
    const std::filesystem::path folder = Absolute(profileDirectory + "/");
    std::string extension = file.extension().string();
    dvfiles::AsciiLower(extension);
    std::error_code error;
    // Refused when there is no profile folder, the file is not directly inside it, the extension
    // (lowered, so ".SAV" passes) is neither ".sav" nor ".dds", or the path itself, a link not
    // followed, is not a regular file.
    if (profileDirectory.empty() || file.parent_path() != folder.parent_path() ||
        (extension != ".sav" && extension != ".dds") ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        gLog->LogError("Refused to delete %s: not a file of the profile folder.\n", path.c_str());
        return;
    }
    // A failed removal is only logged.
    if (!std::filesystem::remove(file, error)) gLog->LogError("Could not delete %s.\n", path.c_str());
}

// Plays a video on the engine's clock: held while that is (a fixed clock).
void PlayVideo(const std::string& name, int volume) {
    CVideoPlayer player;
    player.timer.Hold(ei.timer.IsHeld());
    player.PlayFullScreenVideo(name, volume, 30);
}

}  // namespace

// The two callables are the defaults: reactivation resets the device through RestoreDevice, and
// the settings folder is the current profile's. The application also registers for dispatched
// messages and becomes the menu base.
CDVApp::CDVApp()
    : window(std::make_unique<CD3DWindow>()), restoreDevice([](CDVApp& app) { app.RestoreDevice(); }),
      profileDirectory([] { return gProfiles.GetProfileDirectory(); }) {
    gMessageDispatcher.Register(this);
    gMenuBase = this;
    gLog->Log("new CDVApp();\n");
}

CDVApp::~CDVApp() {
    // Whoever holds the application sees it gone while it goes.
    EndHandles();
    gLog->Log("delete CDVApp();\n");
    DeleteGame();
    gMessageDispatcher.Unregister(this);
    // The menu base is cleared only if no other object took it meanwhile.
    if (gMenuBase == this) gMenuBase = nullptr;
}

// Before the engine exists there are no files and no device, and the sound clock is the
// application's own timer; afterwards sound runs on engine time.
CDirLoader* CDVApp::SoundFiles() { return engine ? &dirLoader : nullptr; }

double CDVApp::SoundClock() { return engine ? ei.time : soundClock.GetElapsed(); }

IDirect3DDevice9* CDVApp::VideoDevice() { return engine ? window->device : nullptr; }

CDirLoader* CDVApp::VideoFiles() { return engine ? &dirLoader : nullptr; }

void CDVApp::SetDefaultRenderStates() { ::SetDefaultRenderStates(); }

// An empty font list gives null; an index out of range falls back to the first font, so GetFont(7)
// with three fonts returns font 0.
menu::CMenuFont* CDVApp::GetFont(int index) {
    if (fonts.empty()) return nullptr;
    if (index < 0 || index >= static_cast<int>(fonts.size())) index = 0;
    return fonts[static_cast<size_t>(index)];
}

void CDVApp::SetLanguage(int index) { language = ApplyLanguage(index); }

void CDVApp::OpenSettings(const std::string& directory) { settings.Open(dirLoader, directory, gSoundManager); }

void CDVApp::LoadSettings() { settings.Load(gSoundManager); }

void CDVApp::SaveSettings() { settings.Save(gSoundManager); }

// High resolution maps to detail 0 and anything else to 1, one value for textures, menu textures,
// font textures and the loader.
void CDVApp::SetTextureDetail() {
    const double detail = settings.highResolution ? 0.0 : 1.0;
    textureDetail = menuTextureDetail = fontTextureDetail = detail;
    dirLoader.SetDetailLevel(static_cast<uint8_t>(detail));
}

// Only records the request; the next RunFrame sees kAppStartGame and builds the game in
// StartGameState.
void CDVApp::CreateGame(int argument) {
    newGameArgument = argument;
    state = kAppStartGame;
}

namespace {

// The application's loading picture as a texture; null without one.
IDirect3DBaseTexture9* LoadingTexture(CDVApp& app) {
    const uint32_t picture = app.LoadingMaterial();
    CMaterial* material = picture && ei.mats ? ei.mats->GetNoRef(picture) : nullptr;
    return material ? material->GetTexture(0) : nullptr;
}

}  // namespace

// Any earlier game is deleted before the new one is made, so one game exists at a time; the
// difficulty is set before Load and StartNewGame run.
void CDVApp::StartNewGame(int argument) {
    gLog->Log("New game, difficulty %i\n", argument);
    DeleteGame();
    game = std::make_unique<CDVGame>();
    game->difficulty = argument;
    game->Load();
    game->StartNewGame();
}

void CDVApp::LoadSavedGame(const std::string& path) {
    gLog->Log("Loading the saved game %s\n", path.c_str());
    std::unique_ptr<ISavedGame> save;
    // Reading, and with a game running also checking, happen before anything changes: with no game
    // a failure goes up to the caller, with one it is reported and the game keeps running.
    try {
        save = SaveService().ReadSave(path);
        // A running game stays as it is when the save would be refused.
        if (game) save->Check();
    } catch (const std::exception& error) {
        if (!game) throw;
        if (gLog) gLog->LogError("The saved game %s could not be loaded: %s\n", path.c_str(), error.what());
        ShowMessage("The saved game could not be loaded.\n" + std::string(error.what()));
        return;
    }
    // Without a running game a new one of difficulty 1 is loaded, the clock is reset to 0 and
    // "__InitGame" runs before the save's state is restored over it.
    if (!game) {
        game = std::make_unique<CDVGame>();
        game->difficulty = 1;
        game->Load();
        ResetEngineClock();
        game->CallGameFunction("__InitGame");
    }
    save->Restore();
    // After restoring, the game resumes and accepts keys both in play and in conversations.
    game->ResumeGame();
    game->AcceptKeys(true);
    game->acceptKeysInConversation = true;
    gLog->Log("Loaded the saved game %s\n", path.c_str());
}

// Does nothing without a game; the global game pointer is cleared along with it.
void CDVApp::DeleteGame() {
    if (!game) return;
    game.reset();
    gGame = nullptr;
    // Before the engine that holds their materials goes.
    CharacterParts().ReleaseShared();
}

// Render runs before Update, and Update may delete the game, so the game is tested again at each
// later step.
void CDVApp::GameFrame() {
    if (!game) return;
    framePresented = false;
    game->Render();
    game->Update();
    // A load asked for by a script keeps its mark until no conversation screen is open and keys
    // are enabled.
    if (scriptLoad && game && !game->IsScreenOpen(kScreenConversation) && !game->KeysDisabled()) scriptLoad = false;
    // The 2D layer and the present follow only in game state and if nothing has presented a frame
    // during this one.
    if (!game || state != kAppGame || framePresented) return;
    game->Render2D();
    PresentFrame();
}

void CDVApp::HandleMessage(CMessage* message) {
    // "NewGame" schedules a game with the message's number, "Exit" posts the quit message,
    // "delete" removes a profile file, "loadGame" loads a save; any other name is written to
    // standard error.
    if (auto* app = dynamic_cast<CAppMessage*>(message)) {
        const std::string& name = app->name;
        if (name == "NewGame") {
            CreateGame(app->number);
        } else if (name == "Exit") {
            PostQuitMessage(0);
        } else if (name == "delete") {
            DeleteProfileFile(app->argument, profileDirectory ? profileDirectory() : std::string());
        } else if (name == "loadGame") {
            LoadOneGame(app->argument, app->number == kLoadAskedByScript);
        } else {
            std::cerr << "unhandled message: " << name << "\n";
        }
        return;
    }
    // Check boxes and track bars receive, through their slot, the address of the matching setting
    // or volume, so that the control reads and writes it in place; an unknown name or a null slot
    // leaves the slot alone.
    if (auto* box = dynamic_cast<CCheckBoxMessage*>(message)) {
        bool* value = nullptr;
        const std::string& name = box->name;
        if (name == "shadowType")
            value = &settings.dynamicShadows;
        else if (name == "alwaysRun")
            value = &settings.defaultRun;
        else if (name == "showTutorial")
            value = &settings.showTutorial;
        else if (name == "lowResTextures")
            value = &settings.highResolution;
        if (value && box->slot) *box->slot = value;
        return;
    }
    if (auto* bar = dynamic_cast<CTrackBarMessage*>(message)) {
        int* value = nullptr;
        const std::string& name = bar->name;
        if (name == "musicVolume")
            value = &gSoundManager.streamVolume;
        else if (name == "soundVolume")
            value = &gSoundManager.sampleVolume;
        else if (name == "speechVolume")
            value = &gSoundManager.speechVolume;
        if (value && bar->slot) *bar->slot = value;
    }
}

// Consecutive events of the same kind collapse to the newest: two moves in a row keep only the
// second, while a move, a click and a move stay three events.
void CDVApp::QueueMouseEvent(const TMouseEvent& event) {
    if (!mouseEvents.empty() && mouseEvents.back().message == event.message)
        mouseEvents.back() = event;
    else
        mouseEvents.push_back(event);
}

// After updating the cursor and routing the event by state, the queue's front is popped, which
// DispatchMouseEvents relies on to end its loop.
void CDVApp::DispatchMouseEvent(const TMouseEvent& event) {
    mouseX = event.x;
    mouseY = event.y;
    ScreenParts().MoveCursor(event.x, event.y);
    if (state == kAppGame) {
        if (game) game->HandleMouse(event.message, event.x, event.y);
    } else if (state == kAppTitle) {
        ScreenParts().TitleMouse(event);
    }
    if (!mouseEvents.empty()) mouseEvents.pop_front();
}

void CDVApp::DispatchMouseEvents() {
    while (!mouseEvents.empty()) DispatchMouseEvent(mouseEvents.front());
}

int CDVApp::FrameLimiterSleep(double frameSeconds) {
    return frameSeconds < 0.01 ? static_cast<int>((0.01 - frameSeconds) * 1000.0) : 0;
}

// Every pending Windows message is handled before the next frame runs; the loop ends once WM_QUIT
// is read and leaves the state kAppEnded.
void CDVApp::Run() {
    CPrecisionTimer timer;
    timer.Restart(0.0);
    double lastFrame = 0.0;
    MSG msg{};
    while (msg.message != WM_QUIT) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!active) {
            // No frames until activated again; the pump goes on without spinning.
            if (TakeExitSignal()) PostQuitMessage(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        RunFrame();
        PaceFrame(timer, lastFrame);
    }
    state = kAppEnded;
}

void CDVApp::PaceFrame(CPrecisionTimer& timer, double& lastFrame) {
    if (const int sleep = FrameLimiterSleep(timer.GetElapsed() - lastFrame))
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    // lastFrame is taken after the sleep, so the next measure covers only the following frame's
    // work.
    lastFrame = timer.GetElapsed();
}

void CDVApp::RunFrame() {
    // An ending signal (see ExitSignals.h): as "Exit".
    if (TakeExitSignal()) PostQuitMessage(0);
    // Input and sound once the engine exists.
    if (engine) kwick::input.GetInput();
    // Framework messages are dispatched before the state step, so a request such as "NewGame"
    // takes effect in this same frame.
    gMessageDispatcher.Dispatch();
    // A pending video plays with the music stream muted; the saved volume is handed to the player
    // and restored afterwards. Without an engine the request is dropped.
    if (!pendingVideo.empty()) {
        const int volume = gSoundManager.streamVolume;
        gSoundManager.streamVolume = 0;
        if (engine) PlayVideo(pendingVideo, volume);
        pendingVideo.clear();
        gSoundManager.streamVolume = volume;
    }
    if (ei.messages) ei.messages->Dispatch();
    if (engine) {
        // A running conversation leaves the speech streams open.
        const bool conversation = state == kAppGame && game && game->IsScreenOpen(kScreenConversation);
        gSoundManager.Update(!conversation);
    }
    // kAppInit leads to kAppBuildTitle, which deletes any game before building the title;
    // kAppStartGame and kAppGame drop the title before their own work.
    switch (state) {
    case kAppInit: Init(); break;
    case kAppBuildTitle:
        DeleteGame();
        ScreenParts().BuildTitle(*this);
        break;
    case kAppTitle:
        DispatchMouseEvents();
        ScreenParts().TitleFrame(*this);
        break;
    case kAppStartGame:
        ScreenParts().DeleteTitle();
        StartGameState();
        break;
    case kAppGame:
        DispatchMouseEvents();
        ScreenParts().DeleteTitle();
        GameFrame();
        break;
    default: break;
    }
}

// Shut-down order: window and input, settings saved, the game before the engine that holds its
// materials, screens, fonts, the loading material, sounds, then the engine and sound player. The
// object finally deletes itself, so nothing may use it after Kill.
void CDVApp::Kill() {
    gLog->Log("\n\n------------------------\n\nKill game...\n");
    window->Destroy();
    SaveSettings();
    DeleteGame();
    abilityDescription.reset();
    messageShown = false;
    ScreenParts().ShutDown();
    gLog->Log("Deleting fonts...\n");
    for (menu::CMenuFont* font : fonts) delete font;
    fonts.clear();
    // A loadingMaterial of 0 means the lookup failed and -1 that it was never tried; only a
    // positive id holds a reference to release.
    if (loadingMaterial > 0 && ei.mats) {
        uint32_t picture = static_cast<uint32_t>(loadingMaterial);
        ei.mats->Release(picture);
    }
    loadingMaterial = -1;
    gLog->Log("Deleting engine...\n");
    gSoundManager.ReleaseAll();
    delete engine;
    engine = nullptr;
    soundPlayer.reset();
    delete this;
}

LRESULT CDVApp::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto position = static_cast<uintptr_t>(lParam);
    // Positions are scaled into 1024 x 768: in an 800 x 600 client, a click at (400, 300) becomes
    // (512, 384).
    const TMouseEvent event{static_cast<int32_t>(message), LOWORD(position) * 1024 / gClientWidth,
                            HIWORD(position) * 768 / gClientHeight};
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE:
        // A minimised window reports 0 x 0; positions keep the last real size.
        if (LOWORD(position) && HIWORD(position)) {
            gClientWidth = LOWORD(position);
            gClientHeight = HIWORD(position);
        }
        // The window is marked valid so no paint request follows, and WM_SIZE is not passed to the
        // default procedure.
        ValidateRect(window, nullptr);
        return 0;
    case WM_ACTIVATE:
        // Activation acquires the input devices again; deactivation clears held keys.
        if (wParam)
            kwick::input.Acquire();
        else
            kwick::input.ResetKeyboard();
        return 0;
    case WM_SETFOCUS:
        focus = true;
        ei.ResetTimer();
        break;
    case WM_KILLFOCUS: focus = false; break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    // Mouse messages are only queued here and dispatched inside the frame.
    case WM_RBUTTONDOWN: QueueMouseEvent(event); break;
    case WM_MOUSEWHEEL: {
        // The wheel delta is in the high word of wParam, so the sign of wParam read as a 32-bit
        // integer gives the direction.
        const bool up = static_cast<int32_t>(wParam) > 0;
        if (state == kAppGame) {
            if (game) game->HandleMouseWheel(up);
        } else if (state == kAppTitle) {
            ScreenParts().TitleWheel(up);
        }
        break;
    }
    case WM_ACTIVATEAPP:
        // Switching applications matters only for the main window, once it has a device, in full
        // screen.
        if (window == mainWindow && hasDevice && fullscreen) {
            if (wParam) {
                OutputDebugStringA("WM_ACTIVATEAPP - ACTIVATE\n");
                OnActivate();
            } else {
                OutputDebugStringA("WM_ACTIVATEAPP - DEACTIVATE\n");
                OnDeactivate();
            }
        }
        break;
    default: break;
    }
    // Messages that reach this line, handled above or not, also get default processing.
    return DefWindowProcA(window, message, wParam, lParam);
}

void CDVApp::OnDeactivate() {
    if (!active) return;
    active = false;
    // The engine time at deactivation is kept, so RestoreDevice restarts the timer there and the
    // time away is not counted.
    savedEngineTime = static_cast<float>(ei.timer.GetElapsed());
}

void CDVApp::OnActivate() {
    if (active) return;
    active = true;
    if (restoreDevice) restoreDevice(*this);
}

void CDVApp::RestoreDevice() {
    IDirect3DDevice9* device = window->device;
    // Works only when the device reports that it can be reset. Resources are released (actions,
    // then game), the device reset with the stored parameters, and resources restored in reverse
    // order before render states and materials are renewed.
    if (!device || device->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return;
    if (game) {
        ActionParts().ReleaseDeviceResources();
        game->ReleaseDeviceResources();
    }
    ei.timer.Restart(savedEngineTime);
    device->Reset(&window->parameters);
    if (game) {
        game->RestoreDeviceResources();
        ActionParts().RecreateDeviceResources();
    }
    SetDefaultRenderStates();
    if (engine && engine->mats) engine->mats->Invalidate();
}

HWND CDVApp::GetWindowHandle() const { return window->window; }

void CDVApp::Create() {
    // The engine clock starts at 0, and the window is 1024 x 768 at 32 bits, full screen unless
    // windowed was asked for.
    ei.time = 0;
    ei.ResetTimer();
    fullscreen = !windowed;
    window->CreateMainWindow(kGameTitle, 1024, 768, 32, fullscreen);
    mainWindow = window->window;
    if (FAILED(window->CreateDevice(32, fullscreen))) {
        // Without a device the window goes and windowFailed is set; the quit message is posted
        // here only when no window existed to post it.
        const bool hadWindow = window->window != nullptr;
        window->Destroy();  // the window's end posts the quit message
        if (!hadWindow) PostQuitMessage(0);
        windowFailed = true;
        gLog->LogError("Could not create window\n");
        MessageBoxA(nullptr, "Could not create window", "ERROR", MB_OK | MB_ICONWARNING);
        return;
    }
    IDirect3DDevice9* device = window->device;
    hasDevice = true;
    ShowWindow(window->window, SW_SHOWDEFAULT);
    UpdateWindow(window->window);
    // A first frame cleared to black is presented before input and engine are set up.
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);

    // If input creation throws, the window is brought to the foreground and creation tried once
    // more; a second failure propagates.
    try {
        window->CreateInput(false, false, false, false, false);
    } catch (const CExceptionBase&) {
        SetForegroundWindow(window->window);
        window->CreateInput(false, false, false, false, false);
    }

    ei.lighting = 1;
    // The engine is built on the window's device and the directory loader; the game node types and
    // the sound player follow, and the system cursor is hidden.
    engine = new CEngine3D(&dirLoader, device);
    RegisterGameNodeTypes();
    soundPlayer = std::make_unique<CE3DSoundPlayerForDornvale>();
    ShowCursor(FALSE);
}

namespace {

// One font's spacings and light-font offset, with the replacement values used when the language is
// 5 and the font's russian flag is set.
struct TFontSetUp {
    const char* name;
    std::pair<int, int> spacing, lightSpacing, lightOffset;
    // In Russian: spacings and the kerning added to the first 192 glyphs.
    std::pair<int, int> russianSpacing, russianLightSpacing;
    int russianKerning, russianLightKerning;
    bool russian;
};

}  // namespace

void CDVApp::Init() {
    // Without an engine only the settings are opened. With one, sound starts, the intro videos
    // play (two of them only for languages 4 and 2), the loading screen shows and the three fonts
    // are made.
    if (engine) {
        gSoundManager.Init(window->window);
        if (GetLanguage() == 4) PlayVideo("logo_quenby.avi", gSoundManager.streamVolume);
        if (GetLanguage() == 2) PlayVideo("orvel_intro_movie.avi", gSoundManager.streamVolume);
        PlayVideo("logo_tarsel.avi", gSoundManager.streamVolume);
        ShowLoadingScreen(0.0);

        const double fontsStart = ei.timer.GetElapsed();
        const TFontSetUp setUps[] = {
            {"Dialog", {11, 7}, {9, 5}, {1, 1}, {5, 7}, {11, 5}, 6, -2, true},
            {"MenuFont", {8, 25}, {8, 25}, {0, 0}, {}, {}, 0, 0, false},
            {"BojMenuBig", {1, 0}, {6, 0}, {-2, -3}, {1, 1}, {-1, -1}, 0, 7, true},
        };
        const bool russian = GetLanguage() == 5;
        // A font that fails to load is logged but kept in the list, so the indices stay fixed: 0
        // Dialog, 1 MenuFont, 2 BojMenuBig, the one ShowMessage uses.
        for (const TFontSetUp& s : setUps) {
            auto* font = new menu::CMenuFont;
            fonts.push_back(font);
            if (FAILED(font->Load(s.name))) gLog->LogError("Font %s could not be loaded.\n", s.name);
            // For Dialog in language 5: spacing (5, 7), light spacing (11, 5), and kerning 6 and
            // -2 added to the first 192 glyphs of the font and of its light font.
            const bool adjust = russian && s.russian;
            font->SetSpacing(adjust ? s.russianSpacing : s.spacing);
            if (adjust) font->AdjustKerning(192, s.russianKerning, 0);
            font->lightOffset[0] = s.lightOffset.first;
            font->lightOffset[1] = s.lightOffset.second;
            if (menu::CFont* light = font->GetLightFont()) {
                light->SetSpacing(adjust ? s.russianLightSpacing : s.lightSpacing);
                if (adjust) light->AdjustKerning(192, s.russianLightKerning, 0);
            }
        }
        gLog->Log("Loadovanie fontov trvalo %f s.\n", ei.timer.GetElapsed() - fontsStart);
        abilityDescription = std::make_unique<CExtensibleMenu>("ability_desc.mnu", 0);
        abilityDescription->Init();
    }
    // Settings open only when a profile-folder callable is set; the title is built in the next
    // frame.
    if (profileDirectory) OpenSettings(profileDirectory());
    state = kAppBuildTitle;
    gLog->Log("DVApp::Init() trvalo %f s.\n", ei.timer.GetElapsed());
}

// Clears to black and presents the loading picture as one frame; with a game, the game also starts
// its fade with the picture's texture.
void CDVApp::ShowLoadingScreen(double) {
    IDirect3DDevice9* device = engine ? window->device : nullptr;
    if (!device) return;
    SetDefaultRenderStates();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // The picture fills 1024 x 768 of its texture's 1024 x 1024.
    if (const uint32_t picture = LoadingMaterial()) {
        Render2DTexturedRectangle(picture, 0.0f, 0.0f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
        // The device keeps a bound texture alive; the picture goes at shut-down.
        device->SetTexture(0, nullptr);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (game)
        if (IDirect3DBaseTexture9* texture = LoadingTexture(*this)) game->StartFadeToColor(texture, 2.0f, 0x00FFFFFFu);
}

uint32_t CDVApp::LoadingMaterial() {
    // Made once and cached: loadingMaterial becomes 0 before the attempt, so a failed attempt is
    // not repeated and later calls return 0.
    if (loadingMaterial >= 0) return static_cast<uint32_t>(loadingMaterial);
    if (!engine || !ei.mats) return 0;
    loadingMaterial = 0;
    std::string file;
    {
        // Only the file of the interface's picture is wanted; its own material goes with it.
        CTexture lookup("loading");
        // The temporary texture only finds the picture's file name; a separate material is then
        // made from that file with the diffuseNoLit script and added to the material list.
        if (lookup.Load() != 0 || !lookup.file.Valid()) {
            gLog->LogError("The loading picture was not found.\n");
            return 0;
        }
        file = EntryLookupName(lookup.file.loader->Entry(lookup.file));
    }
    auto picture = std::make_unique<CMaterial>();
    picture->SetName("loading");
    // If the texture cannot be added, the unique_ptr deletes the unfinished material.
    if (picture->AddTextureFromFile(file) != 0) return 0;
    picture->SetScriptFile("diffuseNoLit.mtl");
    loadingMaterial = ei.mats->Add(picture.release());
    return static_cast<uint32_t>(loadingMaterial);
}

void CDVApp::ShowMessage(const std::string& text) {
    CExtensibleMenu* box = abilityDescription.get();
    // A system message box is used when the description box is missing, or when windowed outside a
    // running game; otherwise the description box is reused to show the text.
    if (!box || (!fullscreen && !(state == kAppGame && game))) {
        MessageBoxA(window->window, text.c_str(), "error", MB_OK | MB_ICONERROR);
        return;
    }
    messageShown = true;
    const int width = box->texture.displaySize[0];
    box->DeleteStatics();
    CStaticObject* line = box->AddStatic(std::make_unique<CStaticObject>("", 57, 42, 0));
    line->text.fontId = 2;
    line->Init();
    menu::CMenuFont* font = GetFont(2);
    // The text wraps to the box width less 50, and the box is centred: a 500 x 100 box sits at
    // (262, 334).
    line->text.SetText(font ? font->WrapText(text, width - 50) : text);
    box->width = width;
    box->height = line->text.GetHeight() + 35;
    box->SetPosition((1024 - box->width) / 2, (768 - box->height) / 2);
    box->visible = true;
}

void CDVApp::RenderMessage() {
    // Draws the box only after ShowMessage has shown one.
    if (messageShown && abilityDescription) abilityDescription->Render(0, 0);
}

void CDVApp::ResetEngineClock() {
    // Render states are set first when an engine exists; the clock then goes back to 0 and its
    // timer is reset.
    if (engine) SetDefaultRenderStates();
    ei.SetTimeBack(0.0);
    ei.ResetTimer();
}

void CDVApp::StartGameState() {
    scriptLoad = false;
    // A failure at any step deletes the game, shows the reason and returns to the title; success
    // leaves the state kAppGame.
    try {
        StartNewGame(newGameArgument);
        ResetEngineClock();
        game->CallMapNewGame();
        state = kAppGame;
        // Entering the game state starts a scene and clears it to black.
        if (IDirect3DDevice9* device = engine ? window->device : nullptr) {
            device->BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0);
        }
    } catch (const std::exception& error) {
        gLog->LogError("The game could not start: %s\n", error.what());
        DeleteGame();
        ShowMessage(std::string("The game could not start.\n") + error.what());
        state = kAppBuildTitle;
    }
}

void CDVApp::LoadOneGame(const std::string& path, bool askedByScript) {
    // A load arriving while another runs is counted, not run; TLoadEnd clears the loading flag on
    // every exit, exceptions included.
    if (loading) {
        ++loadsIgnored;
        return;
    }
    loading = true;
    scriptLoad = askedByScript;
    struct TLoadEnd {
        CDVApp& app;
        ~TLoadEnd() { app.loading = false; }
    } end{*this};
    LoadGameMessage(path);
    // A load that failed leaves no game for the mark.
    if (state != kAppGame) scriptLoad = false;
    // Load requests queued meanwhile are discarded and added to the count, which is logged and
    // then reset.
    loadsIgnored += static_cast<int32_t>(gMessageDispatcher.Discard([](const CMessage& message) {
        return message.name == "loadGame" && dynamic_cast<const CAppMessage*>(&message);
    }));
    if (loadsIgnored > 0 && gLog)
        gLog->Log("Load of %s: %d more loads asked for while it was pending or running were ignored.\n", path.c_str(),
                  loadsIgnored);
    loadsIgnored = 0;
}

void CDVApp::LoadGameMessage(const std::string& path) {
    // A failure deletes any game, shows the reason and returns to the title; a normal return
    // enters the game state.
    try {
        // The engine clock runs on from the saved game's time.
        LoadSavedGame(path);
        state = kAppGame;
    } catch (const std::exception& error) {
        gLog->LogError("The saved game %s could not be loaded: %s\n", path.c_str(), error.what());
        DeleteGame();
        ShowMessage("The saved game could not be loaded.\n" + std::string(error.what()));
        state = kAppBuildTitle;
    }
}
