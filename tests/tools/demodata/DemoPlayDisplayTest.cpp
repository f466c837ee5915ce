// The demo played through the whole program on the OpenGL device at a fixed
// clock, with synthetic keys and mouse clicks only: the title screen, New
// Game, the hero drawn in the first zone and walked into the second, the
// pause menu's save screen, a new save, back to the title, the title's load
// screen and that save loaded, which gives back the state saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoDriver.h"
#include "FrameCompare.h"
#include "Game/characters/Character.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/ScreenSlot.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoWorld.h"

namespace {

using demoplay::CDemoDriver;
using demoplay::TGameState;

// Screen points of the demo's menus (the layouts of the data generator).
// The title's column: New Game, Load Game, Credits, Exit.
constexpr POINT kTitleNewGame{500, 400}, kTitleLoadGame{500, 452};
// The difficulty question's third answer, "hard".
constexpr POINT kHard{780, 504};
// The pause menu's column: Resume, Controls, Load, Save, Quit to title.
constexpr POINT kPauseSave{530, 416}, kPauseQuit{530, 468};
// The pause menu's quit question: "yes".
constexpr POINT kQuitYes{532, 600};
// The first row of the save and load lists.
constexpr POINT kFirstSaveRow{340, 146};

CDVInGameMenu* PauseMenu() {
    auto* screen = gGame ? dynamic_cast<TWindowScreen<CDVInGameMenu>*>(gGame->GetScreen(kScreenInGameMenu)) : nullptr;
    return screen ? &screen->Window() : nullptr;
}

bool PauseMenuOpen() { return gGame && gGame->IsScreenOpen(kScreenInGameMenu) && PauseMenu(); }

std::vector<TSaveEntry> ProfileSaves() { return ListSaves(gProfiles.GetProfileDirectory()); }

class DemoPlayDisplay : public ::testing::Test {
protected:
    void SetUp() override { driver.Open(dir.path); }
    void TearDown() override { driver.Close(); }

    // The steps of the story, in the order Play runs them.
    void NewGameFromTheTitle();
    void HeroIsDrawnInTheFirstZone();
    void WalkIntoTheSecondZone();
    void SaveFromThePauseMenu();
    void QuitToTheTitle();
    void LoadFromTheTitle();

    void Play();

    TempDir dir;
    CDemoDriver driver;
    // The game when it was saved, and the save's name.
    TGameState saved;
    std::string saveName;
};

void DemoPlayDisplay::NewGameFromTheTitle() {
    CDVApp& app = driver.App();
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(driver.WaitFor("the title screen", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    // New Game, then "hard".
    driver.Click(kTitleNewGame.x, kTitleNewGame.y);
    ASSERT_TRUE(driver.WaitFor("the difficulty question", 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    driver.Click(kHard.x, kHard.y);
    ASSERT_TRUE(driver.WaitFor("a game in a zone", 20,
                               [&] { return app.state == kAppGame && gGame && gGame->currentZone; }));
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());
}

void DemoPlayDisplay::HeroIsDrawnInTheFirstZone() {
    // Past the loading picture's fade.
    driver.Frames(150);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, CDemoDriver::ZoneId());
    ASSERT_NE(nullptr, gGame->hero);
    CSceneNode* heroRoot = gGame->hero->GetModelRoot();
    ASSERT_NE(nullptr, heroRoot);
    CSubtreeShow shows;
    driver.Frame(false);
    const std::vector<uint32_t> shown = driver.BackBuffer();
    shows.Show(heroRoot, false);
    driver.Frame(false);
    const std::vector<uint32_t> hidden = driver.BackBuffer();
    shows.Show(heroRoot, true);
    driver.Frame(false);
    EXPECT_GT(DifferingPixels(shown, hidden), 10u) << "the hero is seen";
    EXPECT_LT(DifferingPixels(shown, driver.BackBuffer()), 10u) << "only the hero made the difference";
}

void DemoPlayDisplay::WalkIntoTheSecondZone() {
    // The exit lies to the right of the start: the arrow held until the zone changes.
    auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero);
    ASSERT_NE(nullptr, hero);
    const D3DXVECTOR3 start = hero->pos;
    driver.Focus();
    driver.Frame();
    driver.Key(demoplay::kRightArrow, true);
    const auto arrived = driver.WaitFor("the second zone", 400, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; });
    driver.Key(demoplay::kRightArrow, false);
    driver.Frame();
    ASSERT_TRUE(arrived) << "the hero went from " << start.x << "," << start.y << " to " << hero->pos.x << ","
                         << hero->pos.y;
    driver.Frames(10);
    EXPECT_EQ(kAppGame, driver.App().state);
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(demoworld::kSecondZone, CDemoDriver::ZoneId());
}

void DemoPlayDisplay::SaveFromThePauseMenu() {
    ASSERT_TRUE(ProfileSaves().empty());
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.Click(kPauseSave.x, kPauseSave.y);
    ASSERT_TRUE(driver.WaitFor("the save screen", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->SaveIndex(); }));
    auto* saveScreen = dynamic_cast<CDVSaveMenu*>(PauseMenu()->windows[size_t(PauseMenu()->SaveIndex())]);
    ASSERT_NE(nullptr, saveScreen);
    ASSERT_EQ(1u, saveScreen->Entries().size()) << "only the new save's row";

    // The world stands still behind the menu: what the save must keep.
    saved = demoplay::CaptureGameState();
    ASSERT_EQ(demoworld::kSecondZone, saved.zone);
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(driver.WaitFor("the save file", 10, [] { return !ProfileSaves().empty(); }));
    ASSERT_TRUE(driver.WaitFor("play resumed", 10, [] { return !PauseMenuOpen() && gGame->state == kGameWorld; }));
    const std::vector<TSaveEntry> saves = ProfileSaves();
    ASSERT_EQ(1u, saves.size());
    EXPECT_FALSE(saves[0].damaged);
    saveName = gGame->currentLocation->GetLocationName() + "-" + demoworld::kSecondZone;
    EXPECT_EQ(saveName, saves[0].name);
    EXPECT_EQ(saved, demoplay::CaptureGameState()) << "saving changed nothing";
}

void DemoPlayDisplay::QuitToTheTitle() {
    CDVApp& app = driver.App();
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.Click(kPauseQuit.x, kPauseQuit.y);
    ASSERT_TRUE(driver.WaitFor("the quit question", 5,
                               [] { return PauseMenu()->activeSubMenu == PauseMenu()->QuitIndex(); }));
    driver.Click(kQuitYes.x, kQuitYes.y);
    ASSERT_TRUE(driver.WaitFor("the title screen", 20, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    EXPECT_EQ(nullptr, gGame);
}

void DemoPlayDisplay::LoadFromTheTitle() {
    CDVApp& app = driver.App();
    driver.Click(kTitleLoadGame.x, kTitleLoadGame.y);
    ASSERT_TRUE(driver.WaitFor("the load screen", 5, [] {
        return GetTitleScreen()->activeSubMenu == GetTitleScreen()->LoadMenuIndex();
    }));
    auto* loadScreen = dynamic_cast<CDVLoadMenu*>(GetTitleScreen()->windows[size_t(GetTitleScreen()->LoadMenuIndex())]);
    ASSERT_NE(nullptr, loadScreen);
    ASSERT_EQ(1u, loadScreen->Entries().size());
    EXPECT_EQ(saveName, loadScreen->Entries()[0].name);
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(driver.WaitFor("the loaded game", 20,
                               [&] { return app.state == kAppGame && gGame && gGame->currentZone; }));
    EXPECT_EQ(nullptr, GetTitleScreen());
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(saved, demoplay::CaptureGameState());
}

void DemoPlayDisplay::Play() {
    ASSERT_NO_FATAL_FAILURE(NewGameFromTheTitle());
    ASSERT_NO_FATAL_FAILURE(HeroIsDrawnInTheFirstZone());
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheSecondZone());
    ASSERT_NO_FATAL_FAILURE(SaveFromThePauseMenu());
    ASSERT_NO_FATAL_FAILURE(QuitToTheTitle());
    ASSERT_NO_FATAL_FAILURE(LoadFromTheTitle());
}

TEST_F(DemoPlayDisplay, FromNewGameToASaveThatLoadsBackFromTheTitle) {
    EXPECT_EQ(0, driver.Run([this] { Play(); }));
    EXPECT_EQ(nullptr, gApp);

    // The start (state 3) runs within one frame and is not seen between frames,
    // nor is the title's rebuilding after the quit; the pause menu keeps the
    // game's state.
    const std::string title = "app " + std::to_string(kAppTitle);
    const std::string world = "app " + std::to_string(kAppGame) + " game " + std::to_string(kGameWorld) + " ";
    EXPECT_EQ((std::vector<std::string>{"app " + std::to_string(kAppBuildTitle), title, world + demoworld::kFirstZone,
                                        world + demoworld::kSecondZone, title, world + demoworld::kSecondZone}),
              driver.Passed());
}

}  // namespace
