#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DemoDriver.h"
#include "DemoScreens.h"
#include "Game/core/DVApp.h"
#include "Game/screens/Credits.h"
#include "Game/screens/TitleScreen.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tools/demodata/DemoData.h"
#include "tests/support/TestMedia.h"

namespace {

constexpr UINT kWidth = 1024, kHeight = 768;

// The title screen on the OpenGL device over the generated demo data.
class DemoTitleDisplay : public testing::Test {
protected:
    void SetUp() override {
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        std::string error;
        ASSERT_TRUE(WriteDemoData(data.path.string(), error)) << error;
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);

        ASSERT_TRUE(gltest::SetTargets(dev, kWidth, kHeight, target, depth));

        screens = std::make_unique<CDemoScreens>(data.path, app);
        title = std::make_unique<CDVMenu>();
        title->profileDirectory = [this] { return data / "Profiles/Default"; };
        title->Init();
        gMessageDispatcher.Dispatch();
    }
    void TearDown() override {
        ei.timer.Hold(false);
        gMessageDispatcher.Dispatch();
        title.reset();
        screens.reset();
        gMenuBase = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        if (!dev) return;
        target.reset();
        depth.reset();
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        EXPECT_EQ(D3D_OK, dev->Reset(&p));
    }
    // One frame at that engine time, read back.
    std::vector<uint32_t> Frame(double time) {
        ei.timer.Hold(true);
        ei.timer.Restart(time);
        title->Update(0, 0);
        dev->EndScene();
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), pixels, w, h));
        EXPECT_EQ(size_t(kWidth) * kHeight, pixels.size());
        pixels.resize(size_t(kWidth) * kHeight);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * kWidth + size_t(x)];
    }

    IDirect3DDevice9* dev = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    TempDir data;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    TestApp app;
    // No application: no sound or video file is found.
    CTestMedia media;
    std::unique_ptr<CDemoScreens> screens;
    std::unique_ptr<CDVMenu> title;
};

TEST_F(DemoTitleDisplay, DrawsTheMovingBackgroundUnderTheMenu) {
    // The first frame starts the fade; the later ones show both layers whole.
    const std::vector<uint32_t> first = Frame(10.0);
    const std::vector<uint32_t> a = Frame(20.0);
    const std::vector<uint32_t> b = Frame(26.0);

    // The background fills the screen: the sky at the top, no black left.
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{980, 40}, std::pair{500, 700}}) {
        EXPECT_NE(0xFF000000u, At(first, x, y)) << x << "," << y;
        EXPECT_NE(0xFF000000u, At(a, x, y)) << x << "," << y;
    }
    // The overlay adds light over the still layer and moves with the time.
    int brighter = 0, changed = 0, samples = 0;
    for (int y = 8; y < 760; y += 16)
        for (int x = 8; x < 380; x += 16) {
            ++samples;
            brighter += (At(a, x, y) & 0xFF) > (At(first, x, y) & 0xFF);
            changed += At(a, x, y) != At(b, x, y);
        }
    EXPECT_GT(brighter, samples / 2);
    EXPECT_GT(changed, samples / 2);

    // The first button, focused, is drawn in its focused look on both frames alike.
    const uint32_t focused = 0xFF606C84;
    for (const auto& [x, y] : {std::pair{400, 410}, std::pair{620, 414}}) {
        EXPECT_ARGB(focused, At(a, x, y), 2) << x << "," << y;
        EXPECT_EQ(At(a, x, y), At(b, x, y));
    }
    // Its caption centred on it: gold letters (the focused button's) whose
    // extent has the button's middle (x 512) in its middle, all inside the button.
    const auto golden = [](uint32_t p) {
        return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0x90 && (p & 0xFF) < 0xA0;
    };
    int left = 1024, right = -1, top = 768, bottom = -1;
    for (int y = 360; y < 430; ++y)
        for (int x = 380; x < 644; ++x)
            if (golden(At(a, x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_LT(left, right) << "no caption";
    EXPECT_NEAR(512, (left + right) / 2, 10);
    EXPECT_GT(left, 394);
    EXPECT_LT(right, 630);
    EXPECT_GT(top, 382);
    EXPECT_LT(bottom, 418);
    // The game's name over the buttons, in gold.
    int gold = 0;
    for (int y = 170; y < 320; ++y)
        for (int x = 232; x < 792; ++x) {
            const uint32_t p = At(a, x, y);
            gold += (p >> 16 & 0xFF) > 0xC0 && (p & 0xFF) < 0x80;
        }
    EXPECT_GT(gold, 2000);
}

// The credits from the title, played by the program at a fast and a slow
// frame rate: every line, the last one too, has scrolled off the top of the
// screen before the timetable's "END" brings the title back.
TEST(DemoCreditsDisplay, EveryLineScrollsPastBeforeTheEndWhateverTheFrameRate) {
    constexpr POINT kTitleCredits{500, 504};
    for (const double frameSeconds : {1.0 / 60, 1.0 / 8}) {
        SCOPED_TRACE(frameSeconds);
        TempDir dir;
        demoplay::CDemoDriver driver;
        driver.Open(dir.path);
        const int code = driver.Run([&] {
            CDVApp& app = driver.App();
            ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
            ASSERT_TRUE(
                driver.WaitFor("the title screen", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
            driver.Click(kTitleCredits.x, kTitleCredits.y);
            CDVMenu* title = GetTitleScreen();
            ASSERT_TRUE(
                driver.WaitFor("the credits", 5, [&] { return title->activeSubMenu == title->CreditsIndex(); }));
            driver.FrameSeconds(frameSeconds);
            const CDVCredits* credits = title->Credits();
            ASSERT_FALSE(credits->Lines().empty());
            CStaticObject& last = *credits->Lines().back();
            ASSERT_FALSE(last.text.GetText().empty()) << "the last line says something";
            // Its foot on the screen, as the credits last drew it.
            double foot = 1e9;
            const int most = int(60 / frameSeconds);
            ASSERT_TRUE(driver.WaitFor("the credits' end", most, [&] {
                if (title->activeSubMenu != title->CreditsIndex()) return true;
                foot = credits->TextY() + last.GetPosition().y + last.text.GetHeight();
                return false;
            }));
            EXPECT_LT(foot, 0.0) << "the last line's foot when the credits ended";
            driver.FrameSeconds(demoplay::CDemoDriver::kFrameSeconds);
            driver.Frames(3);
            EXPECT_EQ(kAppTitle, app.state);
        });
        EXPECT_EQ(0, code);
        EXPECT_TRUE(driver.LogErrors().empty()) << driver.LogTail();
        driver.Close();
    }
}

}  // namespace
