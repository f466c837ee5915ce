#include "DemoProgram.h"
#include "WindowFocus.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "Game/app/GameAssembly.h"
#include "Game/core/D3DWindow.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/screens/TitleScreen.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/fsound/fsound_output.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/IntroData.h"

namespace fs = std::filesystem;

void DemoProgram::SetUp() {
    dvsound::SetOutput(dvsound::Output::Loopback);
    std::string error;
    ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
    WriteDemoWorld(dir.path);
    introdata::WriteIntroData(dir.path.string(), 1);
    previousFolder = fs::current_path();
    fs::current_path(dir.path);
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig = config;
    setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
    log = std::make_unique<CLogFile>((dir.path / "log.txt").string(), true);
    gLog = log.get();
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
    // A script call's time limit counts the call's own work, whatever the
    // machine's load: the script clock moves 10 ms at each of its reads.
    SetScriptClock([now = 0.0]() mutable { return now += 0.01; });
    assembly.emplace();
}

std::string DemoProgram::LogText() const {
    CLogFile::FlushAll();
    return ReadFile((dir.path / "log.txt").string());
}

void DemoProgram::TearDown() {
    assembly.reset();
    if (previousConfig)
        setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
    gLog = nullptr;
    log.reset();
    dvsound::SetOutput(dvsound::Output::Device);
    ei.timer.Hold(false);
    ei.timer2.Hold(false);
    SetScriptClock(nullptr);
}

int DemoProgram::Run(bool titleIntro, const std::function<void(CDVApp&)>& play) {
    CProfiles profiles;
    profiles.dialog = nullptr;
    TProgramOptions options;
    options.titleIntro = titleIntro;
    options.run = [&play](CDVApp& app) {
        const CInputOwner owner;
        play(app);
    };
    const char* argv[] = {"dornvale", "-w"};
    return RunGameProgram(2, argv, profiles, *assembly, options);
}

void DemoProgram::Note(const CDVApp& app) {
    std::string now = "app ";
    now += std::to_string(app.state);
    if (app.state == kAppGame && gGame) {
        now += " game ";
        now += std::to_string(gGame->state);
        if (gGame->world.zone) now += " ", now += gGame->world.zone->GetZoneId();
    }
    if (passed.empty() || passed.back() != now) passed.push_back(now);
}

void DemoProgram::Frame(CDVApp& app, bool advance) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (advance) clock += kFrameSeconds;
    // Held, so that all a frame reads is its own time whatever the machine's load:
    // the engine's clock and the one that runs on behind the menus.
    for (CPrecisionTimer* timer : {&ei.timer, &ei.timer2}) {
        timer->Hold(true);
        timer->Restart(clock);
    }
    app.RunFrame();
    Note(app);
}

void DemoProgram::Click(CDVApp& app, int x, int y) {
    app.QueueMouseEvent({WM_MOUSEMOVE, x, y});
    Frame(app);
    app.QueueMouseEvent({WM_LBUTTONDOWN, x, y});
    app.QueueMouseEvent({WM_LBUTTONUP, x, y});
    Frame(app);
}

namespace {
uint32_t WindowId(CDVApp& app) { return SDL_GetWindowID(dvinput::SdlWindow(app.GetWindowHandle())); }
}  // namespace

void DemoProgram::Focus(CDVApp& app) { EXPECT_TRUE(CInputOwner::PushFocus(app.GetWindowHandle())) << SDL_GetError(); }

void DemoProgram::Key(CDVApp& app, BYTE code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId(app);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = ScancodeFromKeyCode(code);
    EXPECT_TRUE(CInputOwner::Push(event)) << SDL_GetError();
}

void DemoProgram::Press(CDVApp& app, BYTE code) {
    Key(app, code, true);
    Frame(app);
    Key(app, code, false);
    Frame(app);
}

bool DemoProgram::HoldUntil(CDVApp& app, BYTE code, int most, const std::function<bool()>& done) {
    Key(app, code, true);
    const bool reached = FramesUntil(app, most, done);
    Key(app, code, false);
    Frame(app);
    return reached;
}

void DemoProgram::NewGame(CDVApp& app) {
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    // New Game (the menu's first button), then "hard", the question's third.
    Click(app, 500, 400);
    ASSERT_TRUE(FramesUntil(app, 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    Click(app, 780, 504);
    ASSERT_TRUE(FramesUntil(app, 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }))
        << "app state " << int(app.state);
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());
    // Past the loading picture's fade.
    for (int i = 0; i < 150; ++i) Frame(app);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, gGame->world.zone->GetZoneId());
    ASSERT_NE(nullptr, gGame->hero);
}

std::vector<uint32_t> DemoProgram::BackBuffer(CDVApp& app) {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(D3D_OK, app.window->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    std::vector<uint32_t> argb;
    UINT w = 0, h = 0;
    EXPECT_TRUE(back && dv::d3d::ReadSurface(back, argb, w, h));
    if (back) back->Release();
    return argb;
}

size_t DemoProgram::DrawnPixels(CDVApp& app, CSceneNode* root) {
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    Show(root, false);
    Frame(app, false);
    const std::vector<uint32_t> hidden = BackBuffer(app);
    Show(root, true);
    return Differing(shown, hidden);
}
