// The program on the demo data in a battle begun on the world map: the rings
// under the fighters, the actions' arrows and the swarm's insects drawn by
// their textures' shapes, the fallen lying, and the keys the player
// presses while he chooses (the pause menu, the character screen and the
// inventory beside the battle menu's own use of the menu key).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "DrawnLayout.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/screens/TitleScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/core/Quest.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/world/MapTravel.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "framework/CrtRand.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Program.h"
#include "platform/d3d/DeviceControl.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"

namespace {

// The middle of the battle menu's Flee button.
constexpr int kFleeX = 20 + 4 * 84 + 32, kFleeY = 606 + 32;

class DemoBattleDisplay : public DemoProgram {
protected:
    void Tap(CDVApp& app, CProfiles::EAction action) { Press(app, KeyOf(action)); }

    // A new game, through the gate's door onto the map, where the map's
    // script starts the battle (or, while the elder's quest is open, up into
    // the forest, whose script sends the wolves); frames until the hero may
    // choose (the tutorial closed with the action key, or left open).
    void StartBattle(CDVApp& app, bool wolves = false, bool closeTutorial = true) {
        NewGame(app);
        ASSERT_FALSE(HasFatalFailure());
        // The battle drawn from generators seeded here.
        gRandom.Seed(2);
        crt::srand(2);
        if (wolves) {
            ombric::TGlobalVar* quest = gGame->GetGameProgram()->FindGlobalVariable(demowolves::kQuestVariable);
            ASSERT_NE(nullptr, quest);
            CQuest* taken = gGame->CreateQuest(democonv::kQuestId, democonv::kQuestXp, nullptr);
            taken->Activate();
            quest->value = ombric::PtrSlot(static_cast<ombric::CObjectInterface*>(taken));
        }
        ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
        auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
        ASSERT_NE(nullptr, map);
        if (wolves) {
            map->DrawCriticalDanger();
            ASSERT_TRUE(HoldUntil(app, kUpArrow, 500, [] { return gGame->state == kGameFight; })) << LogText();
        } else {
            map->ForceFight();
            ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
        }
        fight = dynamic_cast<CDVFight*>(gGame->GetFight());
        ASSERT_NE(nullptr, fight);
        ASSERT_TRUE(WaitForChoice(app)) << "phase " << fight->phase << " choosing " << fight->choosing << " ability '"
                                        << Hero()->abilityId << "' idle " << fight->GetTimeline().IsIdle() << " state "
                                        << gGame->state << " left " << Hero()->fightTimeLeft << "\n"
                                        << LogText().substr(LogText().size() > 3000 ? LogText().size() - 3000 : 0);
        // The first choice of a game brings the fight's tutorial, read and closed.
        Frame(app);
        if (closeTutorial) {
            ASSERT_EQ(2, CloseMessages([&] { Tap(app, CProfiles::kAction); }));
        }
        hud = dynamic_cast<CFightHud*>(fight->GetMenu());
        ASSERT_NE(nullptr, hud);
    }
    // The hero may choose an ability.
    bool Choosing() const { return fight->choosing && Hero()->abilityId.empty() && fight->GetTimeline().IsIdle(); }
    // Frames until the hero may choose an ability.
    bool WaitForChoice(CDVApp& app) {
        return FramesUntil(app, 400, [&] { return Choosing(); });
    }
    // From the battle menu's buttons: the first opens the weapon abilities,
    // whose first row is chosen; the target is chosen next.
    void ChooseStrike(CDVApp& app) {
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(hud->HasActiveSubMenu()) << "the weapon abilities";
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(fight->choosingTarget);
    }
    // The second button's spells, whose first is the swarm; the target next.
    void ChooseSwarm(CDVApp& app) {
        Tap(app, CProfiles::kRight);
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(hud->HasActiveSubMenu()) << "the spells";
        Tap(app, CProfiles::kAction);
        ASSERT_TRUE(fight->choosingTarget);
    }
    // The ability chosen against the first enemy still standing; frames until
    // its actions are over (or the fight is decided).
    void Act(CDVApp& app, const std::string& ability) {
        ASSERT_TRUE(WaitForChoice(app)) << ability;
        if (ability == "SWARM")
            ASSERT_NO_FATAL_FAILURE(ChooseSwarm(app));
        else
            ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
        Tap(app, CProfiles::kAction);
        ASSERT_EQ(ability, Hero()->abilityId);
        FramesUntil(app, 500, [&] { return fight->phase >= kPhaseEnding || Choosing(); });
    }
    // Frames into the last of the decided fight's three seconds.
    void LastFrames(CDVApp& app) {
        ASSERT_TRUE(FramesUntil(app, 400, [&] { return fight->phase >= kPhaseEnding; }));
        for (int i = 0; i < int(2.8 / kFrameSeconds) && gGame->state == kGameFight; ++i) Frame(app);
        ASSERT_EQ(kGameFight, gGame->state) << "the fight's last frames";
    }
    // The height of a fighter's highest bone over its feet: low once it lies on the ground.
    static float BodyHeight(CDVCharacter* fighter) {
        std::vector<CSceneNode*> nodes;
        fighter->GetBoneRoot()->GetNodes(GetNodesAll, nodes, nullptr);
        float top = -FLT_MAX;
        for (CSceneNode* node : nodes)
            if (dynamic_cast<CBoneNode*>(node)) top = std::max(top, node->GetTmMat()->_43);
        return top - fighter->pos.z;
    }
    // Whether the fighter's model has played its animation to its end.
    static bool AnimationOver(CDVCharacter* fighter) {
        auto* played = dynamic_cast<CAnimContainer*>(fighter->GetBoneRoot()->GetPhysics());
        return played && played->GetAnimPos() == -1.0;
    }
    // Frames until the fallen fighter's dying animation is over; then whether
    // it lies: its highest bone at most half as high as it stood.
    ::testing::AssertionResult Lies(CDVApp& app, CDVCharacter* fighter, float standing) {
        if (fighter->IsAliveInFight()) return ::testing::AssertionFailure() << fighter->GetId() << " lives";
        FramesUntil(app, 200, [&] { return AnimationOver(fighter); });
        if (fighter->animType != ANIM_FIGHT_DYING)
            return ::testing::AssertionFailure() << fighter->GetId() << " plays animation " << fighter->animType;
        if (!AnimationOver(fighter)) return ::testing::AssertionFailure() << fighter->GetId() << " still dying";
        const float height = BodyHeight(fighter);
        if (height > standing / 2)
            return ::testing::AssertionFailure()
                   << fighter->GetId() << "'s bones at " << height << ", standing at " << standing;
        return ::testing::AssertionSuccess();
    }

    // Where the fighter's body shows on the screen, that high over his feet (the middle by default).
    static POINT OnScreen(const CDVCharacter& fighter, float height = 35.0f) {
        D3DXVECTOR3 at = fighter.GetBoneRoot()->Pos();
        at.z += height;
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, ei.camera->GetViewMatrix(), ei.camera->GetProjMatrix());
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &at, &viewProjection);
        return {LONG((projected.x + 1.0f) * 512.0f), LONG((1.0f - projected.y) * 384.0f)};
    }

    // The pixels a drawing changes on a still frame (shown, then hidden by
    // show(false)), and those of them it turns black.
    TBlackened Blackened(CDVApp& app, const std::function<void(bool)>& show) {
        Frame(app, false);
        const std::vector<uint32_t> shown = BackBuffer(app);
        show(false);
        Frame(app, false);
        const std::vector<uint32_t> hidden = BackBuffer(app);
        show(true);
        return BlackenedPixels(shown, hidden);
    }
    TBlackened Blackened(CDVApp& app, CSceneNode* root) {
        return Blackened(app, [&](bool shown) { Show(root, shown); });
    }

    // The 2D draws of a still frame.
    std::vector<drawnlayout::TDrawn> Drawn(CDVApp& app) {
        dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(ei.pd3dDevice);
        control->ClearDraws();
        control->SetDrawRecordLimit(100000);
        Frame(app, false);
        const std::vector<drawnlayout::TDrawn> drawn = drawnlayout::Drawn2D(control->Draws());
        control->SetDrawRecordLimit(0);
        return drawn;
    }

    // Where the first row of the spell menu's open school shows its name: the
    // text drawn at the row's place (none: nothing there).
    std::optional<drawnlayout::TBox> SpellRowName(CDVApp& app) {
        const CDVFightMenu& menu = hud->Menu();
        const CDVSpellMenuMain& spells = *menu.spellMenu;
        const CWindow& school = *spells.windows[size_t(spells.activeSubMenu)];
        const int rowX = menu.position.x + spells.position.x + school.position.x + school.itemOriginX;
        const int rowY = menu.position.y + spells.position.y + school.position.y + school.itemOriginY;
        for (const drawnlayout::TDrawn& d : Drawn(app))
            if (d.kind == drawnlayout::TDrawn::kText && std::abs(d.box.left - rowX) < 4 && d.box.top >= rowY &&
                d.box.top < rowY + 15)
                return d.box;
        return std::nullopt;
    }

    // The middle of the caption drawn on the open Defend list's row (none:
    // no text there).
    std::optional<POINT> StanceCaption(CDVApp& app, int row) {
        const CDVFightMenu& menu = hud->Menu();
        CWindow& stances = *menu.defenceMenu;
        std::optional<POINT> caption;
        for (const drawnlayout::TDrawn& d : Drawn(app)) {
            const POINT middle{LONG((d.box.left + d.box.right) / 2), LONG((d.box.top + d.box.bottom) / 2)};
            const POINT inList{middle.x - menu.position.x - stances.position.x,
                               middle.y - menu.position.y - stances.position.y};
            if (d.kind == drawnlayout::TDrawn::kText && stances.HitTestObjects(inList, 0) == row) caption = middle;
        }
        return caption;
    }

    // The mouse on the enemy: the width of his line the fight draws lit on
    // the right (the first enemy's, at y 88 over his gauge), 0 when there is
    // none; then the mouse off him, onto the sky above the arena.
    double LitLineWidth(CDVApp& app, const CDVCharacter& enemy) {
        const POINT at = OnScreen(enemy);
        driver.MoveMouse(at.x, at.y);
        double width = 0.0;
        for (const drawnlayout::TDrawn& d : Drawn(app))
            if (d.kind == drawnlayout::TDrawn::kText && d.file.find("light") != std::string::npos &&
                d.box.right > 900.0 && d.box.top > 70.0 && d.box.top < 110.0)
                width = d.box.right - d.box.left;
        driver.MoveMouse(512, 30);
        Frame(app);
        return width;
    }
    // The hero, his HP at 1, strikes the enemies made too strong to fall
    // until one of them fells him; the fight's last frames.
    void Lose(CDVApp& app) {
        for (int32_t i = 0; i < fight->NumEnemies(); ++i) {
            fight->Fighter(i)->SetMaxHP(500);
            fight->Fighter(i)->SetHP(500);
        }
        CDVCharacter* hero = Hero();
        hero->SetHP(1);
        for (int round = 0; round < 8 && hero->IsAliveInFight(); ++round) {
            FramesUntil(app, 400, [&] { return !hero->IsAliveInFight() || Choosing(); });
            if (!hero->IsAliveInFight()) break;
            ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
            Tap(app, CProfiles::kAction);
        }
        ASSERT_FALSE(hero->IsAliveInFight()) << "felled";
        ASSERT_NO_FATAL_FAILURE(LastFrames(app));
    }

    CDVFight* fight = nullptr;
    CFightHud* hud = nullptr;
};

// How many draws the generator has taken since the seed, or -1 when it does
// not stand in the seed's sequence within so many draws.
int DrawsSince(const CSubtractiveRandom& now, uint32_t seed, int most) {
    CSubtractiveRandom from(static_cast<int>(seed));
    for (int taken = 0; taken < most; ++taken, from.Step()) {
        CSubtractiveRandom a = now, b = from;
        if (a.Step() == b.Step() && a.Step() == b.Step() && a.Step() == b.Step()) return taken;
    }
    return -1;
}

// The same for the C run-time's generator, from its next three draws (it is
// seeded anew to give the seed's sequence).
int CrtDrawsSince(uint32_t seed, int most) {
    const int next[] = {crt::rand(), crt::rand(), crt::rand()};
    std::vector<int> sequence;
    crt::srand(seed);
    while (int(sequence.size()) < most + 3) sequence.push_back(crt::rand());
    for (int taken = 0; taken < most; ++taken)
        if (std::equal(std::begin(next), std::end(next), sequence.begin() + taken)) return taken;
    return -1;
}

// The program's random numbers come from the driver's seed, run after run:
// what the game draws before a test seeds the generators itself (before a
// battle) leaves the same draws to come after it, and the fighters' first
// turns come in the same order every run.
TEST_F(DemoBattleDisplay, TheProgramsRandomNumbersComeFromTheDriversSeed) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(NewGame(app));
                  constexpr int kMost = 100000;
                  EXPECT_GE(DrawsSince(gRandom, demoplay::CDemoDriver::kRandomSeed, kMost), 0);
                  EXPECT_GE(CrtDrawsSince(demoplay::CDemoDriver::kRandomSeed, kMost), 0) << "since the new game";
              }));
}

// A ring is drawn where its texture is: it blackens no pixel of the frame
// (the texture's clear part drawn opaque). The blue ring lies under the
// hero while he chooses an ability, the red one under the target he chooses.
TEST_F(DemoBattleDisplay, TheRingsUnderTheFightersShowOnlyTheirRing) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  const auto ringSeen = [&](CSceneNode* ring, const char* which) {
                      SCOPED_TRACE(which);
                      ASSERT_NE(nullptr, ring);
                      const TBlackened drawn = Blackened(app, ring);
                      EXPECT_GT(drawn.changed, 100u) << "the ring is drawn";
                      EXPECT_EQ(0u, drawn.black) << "of " << drawn.changed << " pixels changed";
                  };
                  ringSeen(fight->display.blueSelector, "blue, the hero choosing");
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  ASSERT_FALSE(fight->display.redSelectors.empty());
                  ringSeen(fight->display.redSelectors[0], "red, the target");
              }));
}

// The arrow from the hero to the target of his strike and the insects of his
// swarm are drawn by their textures' shapes: neither blackens a pixel around
// them.
TEST_F(DemoBattleDisplay, TheActionsArrowAndTheSwarmsInsectsShowOnlyTheirPictures) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("STRIKE", Hero()->abilityId);
                  // The arrow goes while the hero has no target.
                  const int32_t target = Hero()->abilityTarget;
                  ASSERT_GE(target, 0);
                  const TBlackened arrow =
                      Blackened(app, [&](bool shown) { Hero()->abilityTarget = shown ? target : -1; });
                  EXPECT_GT(arrow.changed, 100u) << "the arrow is drawn";
                  EXPECT_EQ(0u, arrow.black) << "of " << arrow.changed << " pixels the arrow changed";
                  FramesUntil(app, 500, [&] { return fight->phase >= kPhaseEnding || Choosing(); });

                  ASSERT_NO_FATAL_FAILURE(ChooseSwarm(app));
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("SWARM", Hero()->abilityId);
                  // The insects once a good many of them fly round the foe.
                  CInsectParticleNode* insects = nullptr;
                  ASSERT_TRUE(FramesUntil(app, 300, [&] {
                      std::vector<CSceneNode*> nodes;
                      fight->GetArenaRoot()->GetNodes(GetNodesAll, nodes, nullptr);
                      for (CSceneNode* node : nodes)
                          if (auto* swarm = dynamic_cast<CInsectParticleNode*>(node)) insects = swarm;
                      return insects && insects->GetParticleNum() >= 20;
                  }));
                  const TBlackened swarm = Blackened(app, insects);
                  EXPECT_GT(swarm.changed, 100u) << "the insects are drawn";
                  EXPECT_LT(swarm.black, swarm.changed / 20) << "of " << swarm.changed << " pixels the insects changed";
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

                  // A stance clicked is chosen as well, and the list closes.
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ(CDVFightMenu::kDefence, menu.activeSubMenu);
                  const int clicked = chosen == 0 ? 1 : 0;
                  const std::optional<POINT> caption = StanceCaption(app, clicked);
                  ASSERT_TRUE(caption) << "no caption on the stance's row";
                  Click(app, caption->x, caption->y);
                  EXPECT_DOUBLE_EQ(1.0 - clicked / 4.0, Hero()->bezecUtok);
                  EXPECT_FALSE(menu.HasActiveSubMenu()) << "the stances closed by the click";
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
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app, false, false));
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

// A click on the enemy, with either button and at any height of his body,
// opens his list at the mouse: its panel wholly on the screen and clear of
// the battle menu's panel, and each text it brings on its panel or the
// description's.
TEST_F(DemoBattleDisplay, AnEnemyClickedAtAnyHeightOpensHisListOnTheScreen) {
    using drawnlayout::TDrawn;
    EXPECT_EQ(
        0, RunProgram([&](CDVApp& app) {
            ASSERT_NO_FATAL_FAILURE(StartBattle(app));
            CDVCharacter* bandit = fight->Fighter(0);
            ASSERT_NE(nullptr, bandit);
            CDVFightMenu& menu = hud->Menu();
            const double hudTop = menu.position.y + menu.textureOffset.y;
            const auto same = [](const TDrawn& a, const TDrawn& b) {
                return a.kind == b.kind && a.file == b.file && a.box.left == b.box.left && a.box.top == b.box.top &&
                       a.box.right == b.box.right && a.box.bottom == b.box.bottom;
            };
            for (const int32_t button : {int32_t(WM_LBUTTONDOWN), int32_t(WM_RBUTTONDOWN)}) {
                const bool spells = button == WM_RBUTTONDOWN;
                const char* const panelFile = spells ? "spell_list" : "battle_list";
                for (const float height : {12.0f, 35.0f, 58.0f}) {
                    const POINT at = OnScreen(*bandit, height);
                    SCOPED_TRACE(::testing::Message()
                                 << (spells ? "right" : "left") << " click at " << at.x << ", " << at.y);
                    driver.MoveMouse(at.x, at.y);
                    const std::vector<TDrawn> before = Drawn(app);
                    app.QueueMouseEvent({button, at.x, at.y});
                    app.QueueMouseEvent({button + 1, at.x, at.y});
                    Frame(app);
                    ASSERT_TRUE(hud->HasActiveSubMenu());
                    ASSERT_TRUE(hud->ActiveSubMenuMoved());
                    ASSERT_EQ(spells ? CDVFightMenu::kSpells : CDVFightMenu::kActions, menu.activeSubMenu);
                    const std::vector<TDrawn> after = Drawn(app);
                    // What the list brought: its panel (and the description's), and its texts.
                    std::vector<TDrawn> panels, texts;
                    for (const TDrawn& d : after) {
                        if (std::any_of(before.begin(), before.end(), [&](const TDrawn& b) { return same(b, d); }))
                            continue;
                        (d.kind == TDrawn::kText ? texts : panels).push_back(d);
                    }
                    const auto panel = [&](const char* file) {
                        const auto found = std::find_if(panels.begin(), panels.end(), [&](const TDrawn& d) {
                            return d.file.find(file) != std::string::npos &&
                                   d.file.find(file + std::string("_")) == std::string::npos;
                        });
                        return found == panels.end() ? std::optional<drawnlayout::TBox>() : found->box;
                    };
                    const std::optional<drawnlayout::TBox> list = panel(panelFile);
                    const std::optional<drawnlayout::TBox> description = panel("desc_panel");
                    ASSERT_TRUE(list) << "the list's panel drawn";
                    EXPECT_GE(list->left, 0.0) << *list;
                    EXPECT_GE(list->top, 0.0) << *list;
                    EXPECT_LE(list->right, drawnlayout::kFrameWidth) << *list;
                    EXPECT_LE(list->bottom, hudTop) << *list << " over the battle menu";
                    // Each text on the list's panel or the description's (a spell's row
                    // reaches two texels past the list's edge).
                    const auto holds = [](const drawnlayout::TBox& outer, const drawnlayout::TBox& inner) {
                        return inner.left >= outer.left - 3 && inner.top >= outer.top - 3 &&
                               inner.right <= outer.right + 3 && inner.bottom <= outer.bottom + 3;
                    };
                    EXPECT_FALSE(texts.empty()) << "the list's rows";
                    for (const TDrawn& text : texts)
                        EXPECT_TRUE(holds(*list, text.box) || (description && holds(*description, text.box)))
                            << "text " << text.box << " off the list's panel " << *list;
                    Tap(app, CProfiles::kCancel);
                    if (hud->HasActiveSubMenu()) Tap(app, CProfiles::kCancel);
                    ASSERT_FALSE(hud->HasActiveSubMenu());
                }
            }
        }));
}

// A battle menu whose panel's picture lies higher (as a layout may place
// it) leaves less room above it than the enemy's list needs: the list opens
// from the screen's top, wholly on the screen, not above it.
TEST_F(DemoBattleDisplay, AListTallerThanTheRoomAboveTheBattleMenuOpensFromTheScreensTop) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVFightMenu& menu = hud->Menu();
                  const POINT at = OnScreen(*fight->Fighter(0));
                  // The list at the enemy as the demo's layout has it: its height.
                  Click(app, at.x, at.y);
                  ASSERT_TRUE(hud->HasActiveSubMenu());
                  const int height = menu.actionSelection->texture.displaySize[1];
                  Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(hud->HasActiveSubMenu());
                  // The panel's picture 40 pixels less below the screen's top than the list is high.
                  menu.textureOffset.y = height - 40 - menu.position.y;
                  ASSERT_FALSE(hud->Covers(at)) << "the enemy at " << at.x << ", " << at.y << " behind the panel";
                  Click(app, at.x, at.y);
                  ASSERT_TRUE(hud->HasActiveSubMenu());
                  ASSERT_EQ(CDVFightMenu::kActions, menu.activeSubMenu);
                  std::optional<drawnlayout::TBox> list;
                  for (const drawnlayout::TDrawn& d : Drawn(app))
                      if (d.kind != drawnlayout::TDrawn::kText && d.file.find("battle_list") != std::string::npos &&
                          d.file.find("battle_list_") == std::string::npos)
                          list = d.box;
                  ASSERT_TRUE(list) << "the list's panel drawn";
                  // (Quads lie half a texel up and left of their pixels.)
                  EXPECT_GE(list->top, -0.5) << *list;
                  EXPECT_GE(list->left, -0.5) << *list;
                  EXPECT_LE(list->bottom, drawnlayout::kFrameHeight) << *list;
                  EXPECT_NEAR(height, list->bottom - list->top, 1.0) << "the whole list";
              }));
}

// The hero's spells opened at the enemy by a right click: the left button on
// a row, where its name shows, chooses that spell against him as the action
// key does; a click on the list beside the rows chooses nothing.
TEST_F(DemoBattleDisplay, ASpellsRowClickedInTheListAtTheEnemyIsChosenAsByTheActionKey) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVCharacter* bandit = fight->Fighter(0);
                  ASSERT_NE(nullptr, bandit);
                  CDVFightMenu& menu = hud->Menu();
                  CDVSpellMenuMain& spells = *menu.spellMenu;
                  for (const bool byClick : {false, true}) {
                      SCOPED_TRACE(byClick ? "its row clicked" : "the action key");
                      ASSERT_TRUE(FramesUntil(app, 500, [&] { return Choosing(); }));
                      // Each way from the same start: no list open (whatever a failed
                      // way left), both standing, the swarm's charges whole.
                      for (int i = 0; i < 2 && hud->HasActiveSubMenu(); ++i) Tap(app, CProfiles::kCancel);
                      ASSERT_FALSE(hud->HasActiveSubMenu());
                      Hero()->SetHP(Hero()->GetMaxHP());
                      bandit->SetHP(bandit->GetMaxHP());
                      TAbilityEntry* swarm = Hero()->FindAbility("SWARM");
                      ASSERT_NE(nullptr, swarm);
                      swarm->remaining = swarm->total;
                      hud->Refresh();

                      const POINT enemy = OnScreen(*bandit);
                      driver.MoveMouse(enemy.x, enemy.y);
                      app.QueueMouseEvent({WM_RBUTTONDOWN, enemy.x, enemy.y});
                      app.QueueMouseEvent({WM_RBUTTONUP, enemy.x, enemy.y});
                      Frame(app);
                      ASSERT_EQ(CDVFightMenu::kSpells, menu.activeSubMenu);
                      ASSERT_TRUE(hud->ActiveSubMenuMoved()) << "his spells at the mouse";
                      ASSERT_TRUE(spells.HasActiveSubMenu());
                      const CWindow& school = *spells.windows[size_t(spells.activeSubMenu)];
                      ASSERT_EQ(1u, school.dynamics.size()) << "the swarm alone";
                      if (byClick) {
                          const std::optional<drawnlayout::TBox> name = SpellRowName(app);
                          ASSERT_TRUE(name) << "no text at the row's place";
                          const POINT row{LONG((name->left + name->right) / 2), LONG((name->top + name->bottom) / 2)};
                          // Where a second row would be.
                          Click(app, row.x, row.y + school.itemStepY);
                          EXPECT_EQ("", Hero()->abilityId);
                          ASSERT_EQ(CDVFightMenu::kSpells, menu.activeSubMenu) << "the list stays open";
                          Click(app, row.x, row.y);
                      } else {
                          Tap(app, CProfiles::kAction);
                      }
                      EXPECT_EQ("SWARM", Hero()->abilityId);
                      EXPECT_EQ(0, Hero()->abilityTarget);
                      EXPECT_FALSE(hud->HasActiveSubMenu());
                  }
              }));
}

// The spells opened from their button lie over the bandit: a click on the
// swarm's row there chooses the spell and leads on to the choice of its
// target, as the action key does; the bandit behind the row gets no list of
// his own, which would take the spell at him at once.
TEST_F(DemoBattleDisplay, ASpellsRowClickedOverTheEnemyLeadsToTheTargetChoice) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVCharacter* bandit = fight->Fighter(0);
                  ASSERT_NE(nullptr, bandit);
                  CDVFightMenu& menu = hud->Menu();
                  CDVSpellMenuMain& spells = *menu.spellMenu;
                  Tap(app, CProfiles::kRight);
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ(CDVFightMenu::kSpells, menu.activeSubMenu);
                  ASSERT_FALSE(hud->ActiveSubMenuMoved());
                  ASSERT_TRUE(spells.HasActiveSubMenu());
                  const CWindow& school = *spells.windows[size_t(spells.activeSubMenu)];
                  ASSERT_EQ(1u, school.dynamics.size()) << "the swarm alone";
                  const std::optional<drawnlayout::TBox> name = SpellRowName(app);
                  ASSERT_TRUE(name) << "no text at the row's place";
                  // The row's lines (its name, its charges and speed) keep inside the list.
                  std::vector<drawnlayout::TDrawn> rowLines = Drawn(app);
                  std::erase_if(rowLines, [&](const drawnlayout::TDrawn& d) {
                      return d.kind == drawnlayout::TDrawn::kText && std::abs(d.box.left - name->left) >= 4;
                  });
                  for (const std::string& fault : drawnlayout::CaptionFaults(rowLines)) ADD_FAILURE() << fault;
                  // The point of the row nearest the bandit's body, which it covers.
                  const POINT enemy = OnScreen(*bandit);
                  const POINT row{std::clamp<LONG>(enemy.x, LONG(name->left), LONG(name->right) - 1),
                                  LONG((name->top + name->bottom) / 2)};
                  ASSERT_LT(std::abs(row.x - enemy.x), 20) << "the row lies over the bandit";
                  ASSERT_LT(std::abs(row.y - enemy.y), 60) << "the row lies over the bandit";
                  ASSERT_TRUE(hud->Covers(row));

                  Click(app, row.x, row.y);
                  EXPECT_TRUE(fight->choosingTarget) << "on to the target";
                  EXPECT_EQ("", Hero()->abilityId) << "nothing taken yet";
                  EXPECT_FALSE(hud->ActiveSubMenuMoved()) << "no list at the bandit";
                  Tap(app, CProfiles::kAction);
                  EXPECT_EQ("SWARM", Hero()->abilityId);
                  EXPECT_EQ(0, Hero()->abilityTarget);
              }));
}

// The fighter under the mouse is named in the top left corner, his line on
// the right drawn lit, while the mouse is on him: a list opened at the enemy
// and closed after the mouse left him over it leaves nobody named.
TEST_F(DemoBattleDisplay, TheEnemyIsNamedOnlyWhileTheMouseIsOnHim) {
    using drawnlayout::TDrawn;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  // A text of the info panel, at (0, 90) and below.
                  const auto named = [&] {
                      const std::vector<TDrawn> drawn = Drawn(app);
                      return std::any_of(drawn.begin(), drawn.end(), [](const TDrawn& d) {
                          return d.kind == TDrawn::kText && d.box.left < 10.0 && d.box.top > 80.0 && d.box.top < 130.0;
                      });
                  };
                  EXPECT_FALSE(named()) << "the mouse on nobody";
                  const POINT at = OnScreen(*fight->Fighter(0));
                  driver.MoveMouse(at.x, at.y);
                  EXPECT_TRUE(named()) << "the mouse on the bandit";
                  Click(app, at.x, at.y);
                  ASSERT_TRUE(hud->HasActiveSubMenu());
                  // Off him, onto the sky above the arena.
                  driver.MoveMouse(512, 30);
                  Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(hud->HasActiveSubMenu());
                  EXPECT_FALSE(named()) << "the mouse left him";
              }));
}

// The fighters stand on guard, each his sword toward the other; a blow is
// struck from before its target, the striker run up to him, and the striker
// walks back to his place.
TEST_F(DemoBattleDisplay, TheFightersHoldTheirSwordsTowardEachOtherAndStrikeFromCloseBy) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVCharacter* hero = Hero();
                  CDVCharacter* bandit = fight->Fighter(0);
                  ASSERT_NE(nullptr, bandit);
                  for (auto [fighter, foe] : {std::pair{hero, bandit}, {bandit, hero}}) {
                      SCOPED_TRACE(fighter->GetId());
                      std::vector<CSceneNode*> nodes;
                      fighter->GetBoneRoot()->GetNodes(GetNodesAll, nodes, nullptr);
                      const auto hand = std::find_if(nodes.begin(), nodes.end(),
                                                     [](CSceneNode* node) { return node->GetName() == "ruka_P"; });
                      ASSERT_NE(nodes.end(), hand);
                      // The sword hangs along the hand's -z.
                      const D3DXMATRIX& m = *(*hand)->GetTmMat();
                      D3DXVECTOR2 blade(-m._31, -m._32),
                          toFoe(foe->pos.x - fighter->pos.x, foe->pos.y - fighter->pos.y);
                      D3DXVec2Normalize(&blade, &blade);
                      D3DXVec2Normalize(&toFoe, &toFoe);
                      EXPECT_GT(D3DXVec2Dot(&blade, &toFoe), 0.7f) << "the sword toward the foe";
                      EXPECT_GT(-m._33, -0.5f) << "the sword not hanging down";
                  }
                  const D3DXVECTOR3 place = hero->pos;
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("STRIKE", Hero()->abilityId);
                  // Each wound dealt, and how far apart the two stood then.
                  int wounds = 0;
                  float farthest = 0.0f;
                  int32_t hp[2] = {hero->stats[3], bandit->stats[3]};
                  FramesUntil(app, 500, [&] {
                      const int32_t now[2] = {hero->stats[3], bandit->stats[3]};
                      if (now[0] != hp[0] || now[1] != hp[1]) {
                          ++wounds;
                          const D3DXVECTOR3 apart = hero->pos - bandit->pos;
                          farthest = std::max(farthest, std::hypot(apart.x, apart.y));
                      }
                      hp[0] = now[0], hp[1] = now[1];
                      return fight->phase >= kPhaseEnding || Choosing();
                  });
                  EXPECT_GE(wounds, 1);
                  EXPECT_LT(farthest, 2.0f * (hero->collisionRadius + bandit->collisionRadius) + 10.0f)
                      << "a blow struck from afar";
                  if (hero->IsAliveInFight()) {
                      EXPECT_LT(std::hypot(hero->pos.x - place.x, hero->pos.y - place.y), 1.0f) << "back at his place";
                  }
              }));
}

// The hero's next choice is offered while his strike plays; a strike chosen
// then is his when the blow has landed, and he strikes again.
TEST_F(DemoBattleDisplay, AStrikeChosenWhileTheLastOnePlaysIsKeptWhenTheBlowLands) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  CDVCharacter* hero = Hero();
                  CDVCharacter* bandit = fight->Fighter(0);
                  ASSERT_NE(nullptr, bandit);
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("STRIKE", hero->abilityId);
                  const int32_t whole = bandit->stats[3];
                  // His strike under way, and the menu his again.
                  ASSERT_TRUE(FramesUntil(app, 500, [&] {
                      return !fight->GetTimeline().IsIdle() && fight->choosing && hero->abilityId.empty();
                  }));
                  ASSERT_EQ(whole, bandit->stats[3]) << "chosen before the blow lands";
                  ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("STRIKE", hero->abilityId);
                  const int32_t target = hero->abilityTarget;
                  ASSERT_TRUE(FramesUntil(app, 500, [&] { return bandit->stats[3] != whole; })) << "the first blow";
                  ASSERT_TRUE(FramesUntil(app, 500, [&] { return fight->GetTimeline().IsIdle(); }));
                  EXPECT_EQ("STRIKE", hero->abilityId) << "the choice made while the strike played";
                  EXPECT_EQ(target, hero->abilityTarget);
                  const int32_t once = bandit->stats[3];
                  EXPECT_TRUE(FramesUntil(app, 800, [&] {
                      return bandit->stats[3] != once || !bandit->IsAliveInFight() || fight->phase >= kPhaseEnding;
                  })) << "the second strike";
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

// A wolf felled by the strike and the other by the swarm: each plays its
// dying animation and lies on the ground from its end until the fight is
// over, while the one alive stands; the winner stands too.
TEST_F(DemoBattleDisplay, WolvesKilledByTheStrikeAndTheSwarmFallAndStayDown) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app, true));
                  ASSERT_EQ(demowolves::kPackSize, fight->NumEnemies());
                  CDVCharacter* first = fight->Fighter(0);
                  CDVCharacter* second = fight->Fighter(1);
                  const float standing = BodyHeight(first);
                  ASSERT_GT(standing, 5.0f);
                  Hero()->SetHP(Hero()->GetMaxHP());

                  ASSERT_NO_FATAL_FAILURE(Act(app, "STRIKE"));
                  ASSERT_TRUE(Lies(app, first, standing)) << "struck";
                  ASSERT_TRUE(second->IsAliveInFight());
                  EXPECT_GT(BodyHeight(second), standing * 0.75f) << "the living wolf stands";

                  ASSERT_NO_FATAL_FAILURE(Act(app, "SWARM"));
                  ASSERT_TRUE(Lies(app, second, standing)) << "stung";
                  ASSERT_NO_FATAL_FAILURE(LastFrames(app));
                  EXPECT_EQ(kResultWin, fight->result);
                  for (CDVCharacter* wolf : {first, second})
                      EXPECT_LT(BodyHeight(wolf), standing / 2) << wolf->GetId() << " down at the fight's end";
                  EXPECT_GT(BodyHeight(Hero()), BodyHeight(first) * 2) << "the hero stands";
              }));
    EXPECT_EQ(std::string::npos, LogText().find("rror")) << LogText();
}

// The hero bitten to death by a wolf he could not fell falls and lies until
// the fight is over; then the game over: its picture over the whole screen
// and its words on their panel, for two seconds, then the title.
TEST_F(DemoBattleDisplay, TheHeroBittenToDeathFallsAndTheGameIsOver) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app, true));
                  for (int32_t i = 0; i < fight->NumEnemies(); ++i) {
                      fight->Fighter(i)->SetMaxHP(500);
                      fight->Fighter(i)->SetHP(500);
                  }
                  CDVCharacter* hero = Hero();
                  const float standing = BodyHeight(hero);
                  hero->SetHP(1);
                  // The strike until a wolf's bite is the end of him.
                  for (int round = 0; round < 8 && hero->IsAliveInFight(); ++round) {
                      FramesUntil(app, 400, [&] { return !hero->IsAliveInFight() || Choosing(); });
                      if (!hero->IsAliveInFight()) break;
                      ASSERT_NO_FATAL_FAILURE(ChooseStrike(app));
                      Tap(app, CProfiles::kAction);
                  }
                  ASSERT_FALSE(hero->IsAliveInFight()) << "bitten";
                  ASSERT_TRUE(Lies(app, hero, standing));
                  ASSERT_NO_FATAL_FAILURE(LastFrames(app));
                  EXPECT_EQ(kResultLoss, fight->result);
                  EXPECT_LT(BodyHeight(hero), standing / 2) << "down at the fight's end";

                  ASSERT_TRUE(FramesUntil(app, 200, [] { return gGame->state == kGameOver; }));
                  const std::vector<drawnlayout::TDrawn> drawn = Drawn(app);
                  for (const std::string& fault : drawnlayout::LayoutFaults(drawn)) ADD_FAILURE() << fault;
                  for (const std::string& fault : drawnlayout::CaptionFaults(drawn)) ADD_FAILURE() << fault;
                  const auto picture = [&](const char* file) {
                      return std::find_if(drawn.begin(), drawn.end(), [&](const drawnlayout::TDrawn& d) {
                          return d.file.find(file) != std::string::npos;
                      });
                  };
                  const auto back = picture("game_over_back"), panel = picture("game_over_panel");
                  ASSERT_NE(drawn.end(), back) << "the game over's picture";
                  EXPECT_LE(back->box.left, 0.0);
                  EXPECT_LE(back->box.top, 0.0);
                  EXPECT_GE(back->box.right, drawnlayout::kFrameWidth - 1.0);
                  EXPECT_GE(back->box.bottom, drawnlayout::kFrameHeight - 1.0);
                  ASSERT_NE(drawn.end(), panel) << "the game over's panel";
                  const auto onPanel = [&](const drawnlayout::TDrawn& d) {
                      return d.kind == drawnlayout::TDrawn::kText && d.box.left >= panel->box.left &&
                             d.box.right <= panel->box.right && d.box.top >= panel->box.top &&
                             d.box.bottom <= panel->box.bottom;
                  };
                  EXPECT_GE(std::count_if(drawn.begin(), drawn.end(), onPanel), 2) << "its two lines";
                  // Shown for its two seconds, then the title.
                  int frames = 0;
                  while (frames < 200 && app.state != kAppTitle) {
                      Frame(app);
                      ++frames;
                  }
                  EXPECT_EQ(kAppTitle, app.state);
                  EXPECT_GE(frames * kFrameSeconds, 1.9) << frames << " frames";
                  EXPECT_LE(frames * kFrameSeconds, 2.6) << frames << " frames";
              }));
    EXPECT_EQ(std::string::npos, LogText().find("rror")) << LogText();
}

// Two games in one run: in the first a fight won for a level-up, whose
// screen shows, and a fight lost for the game over; the second begins with
// the elder's talk and a look at its quest in the inventory, then back
// through the gate onto the map. The enemy's line drawn lit while the mouse
// is on him has one size in each of the fights (the inventory's tabs light
// up in the same font at three quarters of its size).
TEST_F(DemoBattleDisplay, TheHoveredEnemysLineKeepsItsSizeFromGameToGame) {
    std::vector<double> widths;
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_NO_FATAL_FAILURE(StartBattle(app));
                  widths.push_back(LitLineWidth(app, *fight->Fighter(0)));
                  // Won: the level-up's screen, its first button in focus, then closed.
                  fight->Fighter(0)->SetHP(1);
                  ASSERT_NO_FATAL_FAILURE(Act(app, "STRIKE"));
                  ASSERT_TRUE(FramesUntil(app, 400, [] { return gGame->state == kGameMap; })) << LogText();
                  ASSERT_TRUE(gGame->IsScreenOpen(kScreenProperties)) << "the level-up";
                  for (int i = 0; i < 10; ++i) Frame(app);
                  Tap(app, CProfiles::kAction);  // its point on strength
                  Tap(app, CProfiles::kCancel);
                  ASSERT_FALSE(gGame->IsScreenOpen(kScreenProperties));

                  // The game's next fight, lost: the game over, then the title.
                  dynamic_cast<CDVMap*>(gGame->GetMap())->ForceFight();
                  ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
                  fight = dynamic_cast<CDVFight*>(gGame->GetFight());
                  hud = dynamic_cast<CFightHud*>(fight->GetMenu());
                  ASSERT_TRUE(WaitForChoice(app));
                  widths.push_back(LitLineWidth(app, *fight->Fighter(0)));
                  ASSERT_NO_FATAL_FAILURE(Lose(app));
                  ASSERT_TRUE(FramesUntil(app, 200, [] { return gGame->state == kGameOver; }));
                  ASSERT_TRUE(FramesUntil(app, 200, [&] { return app.state == kAppTitle && GetTitleScreen(); }));

                  // The second game: the elder's talk (its answers lit under the mouse).
                  ASSERT_NO_FATAL_FAILURE(NewGameBeforeTheElder(app));
                  Press(app, kEnterKey);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return Talking(); }));
                  for (int i = 0; i < 20; ++i) Frame(app);
                  Press(app, kEnterKey);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return ElderNode() == democonv::kElderGreeting; }));
                  for (int i = 0; i < 20; ++i) Frame(app);
                  const CDynamicObject* accept = TalkWindow()->dynamics[0];
                  Click(app, TalkWindow()->position.x + accept->position.x + 30,
                        TalkWindow()->position.y + accept->position.y + 8);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return ElderNode() == democonv::kElderAccept; }));
                  for (int i = 0; i < 20; ++i) Frame(app);
                  Press(app, kEnterKey);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return !Talking(); }));
                  for (int i = 0; i < 10; ++i) Frame(app);
                  // The quest it gave in the inventory, whose tabs light up in turn.
                  Tap(app, CProfiles::kInventory);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
                  for (int i = 0; i < 5; ++i) Frame(app);
                  for (int i = 0; i < 3; ++i) Tap(app, CProfiles::kRight);
                  Tap(app, CProfiles::kInventory);
                  ASSERT_TRUE(FramesUntil(app, 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));
                  for (int i = 0; i < 5; ++i) Frame(app);
                  // Back through the gate and onto the map, into a fight.
                  ASSERT_TRUE(driver.Walk(kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= -40; }));
                  ASSERT_TRUE(driver.Walk(kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= 0; }));
                  ASSERT_TRUE(HoldUntil(app, kDownArrow, 300,
                                        [] { return demoplay::CDemoDriver::ZoneId() == demoworld::kFirstZone; }))
                      << "the hero at " << Hero()->pos.x << ", " << Hero()->pos.y;
                  for (int i = 0; i < 10; ++i) Frame(app);
                  ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
                  dynamic_cast<CDVMap*>(gGame->GetMap())->ForceFight();
                  ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
                  fight = dynamic_cast<CDVFight*>(gGame->GetFight());
                  ASSERT_TRUE(WaitForChoice(app));
                  Frame(app);
                  ASSERT_EQ(2, CloseMessages([&] { Tap(app, CProfiles::kAction); })) << "the new game's tutorial";
                  widths.push_back(LitLineWidth(app, *fight->Fighter(0)));
              }));
    ASSERT_EQ(3u, widths.size());
    EXPECT_GT(widths[0], 100.0) << "the first fight's lit line";
    EXPECT_EQ(widths[0], widths[1]) << "after the level-up";
    EXPECT_EQ(widths[0], widths[2]) << "in the next game, after the game over, the talk and the inventory";
    EXPECT_EQ(std::string::npos, LogText().find("rror")) << LogText();
}

}  // namespace
