/*
 * Exercises the fight's script interface by compiling small probe programs under the fight program
 * and calling their functions. SetUp binds the link class and queues three abilities (an attack, a
 * spell and an escape) before the fixture loads the game. Probe declares globals for four fighters
 * plus an unset nobody, then fills them. Evaluate wraps expressions in functions that return ints.
 * The tests cover index queries, the remembered iteration cursors, argument errors, properties,
 * arena and camera calls, action creators, the gauge scenario's own timeline and whole battles run
 * frame by frame until the fight closes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FightFixture.h"
#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/core/FightAbility.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/FightTargets.h"
#include "Game/world/Link.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/TypeMap.h"

namespace fighttest {
namespace {

// A spell: a glow on the caster for half a second, then the hit; counted.
const char* const kSpellScript =
    "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
    "  actions = actions + 1;\n"
    "  int g = fight.CAHealingEffect(a, 0.5);\n  fight.AddAction(g, 0.0);\n"
    "  int h = fight.CAFightMath(a, t);\n  fight.AddActionAfterEnd(h, g, 0.0);\n}\n";

// The fight seen from generated scripts: a probe program under the fight
// program with the fighters in its globals (hero is the game's).
class FightScriptTest : public FightTest {
protected:
    void SetUp() override {
        // The link class must be bound before the game loads so that probes can declare CDVLink
        // globals.
        BindScriptClass(kClassLink, &ombric::ClassData<CDVLink>, &RegisterCDVLink);
        AddAbility("HIT", kTargetEnemy | kTargetComrade, 1.0f, kAttackScript);
        // back() is the HIT record just added. Its multiplier of 1.75 is what
        // GetAbilityMultiplikator returns as 175 after scaling by 100.
        abilityRecords.back().multiplier = 1.75f;
        AddAbility("FIREBALL", kTargetEnemy, 1.0f, kSpellScript);
        AddAbility("RUN", kTargetSelf, 1.0f,
                   "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
                   "  fight.AddAction(fight.CAEscapeAll(), 0.0);\n}\n");
        // The abilities are queued first because the fixture's SetUp writes them into the ability
        // table.
        FightTest::SetUp();
    }

    void TearDown() override {
        FightTest::TearDown();
        // The shooter and spell classes are unbound here as well as the link class.
        for (EScriptClass c : {kClassAction3DShooter, kClassAction3DSpell, kClassLink})
            BindScriptClass(c, nullptr, nullptr);
    }

    // Compiles the functions after the fighters' globals and fills them.
    ombric::CProgram* Probe(const std::string& functions) {
        // The counter gives each probe a distinct script name. The probe is compiled under the
        // fight program so the fight global resolves. nobody is never set and serves as a null
        // fighter.
        ombric::CProgram* probe = Compile("probe" + std::to_string(++probes) + ".sc",
                                          "CDVCharacter elf;\nCDVCharacter wolf;\nCDVCharacter bear;\n"
                                          "CDVCharacter fox;\nCDVCharacter nobody;\n"
                                          "int B(bool b) { if (b) { return 1; } return 0; }\n" +
                                              functions,
                                          game->GetProgram(2));
        for (const char* id : {"ELF", "WOLF", "BEAR", "FOX"}) {
            std::string name = id;
            // This lowercasing only holds for uppercase ASCII letters, which all four ids are, and
            // it turns ELF into elf to match the declared globals.
            for (char& ch : name) ch = static_cast<char>(ch - 'A' + 'a');
            probe->SetObjectVariable(name, &Get(id));
        }
        return probe;
    }

    // One function "cN" per expression, each returning it as an int; the
    // results in order.
    std::vector<int32_t> Evaluate(const std::vector<std::string>& expressions) {
        // Each expression becomes its own function. For example, {"B(true)", "7"} yields c0 and
        // c1, and the results are 1 and 7.
        std::string source;
        for (size_t i = 0; i < expressions.size(); ++i)
            source += "int c" + std::to_string(i) + "() { return " + expressions[i] + "; }\n";
        ombric::CProgram* probe = Probe(source);
        std::vector<int32_t> results;
        for (size_t i = 0; i < expressions.size(); ++i) results.push_back(CallInt(probe, "c" + std::to_string(i)));
        return results;
    }

    int probes = 0;
};

TEST_F(FightScriptTest, SideQueriesFollowTheIndexOrder) {
    // With this order the indices are WOLF 0, BEAR 1, FOX 2, HERO 3 and ELF 4. For the bear, the
    // opponent range is 3 to 4 and the teammate range is 0 to 2.
    Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
    const struct {
        const char* expression;
        int32_t expected;
    } cases[] = {
        {"fight.GetFirstOpponentIndex(hero)", 0},
        {"fight.GetLastOpponentIndex(hero)", 2},
        {"fight.GetFirstTeammateIndex(hero)", 3},
        {"fight.GetLastTeammateIndex(hero)", 4},
        {"fight.GetFirstOpponentIndex(bear)", 3},
        {"fight.GetLastOpponentIndex(bear)", 4},
        {"fight.GetFirstTeammateIndex(bear)", 0},
        {"fight.GetLastTeammateIndex(bear)", 2},
        {"fight.GetCharacterIndex(elf)", 4},
        {"fight.GetCharacterIndex(fox)", 2},
        {"fight.GetCharacterIndex(nobody)", -1},
        {"fight.GetCharacterIndex(fight.GetCharacterByIndex(3))", 3},
        {"fight.GetCharacterIndex(fight.GetCharacterByIndex(5))", -1},
        {"B(fight.IsComrade(elf))", 1},
        {"B(fight.IsComrade(wolf))", 0},
        {"B(fight.IsEnemy(wolf))", 1},
        {"B(fight.IsEnemy(hero))", 0},
        {"B(fight.IsEnemy(nobody))", 0},
    };
    std::vector<std::string> expressions;
    for (const auto& c : cases) expressions.push_back(c.expression);
    const std::vector<int32_t> results = Evaluate(expressions);
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(cases[i].expected, results[i]) << cases[i].expression;
    // Index 5 is one past the five fighters. The lookup is expected both to give an object whose
    // index is -1 and to leave this log line.
    EXPECT_NE(std::string::npos, LogText().find("index: 5 po pola characterov je mimo, allChars.size(): 5"));
}

TEST_F(FightScriptTest, OpponentAndTeammateIterationWalksTheRememberedLists) {
    Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
    // The digits are appended as n = n * 10 + index, so the first opponent, 0, leaves no digit in
    // the result.
    ombric::CProgram* probe = Probe(
        "int Index(CDVCharacter c) { return fight.GetCharacterIndex(c); }\n"
        "int Walk() {\n"  // the opponents' indices as digits, then the own side's
        "  int n = Index(fight.GetFirstOpponent(hero));\n"
        "  CDVCharacter c = fight.GetNextOpponent(hero);\n"
        "  while (fight.GetCharacterIndex(c) >= 0) { n = n * 10 + Index(c); c = fight.GetNextOpponent(hero); }\n"
        "  n = n * 10 + Index(fight.GetFirstTeammate(hero));\n"
        "  c = fight.GetNextTeammate(wolf);\n"
        "  while (fight.GetCharacterIndex(c) >= 0) { n = n * 10 + Index(c); c = fight.GetNextTeammate(wolf); }\n"
        "  return n;\n}\n"
        "int AfterLast() { return Index(fight.GetNextOpponent(hero)); }\n"
        "int Switched() {\n"  // the opponent cursor continues in the bear's opponents
        "  Index(fight.GetFirstOpponent(hero));\n  Index(fight.GetFirstTeammate(bear));\n"
        "  return Index(fight.GetNextOpponent(hero));\n}\n");
    // The teammate loop calls GetNextTeammate(wolf) yet still yields 4, the hero's teammate. This
    // shows Next continues the list chosen by the last First call, not the list of its argument.
    EXPECT_EQ(1234, CallInt(probe, "Walk")) << "0 1 2, then 3 4 (the leading 0 drops)";
    EXPECT_EQ(-1, CallInt(probe, "AfterLast"));
    // The answer is a comrade although the hero's opponents are enemies. GetFirstTeammate(bear)
    // chose the list that GetNextOpponent then continues.
    EXPECT_EQ(4, CallInt(probe, "Switched")) << "the second comrade";

    // Dead and surrendered fighters are walked too.
    Get("BEAR").stats[3] = 0;
    Get("FOX").surrendered = 1;
    EXPECT_EQ(1234, CallInt(probe, "Walk"));
    Get("FOX").surrendered = 0;

    // A fighter deleted while remembered is skipped, never followed.
    {
        CDVCharacter gone;
        // The remembered list holds a pointer to a character that is destroyed at the end of this
        // block.
        fight->enemies = {&Get("WOLF"), &gone, &Get("FOX")};
        EXPECT_EQ(&Get("WOLF"), fight->GetFirstOpponent(&Get("ELF")));
    }
    // After gone is destroyed, Next skips it to FOX and then returns null at the end of the list.
    // The argument may be null here.
    EXPECT_EQ(&Get("FOX"), fight->GetNextOpponent(nullptr));
    EXPECT_EQ(nullptr, fight->GetNextOpponent(nullptr));
}

TEST_F(FightScriptTest, TheWeakestOpponentIsAlwaysALivingOne) {
    Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
    ombric::CProgram* probe = Probe(
        "int OfHero() { return fight.GetWeakestOpponentIndex(hero); }\n"
        "int OfWolf() { return fight.GetWeakestOpponentIndex(wolf); }\n");
    // The wolf is at 0 HP, the bear has surrendered and the elf is below 0. That leaves only the
    // fox for the hero and only the hero for the wolf.
    Get("WOLF").stats[3] = 0;
    Get("BEAR").surrendered = 1;
    Get("ELF").stats[3] = -3;
    // Forty calls would expose a choice that differed from call to call.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(2, CallInt(probe, "OfHero"));
        EXPECT_EQ(3, CallInt(probe, "OfWolf"));
    }
    Get("FOX").stats[3] = 0;
    // With every enemy dead or surrendered, no opponent qualifies and the index is -1.
    EXPECT_EQ(-1, CallInt(probe, "OfHero"));
    Get("BEAR").surrendered = 0;
}

// Each call must end in a script runtime error: a null fighter, an emptied side, an unknown
// ability, the out-of-range HP index 15, the fox (which is not in this battle) or a null link.
TEST_F(FightScriptTest, BadArgumentsAreScriptErrors) {
    Begin({"WOLF"}, {"HERO"});
    ombric::CProgram* probe = Probe(
        "void NullOpponents() { fight.GetFirstOpponent(nobody); }\n"
        "void NullTeammates() { fight.GetFirstTeammate(nobody); }\n"
        "void NullWeakest() { fight.GetWeakestOpponentIndex(nobody); }\n"
        "void NullIndex() { fight.GetLastOpponentIndex(nobody); }\n"
        "void EmptySide() { fight.GetFirstOpponent(hero); }\n"
        "void Multiplier() { fight.GetAbilityMultiplikator(\"NONE\"); }\n"
        "void Rename() { fight.SetAbilityName(\"NONE\", \"x\"); }\n"
        "void HP() { fight.GetEnemyHPAfterFight(15); }\n"
        "void Spell() { fight.CA3DSpell(fox, \"m.tnd\", \"a.anm\", true, false); }\n"
        "void Heal() { fight.CAHealingEffect(nobody, 1.0); }\n"
        "void Gravity() { fight.CAGravityEffect(fox, 1.0, 0); }\n"
        "void Drain() { fight.CAVycucavac(nobody, \"t.bmp\", 4, 4, 0, 15); }\n"
        "void Shooter() { fight.CA3DShooter(NULL, \"m.tnd\"); }\n");
    // The enemy list and the fighter list are changed directly after Begin, so the empty side
    // exists only for the script queries.
    fight->enemies.clear();  // a side emptied under the script
    fight->fighters = {&Get("HERO")};
    for (const char* f : {"NullOpponents", "NullTeammates", "NullWeakest", "NullIndex", "EmptySide", "Multiplier",
                          "Rename", "HP", "Spell", "Heal", "Gravity", "Drain", "Shooter"})
        EXPECT_THROW(Call(probe, f), ombric::CScriptRuntimeError) << f;
    // None of the failed creator calls may leave a created action behind.
    EXPECT_EQ(0u, CountCreatedActions());
}

TEST_F(FightScriptTest, PropertyAbilitiesResultsAndDisplay) {
    Begin({"WOLF"}, {"HERO", "ELF"});
    ombric::CProgram* probe = Probe(
        "int Current() { return fight.GetCharacterIndex(fight.currentCharacter); }\n"
        "void TakeElf() { fight.currentCharacter = elf; }\n"
        "int Multiplier() { return fight.GetAbilityMultiplikator(\"HIT\") * 100.0; }\n"
        "void Rename() { fight.SetAbilityName(\"HIT\", \"Smash\"); }\n"
        "void Show() { fight.ShowBattleTime(true); }\n"
        "void Tint() { fight.SetForeLayerColor(0.5, -1.0, 0.25, 0.0); }\n"
        "int Win() { fight.SetResultWin(); return fight.GetFightEndType(); }\n"
        "int Loss() { fight.SetResultLoss(); return fight.GetFightEndType(); }\n"
        "int Escape() { fight.SetResultEscape(); return fight.GetFightEndType(); }\n"
        "int Time() { return fight.GetGaugeTime() * 10.0; }\n");
    // In index order the wolf is 0 and the hero is 1.
    EXPECT_EQ(1, CallInt(probe, "Current")) << "the first comrade";
    Call(probe, "TakeElf");
    EXPECT_EQ(&Get("ELF"), fight->GetCurrentCharacter());
    EXPECT_EQ(175, CallInt(probe, "Multiplier"));
    Call(probe, "Rename");
    EXPECT_EQ("Smash", fight->FindAbility("HIT")->name);

    Call(probe, "Show");
    EXPECT_TRUE(fight->display.showBattleTime);
    Call(probe, "Tint");
    EXPECT_FLOAT_EQ(0.5f, fight->display.foreLayer.current[0]);
    // The fore-layer values before the call are not shown here. The test expects the second
    // component to still be 1.0 after the script passes -1.0.
    EXPECT_FLOAT_EQ(1.0f, fight->display.foreLayer.current[1]) << "-1 keeps the component";
    EXPECT_FLOAT_EQ(0.25f, fight->display.foreLayer.current[2]);

    // gaugeTime is set directly, and 2.5 × 10 gives the 25 that Time returns.
    fight->gaugeTime = 2.5f;
    EXPECT_EQ(25, CallInt(probe, "Time"));
    const struct {
        const char* function;
        int32_t result, endType;
    } ends[] = {{"Win", kResultWin, 0}, {"Loss", kResultLoss, 1}, {"Escape", kResultEscape, 2}};
    for (const auto& e : ends) {
        // Each end type gets a fresh battle, so the result set by the previous iteration cannot
        // carry over.
        Begin({"WOLF"}, {"HERO", "ELF"});
        EXPECT_EQ(e.endType, CallInt(probe, e.function)) << e.function;
        EXPECT_EQ(e.result, fight->result) << e.function;
    }
}

TEST_F(FightScriptTest, ArenaFightersAndCamerasFromAScript) {
    ombric::CProgram* probe = Probe(
        "string name;\n"
        "void Arena() { fight.SetArena(\"Caves/Arena.TND\"); name = fight.GetArenaName(); }\n"
        "int Enlist() {\n"
        "  fight.AddEnemyOriginal(\"WOLF\");\n  fight.AddComradeOriginal(\"HERO\");\n"
        "  CDVCharacter c = fight.AddEnemyClone(\"FOX\", 1.0);\n  fight.AddComradeClone(\"ELF\", 0.0);\n"
        "  return B(fight.IsEnemy(c));\n}\n"
        "void Scene() {\n"
        "  fight.SubtreeVisibility(\"Door\", false);\n"
        "  fight.AddArenaAnimation(\"Gate\", \"open.anm\", true, 0.2, 0.0);\n}\n"
        "void Cameras() {\n"
        "  fight.SetCameraLock1(hero);\n  fight.SetCameraLock2(wolf);\n"
        "  fight.ConfigureRoundCamera(2.0, 0.5, 0.25, 100.0);\n  fight.SetCameraType(1);\n}\n"
        "void Global() { fight.SetGlobalCamera(\"Enemies\"); }\n"
        "void Local() { fight.SetLocalCamera(\"Close\", hero); }\n");
    // The flag is raised before the call so that SetArena's effect on it can be seen.
    fight->display.showBattleTime = true;
    Call(probe, "Arena");
    EXPECT_FALSE(fight->display.showBattleTime) << "a new arena hides the gauge time";
    bool ok = true;
    // The stored arena name comes back lowercased.
    EXPECT_EQ("caves/arena.tnd", ombric::CTypeMap<std::string>::FromSlot(probe->FindGlobalVariable("name")->value, ok));

    EXPECT_EQ(1, CallInt(probe, "Enlist")) << "the clone is an enemy";
    ASSERT_EQ(2, fight->NumEnemies());
    ASSERT_EQ(2, fight->NumComrades());
    EXPECT_EQ(&Get("WOLF"), fight->enemies[0]);
    // The clones fill the second slots and must be objects other than the originals.
    EXPECT_NE(&Get("FOX"), fight->enemies[1]);
    EXPECT_EQ(&Get("HERO"), fight->comrades[0]);
    EXPECT_NE(&Get("ELF"), fight->comrades[1]);

    auto* root = new CSceneNode;
    auto* door = new CSceneNode;
    auto* hinge = new CSceneNode;
    door->SetName("Door");
    root->AddChild(door);
    door->AddChild(hinge);
    // The hand-built tree stands in for the arena scene and is dropped again before the camera
    // calls.
    fight->arenaRoot.reset(root);
    Call(probe, "Scene");
    // Visibility is switched off for the named node and its child, not for the root above it.
    EXPECT_TRUE(root->Enabled());
    EXPECT_FALSE(door->Enabled());
    EXPECT_FALSE(hinge->Enabled());
    // No node is named Gate, and the test expects the log message that this call leaves.
    EXPECT_NE(std::string::npos, LogText().find("urceny na animovanie sa v bojisku nenasiel"));
    fight->arenaRoot.reset();

    Call(probe, "Cameras");
    EXPECT_EQ(&Get("HERO"), fight->cameras.lockFighter1.Get());
    EXPECT_EQ(&Get("WOLF"), fight->cameras.lockFighter2.Get());
    EXPECT_FLOAT_EQ(2.0f, fight->cameras.roundRadius);
    EXPECT_FLOAT_EQ(0.5f, fight->cameras.roundStart);
    EXPECT_FLOAT_EQ(0.25f, fight->cameras.roundSpeed);
    EXPECT_FLOAT_EQ(100.0f, fight->cameras.roundElevation);
    EXPECT_EQ(1, fight->cameras.type);
    Call(probe, "Global");
    EXPECT_EQ(0, fight->cameras.type);
    // SetGlobalCamera switches the type to 0 and makes the arena's enemies camera current.
    EXPECT_EQ(fight->cameras.arena[kCamEnemies], fight->cameras.current);
    Call(probe, "Local");
    EXPECT_NE(std::string::npos, LogText().find("lokalna kamera Close sa v boji nenachadza"));
    // ClearParticipants must release fighters added by Enlist even though BeginBattle never ran in
    // this test.
    fight->ClearParticipants();
    EXPECT_FALSE(Get("WOLF").IsFighting()) << "joined, though no battle began";
    EXPECT_FALSE(Get("HERO").IsFighting());
}

TEST_F(FightScriptTest, CreatorsMakeTheirActionsForTheScript) {
    Begin({"WOLF"}, {"HERO"});
    // The raw link is handed to the script global, and the shooter is later expected to hold this
    // same pointer.
    auto* link = new CDVLinkRotPos();
    ombric::CProgram* probe = Probe(
        "CDVLink caster;\n"
        "CAction3DSpell spell;\nCAction3DShooter shot;\n"
        "int Spell() { spell = fight.CA3DSpell(hero, \"orb.tnd\", \"cast.anm\", true, false); return 0; }\n"
        "int Shoot() { shot = fight.CA3DShooter(caster, \"arrow.tnd\"); return 0; }\n"
        "int Drain() { return fight.CAVycucavac(wolf, \"t.bmp\", 4, 4, 0, 15); }\n"
        "int Heal() { return fight.CAHealingEffect(hero, 2.0); }\n"
        "int Gravity() { return fight.CAGravityEffect(wolf, 2.0, 1); }\n");
    probe->SetObjectVariable("caster", link);
    const struct {
        const char* function;
        const char* type;
    } cases[] = {{"Drain", "spell-vycucavac"}, {"Heal", "heal-spell-fx"}, {"Gravity", "spell-gravity"}};
    // These three creators return action ids. TakeCreatedAction hands over each action, whose type
    // name identifies the creator that made it.
    for (const auto& c : cases) {
        const int32_t id = CallInt(probe, c.function);
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        ASSERT_NE(nullptr, action) << c.function;
        EXPECT_STREQ(c.type, action->GetTypeName());
    }
    CallInt(probe, "Spell");
    CallInt(probe, "Shoot");
    // The spell and the shot stay among the created actions until they are taken.
    ASSERT_EQ(2u, CountCreatedActions());
    bool ok = true;
    auto* spell = ombric::CTypeMap<CAction3DSpell*>::FromSlot(probe->FindGlobalVariable("spell")->value, ok);
    auto* shot = ombric::CTypeMap<CAction3DShooter*>::FromSlot(probe->FindGlobalVariable("shot")->value, ok);
    ASSERT_NE(nullptr, spell);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(link, shot->GetLink()) << "the shooter took the caster link";
    // Taking each action by its own id returns the same object, which shows that the script's
    // object and the registry entry are one action.
    for (CAction* made : {static_cast<CAction*>(spell), static_cast<CAction*>(shot)}) {
        std::unique_ptr<CAction> taken = TakeCreatedAction(made->id);
        EXPECT_EQ(made, taken.get()) << "the object returned is the created action";
    }
}

TEST_F(FightScriptTest, TheGaugeScenarioRunsOnTheGaugeTime) {
    Begin({"WOLF"}, {"HERO"});
    // Gauge times of 1000 seconds keep both fighters from acting during this test.
    Ready("WOLF", "HIT", 1, 1000.0f);
    Ready("HERO", "HIT", 0, 1000.0f);
    ombric::CProgram* probe = Probe(
        "CDVScenar gauge;\n"
        "int Plan() {\n"
        "  gauge = fight.GetGaugeScenar();\n"
        "  int a = hero.CAMethod(\"SetHP\", 40);\n  gauge.AddAction(a, 1.0);\n"
        "  gauge.AddActionAfterEnd(hero.CAMethod(\"SetHP\", 70), a, 0.5);\n"
        "  return a;\n}\n");
    // Stands still while the hero has no ability: only the engine time goes on.
    const auto choosing = [this](double seconds) {
        // Clearing the hero's ability pauses gauge time while the engine time goes on. Ready then
        // restores it with a fresh gauge.
        Get("HERO").abilityId.clear();
        const float gauge = fight->GetGaugeTime();
        RunUntil(now + seconds);
        EXPECT_EQ(gauge, fight->GetGaugeTime());
        Ready("HERO", "HIT", 0, 1000.0f);
    };
    const auto runGaugeTo = [this](double t) {
        while (fight->GetGaugeTime() < t && now < 100.0) Frame(now + 0.05);
    };
    ASSERT_TRUE(Frame(0.0));
    runGaugeTo(0.5);
    choosing(3.0);
    const double planned = fight->GetGaugeTime();
    // The engine time must lead the gauge time by more than 2 seconds, so an action timed from the
    // engine clock would fall visibly off the expected start time.
    ASSERT_GT(ei.time, planned + 2.0);

    // a starts at planned + 1.0 on the gauge timeline. The second SetHP waits for a to end and
    // then 0.5 more, so it runs near planned + 1.5.
    const int32_t first = CallInt(probe, "Plan");
    const CAction* scheduled = fight->GetGaugeTimeline().FindAction(first);
    ASSERT_NE(nullptr, scheduled);
    EXPECT_EQ(planned + 1.0, scheduled->startTime) << "counted from the gauge time, not the engine time";
    EXPECT_EQ(1u, fight->GetGaugeTimeline().GetPending().size()) << "the after-end action";
    EXPECT_TRUE(fight->GetTimeline().IsIdle()) << "nothing on the fight's own scenario";

    choosing(5.0);
    runGaugeTo(planned + 0.9);
    EXPECT_EQ(100, Get("HERO").stats[3]);
    // 1.05 is just past a's start, and 0.9 was just before it.
    runGaugeTo(planned + 1.05);
    EXPECT_EQ(40, Get("HERO").stats[3]);
    choosing(2.0);
    EXPECT_EQ(40, Get("HERO").stats[3]) << "the after-end action waits for the gauges too";
    // 1.6 is past the after-end start near 1.5, and after that both actions are done.
    runGaugeTo(planned + 1.6);
    EXPECT_EQ(70, Get("HERO").stats[3]);
    EXPECT_TRUE(fight->GetGaugeTimeline().IsIdle());
}

TEST_F(FightScriptTest, TheGaugeScenarioGoesWithTheFightAndRefusesScriptsAfter) {
    Begin({"WOLF"}, {"HERO"});
    ombric::CProgram* probe = Probe(
        "CDVScenar gauge;\n"
        "void Keep() { gauge = fight.GetGaugeScenar(); }\n"
        "void Add() { gauge.AddAction(hero.CAMethod(\"SetHP\", 10), 0.0); }\n"
        "void AfterEnd() { gauge.AddActionAfterEnd(hero.CAMethod(\"SetHP\", 10), 1, 0.0); }\n"
        "void AfterBegin() { gauge.AddActionAfterBegin(hero.CAMethod(\"SetHP\", 10), 1, 0.0); }\n"
        "void Remove() { gauge.RemoveActionThread(1); }\n"
        "void Change() { gauge.ChangeFinishTime(1, 1.0); }\n"
        "void Erase() { gauge.EraseScenar(); }\n");
    // The probe keeps the gauge scenario in a script global that outlives the fight.
    Call(probe, "Keep");
    coretest::TEventLog events;
    auto* waiting = new coretest::TestAction(&events);
    // Scheduled at 1000, the waiting action never runs, so its only event is the deletion.
    fight->GetGaugeTimeline().AddActionAt(waiting, 1000.0);
    const std::string deleted = coretest::Event('D', waiting->id);

    // The fixture pointer is cleared before the fight is destroyed so it does not dangle.
    fight = nullptr;
    game->fight.reset();
    EXPECT_EQ((std::vector<std::string>{deleted}), events.Take()) << "freed with the fight";
    // The CAMethod argument is evaluated before the scenario call throws. That is how three
    // actions (from Add, AfterEnd and AfterBegin) get created.
    for (const char* f : {"Add", "AfterEnd", "AfterBegin", "Remove", "Change"})
        EXPECT_THROW(Call(probe, f), CRuntimeError) << f;
    EXPECT_EQ(3u, CountCreatedActions()) << "the actions offered stay created";
    // EraseScenar is expected to do nothing on a scenario whose fight is gone, instead of
    // throwing.
    EXPECT_NO_THROW(Call(probe, "Erase")) << "nothing to erase";
}

TEST_F(FightScriptTest, WholeBattlesEndAsTheirAbilitiesScriptThem) {
    // Each comrade takes its ability again whenever it has acted.
    const auto battle = [this](const std::vector<std::pair<std::string, std::string>>& plan) {
        // The clock and now return to 0, so the second battle runs on the same 60-second budget as
        // the first.
        now = 0.0;
        ei.SetTimeBack(0.0);
        Begin({"WOLF"}, {"HERO", "ELF"});
        Get("WOLF").stats[3] = 100;
        // The wolf's 1000-second gauge keeps it from acting within the 60 seconds.
        Ready("WOLF", "HIT", 1, 1000.0f);
        for (const auto& [id, ability] : plan) Ready(id, ability, 0, 0.5f);
        // The first frame runs at 0, and each later frame moves 0.05 forward. Comrades that
        // finished acting are given their ability again as long as the fight is in the gauge
        // phase.
        bool goesOn = Frame(0.0);
        while (goesOn && now < 60.0) {
            goesOn = Frame(now + 0.05);
            for (const auto& [id, ability] : plan)
                if (Get(id).abilityId.empty() && fight->phase == kPhaseGauge) Ready(id, ability, 0, 0.5f);
        }
        // The loop must end because the fight closed, not because 60 seconds ran out.
        EXPECT_FALSE(goesOn) << "the battle closed";
    };

    battle({{"HERO", "HIT"}, {"ELF", "FIREBALL"}});
    EXPECT_EQ(kResultWin, fight->result);
    EXPECT_EQ(0, fight->GetFightEndType());
    // Four hits take the wolf from 100 through 70, 40 and 10 to -20, whichever comrade lands them.
    EXPECT_EQ(4, FightInt("hits")) << "100 HP at 30 a hit";
    EXPECT_GE(FightInt("actions"), 1) << "the spell was cast";
    // The expected 0 also covers the overshoot to -20.
    EXPECT_EQ(0, fight->GetEnemyHPAfterFight(0));
    EXPECT_EQ(0, GameInt("levelUps"));

    // The escape ability makes the second battle end in an escape instead of a win.
    battle({{"HERO", "HIT"}, {"ELF", "RUN"}});
    EXPECT_EQ(kResultEscape, fight->result);
    EXPECT_EQ(2, fight->GetFightEndType());
    // The counter persists across both battles and the win left it at 0, so the 1 comes from the
    // escape.
    EXPECT_EQ(1, GameInt("levelUps"));
    EXPECT_GT(fight->GetEnemyHPAfterFight(0), 0) << "the wolf stood when they ran";
}

}  // namespace
}  // namespace fighttest
