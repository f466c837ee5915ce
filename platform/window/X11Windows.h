#pragma once

// What the window layer needs of X11 beneath SDL (nothing on other video
// drivers): X errors that do not end the process, windows that another client
// destroyed, and a lost connection to the display.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

namespace dvx11 {

inline constexpr const char* kDisplayLost = "The connection to the display was lost.";

// On the X11 driver: an X error is said on standard error and play goes on
// (a request on a window that went notes that window); a lost connection
// calls lost, says kDisplayLost on standard error and ends the process with
// status 1. Also asks SDL for the events that tell of destroyed windows.
void Watch(void (*lost)());
// The window's id on the X server, 0 on other drivers.
unsigned long WindowId(SDL_Window* window);
// Takes the events of SDL_SYSWMEVENT that tell of a destroyed window.
void NoteEvent(const SDL_Event& event);
// The window (its X id) was noted as gone and the server says it is.
bool WindowGone(SDL_Window* window, unsigned long id);

}  // namespace dvx11
