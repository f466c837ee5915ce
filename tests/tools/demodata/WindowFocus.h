#pragma once

// The game's window owns its input while a test plays it.
//
// The X server's keyboard, pointer and focus are shared by every client on the
// display: another test's window that opens, closes or lies under the pointer
// takes the focus from ours or sends it enter and motion events. Once such an
// event reached the game, its keyboard was let go in the middle of a walk and
// keys pressed after were lost. So while an owner lives, SDL drops the server's
// keyboard, mouse and focus events; the test's own, pushed through Push, pass.
#include <SDL2/SDL.h>

#include <atomic>

#include "platform/input/InputPump.h"

class CInputOwner {
public:
    // The events waiting in SDL's queue go to the game first (setting a
    // filter empties the queue).
    CInputOwner() {
        dvinput::PumpEvents();
        SDL_GetEventFilter(&previous, &previousData);
        SDL_SetEventFilter(&CInputOwner::Filter, nullptr);
    }
    ~CInputOwner() { SDL_SetEventFilter(previous, previousData); }
    CInputOwner(const CInputOwner&) = delete;
    CInputOwner& operator=(const CInputOwner&) = delete;

    static bool Push(SDL_Event event) {
        Pushing() = true;
        const bool pushed = SDL_PushEvent(&event) == 1;
        Pushing() = false;
        return pushed;
    }

    // The focus a window manager would give the window.
    static bool PushFocus(HWND handle) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(dvinput::SdlWindow(handle));
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        return Push(event);
    }

private:
    // SDL may filter on another thread (the loading bar's).
    static std::atomic<bool>& Pushing() {
        static std::atomic<bool> pushing = false;
        return pushing;
    }

    static int Filter(void*, SDL_Event* event) {
        if (Pushing()) return 1;
        switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: return 0;
        case SDL_WINDOWEVENT:
            switch (event->window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_TAKE_FOCUS:
            case SDL_WINDOWEVENT_ENTER:
            case SDL_WINDOWEVENT_LEAVE: return 0;
            default: return 1;
            }
        default: return 1;
        }
    }

    SDL_EventFilter previous = nullptr;
    void* previousData = nullptr;
};
