#pragma once

// The one reader of SDL's event queue. The input devices (dinput.h) pump it
// whenever they are read; the window layer may pump it too. Each event taken
// first updates the input devices, the pointer position and the windows' focus,
// then goes to the window layer's hook, every kind of event, in queue order.
// So window events reach the window layer even while only the input is polled
// (a full-screen video blocks the main loop and polls only the keyboard).

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include "platform/dv_export.h"
#include "platform/wintypes.h"

namespace dvinput {

// A window handle is the SDL window that shows the window.
inline SDL_Window* SdlWindow(HWND window) { return reinterpret_cast<SDL_Window*>(window); }
inline HWND WindowHandle(SDL_Window* window) { return reinterpret_cast<HWND>(window); }

using WindowEventHook = void (*)(const SDL_Event& event, void* context);

// One hook at a time; null removes it. Without a hook the events are dropped
// once the input has used them.
DV_EXPORT void SetWindowEventHook(WindowEventHook hook, void* context);

// Takes every event waiting in SDL's queue. Does nothing while SDL's event
// part is not initialised, or when called from inside the hook.
DV_EXPORT void PumpEvents();

}  // namespace dvinput

// The pointer in screen coordinates, as the last mouse event placed it (SDL's
// own idea of it before the first one).
DV_EXPORT BOOL GetCursorPos(POINT* point);

// Screen coordinates to the window's client area, which is the game's
// 1024 x 768 virtual screen whatever the window's size.
DV_EXPORT BOOL ScreenToClient(HWND window, POINT* point);
