#pragma once

// Keyboard and mouse: one state per key (by DirectInput key code) and per mouse
// button, updated once per frame by GetInput.

#include <memory>

#include "platform/dv_export.h"
#include "platform/wintypes.h"

namespace kwick {

class DV_EXPORT CInput {
public:
    enum : unsigned char { RELEASED = 0, JUST_RELEASED = 1, PRESSED = 2, JUST_PRESSED = 3 };

    CInput();
    ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // Releases earlier devices, then creates and acquires keyboard and mouse;
    // throws CRuntimeError when a step fails, leaving no devices.
    void Create(HWND hwnd, bool keyboardExclusive, bool keyboardBackground, bool disableWindowsKey, bool mouseExclusive,
                bool mouseBackground);
    void UnCreate();
    void Acquire();
    void GetInput();
    void ResetKeyboard();

    bool KeyPressed(unsigned char scanCode) const;
    bool KeyJustPressed(unsigned char scanCode) const;
    bool KeyReleased(unsigned char scanCode) const;
    bool KeyJustReleased(unsigned char scanCode) const;

    bool LMouseDown() const;
    bool RMouseDown() const;
    bool MMouseDown() const;
    bool LMouseUp() const;
    bool RMouseUp() const;
    bool MMouseUp() const;
    bool LMouseJustDown() const;
    bool RMouseJustDown() const;
    bool MMouseJustDown() const;
    bool LMouseJustUp() const;
    bool RMouseJustUp() const;
    bool MMouseJustUp() const;

    int MouseDeltaX() const;
    int MouseDeltaY() const;
    int MouseMoveX() const;
    int MouseMoveY() const;
    void MouseMoveXY(int& x, int& y) const;
    void MouseMoveXY(POINT& point) const;
    float MouseMoveZ() const;
    int DeltaX() const;
    int DeltaY() const;
    int DeltaZ() const;

    // "x=..,y=..,z=..,button1=..,button2=..,button3=.." in one static buffer.
    const char* GetStates() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;  // null until Create succeeds and after UnCreate
};

DV_EXPORT extern CInput input;

}  // namespace kwick
