/*
 * Checks the mouse side of kwick::CInput: button states across polls, wheel notches, and the
 * cursor mapped from the window into a 1024 x 768 screen beside the raw relative motion.
 * ButtonQueries holds pointers to one button's four const query methods, so the same steps run for
 * the left, right and middle buttons.
 */
#include <vector>

#include "KeywickFixture.h"

namespace {

using kwick::CInput;
using kwick::input;

struct ButtonQueries {
    const char* name;
    Uint8 sdlButton;
    bool (CInput::*down)() const;
    bool (CInput::*justDown)() const;
    bool (CInput::*up)() const;
    bool (CInput::*justUp)() const;
};

}  // namespace

TEST_F(KeywickTest, ButtonStatesAcrossPolls) {
    const ButtonQueries buttons[] = {
        {"left", SDL_BUTTON_LEFT, &CInput::LMouseDown, &CInput::LMouseJustDown, &CInput::LMouseUp,
         &CInput::LMouseJustUp},
        {"right", SDL_BUTTON_RIGHT, &CInput::RMouseDown, &CInput::RMouseJustDown, &CInput::RMouseUp,
         &CInput::RMouseJustUp},
        {"middle", SDL_BUTTON_MIDDLE, &CInput::MMouseDown, &CInput::MMouseJustDown, &CInput::MMouseUp,
         &CInput::MMouseJustUp},
    };
    for (const ButtonQueries& b : buttons) {
        SCOPED_TRACE(b.name);
        CreateInput();
        // Calls the four queries through the member pointers on a const CInput, in the order the S
        // vectors list them.
        auto state = [&] {
            const CInput& in = input;
            return std::vector<bool>{(in.*b.down)(), (in.*b.justDown)(), (in.*b.up)(), (in.*b.justUp)()};
        };
        using S = std::vector<bool>;  // down, just down, up, just up
        EXPECT_EQ(state(), (S{false, false, true, false}));
        Button(b.sdlButton, true);
        input.GetInput();
        EXPECT_EQ(state(), (S{true, true, false, false}));
        input.GetInput();
        EXPECT_EQ(state(), (S{true, false, false, false}));
        Button(b.sdlButton, false);
        input.GetInput();
        EXPECT_EQ(state(), (S{false, false, true, true}));
        input.GetInput();
        EXPECT_EQ(state(), (S{false, false, true, false}));
        // The mouse is read as it is: a click between two polls is not seen.
        Button(b.sdlButton, true);
        Button(b.sdlButton, false);
        input.GetInput();
        EXPECT_EQ(state(), (S{false, false, true, false}));
        // Each button has its own state.
        for (const ButtonQueries& other : buttons) {
            if (&other == &b) continue;
            EXPECT_TRUE((input.*other.up)()) << other.name;
        }
    }
}

TEST_F(KeywickTest, WheelInNotchesOf120) {
    struct Case {
        std::vector<int> notches;
        bool flipped;
        int deltaZ;
        float moveZ;
    };
    // Each notch adds 120 to DeltaZ and 1.0 to MouseMoveZ, summed over the poll: 3 and -1 make 2
    // notches, or 240. Flipped reverses the sign, and no wheel events leave both values at 0.
    const Case cases[] = {
        {{1}, false, 120, 1.0f},  {{-1, -1}, false, -240, -2.0f}, {{3, -1}, false, 240, 2.0f},
        {{1}, true, -120, -1.0f}, {{}, false, 0, 0.0f},
    };
    CreateInput();
    for (const Case& c : cases) {
        for (int n : c.notches) Wheel(n, c.flipped);
        input.GetInput();
        EXPECT_EQ(input.DeltaZ(), c.deltaZ);
        EXPECT_FLOAT_EQ(input.MouseMoveZ(), c.moveZ);
    }
}

TEST_F(KeywickTest, CursorInTheVirtualScreenAndRelativeMotion) {
    CreateInput();
    // The 800 x 600 window shows the 1024 x 768 screen.
    Motion(390, 290, 4, 2);
    Motion(400, 300, 10, 10);
    input.GetInput();
    EXPECT_EQ(input.MouseMoveX(), 512);
    EXPECT_EQ(input.MouseMoveY(), 384);
    EXPECT_EQ(input.MouseDeltaX(), 14);
    EXPECT_EQ(input.MouseDeltaY(), 12);

    Motion(200, 150, -200, -150);
    // 799 * 1024 / 800 is 1022.72 and 599 * 768 / 600 is 766.72, expected as 1022 and 766, so the
    // scaled position is rounded down.
    Button(SDL_BUTTON_LEFT, true, 799, 599);  // the button event moves the pointer too
    Wheel(1);
    input.GetInput();
    EXPECT_EQ(input.MouseMoveX(), 1022);
    EXPECT_EQ(input.MouseMoveY(), 766);
    // DeltaX and DeltaY are the change of the scaled position since the last poll. MouseDeltaX is
    // the raw relative motion, -200.
    EXPECT_EQ(input.DeltaX(), 1022 - 512);
    EXPECT_EQ(input.DeltaY(), 766 - 384);
    EXPECT_EQ(input.MouseDeltaX(), -200);
    int x = 0, y = 0;
    input.MouseMoveXY(x, y);
    POINT point{};
    input.MouseMoveXY(point);
    EXPECT_EQ(x, 1022);
    EXPECT_EQ(y, 766);
    EXPECT_EQ(point.x, 1022);
    EXPECT_EQ(point.y, 766);
    // z is this poll's wheel delta and button1 is the left button. It reads JUST PRESSED now and
    // PRESSED after the next poll.
    EXPECT_STREQ(input.GetStates(), "x=1022,y=766,z=120,button1=JUST PRESSED,button2=RELEASED,button3=RELEASED");

    // No motion since the last poll: the relative axes are back at zero.
    input.GetInput();
    EXPECT_EQ(input.MouseDeltaX(), 0);
    EXPECT_EQ(input.DeltaX(), 0);
    EXPECT_EQ(input.DeltaZ(), 0);
    EXPECT_STREQ(input.GetStates(), "x=1022,y=766,z=0,button1=PRESSED,button2=RELEASED,button3=RELEASED");
}

TEST_F(KeywickTest, CursorFollowsTheWindowSize) {
    // The window centre 640, 512 at 1280 x 1024 still maps to 512, 384, so the scale follows the
    // window's current size.
    SDL_SetWindowSize(window, 1280, 1024);
    CreateInput();
    Motion(640, 512, 0, 0);
    input.GetInput();
    EXPECT_EQ(input.MouseMoveX(), 512);
    EXPECT_EQ(input.MouseMoveY(), 384);
}
