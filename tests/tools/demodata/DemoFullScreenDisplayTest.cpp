// The program in full screen on desktops without a 1024 x 768 mode (X servers
// of the test's own at 1280 x 1024 and 1920 x 1080): the picture keeps its
// 4:3 shape between black bars, the game's cursor is drawn under the pointer,
// and a click on a drawn title button presses it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DemoProgram.h"
#include "Game/screens/TitleScreen.h"
#include "platform/input/InputPump.h"
#include "platform/picturefit.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XServer.h"
#include "WindowFocus.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The whole screen's pixels, 0xRRGGBB.
std::vector<uint32_t> Screen(::Display* x, int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            pixels[size_t(y) * size_t(width) + size_t(xx)] = XGetPixel(image, xx, y) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

class DemoFullScreenDisplay : public DemoProgram {
protected:
    // The pointer as SDL hands it to the game: moved to a point of the screen
    // (the window covers it), or a left click there.
    void Pointer(CDVApp& app, int x, int y, bool click) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(dvinput::SdlWindow(app.GetWindowHandle()));
        event.motion.x = x;
        event.motion.y = y;
        EXPECT_TRUE(CInputOwner::Push(event));
        driver.Frame();
        if (!click) return;
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event button{};
            button.type = type;
            button.button.windowID = event.motion.windowID;
            button.button.button = SDL_BUTTON_LEFT;
            button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            button.button.clicks = 1;
            button.button.x = x;
            button.button.y = y;
            EXPECT_TRUE(CInputOwner::Push(button));
        }
        driver.Frame();
    }
};

// Run alone on a server of a desktop's size by DemoFullScreenDesktop below.
TEST_F(DemoFullScreenDisplay, OnThisDisplay) {
    if (!std::getenv("DV_FULL_SCREEN_CHILD")) GTEST_SKIP() << "run by DemoFullScreenDesktop on a server of its own";
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x);
    const int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
    const TPictureRect picture = FitPicture(width, height, 1024, 768);
    // A point of the 1024 x 768 picture on the screen.
    const auto onScreen = [&](int vx, int vy) {
        return std::pair{picture.x + vx * picture.width / 1024, picture.y + vy * picture.height / 768};
    };
    EXPECT_EQ(0, driver.Run(
                     [&] {
                         CDVApp& app = driver.App();
                         ASSERT_TRUE(driver.WaitFor("the title", 10,
                                                    [&] { return app.state == kAppTitle && GetTitleScreen(); }));
                         driver.Frames(100);  // faded in

                         // Black bars round a picture of the title's shape.
                         const std::vector<uint32_t> screen = Screen(x, width, height);
                         size_t barLit = 0, pictureLit = 0;
                         for (int y = 0; y < height; ++y)
                             for (int xx = 0; xx < width; ++xx) {
                                 const bool inPicture = xx >= picture.x && xx < picture.x + picture.width &&
                                                        y >= picture.y && y < picture.y + picture.height;
                                 const bool lit = screen[size_t(y) * size_t(width) + size_t(xx)] != 0;
                                 (inPicture ? pictureLit : barLit) += lit;
                             }
                         EXPECT_EQ(0u, barLit) << width << " x " << height;
                         EXPECT_GT(pictureLit, size_t(picture.width) * size_t(picture.height) / 2);

                         // The cursor follows the pointer, drawn under it.
                         std::vector<uint32_t> before = screen;
                         for (auto [vx, vy] : {std::pair{150, 660}, std::pair{880, 660}}) {
                             const auto [sx, sy] = onScreen(vx, vy);
                             Pointer(app, sx, sy, false);
                             driver.Frames(2);
                             EXPECT_NEAR(vx, app.mouseX, 1) << sx << "," << sy;
                             EXPECT_NEAR(vy, app.mouseY, 1) << sx << "," << sy;
                             const std::vector<uint32_t> after = Screen(x, width, height);
                             size_t changed = 0;
                             for (int y = sy; y < std::min(height, sy + 20); ++y)
                                 for (int xx = sx; xx < std::min(width, sx + 20); ++xx)
                                     changed += before[size_t(y) * size_t(width) + size_t(xx)] !=
                                                after[size_t(y) * size_t(width) + size_t(xx)];
                             EXPECT_GT(changed, 20u) << "no cursor drawn at " << sx << "," << sy;
                             before = after;
                         }

                         // A click on the drawn Exit button opens its question.
                         const auto [ex, ey] = onScreen(512, 556);
                         Pointer(app, ex, ey, true);
                         EXPECT_TRUE(driver.WaitFor("the quit question", 5,
                                                    [] { return GetTitleScreen()->activeSubMenu == 1; }));
                     },
                     false, false));
    XCloseDisplay(x);
}

// Full screen where the desktop has no 1024 x 768 mode: the program on
// servers of 1280 x 1024 and 1920 x 1080 (no window manager), each in a
// process of its own.
TEST(DemoFullScreenDesktop, KeepsThePicturesShapeAndTheCursorUnderThePointer) {
    for (auto [width, height] : {std::pair{1280, 1024}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const CXServer server(width, height);
        ASSERT_FALSE(server.Display().empty()) << "no X server";
        const TempDir out;
        const std::string command =
            "DISPLAY=" + server.Display() + " DV_FULL_SCREEN_CHILD=1 /proc/" + std::to_string(::getpid()) +
            "/exe --gtest_filter=DemoFullScreenDisplay.OnThisDisplay > '" + (out.path / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string said = ReadFile((out.path / "out.txt").string());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_NE(std::string::npos, said.find("[       OK ] DemoFullScreenDisplay.OnThisDisplay")) << said;
        // The window's activation is the debugger's business, not the player's.
        EXPECT_EQ(std::string::npos, said.find("WM_ACTIVATEAPP")) << said;
    }
}

}  // namespace
