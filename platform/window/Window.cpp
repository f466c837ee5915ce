/*
 * Puts the Windows window API the game calls on top of SDL2 windows. One shared state records the
 * registered classes, the live windows and one message queue, all under a recursive mutex. The
 * input layer's pump hands SDL events to OnEvent, which turns those for known windows into posted
 * messages. PeekMessageA first pumps, then drops windows that X11 reports as destroyed, then takes
 * from the queue. Window procedures are always called with the mutex released, so a procedure may
 * call back into any of these functions.
 */
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/ospath.h"
#include "platform/input/InputPump.h"
#include "platform/picturefit.h"
#include "platform/window/X11Windows.h"

namespace {

// What the layer keeps per window. Its fields are copied out of the class and the CreateWindowExA
// arguments when the window is made.
struct TWindow {
    WNDPROC procedure = nullptr;
    UINT classStyle = 0;
    DWORD style = 0;
    // It stays 0 on video drivers other than X11, and then no gone-window check can match it.
    unsigned long xWindow = 0;  // on X11: the window's id there
    // This is the popup picture's shape, which the bars are fitted around after later resizes.
    int width = 0, height = 0;  // the client size it was made with
};

// State shared by every function here. Each access holds mutex. The mutex is recursive because
// OnEvent, CreateWindowExA and ShowMessageBox call helpers that touch the state again while
// holding it.
struct TWindowState {
    std::recursive_mutex mutex;
    std::map<std::string, WNDCLASSEXA> classes;
    std::map<HWND, TWindow> windows;
    // Messages in posting order. PeekMessageA takes the oldest match, and destroying a window
    // purges its entries.
    std::deque<MSG> queue;
    // The ShowCursor display counter: the cursor shows while it is 0 or more.
    int cursorCount = 0;
    bool sdlStarted = false;
    // It is called from the X11 lost-display hook before the process ends, and may be null.
    void (*displayLost)(const char* text) = nullptr;
};

TWindowState& State() {
    // It is allocated once and never deleted, so it stays usable during static destruction and at
    // process exit.
    static TWindowState* state = new TWindowState;
    return *state;
}

// The caller must hold the mutex. The pointer is valid only until the window's map entry is
// erased.
const TWindow* Find(HWND window) {
    auto& windows = State().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

HWND HandleOf(Uint32 windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    HWND handle = window ? dvinput::WindowHandle(window) : nullptr;
    // SDL windows this layer did not create, or has already forgotten, yield null, so their events
    // are dropped.
    return Find(handle) ? handle : nullptr;
}

// Titles and message-box texts arrive in the game's encoding. If dvfiles::GameToOs fails, the text
// passes through unchanged, and a null text becomes empty.
std::string Utf8FromWindows1250(const char* text) {
    std::string in = text ? text : "", out;
    return dvfiles::GameToOs(in, out) ? out : in;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The time is SDL's millisecond tick count, and the point is left zero. The caller holds the
    // mutex.
    MSG msg{window, message, wParam, lParam, SDL_GetTicks(), {}};
    State().queue.push_back(msg);
}

WPARAM ButtonFlags(Uint32 buttons) {
    // Left, right and middle are mapped to the MK_ flags. Other SDL buttons add nothing.
    return ((buttons & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0) | ((buttons & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0) |
           ((buttons & SDL_BUTTON_MMASK) ? MK_MBUTTON : 0);
}

// Each coordinate is cut to a signed 16 bits so negatives survive. For example, (-5, 10) gives low
// word 0xFFFB and high word 10, so the result is 0x000AFFFB.
LPARAM Position(int x, int y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }

// A popup window (a full-screen one) shows its picture at the shape it was
// made with, bars round it (the OpenGL device draws it so): its client area
// is that picture.
TPictureRect ClientArea(const TWindow& w, int windowWidth, int windowHeight) {
    // A window without WS_POPUP uses its whole SDL size as client area.
    if (!(w.style & WS_POPUP)) return {0, 0, windowWidth, windowHeight};
    return FitPicture(windowWidth, windowHeight, w.width, w.height);
}

TPictureRect ClientArea(HWND window) {
    int width = 0, height = 0;
    SDL_GetWindowSize(dvinput::SdlWindow(window), &width, &height);
    const TWindow* w = Find(window);
    // An unknown handle still gets its raw SDL size.
    return w ? ClientArea(*w, width, height) : TPictureRect{0, 0, width, height};
}

// A point of the window in client pixels; a point on a bar lies on the picture's edge.
LPARAM ClientPosition(HWND window, int x, int y) {
    const TWindow* w = Find(window);
    // Only popups have bars, so other windows pass the position through unchanged.
    if (!w || !(w->style & WS_POPUP)) return Position(x, y);
    const TPictureRect area = ClientArea(window);
    if (area.width > 0 && area.height > 0) {
        // Worked example: a picture at x=240 with width 1440 maps window x=100 to 0 and x=2000 to
        // 1439. An empty area leaves the position unshifted.
        x = std::clamp(x - area.x, 0, area.width - 1);
        y = std::clamp(y - area.y, 0, area.height - 1);
    }
    return Position(x, y);
}

// A window gone under the program ends as a destroyed window does: its
// procedure gets WM_DESTROY, and it is no more.
void ForgetGoneWindows() {
    TWindowState& s = State();
    // Gone windows are collected under the lock but handled after it. The procedure runs unlocked,
    // so it may call into this layer.
    std::vector<std::pair<HWND, TWindow>> gone;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [handle, w] : s.windows)
            if (dvx11::WindowGone(dvinput::SdlWindow(handle), w.xWindow)) gone.emplace_back(handle, w);
    }
    for (const auto& [window, w] : gone) {
        std::fprintf(stderr, "The window 0x%lx was destroyed under the program.\n", w.xWindow);
        // WM_DESTROY goes out before the entry and its queued messages are removed, mirroring
        // DestroyWindow.
        w.procedure(window, WM_DESTROY, 0, 0);
        std::lock_guard lock(s.mutex);
        s.windows.erase(window);
        std::erase_if(s.queue, [hwnd = window](const MSG& m) { return m.hwnd == hwnd; });
        SDL_DestroyWindow(dvinput::SdlWindow(window));
    }
}

// The input layer's pump hands every event on; the ones of our windows become messages.
void OnEvent(const SDL_Event& event, void*) {
    // The lock is held for the whole event, and every Post below needs it.
    std::lock_guard lock(State().mutex);
    switch (event.type) {
    // X11's DestroyNotify events are noted here and acted on later by ForgetGoneWindows, inside
    // PeekMessageA.
    case SDL_SYSWMEVENT: dvx11::NoteEvent(event); break;
    case SDL_WINDOWEVENT: {
        HWND window = HandleOf(event.window.windowID);
        if (!window) return;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // Find cannot be null here, because HandleOf already checked it. For a popup, WM_SIZE
            // reports the picture size rather than data1 × data2.
            const TPictureRect area = ClientArea(*Find(window), event.window.data1, event.window.data2);
            Post(window, WM_SIZE, SIZE_RESTORED, Position(area.width, area.height));
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: Post(window, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Gaining focus posts app activation first, then window activation, then focus. Losing
            // it posts the window deactivation before the app one.
            Post(window, WM_ACTIVATEAPP, TRUE, 0);
            Post(window, WM_ACTIVATE, WA_ACTIVE, 0);
            Post(window, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Post(window, WM_ACTIVATE, WA_INACTIVE, 0);
            Post(window, WM_ACTIVATEAPP, FALSE, 0);
            Post(window, WM_KILLFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE: Post(window, WM_CLOSE, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (HWND window = HandleOf(event.motion.windowID))
            Post(window, WM_MOUSEMOVE, ButtonFlags(event.motion.state),
                 ClientPosition(window, event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND window = HandleOf(event.button.windowID);
        if (!window) return;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // A double-click message is produced only on a press with a click count of 2 or more, and
        // only when the class has CS_DBLCLKS. Middle clicks never become double clicks.
        bool twice = down && event.button.clicks >= 2 && (Find(window)->classStyle & CS_DBLCLKS);
        UINT message;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
        }
        // The flags come from the current button state, so they describe what is held after this
        // event.
        Post(window, message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr)),
             ClientPosition(window, event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND window = HandleOf(event.wheel.windowID);
        if (!window) return;
        // One wheel notch is WHEEL_DELTA. A flipped wheel negates it, so y=1 gives 120, or -120,
        // which is 0xFF88 in the high word.
        int delta = event.wheel.y * WHEEL_DELTA;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        // The wheel's position is in screen coordinates.
        POINT at{};
        GetCursorPos(&at);
        Post(window, WM_MOUSEWHEEL,
             MAKEWPARAM(WORD(ButtonFlags(SDL_GetMouseState(nullptr, nullptr))), WORD(int16_t(delta))),
             Position(at.x, at.y));
        break;
    }
    default: break;
    }
}

// The message boxes of every library, shown as dialogs.
int ShowMessageBox(HWND window, const char* text, const char* caption, UINT type) {
    // The icon bits of the type pick SDL's dialog kind. Anything other than error or warning shows
    // as information.
    Uint32 flags = (type & 0xF0) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                   : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    std::string t = Utf8FromWindows1250(text), c = Utf8FromWindows1250(caption);
    SDL_Window* parent = nullptr;
    {
        std::lock_guard lock(State().mutex);
        // A parent is used only for a window this layer knows, looked up under the lock.
        if (Find(window)) parent = dvinput::SdlWindow(window);
    }
    // Yes/No is the only button set built here. Every other type shows a single button and answers
    // IDOK.
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        };
        const SDL_MessageBoxData box{flags, parent, c.c_str(), t.c_str(), 2, buttons, nullptr};
        int answer = IDNO;
        // Failure, or a dismissal that reports a negative button id, counts as No.
        if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 0) {
            std::fprintf(stderr, "%s: %s -> No\n", c.c_str(), t.c_str());  // no desktop to ask on
            answer = IDNO;
        }
        return answer;
    }
    if (SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), parent) != 0)
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());  // no desktop to show it on
    return IDOK;
}

bool StartVideo() {
    TWindowState& s = State();
    // Later calls do nothing, so hooks are installed once, at the first CreateWindowExA.
    if (s.sdlStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    s.sdlStarted = true;
    // The lambda reads displayLost when the display is lost, so a handler set after start-up still
    // applies.
    dvx11::Watch([] {
        if (void (*told)(const char*) = State().displayLost) told(dvx11::kDisplayLost);
    });
    // From here on, the pump routes window events into OnEvent, and message boxes become SDL
    // dialogs.
    dvinput::SetWindowEventHook(OnEvent, nullptr);
    dv::platform::SetMessageBoxHandler(ShowMessageBox);
    return true;
}

}  // namespace

HINSTANCE GetModuleHandleA(LPCSTR) {
    static char self;
    // The address of a function-local static is a stable non-null value, the same on every call.
    return reinterpret_cast<HINSTANCE>(&self);
}

// The name pointer itself serves as the handle, and nothing is loaded.
HICON LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(const_cast<char*>(name)); }

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HCURSOR>(const_cast<char*>(name)); }

ATOM RegisterClassExA(const WNDCLASSEXA* c) {
    if (!c || !c->lpfnWndProc || !c->lpszClassName) return 0;
    std::lock_guard lock(State().mutex);
    auto& classes = State().classes;
    // Duplicate names are refused. The atom is the number of classes after insertion, so the first
    // class gets 1.
    if (!classes.emplace(c->lpszClassName, *c).second) return 0;
    return ATOM(classes.size());
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    std::lock_guard lock(State().mutex);
    return name && State().classes.erase(name) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND,
                     HMENU, HINSTANCE, LPVOID) {
    TWindowState& s = State();
    std::unique_lock lock(s.mutex);
    auto it = className ? s.classes.find(className) : s.classes.end();
    // An unknown class, a size that is not positive, or a failure to start video all give null.
    if (it == s.classes.end() || width <= 0 || height <= 0 || !StartVideo()) return nullptr;
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // A popup has no border, and only WS_THICKFRAME makes a window resizable.
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    std::string title = Utf8FromWindows1250(windowName);
    // Drawn into by the OpenGL device; a video driver without OpenGL still gets a window.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (!sdl) sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!sdl) return nullptr;
    HWND window = dvinput::WindowHandle(sdl);
    // The class style is kept for the CS_DBLCLKS check in OnEvent. The requested size is kept for
    // popup fitting.
    TWindow w{it->second.lpfnWndProc, it->second.style, style, dvx11::WindowId(sdl), width, height};
    s.windows[window] = w;
    const TPictureRect area = ClientArea(window);
    // The lock is released before the procedure runs, and the local copy w supplies the procedure
    // pointer.
    lock.unlock();
    w.procedure(window, WM_CREATE, 0, 0);
    w.procedure(window, WM_SIZE, SIZE_RESTORED, Position(area.width, area.height));
    return window;
}

BOOL DestroyWindow(HWND window) {
    TWindowState& s = State();
    WNDPROC procedure;
    {
        std::lock_guard lock(s.mutex);
        const TWindow* w = Find(window);
        if (!w) return FALSE;
        procedure = w->procedure;
    }
    // The procedure is called unlocked, while the window is still findable, so it may still use
    // the handle.
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(s.mutex);
    s.windows.erase(window);
    // Removing the queued messages means PeekMessageA never returns a message for a destroyed
    // handle.
    std::erase_if(s.queue, [hwnd = window](const MSG& m) { return m.hwnd == hwnd; });
    SDL_DestroyWindow(dvinput::SdlWindow(window));
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL GetClientRect(HWND window, RECT* rect) {
    std::lock_guard lock(State().mutex);
    if (!rect || !Find(window)) return FALSE;
    const TPictureRect area = ClientArea(window);
    *rect = {0, 0, area.width, area.height};
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    std::lock_guard lock(State().mutex);
    if (!Find(window)) return FALSE;
    SDL_Window* sdl = dvinput::SdlWindow(window);
    // The return value is the visibility before the change, as Windows reports it.
    BOOL wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    if (command == SW_HIDE)
        SDL_HideWindow(sdl);
    else
        SDL_ShowWindow(sdl);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    std::lock_guard lock(State().mutex);
    return Find(window) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    std::lock_guard lock(State().mutex);
    if (!Find(window)) return FALSE;
    SDL_RaiseWindow(dvinput::SdlWindow(window));
    return TRUE;
}

BOOL ValidateRect(HWND, const RECT*) { return TRUE; }

HWND GetDesktopWindow() { return nullptr; }

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    // This is how an unhandled WM_CLOSE ends in WM_DESTROY.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    // The pump feeds OnEvent, which takes the lock itself, so pumping and pruning happen before
    // the lock is taken here.
    dvinput::PumpEvents();
    ForgetGoneWindows();
    TWindowState& s = State();
    std::lock_guard lock(s.mutex);
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        // WM_QUIT carries a null window, and it matches any window filter.
        bool forWindow = !window || it->hwnd == window || it->message == WM_QUIT;
        // The filter 0, 0 matches every message, and other ranges are inclusive at both ends.
        bool inRange = (filterMin == 0 && filterMax == 0) || (it->message >= filterMin && it->message <= filterMax);
        if (!forWindow || !inRange) continue;
        *msg = *it;
        // The iterator is erased only right before returning, so the loop never continues past an
        // erased element.
        if (remove & PM_REMOVE) s.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) { return msg ? TRUE : FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(State().mutex);
    // A null window is allowed and posts a message with no target.
    if (window && !Find(window)) return FALSE;
    Post(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        std::lock_guard lock(State().mutex);
        const TWindow* w = Find(window);
        if (!w) return 0;
        procedure = w->procedure;
    }
    return procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    std::lock_guard lock(State().mutex);
    // With a null window, DispatchMessageA sends it to no procedure, and SendMessageA answers 0.
    Post(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(State().mutex);
    int& count = State().cursorCount;
    // The count starts at 0, meaning shown. ShowCursor(FALSE) makes it -1 and hides the cursor,
    // and a later TRUE brings it back to 0 and shows it.
    count += show ? 1 : -1;
    // Before video is started, only the count changes.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

void SetDisplayLostHandler(void (*handler)(const char* text)) {
    std::lock_guard lock(State().mutex);
    State().displayLost = handler;
}

namespace {

// Whether a debugger traces the process ("TracerPid" of its status not 0).
bool DebuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    long tracer = 0;
    // Only the TracerPid line matches the pattern. When it is absent, tracer stays 0 and no
    // debugger is reported.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    std::fclose(status);
    return tracer != 0;
}

}  // namespace

// A text for the debugger: on standard error only while one is attached, so
// that a player sees none of it.
void OutputDebugStringA(LPCSTR text) {
    // Null text is ignored, and nothing is appended, not even a newline.
    if (text && DebuggerAttached()) std::fputs(text, stderr);
}
