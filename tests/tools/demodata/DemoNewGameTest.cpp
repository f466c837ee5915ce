// A new game on the generated demo data, on the null device: the game script
// enters the first zone with the hero on its start, and the hero walking onto
// the exit goes to the second zone and back.
#include <gtest/gtest.h>

#include <string>

#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"
#include "tools/demodata/DemoWorld.h"
#include "DemoNewGame.h"

namespace {

TEST_F(DemoNewGame, NewGameEntersTheFirstZoneAndTheExitLeadsToTheSecondAndBack) {
    ASSERT_NE(nullptr, game->hero);
    game->StartNewGame();
    EXPECT_EQ(kGameWorld, game->state);
    ASSERT_NE(nullptr, game->world.location);
    EXPECT_EQ(demoworld::kLocationId, game->world.location->GetLocationId());
    EXPECT_EQ(demoworld::kFirstZone, ZoneId());
    EXPECT_TRUE(HeroInScene());
    const TGroundPlace start = game->hero->GetGroundPlace();
    EXPECT_FLOAT_EQ(demoworld::kStartX, start.x);
    EXPECT_FLOAT_EQ(demoworld::kStartY, start.y);
    // Standing still on the start changes nothing.
    game->ProcessActivePoints();
    EXPECT_EQ(demoworld::kFirstZone, ZoneId());

    // The hero steps onto a point; the zone he is in after the step, and
    // after a second step on the same spot (no bouncing between the zones).
    const struct {
        std::string point;
        const std::string& zone;
    } steps[] = {
        {demoworld::kExitPoint, demoworld::kSecondZone}, {"GUARD", demoworld::kSecondZone},
        {demoworld::kEntryPoint, demoworld::kFirstZone}, {demoworld::kStartPoint, demoworld::kFirstZone},
        {demoworld::kExitPoint, demoworld::kSecondZone},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.point);
        ASSERT_TRUE(game->world.zone->HasActivePoint(step.point));
        game->hero->PlaceAtActivePoint(step.point);
        game->ProcessActivePoints();
        EXPECT_EQ(step.zone, ZoneId());
        game->ProcessActivePoints();
        EXPECT_EQ(step.zone, ZoneId());
        EXPECT_TRUE(HeroInScene());
        EXPECT_EQ(kGameWorld, game->state);
    }
    // The first zone's script counted the two walks through its exit.
    ombric::CProgram* gate = game->world.FindZone(demoworld::kFirstZone)->GetProgram();
    ASSERT_NE(nullptr, gate);
    const ombric::CFunctionDecl* exitCount = gate->FindFunction("ExitCount");
    ASSERT_NE(nullptr, exitCount);
    int32_t exits = 0;
    GetVirtualMachine()->RInvoke(gate, exitCount, &exits, ombric::CArgsImpl0());
    EXPECT_EQ(2, exits);
    const std::string text = LogText();
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
}

}  // namespace
