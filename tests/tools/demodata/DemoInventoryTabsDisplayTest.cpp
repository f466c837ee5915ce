// The program on the demo data: the inventory's tabs under the mouse at a new
// game, when the hero carries nothing of some kinds.
#include <gtest/gtest.h>

#include <string>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/screens/InventoryScreen.h"

namespace {

class DemoInventoryTabsDisplay : public DemoProgram {};

// The mouse over each tab shows its panel; one with no item of its kind (the
// adventure items at a new game) is not entered, so the toolkit has no empty
// window to report nor a way back from the inventory, which has no parent.
TEST_F(DemoInventoryTabsDisplay, AnEmptyPanelIsShownByItsTabNotEntered) {
    std::string errors;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  ASSERT_FALSE(HasFatalFailure());
                  Focus(app);
                  Frame(app);
                  Press(app, KeyOf(CProfiles::kInventory));
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
                  auto* screen = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
                  ASSERT_NE(nullptr, screen);
                  CDVMainInventory& window = screen->Window();
                  ASSERT_TRUE(window.adventure->dynamics.empty()) << "no adventure item at a new game";
                  testing::internal::CaptureStderr();
                  for (int tab = CDVMainInventory::kTabCount; tab-- > 0;) {
                      const CDynamicObject& button = *window.dynamics[size_t(tab)];
                      driver.MoveMouse(window.position.x + button.position.x + 20,
                                       window.position.y + button.position.y + 20);
                      Frame(app);
                      Frame(app);
                      EXPECT_EQ(tab, window.focused);
                  }
                  errors = testing::internal::GetCapturedStderr();
              }));
    EXPECT_EQ(std::string::npos, errors.find("is empty")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("back from")) << errors;
}

}  // namespace
