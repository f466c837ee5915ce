#pragma once

#include <SDL2/SDL.h>

#include "platform/wintypes.h"

// SDL's dummy video driver with one window, read by Keywick: key presses as
// the interface sees them, one frame at a time.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // One frame in which the key was just pressed (and let go before the next).
    void Tap(BYTE code);
    // A frame without new keys.
    void Idle();
    // Puts a key event into SDL's queue for Keywick's next poll.
    void Send(BYTE code, bool down);

private:
    SDL_Window* window = nullptr;
};
