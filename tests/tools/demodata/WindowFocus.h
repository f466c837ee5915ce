#pragma once

// The focus a window manager would give the game's window, for synthetic keys.
#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "platform/input/InputPump.h"

// A bare X server gives the window the focus when the pointer is over it; on
// a loaded machine its events can come among the first keys, which were then
// sometimes not seen. So the server's focus is waited for (at most two
// seconds) before the window is told it has the focus.
inline bool PushWindowFocus(HWND handle) {
    SDL_Window* window = dvinput::SdlWindow(handle);
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != window; ++i) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    return SDL_PushEvent(&event) == 1;
}
