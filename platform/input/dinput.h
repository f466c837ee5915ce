#pragma once

// The system keyboard and mouse in the shape of DirectInput 8, fed by the SDL
// events that the input pump (InputPump.h) takes from SDL's queue.
//
// The keyboard is buffered: each key going down or up is one event, its offset
// the key code (KeyCodes.h), its data 0x80 when the key went down; auto-repeat
// makes no events. The mouse gives its state: relative motion and wheel since
// the last read (the wheel in steps of 120 a notch), and the buttons as they are.
// A device created for the foreground takes input only while its window has the
// focus: losing it unacquires the device, and the next read reports the lost input.

#include <cstddef>
#include <cstdint>

#include "platform/dv_export.h"
#include "platform/wintypes.h"

#define DIRECTINPUT_VERSION 0x0800

using REFGUID = const GUID&;

// Identifiers of this layer's own.
inline constexpr GUID IID_IDirectInput8{0x44490008, 0, 0, {'D', 'V', 'I', 'N', 'P', 'U', 'T', 0}};
inline constexpr GUID GUID_SysKeyboard{0x44490001, 0, 0, {'K', 'E', 'Y', 'B', 'O', 'A', 'R', 'D'}};
inline constexpr GUID GUID_SysMouse{0x44490002, 0, 0, {'M', 'O', 'U', 'S', 'E', 0, 0, 0}};
inline constexpr GUID DIPROP_BUFFERSIZE{0x44490101, 0, 0, {'B', 'U', 'F', 'S', 'I', 'Z', 'E', 0}};

// Result codes.
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// Data formats: the keyboard's 256 key bytes, the mouse's DIMOUSESTATE2.
constexpr DWORD DIDF_ABSAXIS = 0x01;
constexpr DWORD DIDF_RELAXIS = 0x02;

struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
DV_EXPORT extern const DIDATAFORMAT c_dfDIKeyboard;
DV_EXPORT extern const DIDATAFORMAT c_dfDIMouse2;

// Properties.
constexpr DWORD DIPH_DEVICE = 0;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// One buffered event.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    uintptr_t uAppData;
};

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

class IDirectInputDevice8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Immediate state (the mouse).
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    // Buffered events, oldest first (the keyboard); *count: room in, events out.
    virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;

protected:
    ~IDirectInputDevice8() = default;
};

class IDirectInput8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8** out, void* outer) = 0;

protected:
    ~IDirectInput8() = default;
};

using LPDIRECTINPUT8 = IDirectInput8*;
using LPDIRECTINPUTDEVICE8 = IDirectInputDevice8*;

// Fails with DIERR_NOTINITIALIZED while SDL's video part is not initialised.
DV_EXPORT HRESULT DirectInput8Create(DWORD version, REFIID iid, void** out, void* outer);

// Test seam: the next call of `method` ("DirectInput8Create", "CreateDevice",
// "SetDataFormat", "SetProperty", "SetCooperativeLevel", "Acquire",
// "GetDeviceData", "GetDeviceState") on the device `device` (the one asked for,
// for CreateDevice; ignored for DirectInput8Create) answers `result` and does
// nothing else.
DV_EXPORT void DirectInputFailNext(const char* method, REFGUID device, HRESULT result);
DV_EXPORT void DirectInputClearFaults();
