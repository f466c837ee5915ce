// The program on the demo data in a battle begun on the world map: the rings
// under the fighters drawn by their texture's shape.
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
#include "Game/screens/FightMenu.h"
#include "Game/world/MapTravel.h"
#include "engine3D/nodes/SceneNode.h"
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
        hud = dynamic_cast<CFightHud*>(fight->GetMenu());
        ASSERT_NE(nullptr, hud);
    }
    // Frames until the hero may choose an ability.
    bool WaitForChoice(CDVApp& app) {
        return FramesUntil(app, 400, [&] {
            return fight->choosing && Hero()->abilityId.empty() && fight->GetTimeline().IsIdle();
        });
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
            const auto dark = [](uint32_t p) { return (p >> 16 & 0xFF) < 24 && (p >> 8 & 0xFF) < 24 && (p & 0xFF) < 24; };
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

}  // namespace
