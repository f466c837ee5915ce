// The program's start on the demo data: the torch intro plays before the
// title screen with the title's music on the loopback output, and Escape
// skips it.
#include <gtest/gtest.h>

#include "Game/media/FSoundManager.h"
#include "Game/core/D3DWindow.h"
#include "Game/screens/TitleScreen.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/input/KeyCodes.h"
#include "tests/support/SoundFixtures.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoVideo.h"
#include "DemoProgram.h"

namespace {

class DemoIntroDisplay : public DemoProgram {
protected:
    // Frames while the application builds its title and the intro holds it back.
    int IntroFrames(CDVApp& app, int most, const std::function<void(int)>& each = nullptr) {
        int frames = 0;
        while (app.state == kAppBuildTitle && frames < most) {
            Frame(app);
            ++frames;
            if (each) each(frames);
        }
        return frames;
    }

    static size_t Lit(const std::vector<uint32_t>& argb) {
        size_t n = 0;
        for (uint32_t p : argb)
            if ((p & 0xFFFFFF) != 0) ++n;
        return n;
    }
};

TEST_F(DemoIntroDisplay, TheIntroPlaysBeforeTheTitleWithTheTitlesMusic) {
    int frames = 0;
    size_t lit = 0;
    bool musicDuringIntro = false;
    double loudness = 0;
    UINT startPresents = 0;
    const int code = Run(true, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        // The start video on the held clock: each of its frames shown, none
        // dropped however slow the machine.
        dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(app.window->device);
        ASSERT_NE(nullptr, control);
        const UINT before = control->PresentCount();
        ASSERT_TRUE(FramesUntil(app, 3, [&] { return app.state == kAppBuildTitle; }));
        startPresents = control->PresentCount() - before;
        frames = IntroFrames(app, 200, [&](int n) {
            if (n != 25) return;
            EXPECT_EQ(nullptr, GetTitleScreen());
            lit = Lit(BackBuffer(app));
            for (const auto& stream : gSoundManager.GetMusicStreams())
                if (stream->name == demoeffects::kTitleMusic) musicDuringIntro = stream->playing;
        });
        EXPECT_EQ(kAppTitle, app.state);
        EXPECT_NE(nullptr, GetTitleScreen());
        // The music fades in after a second's delay.
        for (int i = 0; i < 75; ++i) Frame(app);
        const std::vector<float> mixed = soundfix::Render(0.5);
        loudness = soundfix::Rms(mixed, 0, 0, mixed.size() / 2);
    });
    EXPECT_EQ(0, code);
    EXPECT_GE(startPresents, UINT(demovideo::kFrames));
    // A second of animation at 0.02 s a frame, then the title is built in the frame it ends.
    EXPECT_GE(frames, 45);
    EXPECT_LE(frames, 60);
    EXPECT_GT(lit, 100u) << "the torch's flame is drawn";
    EXPECT_TRUE(musicDuringIntro) << "the title's music starts with the intro";
    EXPECT_GT(loudness, 0.001) << "and goes on under the title";
}

TEST_F(DemoIntroDisplay, EscapeSkipsTheIntro) {
    int before = 0, after = 0;
    const int code = Run(true, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        Focus(app);
        ASSERT_TRUE(FramesUntil(app, 3, [&] { return app.state == kAppBuildTitle; }));
        before = IntroFrames(app, 5);
        Key(app, DIK_ESCAPE, true);
        after = IntroFrames(app, 200);
        Key(app, DIK_ESCAPE, false);
        Frame(app);
        EXPECT_NE(nullptr, GetTitleScreen());
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ(5, before) << "the intro runs until the key";
    EXPECT_EQ(1, after) << "the title comes in the frame of the key";
}

}  // namespace
