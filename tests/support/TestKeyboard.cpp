/*
 * Drives Keywick with key events pushed into SDL's queue: the constructor brings up SDL's dummy
 * video driver, one window and Keywick's input on it, Tap and Idle each run one poll, and the
 * destructor tears these down in reverse order.
 */
#include "TestKeyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/Keywick/Input.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"

Keyboard::Keyboard() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window = SDL_CreateWindow("gui", 0, 0, 320, 200, 0);
    SDL_PumpEvents();
    // Drops what the window's creation queued, so the first poll sees only sent keys.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    kwick::input.Create(dvinput::WindowHandle(window), false, false, false, false, false);
}

Keyboard::~Keyboard() {
    kwick::input.UnCreate();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void Keyboard::Tap(BYTE code) {
    Send(code, true);
    // The poll between press and release makes the press its own frame.
    kwick::input.GetInput();
    Send(code, false);
}

void Keyboard::Idle() { kwick::input.GetInput(); }

void Keyboard::Send(BYTE code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = ScancodeFromKeyCode(code);
    EXPECT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}
