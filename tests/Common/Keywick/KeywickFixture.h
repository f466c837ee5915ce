/*
 * Test fixture that runs SDL with one window, feeds it synthetic events and, after each test,
 * undoes kwick::input, the window hook and SDL. Every helper stamps its event with the fixture
 * window's ID. Key turns a game key code into a scancode with ScancodeFromKeyCode, so only codes
 * in the key code table yield real keys. StateOf reduces the four key queries to one CInput state
 * that tests compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "Common/Keywick/Input.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/dinput.h"

// SDL on its dummy video driver with one 800 x 600 window; events are pushed
// into SDL's queue as the system would put them there.
class KeywickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads SDL_VIDEODRIVER when it initialises, so the variable must be set before
        // SDL_Init.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("keywick", 0, 0, 800, 600, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Pumping first moves the window's creation events into the queue, so the flush that
        // follows removes them.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own start-up events
        DirectInputClearFaults();
    }

    void TearDown() override {
        // Devices are released first, while the window and SDL still exist, then the hook is
        // cleared so no later pump calls into a finished test.
        kwick::input.UnCreate();
        dvinput::SetWindowEventHook(nullptr, nullptr);
        // The pump keeps its buttons over SDL's restart: a button left down lets go.
        if (window)
            for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2})
                Button(button, false);
        // This pump consumes the button-up events pushed above, so every kept button is up when
        // the next test starts.
        dvinput::PumpEvents();
        DirectInputClearFaults();
        // The window is destroyed only if SetUp created it and video is still initialised.
        if (window && SDL_WasInit(SDL_INIT_VIDEO)) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // As the game creates it: both devices non-exclusive, in the foreground.
    void CreateInput() { kwick::input.Create(Handle(), false, false, false, false, false); }

    HWND Handle() const { return dvinput::WindowHandle(window); }

    Uint32 WindowId() const { return SDL_GetWindowID(window); }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // repeat marks an auto-repeat key-down. A code missing from the table gives
    // SDL_SCANCODE_UNKNOWN.
    void Key(BYTE code, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = ScancodeFromKeyCode(code);
        Push(event);
    }

    void WindowEvent(SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = id;
        Push(event);
    }

    // x and y are the absolute window position. xrel and yrel are the relative motion that
    // MouseDeltaX and MouseDeltaY sum.
    void Motion(int x, int y, int xrel, int yrel) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
        Push(event);
    }

    void Button(Uint8 button, bool down, int x = 10, int y = 10) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }

    // SDL_MOUSEWHEEL_FLIPPED makes the input reverse the sign, so one flipped notch reads as -120
    // in MouseTest.
    void Wheel(int notches, bool flipped = false) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = WindowId();
        event.wheel.y = notches;
        event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        Push(event);
    }

    // The one state the four key queries describe; -1 when they contradict each
    // other or describe none (no devices).
    static int StateOf(BYTE code) {
        const kwick::CInput& in = kwick::input;
        bool pressed = in.KeyPressed(code), released = in.KeyReleased(code);
        bool justPressed = in.KeyJustPressed(code), justReleased = in.KeyJustReleased(code);
        // Exactly one of pressed and released must hold, and a "just" flag only alongside its own
        // state. For example, pressed together with justReleased returns -1.
        if (pressed == released || (justPressed && !pressed) || (justReleased && !released)) return -1;
        if (pressed) return justPressed ? kwick::CInput::JUST_PRESSED : kwick::CInput::PRESSED;
        return justReleased ? kwick::CInput::JUST_RELEASED : kwick::CInput::RELEASED;
    }

    SDL_Window* window = nullptr;
};
