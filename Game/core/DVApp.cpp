#include "Game/core/DVApp.h"

#include <filesystem>
#include <iostream>
#include <chrono>
#include <system_error>
#include <thread>

#include "Game/core/Profiles.h"
#include "Game/media/FSoundManager.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "framework/PrecisionTimer.h"
#include "engine3D/core/eng_interface.h"
#include "Common/Keywick/Input.h"
#include "platform/files/ospath.h"
#include "platform/window/Window.h"

CDVApp* gApp = nullptr;
int32_t gClientWidth = 1024;
int32_t gClientHeight = 768;

namespace {

// The path as a normal absolute path of the system.
std::filesystem::path Absolute(const std::string& path) {
    std::filesystem::path p(dvfiles::ToOsPath(dvfiles::ForwardSlashes(path)));
    std::error_code error;
    if (p.is_relative()) p = std::filesystem::current_path(error) / p;
    return p.lexically_normal();
}

// Removes a file of the profile folder; any other path is refused.
void DeleteProfileFile(const std::string& path, const std::string& profileDirectory) {
    const std::filesystem::path file = Absolute(path);
    const std::filesystem::path folder = Absolute(profileDirectory + "/");
    std::error_code error;
    if (profileDirectory.empty() || file.parent_path() != folder.parent_path() ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        gLog->LogError("Refused to delete %s: not a file of the profile folder.\n", path.c_str());
        return;
    }
    if (!std::filesystem::remove(file, error)) gLog->LogError("Could not delete %s.\n", path.c_str());
}

}  // namespace

CDVApp::CDVApp() : profileDirectory([] { return gProfiles.GetProfileDirectory(); }) {
    gMessageDispatcher.Register(this);
    gMenuBase = this;
    gLog->Log("new CDVApp();\n");
}

CDVApp::~CDVApp() {
    gLog->Log("delete CDVApp();\n");
    gMessageDispatcher.Unregister(this);
    if (gMenuBase == this) gMenuBase = nullptr;
}

menu::CMenuFont* CDVApp::GetFont(int index) {
    if (fonts.empty()) return nullptr;
    if (index < 0 || index >= static_cast<int>(fonts.size())) index = 0;
    return fonts[static_cast<size_t>(index)];
}

void CDVApp::SetLanguage(int index) { language = ApplyLanguage(index); }

void CDVApp::OpenSettings(const std::string& directory) { settings.Open(dirLoader, directory, gSoundManager); }

void CDVApp::LoadSettings() { settings.Load(gSoundManager); }

void CDVApp::SaveSettings() { settings.Save(gSoundManager); }

void CDVApp::SetTextureDetail() {
    const double detail = settings.highResolution ? 0.0 : 1.0;
    textureDetail = menuTextureDetail = fontTextureDetail = detail;
    dirLoader.SetDetailLevel(static_cast<uint8_t>(detail));
}

void CDVApp::CreateGame(int argument) {
    newGameArgument = argument;
    state = kAppStartGame;
}

void CDVApp::HandleMessage(CMessage* message) {
    if (auto* app = dynamic_cast<CAppMessage*>(message)) {
        const std::string& name = app->name;
        if (name == "NewGame") {
            CreateGame(app->number);
        } else if (name == "Exit") {
            PostQuitMessage(0);
        } else if (name == "delete") {
            DeleteProfileFile(app->argument, profileDirectory ? profileDirectory() : std::string());
        } else if (name != "loadGame") {
            std::cerr << "unhandled message: " << name << "\n";
        }
        return;
    }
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

void CDVApp::QueueMouseEvent(const TMouseEvent& event) {
    if (!mouseEvents.empty() && mouseEvents.back().message == event.message)
        mouseEvents.back() = event;
    else
        mouseEvents.push_back(event);
}

void CDVApp::DispatchMouseEvent(const TMouseEvent& event) {
    mouseX = event.x;
    mouseY = event.y;
    if (state == kAppGame && gameMouse)
        gameMouse(event);
    else if (state == kAppTitle && titleMouse)
        titleMouse(event);
    if (!mouseEvents.empty()) mouseEvents.pop_front();
}

void CDVApp::DispatchMouseEvents() {
    while (!mouseEvents.empty()) DispatchMouseEvent(mouseEvents.front());
}

int CDVApp::FrameLimiterSleep(double frameSeconds) {
    return frameSeconds < 0.01 ? static_cast<int>((0.01 - frameSeconds) * 1000.0) : 0;
}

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
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        RunFrame();
        if (const int sleep = FrameLimiterSleep(timer.GetElapsed() - lastFrame))
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        lastFrame = timer.GetElapsed();
    }
    state = kAppEnded;
}

void CDVApp::RunFrame() {
    if (work.pollInput) work.pollInput(*this);
    gMessageDispatcher.Dispatch();
    if (work.updateSound) work.updateSound(*this);
    switch (state) {
        case kAppInit:
            if (work.init) work.init(*this);
            break;
        case kAppBuildTitle:
            if (work.buildTitle) work.buildTitle(*this);
            break;
        case kAppTitle:
            DispatchMouseEvents();
            if (work.title) work.title(*this);
            break;
        case kAppStartGame:
            if (work.startGame) work.startGame(*this);
            break;
        case kAppGame:
            DispatchMouseEvents();
            if (work.game) work.game(*this);
            break;
        default:
            break;
    }
}

void CDVApp::Kill() {
    gLog->Log("\n\n------------------------\n\nKill game...\n");
    SaveSettings();
    if (gApp == this) gApp = nullptr;
    delete this;
}

LRESULT CDVApp::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto position = static_cast<uintptr_t>(lParam);
    const TMouseEvent event{static_cast<int32_t>(message), LOWORD(position) * 1024 / gClientWidth,
                            HIWORD(position) * 768 / gClientHeight};
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // A minimised window reports 0 x 0; positions keep the last real size.
            if (LOWORD(position) && HIWORD(position)) {
                gClientWidth = LOWORD(position);
                gClientHeight = HIWORD(position);
            }
            ValidateRect(window, nullptr);
            return 0;
        case WM_ACTIVATE:
            if (wParam)
                kwick::input.Acquire();
            else
                kwick::input.ResetKeyboard();
            return 0;
        case WM_SETFOCUS:
            focus = true;
            ei.ResetTimer();
            break;
        case WM_KILLFOCUS:
            focus = false;
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            QueueMouseEvent(event);
            break;
        case WM_MOUSEWHEEL: {
            const bool up = static_cast<int32_t>(wParam) > 0;
            if (state == kAppGame && gameWheel)
                gameWheel(up);
            else if (state == kAppTitle && titleWheel)
                titleWheel(up);
            break;
        }
        case WM_ACTIVATEAPP:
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
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CDVApp::OnDeactivate() {
    if (!active) return;
    active = false;
    savedEngineTime = static_cast<float>(ei.timer.GetElapsed());
}

void CDVApp::OnActivate() {
    if (active) return;
    active = true;
    if (restoreDevice) restoreDevice(*this);
}
