/*
 * Exercises the statistics side of CDVCharacter in a loaded game: experience, level-ups, perks and
 * temporary perks, conviction and its tint, clamped accessors, abilities, the fight AI, messages,
 * hit point reactions and the script bindings. StatsTest writes a game folder holding three
 * character records and the scripts below, loads a CDVGame, then swaps in StatsFight so that fight
 * calls are recorded in order. The game and AI scripts keep counters in globals, which the tests
 * read back through Global. TextMakers captures texts shown above heads into shown, together with
 * the action that carries each one. Every test runs SetUp again, so each starts from a fresh load.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/characters/CharacterRecord.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/FightAbility.h"
#include "Game/core/GameGlobals.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/CrtRand.h"
#include "framework/Messages.h"
#include "framework/SubtractiveRandom.h"
#include "engine3D/utils/textureManager.h"
#include "libs/ombric/Errors.h"
#include "tests/support/EngineTestSupport.h"

namespace {

// Texts of the tests: an id reads "<id>".
class TestTexts : public MenuBase {
public:
    // Wraps the id in angle brackets, so an expected "<NAME_WOLF>" shows which text id was looked
    // up rather than any translation.
    std::string GetText(const std::string& id) override { return "<" + id + ">"; }
    menu::CMenuFont* GetFont(int) override { return nullptr; }
    int GetLanguage() override { return language; }
    // Switched by the hit point test to get the miss text of another language.
    int language = 0;
};

// An ability of the fight's table that notes who chose it.
class TestAbility : public CFightAbility {
public:
    using CFightAbility::CFightAbility;
    // Records the id of each character that chooses this ability, in the order they chose it.
    void CallOnAbilityChosen(IGameCharacter* character) override { chosenBy.push_back(character->GetCharacterId()); }
    std::vector<std::string> chosenBy;
};

// The fight as the statistics and the AI see it: an ability table, comrades,
// the pending choice, and a scenario object of the script class "CDVFight".
class StatsFight : public gametest::NullFight {
public:
    // Preparation times of 1, 3 and 2 seconds; with the fight script's speeds of 1, ATTACK's 1.0
    // reappears as fightTimeTotal, and only SPELL_FIRE is long enough to fidget in the fidget
    // test.
    StatsFight() {
        Add("ATTACK", 1.0f, 0);
        Add("SPELL_FIRE", 3.0f, CFightAbility::kCharges);
        Add("SLOW", 2.0f, 0);
    }
    // Assigning into the map replaces any earlier ability of the same id.
    void Add(const std::string& id, float time, int type) { table[id] = std::make_unique<TestAbility>(id, time, type); }
    TestAbility& Ability(const std::string& id) { return *table.at(id); }

    CDVScriptable* GetScriptObject() override { return &scenar; }
    // Unknown ids give null, which is how ids such as "startDelay" and "MISC_POTION" count as
    // absent from the table.
    CFightAbility* FindAbility(const std::string& id) override {
        const auto found = table.find(id);
        return found == table.end() ? nullptr : found->second.get();
    }
    // Only the hero is a comrade, set at the end of SetUp; comrades get menu refreshes and hand
    // empty choices back to the player.
    bool IsComrade(const IGameCharacter* character) override { return comrades.count(character) != 0; }
    // Every logged call goes into calls, so tests can compare the exact order in which a character
    // drives the fight.
    void SetCurrentCharacter(IGameCharacter* character) override {
        current = character;
        calls.push_back("current " + character->GetCharacterId());
    }
    void SetChoosing(bool choosing) override { calls.push_back(choosing ? "choosing" : "not choosing"); }
    bool IsAutomaticMode() const override { return automatic; }
    // Once set, the automatic mode stays on; tests that need it off rely on the fresh fight of
    // each SetUp.
    void SetAutomaticMode() override { automatic = true; }
    void RefreshMenu() override { calls.push_back("refresh"); }
    IGameCharacter* GetCurrentFighter() override { return current; }
    void SetItemChosen() override { calls.push_back("item chosen"); }
    void ClearChosenAbility() override { calls.push_back("clear choice"); }

    std::map<std::string, std::unique_ptr<TestAbility>> table;
    std::set<const IGameCharacter*> comrades;
    IGameCharacter* current = nullptr;
    bool automatic = false;
    std::vector<std::string> calls;
    // The scripted fight object that the AI receives as its CDVFight argument, and whose timeline
    // takes texts shown during the fight state.
    coretest::TestScenar scenar{kClassFight};
};

// The game script notes the calls the characters make of it.
const char* const kGameScript =
    "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n"
    "int reactCalls = 0;\nint reactSum = 0;\nint levelCalls = 0;\nint levelA = -99;\nint levelB = -99;\n"
    "void __ReactToEnduranceChange(int change, CDVCharacter c) { reactCalls = reactCalls + 1; "
    "reactSum = reactSum + change; }\n"
    "void __LevelUpEnduranceChange(int a, int b) { levelCalls = levelCalls + 1; levelA = a; levelB = b; }\n"
    "int __GetHeroDamage() { return 17; }\n"
    "int __GetHeroDefense() { return 23; }\n";

// Speeds of 1, so that no fighter puts the fight into its automatic mode.
const char* const kFightScript =
    "int FIGHT = 7;\n"
    "float __GetAttackSpeed(CDVCharacter c) { return 1.0; }\n"
    "float __GetSpellSpeed(CDVCharacter c) { return 1.0; }\n";

// The AI: "AI" picks the global choice, "AIRestart" answers the global restart.
const char* const kAiScript =
    "CDVCharacter person;\nstring choice = \"ATTACK\";\nint restart = 0;\nint aiCalls = 0;\nint restartCalls = 0;\n"
    "CDVFight seen;\n"
    "void AI(CDVFight f) { aiCalls = aiCalls + 1; seen = f; person.SetAbilityId(choice); }\n"
    "bool AIRestart(CDVFight f) { restartCalls = restartCalls + 1; return restart != 0; }\n"
    "void OnDeath() { aiCalls = aiCalls + 100; }\n";

// Both blocks give the five non-HP stats distinct values, and HP 40 against 80, so minimum and
// maximum queries can tell them apart; GetStatMin(0) + GetStatMax(15) in the script test gives 10
// + 12, the weakest strength plus the strongest level.
TCharacterRecord Record(const std::string& id, const std::string& ai = {}) {
    TCharacterRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.aiScript = ai;
    r.weakest.stats = {10, 11, 12, 40, 13, 14};
    r.weakest.level = 2;
    r.weakest.weaponSkills = {1, 2, 3, 4, 5, 6};
    r.weakest.magicSkills = {7, 8, 9};
    r.strongest.stats = {15, 21, 22, 80, 23, 24};
    r.strongest.level = 12;
    r.strongest.weaponSkills = {11, 12, 13, 14, 15, 16};
    r.strongest.magicSkills = {17, 18, 19};
    r.collisionRadius = 15.0f;
    return r;
}

// One text the characters asked to show above a head.
struct TShownText {
    std::string who;
    std::string text;
    uint32_t colour;
    float duration;
    bool fadeout;
    // Id of the TestAction registered for the text, used to find which timeline took it.
    int32_t actionId;
};

// A loaded game of the hero, a wolf with the AI script and a bear without,
// with the real character parts and a fight double in place.
class StatsTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        parts.realItems = true;
        // Items and characters use the real parts, so the character code under test runs instead
        // of a null part.
        parts.realCharacters = true;
        CoreTest::SetUp();
        gMenuBase = &texts;
        ei.animations = &animationGroup;
        folder.PutTables();
        // The data table "dv.nei" exists but holds no records.
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable({})));
        folder.Put("wolf.sc", kAiScript);
        // Solid images in kGood and kEvil, which the tint test reads back pixel by pixel.
        folder.Put("vila_dobra.tga", gametest::SolidTga(kGood));
        folder.Put("vila_zla.tga", gametest::SolidTga(kEvil));
        scripts.game = kGameScript;
        scripts.fight = kFightScript;
        folder.PutScripts(scripts);
        std::vector<std::vector<char>> bytes;
        // Records go into the table as HERO, WOLF, BEAR; only WOLF names an AI script, the
        // "wolf.sc" put above.
        for (const TCharacterRecord& record : {Record("HERO"), Record("WOLF", "wolf.sc"), Record("BEAR")})
            bytes.push_back(CharacterRecordBytes(record));
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable(bytes)));
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        // The fight double replaces the game's fight only after Load, and the hero becomes its
        // only comrade.
        auto made = std::make_unique<StatsFight>();
        fight = made.get();
        game->fight = std::move(made);
        fight->comrades = {&Hero()};
    }

    void TearDown() override {
        // Resets the globals that the loaded game and the tests filled, and unbinds the script
        // classes, so the next test's load starts from empty tables.
        programs.clear();
        game.reset();
        CoreTest::TearDown();
        gLevelUpPoints = {};
        ei.animations = nullptr;
        gHeroTalkPortraits.clear();
        gInventoryPortraits.clear();
        gConvictionThresholds.clear();
        for (FPackSample& pack : gFootstepPacks) {
            pack.loaded = false;
            pack.sounds.clear();
        }
        ReleaseItemSlotTextures();
        gMenuBase = nullptr;
        for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter})
            BindScriptClass(c, nullptr, nullptr);
    }

    // Dereferenced without a check, so only the ids loaded in SetUp may be asked for.
    CDVCharacter& Get(const std::string& id) { return *CDVCharacter::Find(id); }
    CDVCharacter& Hero() { return Get("HERO"); }
    CDVCharacter& Wolf() { return Get("WOLF"); }

    // A missing global throws, so a misspelt name fails the test instead of dereferencing null.
    ombric::TSlot& Global(ombric::CProgram* program, const std::string& name) {
        ombric::TGlobalVar* global = program->FindGlobalVariable(name);
        if (!global) throw std::runtime_error("no global " + name);
        return global->value;
    }
    int32_t IntGlobal(ombric::CProgram* program, const std::string& name) {
        bool ok = true;
        return ombric::CTypeMap<int32_t>::FromSlot(Global(program, name), ok);
    }
    int32_t GameInt(const std::string& name) { return IntGlobal(game->GetGameProgram(), name); }
    int32_t WolfInt(const std::string& name) { return IntGlobal(Wolf().aiProgram.get(), name); }
    // Writes the AI's "choice" global, which "AI" passes to SetAbilityId on its next think.
    void SetWolfChoice(const std::string& choice) {
        ombric::CProgram* ai = Wolf().aiProgram.get();
        Global(ai, "choice") = ombric::CTypeMap<std::string>::ToSlot(GetVirtualMachine(), choice);
    }
    std::string LogText() const { return parts.LogText(); }
    static constexpr uint32_t kGood = 0xFF10E020u;
    static constexpr uint32_t kEvil = 0xFFE01020u;
    // Sums the five stats that a level-up can raise, skipping HP at index 3.
    static int32_t BaseSum(const CDVCharacter& c) {
        return c.stats[0] + c.stats[1] + c.stats[2] + c.stats[4] + c.stats[5];
    }

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    // The texts above heads are recorded as test actions; the other makers are the assembly's.
    struct TextMakers : IActionMakers {
        explicit TextMakers(StatsTest& test) : test(test) {}
        int32_t PlaySound(const std::string& sound, const D3DXVECTOR3& position) override {
            return test.parts.assembly.actions.PlaySound(sound, position);
        }
        int32_t WriteAboveHead(CDVCharacter& who, const std::string& text, uint32_t colour, float duration,
                               bool fadeout) override {
            // Registered like any created action, so the character code moves it onto the game's
            // or the fight's timeline, where the tests find it by this id.
            const int32_t actionId = RegisterCreatedAction(std::make_unique<coretest::TestAction>(&test.events));
            test.shown.push_back({who.GetId(), text, colour, duration, fadeout, actionId});
            return actionId;
        }
        int32_t Insects(CDVCharacter& character, const TInsectsParams& insects) override {
            return test.parts.assembly.actions.Insects(character, insects);
        }
        int32_t InsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                          uint32_t colour1, uint32_t colour2) override {
            return test.parts.assembly.actions.InsectsAt(position, duration, number, scale, size, colour1, colour2);
        }
        CSceneNode* MakeWeaponTrail() override { return test.parts.assembly.actions.MakeWeaponTrail(); }
        StatsTest& test;
    } textMakers{*this};
    // Points TGameEnvironment::actionMakers at textMakers, so WriteAboveHead calls from the
    // characters land in shown.
    CServiceDouble<IActionMakers> textMakersSlot{&TGameEnvironment::actionMakers, &textMakers};
    std::unique_ptr<CDVGame> game;
    StatsFight* fight = nullptr;
    TestTexts texts;
    CAnimations animationGroup;
    coretest::TEventLog events;
    std::vector<TShownText> shown;
};

// --- experience and levels -----------------------------------------------------------------

TEST_F(StatsTest, ExperienceShowsItsTextOnTheTimelineOfTheState) {
    CDVCharacter& wolf = Wolf();
    // The text's action takes its start time from ei.time.
    ei.time = 3.0;
    wolf.AddXp(120);
    EXPECT_EQ(120, wolf.experience);
    EXPECT_EQ(2, wolf.level) << "the level changes only through LevelUp";
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("+ 120 XP", shown[0].text);
    EXPECT_EQ(0xFF6C6FFFu, shown[0].colour);
    EXPECT_EQ(2.0f, shown[0].duration);
    EXPECT_TRUE(shown[0].fadeout);
    // In the normal state the text goes onto the game's timeline, starting at 3.0, and leaves the
    // created list empty.
    CAction* onGame = game->GetTimeline().FindAction(shown[0].actionId);
    ASSERT_NE(nullptr, onGame) << "taken from the created actions onto the game's timeline";
    EXPECT_EQ(3.0, onGame->startTime);
    EXPECT_EQ(0u, CountCreatedActions());

    // In the fight state the same kind of text goes onto the fight scenario's timeline instead of
    // the game's.
    game->state = kGameFight;
    wolf.AddXp(5);
    EXPECT_EQ(125, wolf.experience);
    ASSERT_EQ(2u, shown.size());
    EXPECT_NE(nullptr, fight->scenar.GetTimeline().FindAction(shown[1].actionId)) << "the fight's timeline";
    EXPECT_EQ(nullptr, game->GetTimeline().FindAction(shown[1].actionId));
}

TEST_F(StatsTest, LevelUpOfOthersSpendsThePointsAtRandomAndRefillsAbilities) {
    CDVCharacter& wolf = Wolf();
    // SPELL_FIRE gets a regular and a single-shot entry, then its charges are emptied, so each
    // LevelUp must refill remaining up to total.
    wolf.AddAbility("SPELL_FIRE");
    wolf.AddSingleShotAbility("SPELL_FIRE");
    wolf.abilities[0].remaining = 0;
    // Zero points is included: the sum must not move, yet the abilities still refill; for any
    // count the stats chosen may vary, but their sum grows by exactly the points given.
    for (const int points : {0, 1, 3, 10}) {
        const int32_t before = BaseSum(wolf);
        const int32_t hp = wolf.stats[3];
        wolf.LevelUp(points);
        EXPECT_EQ(before + points, BaseSum(wolf)) << points;
        EXPECT_EQ(hp, wolf.stats[3]) << "HP is not one of the five";
        EXPECT_EQ(wolf.abilities[0].total, wolf.abilities[0].remaining);
    }
    // A character other than the hero opens no properties screen and never calls
    // __LevelUpEnduranceChange.
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties));
    EXPECT_EQ(0, GameInt("levelCalls"));
}

TEST_F(StatsTest, HeroLevelUpOpensTheMenuAndSpendsPointsThroughMessages) {
    CDVCharacter& hero = Hero();
    // Stale spent points, which LevelUp must reset to zeros.
    gLevelUpPoints.spent = {4, 4, 4, 4, 4};
    hero.AddPerkValue("MENU_112", 3.0f);  // endurance 12 + 3
    // LevelUp(2) leaves both points for the player to spend and calls __LevelUpEnduranceChange
    // once, with 0 and 0.
    hero.LevelUp(2);
    EXPECT_TRUE(game->IsScreenOpen(kScreenProperties));
    EXPECT_EQ(2, gLevelUpPoints.left);
    EXPECT_EQ((std::array<int32_t, 5>{}), gLevelUpPoints.spent);
    EXPECT_EQ(1, GameInt("levelCalls"));
    EXPECT_EQ(0, GameInt("levelA"));
    EXPECT_EQ(0, GameInt("levelB"));
    EXPECT_EQ(15, hero.stats[2]) << "the perks are back on";
    const std::array<int32_t, 6> start = hero.stats;

    // attribute -> stat changed (index in stats), its change, points left after.
    const struct {
        int attribute;
        size_t stat;
        int change;
        int left;
    } steps[] = {
        {1, 0, 1, 1},                    // strength up
        {-2, 1, 0, 1},                   // agility: nothing spent on it
        {3, 2, 1, 0},                    // endurance up
        {4, 4, 0, 0},                    // no points left
        {-1, 0, -1, 1},                  // strength back
        {-1, 0, 0, 1},                   // nothing left to take back
        {6, 0, 0, 1},                    // not a stat
        {-6, 0, 0, 1},  {-3, 2, -1, 2},  // endurance back
    };
    std::array<int32_t, 6> expected = start;
    // Each message spends (positive) or takes back (negative) one point: 1 strength, 2 agility, 3
    // endurance, 4 stat index 4, while 6 and -6 do nothing. Taking back needs a point spent there;
    // spending needs one left. Trace: after +1 and +3 none are left, so +4 fails; -1 returns one,
    // a second -1 finds nothing, and -3 returns the last, ending with 2.
    for (const auto& s : steps) {
        gMessageDispatcher.Post(std::make_unique<CLevelUpMessage>(s.attribute));
        gMessageDispatcher.Dispatch();
        expected[s.stat] += s.change;
        EXPECT_EQ(expected, hero.stats) << s.attribute;
        EXPECT_EQ(s.left, gLevelUpPoints.left) << s.attribute;
    }
    // Raising and taking back endurance told the game script (+1, 1), then (-1, 0).
    EXPECT_EQ(3, GameInt("levelCalls"));
    EXPECT_EQ(-1, GameInt("levelA"));
    EXPECT_EQ(0, GameInt("levelB"));
    EXPECT_EQ(3.0f, hero.perks.at("MENU_112").value) << "perks survive the take-off around the call";

    // Other characters ignore the messages.
    const std::array<int32_t, 6> wolfStats = Wolf().stats;
    gMessageDispatcher.Post(std::make_unique<CLevelUpMessage>(1));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(wolfStats, Wolf().stats);
}

// --- perks ---------------------------------------------------------------------------------

TEST_F(StatsTest, PerksChangeTheirNumbersAndTheirMap) {
    // PERK_LUCK is registered with a maximum of 2.0; a registered perk is kept in the map although
    // it changes no numbers.
    game->RegisterPerk("PERK_LUCK", 2.0f, true, 0, 0, 1);
    const struct {
        const char* id;
        float value;
        std::vector<int32_t> change;  // strength agility endurance HP int per maxHp dagger..club damage heal support
        bool inMap;
        const char* logged;
    } cases[] = {
        {"MENU_110", 3, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_111", 2.9f, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_113", -1.5f, {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_114", 4, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_142", 5, {0, 0, 0, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_150", 1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_155", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, true, nullptr},
        {"MENU_160", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, true, nullptr},
        {"MENU_162", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, nullptr},
        {"PERK_ENHANCE_ALLBASIC", 2, {2, 2, 2, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "Neznamy perk s idckom"},
        {"PERK_LUCK", 1.5f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, nullptr},
        {"MENU_999", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "zly nazov perku: MENU_999"},
        {"PERK_NOBODY",
         3,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false,
         "Neznamy perk s idckom PERK_NOBODY"},
    };
    // The 16 numbers in the order of the change column: six stats, maxHp, six weapon skills, three
    // magic skills.
    const auto numbers = [](const CDVCharacter& c) {
        std::vector<int32_t> n(c.stats.begin(), c.stats.end());
        n.push_back(c.maxHp);
        n.insert(n.end(), c.weaponSkills.begin(), c.weaponSkills.end());
        n.insert(n.end(), c.magicSkills.begin(), c.magicSkills.end());
        return n;
    };
    // Values are truncated toward zero before they apply, so 2.9 adds 2 and -1.5 takes 1. Each
    // case adds and then removes its value, which puts the bear back at its starting numbers for
    // the next case.
    for (const auto& c : cases) {
        CDVCharacter& bear = Get("BEAR");
        const std::vector<int32_t> before = numbers(bear);
        bear.AddPerkValue(c.id, c.value);
        std::vector<int32_t> expected = before;
        for (size_t i = 0; i < expected.size(); ++i) expected[i] += c.change[i];
        EXPECT_EQ(expected, numbers(bear)) << c.id;
        EXPECT_EQ(c.inMap, bear.perks.count(c.id) == 1) << c.id;
        if (c.inMap) {
            EXPECT_EQ(c.value, bear.perks.at(c.id).value) << c.id;
        }
        if (c.logged) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.id;
        }
        // Taking the value off again restores the numbers and erases the entry.
        bear.AddPerkValue(c.id, -c.value);
        EXPECT_EQ(before, numbers(bear)) << c.id;
        EXPECT_EQ(0u, bear.perks.count(c.id)) << c.id;
    }
    // Endurance perks tell the game script: +2 and -2 for ALLBASIC only so far.
    EXPECT_EQ(2, GameInt("reactCalls"));
    // MENU_112 at 1.0 raises endurance by 1. Adding 0.5 makes 1.5, still 1 after truncation, so
    // that change is 0 and is not told. reactSum ends at 2 − 2 + 1 = 1.
    Get("BEAR").AddPerkValue("MENU_112", 1.0f);
    Get("BEAR").AddPerkValue("MENU_112", 0.5f);
    EXPECT_EQ(3, GameInt("reactCalls")) << "an amount of 0 is not told";
    EXPECT_EQ(1, GameInt("reactSum"));
    EXPECT_EQ(1.5f, Get("BEAR").perks.at("MENU_112").value);
}

TEST_F(StatsTest, PerkQueriesFollowTheMapAndTheRegisteredLimit) {
    game->RegisterPerk("PERK_LUCK", 2.0f, true, 0, 0, 1);
    // PERK_PLAIN is registered with its last field 0, which HasPerk later logs as popisType==0.
    game->RegisterPerk("PERK_PLAIN", 10.0f, true, 0, 0, 0);
    CDVCharacter& wolf = Wolf();
    // HasPerk answers 0 with no entry, 1 for a positive value, and -1 otherwise, including a
    // stored value of exactly 0.
    EXPECT_EQ(0, wolf.HasPerk("PERK_LUCK"));
    EXPECT_EQ(0.0f, wolf.GetPerkValue("PERK_LUCK"));
    wolf.AddPerkValue("PERK_LUCK", 5.0f);
    EXPECT_EQ(1, wolf.HasPerk("PERK_LUCK"));
    EXPECT_EQ(2.0f, wolf.GetPerkValue("PERK_LUCK")) << "limited by the registered maximum";
    // The stored sum is 5 − 8 = −3; GetPerkValue clamps it to −2, the negative of the registered
    // maximum.
    wolf.AddPerkValue("PERK_LUCK", -8.0f);
    EXPECT_EQ(-1, wolf.HasPerk("PERK_LUCK"));
    EXPECT_EQ(-2.0f, wolf.GetPerkValue("PERK_LUCK"));
    wolf.perks["PERK_LUCK"].value = 0.0f;
    EXPECT_EQ(-1, wolf.HasPerk("PERK_LUCK")) << "held at 0";
    wolf.AddPerkValue("MENU_110", 7.0f);
    EXPECT_EQ(7.0f, wolf.GetPerkValue("MENU_110")) << "an unregistered menu perk has no limit";
    // The registered perks asked about above logged nothing; each of the two calls below logs one
    // complaint.
    EXPECT_EQ(std::string::npos, LogText().find("HasPerk"));
    wolf.HasPerk("MENU_110");
    wolf.HasPerk("PERK_PLAIN");
    const std::string log = LogText();
    EXPECT_NE(log.find("WOLF.HasPerk(MENU_110), neregistrovany perk!"), std::string::npos) << log;
    EXPECT_NE(log.find("WOLF.HasPerk(PERK_PLAIN), popisType==0!"), std::string::npos) << log;
}

TEST_F(StatsTest, TemporaryPerksAreRemovedByIndexRange) {
    CDVCharacter& wolf = Wolf();
    const int32_t strength = wolf.stats[0];
    const auto fill = [&] {
        // fill clears every temporary perk, then adds MENU_110 at indexes 0..6 (strength +7) and
        // MENU_111 at 3, eight entries in all.
        wolf.RemoveTempPerks1(-1, -1);
        for (int32_t index = 0; index <= 6; ++index) wolf.AddTempPerkValue("MENU_110", 1.0f, index);
        wolf.AddTempPerkValue("MENU_111", 2.0f, 3);
    };
    const struct {
        const char* id;  // null: RemoveTempPerks1
        int32_t min, max;
        int32_t removed;
        int32_t strengthLeft;  // above the base
        bool logsSwap;
    } cases[] = {
        {nullptr, -1, -1, 8, 0, false},  {nullptr, 1, 5, 6, 2, false},      {nullptr, 5, 1, 6, 2, true},
        {nullptr, 7, 9, 0, 7, false},    {"MENU_110", -1, -1, 7, 0, false}, {"MENU_110", 3, 3, 1, 6, false},
        {"MENU_111", 0, 2, 0, 7, false}, {"MENU_110", 6, 4, 3, 4, true},
    };
    // Ranges are inclusive, -1..-1 removes everything, and a reversed range is swapped with a log
    // line. Trace for 1..5: MENU_110 at 1..5 and MENU_111 at 3 go, six in all, leaving MENU_110 at
    // 0 and 6 for strength +2.
    for (const auto& c : cases) {
        fill();
        // Only log text written after this point counts for the swap check.
        const size_t logSize = LogText().size();
        const int32_t removed = c.id ? wolf.RemoveTempPerks2(c.id, c.min, c.max) : wolf.RemoveTempPerks1(c.min, c.max);
        EXPECT_EQ(c.removed, removed) << c.min << ".." << c.max;
        EXPECT_EQ(strength + c.strengthLeft, wolf.stats[0]) << c.min << ".." << c.max;
        EXPECT_EQ(size_t(8 - c.removed), wolf.tempPerks.size());
        EXPECT_EQ(c.logsSwap, LogText().find("removetempperks: min > max", logSize) != std::string::npos);
    }
    wolf.RemoveTempPerks1(-1, -1);
    EXPECT_EQ(strength, wolf.stats[0]);
    // Temporary perks leave no entries in the perks map once removed.
    EXPECT_TRUE(wolf.perks.empty());
}

TEST_F(StatsTest, FightTemporaryPerksTakeIndexesFromTheFightAndNameThemselves) {
    CDVCharacter& wolf = Wolf();
    // Fight temporary perks take consecutive indexes from nextFightTempPerkIndex, here 1000 and
    // 1001, and count their looked-up names.
    wolf.nextFightTempPerkIndex = 1000;
    wolf.AddTempPerkValue("MENU_111", 1.0f, 5);
    EXPECT_EQ(1000, wolf.AddFightTempPerkValue("MENU_110", 2.0f));
    EXPECT_EQ(1001, wolf.AddFightTempPerkValue("MENU_142", 3.0f));
    EXPECT_EQ((std::map<std::string, int32_t>{{"<MENU_110>", 1}, {"<MENU_142>", 1}}), wolf.fightTempPerkNames);
    // MENU_142 at 3 raises maxHp from 40 to 43.
    EXPECT_EQ(43, wolf.maxHp);
    // The range from 1000 up removes both fight perks, keeps the one at index 5, and empties the
    // name count.
    EXPECT_EQ(2, wolf.RemoveTempPerks1(1000, 2147483647));
    EXPECT_TRUE(wolf.fightTempPerkNames.empty());
    EXPECT_EQ(40, wolf.maxHp);
    EXPECT_EQ(1u, wolf.tempPerks.size());
}

TEST_F(StatsTest, TakingPerksOffAndPuttingThemBackRestoresEverything) {
    CDVCharacter& wolf = Wolf();
    game->RegisterPerk("PERK_LUCK", 2.0f, true, 0, 0, 1);
    const std::array<int32_t, 6> base = wolf.stats;
    // MENU_110 at 2.9 adds 2 to strength, ALLBASIC adds 1 to the five base stats, and MENU_142 at
    // 4 raises HP and maxHp.
    wolf.AddPerkValue("MENU_110", 2.9f);
    wolf.AddPerkValue("PERK_ENHANCE_ALLBASIC", 1.0f);  // not in the map: changes numbers only
    wolf.AddPerkValue("PERK_LUCK", 1.0f);
    wolf.AddTempPerkValue("MENU_142", 4.0f, 2);
    const std::array<int32_t, 6> withPerks = wolf.stats;
    const auto perks = wolf.perks;
    const auto temp = wolf.tempPerks;

    std::vector<int32_t> values;
    // The values are read with the mapped and temporary perks off, HP at its base and only the
    // ALLBASIC +1 on; 17 and 23 come from __GetHeroDamage and __GetHeroDefense. Afterwards stats,
    // maps and temporary perks are as before, and the backup is empty again.
    wolf.GetBaseStatValues(values);
    EXPECT_EQ((std::vector<int32_t>{17, 23, base[3], 0, 300, 0, 2, base[0] + 1, base[1] + 1, base[2] + 1, base[4] + 1,
                                    base[5] + 1, 40}),
              values)
        << "the perk outside the map stays on";
    EXPECT_EQ(withPerks, wolf.stats);
    EXPECT_EQ(perks.size(), wolf.perks.size());
    EXPECT_EQ(temp, wolf.tempPerks);
    EXPECT_TRUE(wolf.perksBackup.empty());

    // TakeOffPerks empties both maps; only the ALLBASIC +1, held in neither map, stays on the
    // numbers.
    wolf.TakeOffPerks();
    EXPECT_TRUE(wolf.perks.empty());
    EXPECT_TRUE(wolf.tempPerks.empty());
    EXPECT_EQ(base[0] + 1, wolf.stats[0]);
    EXPECT_EQ(base[3], wolf.stats[3]);
    wolf.PutOnPerks();
    EXPECT_EQ(withPerks, wolf.stats);
    EXPECT_EQ(temp, wolf.tempPerks);
    EXPECT_EQ(2.9f, wolf.perks.at("MENU_110").value);
}

TEST_F(StatsTest, SavedPerksComeBackWithoutTheirEffect) {
    CDVCharacter& wolf = Wolf();
    wolf.AddPerkValue("MENU_110", 2.0f);
    wolf.AddTempPerkValue("MENU_111", 1.0f, 1003);
    wolf.shade = 0.5f;
    // ClearForLoad drops both perk maps and resets the shade fields; the stats are read after it,
    // since the restore calls below must leave them untouched.
    wolf.ClearForLoad();
    EXPECT_TRUE(wolf.perks.empty());
    EXPECT_TRUE(wolf.tempPerks.empty());
    EXPECT_EQ(-1.0f, wolf.shade);
    EXPECT_EQ(-1, wolf.groundFace);
    EXPECT_EQ(2, wolf.shadeSnapFrames);
    const std::array<int32_t, 6> numbers = wolf.stats;
    wolf.RestorePerkValue("MENU_110", 2.0f);
    wolf.RestoreTempPerk("MENU_111", 1.0f, 1003);
    // An unknown perk is not restored into the map.
    wolf.RestorePerkValue("PERK_NOBODY", 1.0f);
    EXPECT_EQ(numbers, wolf.stats);
    EXPECT_EQ(2.0f, wolf.perks.at("MENU_110").value);
    EXPECT_EQ(0u, wolf.perks.count("PERK_NOBODY"));
    EXPECT_EQ(1.0f, (wolf.tempPerks.at(TTempPerkKey{"MENU_111", 1003})));
}

// --- conviction ----------------------------------------------------------------------------

TEST_F(StatsTest, ConvictionTextsAndPortraitLevels) {
    const struct {
        int32_t set;
        int32_t stored;
        const char* text;
        int32_t portrait;
    } cases[] = {
        {0, 0, "PRESV_NEUTRAL", 0},          {50, 50, "PRESV_NEUTRAL", 0},     {149, 149, "PRESV_NEUTRAL", 0},
        {150, 150, "PRESV_DOBRA_200", 0},    {399, 399, "PRESV_DOBRA_200", 0}, {400, 400, "PRESV_DOBRA_400", 0},
        {600, 600, "PRESV_DOBRA_600", 0},    {800, 800, "PRESV_DOBRA_800", 0}, {1000, 1000, "PRESV_DOBRA_1000", 0},
        {2000, 1000, "PRESV_DOBRA_1000", 0}, {-149, -149, "PRESV_NEUTRAL", 0}, {-150, -150, "PRESV_ZLA_200", 1},
        {-200, -200, "PRESV_ZLA_200", 1},    {-400, -400, "PRESV_ZLA_400", 2}, {-600, -600, "PRESV_ZLA_600", 2},
        {-700, -700, "PRESV_ZLA_600", 2},    {-800, -800, "PRESV_ZLA_800", 2}, {-999, -999, "PRESV_ZLA_800", 2},
        {-5000, -1000, "PRESV_ZLA_1000", 2},
    };
    CDVCharacter& hero = Hero();
    // Stored values clamp to −1000..1000, and under 150 either way is neutral. Texts step at 150,
    // 400, 600, 800 and 1000 on each side. The portrait level is 0 on the good side, 1 from −150
    // down to above −400, and 2 from −400 down.
    for (const auto& c : cases) {
        hero.SetPresvedcenie(c.set);
        EXPECT_EQ(c.stored, hero.GetPresvedcenie()) << c.set;
        EXPECT_EQ(std::string("<") + c.text + ">", hero.GetPresvedcenieText()) << c.set;
        EXPECT_EQ(c.portrait, hero.GetPortraitLevel()) << c.set;
    }
    hero.SetPresvedcenie(100);
    // Bad points subtract, so 100 − 300 = −200; good points then clamp at 1000.
    hero.AddBadPoints(300);
    EXPECT_EQ(-200, hero.GetPresvedcenie());
    hero.AddGoodPoints(5000);
    EXPECT_EQ(1000, hero.GetPresvedcenie());
    // With the thresholds table empty, the portrait level is −1.
    gConvictionThresholds.clear();
    EXPECT_EQ(-1, hero.GetPortraitLevel());
}

TEST_F(StatsTest, CrossingToGoodOrEvilLoadsThatSidesTint) {
    IDirect3DDevice9* device = MakeNullDevice();
    ei.pd3dDevice = device;
    CDVCharacter& hero = Hero();
    const struct {
        int32_t set;
        uint32_t tint;  // 0: nothing loaded
    } steps[] = {{-10, kEvil}, {10, kGood}, {20, 0}, {0, 0}, {-5, kEvil}, {-600, 0}, {2000, kGood}};
    // heroTintPixels is set to {0} before each step, so an untouched vector shows that no tint was
    // loaded. Steps that stay on a side, or that go to 0, load nothing; −5 after 0, and 2000 after
    // −600, load their side's tint.
    for (const auto& step : steps) {
        hero.heroTintPixels.assign(1, 0u);
        hero.SetPresvedcenie(step.set);
        if (step.tint == 0) {
            EXPECT_EQ(std::vector<uint32_t>{0u}, hero.heroTintPixels) << step.set;
            continue;
        }
        // The solid 4×4 image comes back as 16 pixels of the side's colour.
        EXPECT_EQ(4, hero.heroTintWidth);
        EXPECT_EQ(4, hero.heroTintHeight);
        EXPECT_EQ(std::vector<uint32_t>(16, step.tint), hero.heroTintPixels) << step.set;
    }
    EXPECT_EQ(0u, CTextureLoader::defaultMiplevels);
    // The texture manager holds nothing after the loads.
    EXPECT_EQ(0u, globalTexManager.GetNumTextures()) << "the tint texture is let go";
    ei.pd3dDevice = nullptr;
    device->Release();
}

// --- queries -------------------------------------------------------------------------------

TEST_F(StatsTest, AccessorsKeepTheirLimits) {
    CDVCharacter& wolf = Wolf();
    // Getters clamp what they return: HP not below 0, strength not below 1, skills not below 0;
    // SetHP caps at the wolf's maxHp of 40.
    wolf.stats[3] = -5;
    EXPECT_EQ(0, wolf.GetHP());
    wolf.SetHP(500);
    EXPECT_EQ(40, wolf.GetHP());
    wolf.stats[0] = -3;
    EXPECT_EQ(1, wolf.GetStrength());
    wolf.weaponSkills[2] = -4;
    EXPECT_EQ(0, wolf.GetWeaponSkill(2));
    // Weapon skill indexes 0..5 and magic indexes 0..2 are checked; any other throws a script
    // runtime error.
    for (const int32_t bad : {-1, 6, 1000}) EXPECT_THROW(wolf.GetWeaponSkill(bad), ombric::CScriptRuntimeError);
    for (const int32_t bad : {-1, 3}) {
        EXPECT_THROW(wolf.GetMagicalSkill(bad), ombric::CScriptRuntimeError);
        EXPECT_THROW(wolf.SetMagicalSkill(bad, 1), ombric::CScriptRuntimeError);
    }
    EXPECT_THROW(wolf.SetWeaponSkill(6, 1), ombric::CScriptRuntimeError);
    // Stat indexes run 0..15; 16 and −1 give 0 and log. GetStatMax(3) is the strongest HP of 80,
    // and GetStatMin(15) is 2, the weakest level.
    EXPECT_EQ(80, wolf.GetStatMax(3));
    EXPECT_EQ(2, wolf.GetStatMin(15));
    EXPECT_EQ(0, wolf.GetStatMax(16));
    EXPECT_EQ(0, wolf.GetStatMin(-1));
    EXPECT_NE(LogText().find("index: 16 je mimo max moze byt: 16"), std::string::npos);
    EXPECT_NE(LogText().find("index: -1 je mimo max moze byt: 16"), std::string::npos);

    // SetEndurance tells the game script only the difference, and nothing when it is 0; here that
    // is +4.
    wolf.SetEndurance(wolf.stats[2]);
    EXPECT_EQ(0, GameInt("reactCalls")) << "no change, no call";
    wolf.SetEndurance(wolf.stats[2] + 4);
    EXPECT_EQ(1, GameInt("reactCalls"));
    EXPECT_EQ(4, GameInt("reactSum"));

    // surrendered, HP -> condition, alive in the fight
    const struct {
        int32_t surrendered, hp, condition;
        bool alive;
    } conditions[] = {{0, 40, 1, true}, {0, 0, 0, false}, {0, -3, 0, false}, {1, 40, -1, false}, {1, 0, -1, false}};
    // Surrender decides first: condition −1 and not alive, whatever the HP. Otherwise HP at or
    // below 0 gives 0 and not alive.
    for (const auto& c : conditions) {
        wolf.surrendered = c.surrendered;
        wolf.stats[3] = c.hp;
        EXPECT_EQ(c.condition, wolf.GetFightCondition()) << c.surrendered << " " << c.hp;
        EXPECT_EQ(c.alive, wolf.IsAliveInFight()) << c.surrendered << " " << c.hp;
    }
}

// --- abilities -----------------------------------------------------------------------------

TEST_F(StatsTest, AbilitiesAreAddedCountedAndConsumed) {
    CDVCharacter& hero = Hero();
    // The hero fights as a comrade, so every AddAbility call refreshes the menu, even the rejected
    // duplicate and the unknown id.
    hero.fighting = true;
    hero.AddAbility("ATTACK");
    hero.AddAbility("ATTACK");
    EXPECT_NE(LogText().find("Nekuzelnu abilitu ATTACK mozno pridat iba raz (postava je <NAME_HERO>)."),
              std::string::npos);
    hero.AddAbility("UNKNOWN");
    EXPECT_NE(LogText().find("Skusas pridat postave <NAME_HERO> neznamu abilitu s idckom UNKNOWN"), std::string::npos);
    EXPECT_EQ((std::vector<std::string>{"refresh", "refresh", "refresh"}), fight->calls)
        << "a comrade in a fight refreshes the menu each time";
    // The single shot gives a charge without raising total, so the later AddAbility makes total 1
    // and remaining 2; AddRecipe with false marks the recipe known without opening a screen.
    hero.AddSingleShotAbility("SPELL_FIRE");
    hero.AddAbility("SPELL_FIRE");
    hero.AddRecipe("SPELL_FIRE", false);
    ASSERT_EQ(2, hero.GetAbilitiesCount());
    const TAbilityEntry* fire = hero.FindAbility("SPELL_FIRE");
    ASSERT_NE(nullptr, fire);
    EXPECT_EQ(1, fire->total);
    EXPECT_EQ(2, fire->remaining);
    EXPECT_TRUE(fire->recipeKnown);
    EXPECT_TRUE(hero.HasRecipe("SPELL_FIRE"));
    EXPECT_FALSE(hero.HasRecipe("ATTACK"));
    EXPECT_TRUE(hero.HasAbility("ATTACK"));
    EXPECT_FALSE(hero.HasAbility("SLOW"));
    // GetAbility takes a position in the list, 0 being ATTACK; positions outside it give null.
    EXPECT_EQ(nullptr, hero.GetAbility(2));
    EXPECT_EQ(nullptr, hero.GetAbility(-1));
    EXPECT_EQ("ATTACK", hero.GetAbility(0)->ability->id);

    // Three consumes of two charges stop at 0; ATTACK, without the charges type, stays at 1.
    hero.ConsumeAbility("SPELL_FIRE");
    hero.ConsumeAbility("SPELL_FIRE");
    hero.ConsumeAbility("SPELL_FIRE");
    EXPECT_EQ(0, fire->remaining) << "not below 0";
    hero.ConsumeAbility("ATTACK");
    EXPECT_EQ(1, hero.FindAbility("ATTACK")->remaining) << "no charges";
    // MISC_POTION is absent from the fight's table and is skipped without a log line; SLOW is in
    // the table but not owned, and that is logged.
    hero.ConsumeAbility("MISC_POTION");
    hero.ConsumeAbility("SLOW");
    const std::string log = LogText();
    EXPECT_NE(log.find("Sna\x9e\xed\x9a sa skonzumova\x9d abilitu SLOW, ktor\xfa postava HERO nevlastn\xed."),
              std::string::npos);
    EXPECT_EQ(log.find("abilitu MISC_POTION"), std::string::npos);
    // Regeneration sets remaining back to total, 1, which drops the extra single-shot charge.
    hero.RegenerateAbilities();
    EXPECT_EQ(1, fire->remaining);

    // A recipe that is known already opens nothing; a new one may open the book.
    hero.AddRecipe("SPELL_FIRE", true);
    EXPECT_FALSE(game->IsScreenOpen(kScreenSpellBook));
    // A new recipe passed with true opens the spell book and adds an entry with total 0.
    hero.AddRecipe("SLOW", true);
    EXPECT_TRUE(game->IsScreenOpen(kScreenSpellBook));
    EXPECT_TRUE(hero.HasRecipe("SLOW"));
    EXPECT_EQ(0, hero.FindAbility("SLOW")->total);
}

// --- fight AI ------------------------------------------------------------------------------

TEST_F(StatsTest, TheAiThinksAtMostEveryQuarterSecond) {
    CDVCharacter& wolf = Wolf();
    // An empty choice leaves abilityId empty, so every think calls "AI" rather than "AIRestart".
    SetWolfChoice("");
    const struct {
        float step;
        int calls;
    } cases[] = {{0.2f, 1}, {0.3f, 2}, {0.25f, 1}};
    // After a think at 10, a second run 0.2 or exactly 0.25 later does not think, while 0.3 later
    // does; aiTime is pushed far back so the run at 10 thinks.
    for (const auto& c : cases) {
        wolf.aiTime = -100.0f;
        Global(wolf.aiProgram.get(), "aiCalls") = 0;
        wolf.RunFightAI(10.0f);
        wolf.RunFightAI(10.0f + c.step);
        EXPECT_EQ(c.calls, WolfInt("aiCalls")) << c.step;
    }
    EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&fight->scenar)),
              Global(wolf.aiProgram.get(), "seen"))
        << "the AI is given the fight";
}

TEST_F(StatsTest, TheAiChoosesAndPreparesAnAbility) {
    CDVCharacter& wolf = Wolf();
    // Seeds the random sequence so the run repeats the same way.
    crt::srand(1);
    // ATTACK takes 1.0 and the fight's speed is 1, so total and left are both 1.0; no idle time is
    // planned for a preparation this short.
    wolf.RunFightAI(1.0f);
    EXPECT_EQ("ATTACK", wolf.abilityId);
    EXPECT_EQ(1.0f, wolf.fightTimeTotal);
    EXPECT_EQ(1.0f, wolf.fightTimeLeft);
    EXPECT_EQ(kNever, wolf.fightIdleTime);
    EXPECT_EQ((std::vector<std::string>{"WOLF"}), fight->Ability("ATTACK").chosenBy);

    // With a choice made, "AIRestart" decides; false keeps the choice and its gauge.
    wolf.fightTimeLeft = 0.4f;
    wolf.RunFightAI(2.0f);
    EXPECT_EQ(1, WolfInt("restartCalls"));
    EXPECT_EQ(1, WolfInt("aiCalls"));
    EXPECT_EQ("ATTACK", wolf.abilityId);
    EXPECT_EQ(0.4f, wolf.fightTimeLeft);
    // With restart set, the choice and the idle time are dropped, and "AI" is not called in the
    // same run.
    Global(wolf.aiProgram.get(), "restart") = 1;
    wolf.fightIdleTime = 1.0f;
    wolf.RunFightAI(3.0f);
    EXPECT_EQ("", wolf.abilityId);
    EXPECT_EQ(kNever, wolf.fightIdleTime);
    EXPECT_EQ(1, WolfInt("aiCalls")) << "the new choice waits for the next think";

    // A choice the fight lacks clears the choice; a fighter without a script does nothing.
    Global(wolf.aiProgram.get(), "restart") = 0;
    SetWolfChoice("startDelay");
    wolf.RunFightAI(4.0f);
    EXPECT_EQ("", wolf.abilityId);
    CDVCharacter& bear = Get("BEAR");
    // The bear has no AI program; its aiTime staying 0 shows it never thought.
    bear.RunFightAI(10.0f);
    EXPECT_EQ("", bear.abilityId);
    EXPECT_EQ(0.0f, bear.aiTime);
}

TEST_F(StatsTest, OnlyLongPreparationsFidgetAboutOnceInThree) {
    CDVCharacter& wolf = Wolf();
    const struct {
        const char* ability;
        float time;
        bool fidgets;
    } cases[] = {{"SLOW", 2.0f, false}, {"SPELL_FIRE", 3.0f, true}};
    for (const auto& c : cases) {
        SetWolfChoice(c.ability);
        crt::srand(7);
        wolf.aiTime = 0.0f;
        int fidgets = 0;
        float now = 0.0f;
        // Each of the 300 runs is a second apart with the choice cleared, so each is a fresh
        // think. About one in three for the 3 second preparation plans an idle time in [0, 1); the
        // 2 second one never does.
        for (int i = 0; i < 300; ++i) {
            wolf.abilityId.clear();
            now += 1.0f;
            wolf.RunFightAI(now);
            ASSERT_EQ(c.ability, wolf.abilityId);
            if (wolf.fightIdleTime != kNever) {
                ++fidgets;
                EXPECT_GE(wolf.fightIdleTime, 0.0f);
                EXPECT_LT(wolf.fightIdleTime, c.time - 2.0f);
            }
        }
        // About 100 of 300 are expected; the 70..130 window leaves room for the draws under seed
        // 7.
        if (c.fidgets) {
            EXPECT_GT(fidgets, 70) << c.ability;
            EXPECT_LT(fidgets, 130) << c.ability;
        } else {
            EXPECT_EQ(0, fidgets) << c.ability;
        }
    }
}

TEST_F(StatsTest, AnEmptyChoiceOnAComradeHandsItBackToThePlayer) {
    CDVCharacter& hero = Hero();
    CDVCharacter& wolf = Wolf();
    // For the hero a known id is taken, an unknown one is logged with the old choice kept, and
    // "startDelay" is taken although it is absent from the table; none of this calls the fight.
    hero.SetAbilityId("SPELL_FIRE");
    EXPECT_EQ("SPELL_FIRE", hero.abilityId);
    hero.SetAbilityId("NONSENSE");
    EXPECT_EQ("SPELL_FIRE", hero.abilityId);
    EXPECT_NE(LogText().find("Postava <NAME_HERO> chce pouzit nejaku divnu (=neznamu) abilitu s nazvom NONSENSE."),
              std::string::npos);
    hero.SetAbilityId("startDelay");
    EXPECT_EQ("startDelay", hero.abilityId);
    EXPECT_TRUE(fight->calls.empty());

    // An enemy's empty choice only clears it. The hero's, as a comrade's, makes the hero current,
    // turns choosing on and refreshes the menu in that order, unless the fight is automatic.
    wolf.SetAbilityId("ATTACK");
    wolf.SetAbilityId("");
    EXPECT_EQ("", wolf.abilityId);
    EXPECT_TRUE(fight->calls.empty()) << "an enemy only clears";
    hero.SetAbilityId("");
    EXPECT_EQ((std::vector<std::string>{"current HERO", "choosing", "refresh"}), fight->calls);
    fight->calls.clear();
    fight->automatic = true;
    hero.SetAbilityId("");
    EXPECT_TRUE(fight->calls.empty()) << "not in the automatic mode";
}

// --- messages ------------------------------------------------------------------------------

TEST_F(StatsTest, TheStanceMessageSetsTheHerosStanceAndDropsTheChoice) {
    CDVCharacter& hero = Hero();
    hero.abilityId = "ATTACK";
    hero.abilityTarget = 2;
    Wolf().bezecUtok = 0.5;
    // The 75 becomes 0.75 for the hero only; the message also clears the choice and the target
    // (−1) and hands the turn back, as the call list shows.
    gMessageDispatcher.Post(std::make_unique<CDefenceMessage>("SetDefence", 75));
    gMessageDispatcher.Dispatch();
    EXPECT_DOUBLE_EQ(0.75, hero.bezecUtok);
    EXPECT_EQ("", hero.abilityId);
    EXPECT_EQ(-1, hero.abilityTarget);
    EXPECT_EQ(0.5, Wolf().bezecUtok);
    EXPECT_EQ((std::vector<std::string>{"clear choice", "current HERO", "choosing", "refresh", "refresh"}),
              fight->calls);
    // A message of another name changes nothing.
    gMessageDispatcher.Post(std::make_unique<CDefenceMessage>("Other", 10));
    gMessageDispatcher.Dispatch();
    EXPECT_DOUBLE_EQ(0.75, hero.bezecUtok);
}

TEST_F(StatsTest, BottleMessagesNeedAnOpenInventory) {
    CDVCharacter& hero = Hero();
    CDVMultipleItem bottle("POTION");
    bottle.type = kItemBottle;
    const auto post = [&] {
        gMessageDispatcher.Post(std::make_unique<CCharacterMessage<CDVMultipleItem>>("UseItem", &bottle));
        gMessageDispatcher.Dispatch();
    };
    // Without an open screen the bottle does nothing, and with the shop open nothing either.
    post();
    EXPECT_TRUE(fight->calls.empty());
    game->screens.Open(kScreenShop);
    post();
    EXPECT_TRUE(fight->calls.empty()) << "the shop takes only the money stack";
    game->screens.Open(kScreenInventory);
    hero.fighting = true;
    // With the inventory open and the hero fighting, the fight is told an item was chosen.
    fight->current = &Wolf();
    post();
    EXPECT_EQ((std::vector<std::string>{"item chosen"}), fight->calls) << "used in a fight on the current fighter";
}

// --- hit points in a fight -----------------------------------------------------------------

TEST_F(StatsTest, HitPointChangesShowAboveTheHeadInAFight) {
    CDVCharacter& wolf = Wolf();
    // Outside the fight state no text is shown.
    wolf.ReactToHPChange(-5, nullptr);
    EXPECT_TRUE(shown.empty()) << "nothing outside the fight state";
    game->state = kGameFight;
    const struct {
        int change;
        int language;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {5, 0, "+5", 0xFF80FF50u},     {1, 0, "+1", 0xFF80FF50u},       {-3, 0, "-3", 0xFFFF0A40u},
        {0, 0, "missed", 0xFFFFFFFFu}, {0, 7, "pud\xb3o", 0xFFFFFFFFu},
    };
    // Positive changes show with a plus sign and negative ones with a minus, each in its own
    // colour, and 0 as the current language's miss text; each text stays 2 seconds with fade-out
    // on the fight's timeline.
    for (const auto& c : cases) {
        texts.language = c.language;
        shown.clear();
        wolf.ReactToHPChange(c.change, &Hero());
        ASSERT_EQ(1u, shown.size()) << c.change;
        EXPECT_EQ(c.text, shown[0].text);
        EXPECT_EQ(c.colour, shown[0].colour);
        EXPECT_EQ(2.0f, shown[0].duration);
        EXPECT_TRUE(shown[0].fadeout);
        EXPECT_NE(nullptr, fight->scenar.GetTimeline().FindAction(shown[0].actionId));
    }
    // Showing texts runs no AI code.
    EXPECT_EQ(0, WolfInt("aiCalls"));
    // With HP at 0, ReactToHPChange calls "OnDeath", which adds 100 to aiCalls.
    wolf.stats[3] = 0;
    wolf.ReactToHPChange(-5, nullptr);
    EXPECT_EQ(100, WolfInt("aiCalls")) << "\"OnDeath\" of the AI script";
    // A fighter without an AI script just falls.
    Get("BEAR").stats[3] = 0;
    EXPECT_NO_THROW(Get("BEAR").ReactToHPChange(-1, nullptr));
}

// --- the script class ----------------------------------------------------------------------

// Each line runs in a generated script function on the wolf "c" (the hero is
// "h"), storing its result in a global of the kind; the test reads it back.
struct TScriptCase {
    const char* statement;
    char kind;  // 'i' int, 'f' float, 'b' bool, 's' string, '-' none
    const char* expected;
};

TEST_F(StatsTest, EveryStatisticsMethodAnswersScripts) {
    // The cases run in order on the same wolf, so each one builds on the state the earlier ones
    // left.
    game->RegisterPerk("PERK_LUCK", 2.0f, true, 0, 0, 1);
    CDVCharacter& wolf = Wolf();
    wolf.fighting = true;
    // Worked results: SetHP(70) gives 50 because the case before set maxHp to 50. The LevelUp case
    // sums 31 + 32 + 33 + 34 + 35 = 165, plus 4 points, giving 169. The temporary perk lifts maxHp
    // from 50 to 53, and removing it gives 1 × 100 + 50 = 150. Conviction 450 − 100 = 350 reads as
    // the 200 text.
    const TScriptCase cases[] = {
        {"rs = c.GetName();", 's', "<NAME_WOLF>"},
        {"rs = c.GetId();", 's', "WOLF"},
        {"c.SetMaxHP(50); ri = c.GetMaxHP();", 'i', "50"},
        {"c.SetHP(70); ri = c.GetHP();", 'i', "50"},
        {"c.SetExperience(30); ri = c.GetExperience();", 'i', "30"},
        {"c.AddXp(12); ri = c.GetExperience();", 'i', "42"},
        {"c.SetNextLevelExperience(900); ri = c.GetNextLevelExperience();", 'i', "900"},
        {"c.SetStrength(31); ri = c.GetStrength();", 'i', "31"},
        {"c.SetAgility(32); ri = c.GetAgility();", 'i', "32"},
        {"c.SetEndurance(33); ri = c.GetEndurance();", 'i', "33"},
        {"c.SetIntelligence(34); ri = c.GetIntelligence();", 'i', "34"},
        {"c.SetPerception(0); ri = c.GetPerception();", 'i', "1"},
        {"c.SetPerception(35); c.LevelUp(4); ri = c.GetStrength() + c.GetAgility() + c.GetEndurance() + "
         "c.GetIntelligence() + c.GetPerception();",
         'i', "169"},
        {"c.SetWeaponSkill(5, 44); ri = c.GetWeaponSkill(5);", 'i', "44"},
        {"c.SetMagicalSkill(2, -4); ri = c.GetMagicalSkill(2);", 'i', "0"},
        {"ri = c.GetStatMin(0) + c.GetStatMax(15);", 'i', "22"},
        {"c.AddPerkValue(\"PERK_LUCK\", 5.0); rf = c.GetPerkValue(\"PERK_LUCK\");", 'f', "2"},
        {"ri = c.HasPerk(\"PERK_LUCK\");", 'i', "1"},
        {"c.AddTempPerkValue(\"MENU_142\", 3.0, 4); ri = c.GetMaxHP();", 'i', "53"},
        {"ri = c.AddFightTempPerkValue(\"MENU_110\", 1.0);", 'i', "1000"},
        {"ri = c.RemoveTempPerks1(1000, 1000);", 'i', "1"},
        {"ri = c.RemoveTempPerks2(\"MENU_142\", -1, -1); ri = ri * 100 + c.GetMaxHP();", 'i', "150"},
        {"c.AddGoodPoints(450); ri = c.GetPresvedcenie();", 'i', "450"},
        {"c.AddBadPoints(100); rs = c.GetPresvedcenieText();", 's', "<PRESV_DOBRA_200>"},
        {"c.AddAbility(\"ATTACK\"); rb = c.HasAbility(\"ATTACK\");", 'b', "1"},
        {"c.AddSingleShotAbility(\"SPELL_FIRE\"); rb = c.HasRecipe(\"SPELL_FIRE\");", 'b', "0"},
        {"c.AddRecipe(\"SPELL_FIRE\", false); rb = c.HasRecipe(\"SPELL_FIRE\");", 'b', "1"},
        {"c.RegenerateAbilities(); rb = c.HasAbility(\"SLOW\");", 'b', "0"},
        {"c.SetAbilityId(\"SLOW\"); rs = c.abilityId;", 's', "SLOW"},
        {"c.ReactToHPChange(-2, h); ri = c.GetFightCondition();", 'i', "1"},
        {"rb = c.IsInMap();", 'b', "0"},
    };
    // Each case becomes a function F<i> in one script, sharing the result globals and the c and h
    // object variables.
    std::string source = "CDVCharacter c;\nCDVCharacter h;\nint ri;\nfloat rf;\nbool rb;\nstring rs;\n";
    std::vector<std::string> functions;
    for (size_t i = 0; i < std::size(cases); ++i) {
        functions.push_back("F");
        functions.back() += std::to_string(i);
        source += "void " + functions.back() + "() { " + cases[i].statement + " }\n";
    }
    ombric::CProgram* script = Compile("stats.sc", source, game->GetGameProgram());
    script->SetObjectVariable("c", &wolf);
    script->SetObjectVariable("h", &Hero());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TScriptCase& c = cases[i];
        Call(script, functions[i]);
        bool ok = true;
        std::string got;
        // Only the global named by the kind is read back; the others may still hold earlier
        // results.
        switch (c.kind) {
        case 'i': got = std::to_string(ombric::CTypeMap<int32_t>::FromSlot(Global(script, "ri"), ok)); break;
        case 'b': got = ombric::CTypeMap<bool>::FromSlot(Global(script, "rb"), ok) ? "1" : "0"; break;
        case 'f': {
            std::ostringstream out;
            out << ombric::CTypeMap<float>::FromSlot(Global(script, "rf"), ok);
            got = out.str();
            break;
        }
        case 's': got = ombric::CTypeMap<std::string>::FromSlot(Global(script, "rs"), ok); break;
        default: break;
        }
        EXPECT_EQ(c.expected, got) << c.statement;
    }
    // No case may have left an entry in reported.
    EXPECT_TRUE(reported.empty());

    // Indexes out of range are script errors, not crashes.
    for (const char* bad : {"ri = c.GetWeaponSkill(6);", "ri = c.GetMagicalSkill(-1);", "c.SetWeaponSkill(-1, 2);",
                            "c.SetMagicalSkill(3, 1);"}) {
        // Each bad index gets its own script, so one throw cannot hide another.
        ombric::CProgram* broken = Compile(
            "bad.sc", std::string("CDVCharacter c;\nint ri;\nvoid F() { ") + bad + " }\n", game->GetGameProgram());
        broken->SetObjectVariable("c", &wolf);
        EXPECT_THROW(Call(broken, "F"), ombric::CScriptRuntimeError) << bad;
    }
}

}  // namespace
