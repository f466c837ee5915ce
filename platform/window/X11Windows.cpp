#include "platform/window/X11Windows.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string_view>

namespace dvx11 {
namespace {

// X windows noted as gone under the program, taken by WindowGone.
struct TGoneWindows {
    static constexpr int size = 16;
    std::atomic<unsigned long> ids[size] = {};
    std::atomic<unsigned> next{0};
    void Note(unsigned long id) {
        for (const auto& noted : ids)
            if (noted.load() == id) return;
        ids[next++ % size].store(id);
    }
    bool Take(unsigned long id) {
        bool found = false;
        for (auto& noted : ids) {
            unsigned long expected = id;
            found |= id != 0 && noted.compare_exchange_strong(expected, 0);
        }
        return found;
    }
};

TGoneWindows& Gone() {
    static TGoneWindows* gone = new TGoneWindows;
    return *gone;
}

std::atomic<void (*)()> lostHandler{nullptr};

// Xlib ends the process at the first error by default. A request on a window
// that another client destroyed fails: that window is noted, and play goes on.
int OnError(Display* display, XErrorEvent* error) {
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "X error: %s (request %d, resource 0x%lx)\n", text, int(error->request_code),
                 static_cast<unsigned long>(error->resourceid));
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code >= 128)
        Gone().Note(static_cast<unsigned long>(error->resourceid));
    return 0;
}

// Nothing goes on without the display.
int OnDisplayLost(Display*) {
    if (void (*lost)() = lostHandler.load()) lost();
    std::fprintf(stderr, "%s\n", kDisplayLost);
    ::_exit(1);
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void Watch(void (*lost)()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") return;
    lostHandler = lost;
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnDisplayLost);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

unsigned long WindowId(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11Info(window, info) ? static_cast<unsigned long>(info.info.x11.window) : 0;
}

void NoteEvent(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
        event.syswm.msg->msg.x11.event.type == DestroyNotify)
        Gone().Note(static_cast<unsigned long>(event.syswm.msg->msg.x11.event.xdestroywindow.window));
}

bool WindowGone(SDL_Window* window, unsigned long id) {
    if (!Gone().Take(id)) return false;
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return true;
    // Asked of the server: an error noted for a window that is still there was another fault.
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(info.info.x11.display, static_cast<Window>(id), &attributes) != 0;
    Gone().Take(id);  // what the question itself noted
    return !exists;
}

}  // namespace dvx11
