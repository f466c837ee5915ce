#include <gtest/gtest.h>

#include <vector>

#include "Game/gui/MenuTexture.h"
#include "Game/screens/ReceivedItems.h"
#include "engine3D/core/eng_interface.h"

namespace {

// The pop-up on a clock set by hand: which icon it shows at each time.
class ReceivedItemsTest : public ::testing::Test {
protected:
    void SetUp() override { ei.time = 100.0; }
    void TearDown() override { ei.time = 0.0; }

    // Renders at t; the icon shown then (null for none).
    CTexture* ShownAt(double t) {
        ei.time = t;
        menu.Render(0, 0);
        return menu.Current() ? menu.Current()->icon : nullptr;
    }

    CDVReceivedItemsMenu menu;
    CTexture sword, ring, potion;
};

TEST_F(ReceivedItemsTest, EntriesFollowOneAnotherThreeSecondsEach) {
    EXPECT_EQ(ShownAt(100.0), nullptr);
    menu.AddItem(&sword, true, 0);
    menu.AddItem(&ring, true, 0);
    menu.AddItem(&potion, false, 2);
    EXPECT_DOUBLE_EQ(menu.NextChange(), 103.0);
    const std::vector<std::pair<double, CTexture*>> timeline = {
        {100.5, &sword},  {102.9, &sword},  {103.1, &ring},   {106.0, &ring},
        {106.2, &potion}, {109.1, &potion}, {109.3, nullptr}, {120.0, nullptr},
    };
    for (const auto& [t, icon] : timeline) EXPECT_EQ(ShownAt(t), icon) << "at " << t;
    EXPECT_DOUBLE_EQ(menu.NextChange(), 0.0);

    // A loss keeps its count and side; a later gain starts its own time.
    menu.AddItem(&potion, false, 2);
    ASSERT_NE(menu.Current(), nullptr);
    EXPECT_FALSE(menu.Current()->gained);
    EXPECT_EQ(menu.Current()->count, 2);
    EXPECT_DOUBLE_EQ(menu.NextChange(), 123.0);
}

TEST_F(ReceivedItemsTest, ArrivalsDoNotMoveTheCurrentEnd) {
    menu.AddItem(&sword, true, 0);
    EXPECT_EQ(ShownAt(102.0), &sword);
    menu.AddItem(&ring, true, 0);
    EXPECT_DOUBLE_EQ(menu.NextChange(), 103.0);
    EXPECT_EQ(ShownAt(102.9), &sword);
    EXPECT_EQ(ShownAt(103.2), &ring);
}

TEST_F(ReceivedItemsTest, AClockGoneBackEndsTheCurrentEntry) {
    menu.AddItem(&sword, true, 0);
    menu.AddItem(&ring, true, 0);
    EXPECT_EQ(ShownAt(50.0), &ring);
    EXPECT_DOUBLE_EQ(menu.NextChange(), 53.0);
}

// Drawn in the frame it came, at times whose end minus three is not the start
// again in floating point.
TEST_F(ReceivedItemsTest, AnEntryDrawnAtItsOwnStartStays) {
    for (double t : {5.74, 5.7399999999999656, 0.1 + 0.2, 1e6 + 0.01}) {
        CDVReceivedItemsMenu fresh;
        ei.time = t;
        fresh.AddItem(&sword, true, 0);
        fresh.Render(0, 0);
        EXPECT_NE(fresh.Current(), nullptr) << "at " << t;
    }
}

}  // namespace
