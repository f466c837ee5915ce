/*
 * Checks the fight's timed actions as they run on its timeline: moves toward a target, the walk
 * back to a fighter's place, the scripted damage step, escaping the battle, and how creators and
 * running actions react to fighters outside the battle. Each test creates an action through the
 * fight, which returns an id. The fixture hands that action to the timeline at a start time, and
 * the test then drives the timeline with explicit Update times. The expected positions assume
 * walking at 284 units per second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FightFixture.h"
#include "Game/fight/FightActions.h"
#include "engine3D/core/eng_interface.h"
#include "libs/ombric/Errors.h"

namespace fighttest {
namespace {

class FightActionTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        Begin({"WOLF", "BEAR"}, {"HERO", "ELF"});
    }
    // Takes the created action onto the fight's timeline at time t.
    CAction* Schedule(int32_t id, double t) {
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        CAction* raw = action.get();
        // release passes ownership to the timeline; the raw pointer lets a test read the action's
        // id and duration afterwards.
        fight->GetTimeline().AddActionAt(action.release(), t);
        return raw;
    }
    void Place(const std::string& id, float x, float y) { Get(id).SetPosFlat(x, y); }
};

TEST_F(FightActionTest, AMoveRunsAtItsSpeedAndStopsInFrontOfTheTarget) {
    // attacker start, target position, radii -> seconds and where it stops.
    const struct {
        // ra and rt are the two collision radii; the rows expect a stopping gap of 30 for radii 10
        // and 10, and of 20 for radii 5 and 10.
        float ax, ay, tx, ty, ra, rt;
        double seconds;
        float endX, endY;
    } cases[] = {
        {0, 0, 598, 0, 10, 10, 2.0, 568, 0},          // 598 - 30 = 568 units: 2 s
        {0, 0, 0, 304, 5, 10, 1.0, 0, 284},           // along y: 304 - 20 = 284 units: 1 s
        {100, 0, 110, 0, 10, 10, 20.0 / 284, 80, 0},  // too close: it runs backwards
        {50, 50, 50, 50, 10, 10, 0.0, 50, 50},        // the same point: duration 0
    };
    // Cases start 10 s apart, past the longest move of 2 s, so no case overlaps the next.
    double t = 10.0;
    for (const auto& c : cases) {
        Place("WOLF", c.ax, c.ay);
        Place("HERO", c.tx, c.ty);
        Get("WOLF").collisionRadius = c.ra;
        Get("HERO").collisionRadius = c.rt;
        // The first Update starts the move and sets its duration to distance over speed: 568 / 284
        // = 2 s in the first row.
        auto* move = static_cast<CActionMove*>(Schedule(fight->CAMove(&Get("WOLF"), &Get("HERO")), t));
        ei.SetTime(t);
        fight->GetTimeline().Update(t);
        if (c.seconds > 0.0) {
            ASSERT_NE(nullptr, fight->GetTimeline().FindAction(move->id));
            EXPECT_NEAR(c.seconds, move->duration, 1e-5) << c.ax;
            // Halfway in time the wolf is halfway along, so the motion is linear: (0 + 568) / 2 =
            // 284 in the first row.
            const double half = t + c.seconds / 2;
            fight->GetTimeline().Update(half);
            EXPECT_NEAR((c.ax + c.endX) / 2, Get("WOLF").pos.x, 0.01f);
            EXPECT_NEAR((c.ay + c.endY) / 2, Get("WOLF").pos.y, 0.01f);
            fight->GetTimeline().Update(t + c.seconds + 0.01);
        }
        EXPECT_TRUE(fight->GetTimeline().IsIdle()) << "finished";
        EXPECT_NEAR(c.endX, Get("WOLF").pos.x, 0.01f);
        EXPECT_NEAR(c.endY, Get("WOLF").pos.y, 0.01f);
        t += 10.0;
    }
}

TEST_F(FightActionTest, AReturnWalksBackToTheFightPlace) {
    const TFightPlace place = fight->GetFightPlace(&Get("HERO"));
    // At 284 units from its place the walk lasts 1 s: by 1.5 the hero has covered 142 units, and
    // by 2.01 it stands on the place facing the place's heading.
    Place("HERO", place.x - 284.0f, place.y);
    Schedule(fight->CAReturn(&Get("HERO")), 1.0);
    fight->GetTimeline().Update(1.0);
    fight->GetTimeline().Update(1.5);
    EXPECT_NEAR(place.x - 142.0f, Get("HERO").pos.x, 0.01f);
    fight->GetTimeline().Update(2.01);
    EXPECT_TRUE(fight->GetTimeline().IsIdle());
    EXPECT_NEAR(place.x, Get("HERO").pos.x, 0.001f);
    EXPECT_EQ(place.heading, Get("HERO").heading);

    // Almost there: it ends at once and does not move.
    Place("HERO", place.x + 0.00005f, place.y);
    // This close to the place, the return ends in its first Update, and it changes neither the
    // position nor this heading of 0.25.
    Get("HERO").heading = 0.25f;
    Schedule(fight->CAReturn(&Get("HERO")), 3.0);
    fight->GetTimeline().Update(3.0);
    EXPECT_TRUE(fight->GetTimeline().IsIdle());
    EXPECT_EQ(place.x + 0.00005f, Get("HERO").pos.x);
    EXPECT_EQ(0.25f, Get("HERO").heading);
}

TEST_F(FightActionTest, FightMathCallsTheScriptOnlyForATargetInTheFight) {
    // target HP before -> HP after, hits counted.
    const struct {
        int32_t hp;
        int32_t surrendered;
        int32_t after;
        int32_t hits;
    } cases[] = {{100, 0, 70, 1}, {0, 0, 0, 0}, {50, 1, 50, 0}};
    int32_t hits = 0;
    double t = 1.0;
    for (const auto& c : cases) {
        // A target with 100 HP loses 30 and the script counts a hit; a target at 0 HP or
        // surrendered is skipped, so its HP and the hit count stay the same.
        Get("BEAR").stats[3] = c.hp;
        Get("BEAR").surrendered = c.surrendered;
        // The ability is taken off the attacker when his action begins.
        Get("HERO").abilityId = "";
        Get("HERO").abilityTarget = 1;
        Schedule(fight->CAFightMath(&Get("HERO"), &Get("BEAR")), t);
        fight->GetTimeline().Update(t);
        hits += c.hits;
        EXPECT_EQ(c.after, Get("BEAR").stats[3]);
        // hits accumulates over the rows, so each row checks the running total.
        EXPECT_EQ(hits, FightInt("hits"));
        EXPECT_EQ("", Get("HERO").abilityId);
        EXPECT_EQ(-1, Get("HERO").abilityTarget);
        EXPECT_TRUE(fight->GetTimeline().IsIdle()) << "it ends in the frame it starts";
        t += 1.0;
    }
    // A choice made while the action played stays for the next turn.
    Get("BEAR").stats[3] = 100;
    Get("BEAR").surrendered = 0;
    // The hero holds HIT with target 1 before the action starts and keeps both, while the 30
    // damage is still dealt.
    Get("HERO").abilityId = "HIT";
    Get("HERO").abilityTarget = 1;
    Schedule(fight->CAFightMath(&Get("HERO"), &Get("BEAR")), t);
    fight->GetTimeline().Update(t);
    EXPECT_EQ(70, Get("BEAR").stats[3]);
    EXPECT_EQ("HIT", Get("HERO").abilityId);
    EXPECT_EQ(1, Get("HERO").abilityTarget);
}

TEST_F(FightActionTest, MovesOfSeveralFightersRunAtOnce) {
    Place("WOLF", 0, 0);
    Place("BEAR", 0, 100);
    Place("HERO", 600, 0);
    Place("ELF", 600, 100);
    // Each move covers 284 units in the second after 1.0, on its own y, so neither move holds back
    // the other.
    Schedule(fight->CAMove(&Get("WOLF"), &Get("HERO")), 1.0);
    Schedule(fight->CAMove(&Get("BEAR"), &Get("ELF")), 1.0);
    fight->GetTimeline().Update(1.0);
    fight->GetTimeline().Update(2.0);
    EXPECT_NEAR(284.0f, Get("WOLF").pos.x, 0.01f);
    EXPECT_NEAR(0.0f, Get("WOLF").pos.y, 0.01f);
    EXPECT_NEAR(284.0f, Get("BEAR").pos.x, 0.01f);
    EXPECT_NEAR(100.0f, Get("BEAR").pos.y, 0.01f);
    EXPECT_EQ(600.0f, Get("HERO").pos.x) << "targets stay";
}

TEST_F(FightActionTest, AnEscapeActionEndsTheBattle) {
    Schedule(fight->CAEscapeAll(), 1.0);
    fight->GetTimeline().Update(1.0);
    EXPECT_EQ(kResultEscape, fight->result);
    EXPECT_EQ(kPhaseEnding, fight->phase);
    EXPECT_TRUE(fight->GetTimeline().IsIdle());
}

TEST_F(FightActionTest, CreatorsRefuseFightersOutsideTheBattle) {
    // fox is bound to FOX, who was not in Begin, so each creator given fox throws a script runtime
    // error, while a move from hero to hero returns a positive id.
    ombric::CProgram* probe = Compile("probe.sc",
                                      "CDVCharacter fox;\n"
                                      "int Move() { return fight.CAMove(hero, fox); }\n"
                                      "int Math() { return fight.CAFightMath(fox, hero); }\n"
                                      "int Back() { return fight.CAReturn(fox); }\n"
                                      "int Ok() { return fight.CAMove(hero, hero); }\n",
                                      game->GetProgram(2));
    probe->SetObjectVariable("fox", &Get("FOX"));
    for (const char* f : {"Move", "Math", "Back"}) EXPECT_THROW(CallInt(probe, f), ombric::CScriptRuntimeError) << f;
    EXPECT_GT(CallInt(probe, "Ok"), 0);
    EXPECT_THROW(fight->CAReturn(nullptr), ombric::CScriptRuntimeError);
}

TEST_F(FightActionTest, AnActionWhoseFighterIsGoneEndsQuietly) {
    // This first move is replaced before it is scheduled; the two scheduled actions refer to
    // stranger, who is destroyed at the end of the block, and two Updates must still leave the
    // timeline idle.
    auto move = std::make_unique<CActionMove>(&Get("WOLF"), &Get("HERO"));
    {
        CDVCharacter stranger;
        move = std::make_unique<CActionMove>(&stranger, &Get("HERO"));
        auto back = std::make_unique<CActionReturn>(&stranger);
        fight->GetTimeline().AddActionAt(back.release(), 1.0);
    }
    fight->GetTimeline().AddActionAt(move.release(), 1.0);
    fight->GetTimeline().Update(1.0);
    fight->GetTimeline().Update(2.0);
    EXPECT_TRUE(fight->GetTimeline().IsIdle());
}

}  // namespace
}  // namespace fighttest
