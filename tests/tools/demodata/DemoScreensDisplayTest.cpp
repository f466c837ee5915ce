// The program on the demo data, its screens used as a player uses them: the
// ways out of the inventory, the shop and the save list that the screens
// name, and the title's ridge drawn as a smooth line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/characters/Character.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/TitleScreen.h"

namespace {

class DemoScreensDisplay : public DemoProgram {
protected:
    CDVMainInventory* Inventory() {
        auto* screen = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
        return screen ? &screen->Window() : nullptr;
    }
    // A new game's hero in the first zone, the program's window focused and
    // the mouse away from every screen's buttons.
    void StartPlaying(CDVApp& app) {
        NewGame(app);
        if (HasFatalFailure()) return;
        driver.Focus();
        driver.MoveMouse(1000, 10);
        driver.Frame();
    }
    // The inventory opened with its key.
    void OpenInventory() {
        driver.Press(KeyOf(CProfiles::kInventory));
        ASSERT_TRUE(driver.WaitFor("the inventory", 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    }
    // Esc pressed until the inventory closes (at most five times); how many presses it took.
    int EscapesToClose() {
        for (int presses = 1; presses <= 5; ++presses) {
            driver.Press(demoplay::kEscape);
            driver.Frames(3);
            if (!gGame->IsScreenOpen(kScreenInventory)) return presses;
        }
        return 99;
    }
};

// However the player has moved in the inventory (its tabs with the keys or
// the mouse, into a grid, onto an item, into the runes), one Esc closes it.
TEST_F(DemoScreensDisplay, OneEscapeClosesTheInventory) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartPlaying(app));
                  struct TWay {
                      const char* what;
                      std::function<void()> move;
                  };
                  const std::vector<TWay> ways = {
                      {"just opened", [] {}},
                      {"on the second tab", [this] { driver.Press(demoplay::kRightArrow); }},
                      {"down into the grid", [this] { driver.Press(demoplay::kDownArrow); }},
                      {"onto an item in the grid",
                       [this] {
                           driver.Press(demoplay::kDownArrow);
                           driver.Press(demoplay::kRightArrow);
                       }},
                      {"into the runes",
                       [this] {
                           driver.Press(demoplay::kRightArrow);
                           driver.Press(demoplay::kRightArrow);
                           driver.Press(demoplay::kDownArrow);
                       }},
                      {"the mouse over the potions' tab",
                       [this] {
                           CDVMainInventory* window = Inventory();
                           CDynamicObject* tab = window->dynamics[1];
                           driver.MoveMouse(window->position.x + tab->position.x + 20,
                                            window->position.y + tab->position.y + 10);
                       }},
                      {"the mouse over the sword",
                       [this] {
                           CDVMainInventory* window = Inventory();
                           driver.MoveMouse(window->position.x + window->dynamics[0]->position.x + 20,
                                            window->position.y + window->dynamics[0]->position.y + 10);
                           driver.Frames(2);
                           const POINT sword =
                               Cell(*window->weapons, window->position, CellOf(*window->weapons, "SWORD"));
                           driver.MoveMouse(sword.x, sword.y);
                       }},
                  };
                  for (const TWay& way : ways) {
                      driver.MoveMouse(1000, 10);
                      ASSERT_NO_FATAL_FAILURE(OpenInventory());
                      driver.Frames(3);
                      way.move();
                      driver.Frames(3);
                      EXPECT_EQ(1, EscapesToClose()) << way.what;
                      driver.Frames(5);
                  }
              }));
}

// The quests' tab shows no grid of empty cells telling to click an item,
// nor the item the panel described on the first tab.
TEST_F(DemoScreensDisplay, TheQuestsTabShowsNoEmptyGridNorTheItemDescribedBefore) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartPlaying(app));
                  ASSERT_NO_FATAL_FAILURE(OpenInventory());
                  CDVMainInventory* window = Inventory();
                  ASSERT_NE(nullptr, window);
                  // Into the weapons' grid, its first item described; up to the tabs and right to the last.
                  driver.Press(demoplay::kDownArrow);
                  driver.Frames(3);
                  ASSERT_FALSE(window->descriptionLines[0]->text.GetText().empty()) << "an item described";
                  driver.Press(demoplay::kUpArrow);
                  for (int tab = 1; tab < CDVMainInventory::kTabCount; ++tab) driver.Press(demoplay::kRightArrow);
                  driver.Frames(5);
                  ASSERT_EQ(CDVMainInventory::kTabCount - 1, window->focused);
                  ASSERT_TRUE(window->quests->visible) << "the quests' tab";
                  EXPECT_EQ(nullptr, window->preview->GetItem());
                  EXPECT_EQ("", window->descriptionLines[0]->text.GetText());
                  // What the screen says on it: nothing about clicking items.
                  const std::string click = gApp->GetText("MENU_217");
                  for (const CWindow* shown :
                       {static_cast<const CWindow*>(window), static_cast<const CWindow*>(window->adventure)})
                      for (const CStaticObject* text : shown->statics) EXPECT_NE(click, text->text.GetText());
                  // The grid's cells (the hero has no quest items) are one plain panel.
                  driver.Frame(false);
                  const std::vector<uint32_t> frame = driver.BackBuffer();
                  const POINT first = Cell(*window->adventure, window->position, 0);
                  const uint32_t plain = frame[size_t(first.y + 30) * 1024 + size_t(first.x + 30)];
                  int other = 0;
                  for (int y = first.y - 20; y < first.y - 20 + 3 * 85; ++y)
                      for (int x = first.x - 20; x < first.x - 20 + 5 * 83; ++x)
                          other += frame[size_t(y) * 1024 + size_t(x)] != plain;
                  EXPECT_EQ(0, other) << "texels of the cells' frames";
                  driver.Press(KeyOf(CProfiles::kInventory));
              }));
}

// The save list, from the pause menu: its heading and the keys that leave
// it; the question before a save is overwritten stands clear of the save's
// picture, and Esc leaves the question, then the list.
TEST_F(DemoScreensDisplay, TheSaveListNamesItselfAndItsWayOutAndAsksBesideThePicture) {
    constexpr POINT kPauseSave{530, 416}, kFirstSaveRow{300, 210};
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  driver.Focus();
                  driver.Frame();
                  const auto openSaves = [&] {
                      driver.Press(demoplay::kEscape);
                      ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
                      driver.Click(kPauseSave.x, kPauseSave.y);
                      ASSERT_TRUE(driver.WaitFor(
                          "the save list", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->SaveIndex(); }));
                  };
                  ASSERT_NO_FATAL_FAILURE(openSaves());
                  CWindow* saves = PauseMenu()->windows[size_t(PauseMenu()->SaveIndex())];
                  std::vector<std::string> texts;
                  for (const CStaticObject* text : saves->statics) texts.push_back(text->text.GetText());
                  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), gApp->GetText("MENU_270")))
                      << "a heading";
                  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
                      return t.find("Esc") != std::string::npos;
                  })) << "the way out";
                  // A first save, then the list again: the save's row asks before it is overwritten.
                  driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
                  ASSERT_TRUE(driver.WaitFor("play resumed", 10, [] { return !PauseMenuOpen(); }));
                  ASSERT_NO_FATAL_FAILURE(openSaves());
                  ASSERT_EQ(2u, saves->dynamics.size());
                  const POINT second{kFirstSaveRow.x, kFirstSaveRow.y + saves->itemStepY};
                  driver.MoveMouse(second.x, second.y);
                  driver.Frames(3);
                  driver.Click(second.x, second.y);
                  ASSERT_TRUE(driver.WaitFor("the question", 5, [&] { return saves->activeSubMenu == 0; }));
                  const CWindow* question = saves->windows[0];
                  const CWindow* viewer = PauseMenu()->windows[size_t(PauseMenu()->ScreenshotIndex())];
                  ASSERT_TRUE(viewer->visible) << "the save's picture shows";
                  const CStaticObject* frame = viewer->statics[0];
                  const int frameLeft = viewer->position.x + frame->position.x,
                            frameTop = viewer->position.y + frame->position.y;
                  const bool apart = question->position.x >= frameLeft + frame->texture.displaySize[0] ||
                                     question->position.x + question->texture.displaySize[0] <= frameLeft ||
                                     question->position.y >= frameTop + frame->texture.displaySize[1] ||
                                     question->position.y + question->texture.displaySize[1] <= frameTop;
                  EXPECT_TRUE(apart) << "the question at " << question->position.x << "," << question->position.y
                                     << ", the picture's frame at " << frameLeft << "," << frameTop;
                  driver.Press(demoplay::kEscape);
                  ASSERT_TRUE(driver.WaitFor("the question closed", 5, [&] { return saves->activeSubMenu < 0; }));
                  driver.Press(demoplay::kEscape);
                  ASSERT_TRUE(driver.WaitFor("the list closed", 5,
                                             [] { return PauseMenu()->activeSubMenu != PauseMenu()->SaveIndex(); }));
                  EXPECT_TRUE(PauseMenuOpen());
              }));
}

// The attributes screen (the level-up's) hides the game frozen under it:
// around its panels it is one colour, however bright the court behind.
TEST_F(DemoScreensDisplay, NothingOfTheGameShowsThroughTheAttributesScreen) {
    EXPECT_EQ(
        0, RunProgram([this](CDVApp& app) {
            ASSERT_NO_FATAL_FAILURE(StartPlaying(app));
            driver.Press(KeyOf(CProfiles::kCharacterMenu));
            ASSERT_TRUE(driver.WaitFor("the attributes", 10, [] { return gGame->IsScreenOpen(kScreenProperties); }));
            // Past the second after which the frozen frame's blurred copies come in.
            driver.Frames(int(1.5 / kFrameSeconds));
            const std::vector<uint32_t> frame = driver.BackBuffer();
            // Beside the panels (left of them, between them) and under them, below the console's lines.
            struct TStrip {
                int left, top, right, bottom;
            };
            const uint32_t ground = frame[size_t(140) * 1024 + 20] & 0xFFFFFFu;
            int other = 0, seen = 0;
            for (const TStrip& strip :
                 {TStrip{8, 140, 92, 760}, TStrip{508, 140, 572, 500}, TStrip{100, 728, 1000, 760}})
                for (int y = strip.top; y < strip.bottom; ++y)
                    for (int x = strip.left; x < strip.right; ++x, ++seen) {
                        const uint32_t p = frame[size_t(y) * 1024 + size_t(x)];
                        for (int shift : {0, 8, 16})
                            if (std::abs(int(p >> shift & 0xFF) - int(ground >> shift & 0xFF)) > 1) {
                                ++other;
                                break;
                            }
                    }
            EXPECT_EQ(0, other) << "of " << seen << " pixels differ from the ground's " << std::hex << ground;
            driver.Press(KeyOf(CProfiles::kCharacterMenu));
        }));
}

// In level-up mode (as the game's level-up opens it) each attribute's plus
// and minus stand level with the row's numbers: the middle of the plus's
// button and the middle of the value's digits on one line.
TEST_F(DemoScreensDisplay, TheLevelUpsSignsStandLevelWithTheirNumbers) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  driver.MoveMouse(1000, 10);
                  gLevelUpPoints.left = 1;
                  gGame->LoadCharacterMenu(true);
                  driver.Frames(5);
                  auto* screen = dynamic_cast<CPropertiesScreen*>(gGame->GetScreen(kScreenProperties));
                  ASSERT_NE(nullptr, screen);
                  const CDVPropertiesMenu& window = screen->Window();
                  driver.Frame(false);
                  const std::vector<uint32_t> frame = driver.BackBuffer();
                  // The rows a test of the pixels of that box holds, their middle.
                  const auto middle = [&](int left, int top, int right, int bottom,
                                          const std::function<bool(uint32_t)>& is) {
                      int first = -1, last = -1;
                      for (int y = top; y < bottom; ++y)
                          for (int x = left; x < right; ++x)
                              if (is(frame[size_t(y) * 1024 + size_t(x)])) {
                                  if (first < 0) first = y;
                                  last = y;
                                  break;
                              }
                      return first < 0 ? -1.0 : (first + last) / 2.0;
                  };
                  const auto green = [](uint32_t p) { return int(p >> 8 & 0xFF) > int(p >> 16 & 0xFF) + 40; };
                  const auto light = [](uint32_t p) { return (p & 0xFF) > 0xB0 && (p >> 8 & 0xFF) > 0xB0; };
                  for (int k = 0; k < CDVPropertiesMenu::kAttributes; ++k) {
                      const menu::CButton* plus = window.plusButtons[size_t(k)];
                      const CStaticObject* value = window.attributeValues[size_t(k)];
                      const int rowTop = value->position.y - 4, rowBottom = value->position.y + 26;
                      const double sign = middle(plus->position.x, rowTop, plus->position.x + 16, rowBottom, green);
                      const double digits = middle(value->position.x, rowTop, value->position.x + 24, rowBottom, light);
                      ASSERT_GE(sign, 0.0) << "row " << k;
                      ASSERT_GE(digits, 0.0) << "row " << k;
                      EXPECT_NEAR(digits, sign, 1.5) << "row " << k;
                  }
                  gLevelUpPoints.left = 0;
              }));
}

class DemoLevelUpDisplay : public DemoProgram, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        DemoProgram::SetUp();
        driver.Language(GetParam());
    }
};

// In level-up mode the points' line stands clear of the weapon skills' band
// under it, and the band clear of the first skill's line: rows of the panel
// between the letters and the band on both sides.
TEST_P(DemoLevelUpDisplay, ThePointsLineStandsClearOfTheBandUnderIt) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  driver.MoveMouse(1000, 10);
                  gLevelUpPoints.left = 1;
                  gGame->LoadCharacterMenu(true);
                  driver.Frames(5);
                  auto* screen = dynamic_cast<CPropertiesScreen*>(gGame->GetScreen(kScreenProperties));
                  ASSERT_NE(nullptr, screen);
                  const CDVPropertiesMenu& window = screen->Window();
                  ASSERT_NE(nullptr, window.pointsText);
                  ASSERT_NE(nullptr, window.weaponSkillLabels[0]);
                  driver.Frame(false);
                  const std::vector<uint32_t> frame = driver.BackBuffer();
                  const auto inkIn = [&](int y, int left) {
                      for (int x = left; x < left + 200; ++x) {
                          const uint32_t p = frame[size_t(y) * 1024 + size_t(x)];
                          if ((p & 0xFF) > 0x90 && (p >> 8 & 0xFF) > 0x90 && (p >> 16 & 0xFF) > 0x90) return true;
                      }
                      return false;
                  };
                  // The band: its colour at the panel's left, under the points' line.
                  const auto band = [&](int y) {
                      const uint32_t p = frame[size_t(y) * 1024 + 110] & 0xFFFFFFu;
                      return p == 0x3C3226u || p == 0x8C7050u;
                  };
                  const int pointsY = window.pointsText->position.y, skillY = window.weaponSkillLabels[0]->position.y;
                  int top = pointsY;
                  while (top < skillY && !band(top)) ++top;
                  int bottom = top;
                  while (bottom < skillY + 30 && band(bottom)) ++bottom;
                  ASSERT_LT(top, skillY) << "no band under the points";
                  int lastInk = top - 1;
                  while (lastInk > pointsY && !inkIn(lastInk, window.pointsText->position.x)) --lastInk;
                  int firstInk = bottom;
                  while (firstInk < skillY + 30 && !inkIn(firstInk, window.weaponSkillLabels[0]->position.x))
                      ++firstInk;
                  EXPECT_GE(top - 1 - lastInk, 3)
                      << "the points' letters end at " << lastInk << ", the band starts at " << top;
                  EXPECT_GE(firstInk - bottom, 3)
                      << "the band ends at " << bottom - 1 << ", the skill starts at " << firstInk;
                  gLevelUpPoints.left = 0;
              }));
}

INSTANTIATE_TEST_SUITE_P(Languages, DemoLevelUpDisplay, ::testing::Values("en", "sk"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The title's hills against the sky: the ridge's height, measured in each
// column of the screen beside the menu, changes smoothly from column to
// column, without the steps of a picture magnified texel by texel.
TEST_F(DemoScreensDisplay, TheTitlesRidgeIsASmoothLine) {
    EXPECT_EQ(
        0, RunProgram([this](CDVApp& app) {
            driver.MoveMouse(1000, 10);
            ASSERT_TRUE(driver.WaitFor("the title", 20, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
            driver.Frame();
            const std::vector<uint32_t> frame = driver.BackBuffer();
            // The sky's red and the hills' where they meet.
            constexpr double kSky = 135.0, kHill = 20.0;
            constexpr int kTop = 520, kBottom = 745;
            const auto ridge = [&](int x) {
                double sky = 0.0;
                for (int y = kTop; y < kBottom; ++y) {
                    const double red = double(frame[size_t(y) * 1024 + size_t(x)] >> 16 & 0xFF);
                    sky += std::clamp((red - kHill) / (kSky - kHill), 0.0, 1.0);
                }
                return kTop + sky;
            };
            int steps = 0, columns = 0;
            std::string where;
            for (const auto& [from, to] : {std::pair{8, 380}, std::pair{660, 1016}})
                for (int x = from; x + 1 < to; ++x, ++columns) {
                    const double a = ridge(x), b = ridge(x + 1);
                    if (std::abs(a - b) <= 3.0) continue;
                    if (++steps <= 5)
                        where += " " + std::to_string(x) + ": " + std::to_string(a) + "->" + std::to_string(b);
                }
            EXPECT_EQ(0, steps) << "of " << columns << " columns:" << where;
        }));
}

}  // namespace
