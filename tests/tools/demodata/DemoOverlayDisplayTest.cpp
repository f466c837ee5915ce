// The game's 2D layer over the demo, through the whole program on the OpenGL
// device at a fixed clock: the hero's portrait in the party at the top right,
// the tutorial the start point shows with its arrow, the application's
// message shown inside the game and closed, and the mouse cursor drawn where
// the mouse is in the inventory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoDriver.h"
#include "FrameCompare.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/gui/StaticObject.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/Portraits.h"
#include "tools/demodata/TitleData.h"

namespace {

using demoplay::CDemoDriver;

constexpr POINT kTitleNewGame{500, 400};
constexpr POINT kHard{780, 504};

BYTE KeyOf(CProfiles::EAction action) { return BYTE(CProfiles::kDefaultKeys[size_t(action)]); }

uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y * 1024 + x)]; }

// Each colour channel within the tolerance.
::testing::AssertionResult Near(uint32_t expected, uint32_t seen, int tolerance = 12) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(expected >> shift & 0xFF) - int(seen >> shift & 0xFF)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "%06X expected, %06X seen", expected & 0xFFFFFFu, seen & 0xFFFFFFu);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

// The message window's text, its lines joined with blanks.
std::string TextOf(const CWindow& window) {
    if (window.statics.empty()) return "";
    std::string text = window.statics[0]->text.GetText();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

class DemoOverlayDisplay : public ::testing::Test {
protected:
    void SetUp() override { driver.Open(dir.path); }
    void TearDown() override { driver.Close(); }

    void NewGame() {
        CDVApp& app = driver.App();
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        ASSERT_TRUE(driver.WaitFor("the title screen", 10, [&] { return app.state == kAppTitle; }));
        driver.Click(kTitleNewGame.x, kTitleNewGame.y);
        driver.Frame();
        driver.Click(kHard.x, kHard.y);
        ASSERT_TRUE(driver.WaitFor("a game in a zone", 20,
                                   [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
        // Past the loading picture's fade.
        driver.Frames(150);
    }

    // The hero's portrait in its frame at the top right: the frame's gold ring
    // round it, the portrait's middle inside.
    void PortraitDrawn() {
        ASSERT_EQ(1, gGame->numParty);
        const std::vector<uint32_t> frame = driver.BackBuffer();
        const int frameX = 1024 - portraits::kPartySide;  // one member, portraits as wide as the frame
        const int middleX = frameX + portraits::kPartyPortraitX + portraits::kCircleSide / 2;
        const int middleY = portraits::kPartyPortraitY + portraits::kCircleSide / 2;
        const std::vector<uint32_t> hero = portraits::PortraitTexels("HERO", portraits::kCircleSide, true);
        const int half = portraits::kCircleSide / 2;
        EXPECT_TRUE(Near(hero[size_t(half * portraits::kCircleSide + half)], At(frame, middleX, middleY)))
            << "the portrait's middle";
        EXPECT_TRUE(Near(0xFFE6BE3Cu, At(frame, middleX, middleY - half - 2))) << "the frame's ring above it";
        EXPECT_TRUE(Near(0xFFE6BE3Cu, At(frame, middleX - half - 2, middleY))) << "and left of it";
    }

    // Enter on the start point queues two messages: the first drawn at its
    // place with the arrow pointing at the portrait, the second without the
    // arrow; Enter again closes them.
    void TutorialShown() {
        const std::vector<uint32_t> before = driver.BackBuffer();
        driver.Press(demoplay::kEnter);
        ASSERT_TRUE(gGame->messageShown) << "the start point's use shows the tutorial";
        const CExtensibleMenu* window = gGame->messageWindow.get();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(demoworld::kTutorialText.english, TextOf(*window));
        EXPECT_EQ(demoworld::kTutorialX, window->GetPosition().x);
        EXPECT_EQ(demoworld::kTutorialY, window->GetPosition().y);
        driver.Frame(false);
        const std::vector<uint32_t> shown = driver.BackBuffer();
        // The arrow's shaft, yellow, below its tip.
        const POINT shaft{demoworld::kTutorialArrowX + 32, demoworld::kTutorialArrowY + 48};
        EXPECT_TRUE(Near(0xFFFFD020u, At(shown, shaft.x, shaft.y))) << "the arrow is drawn";
        // The window's panel, inside it below its text.
        const POINT panel{demoworld::kTutorialX + 20, demoworld::kTutorialY + window->height - 10};
        EXPECT_FALSE(Near(At(before, panel.x, panel.y), At(shown, panel.x, panel.y), 2)) << "the window is drawn";

        driver.Press(demoplay::kEnter);
        ASSERT_TRUE(gGame->messageShown);
        EXPECT_EQ(demoworld::kTutorialKeysText.english, TextOf(*window));
        driver.Frame(false);
        EXPECT_FALSE(Near(0xFFFFD020u, At(driver.BackBuffer(), shaft.x, shaft.y))) << "no arrow for the second";

        driver.Press(demoplay::kEnter);
        EXPECT_FALSE(gGame->messageShown);
        driver.Frame(false);
        const std::vector<uint32_t> closed = driver.BackBuffer();
        EXPECT_TRUE(Near(At(before, panel.x, panel.y), At(closed, panel.x, panel.y), 2)) << "the window is gone";
    }

    // A message of the application while the game runs shows in its window
    // in the middle of the screen, not in a box of the desktop, until the
    // action key.
    void ApplicationMessageShown() {
        CDVApp& app = driver.App();
        driver.Frame(false);
        const std::vector<uint32_t> before = driver.BackBuffer();
        app.ShowMessage("A first message.");
        ASSERT_NE(nullptr, app.abilityDescription);
        const CExtensibleMenu& window = *app.abilityDescription;
        ASSERT_FALSE(window.statics.empty());
        const THandle<CStaticObject> first = MakeHandle(window.statics[0]);
        // The next message replaces the line: the old one is gone, not kept.
        app.ShowMessage("Old version of save.");
        ASSERT_TRUE(app.messageShown);
        EXPECT_FALSE(first);
        EXPECT_EQ(1u, window.statics.size());
        EXPECT_EQ("Old version of save.", TextOf(window));
        EXPECT_EQ((1024 - window.width) / 2, window.GetPosition().x);
        EXPECT_EQ((768 - window.height) / 2, window.GetPosition().y);
        driver.Frame(false);
        const std::vector<uint32_t> shown = driver.BackBuffer();
        const POINT panel{window.GetPosition().x + 20, window.GetPosition().y + window.height - 10};
        EXPECT_FALSE(Near(At(before, panel.x, panel.y), At(shown, panel.x, panel.y), 2)) << "the window is drawn";
        driver.Press(KeyOf(CProfiles::kMenu));
        EXPECT_FALSE(app.messageShown) << "the menu key closes it";
        // The same key opened the pause menu; it goes again.
        if (gGame->IsScreenOpen(kScreenInGameMenu)) driver.Press(KeyOf(CProfiles::kMenu));
        driver.Frames(3);
        ASSERT_FALSE(gGame->IsScreenOpen(kScreenInGameMenu));
    }

    // The inventory shows the cursor at the mouse: a white texel of its arrow
    // is white on the screen, and not once the mouse has gone elsewhere.
    void CursorInTheInventory() {
        driver.Press(KeyOf(CProfiles::kInventory));
        ASSERT_TRUE(gGame->IsScreenOpen(kScreenInventory));
        const std::vector<uint32_t> cursor = titledata::CursorTexels();
        POINT white{-1, -1};
        for (int i = 0; i < int(cursor.size()) && white.x < 0; ++i)
            if (cursor[size_t(i)] == 0xFFFFFFFFu && i % titledata::kCursorSide > 2)
                white = {i % titledata::kCursorSide, i / titledata::kCursorSide};
        ASSERT_GE(white.x, 0);
        for (const POINT mouse : {POINT{300, 420}, POINT{620, 180}}) {
            driver.MoveMouse(mouse.x, mouse.y);
            driver.Frame(false);
            const std::vector<uint32_t> frame = driver.BackBuffer();
            EXPECT_TRUE(Near(0xFFFFFFFFu, At(frame, mouse.x + white.x, mouse.y + white.y), 2))
                << "the cursor at " << mouse.x << "," << mouse.y;
        }
        // Where it was, the inventory shows again.
        EXPECT_FALSE(Near(0xFFFFFFFFu, At(driver.BackBuffer(), 300 + white.x, 420 + white.y), 2));
        driver.Press(KeyOf(CProfiles::kInventory));
        driver.Frame();
        EXPECT_FALSE(gGame->IsScreenOpen(kScreenInventory));
    }

    TempDir dir;
    CDemoDriver driver;
};

TEST_F(DemoOverlayDisplay, PortraitTutorialMessageAndCursorAreDrawn) {
    EXPECT_EQ(0, driver.Run([this] {
        NewGame();
        if (HasFatalFailure()) return;
        PortraitDrawn();
        TutorialShown();
        if (HasFatalFailure()) return;
        ApplicationMessageShown();
        if (HasFatalFailure()) return;
        CursorInTheInventory();
    }));
    EXPECT_EQ(std::vector<std::string>{}, driver.LogErrors());
}

}  // namespace
