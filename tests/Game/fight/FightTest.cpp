/*
 * Drives the fight's rules frame by frame on the FightTest fixture. FightLogicTest adds HIT, which
 * uses the fixture's attack script, and NOTE, SPELL_FIRE and HIT_DEAD, which use the note script,
 * before the base setup. Each test sets the fighters' abilities, targets and gauge times, calls
 * Frame with a growing time, and reads the phase, the result and counters kept by the fight and
 * game scripts. FightEndTest adds an item table and checks the loot, when the inventory may open,
 * and the clearing of overhead texts.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "FightFixture.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/FightAbility.h"
#include "Game/fight/FightActions.h"
#include "Game/fight/FightTargets.h"
#include "engine3D/core/eng_interface.h"
#include "libs/ombric/Errors.h"

namespace fighttest {
namespace {

// A script that marks who acted on whom: the attacker loses 1 HP, the target
// 10, and the fight script counts the actions.
const char* const kNoteScript =
    "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
    "  actions = actions + 1;\n  a.SetHP(a.GetHP() - 1);\n  t.SetHP(t.GetHP() - 10);\n}\n";

class FightLogicTest : public FightTest {
protected:
    void SetUp() override {
        // HIT and NOTE may hit either side; SPELL_FIRE only enemies; HIT_DEAD enemies, dead ones
        // too.
        AddAbility("HIT", kTargetEnemy | kTargetComrade, 1.0f, kAttackScript);
        AddAbility("NOTE", kTargetEnemy | kTargetComrade, 1.0f, kNoteScript);
        AddAbility("SPELL_FIRE", kTargetEnemy, 1.0f, kNoteScript);
        AddAbility("HIT_DEAD", kTargetEnemy | kTargetDead, 1.0f, kNoteScript);
        FightTest::SetUp();
    }
};

// --- gauges ---------------------------------------------------------------------------------

TEST_F(FightLogicTest, GaugesFallByTheSpeedOfTheAbilityKind) {
    Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
    Frame(0.0);
    ASSERT_EQ(kPhaseGauge, fight->phase) << "no intro: the gauges run at once";
    // ability -> the speed that applies, and whether it counts as a spell.
    const struct {
        const char* id;
        const char* ability;
        float attack;
        float spell;
        float expectedSpeed;
        bool spellFlag;
    } cases[] = {
        {"WOLF", "NOTE", 2.0f, 0.5f, 2.0f, false},         {"BEAR", "SPELL_FIRE", 2.0f, 0.5f, 0.5f, true},
        {"FOX", "MISC_POTION", 2.0f, 0.25f, 0.25f, false}, {"HERO", "MISC_ESCAPE_ALL", 3.0f, 0.5f, 3.0f, false},
        {"ELF", "NOTE", 1.5f, 4.0f, 1.5f, false},
    };
    for (const auto& c : cases) {
        Ready(c.id, c.ability, 0, 10.0f);
        Get(c.id).attackSpeed = c.attack;
        Get(c.id).spellSpeed = c.spell;
    }
    // Half a second from 0: a gauge of 10 falls by 0.5 × speed. The BEAR's SPELL_FIRE at spell
    // speed 0.5 leaves 9.75, and the HERO's MISC_ESCAPE_ALL at attack speed 3 leaves 8.5.
    Frame(0.5);
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(10.0f - 0.5f * c.expectedSpeed, Get(c.id).fightTimeLeft) << c.id;
        EXPECT_EQ(c.spellFlag, Get(c.id).preparingSpell) << c.id;
    }
    EXPECT_FLOAT_EQ(0.5f, fight->GetGaugeTime());
    EXPECT_EQ(1, FightInt("starts"));
    Frame(1.0);
    EXPECT_EQ(1, FightInt("starts")) << "once per battle";

    // A dead fighter's gauge stands.
    Get("WOLF").stats[3] = 0;
    const float wolfLeft = Get("WOLF").fightTimeLeft;
    Frame(1.5);
    // Compared exactly: the dead wolf's gauge must not move at all.
    EXPECT_EQ(wolfLeft, Get("WOLF").fightTimeLeft);
}

TEST_F(FightLogicTest, GaugesWaitWhileAComradeHasNoAbility) {
    Begin({"WOLF"}, {"HERO", "ELF"});
    Ready("WOLF", "NOTE", 3, 5.0f);
    Ready("HERO", "NOTE", 0, 5.0f);
    // An empty ability id on any comrade holds every gauge.
    Ready("ELF", "", 0, 5.0f);
    Frame(0.0);
    Frame(1.0);
    EXPECT_EQ(0.0f, fight->GetGaugeTime());
    EXPECT_EQ(5.0f, Get("WOLF").fightTimeLeft);
    EXPECT_EQ(0, FightInt("starts"));
    Get("ELF").abilityId = "NOTE";
    Frame(2.0);
    // The second from 0 to 1 is lost, not caught up. After ELF chooses, the frame at 2.0 adds only
    // 1.0, and the wolf's 5 becomes 4.
    EXPECT_FLOAT_EQ(1.0f, fight->GetGaugeTime());
    EXPECT_FLOAT_EQ(4.0f, Get("WOLF").fightTimeLeft);
}

TEST_F(FightLogicTest, AStartDelayRunningOutClearsTheAbilityAndStopsTheGauges) {
    Begin({"WOLF"}, {"HERO"});
    for (const char* id : {"WOLF", "HERO"}) Get(id).fightTimeLeft = 1.0f;
    // HERO's delay is shorter, so the frame at 0.6 ends it alone.
    Get("HERO").fightTimeLeft = 0.5f;
    Frame(0.0);
    Frame(0.6);
    EXPECT_EQ("", Get("HERO").abilityId) << "the player chooses its first ability";
    EXPECT_TRUE(fight->choosing) << "the player's choice starts";
    EXPECT_EQ(&Get("HERO"), fight->GetCurrentFighter());
    // startDelay is indexed like the fighters, enemies first: 0 is WOLF, 1 is HERO.
    EXPECT_EQ(0, fight->startDelay[1]);
    EXPECT_EQ(1, fight->startDelay[0]);
    EXPECT_EQ(kPhaseGauge, fight->phase);
    const float gauge = fight->GetGaugeTime();
    // While the player chooses, the gauges stand: the gauge time at 2.0 is unchanged.
    Frame(2.0);
    EXPECT_EQ(gauge, fight->GetGaugeTime());
    EXPECT_EQ("startDelay", Get("WOLF").abilityId);
}

// --- the acting fighter ---------------------------------------------------------------------

TEST_F(FightLogicTest, TheFighterWithTheLeastTimeActsTiesToTheLowerIndex) {
    // Gauge times of wolf, bear, hero (less 1 s: all have run out); who acts on whom.
    const struct {
        const char* name;
        float wolf, bear, hero;
        bool bearDead;
        bool bearInDelay;
        const char* attacker;
        const char* target;
    } cases[] = {
        {"lowest acts", 0.5f, 0.2f, 0.4f, false, false, "BEAR", "HERO"},
        {"tie goes to the enemy first", 0.3f, 0.3f, 0.3f, false, false, "WOLF", "HERO"},
        {"comrade can be first", 0.6f, 0.9f, 0.1f, false, false, "HERO", "WOLF"},
        {"a dead fighter is skipped", 0.3f, 0.0f, 0.4f, true, false, "WOLF", "HERO"},
        {"a fighter in its delay is skipped", 0.3f, 0.0f, 0.4f, false, true, "WOLF", "HERO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Begin({"WOLF", "BEAR"}, {"HERO"});
        // All run out in the same frame, in the order of the times.
        Ready("WOLF", "NOTE", 2, c.wolf - 1.0f);
        Ready("BEAR", "NOTE", 2, c.bear - 1.0f);
        Ready("HERO", "NOTE", 0, c.hero - 1.0f);
        // A delay of 1 on index 1 keeps BEAR from acting though its time is lowest.
        if (c.bearInDelay) fight->startDelay[1] = 1;
        for (const char* id : {"WOLF", "BEAR", "HERO"}) Get(id).stats[3] = 100;
        if (c.bearDead) Get("BEAR").stats[3] = 0;
        const int32_t before = FightInt("actions");
        // Time goes back to 0 for each case, since the previous case already ran frames.
        now = 0.0;
        ei.SetTimeBack(0.0);
        Frame(0.0);
        EXPECT_EQ(before + 1, FightInt("actions")) << "one action at a time";
        // From the 100 set above: 99 for the actor, 90 for its target.
        EXPECT_EQ(99, Get(c.attacker).stats[3]);
        EXPECT_EQ(90, Get(c.target).stats[3]);
        fight->ClearParticipants();
    }
}

TEST_F(FightLogicTest, BadAttackersAreLoggedAndLeaveTheBattleRunning) {
    Begin({"WOLF"}, {"HERO"});
    Frame(0.0);
    // An unknown ability, then a target outside the fighters: both logged, no phase change.
    Ready("WOLF", "NOPE", 1, 1.0f);
    Ready("HERO", "NOTE", 0, 5.0f);
    // ExecuteAbility takes a fighter index; 0 is WOLF.
    fight->ExecuteAbility(0);
    EXPECT_NE(std::string::npos, LogText().find("Postava WOLF chce vykonat neznamu abilitu NOPE"));
    // Target 7 lies past the two fighters.
    Ready("WOLF", "NOTE", 7, 1.0f);
    fight->phase = kPhaseGauge;
    fight->ExecuteAbility(0);
    EXPECT_NE(std::string::npos, LogText().find("Postava WOLF ma zly target v boji: 7"));
    EXPECT_EQ(kPhaseGauge, fight->phase);
    EXPECT_EQ("", Get("WOLF").abilityId) << "it chooses again";
    // The id is now empty, which is logged as well.
    fight->ExecuteAbility(0);
    EXPECT_NE(std::string::npos, LogText().find("Postava WOLF chce vykonat abilitu s prazdnym idckom"));
}

TEST_F(FightLogicTest, AFallenTargetDropsTheAbilityUnlessDeadTargetsAreAllowed) {
    Begin({"WOLF"}, {"HERO", "ELF"});
    Ready("WOLF", "NOTE", 1, 5.0f);
    Ready("HERO", "HIT_DEAD", 0, 5.0f);
    Ready("ELF", "NOTE", 0, 5.0f);
    Frame(0.0);
    Get("WOLF").stats[3] = 0;
    Get("HERO").stats[3] = 0;  // the wolf's target
    // The next frame runs in the action phase with the wolf and its target both down.
    fight->phase = kPhaseAction;
    Frame(0.1);
    EXPECT_EQ("NOTE", Get("WOLF").abilityId) << "the wolf itself is out";
    // ELF's target 0 is the fallen WOLF, and NOTE does not allow the dead, so ELF loses its
    // ability. HERO's HIT_DEAD allows them and stays.
    EXPECT_EQ("", Get("ELF").abilityId);
    EXPECT_EQ("HIT_DEAD", Get("HERO").abilityId);
}

// --- targets --------------------------------------------------------------------------------

TEST_F(FightLogicTest, TargetsFollowTheFlagsOfTheAbility) {
    Begin({"WOLF", "BEAR"}, {"HERO", "ELF"});
    // HERO is the caster, so it counts as self and ELF as its comrade.
    fight->SetCurrentCharacter(&Get("HERO"));
    Get("BEAR").stats[3] = 0;
    // A surrendered comrade is valid for none of these flags.
    Get("ELF").surrendered = 1;
    // flags -> valid for wolf, bear (dead), hero (self), elf (surrendered comrade).
    const struct {
        int32_t flags;
        bool wolf, bear, hero, elf;
    } cases[] = {
        {kTargetEnemy, true, false, false, false},      {kTargetEnemy | kTargetDead, true, true, false, false},
        {kTargetSelf, false, false, true, false},       {kTargetComrade, false, false, true, false},
        {kTargetAllEnemies, true, false, false, false}, {0, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.wolf, fight->IsValidTarget(&Get("WOLF"), c.flags)) << c.flags;
        EXPECT_EQ(c.bear, fight->IsValidTarget(&Get("BEAR"), c.flags)) << c.flags;
        EXPECT_EQ(c.hero, fight->IsValidTarget(&Get("HERO"), c.flags)) << c.flags;
        EXPECT_EQ(c.elf, fight->IsValidTarget(&Get("ELF"), c.flags)) << c.flags;
    }
    Get("HERO").stats[3] = 0;
    EXPECT_TRUE(fight->IsValidTarget(&Get("HERO"), kTargetSelf)) << "self, dead or alive";
    EXPECT_FALSE(fight->IsValidTarget(nullptr, kTargetEnemy));
}

TEST_F(FightLogicTest, TargetCyclingSkipsInvalidFightersOnEachSide) {
    Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
    // BEAR, index 1, is dead: HIT skips it, HIT_DEAD does not.
    Get("BEAR").stats[3] = 0;
    const CFightAbility* hit = fight->FindAbility("HIT");
    const CFightAbility* dead = fight->FindAbility("HIT_DEAD");
    // operation, ability, start -> index.
    const struct {
        const char* op;
        const CFightAbility* ability;
        int32_t start;
        int32_t expected;
    } cases[] = {
        {"next enemy", hit, 0, 2},   {"next enemy", hit, 2, 0},   {"next enemy", dead, 0, 1},
        {"prev enemy", hit, 0, 2},   {"prev enemy", hit, 2, 0},   {"next enemy", hit, 9, 0},
        {"next comrade", hit, 0, 1}, {"prev comrade", hit, 0, 1}, {"next comrade", hit, 1, 0},
    };
    for (const auto& c : cases) {
        const std::string op = c.op;
        const int32_t got = op == "next enemy"     ? fight->NextValidEnemy(c.ability, c.start)
                            : op == "prev enemy"   ? fight->PrevValidEnemy(c.ability, c.start)
                            : op == "next comrade" ? fight->NextValidComrade(c.ability, c.start)
                                                   : fight->PrevValidComrade(c.ability, c.start);
        EXPECT_EQ(c.expected, got) << op << " from " << c.start;
    }
    // A negative start (nothing chosen yet) still ends with a valid index.
    const int32_t first = fight->NextValidEnemy(hit, -1);
    EXPECT_TRUE(first == 0 || first == 2) << first;
}

TEST_F(FightLogicTest, TargetCyclingOnAnEmptySideReturnsTheStart) {
    Begin({"WOLF"}, {});
    const CFightAbility* hit = fight->FindAbility("HIT");
    // No comrades: the negative start comes back as it is.
    EXPECT_EQ(-1, fight->NextValidComrade(hit, -1));
    EXPECT_EQ(0, fight->PrevValidComrade(hit, 0));
    Get("WOLF").stats[3] = 0;
    EXPECT_EQ(0, fight->NextValidEnemy(hit, 0)) << "no valid target: the index stays";
}

// --- the end of a battle --------------------------------------------------------------------

TEST_F(FightLogicTest, AttacksDamageThroughTheFightScriptUntilVictory) {
    Begin({"WOLF"}, {"HERO", "ELF"});
    Get("HERO").stats[3] = 0;  // the first comrade is kept alive after a victory
    Get("HERO").SetMaxHP(50);
    Ready("WOLF", "NOTE", 1, 100.0f);
    Ready("HERO", "NOTE", 0, 100.0f);
    // ELF attacks WOLF every half second, while the others wait 100 s.
    Ready("ELF", "HIT", 0, 0.5f);
    Frame(0.0);
    int32_t attacks = 0;
    // Steps of 0.05 s until the ending phase, with 60 s as a bound. An action phase followed by a
    // gauge phase marks one finished attack, after which ELF is readied again.
    while (fight->phase < kPhaseEnding && now < 60.0) {
        const bool acting = fight->phase == kPhaseAction;
        Frame(now + 0.05);
        if (acting && fight->phase == kPhaseGauge) {
            ++attacks;
            EXPECT_EQ("", Get("ELF").abilityId);
            EXPECT_EQ(-1, Get("ELF").abilityTarget);
            EXPECT_NEAR(600.0f, Get("ELF").pos.x, 0.01f) << "back at its place";
            Ready("ELF", "HIT", 0, 0.5f);
        }
    }
    EXPECT_EQ(4, FightInt("hits")) << "100 HP at 30 a hit";
    // The fourth hit ends the battle during its action, so only three attacks return to the gauge
    // phase.
    EXPECT_EQ(3, attacks);
    EXPECT_EQ(kResultWin, fight->result);
    EXPECT_EQ(0, fight->GetFightEndType());
    EXPECT_EQ(1, FightInt("endings"));
    EXPECT_FLOAT_EQ(CDVFight::kEndCountdown - 0.05f, fight->endCountdown) << "ended in this frame";
    // The countdown still runs 2.85 s later and has closed 0.2 s after that.
    EXPECT_TRUE(RunUntil(now + 2.85));
    EXPECT_FALSE(RunUntil(now + 0.2)) << "three seconds later the battle is over";
    EXPECT_EQ(1, Get("HERO").stats[3]);
    EXPECT_EQ(0, fight->GetEnemyHPAfterFight(0)) << "negative HP read as 0";
    EXPECT_EQ(0, GameInt("levelUps")) << "the game calls it when it closes the fight";
}

TEST_F(FightLogicTest, BattlesEndWithTheirResults) {
    // The hero (first comrade) is down in every case; the elf and the enemies
    // fall as given -> result, end type, the hero's HP after the battle.
    const struct {
        const char* name;
        bool enemiesOut, elfOut;
        int32_t result;
        int32_t endType;
        int32_t heroHp;
    } cases[] = {
        {"victory lifts the first comrade to 1 HP", true, false, kResultWin, 0, 1},
        {"defeat", false, true, kResultLoss, 1, 0},
        {"both sides at once: defeat", true, true, kResultLoss, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Begin({"WOLF", "BEAR"}, {"HERO", "ELF"});
        Ready("WOLF", "NOTE", 2, 100.0f);
        Ready("BEAR", "NOTE", 2, 100.0f);
        Ready("HERO", "NOTE", 0, 100.0f);
        Ready("ELF", "NOTE", 0, 100.0f);
        // An enemy with negative stats[3] or one that surrendered counts as out.
        Get("WOLF").stats[3] = c.enemiesOut ? -5 : 100;
        Get("BEAR").stats[3] = 40;
        Get("BEAR").surrendered = c.enemiesOut ? 1 : 0;
        Get("HERO").stats[3] = 0;
        Get("ELF").stats[3] = c.elfOut ? 0 : 100;
        now = 0.0;
        ei.SetTimeBack(0.0);
        Frame(0.0);
        EXPECT_EQ(c.result, fight->result);
        EXPECT_EQ(c.endType, fight->GetFightEndType());
        EXPECT_EQ(kPhaseEnding, fight->phase);
        EXPECT_FALSE(RunUntil(4.0));
        // WOLF's −5 is read back as 0, and the surrendered BEAR keeps its 40.
        EXPECT_EQ(c.enemiesOut ? 0 : 100, fight->GetEnemyHPAfterFight(0));
        EXPECT_EQ(40, fight->GetEnemyHPAfterFight(1));
        EXPECT_EQ(c.heroHp, Get("HERO").stats[3]);
        // surrendered is reset before the next case reuses BEAR.
        Get("BEAR").surrendered = 0;
        fight->ClearParticipants();
    }
}

TEST_F(FightLogicTest, ScriptResultsEndTheBattle) {
    Begin({"WOLF"}, {"HERO"});
    Ready("WOLF", "NOTE", 1, 100.0f);
    Ready("HERO", "NOTE", 0, 100.0f);
    Frame(0.0);
    fight->SetResultWin();
    EXPECT_EQ(1, FightInt("endings"));
    EXPECT_EQ(CDVFight::kNoCountdown, fight->endCountdown) << "the countdown starts in the next frame";
    EXPECT_TRUE(Frame(0.1));
    EXPECT_EQ(CDVFight::kEndCountdown, fight->endCountdown);
    // The full countdown runs from the frame at 0.1: still going at 3.0, closed by 3.2.
    EXPECT_TRUE(RunUntil(3.0));
    EXPECT_FALSE(RunUntil(3.2));
    EXPECT_EQ(0, GameInt("levelUps"));

    // A second battle in the same test, with its time back at 0.
    Begin({"WOLF"}, {"HERO"});
    now = 0.0;
    ei.SetTimeBack(0.0);
    fight->SetResultEscape();
    EXPECT_FALSE(Frame(0.05)) << "an escape ends in the next frame";
    // End type 2 for an escape, against 0 for a win and 1 for a loss in the tests above.
    EXPECT_EQ(2, fight->GetFightEndType());
    EXPECT_EQ(1, GameInt("levelUps")) << "an escape tries the level-ups itself";
    EXPECT_TRUE(fight->EndedByEscape());
}

TEST_F(FightLogicTest, AnEmptySideEndsTheBattleAtOnceWithoutAResultAndLogsOnce) {
    // Either side left empty: over in its first frame, neither won nor lost,
    // no ending animation, no level-ups, and the line logged once per battle.
    for (const bool withEnemies : {false, true}) {
        if (withEnemies)
            Begin({"WOLF"}, {});
        else
            Begin({}, {"HERO"});
        now = 0.0;
        ei.SetTimeBack(0.0);
        const int32_t endings = FightInt("endings");
        const int32_t levelUps = GameInt("levelUps");
        EXPECT_FALSE(Frame(0.0)) << withEnemies;
        EXPECT_EQ(kResultNone, fight->result);
        EXPECT_EQ(2, fight->GetFightEndType()) << "neither a victory nor a loss";
        EXPECT_TRUE(fight->EndedWithoutResult());
        EXPECT_FALSE(fight->EndedByEscape());
        EXPECT_EQ(endings, FightInt("endings"));
        EXPECT_EQ(levelUps, GameInt("levelUps"));
        fight->ClearParticipants();
    }
    const std::string log = LogText();
    for (const char* line : {"Nie su ziadni comradi.", "Nie su ziadni nepriatelia."}) {
        // Searching again after the first hit finds no second copy, though two battles ran.
        const size_t first = log.find(line);
        ASSERT_NE(std::string::npos, first) << line;
        EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << line << " logged once";
    }
}

// --- script methods -------------------------------------------------------------------------

TEST_F(FightLogicTest, EnemyHPTableKeepsFifteenAndRejectsOtherIndices) {
    std::vector<std::string> many;
    // Sixteen enemies, one more than the table holds.
    for (int i = 0; i < 16; ++i) many.push_back("WOLF");
    Begin(many, {"HERO"});
    Get("WOLF").stats[3] = 7;
    fight->SetResultEscape();
    EXPECT_FALSE(Frame(0.1));
    // Entries 0 to 14, read after the escape has ended the battle.
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(7, fight->GetEnemyHPAfterFight(i)) << i;
    ombric::CProgram* probe =
        Compile("probe.sc",
                "int Read(int i) { return fight.GetEnemyHPAfterFight(i); }\n"
                "int Low() { return Read(-1); }\nint High() { return Read(15); }\nint Ok() { return Read(14); }\n",
                game->GetProgram(2));
    EXPECT_EQ(7, CallInt(probe, "Ok"));
    // Indices −1 and 15 fall outside the fifteen entries and raise a script runtime error; 14, the
    // last, reads 7.
    EXPECT_THROW(CallInt(probe, "Low"), ombric::CScriptRuntimeError);
    EXPECT_THROW(CallInt(probe, "High"), ombric::CScriptRuntimeError);
}

TEST_F(FightLogicTest, GaugeActionsRunOnTheGaugeTime) {
    Begin({"WOLF"}, {"HERO"});
    Ready("WOLF", "NOTE", 1, 100.0f);
    Ready("HERO", "NOTE", 0, 100.0f);
    Frame(0.0);
    ombric::CProgram* probe =
        Compile("probe.sc", "void Later() { int id = fight.CAEscapeAll(); fight.AddGaugeAction(id, 1.0); }\n",
                game->GetProgram(2));
    Call(probe, "Later");
    Get("HERO").abilityId = "";  // the gauges stop: the action waits with them
    // The action was added at gauge time 0 with 1.0 to wait, and the stopped frame at 5.0 counts
    // nothing. At 5.5 the gauge reaches 0.5, and at 6.1 it reaches 1.1, past 1.0, so the escape
    // runs then.
    Frame(5.0);
    EXPECT_EQ(kResultNone, fight->result);
    Get("HERO").abilityId = "NOTE";
    Frame(5.5);
    EXPECT_EQ(kResultNone, fight->result);
    Frame(6.1);
    EXPECT_EQ(kResultEscape, fight->result);
}

}  // namespace
}  // namespace fighttest

// ---- what the game asks of the fight around its end ------------------------------------------

namespace fighttest {
namespace {

// Two item templates, "FANG" and "HIDE", with no script.
class FightEndTest : public FightTest {
protected:
    void PutFiles() override {
        std::vector<std::vector<char>> bytes;
        for (const char* id : {"FANG", "HIDE"}) {
            TItemRecord record;
            record.id = record.name = id;
            record.price = 5;
            bytes.push_back(ItemRecordBytes(record));
        }
        // Packs both records into dv.nei, the table the tests' item ids come from.
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable(bytes)));
    }
};

}  // namespace

TEST_F(FightEndTest, TheLootHoldsTheEnemiesMoneyAndWhatTheyDoNotUse) {
    Begin({"WOLF", "BEAR"}, {"HERO"});
    CDVCharacter& wolf = Get("WOLF");
    CDVCharacter& bear = Get("BEAR");
    wolf.AddMoney(7);
    bear.AddMoney(5);
    // The wolf uses one of its two fangs; the bear uses its only hide.
    wolf.AddItem("FANG");
    wolf.AddItem("FANG");
    bear.AddItem("HIDE");
    bear.AddItem("FANG");
    ASSERT_EQ(2, wolf.GetItem("FANG")->count);
    wolf.GetItem("FANG")->equipped = true;
    bear.GetItem("HIDE")->equipped = true;
    Get("HERO").AddItem("HIDE");

    const std::unique_ptr<IGameInventory> made = fight->MakeLoot();
    auto* loot = dynamic_cast<CDVInventoryObject*>(made.get());
    ASSERT_NE(nullptr, loot);
    EXPECT_EQ("lebka", loot->GetInventoryId());
    // The wolf's 7 plus the bear's 5.
    EXPECT_EQ(12, loot->GetMoney());
    EXPECT_EQ(0.0f, loot->GetPriceMultiplier()) << "the loot is taken, not bought";
    ASSERT_NE(nullptr, loot->GetItem("FANG"));
    EXPECT_EQ(2, loot->GetItem("FANG")->count) << "one of the wolf's two and the bear's";
    EXPECT_EQ(nullptr, loot->GetItem("HIDE")) << "neither the single piece in use nor the comrades' things";
    // Nothing in the loot is equipped, even what came from an equipped stack.
    for (const auto& stack : loot->GetItemList()) EXPECT_FALSE(stack->equipped);
    // The enemies keep what they had.
    EXPECT_EQ(2, wolf.GetItem("FANG")->count);
    EXPECT_TRUE(wolf.GetItem("FANG")->equipped);
    ASSERT_NE(nullptr, bear.GetItem("HIDE"));
    EXPECT_EQ(1, bear.GetItem("HIDE")->count);
    fight->ClearParticipants();

    // Enemies with nothing leave no loot.
    Begin({"FOX"}, {"HERO"});
    EXPECT_EQ(nullptr, fight->MakeLoot());
    fight->ClearParticipants();
}

TEST_F(FightEndTest, TheInventoryOpensOnlyBetweenActionsWithTheHeroStanding) {
    const struct {
        const char* name;
        int32_t phase;
        int32_t heroHp;
        int32_t surrendered;
        bool opens;
    } cases[] = {
        {"gauges run", kPhaseGauge, 100, 0, true},
        {"fighters act", kPhaseAction, 100, 0, false},
        {"the hero is down", kPhaseGauge, 0, 0, false},
        {"the hero surrendered", kPhaseGauge, 100, 1, false},
    };
    Begin({"WOLF"}, {"HERO"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one battle, so each sets the phase, hit points and surrender state
        // together.
        fight->phase = c.phase;
        Get("HERO").stats[3] = c.heroHp;
        Get("HERO").surrendered = c.surrendered;
        EXPECT_EQ(c.opens, fight->CanOpenInventory());
    }
    // surrendered is set back to 0 before the participants are cleared.
    Get("HERO").surrendered = 0;
    fight->ClearParticipants();
}

TEST_F(FightEndTest, EveryFightersTextsAboveTheHeadGoEachFrame) {
    Begin({"WOLF", "BEAR"}, {"HERO"});
    // One empty text per fighter; ClearOverheadTexts on the game must empty every participant's
    // list, enemies included.
    for (const char* id : {"WOLF", "BEAR", "HERO"}) Get(id).textsAboveHead.emplace_back();
    game->ClearOverheadTexts();
    for (const char* id : {"WOLF", "BEAR", "HERO"}) EXPECT_TRUE(Get(id).textsAboveHead.empty()) << id;
    fight->ClearParticipants();
}

}  // namespace fighttest
