/*
 * Tests what kwick::input's Create does when a device step fails, and how it recovers. A table of
 * failure cases is walked: each resets the fixture, sets up one fault through its arrange step,
 * and compares the exception text with the expected message, HRESULT, expression and source file.
 * The other tests check that Create can follow a caught failure, and that a second Create starts
 * every key and button from scratch.
 */
#include <functional>
#include <regex>
#include <string>
#include <typeinfo>

#include "KeywickFixture.h"
#include "framework/Exceptions.h"

namespace {

using kwick::input;

// The arrange step may change or clear the fixture's window. The expected exception text is built
// from message, code and expression.
struct FailureCase {
    const char* name;
    std::function<void(SDL_Window*&)> arrange;  // makes one step fail
    std::function<void(HWND)> create;
    const char* message;
    const char* code;
    const char* expression;
};

// The five flags are all false, which the cases compare against when they flip some of them.
void GameCreate(HWND window) { input.Create(window, false, false, false, false, false); }

// It returns an arrange step that asks the fixture to make the next named call on that device
// return result.
auto Fault(const char* method, const GUID& device, HRESULT result) {
    return [=](SDL_Window*&) { DirectInputFailNext(method, device, result); };
}

// The exception text, with the line number of the check replaced by N.
std::string CreateFailure(const FailureCase& c, SDL_Window* window) {
    // The window passed in is the fixture's window after arrange, or null when arrange cleared it.
    try {
        c.create(dvinput::WindowHandle(window));
    } catch (const CExceptionBase& e) {  // the game's own class, caught across the library boundary
        // The catch is by base class, and this check adds that the thrown object is a
        // CRuntimeError.
        EXPECT_NE(dynamic_cast<const CRuntimeError*>(&e), nullptr) << typeid(e).name();
        // Line numbers are replaced with N, so edits to the checked source do not break the
        // expected texts.
        return std::regex_replace(e.what(), std::regex("line: [0-9]+\n"), "line: N\n");
    }
    return "no exception";
}

}  // namespace

TEST_F(KeywickTest, FailedDeviceCallsThrowWithTheirTexts) {
    const GUID& keyboard = GUID_SysKeyboard;
    const GUID& mouse = GUID_SysMouse;
    // The cases run in the order Create reaches its steps: first the object itself, then keyboard
    // creation, format, buffer, level and acquire, then the same for the mouse.
    const FailureCase cases[] = {
        {"SDL not initialised",
         [](SDL_Window*& w) {
             // Shutting SDL's video down and clearing the window makes the very first creation
             // step fail.
             SDL_QuitSubSystem(SDL_INIT_VIDEO);
             w = nullptr;
         },
         GameCreate, "Could not create DIRECTINPUT object.", "0x80070015",
         "DirectInput8Create(DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&pDI, nullptr)"},
        {"keyboard device", Fault("CreateDevice", keyboard, DIERR_DEVICENOTREG), GameCreate,
         "Could not create DIRECTINPUTDEVICE for keyboard.", "0x80040154",
         "pDI->CreateDevice(GUID_SysKeyboard, &diKeyboard, nullptr)"},
        {"keyboard format", Fault("SetDataFormat", keyboard, DIERR_INVALIDPARAM), GameCreate,
         "Could not set DIRECTINPUT keyboard data format.", "0x80070057", "diKeyboard->SetDataFormat(&c_dfDIKeyboard)"},
        {"keyboard buffer", Fault("SetProperty", keyboard, E_FAIL), GameCreate,
         "Could not set DIRECTINPUT keyboard properties", "0x80004005",
         "diKeyboard->SetProperty(DIPROP_BUFFERSIZE, &dipdw.diph)"},
        {"keyboard level without a window", [](SDL_Window*&) {},
         [](HWND) { input.Create(nullptr, false, false, false, false, false); },
         "Could not set keyboard Cooperative Level.", "0x80070006", "diKeyboard->SetCooperativeLevel(hwnd, keyFlags)"},
        {"keyboard exclusive in the background", [](SDL_Window*&) {},
         [](HWND w) { input.Create(w, true, true, false, false, false); }, "Could not set keyboard Cooperative Level.",
         "0x80004001", "diKeyboard->SetCooperativeLevel(hwnd, keyFlags)"},
        {"keyboard acquired by a hidden window", [](SDL_Window*& w) { SDL_HideWindow(w); }, GameCreate,
         "Could not acquire keyboard.", "0x80070005", "diKeyboard->Acquire()"},
        {"mouse device", Fault("CreateDevice", mouse, E_OUTOFMEMORY), GameCreate,
         "Could not create DIRECTINPUTDEVICE for mouse.", "0x8007000e",
         "pDI->CreateDevice(GUID_SysMouse, &diMouse, nullptr)"},
        {"mouse format", Fault("SetDataFormat", mouse, DIERR_ACQUIRED), GameCreate,
         "Could not set DIRECTINPUT mouse data format.", "0x800700aa", "diMouse->SetDataFormat(&c_dfDIMouse2)"},
        {"mouse exclusive in the background", [](SDL_Window*&) {},
         [](HWND w) { input.Create(w, false, false, false, true, true); }, "Could not set mouse Cooperative Level.",
         "0x80004001", "diMouse->SetCooperativeLevel(hwnd, mouseFlags)"},
        {"mouse acquired by a hidden window", [](SDL_Window*& w) { SDL_HideWindow(w); },
         [](HWND w) { input.Create(w, false, true, false, false, false); }, "Could not acquire mouse.", "0x80070005",
         "diMouse->Acquire()"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly set-up fixture, so no fault or hidden window carries
        // over to the next case.
        TearDown();
        SetUp();
        c.arrange(window);
        std::string expected = std::string("Runtime Error:\n") + c.message + "\n\nHRESULT = " + c.code +
                               "\n\nExpression '" + c.expression +
                               "' failed in 'Common/Keywick/Input.cpp', line: N\n\n";
        EXPECT_EQ(CreateFailure(c, window), expected);
        // Whatever was made before the failing step is gone again.
        EXPECT_FALSE(input.KeyReleased(DIK_A));
    }
}

TEST_F(KeywickTest, CreateCanBeRetriedAfterAFailure) {
    // As the game does: a handler for its own exception base, then one more try.
    DirectInputFailNext("Acquire", GUID_SysMouse, DIERR_OTHERAPPHASPRIO);
    // The first Create fails at the mouse Acquire. The second runs without a pending fault and
    // must succeed.
    bool caught = false;
    try {
        CreateInput();
    } catch (const CExceptionBase&) {
        caught = true;
        CreateInput();
    }
    EXPECT_TRUE(caught);
    // Key input works after the retry, which shows the second Create left working devices.
    Key(DIK_A, true);
    input.GetInput();
    EXPECT_TRUE(input.KeyJustPressed(DIK_A));
}

TEST_F(KeywickTest, CreateAgainStartsOverWithFreshDevices) {
    CreateInput();
    Key(DIK_A, true);
    Button(SDL_BUTTON_RIGHT, true);
    input.GetInput();
    // A second Create while A and the right button are held must report both as released.
    CreateInput();
    EXPECT_EQ(StateOf(DIK_A), kwick::CInput::RELEASED);
    EXPECT_TRUE(input.RMouseUp());
    Key(DIK_B, true);
    input.GetInput();
    // After the recreate, a newly pressed key reads as JUST_PRESSED at the next GetInput.
    EXPECT_EQ(StateOf(DIK_B), kwick::CInput::JUST_PRESSED);
    // The right button was never released, yet after the recreate it reads as newly down.
    EXPECT_TRUE(input.RMouseJustDown());  // still held
    Button(SDL_BUTTON_RIGHT, false);
    input.GetInput();
}
