/*
 * Tests the window layer's Win32-style calls running over SDL with its dummy video driver. The
 * fixture's Open registers a class and creates a window, and the shared Procedure appends every
 * message it receives to gSeen. Tests push synthetic SDL events for that window, then Pump drains
 * the message queue through PeekMessageA and DispatchMessageA, returning the message numbers
 * taken. Each test first empties the SDL queue left by window creation before pushing events;
 * TearDown destroys whatever window remains, unregisters the class and drains the message queue so
 * the next test starts empty.
 */
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/input/InputPump.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by every test: cleared in SetUp and before each pump that is checked, appended to only by
// Procedure.
std::vector<Seen> gSeen;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gSeen.push_back({message, wParam, lParam});
    // Posting quit on WM_DESTROY is what places WM_QUIT in the queue when a window is closed.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before SDL_Init so the dummy driver is picked and the tests run with no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        gSeen.clear();
    }
    void TearDown() override {
        // Tests that destroy the window themselves set it to null so it is not destroyed twice.
        if (window) DestroyWindow(window);
        UnregisterClassA("Dornvale test", GetModuleHandleA(nullptr));
        MSG m;
        // Drops leftover messages so none reach the next test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        SDL_Quit();
    }
    void Open(UINT classStyle, int width, int height) {
        WNDCLASSEXA c{sizeof(WNDCLASSEXA),
                      classStyle,
                      Procedure,
                      0,
                      0,
                      GetModuleHandleA(nullptr),
                      LoadIconA(nullptr, IDI_WINLOGO),
                      LoadCursorA(nullptr, IDC_ARROW),
                      nullptr,
                      nullptr,
                      "Dornvale test",
                      nullptr};
        ASSERT_NE(0, RegisterClassExA(&c));
        // A second registration of the same class name must fail while the first is still held.
        EXPECT_EQ(0, RegisterClassExA(&c)) << "a class name is registered once";
        window = CreateWindowExA(WS_EX_APPWINDOW, "Dornvale test",
                                 "Dornvale \x9A"
                                 "ance",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
    }
    // SDL_PushEvent returns 1 only when the event was queued.
    void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); }
    void Button(Uint8 button, bool down, int x, int y, int clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        // The window ID of the SDL window behind the handle routes the event to this window.
        e.button.windowID = SDL_GetWindowID(dvinput::SdlWindow(window));
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // A clicks count of 2 asks for a double click, which only a CS_DBLCLKS class turns into a
        // double-click message.
        e.button.clicks = Uint8(clicks);
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    void WindowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(dvinput::SdlWindow(window));
        e.window.event = id;
        Push(e);
    }
    // Takes and dispatches every waiting message; answers the numbers taken.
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
    HWND window = nullptr;
};

TEST_F(WindowTest, CreationSendsCreateAndTheClientSize) {
    Open(CS_CLASSDC, 800, 600);
    // Creation sends exactly two messages, WM_CREATE then WM_SIZE, with the width in the low word
    // of lParam and the height in the high word.
    ASSERT_EQ(2u, gSeen.size());
    EXPECT_EQ(WM_CREATE, gSeen[0].message);
    EXPECT_EQ(WM_SIZE, gSeen[1].message);
    EXPECT_EQ(800, LOWORD(gSeen[1].lParam));
    EXPECT_EQ(600, HIWORD(gSeen[1].lParam));
    RECT r;
    // The size given to CreateWindowExA comes back as the client size, 800 by 600.
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(800, r.right);
    EXPECT_EQ(600, r.bottom);
}

TEST_F(WindowTest, MouseMessagesKeepTheirWindowsNumbers) {
    Open(CS_CLASSDC | CS_DBLCLKS, 800, 600);
    // Drops events queued by creating the window, so only the pushed events reach Pump.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(dvinput::SdlWindow(window));
    motion.motion.x = 400;
    motion.motion.y = 300;
    Push(motion);
    Button(SDL_BUTTON_LEFT, true, 400, 300);
    Button(SDL_BUTTON_LEFT, false, 400, 300);
    Button(SDL_BUTTON_LEFT, true, 400, 300, 2);
    Button(SDL_BUTTON_RIGHT, true, 10, 20);
    gSeen.clear();
    std::vector<UINT> taken = Pump();
    // Compared as raw numbers, in push order: motion, left down, left up, left double click, right
    // down.
    std::vector<UINT> want = {512, 513, 514, 515, 516};
    EXPECT_EQ(want, taken);
    ASSERT_EQ(5u, gSeen.size());
    // Client pixels: the game's procedure scales them by 1024 / 800 and 768 / 600.
    EXPECT_EQ(400, LOWORD(gSeen[0].lParam));
    EXPECT_EQ(300, HIWORD(gSeen[0].lParam));
    // In integer arithmetic 400 * 1024 / 800 = 512 and 300 * 768 / 600 = 384, the game's 1024x768
    // coordinates.
    EXPECT_EQ(512, LOWORD(gSeen[0].lParam) * 1024 / 800);
    EXPECT_EQ(384, HIWORD(gSeen[0].lParam) * 768 / 600);
    // The right-button press keeps its y of 20 unscaled.
    EXPECT_EQ(20, HIWORD(gSeen[4].lParam));
}

TEST_F(WindowTest, DoubleClicksNeedTheClassStyle) {
    Open(CS_CLASSDC, 640, 480);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Button(SDL_BUTTON_LEFT, true, 1, 1, 2);
    // Without CS_DBLCLKS a second click arrives as a plain WM_LBUTTONDOWN.
    EXPECT_EQ(std::vector<UINT>{WM_LBUTTONDOWN}, Pump());
}

TEST_F(WindowTest, ActivationFocusAndClose) {
    Open(CS_CLASSDC, 640, 480);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    gSeen.clear();
    // Losing focus gives deactivate, app-deactivate and kill-focus; gaining focus gives the same
    // three in reverse order.
    std::vector<UINT> want = {WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(want, Pump());
    EXPECT_EQ(WA_INACTIVE, gSeen[0].wParam);
    EXPECT_EQ(WPARAM(FALSE), gSeen[1].wParam);
    EXPECT_EQ(WPARAM(TRUE), gSeen[3].wParam);
    // Closing destroys the window through the default procedure; destroying posts the quit.
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    gSeen.clear();
    std::vector<UINT> closing = {WM_CLOSE, WM_QUIT};
    // Only WM_CLOSE and WM_QUIT come from the queue; WM_DESTROY is delivered straight to the
    // procedure while the close is handled.
    EXPECT_EQ(closing, Pump());
    ASSERT_EQ(2u, gSeen.size());  // WM_QUIT belongs to no window
    EXPECT_EQ(WM_DESTROY, gSeen[1].message);
    // GetClientRect fails once the handle is destroyed.
    EXPECT_FALSE(GetClientRect(window, nullptr));
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
}

// The engine's message boxes (platform/msgbox) are the window layer's dialogs
// once a window is open. With no desktop to show them on, their text goes to
// the standard error stream, converted from Windows-1250.
TEST_F(WindowTest, MessageBoxesBecomeDialogsOnceAWindowIsOpen) {
    unsetenv("DISPLAY");  // never a real dialog that waits for a click
    unsetenv("WAYLAND_DISPLAY");
    Open(CS_CLASSDC, 640, 480);
    // Captures standard error, where the dialog text goes when there is no display.
    testing::internal::CaptureStderr();
    // Returns IDOK at once rather than waiting for input.
    EXPECT_EQ(IDOK, MessageBoxA(window,
                                "\x9A"
                                "ance",
                                "Dornvale", MB_OK | MB_ICONERROR));
    // The output is the caption, a colon and the text converted to UTF-8, ending in a newline.
    EXPECT_EQ(
        "Dornvale: \xC5\xA1"
        "ance\n",
        testing::internal::GetCapturedStderr());
}

}  // namespace
