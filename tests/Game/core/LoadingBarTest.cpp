/*
 * Tests for the loading screen's bar, CProgressBarMainGameLoad, and for CLoadingBarThread, which
 * runs it on a thread of its own. The bar's tests cover how it moves by its own clock, how a
 * reported fraction of bytes read either re-times it or fills it, and its colour. The frame test
 * checks that a frame draws only with what Setup resolved, while ei is cleared, and leaves the
 * device as it was. The thread tests check that the bar ends full and stopped, whether the thread
 * is finished, destroyed or unwound by an exception. Several tests change the globals gLoadedBytes
 * and ei.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "Game/core/LoadingBar.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

// A bar as the loader sets it up, with its clock at 0.
struct BarFixture {
    // Restarting the clock at 0 after Setup gives every test a known starting time.
    // SpeedReachesTheEnd restarts it at 2.0 to act as if two seconds had passed.
    explicit BarFixture(int32_t expected) {
        bar.Setup(3.0f, 40.0f, &slot, nullptr, expected, 0);
        bar.clock.Restart(0.0);
    }
    // Declared before the bar, so the bar is destroyed first and never outlives the slot it was
    // given.
    std::atomic<CProgressBarMainGameLoad*> slot{nullptr};
    CProgressBarMainGameLoad bar;
};

TEST(LoadingBar, RunsAtAThirdOfItsWidthPerSecondUntilBytesAreRead) {
    BarFixture f(1000);
    // The Setup arguments 3.0f and 40.0f are expected to give a pause of 25.
    EXPECT_FLOAT_EQ(25.0f, f.bar.stepPause);
    // At the expected 1/3 of the bar per second, 1.5 s gives 0 + 1.5 / 3 = 0.5.
    f.bar.Step(1.5f);
    EXPECT_NEAR(0.5f, f.bar.progress, 1e-6f);
    // Six more seconds would reach 0.5 + 2 = 2.5, so the result shows progress being clamped at 1.
    f.bar.Step(6.0f);
    EXPECT_FLOAT_EQ(1.0f, f.bar.progress) << "the progress stops at its end";
}

TEST(LoadingBar, FractionOfBytesReadSetsTheSpeedOrFillsTheBar) {
    struct Case {
        float fraction;
        float progress;  // after the call, from 0.25
        bool speedChanged;
    };
    // A fraction of 0 or below changes nothing, 1 or above fills the bar at once, and only a
    // fraction strictly between them re-times the speed.
    const Case cases[] = {
        {0.0f, 0.25f, false},   // nothing read: the bar keeps its speed
        {-0.5f, 0.25f, false},  // fewer bytes than at the start
        {1.0f, 1.0f, false},    // all read
        {2.0f, 1.0f, false},    // more than expected
        {0.5f, 0.25f, true},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so the speed compared is always the one Setup made and
        // not one left by an earlier case.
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
    // Half read in 2 s means another 2 s are expected. The 0.75 of the bar still to go, spread
    // over 2 s, gives 0.375 per second.
    f.bar.SetProgressFraction(0.5f);  // half read in 2 s: 2 s to go for the 0.75 left
    EXPECT_NEAR(0.375f, f.bar.speed, 1e-3f);
}

TEST(LoadingBar, AFrameThatReadsTheLastBytesFillsTheBarForTheNext) {
    BarFixture f(100);
    f.bar.progress = 0.5f;
    // Adding exactly the 100 expected bytes after Setup means Render sees a fraction of 1. The
    // fill shows only in the state left for the next frame.
    gLoadedBytes += 100;
    f.bar.Render();  // drawn at 0.5 in the running colour
    EXPECT_FLOAT_EQ(1.0f, f.bar.progress);
}

TEST(LoadingBar, ColourTurnsOnlyAtAFullBar) {
    // Any progress below 1, even 0.999, keeps the running colour; only exactly 1 gives the other.
    EXPECT_EQ(0x8090D090u, CProgressBarMainGameLoad::BarColour(0.999f));
    EXPECT_EQ(0x80609060u, CProgressBarMainGameLoad::BarColour(1.0f));
}

TEST(LoadingBar, NoExpectedBytesKeepsTheBarOnItsOwnClock) {
    // With zero or negative expected bytes, the bytes read are ignored. The speed stays at the
    // clock's 1/3 per second, and with no device Render does not advance progress.
    for (const int32_t expected : {0, -5}) {
        BarFixture f(expected);
        gLoadedBytes += 100;
        f.bar.Render();  // no device: only the estimate
        EXPECT_FLOAT_EQ(1.0f / 3.0f, f.bar.speed) << expected;
        EXPECT_FLOAT_EQ(0.0f, f.bar.progress) << expected;
    }
}

// The loader changes ei and the material store while the bar's thread draws:
// a frame draws only with what the bar took from them when it was set up, and
// leaves the device's states as it found them.
class LoadingBarFrame : public MaterialFixture {};

// The picture's script turns lighting and z off and takes stage 0's colour from the texture.
// Binding another material first stands for the loader's own state. That state is read before the
// frame and compared after it.
TEST_F(LoadingBarFrame, DrawsWithWhatWasResolvedAtSetUpAndPutsTheDeviceBack) {
    Write("pic.mtl",
          "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
          "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n}\n");
    Write("loading.tga", SolidTga(4, 4, 0xFF3070C0));
    Write("other.tga", SolidTga(4, 4, 0xFF102030));
    StartEngine();
    const uint32_t picture = ei.mats->Add(NewMaterial("loading", "pic.mtl", {"loading.tga"}));
    const uint32_t other = ei.mats->Add(NewMaterial("other", "", {"other.tga"}));
    // Makes other both the texture bound at stage 0 and the store's last material, the baseline
    // checked at the end.
    ei.mats->Set(other, 0);
    IDirect3DBaseTexture9* const otherTexture = Bound(0);
    IDirect3DBaseTexture9* const pictureTexture = ei.mats->GetNoRef(picture)->GetTexture(0);
    ASSERT_NE(nullptr, otherTexture);
    const DWORD colourOp = TSS(0, D3DTSS_COLOROP), zEnable = RS(D3DRS_ZENABLE), lighting = RS(D3DRS_LIGHTING);

    std::atomic<CProgressBarMainGameLoad*> slot{nullptr};
    CProgressBarMainGameLoad bar;
    // The picture's id is handed over here. With ei.mats cleared during Render, this is the only
    // way the frame can reach it.
    bar.Setup(3.0f, 40.0f, &slot, nullptr, 0, picture);
    bar.progress = 1.0f;
    // What the loader does meanwhile: the engine's interface rewritten.
    const auto saved = std::pair{ei.pd3dDevice, ei.mats};
    ei.pd3dDevice = nullptr;
    ei.mats = nullptr;
    // Draws are cleared and the present count noted, so that only this one frame is counted.
    Control()->ClearDraws();
    const UINT presents = Control()->PresentCount();
    bar.Render();
    // Restored before any ASSERT, so a failed assertion, which returns from the test, cannot leave
    // ei cleared for the tests that follow.
    std::tie(ei.pd3dDevice, ei.mats) = saved;

    const auto& draws = Control()->Draws();
    ASSERT_EQ(3u, draws.size()) << "the picture and the bar's two rectangles";
    EXPECT_EQ(pictureTexture, draws[0].textures[0]);
    EXPECT_EQ(DWORD(FALSE), draws[0].states.renderStates[D3DRS_ZENABLE]) << "the picture's script";
    EXPECT_EQ(DWORD(D3DTOP_SELECTARG1), draws[0].states.stageStates[0][D3DTSS_COLOROP]);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(nullptr, draws[i].textures[0]) << i;
        EXPECT_EQ(DWORD(TRUE), draws[i].states.renderStates[D3DRS_ALPHABLENDENABLE]) << i;
        EXPECT_EQ(DWORD(FALSE), draws[i].states.renderStates[D3DRS_LIGHTING]) << i;
    }
    EXPECT_EQ(presents + 1, Control()->PresentCount());

    EXPECT_EQ(otherTexture, Bound(0)) << "the device as the loader left it";
    EXPECT_EQ(colourOp, TSS(0, D3DTSS_COLOROP));
    EXPECT_EQ(zEnable, RS(D3DRS_ZENABLE));
    EXPECT_EQ(lighting, RS(D3DRS_LIGHTING));
    // Alpha blending is expected off again even though the two rectangles were drawn with it on.
    EXPECT_EQ(DWORD(FALSE), RS(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(static_cast<int>(other), ei.mats->GetLastMaterial()) << "the store untouched";
}

TEST(LoadingBarThread, PublishesBeforeTheLoaderGoesOnAndEndsFull) {
    // With no device, the thread only moves the bar and draws nothing.
    ASSERT_EQ(nullptr, ei.pd3dDevice);
    CProgressBarMainGameLoad bar;
    CLoadingBarThread thread(bar, nullptr, 1000, 0);
    thread.Finish();
    EXPECT_FLOAT_EQ(1.0f, bar.progress);
    EXPECT_TRUE(bar.stop.load());
    // Finish is expected to be safe to call more than once.
    thread.Finish();  // a second time does nothing
}

TEST(LoadingBarThread, StandsAtItsStartWhileTheEngineClockIsHeld) {
    for (const bool held : {true, false}) {
        // A held engine timer must hold the bar's clock as well, so no real time is read and every
        // step stays at time 0.
        ei.timer.Hold(held);
        CProgressBarMainGameLoad bar;
        {
            // Leaving this block runs the destructor, which ends the thread. The 30 ms sleep lets
            // it run before that.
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
        // The destructor runs during unwinding and must stop and join the thread before the catch
        // is reached.
        CLoadingBarThread thread(bar, nullptr, 1000, 0);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    // The thread's last frame (drawn full after the stop) is done.
    EXPECT_TRUE(bar.stop.load());
    EXPECT_FLOAT_EQ(1.0f, bar.progress);
}

}  // namespace
