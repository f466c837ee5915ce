/*
 * Wraps DirectInput keyboard and mouse devices behind one global object, input, and turns device
 * reports into a four-state value per key code and per mouse button. Create builds the devices
 * into a fresh Impl and installs it only when every step succeeds. GetInput must then be called
 * once per frame, and the query methods read what the last GetInput stored. Keyboard changes come
 * from buffered events; mouse buttons and axes come from a state snapshot plus the system cursor.
 * Without devices the queries give false or zero, leave their arguments untouched, or describe a
 * mouse at rest.
 */
#include "Input.h"

#include <cstdio>
#include <memory>

#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "platform/input/InputPump.h"
#include "platform/input/dinput.h"

namespace kwick {

// The one shared instance the header exports; its destructor releases the devices at static
// destruction.
CInput input;

namespace {

// Depth of the keyboard event buffer requested from DirectInput and size of the events and changed
// arrays, so one GetInput reads at most 20 key events.
constexpr DWORD eventBufferSize = 20;

// Text for GetStates; any value outside the four states gives UNKNOWN.
const char* StateName(unsigned char state) {
    switch (state) {
    case CInput::RELEASED: return "RELEASED";
    case CInput::JUST_RELEASED: return "JUST RELEASED";
    case CInput::PRESSED: return "PRESSED";
    case CInput::JUST_PRESSED: return "JUST PRESSED";
    default: return "UNKNOWN";
    }
}

// Transitional states count as their settled ones, so a key that is JUST_PRESSED is also pressed
// and one that is JUST_RELEASED is also released.
bool IsDown(unsigned char state) { return state == CInput::PRESSED || state == CInput::JUST_PRESSED; }
bool IsUp(unsigned char state) { return state == CInput::RELEASED || state == CInput::JUST_RELEASED; }

// A transitional state settles: JUST PRESSED becomes PRESSED, JUST RELEASED RELEASED.
void Settle(unsigned char& state) {
    if (state == CInput::JUST_PRESSED)
        state = CInput::PRESSED;
    else if (state == CInput::JUST_RELEASED)
        state = CInput::RELEASED;
}

}  // namespace

// Owns the DirectInput objects and all per-frame state; CInput holds one only after Create has
// fully succeeded.
struct CInput::Impl {
    LPDIRECTINPUT8 pDI = nullptr;
    LPDIRECTINPUTDEVICE8 diKeyboard = nullptr;
    LPDIRECTINPUTDEVICE8 diMouse = nullptr;
    // Receives buffered keyboard events from GetDeviceData.
    DIDEVICEOBJECTDATA events[eventBufferSize] = {};
    // Key codes touched by the last successful poll, in its first changedCount entries, so the
    // next poll settles exactly those keys instead of all 256.
    unsigned char changed[eventBufferSize] = {};
    uint32_t changedCount = 0;
    // Indexed by the low byte of each event offset; zero-initialised, so every key starts
    // RELEASED.
    unsigned char keys[256] = {};
    struct {
        HWND window = nullptr;
        // After the first successful poll, x and y are the cursor in client coordinates of window;
        // Create stores screen coordinates.
        int32_t x = 0, y = 0;
        // Movement and wheel values come from the device state of the last poll, not from the
        // cursor.
        int32_t dx = 0, dy = 0;
        int32_t prevX = 0, prevY = 0;
        int32_t wheel = 0, prevWheel = 0;
        unsigned char buttons[3] = {};  // left, right, middle
    } mouse;

    Impl() = default;
    // Copying is deleted because the destructor releases the interfaces, and a copy would release
    // them twice.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Each device is unacquired and released before the DirectInput object that created it.
    ~Impl() {
        if (diKeyboard) {
            diKeyboard->Unacquire();
            diKeyboard->Release();
        }
        if (diMouse) {
            diMouse->Unacquire();
            diMouse->Release();
        }
        if (pDI) pDI->Release();
    }
};

CInput::CInput() = default;

CInput::~CInput() { UnCreate(); }

void CInput::Create(HWND hwnd, bool keyboardExclusive, bool keyboardBackground, bool disableWindowsKey,
                    bool mouseExclusive, bool mouseBackground) {
    // Earlier devices go first, so a failure leaves the object with none rather than the old ones.
    UnCreate();
    // Released again, devices and all, when a step throws.
    auto created = std::make_unique<Impl>();
    // These references make the checks below write straight into created; if one throws, created's
    // destructor releases whatever exists so far.
    LPDIRECTINPUT8& pDI = created->pDI;
    LPDIRECTINPUTDEVICE8& diKeyboard = created->diKeyboard;
    LPDIRECTINPUTDEVICE8& diMouse = created->diMouse;

    DWORD keyFlags = (keyboardExclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) |
                     (keyboardBackground ? DISCL_BACKGROUND : DISCL_FOREGROUND);
    // The Windows key is disabled only for an exclusive foreground keyboard; with
    // keyboardBackground true the request is dropped.
    if (disableWindowsKey && keyboardExclusive && !keyboardBackground) keyFlags |= DISCL_NOWINKEY;
    DWORD mouseFlags = (mouseExclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) |
                       (mouseBackground ? DISCL_BACKGROUND : DISCL_FOREGROUND);

    // A failed step throws CRuntimeError with its text and the result code.
    DV_TCHECK(DirectInput8Create(DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&pDI, nullptr),
              "Could not create DIRECTINPUT object.");

    DV_TCHECK(pDI->CreateDevice(GUID_SysKeyboard, &diKeyboard, nullptr),
              "Could not create DIRECTINPUTDEVICE for keyboard.");
    DV_TCHECK(diKeyboard->SetDataFormat(&c_dfDIKeyboard), "Could not set DIRECTINPUT keyboard data format.");
    // Sets the buffer-size property on the whole device (dwObj 0 with DIPH_DEVICE), so the
    // keyboard queues events for GetDeviceData.
    DIPROPDWORD dipdw{};
    dipdw.diph.dwSize = sizeof(DIPROPDWORD);
    dipdw.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    dipdw.diph.dwObj = 0;
    dipdw.diph.dwHow = DIPH_DEVICE;
    dipdw.dwData = eventBufferSize;
    DV_TCHECK(diKeyboard->SetProperty(DIPROP_BUFFERSIZE, &dipdw.diph), "Could not set DIRECTINPUT keyboard properties");
    DV_TCHECK(diKeyboard->SetCooperativeLevel(hwnd, keyFlags), "Could not set keyboard Cooperative Level.");
    DV_TCHECK(diKeyboard->Acquire(), "Could not acquire keyboard.");

    DV_TCHECK(pDI->CreateDevice(GUID_SysMouse, &diMouse, nullptr), "Could not create DIRECTINPUTDEVICE for mouse.");
    DV_TCHECK(diMouse->SetDataFormat(&c_dfDIMouse2), "Could not set DIRECTINPUT mouse data format.");
    DV_TCHECK(diMouse->SetCooperativeLevel(hwnd, mouseFlags), "Could not set mouse Cooperative Level.");
    DV_TCHECK(diMouse->Acquire(), "Could not acquire mouse.");

    // GetInput needs the window for ScreenToClient; the starting position is in screen
    // coordinates, and the GetCursorPos result is not checked.
    created->mouse.window = hwnd;
    POINT cursor{};
    GetCursorPos(&cursor);
    created->mouse.x = cursor.x;
    created->mouse.y = cursor.y;
    // Installed only here, after every check has passed.
    impl = std::move(created);
}

void CInput::UnCreate() { impl.reset(); }

// Re-acquires both devices; the results are ignored.
void CInput::Acquire() {
    if (!impl) return;
    if (impl->diKeyboard) impl->diKeyboard->Acquire();
    if (impl->diMouse) impl->diMouse->Acquire();
}

void CInput::GetInput() {
    // Without a keyboard nothing is read, and the mouse is not polled either.
    if (!impl || !impl->pDI || !impl->diKeyboard) return;
    Impl& d = *impl;

    // Passed in as the buffer capacity; returned as the number of events read.
    DWORD count = eventBufferSize;
    HRESULT hr = d.diKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), d.events, &count, 0);
    if (hr != DI_OK) {
        // Lost, or more events came than the buffer holds: this poll changes nothing.
        do hr = d.diKeyboard->Acquire();
        while (hr == DIERR_INPUTLOST);
        d.changedCount = 0;
        return;
    }

    // Keys changed by the previous poll settle before new events apply, so a JUST state lasts one
    // successful poll. Key code 30 pressed in poll one reads JUST_PRESSED; with no new event in
    // poll two it reads PRESSED.
    for (uint32_t i = 0; i < d.changedCount; ++i) Settle(d.keys[d.changed[i]]);
    // The list may hold one code twice; settling it twice does no harm.
    d.changedCount = count;
    for (DWORD i = 0; i < count; ++i) {
        unsigned char code = static_cast<unsigned char>(d.events[i].dwOfs & 0xFF);
        d.changed[i] = code;
        unsigned char& key = d.keys[code];
        // The high bit of dwData means down. Events apply in order, so a press and a release in
        // one poll end JUST_RELEASED, and a repeated press of a held key stays PRESSED.
        if (d.events[i].dwData & 0x80) {
            if (key != PRESSED) key = JUST_PRESSED;
        } else {
            key = JUST_RELEASED;
        }
    }

    // The keyboard state is already stored, so a missing mouse only skips the mouse part.
    if (!d.diMouse) return;
    DIMOUSESTATE2 state{};
    hr = d.diMouse->GetDeviceState(sizeof(DIMOUSESTATE2), &state);
    // On failure every mouse field keeps the previous poll's values.
    if (FAILED(hr)) {
        do hr = d.diMouse->Acquire();
        while (hr == DIERR_INPUTLOST);
        return;
    }
    // The old position is saved first, so DeltaX and DeltaY give the cursor movement of this poll.
    d.mouse.prevX = d.mouse.x;
    d.mouse.prevY = d.mouse.y;
    // Seeded with the old position; x and y change only when both calls succeed, otherwise DeltaX
    // and DeltaY read 0.
    POINT cursor{d.mouse.x, d.mouse.y};
    if (GetCursorPos(&cursor) && ScreenToClient(d.mouse.window, &cursor)) {
        d.mouse.x = cursor.x;
        d.mouse.y = cursor.y;
    }
    d.mouse.prevWheel = d.mouse.wheel;
    d.mouse.wheel = state.lZ;
    d.mouse.dx = state.lX;
    d.mouse.dy = state.lY;
    // Every button settles each poll, unlike keys, then takes the snapshot. A held button stays
    // PRESSED, a new press reads JUST_PRESSED, and a release reads JUST_RELEASED for one poll,
    // then RELEASED.
    for (int i = 0; i < 3; ++i) {
        unsigned char& button = d.mouse.buttons[i];
        Settle(button);
        if (state.rgbButtons[i] & 0x80) {
            if (button != PRESSED) button = JUST_PRESSED;
        } else if (button != RELEASED) {
            button = JUST_RELEASED;
        }
    }
}

// All keys become released, and the changed list is emptied so no stale codes settle on the next
// poll; mouse state is untouched.
void CInput::ResetKeyboard() {
    if (!impl) return;
    for (unsigned char& key : impl->keys) key = RELEASED;
    impl->changedCount = 0;
}

// The unsigned char code indexes the 256-entry table directly, so every value is in range.
bool CInput::KeyPressed(unsigned char scanCode) const { return impl && IsDown(impl->keys[scanCode]); }
bool CInput::KeyJustPressed(unsigned char scanCode) const { return impl && impl->keys[scanCode] == JUST_PRESSED; }
bool CInput::KeyReleased(unsigned char scanCode) const { return impl && IsUp(impl->keys[scanCode]); }
bool CInput::KeyJustReleased(unsigned char scanCode) const { return impl && impl->keys[scanCode] == JUST_RELEASED; }

bool CInput::LMouseDown() const { return impl && IsDown(impl->mouse.buttons[0]); }
bool CInput::RMouseDown() const { return impl && IsDown(impl->mouse.buttons[1]); }
bool CInput::MMouseDown() const { return impl && IsDown(impl->mouse.buttons[2]); }
bool CInput::LMouseUp() const { return impl && IsUp(impl->mouse.buttons[0]); }
bool CInput::RMouseUp() const { return impl && IsUp(impl->mouse.buttons[1]); }
bool CInput::MMouseUp() const { return impl && IsUp(impl->mouse.buttons[2]); }
bool CInput::LMouseJustDown() const { return impl && impl->mouse.buttons[0] == JUST_PRESSED; }
bool CInput::RMouseJustDown() const { return impl && impl->mouse.buttons[1] == JUST_PRESSED; }
bool CInput::MMouseJustDown() const { return impl && impl->mouse.buttons[2] == JUST_PRESSED; }
bool CInput::LMouseJustUp() const { return impl && impl->mouse.buttons[0] == JUST_RELEASED; }
bool CInput::RMouseJustUp() const { return impl && impl->mouse.buttons[1] == JUST_RELEASED; }
bool CInput::MMouseJustUp() const { return impl && impl->mouse.buttons[2] == JUST_RELEASED; }

// Raw device movement from the last poll, unlike DeltaX, which is a cursor difference.
int CInput::MouseDeltaX() const { return impl ? impl->mouse.dx : 0; }
int CInput::MouseDeltaY() const { return impl ? impl->mouse.dy : 0; }
int CInput::MouseMoveX() const { return impl ? impl->mouse.x : 0; }
int CInput::MouseMoveY() const { return impl ? impl->mouse.y : 0; }

void CInput::MouseMoveXY(int& x, int& y) const {
    if (!impl) return;
    x = impl->mouse.x;
    y = impl->mouse.y;
}

void CInput::MouseMoveXY(POINT& point) const {
    if (!impl) return;
    point.x = impl->mouse.x;
    point.y = impl->mouse.y;
}

// The wheel value scaled by a constant: a reported 120 gives about 1.0.
float CInput::MouseMoveZ() const { return impl ? impl->mouse.wheel * 0.008333334f : 0.0f; }
// Cursor movement in client coordinates over the last poll: x of 110 after 100 gives 10.
int CInput::DeltaX() const { return impl ? impl->mouse.x - impl->mouse.prevX : 0; }
int CInput::DeltaY() const { return impl ? impl->mouse.y - impl->mouse.prevY : 0; }
// Returns the wheel value itself, not wheel minus prevWheel.
int CInput::DeltaZ() const { return impl ? impl->mouse.wheel : 0; }

const char* CInput::GetStates() const {
    // One static buffer, so each call overwrites the text returned by the previous one.
    static char text[160];
    // No devices: the state of a mouse at rest at the origin.
    static const decltype(Impl::mouse) atRest{};
    const auto& m = impl ? impl->mouse : atRest;
    std::snprintf(text, sizeof text, "x=%i,y=%i,z=%i,button1=%s,button2=%s,button3=%s", m.x, m.y, m.wheel,
                  StateName(m.buttons[0]), StateName(m.buttons[1]), StateName(m.buttons[2]));
    return text;
}

}  // namespace kwick
