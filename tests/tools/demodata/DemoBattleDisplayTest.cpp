// The program on the demo data in a battle begun on the world map: the rings
// under the fighters drawn by their texture's shape, and the keys the player
// presses while he chooses (the pause menu, the character screen and the
// inventory beside the battle menu's own use of the menu key).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/screens/TitleScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/world/MapTravel.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "tools/demodata/DemoMap.h"

namespace {

class DemoBattleDisplay : public DemoProgram {
protected:
    void Tap(CDVApp& app, CProfiles::EAction action) { Press(app, KeyOf(action)); }

    // A new game, through the gate's door onto the map, where the map's
    // script starts the battle; frames until the hero may choose.
    void StartBattle(CDVApp& app) {
        NewGame(app);
        ASSERT_FALSE(HasFatalFailure());
        Focus(app);
        Frame(app);
        Hero()->PlaceAtActivePoint(demomap::kMapDoorPoint);
        ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameMap; })) << LogText();
        for (int i = 0; i < 5; ++i) Frame(app);
        auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
        ASSERT_NE(nullptr, map);
        map->ForceFight();
        ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
        fight = dynamic_cast<CDVFight*>(gGame->GetFight());
        ASSERT_NE(nullptr, fight);
        ASSERT_TRUE(WaitForChoice(app));
        // The first choice of a game brings the fight's tutorial, read and closed.
        Frame(app);
        ASSERT_EQ(2, CloseMessages([&] { Tap(app, CProfiles::kAction); }));
        hud = dynamic_cast<CFightHud*>(fight->GetMenu());
        ASSERT_NE(nullptr, hud);
    }
    // Frames until the hero may choose an ability.
    bool WaitForChoice(CDVApp& app) {
        return FramesUntil(
            app, 400, [&] { return fight->choosing && Hero()->abilityId.empty() && fight->GetTimeline().IsIdle(); });
    }
    // From the battle menu's buttons: the first opens the weapon abilities,
    // whose first row is chosen; the target is chosen next.
    void ChooseStrike(CDVApp& app) {
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(hud->HasActiveSubMenu()) << "the weapon abilities";
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(fight->choosingTarget);
    }

    CDVFight* fight = nullptr;
    CFightHud* hud = nullptr;
};

// A ring is drawn where its texture is: it blackens no pixel of the frame
// (the texture's clear part drawn opaque). The blue ring lies under the
// hero while he chooses an ability, the red one under the target he chooses.
TEST_F(DemoBattleDisplay, TheRingsUnderTheFightersShowOnlyTheirRing) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  const auto ringSeen = [&](CSceneNode* ring, const char* which) {
                      SCOPED_TRACE(which);
                      ASSERT_NE(nullptr, ring);
                      Frame(app, false);
                      const std::vector<uint32_t> shown = BackBuffer(app);
                      Show(ring, false);
                      Frame(app, false);
                      const std::vector<uint32_t> hidden = BackBuffer(app);
                      Show(ring, true);
                      const auto dark = [](uint32_t p) {
                          return (p >> 16 & 0xFF) < 24 && (p >> 8 & 0xFF) < 24 && (p & 0xFF) < 24;
                      };
                      size_t changed = 0, black = 0;
                      for (size_t i = 0; i < shown.size(); ++i) {
                          if (shown[i] == hidden[i]) continue;
                          ++changed;
                          black += dark(shown[i]) && !dark(hidden[i]);
                      }
                      EXPECT_GT(changed, 100u) << "the ring is drawn";
                      EXPECT_EQ(0u, black) << "of " << changed << " pixels changed";
                  };
                  ringSeen(fight->display.blueSelector, "blue, the hero choosing");
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  ASSERT_FALSE(fight->display.redSelectors.empty());
                  ringSeen(fight->display.redSelectors[0], "red, the target");
              }));
}

// While the player chooses, the menu key opens the pause menu only when no
// list of the battle menu is open and no target is being chosen (then it goes
// back); the character key opens the character screen; the inventory opens
// over a target being chosen and leaves the battle menu with nothing open.
TEST_F(DemoBattleDisplay, TheMenuCharacterAndInventoryKeysWhileThePlayerChooses) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  // The character screen, closed again by the back key.
                  Tap(app, CProfiles::kCharacterMenu);
                  EXPECT_TRUE(gGame->IsScreenOpen(kScreenProperties));
                  Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(gGame->IsScreenOpen(kScreenProperties));

                  // A list open: the menu key closes it.
                  Tap(app, CProfiles::kAction);
                  ASSERT_TRUE(hud->HasActiveSubMenu());
                  Tap(app, CProfiles::kMenu);
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenInGameMenu)) << "with a list open";
                  EXPECT_FALSE(hud->HasActiveSubMenu());

                  // A target being chosen: the menu key goes back to the list.
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kMenu);
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenInGameMenu)) << "with a target being chosen";
                  EXPECT_FALSE(fight->choosingTarget);
                  if (hud->HasActiveSubMenu()) Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(hud->HasActiveSubMenu());

                  // The inventory over a target being chosen: the choice starts anew.
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kInventory);
                  EXPECT_TRUE(gGame->IsScreenOpen(kScreenInventory));
                  EXPECT_FALSE(fight->choosingTarget);
                  EXPECT_FALSE(hud->HasActiveSubMenu());
                  Tap(app, CProfiles::kInventory);
                  ASSERT_FALSE(gGame->IsScreenOpen(kScreenInventory));
                  EXPECT_TRUE(Hero()->abilityId.empty()) << "nothing was chosen";

                  // Nothing open: the pause menu, closed by the menu key.
                  Tap(app, CProfiles::kMenu);
                  EXPECT_TRUE(gGame->IsScreenOpen(kScreenInGameMenu));
                  Tap(app, CProfiles::kMenu);
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenInGameMenu));
                  EXPECT_EQ(kGameFight, gGame->state);
              }));
}

// A battle left from its pause menu for the title: the game and its fight go
// as a whole, and the next new game starts and plays; the program, left in a
// battle, ends cleanly too.
TEST_F(DemoBattleDisplay, QuittingToTheTitleInTheMiddleOfABattle) {
    const size_t recreated = gGlobalRecreator.Count();
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  // A target was being chosen, given up for the pause menu.
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kMenu);
                  if (hud->HasActiveSubMenu()) Tap(app, CProfiles::kCancel);
                  Tap(app, CProfiles::kMenu);
                  ASSERT_TRUE(gGame->IsScreenOpen(kScreenInGameMenu));
                  // The quit question's "yes".
                  gMessageDispatcher.Post(std::make_unique<CGameMessage>("ExitToMainMenu"));
                  ASSERT_TRUE(FramesUntil(app, 50, [&] { return app.state == kAppTitle && GetTitleScreen(); }))
                      << LogText();
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  EXPECT_EQ(kGameFight, gGame->state);
              }));
    EXPECT_EQ(std::string::npos, LogText().find("rror")) << LogText();
    // The bandit's clone and his sword went with the game: no material keeps
    // a reference, no object keeps its device resources.
    EXPECT_EQ(std::string::npos, LogText().find("referencii")) << LogText();
    EXPECT_EQ(recreated, gGlobalRecreator.Count());
}

}  // namespace
