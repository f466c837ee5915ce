/*
 * Tests the application's window handling with CDVApp made as the program makes it: on the null
 * D3D backend, in a window of SDL's dummy video driver. Events are pushed onto SDL's queue, taken
 * off by PeekMessageA as window messages and dispatched to the app's window procedure. Mouse
 * events then reach the title screen's double through DispatchMouseEvents. The tests cover client
 * size and mouse scaling, focus and activation with device reset, closing, a device that cannot be
 * made and the sky node's drawing. A last group checks how the sound player handles the engine's
 * sound messages.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/D3DWindow.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameNodes.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/input/InputPump.h"
#include "platform/window/Window.h"
#include "GameTestSupport.h"
#include "tests/support/FileTree.h"

namespace {

// The application made as the program makes it, on the null device in a
// window of SDL's dummy video driver; SDL events pushed and pumped reach its
// window procedure.
class MainWindowTest : public FileTree {
protected:
    // Runs once before the suite. The driver must be chosen before SDL makes any window, and the
    // last argument 1 overwrites any value already set.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        dv::d3d::SelectBackend(dv::d3d::Backend::Null);
    }

    // The application, owned until Kill ends it.
    void MakeApp() {
        app = std::make_unique<CDVApp>();
        // gApp only refers to the app; the unique_ptr owns it.
        gApp = MakeHandle(app.get());
    }
    void Make(bool windowed) {
        MakeApp();
        gApp->windowed = windowed;
        // Profiles are looked for under this test's temporary root.
        gApp->profileDirectory = [this] { return Root(); };
        gApp->state = kAppTitle;
        gApp->Create();
        ASSERT_NE(nullptr, gApp->engine);
        window = gApp->GetWindowHandle();
        ASSERT_NE(nullptr, window);
    }
    ~MainWindowTest() override {
        // Ownership is released before Kill, which ends the app, so the unique_ptr does not delete
        // it again. Messages still queued are then drained so none reach the next test's window
        // procedure.
        if (app) app.release()->Kill();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // SDL_PushEvent returns 1 when the event was queued.
    void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError(); }
    void WindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        // The window id is taken from the app's own window, so the event is routed to its
        // procedure.
        e.window.windowID = SDL_GetWindowID(dvinput::SdlWindow(window));
        e.window.event = id;
        e.window.data1 = data1;
        e.window.data2 = data2;
        Push(e);
    }
    void Click(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(dvinput::SdlWindow(window));
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // Every waiting message to the window procedure; the numbers taken.
    std::vector<UINT> Pump() {
        std::vector<UINT> taken;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(m.message);
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        return taken;
    }
    // The queued mouse events, handed on to the title screen's double.
    std::vector<std::string> Handed() {
        // Clears the double's calls, sends on the queued mouse events and takes the calls
        // recorded, leaving the list empty for the next call.
        parts.calls.calls.clear();
        gApp->DispatchMouseEvents();
        return std::exchange(parts.calls.calls, {});
    }

    gametest::GameParts parts;
    std::unique_ptr<CDVApp> app;
    HWND window = nullptr;
};

TEST_F(MainWindowTest, SizeEventsScaleMousePositionsAndAMinimisedWindowKeepsTheLastSize) {
    Make(true);
    // The window was made at 1024 by 768.
    EXPECT_EQ(1024, gClientWidth);  // the size the window was made with
    EXPECT_EQ(768, gClientHeight);
    EXPECT_EQ(1024, gApp->window->clientWidth);

    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    // After resizing to 800 by 600, a click at 400,300 is expected at 400 * 1024 / 800 = 512 and
    // 300 * 768 / 600 = 384.
    Click(400, 300);
    Pump();
    EXPECT_EQ(800, gClientWidth);
    EXPECT_EQ(std::vector<std::string>{"title:mouse " + std::to_string(WM_LBUTTONDOWN) + " 512,384"}, Handed());

    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // The minimised event carries no size. A click at 800,600 still maps to 1024,768, so the scale
    // still comes from the last size, 800 by 600.
    Click(800, 600);
    Pump();
    EXPECT_EQ(std::vector<std::string>{"title:mouse " + std::to_string(WM_LBUTTONDOWN) + " 1024,768"}, Handed());
}

// In a window, losing focus clears focus but leaves the app active, so frames go on.
TEST_F(MainWindowTest, FocusInAWindowLeavesTheFramesRunning) {
    Make(true);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(gApp->focus);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(gApp->focus);
    EXPECT_TRUE(gApp->active);
}

TEST_F(MainWindowTest, FullScreenDeactivationStopsFramesAndActivationResetsALostDevice) {
    // Full screen: losing focus makes the app inactive. On regaining focus, a device that is only
    // lost is not reset, while one that reports not-reset is reset once.
    Make(false);
    IDirect3DDevice9* device = gApp->window->device;
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(device);
    ASSERT_NE(nullptr, control);
    // The game's device resources (its shadows among them) go and come back around a reset.
    gApp->game = std::make_unique<CDVGame>();
    auto shadows = [this] { return std::vector<int>{parts.shadowsReleased, parts.shadowsCreated}; };
    const std::vector<int> before = shadows();

    // A device that is merely lost is left alone.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(gApp->active);
    control->SetCooperativeLevel(D3DERR_DEVICELOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(gApp->active);
    EXPECT_EQ(0u, control->CallCount("Reset"));

    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    control->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(gApp->active);
    EXPECT_EQ(1u, control->CallCount("Reset"));
    EXPECT_EQ((std::vector<int>{before[0] + 1, before[1] + 1}), shadows());

    // The engine clock goes on from the moment of the switch (held, so that
    // it reads just that however long the reset takes).
    ei.timer.Hold(true);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    gApp->savedEngineTime = 42.0f;
    control->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    // WM_ACTIVATEAPP is sent straight to MsgProc, so activation follows the savedEngineTime set
    // just before.
    gApp->MsgProc(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(2u, control->CallCount("Reset"));
    EXPECT_EQ(42.0, ei.timer.GetElapsed());
    ei.timer.Hold(false);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheMainLoop) {
    Make(true);
    // The close event is queued before Run, which takes it in its loop and ends with state
    // kAppEnded.
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    gApp->Run();
    EXPECT_EQ(kAppEnded, gApp->state);
}

TEST_F(MainWindowTest, ADeviceThatCannotBeMadeIsShownAndEndsTheLoopAtOnce) {
    // Backend selection is global, so Null is selected again straight after Create, before any
    // expectation can stop the test.
    dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);  // not offered by this program
    MakeApp();
    gApp->windowed = true;
    // The failure's output on standard error is captured so it does not reach the test's output;
    // the captured text is thrown away.
    testing::internal::CaptureStderr();
    gApp->Create();
    dv::d3d::SelectBackend(dv::d3d::Backend::Null);
    EXPECT_EQ(nullptr, gApp->engine);
    EXPECT_NE(std::string::npos, parts.LogText().find("error: Could not create window"));
    gApp->Run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kAppEnded, gApp->state);
    // No Init line in the log shows that Run ended before any frame.
    EXPECT_EQ(std::string::npos, parts.LogText().find("DVApp::Init()"));  // no frame ran
}

TEST_F(MainWindowTest, TheSkyIsDrawnGroupByGroupWithItsTexturesClamped) {
    Make(true);
    IDirect3DDevice9* device = gApp->window->device;
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(device);
    CDVSkyNode sky;
    for (int i = 0; i < 6; ++i) sky.AddVertex(TVertexPosNormColTex{});
    for (TFace face : {TFace{{0, 1, 2}}, TFace{{3, 4, 5}}, TFace{{5, 4, 3}}}) sky.AddFace(face);
    // The expected draws show the first group drawn as one triangle from index 0, and the second
    // as two triangles from index 3 with vertices from 3 up.
    sky.matgr = {TMatGroup{1, 0, 0, 3}, TMatGroup{2, 0, 3, 3}};
    ASSERT_EQ(0, sky.Create());
    control->SetDrawRecordLimit(16);
    control->ClearDraws();
    ASSERT_EQ(D3D_OK, device->BeginScene());
    EXPECT_EQ(0, sky.Render(0));
    const auto& draws = control->Draws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(0u, draws[0].startIndex);
    EXPECT_EQ(1u, draws[0].primitiveCount);
    EXPECT_EQ(3u, draws[1].startIndex);
    EXPECT_EQ(2u, draws[1].primitiveCount);
    EXPECT_EQ(3u, draws[1].minVertexIndex);
    for (const auto& draw : draws) {
        EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), draw.states.Sampler(0, D3DSAMP_ADDRESSU));
        EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), draw.states.Sampler(0, D3DSAMP_ADDRESSV));
        EXPECT_EQ(DWORD(36), draw.stride);
    }
    DWORD address = 0;
    // Address mode U is back to wrap after Render, so the clamping applied only while the sky was
    // drawn.
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), address);

    // A failing DrawIndexedPrimitive must come back as Render's own result. Faults are then
    // cleared and the scene ended so the device is left usable.
    control->InjectFault("DrawIndexedPrimitive", E_FAIL);
    EXPECT_EQ(E_FAIL, sky.Render(0));
    control->ClearFaults();
    device->EndScene();
}

}  // namespace

namespace {

// The sound player with what it would play noted.
class NotingSoundPlayer : public CE3DSoundPlayerForDornvale {
public:
    // Each sample name with the position it would have been played at, in order.
    std::vector<std::pair<std::string, D3DXVECTOR3>> played;

protected:
    // Records the sample instead of playing it, so the test sees the position after any camera
    // transform.
    void Play(const std::string& sample, const D3DXVECTOR3& position) override {
        played.emplace_back(sample, position);
    }
};

// In the fight state, and with no camera, the message's position reaches Play unchanged. Only in
// the world state with a camera is it transformed, here giving 200,400,800 from 0,0,1.
TEST(SoundPlayer, PlaysEngineSoundsInCameraSpaceOnlyInTheGamesWorldState) {
    gametest::GameParts parts;
    CDVGame game;
    game.state = kGameFight;
    NotingSoundPlayer player;
    CCameraTarget camera;
    D3DXMatrixTranslation(&camera.matrix, 1, 2, 3);
    CCamera* savedCamera = ei.camera;
    // ei.camera is global, so the previous one is kept and put back after the three messages.
    ei.camera = &camera;

    ei.messages->Post(std::make_unique<CE3DSoundMessage>("step", 0, 0, 1));
    ei.messages->Dispatch();
    game.state = kGameWorld;
    ei.messages->Post(std::make_unique<CE3DSoundMessage>("step", 0, 0, 1));
    ei.messages->Dispatch();
    ei.camera = nullptr;
    ei.messages->Post(std::make_unique<CE3DSoundMessage>("step", 5, 6, 7));
    ei.messages->Dispatch();
    ei.camera = savedCamera;

    ASSERT_EQ(3u, player.played.size());
    EXPECT_EQ("step", player.played[0].first);
    const D3DXVECTOR3 expected[] = {{0, 0, 1}, {200, 400, 800}, {5, 6, 7}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, player.played[i].second.x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, player.played[i].second.y) << i;
        EXPECT_FLOAT_EQ(expected[i].z, player.played[i].second.z) << i;
    }
}

TEST(SoundPlayer, LeavesTheEngineQueueWhenDeleted) {
    { NotingSoundPlayer player; }
    ei.messages->Post(std::make_unique<CE3DSoundMessage>("step", 0, 0, 0));
    ei.messages->Dispatch();  // no handler left to reach the deleted player
}

}  // namespace
