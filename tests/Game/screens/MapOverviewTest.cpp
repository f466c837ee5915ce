#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Game/screens/MapOverview.h"
#include "Game/screens/ScreenParts.h"
#include "WindowFixture.h"

namespace {

// The picture 400 x 300 ("panel" size) and a 20 x 10 cross, so the cross's
// centre lies half its size from its drawn corner.
class MapOverviewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WritePictures({{"MapToMap", 400, 300}, {"cross", 20, 10}});
        Begin();
    }
};

struct TCrossCase {
    double u, v;
    float centreX, centreY;
    std::pair<int32_t, int32_t> offset{DVMapToMap::kOffsetX, DVMapToMap::kOffsetY};
};

TEST_F(MapOverviewTest, CrossCentreFollowsTheHeroPositionAndThePictureOffset) {
    const std::vector<TCrossCase> cases = {
        {0.5, 0.5, 325, 375},                // the middle of the map
        {0.0, 0.0, -650, -350},              // the picture's corner, off screen
        {1.0, 1.0, 1300, 1100},              // the far corner
        {0.4, 0.6, 130, 520},                // off the middle
        {0.5, 0.5, 375, 345, {-600, -380}},  // an offset a script set
    };
    DVMapToMap window;
    ASSERT_EQ(0, window.Init());
    ASSERT_NE(nullptr, window.GetCross());
    for (const TCrossCase& c : cases) {
        window.heroPosition = [&c] { return std::pair<double, double>{c.u, c.v}; };
        window.pictureOffset = [&c] { return c.offset; };
        Pictures();
        window.Render(0, 0);
        const std::vector<TPicture> drawn = Pictures();
        ASSERT_EQ(2u, drawn.size()) << c.u << ", " << c.v;
        // The picture first, at the window's place; the cross over it.
        EXPECT_EQ(0, drawn[0].x);
        EXPECT_EQ(0, drawn[0].y);
        EXPECT_EQ(400, drawn[0].width);
        EXPECT_EQ(20, drawn[1].width);
        EXPECT_EQ(c.centreX, drawn[1].x + drawn[1].width / 2) << c.u << ", " << c.v;
        EXPECT_EQ(c.centreY, drawn[1].y + drawn[1].height / 2) << c.u << ", " << c.v;
    }
}

TEST_F(MapOverviewTest, ParentOriginMovesPictureAndCross) {
    DVMapToMap window;
    ASSERT_EQ(0, window.Init());
    window.heroPosition = [] { return std::pair<double, double>{0.5, 0.5}; };
    Pictures();
    window.Render(10, 20);
    const std::vector<TPicture> drawn = Pictures();
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ(10, drawn[0].x);
    EXPECT_EQ(20, drawn[0].y);
    EXPECT_EQ(335, drawn[1].x + drawn[1].width / 2);
    EXPECT_EQ(395, drawn[1].y + drawn[1].height / 2);
}

// Without a game the window still draws, with the cross at the map's corner.
TEST_F(MapOverviewTest, ScreenSlotDrawsWithoutAGame) {
    CScreenParts screens;
    std::unique_ptr<IGameScreen> screen = screens.MakeScreen(kScreenMapToMap);
    ASSERT_NE(nullptr, dynamic_cast<CMapToMapScreen*>(screen.get()));
    screen->Init();
    EXPECT_TRUE(screen->initialised);
    Pictures();
    screen->Render(0, 0);
    const std::vector<TPicture> drawn = Pictures();
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ(-650, drawn[1].x + drawn[1].width / 2);
}

}  // namespace
