// The program on the demo data in a long battle against the bandit, begun on
// the world map: the action key pressed three times every 50 frames (the
// weapon list, the strike, the target), for as many frames as
// DV_LONG_FIGHT_FRAMES says (a short run by default), the battle drawn from
// generators seeded by DV_LONG_FIGHT_SEED. Held, the fighters' hit points are
// made whole whenever the hero may choose, so the battle lasts all the frames;
// played out, the battle is won and the game goes on on the map with the same
// keys (the level-up's screen open). A long run, in the build's tests/tools:
//   DV_LONG_FIGHT_FRAMES=3000 DV_LONG_FIGHT_SEED=7 ./test_demodata_gl --gtest_filter='DemoLongFight*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/fight/Fight.h"
#include "Game/world/MapTravel.h"
#include "framework/CrtRand.h"
#include "framework/SubtractiveRandom.h"

namespace {

int FromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

class DemoLongFightDisplay : public DemoProgram {
protected:
    static constexpr int kPeriod = 50, kPresses = 3;

    // A new game, onto the map, where the map's script starts the battle.
    void StartBattle(CDVApp& app, unsigned seed) {
        NewGame(app);
        ASSERT_FALSE(HasFatalFailure());
        gRandom.Seed(static_cast<int32_t>(seed));
        crt::srand(seed);
        ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
        auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
        ASSERT_NE(nullptr, map);
        map->ForceFight();
        ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
    }
    // Both sides' hit points whole while the hero may choose.
    static void MakeWhole(CDVFight* fight) {
        if (!fight || fight->phase >= kPhaseEnding || !fight->choosing) return;
        for (int32_t i = 0; i < fight->NumFighters(); ++i)
            if (CDVCharacter* fighter = fight->Fighter(i); fighter && fighter->IsAliveInFight())
                fighter->SetHP(fighter->GetMaxHP());
    }

    // The battle with the action key pressed three times every 50 frames,
    // for the frames DV_LONG_FIGHT_FRAMES says (or the default).
    void Play(bool held, int defaultFrames) {
        const int frames = FromEnvironment("DV_LONG_FIGHT_FRAMES", defaultFrames);
        const unsigned seed = static_cast<unsigned>(FromEnvironment("DV_LONG_FIGHT_SEED", 2));
        int strikes = 0;
        // Where the battle stood at the end, for a battle that stopped.
        std::string stood;
        EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                      ASSERT_NO_FATAL_FAILURE(StartBattle(app, seed));
                      auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
                      ASSERT_NE(nullptr, fight);
                      CDVCharacter* hero = Hero();
                      ASSERT_NE(nullptr, hero);
                      std::string last;
                      for (int frame = 0; frame < frames;) {
                          if (held && gGame->state == kGameFight) MakeWhole(fight);
                          if (frame % kPeriod == 0) {
                              for (int press = 0; press < kPresses; ++press) Press(app, kEnterKey);
                              frame += 2 * kPresses;
                          } else {
                              Frame(app);
                              ++frame;
                          }
                          // Each strike the hero prepares, counted once.
                          const std::string prepared = gGame->state == kGameFight ? hero->abilityId : "";
                          if (prepared == "STRIKE" && last != prepared) ++strikes;
                          last = prepared;
                      }
                      if (gGame->state == kGameFight)
                          stood = "phase " + std::to_string(fight->phase) + ", choosing " +
                                  std::to_string(fight->choosing) + ", target " +
                                  std::to_string(fight->choosingTarget) + ", hero's ability '" + hero->abilityId +
                                  "' with " + std::to_string(hero->fightTimeLeft) + " s left, timeline " +
                                  (fight->GetTimeline().IsIdle() ? "idle" : "busy") + ", menu " +
                                  (fight->MenuHasSelection() ? "with a list" : "without a list");
                      if (held) {
                          EXPECT_EQ(kGameFight, gGame->state) << "the held battle lasts";
                          EXPECT_LT(fight->phase, kPhaseEnding);
                      } else if (frames >= 1000) {
                          EXPECT_EQ(kGameMap, gGame->state) << "the battle is won";
                      }
                  }));
        // A strike about every 400 frames at the least (his gauge, the run up, the
        // blow and the walk back, then the bandit's turn), after the first 400,
        // which can go to the start's delay, the bandit's first turn and the
        // tutorial's two steps.
        EXPECT_GE(strikes, held ? std::max(1, (frames - 400) / 400) : 1)
            << "the hero strikes round after round; the battle's end: " << stood;
        EXPECT_EQ(std::vector<std::string>{}, driver.LogErrors());
    }
};

TEST_F(DemoLongFightDisplay, TheHeldBattleGoesOnRoundAfterRoundWithTheActionKey) { Play(true, 400); }

// The battle won and the game on the map after it, the level-up's screen
// open, with the same keys: by hand (--gtest_also_run_disabled_tests).
TEST_F(DemoLongFightDisplay, DISABLED_TheBattlePlayedOutAndTheGameAfterItWithTheActionKey) { Play(false, 3000); }

}  // namespace
