/*
 * Keeps the input layer's shared state (registered devices, the last pointer position, the held
 * mouse buttons and the window hook) in one singleton that is never freed, and drains SDL's queue
 * into it. Each event taken by PumpEvents first passes through Track, which updates the pointer,
 * the buttons and the window's focus tag and tells devices of a focus loss. It then goes to every
 * registered device, then to the hook. IsForeground reads back the tag that NoteFocus stores on
 * the SDL window.
 */
#include "InputPump.h"

#include <SDL2/SDL.h>

#include <vector>

#include "InputDevices.h"

namespace dvinput {
namespace {

// Where the last mouse event put the pointer, relative to the SDL window it named; known stays
// false until the first motion or button event, and until then GetCursorPos asks SDL instead.
struct TPointer {
    bool known = false;
    uint32_t windowId = 0;
    int x = 0;
    int y = 0;
};

struct TPumpState {
    std::vector<detail::CDeviceBase*> devices;
    TPointer pointer;
    uint32_t buttons = 0;
    WindowEventHook hook = nullptr;
    void* hookContext = nullptr;
    bool pumping = false;
};

// A window's focus, as its last focus event told, is kept with the window itself.
const char* const focusKey = "dvinput.focus";
// Only the two addresses matter: SDL_GetWindowData gives null for a window never tagged, so
// IsForeground can tell "no focus event yet" from either tag.
char focusTags[2];  // their addresses: without, with the focus

void NoteFocus(uint32_t windowId, bool focused) {
    if (SDL_Window* window = SDL_GetWindowFromID(windowId))
        SDL_SetWindowData(window, focusKey, &focusTags[focused ? 1 : 0]);
}

// Never destroyed: devices still held at exit are released by other libraries' destructors.
TPumpState& State() {
    static TPumpState* state = new TPumpState;
    return *state;
}

// Maps SDL's button number to its bit in buttons; any other button gives -1, and Track leaves the
// mask unchanged for it.
int ButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void Track(TPumpState& state, const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION: state.pointer = {true, event.motion.windowID, event.motion.x, event.motion.y}; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        state.pointer = {true, event.button.windowID, event.button.x, event.button.y};
        int index = ButtonIndex(event.button.button);
        if (index < 0) break;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            state.buttons |= 1u << index;
        else
            state.buttons &= ~(1u << index);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            NoteFocus(event.window.windowID, true);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            NoteFocus(event.window.windowID, false);
            // Devices hear of the loss here, before the same event reaches their OnEvent in
            // PumpEvents.
            for (detail::CDeviceBase* device : state.devices) device->OnFocusLost(event.window.windowID);
        }
        break;
    default: break;
    }
}

}  // namespace

void SetWindowEventHook(WindowEventHook hook, void* context) {
    TPumpState& state = State();
    state.hook = hook;
    state.hookContext = context;
}

void PumpEvents() {
    TPumpState& state = State();
    // A call made from inside a device or the hook finds pumping set and returns, so no nested
    // loop takes events out of order; the guard clears the flag even when a callee throws.
    if (state.pumping || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    struct TGuard {
        bool& flag;
        explicit TGuard(bool& flag) : flag(flag) { flag = true; }
        ~TGuard() { flag = false; }
    } guard(state.pumping);
    SDL_PumpEvents();
    SDL_Event events[32];
    int count;
    // Takes up to 32 events per peek and loops until SDL returns none (or a negative error), so
    // events queued while earlier ones are handled are taken in this same call.
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i) {
            Track(state, events[i]);
            for (detail::CDeviceBase* device : state.devices) device->OnEvent(events[i]);
            if (state.hook) state.hook(events[i], state.hookContext);
        }
    }
}

namespace detail {

void RegisterDevice(CDeviceBase* device) { State().devices.push_back(device); }

void UnregisterDevice(CDeviceBase* device) { std::erase(State().devices, device); }

bool IsForeground(uint32_t windowId) {
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr;
    if (!window) return false;
    if (void* focus = SDL_GetWindowData(window, focusKey)) return focus == &focusTags[1];
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

uint32_t ButtonsDown() { return State().buttons; }

}  // namespace detail
}  // namespace dvinput

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    const dvinput::TPointer& pointer = dvinput::State().pointer;
    if (!pointer.known) {
        int x = 0, y = 0;
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
        *point = {x, y};
        return TRUE;
    }
    int left = 0, top = 0;
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(pointer.windowId) : nullptr;
    if (window) SDL_GetWindowPosition(window, &left, &top);
    *point = {left + pointer.x, top + pointer.y};
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    SDL_Window* window = dvinput::SdlWindow(handle);
    if (!window || !point || !SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    int left = 0, top = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return FALSE;
    // Scales in 64 bits so the multiplication cannot overflow; a 2048 x 1536 window at (100, 50)
    // maps (1124, 818) to (512, 384).
    point->x = static_cast<LONG>((int64_t{point->x} - left) * 1024 / width);
    point->y = static_cast<LONG>((int64_t{point->y} - top) * 768 / height);
    return TRUE;
}
