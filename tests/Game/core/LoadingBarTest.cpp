#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Game/core/LoadingBar.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"

namespace {

// A bar as the loader sets it up, with its clock at 0.
struct BarFixture {
    explicit BarFixture(int32_t expected) {
        bar.Setup(3.0f, 40.0f, &slot, nullptr, expected, 0);
        bar.clock.Restart(0.0);
    }
    std::atomic<CProgressBarMainGameLoad*> slot{nullptr};
    CProgressBarMainGameLoad bar;
};

TEST(LoadingBar, RunsAtAThirdOfItsWidthPerSecondUntilBytesAreRead) {
    BarFixture f(1000);
    EXPECT_FLOAT_EQ(25.0f, f.bar.stepPause);
    f.bar.Step(1.5f);
    EXPECT_NEAR(0.5f, f.bar.progress, 1e-6f);
    f.bar.Step(6.0f);
    EXPECT_FLOAT_EQ(1.0f, f.bar.progress) << "the progress stops at its end";
}

TEST(LoadingBar, FractionOfBytesReadSetsTheSpeedOrFillsTheBar) {
    struct Case {
        float fraction;
        float progress;  // after the call, from 0.25
        bool speedChanged;
    };
    const Case cases[] = {
        {0.0f, 0.25f, false},   // nothing read: the bar keeps its speed
        {-0.5f, 0.25f, false},  // fewer bytes than at the start
        {1.0f, 1.0f, false},    // all read
        {2.0f, 1.0f, false},    // more than expected
        {0.5f, 0.25f, true},
    };
    for (const Case& c : cases) {
        BarFixture f(1000);
        f.bar.progress = 0.25f;
        const float speed = f.bar.speed;
        f.bar.SetProgressFraction(c.fraction);
        EXPECT_FLOAT_EQ(c.progress, f.bar.progress) << c.fraction;
        EXPECT_EQ(c.speedChanged, f.bar.speed != speed) << c.fraction;
    }
}

TEST(LoadingBar, SpeedReachesTheEndWhenLoadingIsExpectedToEnd) {
    BarFixture f(1000);
    f.bar.progress = 0.25f;
    f.bar.clock.Restart(2.0);
    f.bar.SetProgressFraction(0.5f);  // half read in 2 s: 2 s to go for the 0.75 left
    EXPECT_NEAR(0.375f, f.bar.speed, 1e-3f);
}

TEST(LoadingBar, AFrameThatReadsTheLastBytesFillsTheBarForTheNext) {
    BarFixture f(100);
    f.bar.progress = 0.5f;
    gLoadedBytes += 100;
    f.bar.Render();  // drawn at 0.5 in the running colour
    EXPECT_FLOAT_EQ(1.0f, f.bar.progress);
}

TEST(LoadingBar, ColourTurnsOnlyAtAFullBar) {
    EXPECT_EQ(0x8090D090u, CProgressBarMainGameLoad::BarColour(0.999f));
    EXPECT_EQ(0x80609060u, CProgressBarMainGameLoad::BarColour(1.0f));
}

TEST(LoadingBar, NoExpectedBytesKeepsTheBarOnItsOwnClock) {
    for (const int32_t expected : {0, -5}) {
        BarFixture f(expected);
        gLoadedBytes += 100;
        f.bar.Render();  // no device: only the estimate
        EXPECT_FLOAT_EQ(1.0f / 3.0f, f.bar.speed) << expected;
        EXPECT_FLOAT_EQ(0.0f, f.bar.progress) << expected;
    }
}

TEST(LoadingBarThread, PublishesBeforeTheLoaderGoesOnAndEndsFull) {
    ASSERT_EQ(nullptr, ei.pd3dDevice);
    CProgressBarMainGameLoad bar;
    CLoadingBarThread thread(bar, nullptr, 1000, 0);
    thread.Finish();
    EXPECT_FLOAT_EQ(1.0f, bar.progress);
    EXPECT_TRUE(bar.stop.load());
    thread.Finish();  // a second time does nothing
}

TEST(LoadingBarThread, StandsAtItsStartWhileTheEngineClockIsHeld) {
    for (const bool held : {true, false}) {
        ei.timer.Hold(held);
        CProgressBarMainGameLoad bar;
        {
            CLoadingBarThread thread(bar, nullptr, 1000, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ei.timer.Hold(false);
        EXPECT_EQ(held, bar.clock.IsHeld()) << held;
        if (held) {
            EXPECT_EQ(0.0, bar.clock.GetElapsed()) << "no real time read";
            EXPECT_EQ(0.0f, bar.lastTime) << "each step stood at the start";
        } else {
            EXPECT_GT(bar.clock.GetElapsed(), 0.0);
        }
        EXPECT_FLOAT_EQ(1.0f, bar.progress) << "full at the end either way";
    }
}

TEST(LoadingBarThread, IsStoppedAndJoinedWhenTheLoaderThrows) {
    CProgressBarMainGameLoad bar;
    try {
        CLoadingBarThread thread(bar, nullptr, 1000, 0);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    // The thread's last frame (drawn full after the stop) is done.
    EXPECT_TRUE(bar.stop.load());
    EXPECT_FLOAT_EQ(1.0f, bar.progress);
}

}  // namespace
