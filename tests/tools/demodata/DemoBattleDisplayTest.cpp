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
#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "tools/demodata/DemoMap.h"

namespace {

// The middle of the battle menu's Flee button.
constexpr int kFleeX = 20 + 4 * 84 + 32, kFleeY = 606 + 32;

class DemoBattleDisplay : public DemoProgram {
protected:
    void Tap(CDVApp& app, CProfiles::EAction action) { Press(app, KeyOf(action)); }

    // A new game, through the gate's door onto the map, where the map's
    // script starts the battle; frames until the hero may choose (the
    // tutorial closed with the action key, or left open).
    void StartBattle(CDVApp& app, bool closeTutorial = true) {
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
        if (closeTutorial) {
            ASSERT_EQ(2, CloseMessages([&] { Tap(app, CProfiles::kAction); }));
        }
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

    // Where the middle of the fighter's body shows on the screen.
    static POINT OnScreen(const CDVCharacter& fighter) {
        D3DXVECTOR3 at = fighter.GetBoneRoot()->Pos();
        at.z += 35.0f;
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, ei.camera->GetViewMatrix(), ei.camera->GetProjMatrix());
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &at, &viewProjection);
        return {LONG((projected.x + 1.0f) * 512.0f), LONG((1.0f - projected.y) * 384.0f)};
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

// The battle menu's Defend opens its stances, and the one chosen sets the
// hero's share of attack (button k: 1 - k / 4) and closes them; the spare
// button between Defend and Flee offers nothing, and the keys pass over it;
// Flee, clicked, ends the battle as a flight back to the map, but not while
// the battle's script has disabled it.
TEST_F(DemoBattleDisplay, DefendSetsTheStanceAndFleeEndsTheBattleAsAFlight) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVFightMenu& menu = hud->Menu();
                  Press(app, kRightArrow);
                  Press(app, kRightArrow);
                  ASSERT_EQ(CDVFightMenu::kDefence, menu.focused);
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ(CDVFightMenu::kDefence, menu.activeSubMenu) << LogText();
                  const int opened = menu.defenceMenu->focused;
                  EXPECT_EQ(int(4.0 - 4.0 * Hero()->bezecUtok), opened);
                  Press(app, kDownArrow);
                  const int chosen = menu.defenceMenu->focused;
                  ASSERT_NE(opened, chosen);
                  Tap(app, CProfiles::kAction);
                  EXPECT_DOUBLE_EQ(1.0 - chosen / 4.0, Hero()->bezecUtok);
                  EXPECT_FALSE(menu.HasActiveSubMenu()) << "the stances closed";
                  EXPECT_TRUE(fight->choosing);

                  // The spare button: the keys go from Defend to Flee.
                  EXPECT_TRUE(menu.dynamics[3]->IsDisabled());
                  ASSERT_EQ(CDVFightMenu::kDefence, menu.focused);
                  Press(app, kRightArrow);
                  EXPECT_EQ(4, menu.focused);

                  // Flee, its button clicked: not while disabled, then every comrade runs.
                  const POINT flee{kFleeX, kFleeY};
                  fight->DisableEscape();
                  Click(app, flee.x, flee.y);
                  Frame(app);
                  EXPECT_EQ("", Hero()->abilityId) << "Flee disabled";
                  fight->EnableEscape();
                  Click(app, flee.x, flee.y);
                  Frame(app);
                  EXPECT_EQ("MISC_ESCAPE_ALL", Hero()->abilityId);
                  ASSERT_TRUE(FramesUntil(app, 400, [] { return gGame->state == kGameMap; })) << LogText();
                  EXPECT_EQ(2, fight->GetFightEndType()) << "an escape";
              }));
    EXPECT_TRUE(driver.LogErrors().empty()) << LogText();
}

// The ability's description shows beside the list whose row it describes,
// not while the battle menu's buttons have the focus.
TEST_F(DemoBattleDisplay, TheAbilitysDescriptionShowsOnlyWithItsList) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CExtensibleMenu* description = hud->Menu().abilityDescription;
                  // The pixels the description window changes on a still frame.
                  const auto drawn = [&] {
                      Frame(app, false);
                      const std::vector<uint32_t> shown = BackBuffer(app);
                      const bool visible = description->visible;
                      description->visible = false;
                      description->Hide();
                      Frame(app, false);
                      const std::vector<uint32_t> hidden = BackBuffer(app);
                      description->visible = visible;
                      if (visible) description->Show();
                      return Differing(shown, hidden);
                  };
                  for (int button = 0; button < 4; ++button) {  // Attack, Spells, Defend, Flee
                      SCOPED_TRACE(button);
                      EXPECT_EQ(0u, drawn()) << "the focus on a button of the battle menu";
                      Press(app, kRightArrow);
                  }
                  ASSERT_EQ(0, hud->Menu().focused);
                  Tap(app, CProfiles::kAction);
                  ASSERT_TRUE(hud->HasActiveSubMenu());
                  EXPECT_GT(drawn(), 1000u) << "the weapon abilities open";
                  Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(hud->HasActiveSubMenu());
                  EXPECT_EQ(0u, drawn()) << "the list closed";
              }));
}

// The fight's tutorial goes on by the keys and clicks its words name (the
// menu key, too, which leaves the battle menu as it was), and a click on the
// enemy opens his attacks at the mouse, a click on one of which strikes him.
TEST_F(DemoBattleDisplay, TheTutorialGoesOnByItsKeysAndAClickOnTheEnemyOffersHisAttacks) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app, false));
                  ASSERT_TRUE(gGame->messageShown);
                  Tap(app, CProfiles::kMenu);
                  EXPECT_TRUE(gGame->messageShown) << "the second step";
                  Click(app, 512, 200);
                  EXPECT_FALSE(gGame->messageShown);
                  Frame(app);
                  EXPECT_FALSE(PauseMenuOpen());
                  EXPECT_FALSE(fight->choosingTarget);
                  EXPECT_FALSE(hud->HasActiveSubMenu());
                  EXPECT_EQ("", Hero()->abilityId);

                  CDVCharacter* bandit = fight->Fighter(0);
                  ASSERT_NE(nullptr, bandit);
                  const POINT enemy = OnScreen(*bandit);
                  Click(app, enemy.x, enemy.y);
                  ASSERT_TRUE(hud->HasActiveSubMenu()) << "at " << enemy.x << ", " << enemy.y;
                  ASSERT_TRUE(hud->ActiveSubMenuMoved()) << "his attacks at the mouse";
                  const CWindow& list = *hud->Menu().actionSelection;
                  Click(app, list.position.x + 40, list.position.y + 24);
                  EXPECT_EQ("STRIKE", Hero()->abilityId);
                  EXPECT_EQ(0, Hero()->abilityTarget);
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
