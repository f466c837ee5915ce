// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic input: the title screen, New Game,
// the first zone with the hero drawn, a walk to its exit and the second zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/demodata/DemoWorld.h"
#include "DemoProgram.h"

namespace {

constexpr BYTE kRightArrow = 205;

class DemoPlayDisplay : public DemoProgram {
protected:
    void Play(CDVApp& app);
};

void DemoPlayDisplay::Play(CDVApp& app) {
    // New Game, "hard"; past the loading picture's fade the hero stands in the first zone and is drawn.
    NewGame(app);
    if (HasFatalFailure()) return;
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());
    ASSERT_EQ(demoworld::kFirstZone, gGame->currentZone->GetZoneId());
    CSceneNode* heroRoot = gGame->hero->GetModelRoot();
    ASSERT_NE(nullptr, heroRoot);
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    Show(heroRoot, false);
    Frame(app, false);
    const std::vector<uint32_t> hidden = BackBuffer(app);
    Show(heroRoot, true);
    Frame(app, false);
    EXPECT_GT(Differing(shown, hidden), 10u) << "the hero is seen";
    EXPECT_LT(Differing(shown, BackBuffer(app)), 10u) << "only the hero made the difference";

    // The exit lies to the right of the start: the arrow held until the zone changes.
    auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero);
    ASSERT_NE(nullptr, hero);
    const D3DXVECTOR3 start = hero->pos;
    Focus(app);
    Frame(app);
    Key(app, kRightArrow, true);
    const bool arrived = FramesUntil(app, 400, [] {
        return gGame && gGame->currentZone && gGame->currentZone->GetZoneId() == demoworld::kSecondZone;
    });
    Key(app, kRightArrow, false);
    Frame(app);
    ASSERT_TRUE(arrived) << "the hero went from " << start.x << "," << start.y << " to " << hero->pos.x << "," << hero->pos.y;
    for (int i = 0; i < 10; ++i) Frame(app);
    EXPECT_EQ(kAppGame, app.state);
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(demoworld::kSecondZone, gGame->currentZone->GetZoneId());
}

TEST_F(DemoPlayDisplay, FromTheTitleThroughNewGameWalksIntoTheSecondZone) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) { Play(app); }));
    EXPECT_EQ(nullptr, gApp);

    // The start (state 3) runs within one frame and is not seen between frames.
    const std::string world = "app " + std::to_string(kAppGame) + " game " + std::to_string(kGameWorld) + " ";
    EXPECT_EQ((std::vector<std::string>{"app " + std::to_string(kAppBuildTitle), "app " + std::to_string(kAppTitle),
                                        world + demoworld::kFirstZone, world + demoworld::kSecondZone}),
              passed);
}

}  // namespace
