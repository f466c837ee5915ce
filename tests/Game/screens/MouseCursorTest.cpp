/*
 * Tests the mouse cursor window in its two forms. A picture cursor draws one quad at its position,
 * as wide as its picture, and draws nothing once hidden. Turning on the animated form changes
 * nothing until the next Init, which builds a sprite whose frames are centred on the position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Game/screens/MouseCursor.h"
#include "WindowFixture.h"

namespace {

// The cursor picture 16 x 16 and the tutorial arrow 64 x 32, with the sprite materials.
class MouseCursorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WritePictures({{"cursor", 16, 16}, {"tutorialArrowSimple", 64, 32}});
        for (const char* name : {"spriteSimple.mtl", "spriteXFade.mtl"}) Write(name, "pass {\n}\n");
        Begin();
    }
};

TEST_F(MouseCursorTest, PictureAtItsPositionAndNothingWhileHidden) {
    CDVCursor cursor("cursor");
    ASSERT_EQ(0, cursor.Init());
    // A cursor set up without the animated form has no sprite.
    EXPECT_EQ(nullptr, cursor.GetSprite());
    cursor.SetPosition(100, 50);
    // Pictures() is called once before Render so that the next call returns only what Render drew.
    Pictures();
    cursor.Render();
    std::vector<TPicture> drawn = Pictures();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(100, drawn[0].x);
    EXPECT_EQ(50, drawn[0].y);
    // The width is that of the 16 x 16 cursor picture.
    EXPECT_EQ(16, drawn[0].width);

    cursor.Hide();
    cursor.Render();
    EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(MouseCursorTest, AnimatedFormTakesEffectAtTheNextInit) {
    CDVCursor arrow("tutorialArrowSimple");
    ASSERT_EQ(0, arrow.Init());
    arrow.SetAnimated(true);
    arrow.SetPosition(300, 200);
    Pictures();
    arrow.Render();
    std::vector<TPicture> drawn = Pictures();
    ASSERT_EQ(1u, drawn.size()) << "still the picture";
    EXPECT_EQ(300, drawn[0].x);
    // SetAnimated alone does not build the sprite.
    EXPECT_EQ(nullptr, arrow.GetSprite());

    ASSERT_EQ(0, arrow.Init());
    ASSERT_NE(nullptr, arrow.GetSprite());
    arrow.Render();
    drawn = Pictures();
    // The sprite's frame centred on the position.
    for (const TPicture& p : drawn) {
        // A 64-wide frame at 300 would sit at x 268, so 268 + 32 gives back 300.
        EXPECT_FLOAT_EQ(300.0f, p.x + p.width / 2) << p.width;
        EXPECT_FLOAT_EQ(200.0f, p.y + p.height / 2) << p.height;
    }

    arrow.SetAnimated(false);
    // Turning the animated form off also needs an Init before the sprite goes away.
    ASSERT_EQ(0, arrow.Init());
    EXPECT_EQ(nullptr, arrow.GetSprite());
}

}  // namespace
