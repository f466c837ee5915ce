/*
 * Checks the four key states of kwick::CInput (released, just pressed, pressed, just released) as
 * events, keyboard resets, buffer overflows, focus changes and device creation vary between polls.
 * The fixture pushes events into SDL's queue, GetInput consumes them, and StateOf folds the four
 * key queries into one state. Table-driven cases recreate the input each time so no state carries
 * over.
 */
#include <string>
#include <vector>

#include "KeywickFixture.h"

namespace {

using kwick::CInput;
using kwick::input;

// Down and Up push key events, and Repeat pushes an auto-repeat key-down. Reset pushes nothing and
// calls ResetKeyboard instead.
enum Action { Down, Up, Repeat, Reset };

struct Poll {
    std::vector<Action> before;  // events (or a keyboard reset) before the poll
    int expected;                // the key's state after it
};

struct StateCase {
    const char* name;
    std::vector<Poll> polls;
};

}  // namespace

TEST_F(KeywickTest, KeyStatesAcrossPolls) {
    // Each case lists polls with the actions made before each and the state expected after it.
    // With Down, Up, Down, Up before one poll, the key reports just pressed for two polls and then
    // just released, so each press is seen in a poll of its own.
    const StateCase cases[] = {
        {"held then let go",
         {{{Down}, CInput::JUST_PRESSED},
          {{}, CInput::PRESSED},
          {{}, CInput::PRESSED},
          {{Up}, CInput::JUST_RELEASED},
          {{}, CInput::RELEASED}}},
        // The keyboard hands a key's release to the poll after its press.
        {"tapped between two polls",
         {{{Down, Up}, CInput::JUST_PRESSED}, {{}, CInput::JUST_RELEASED}, {{}, CInput::RELEASED}}},
        {"tapped twice between two polls",
         {{{Down, Up, Down, Up}, CInput::JUST_PRESSED},
          {{}, CInput::JUST_PRESSED},
          {{}, CInput::JUST_RELEASED},
          {{}, CInput::RELEASED}}},
        {"pressed, released, pressed between two polls",
         {{{Down, Up, Down}, CInput::JUST_PRESSED}, {{}, CInput::JUST_PRESSED}, {{}, CInput::PRESSED}}},
        {"let go and pressed again while held",
         {{{Down}, CInput::JUST_PRESSED}, {{}, CInput::PRESSED}, {{Up, Down}, CInput::JUST_PRESSED}}},
        {"auto-repeat makes no presses", {{{Down}, CInput::JUST_PRESSED}, {{Repeat, Repeat, Repeat}, CInput::PRESSED}}},
        {"release after a reset while held",
         {{{Down}, CInput::JUST_PRESSED},
          {{Reset}, CInput::RELEASED},
          {{Up}, CInput::JUST_RELEASED},
          {{}, CInput::RELEASED}}},
        {"reset forgets the keys of the last poll",
         {{{Down}, CInput::JUST_PRESSED}, {{Reset, Down}, CInput::JUST_PRESSED}, {{}, CInput::PRESSED}}},
    };
    // Every case uses DIK_A alone; all other keys stay released.
    const BYTE key = DIK_A;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Recreating the input starts each case from released, which the following check confirms.
        CreateInput();
        EXPECT_EQ(StateOf(key), CInput::RELEASED);
        int pollNumber = 0;
        for (const Poll& poll : c.polls) {
            for (Action action : poll.before) {
                // Any action but Reset becomes a key event: a key-down unless it is Up, flagged as
                // repeat only for Repeat.
                if (action == Reset)
                    input.ResetKeyboard();
                else
                    Key(key, action != Up, action == Repeat);
            }
            input.GetInput();
            // The pre-increment numbers polls from 1 in failure messages.
            EXPECT_EQ(StateOf(key), poll.expected) << "after poll " << ++pollNumber;
        }
    }
}

// A (pressed two polls ago) and B (one poll ago) must both read PRESSED after the third poll. C,
// released in that poll, is JUST_RELEASED, and D, never touched, is RELEASED.
TEST_F(KeywickTest, OnlyKeysOfTheLastPollSettle) {
    CreateInput();
    Key(DIK_A, true);
    input.GetInput();
    Key(DIK_B, true);
    Key(DIK_C, true);
    input.GetInput();
    Key(DIK_C, false);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_A), CInput::PRESSED);
    EXPECT_EQ(StateOf(DIK_B), CInput::PRESSED);
    EXPECT_EQ(StateOf(DIK_C), CInput::JUST_RELEASED);
    EXPECT_EQ(StateOf(DIK_D), CInput::RELEASED);
}

TEST_F(KeywickTest, EveryKnownKeyReachesItsCode) {
    CreateInput();
    const auto table = KeyCodeTable();
    // At most 20 events fit between two polls.
    for (size_t first = 0; first < table.size(); first += 20) {
        size_t last = std::min(first + 20, table.size());
        for (size_t i = first; i < last; ++i) Key(table[i].code, true);
        input.GetInput();
        for (size_t i = first; i < last; ++i) EXPECT_TRUE(input.KeyJustPressed(table[i].code)) << table[i].name;
        for (size_t i = first; i < last; ++i) Key(table[i].code, false);
        input.GetInput();
        for (size_t i = first; i < last; ++i) EXPECT_TRUE(input.KeyJustReleased(table[i].code)) << table[i].name;
    }
}

TEST_F(KeywickTest, BufferHoldsTwentyEventsAndAnOverflowedPollChangesNothing) {
    CreateInput();
    Key(DIK_RETURN, true);
    input.GetInput();
    ASSERT_EQ(StateOf(DIK_RETURN), CInput::JUST_PRESSED);

    // Exactly twenty: a normal poll.
    for (BYTE code = DIK_Q; code < DIK_Q + 10; ++code) Key(code, true);
    for (BYTE code = DIK_A; code < DIK_A + 10; ++code) Key(code, true);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_RETURN), CInput::PRESSED);
    for (BYTE code = DIK_Q; code < DIK_Q + 10; ++code) EXPECT_EQ(StateOf(code), CInput::JUST_PRESSED);
    for (BYTE code = DIK_A; code < DIK_A + 10; ++code) EXPECT_EQ(StateOf(code), CInput::JUST_PRESSED);

    // Twenty-one: the events are lost, states stay, and the mouse is not read.
    Key(DIK_SPACE, true);
    input.GetInput();
    for (BYTE code = DIK_Q; code < DIK_Q + 10; ++code) Key(code, false);
    for (BYTE code = DIK_A; code < DIK_A + 10; ++code) Key(code, false);
    Key(DIK_RETURN, false);
    Motion(100, 100, 7, 0);
    // This poll faces twenty-one key-ups, one more than fit, so it fails. No key state moves and
    // the 7-pixel motion is left unread.
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_SPACE), CInput::JUST_PRESSED);  // no successful poll since it went down
    EXPECT_EQ(StateOf(DIK_RETURN), CInput::PRESSED);
    for (BYTE code = DIK_Q; code < DIK_Q + 10; ++code) EXPECT_EQ(StateOf(code), CInput::PRESSED);
    for (BYTE code = DIK_A; code < DIK_A + 10; ++code) EXPECT_EQ(StateOf(code), CInput::PRESSED);
    EXPECT_EQ(input.MouseDeltaX(), 0);

    // The next poll works again; the motion was kept by the mouse.
    Key(DIK_ESCAPE, true);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_ESCAPE), CInput::JUST_PRESSED);
    EXPECT_EQ(StateOf(DIK_SPACE), CInput::JUST_PRESSED);  // not in the changed list: stays until its next event
    EXPECT_EQ(input.MouseDeltaX(), 7);
}

TEST_F(KeywickTest, FocusLossUnacquiresAndActivationReacquires) {
    CreateInput();
    Key(DIK_A, true);
    input.GetInput();

    // Focus lost: keys pressed meanwhile go nowhere, polls fail and change nothing.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Key(DIK_B, true);
    input.GetInput();
    Key(DIK_B, false);
    Key(DIK_C, true);
    input.GetInput();
    // The two failed polls leave A as the first poll set it. B and C, pressed while unfocused,
    // never register.
    EXPECT_EQ(StateOf(DIK_A), CInput::JUST_PRESSED);
    EXPECT_EQ(StateOf(DIK_B), CInput::RELEASED);
    EXPECT_EQ(StateOf(DIK_C), CInput::RELEASED);

    // While inactive the application's Acquire fails quietly.
    input.Acquire();
    Key(DIK_D, true);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_D), CInput::RELEASED);

    // Activation, as the application handles it.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // PumpEvents must deliver the focus-gained event before Acquire, since Acquire fails while the
    // window is inactive. ResetKeyboard then clears A, which was still marked from before the
    // focus loss.
    dvinput::PumpEvents();
    input.Acquire();
    input.ResetKeyboard();
    EXPECT_EQ(StateOf(DIK_A), CInput::RELEASED);
    Key(DIK_E, true);
    Button(SDL_BUTTON_LEFT, true);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_E), CInput::JUST_PRESSED);
    EXPECT_TRUE(input.LMouseJustDown());
}

// A key that arrives before the input is acquired is lost together with the failing poll. The
// acquire made by that poll lets B through on the next one.
TEST_F(KeywickTest, AFailedPollReacquiresForTheNextOne) {
    CreateInput();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    input.GetInput();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Key(DIK_A, true);  // comes while the keyboard is not acquired
    input.GetInput();  // fails, acquires
    EXPECT_EQ(StateOf(DIK_A), CInput::RELEASED);
    Key(DIK_B, true);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_B), CInput::JUST_PRESSED);
}

TEST_F(KeywickTest, BackgroundDevicesKeepTheirInputWithoutFocus) {
    // This differs from CreateInput only in the third and sixth arguments. With them, keys and the
    // wheel are still read after the focus loss.
    kwick::input.Create(Handle(), false, true, false, false, true);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Key(DIK_A, true);
    Wheel(1);
    input.GetInput();
    EXPECT_EQ(StateOf(DIK_A), CInput::JUST_PRESSED);
    // One wheel notch reads as a DeltaZ of 120.
    EXPECT_EQ(input.DeltaZ(), 120);
}

TEST_F(KeywickTest, WithoutDevicesEveryQueryIsFalseOrZero) {
    // Runs once with nothing created, and once after UnCreate, which must also forget the A press
    // and the 3, 4 motion read before it.
    for (bool createdBefore : {false, true}) {
        SCOPED_TRACE(createdBefore ? "after UnCreate" : "before Create");
        if (createdBefore) {
            CreateInput();
            Key(DIK_A, true);
            Motion(400, 300, 3, 4);
            input.GetInput();
            input.UnCreate();
        }
        Key(DIK_B, true);
        input.GetInput();
        input.Acquire();
        input.ResetKeyboard();
        for (BYTE code : {DIK_A, DIK_B}) {
            EXPECT_FALSE(input.KeyPressed(code));
            EXPECT_FALSE(input.KeyJustPressed(code));
            EXPECT_FALSE(input.KeyReleased(code));
            EXPECT_FALSE(input.KeyJustReleased(code));
        }
        EXPECT_FALSE(input.LMouseUp() || input.RMouseUp() || input.MMouseUp());
        EXPECT_FALSE(input.LMouseDown() || input.LMouseJustDown() || input.LMouseJustUp());
        EXPECT_EQ(input.MouseMoveX() | input.MouseMoveY() | input.MouseDeltaX() | input.MouseDeltaY(), 0);
        EXPECT_EQ(input.DeltaX() | input.DeltaY() | input.DeltaZ(), 0);
        EXPECT_EQ(input.MouseMoveZ(), 0.0f);
        // The sentinel values show that MouseMoveXY leaves both kinds of output untouched when
        // there are no devices.
        int x = -5, y = -6;
        input.MouseMoveXY(x, y);
        POINT point{-7, -8};
        input.MouseMoveXY(point);
        EXPECT_EQ(x, -5);
        EXPECT_EQ(y, -6);
        EXPECT_EQ(point.x, -7);
        EXPECT_EQ(point.y, -8);
        // The state string still reports zero axes and RELEASED for all three buttons.
        EXPECT_STREQ(input.GetStates(), "x=0,y=0,z=0,button1=RELEASED,button2=RELEASED,button3=RELEASED");
    }
}
