/*
 * Implements the keyboard and mouse parts of a DirectInput 8 interface on top of SDL events.
 * DirectInput8Create hands out a CDirectInput8, and its CreateDevice makes a CKeyboard or a
 * CMouse. Each device registers with the input pump when built, so the pump feeds it OnEvent and
 * OnFocusLost calls while it lives. A device needs its data format set and must be acquired before
 * a read succeeds, and every read pumps SDL first. Keyboard events queue as buffered items, while
 * mouse motion and wheel add into deltas.
 */
#include "dinput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "InputDevices.h"
#include "InputPump.h"
#include "KeyCodes.h"

// SetDataFormat compares only the header fields of a requested format with these, never the object
// list, so a caller's own copy with equal sizes, flags and counts is accepted.
const DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), 16, 0, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2{sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE2), 11, nullptr};

namespace {

using dvinput::detail::CDeviceBase;

// Faults the tests ask for, each answered once.
struct TFault {
    std::string method;
    GUID device;
    HRESULT result;
};

// Never destroyed, like the pump's state: devices may be released at exit.
std::vector<TFault>& Faults() {
    static std::vector<TFault>* faults = new std::vector<TFault>;
    return *faults;
}

// Answers and removes the oldest fault recorded for this method and device; a null device, as
// DirectInput8Create passes, matches a fault recorded for any device.
bool TakeFault(const char* method, const GUID* device, HRESULT& result) {
    std::vector<TFault>& faults = Faults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->method == method && (!device || it->device == *device)) {
            result = it->result;
            faults.erase(it);
            return true;
        }
    }
    return false;
}

bool SameFormat(const DIDATAFORMAT& a, const DIDATAFORMAT& b) {
    return a.dwSize == b.dwSize && a.dwObjSize == b.dwObjSize && a.dwFlags == b.dwFlags &&
           a.dwDataSize == b.dwDataSize && a.dwNumObjs == b.dwNumObjs;
}

// What keyboard and mouse share: reference count, format, cooperative level, acquisition.
class CDevice : public IDirectInputDevice8, public CDeviceBase {
public:
    // Registers with the pump at once, so events reach the device from construction on; the count
    // starts at 1 for the reference that CreateDevice hands back.
    CDevice(const GUID& guid, const DIDATAFORMAT& format) : guid(guid), format(format) {
        dvinput::detail::RegisterDevice(this);
    }
    virtual ~CDevice() { dvinput::detail::UnregisterDevice(this); }

    ULONG AddRef() override { return ++references; }

    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* requested) override {
        HRESULT fault;
        if (TakeFault("SetDataFormat", &guid, fault)) return fault;
        if (!requested || !SameFormat(*requested, format)) return DIERR_INVALIDPARAM;
        if (acquired) return DIERR_ACQUIRED;
        formatSet = true;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        HRESULT fault;
        if (TakeFault("SetProperty", &guid, fault)) return fault;
        if (!header) return DIERR_INVALIDPARAM;
        if (!(property == DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
        // Only a whole-device DIPROPDWORD header is taken. Its dwData becomes the keyboard's
        // buffer size, which starts at 0, so a keyboard that never sets it drops every key and
        // reports an overflow.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired) return DIERR_ACQUIRED;
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        HRESULT fault;
        if (TakeFault("SetCooperativeLevel", &guid, fault)) return fault;
        DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND;
        if (guid == GUID_SysKeyboard) known |= DISCL_NOWINKEY;
        bool exclusive = flags & DISCL_EXCLUSIVE;
        bool background = flags & DISCL_BACKGROUND;
        // Exactly one of exclusive and non-exclusive, and exactly one of foreground and
        // background, must be given; DISCL_NOWINKEY is accepted only for the keyboard.
        // DISCL_NONEXCLUSIVE | DISCL_FOREGROUND passes, and DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE
        // fails.
        if ((flags & ~known) || exclusive == bool(flags & DISCL_NONEXCLUSIVE) ||
            background == bool(flags & DISCL_FOREGROUND))
            return DIERR_INVALIDPARAM;
        // No window can hold the system's keyboard or mouse for itself while another has the focus.
        if (exclusive && background) return DIERR_UNSUPPORTED;
        if (!background && !window) return E_HANDLE;
        if (acquired) return DIERR_ACQUIRED;
        cooperativeLevel = flags;
        windowId = window ? SDL_GetWindowID(dvinput::SdlWindow(window)) : 0;
        return DI_OK;
    }

    HRESULT Acquire() override {
        HRESULT fault;
        if (TakeFault("Acquire", &guid, fault)) return fault;
        if (!formatSet) return DIERR_INVALIDPARAM;
        if (acquired) return DI_NOEFFECT;
        // A foreground device acquires only while its window holds the focus, as the pump last
        // recorded it.
        if (Foreground() && !dvinput::detail::IsForeground(windowId)) return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        lost = false;
        Clear();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        // A pending input-lost report is dropped too, so a read after Unacquire gives
        // DIERR_NOTACQUIRED.
        lost = false;
        if (!acquired) return DI_NOEFFECT;
        acquired = false;
        Clear();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD, void*) override { return DIERR_UNSUPPORTED; }

    HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD*, DWORD) override { return DIERR_UNSUPPORTED; }

    void OnFocusLost(uint32_t window) override {
        // Only an acquired foreground device bound to the window that lost the focus is dropped;
        // it must be acquired again, and its next read reports DIERR_INPUTLOST.
        if (acquired && Foreground() && window == windowId) {
            acquired = false;
            lost = true;
            Clear();
        }
    }

protected:
    // Before a read: the result a device without input gives, or DI_OK.
    HRESULT ReadyToRead() {
        // The loss is reported to one read only; later reads give DIERR_NOTACQUIRED until Acquire
        // succeeds.
        if (lost) {
            lost = false;
            return DIERR_INPUTLOST;
        }
        return acquired ? DI_OK : DIERR_NOTACQUIRED;
    }

    bool Foreground() const { return !(cooperativeLevel & DISCL_BACKGROUND); }

    virtual void Clear() = 0;

    const GUID guid;
    const DIDATAFORMAT format;
    ULONG references = 1;
    bool formatSet = false;
    DWORD cooperativeLevel = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    uint32_t windowId = 0;
    bool acquired = false;
    bool lost = false;  // input was lost since the last read
    DWORD bufferSize = 0;
};

class CKeyboard final : public CDevice {
public:
    CKeyboard() : CDevice(GUID_SysKeyboard, c_dfDIKeyboard) {}

    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD) override {
        HRESULT fault;
        if (TakeFault("GetDeviceData", &guid, fault)) return fault;
        // *count is the capacity on entry and the number of items on return; with null data, that
        // many items are still removed from the buffer without being copied.
        if (objectSize != sizeof(DIDEVICEOBJECTDATA) || !count) return DIERR_INVALIDPARAM;
        // Pumps before the ready check, so a focus loss still waiting in SDL's queue shows as
        // DIERR_INPUTLOST on this very read.
        dvinput::PumpEvents();
        HRESULT ready = ReadyToRead();
        if (ready != DI_OK) {
            *count = 0;
            return ready;
        }
        // A key pressed and let go between two reads (a tap inside one slow
        // frame) gives its press to this read and its release, with what
        // follows of that key, to the next, so that every tap is seen down.
        std::bitset<256> pressed, heldBack;
        std::deque<DIDEVICEOBJECTDATA> later;
        DWORD taken = 0;
        while (!buffer.empty() && taken < *count) {
            const DIDEVICEOBJECTDATA item = buffer.front();
            buffer.pop_front();
            const BYTE code = static_cast<BYTE>(item.dwOfs & 0xFF);
            const bool down = item.dwData & 0x80;
            // Trace: with a buffer of A down, A up, B down and a *count of 3, this read gives A
            // down and B down. A up is held back, and heldBack keeps every later event of A behind
            // it, so the next read starts with A up. Items can thus leave out of sequence order
            // across keys.
            if (heldBack[code] || (!down && pressed[code])) {
                heldBack.set(code);
                later.push_back(item);
                continue;
            }
            if (down) pressed.set(code);
            if (data) data[taken] = item;
            ++taken;
        }
        buffer.insert(buffer.begin(), later.begin(), later.end());
        *count = taken;
        // An overflow is reported by the first successful read after it and then forgotten.
        HRESULT result = overflowed ? DI_BUFFEROVERFLOW : DI_OK;
        overflowed = false;
        return result;
    }

    void OnEvent(const SDL_Event& event) override {
        if (!acquired || (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.repeat) return;
        BYTE code = KeyCodeFromScancode(event.key.keysym.scancode);
        if (code == 0) return;
        // A full buffer drops the new event rather than an old one, and marks the overflow.
        if (buffer.size() >= bufferSize) {
            overflowed = true;
            return;
        }
        DIDEVICEOBJECTDATA item{};
        item.dwOfs = code;
        item.dwData = event.type == SDL_KEYDOWN ? 0x80 : 0;
        item.dwTimeStamp = event.key.timestamp;
        item.dwSequence = ++sequence;
        buffer.push_back(item);
    }

private:
    void Clear() override {
        buffer.clear();
        overflowed = false;
    }

    std::deque<DIDEVICEOBJECTDATA> buffer;
    bool overflowed = false;
    DWORD sequence = 0;
};

class CMouse final : public CDevice {
public:
    CMouse() : CDevice(GUID_SysMouse, c_dfDIMouse2) {}

    HRESULT GetDeviceState(DWORD size, void* data) override {
        HRESULT fault;
        if (TakeFault("GetDeviceState", &guid, fault)) return fault;
        if (size != sizeof(DIMOUSESTATE2) || !data) return DIERR_INVALIDPARAM;
        dvinput::PumpEvents();
        HRESULT ready = ReadyToRead();
        if (ready != DI_OK) return ready;
        DIMOUSESTATE2 state{};
        state.lX = dx;
        state.lY = dy;
        state.lZ = dz;
        uint32_t buttons = dvinput::detail::ButtonsDown();
        // Buttons come from the pump's shared state rather than from this device, so a button held
        // before acquiring shows as down; only bits 0 to 4 are ever set.
        for (int i = 0; i < 8; ++i) state.rgbButtons[i] = (buttons >> i) & 1 ? 0x80 : 0;
        std::memcpy(data, &state, sizeof state);
        // Zeroes the deltas so each movement is reported by one read only.
        Clear();
        return DI_OK;
    }

    void OnEvent(const SDL_Event& event) override {
        if (!acquired) return;
        if (event.type == SDL_MOUSEMOTION) {
            dx += event.motion.xrel;
            dy += event.motion.yrel;
        } else if (event.type == SDL_MOUSEWHEEL) {
            // A flipped wheel reports y with its sign reversed, so it is negated back; each notch
            // adds 120, so y = 2 gives a dz of 240.
            LONG notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            dz += notches * 120;
        }
    }

private:
    void Clear() override { dx = dy = dz = 0; }

    LONG dx = 0;
    LONG dy = 0;
    LONG dz = 0;
};

class CDirectInput8 final : public IDirectInput8 {
public:
    ULONG AddRef() override { return ++references; }

    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8** out, void*) override {
        HRESULT fault;
        if (TakeFault("CreateDevice", &device, fault)) return fault;
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (device == GUID_SysKeyboard)
            *out = new CKeyboard;
        else if (device == GUID_SysMouse)
            *out = new CMouse;
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
    ~CDirectInput8() = default;

    ULONG references = 1;
};

}  // namespace

HRESULT DirectInput8Create(DWORD version, REFIID iid, void** out, void*) {
    HRESULT fault;
    if (TakeFault("DirectInput8Create", nullptr, fault)) return fault;
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Only the exact version is accepted; older and newer versions get different errors.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!(iid == IID_IDirectInput8)) return DIERR_NOINTERFACE;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return DIERR_NOTINITIALIZED;
    *out = static_cast<IDirectInput8*>(new CDirectInput8);
    return DI_OK;
}

void DirectInputFailNext(const char* method, REFGUID device, HRESULT result) {
    // A null method is stored as an empty string, which no entry point asks for, so such a fault
    // is never taken.
    Faults().push_back({method ? method : "", device, result});
}

// Drops the faults never taken, so they cannot carry over into a later test.
void DirectInputClearFaults() { Faults().clear(); }
