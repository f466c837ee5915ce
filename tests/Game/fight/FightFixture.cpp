/*
 * Builds the shared fight fixture: it writes the data tables, two scripts, five character records
 * and the ability table into a test game folder, then loads a real game and takes its fight. The
 * fight script counts its events in globals and takes 30 HP per hit, and FightInt and GameInt read
 * those counters back. Subclasses must queue abilities with AddAbility and set extraFightScript
 * before calling SetUp, and PutFiles runs after the standard files but before indexing. Begin,
 * Ready, Frame and RunUntil then place the sides, prime their gauges and advance the engine clock
 * one Step at a time.
 */
#include "FightFixture.h"

#include <stdexcept>

#include "Game/characters/CharacterRecord.h"
#include "Game/characters/Item.h"
#include "Game/core/FightAbility.h"
#include "Game/fight/AbilityRecord.h"
#include "Game/core/GameGlobals.h"
#include "engine3D/core/eng_interface.h"
#include "libs/ombric/TypeMap.h"

namespace fighttest {

namespace {

// The hero global and the other object globals are declared here so the game program exposes them.
// The level-up counter lets tests see whether __TryLevelUp ran.
const char* const kGameScript =
    "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n"
    "int levelUps = 0;\n"
    "void __TryLevelUp() { levelUps = levelUps + 1; }\n";

// Speeds of 1 (the tests set their own); every hit takes 30 HP.
const char* const kFightScript =
    "int FIGHT = 1;\nint starts = 0;\nint endings = 0;\nint hits = 0;\nint actions = 0;\n"
    "float __GetAttackSpeed(CDVCharacter c) { return 1.0; }\n"
    "float __GetSpellSpeed(CDVCharacter c) { return 1.0; }\n"
    "void __OnFightStart() { starts = starts + 1; }\n"
    "void __OnFightEndAnimation() { endings = endings + 1; }\n"
    "void __FightMath(CDVCharacter a, CDVCharacter t) { hits = hits + 1; t.SetHP(t.GetHP() - 30); }\n";

// The weakest and strongest stats are identical, so every record gets the same stats. The fourth
// stat is 100, the value SetUp later writes into stats[3].
TCharacterRecord Record(const std::string& id) {
    TCharacterRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.weakest.stats = {10, 10, 10, 100, 10, 10};
    r.strongest.stats = {10, 10, 10, 100, 10, 10};
    r.collisionRadius = 10.0f;
    return r;
}

}  // namespace

// The record is only queued here. SetUp writes the whole list into the ability table, so a call
// after SetUp does not reach the loaded game.
void FightTest::AddAbility(const std::string& id, int32_t flags, float time, const std::string& source) {
    TAbilityRecord record;
    record.name = "NAME_" + id;
    record.id = id;
    record.script = id + ".sc";
    record.time = time;
    record.flags = flags;
    abilityRecords.push_back(record);
    folder.Put(record.script, source);
}

// The three actions are chained with AddActionAfterEnd: the hit starts when the move ends, and the
// return starts when the hit ends.
const char* const FightTest::kAttackScript =
    "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
    "  int m = fight.CAMove(a, t);\n  fight.AddAction(m, 0.0);\n"
    "  int h = fight.CAFightMath(a, t);\n  fight.AddActionAfterEnd(h, m, 0.0);\n"
    "  int r = fight.CAReturn(a);\n  fight.AddActionAfterEnd(r, h, 0.0);\n}\n";

// The part flags and the script class binding are set before the base SetUp runs.
void FightTest::SetUp() {
    BindGameScriptClass();
    parts.realItems = true;
    parts.realCharacters = true;
    parts.realFight = true;
    CoreTest::SetUp();
    gMenuBase = &texts;
    ei.animations = &animationGroup;
    folder.PutTables();
    folder.Put("dv.nei", gametest::Bytes(MakeDataTable({})));
    scripts.game = kGameScript;
    // Concatenating here is why extraFightScript has to be set before SetUp.
    scripts.fight = kFightScript + extraFightScript;
    folder.PutScripts(scripts);
    std::vector<std::vector<char>> bytes;
    for (const char* id : {"HERO", "ELF", "WOLF", "BEAR", "FOX"}) bytes.push_back(CharacterRecordBytes(Record(id)));
    folder.Put("dv.nec", gametest::Bytes(MakeDataTable(bytes)));
    // This uses abilityRecords as filled by earlier AddAbility calls. With no calls, an empty
    // table is written.
    folder.Put(CFightAbilities::kFileName, gametest::Bytes(AbilityTableBytes(abilityRecords)));
    // PutFiles runs after the standard files and before Index, so a subclass's files are indexed
    // together with them.
    PutFiles();
    folder.Index();
    game = std::make_unique<CDVGame>();
    game->Load();
    // CurrentFight must return the loaded game's fight. Every later helper dereferences the fight
    // without checking it.
    fight = CurrentFight();
    ASSERT_NE(nullptr, fight);
    game->state = kGameFight;
    for (const char* id : {"HERO", "ELF", "WOLF", "BEAR", "FOX"}) {
        CDVCharacter& c = Get(id);
        c.SetMaxHP(100);
        // The values are written after Load, so each character starts with 100 in stats[3], the
        // slot that SetHP changes, and with speeds of 1.
        c.stats[3] = 100;
        c.attackSpeed = c.spellSpeed = 1.0f;
    }
    // The engine clock starts at 0, matching the initial value of now, so the first Frame(now +
    // dt) continues from the same time.
    ei.SetTimeBack(0.0);
}

void FightTest::TearDown() {
    // The programs are cleared before the game they were compiled against is destroyed.
    programs.clear();
    game.reset();
    CoreTest::TearDown();
    ei.animations = nullptr;
    gHeroTalkPortraits.clear();
    gInventoryPortraits.clear();
    gConvictionThresholds.clear();
    ReleaseItemSlotTextures();
    gMenuBase = nullptr;
    // All five script classes are unbound so the next test can bind its own.
    for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter, kClassFight})
        BindScriptClass(c, nullptr, nullptr);
}

// The fight is reset before each Begin, so calling Begin again inside one test starts a fresh
// battle.
void FightTest::Begin(const std::vector<std::string>& enemyIds, const std::vector<std::string>& comradeIds) {
    fight->ResetForBattle();
    float y = 0.0f;
    for (const std::string& id : enemyIds) {
        // The enemies stand at x 0 and the comrades at x 600, with y stepping 0, 100, 200 in list
        // order. The third place value is π/2 with opposite signs for the two sides.
        fight->AddEnemy(&Get(id), {0.0f, y, 1.5707964f});
        y += 100.0f;
    }
    y = 0.0f;
    for (const std::string& id : comradeIds) {
        fight->AddComrade(&Get(id), {600.0f, y, -1.5707964f});
        y += 100.0f;
    }
    // BeginBattle runs after both sides are added, so the fighter indices follow the order given:
    // the enemies first, then the comrades.
    fight->BeginBattle();
}

void FightTest::Ready(const std::string& id, const std::string& ability, int32_t target, float timeLeft) {
    CDVCharacter& c = Get(id);
    const int32_t index = fight->FighterIndex(&c);
    ASSERT_GE(index, 0) << id;
    // An index of -1 means the fighter is not in the fight, so the assertion stops the test before
    // the index is used to access startDelay.
    fight->startDelay[static_cast<size_t>(index)] = 0;
    c.abilityId = ability;
    c.abilityTarget = target;
    // The total and remaining times are set equal, so the gauge starts fresh with timeLeft seconds
    // to go.
    c.fightTimeTotal = c.fightTimeLeft = timeLeft;
}

// now records the last frame time, so RunUntil and the tests can step forward from it. The return
// value is Step's, which reports whether the fight goes on.
bool FightTest::Frame(double t) {
    now = t;
    ei.SetTime(t);
    return fight->Step();
}

// Frames run at now + dt while they do not pass t. The 1e-9 slack keeps sums of 0.05 from skipping
// the last frame: from 0 to 0.1 this runs frames at 0.05 and 0.1. The loop stops early once Step
// reports false.
bool FightTest::RunUntil(double t, double dt) {
    bool goesOn = true;
    while (goesOn && now + dt <= t + 1e-9) goesOn = Frame(now + dt);
    return goesOn;
}

int32_t FightTest::FightInt(const std::string& name) {
    // Program 2 is the fight program, the same one Probe compiles under, so this reads
    // fight-script globals such as hits.
    ombric::TGlobalVar* global = game->GetProgram(2)->FindGlobalVariable(name);
    if (!global) throw std::runtime_error("no global " + name);
    bool ok = true;
    // The conversion flag is not checked, so a global that is not an int still returns whatever
    // FromSlot yields.
    return ombric::CTypeMap<int32_t>::FromSlot(global->value, ok);
}

int32_t FightTest::GameInt(const std::string& name) {
    ombric::TGlobalVar* global = game->GetGameProgram()->FindGlobalVariable(name);
    if (!global) throw std::runtime_error("no global " + name);
    bool ok = true;
    return ombric::CTypeMap<int32_t>::FromSlot(global->value, ok);
}

}  // namespace fighttest
