// The ability table loaded from generated "dv.nea" files with their scripts,
// the scripts' calls, and the abilities a fighter is offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "tests/support/NullParts.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/fight/FightAbilities.h"
#include "Game/fight/FightTargets.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Errors.h"

namespace {

using namespace itemtest;

// The fight as the characters see it: the table under test.
class TableFight : public gametest::NullFight {
public:
    // Characters look abilities up through the fight, so this sends their lookups to the table
    // under test.
    explicit TableFight(CFightAbilities* table) : table(table) {}
    CFightAbility* FindAbility(const std::string& id) override { return table->Find(id); }
    CFightAbilities* table;
};

// Every record gets time 1.5, flags 0x4 and multiplier 2, and names the script file it loads.
TAbilityRecord Ability(const std::string& id, const std::string& script, int32_t type = 0, int32_t maskOrSchool = 0) {
    TAbilityRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.script = script;
    r.description = "DESC_" + id;
    r.time = 1.5f;
    r.flags = 0x4;
    r.type = type;
    r.maskOrSchool = maskOrSchool;
    r.multiplier = 2.0f;
    return r;
}

// Every function an ability script may define, each noting its call on the console.
const char* const kFullScript =
    "int lastValue = -1;\n"
    "string GetName() { return \"Fire of \" + FIGHT_WORD; }\n"
    "void Action(CDVCharacter a, CDVCharacter t, int v) { lastValue = v; "
    "game.ShowConsoleText(\"action \" + a.id + \" on \" + t.id); }\n"
    "void OnAbilityChosen(CDVCharacter c) { game.ShowConsoleText(\"chosen by \" + c.id); }\n"
    "string Description() { return \"burns \" + FIGHT_WORD; }\n"
    "void OnCreate() { game.ShowConsoleText(\"created\"); }\n";
// A script that defines none of the ability functions.
const char* const kBareScript = "int bare = 1;\n";

// A loaded game with items to wield, whose fight program has a global the
// ability scripts read; the table loads from files put in its folder.
class AbilityTest : public ItemTest {
protected:
    // The fight program supplies FIGHT_WORD, dv.nec holds an empty data table, three weapons
    // become items, and TableFight replaces the game's fight so that lookups reach the table.
    void SetUp() override {
        ItemTest::SetUp();
        scripts.fight = "int FIGHT = 1;\nstring FIGHT_WORD = \"the arena\";\n";
        folder.PutScripts(scripts);
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable({})));
        folder.Put("full.sc", kFullScript);
        folder.Put("bare.sc", kBareScript);
        Load({Record("DAGGER", 5, kItemDagger), Record("CLUB", 5, kItemClub), Record("RING", 5, kItemRing)});
        game->fight = std::make_unique<TableFight>(&table);
    }

    // The characters go before the table is cleared, and the character script class binding is
    // reset after the base teardown.
    void TearDown() override {
        characters.clear();
        table.Clear();
        ItemTest::TearDown();
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    // The records into "dv.nea", the folder indexed again and the table loaded.
    void LoadTable(const std::vector<TAbilityRecord>& records) {
        folder.Put("dv.nea", gametest::Bytes(AbilityTableBytes(records)));
        Reload();
    }
    // The folder is indexed again so that newly put files are found; the table loads against
    // game->GetProgram(2).
    void Reload() {
        folder.Index();
        table.Load(game->GetProgram(2));
    }

    // The fixture owns each character through a unique_ptr, so the returned reference stays valid
    // as more are made.
    CDVCharacter& Character(const std::string& id) {
        characters.push_back(std::make_unique<CDVCharacter>());
        CDVCharacter& made = *characters.back();
        made.id = id;
        made.stats[3] = 10;
        return made;
    }
    // Returns the console lines and leaves the console empty.
    std::vector<std::string> Console() { return std::exchange(parts.console, {}); }
    // "id=name" pairs in the table's iteration order; the duplicate test expects KICK before
    // SLASH.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [id, ability] : table.All()) names.push_back(id + "=" + ability->name);
        return names;
    }

    CFightAbilities table;
    std::vector<std::unique_ptr<CDVCharacter>> characters;
};

// --- loading ----------------------------------------------------------------------------

TEST_F(AbilityTest, AbilitiesLoadWithTheirTextsAndScriptsAndTheLoadIsLogged) {
    // Only SLASH's texts and SPELL_FIRE's name have entries; SPELL_FIRE's description falls back
    // to the bracketed id, and GetName in full.sc overrides its name.
    texts.texts = {{"NAME_SLASH", "Slash"}, {"DESC_SLASH", "A cut"}, {"NAME_SPELL_FIRE", "Fire"}};
    TAbilityRecord fire = Ability("SPELL_FIRE", "full.sc", 1, 2);
    fire.runes = "tfa";
    fire.flags = 0x130;
    fire.time = 4.0f;
    fire.multiplier = 0.5f;
    LoadTable({Ability("SLASH", "bare.sc", 0, 0x3F), fire});

    const CFightAbility* slash = table.Find("SLASH");
    ASSERT_NE(nullptr, slash);
    EXPECT_EQ("Slash", slash->name);
    EXPECT_EQ("A cut", slash->description);
    EXPECT_EQ(0x3F, slash->weaponMask);
    EXPECT_EQ("bare.sc", slash->scriptFile);
    EXPECT_NE(nullptr, slash->GetProgram());

    const CFightAbility* spell = table.Find("SPELL_FIRE");
    ASSERT_NE(nullptr, spell);
    EXPECT_EQ("Fire of the arena", spell->name) << "GetName replaces the text";
    EXPECT_EQ("<DESC_SPELL_FIRE>", spell->description);
    EXPECT_EQ(2, spell->school);
    EXPECT_EQ(0, spell->weaponMask);
    EXPECT_EQ("tfa", spell->runes);
    EXPECT_EQ(0x130, spell->flags);
    EXPECT_EQ(4.0f, spell->time);
    EXPECT_EQ(0.5f, table.GetMultiplier("SPELL_FIRE"));
    EXPECT_EQ(nullptr, table.Find("KICK"));

    const std::string log = parts.LogText();
    // The log lists each ability by its shown name, in table order, between the header and " ok".
    const std::string expected = "Loading attacks...:\n  Slash...\n  Fire...\n ok\n";
    EXPECT_NE(std::string::npos, log.find(expected)) << log;
}

TEST_F(AbilityTest, ALaterRecordOfTheSameIdReplacesTheEarlierAndItsScriptGoes) {
    folder.Put("old.sc", "string GetName() { return \"old\"; }\n");
    folder.Put("new.sc", "string GetName() { return \"new\"; }\n");
    TAbilityRecord later = Ability("SLASH", "new.sc");
    later.time = 9.0f;
    // SLASH appears twice; the later record replaces the earlier, keeping time 9, and the earlier
    // record's program old.sc is no longer among the machine's programs.
    LoadTable({Ability("SLASH", "old.sc"), Ability("KICK", "bare.sc"), later});

    EXPECT_EQ((std::vector<std::string>{"KICK=<NAME_KICK>", "SLASH=new"}), Names());
    EXPECT_EQ(9.0f, table.Find("SLASH")->time);
    const auto& programs = GetVirtualMachine()->GetPrograms();
    EXPECT_EQ(programs.end(), std::find_if(programs.begin(), programs.end(),
                                           [](ombric::CProgram* p) { return p && p->GetName() == "old.sc"; }))
        << "the replaced ability's program is deleted";
}

TEST_F(AbilityTest, AFailedLoadStopsWithAClearErrorAndKeepsTheTable) {
    // SLASH is loaded first; each failing reload must throw and still leave exactly that one
    // ability.
    LoadTable({Ability("SLASH", "bare.sc")});
    folder.Put("broken.sc", "void Action( {\n");
    folder.Put("badname.sc", "int GetName() { return 3; }\n");
    struct TCase {
        const char* what;
        std::string table;
        const char* message;  // empty: any error of the script machine
    };
    // Table and file errors arrive as CRuntimeError with a message to find; a script that does not
    // compile, or a GetName that returns an int, arrives as CScriptException, marked by an empty
    // message.
    const TCase cases[] = {
        {"a missing script",
         gametest::Bytes(AbilityTableBytes({Ability("KICK", "bare.sc"), Ability("FIRE", "nope.sc")})),
         "Nepodarilo sa naloadovat skript \"nope.sc\" bojovej ability \"FIRE\"."},
        {"no script file", gametest::Bytes(AbilityTableBytes({Ability("FIRE", "")})),
         "Nepodarilo sa naloadovat skript \"\" bojovej ability \"FIRE\"."},
        {"a damaged table", gametest::Bytes(AbilityTableBytes({Ability("KICK", "bare.sc")})) + "x",
         "Data table dv.nea is damaged"},
        {"a script that does not compile", gametest::Bytes(AbilityTableBytes({Ability("FIRE", "broken.sc")})), ""},
        {"a name that is not a string", gametest::Bytes(AbilityTableBytes({Ability("FIRE", "badname.sc")})), ""},
    };
    for (const TCase& c : cases) {
        folder.Put("dv.nea", c.table);
        try {
            Reload();
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, error.Message().find(c.message)) << c.what << ": " << error.Message();
        } catch (const ombric::CScriptException& error) {
            EXPECT_STREQ("", c.message) << c.what << ": " << error.what();
        }
        EXPECT_EQ((std::vector<std::string>{"SLASH=<NAME_SLASH>"}), Names()) << c.what;
    }
    // Only the first, successful load printed an ability list.
    EXPECT_NE(std::string::npos, parts.LogText().find("Loading attacks...:\n  <NAME_SLASH>...\n ok\n"));

    // With dv.nea gone, the load fails with a missing-file error.
    std::filesystem::remove(folder.dir / "dv.nea");
    try {
        Reload();
        ADD_FAILURE() << "loaded without a file";
    } catch (const CRuntimeError& error) {
        EXPECT_NE(std::string::npos, error.Message().find("dv.nea is missing")) << error.Message();
    }
}

// --- script calls -----------------------------------------------------------------------

TEST_F(AbilityTest, TheScriptsFunctionsAreCalledWithTheirArguments) {
    LoadTable({Ability("SPELL_FIRE", "full.sc", 1, 1), Ability("SLASH", "bare.sc")});
    CDVCharacter& hero = Character("HERO");
    CDVCharacter& wolf = Character("WOLF");
    CFightAbility& fire = *table.Find("SPELL_FIRE");
    // Clears whatever loading wrote to the console.
    Console();

    // Action takes the attacker, target and value in that order; lastValue ends at 7, from the
    // second call.
    fire.CallAction(&hero, &wolf, 0);
    fire.CallAction(&wolf, &hero, 7);
    fire.CallOnAbilityChosen(&wolf);
    fire.CallOnCreate();
    EXPECT_EQ((std::vector<std::string>{"action HERO on WOLF", "action WOLF on HERO", "chosen by WOLF", "created"}),
              Console());
    EXPECT_EQ(7, static_cast<int64_t>(Global(fire.GetProgram(), "lastValue")));
    EXPECT_EQ("burns the arena", fire.CallDescription());
    EXPECT_TRUE(fire.HasFunction("OnCreate"));

    // A script without the functions: nothing happens.
    CFightAbility& slash = *table.Find("SLASH");
    slash.CallAction(&hero, &wolf, 0);
    slash.CallOnAbilityChosen(&hero);
    slash.CallOnCreate();
    EXPECT_EQ("", slash.CallDescription());
    EXPECT_FALSE(slash.HasFunction("OnCreate"));
    EXPECT_TRUE(Console().empty());

    // An ability never loaded has no script at all.
    CFightAbility plain("PLAIN", 1.0f, 0);
    plain.CallAction(&hero, &wolf, 0);
    plain.CallOnAbilityChosen(&hero);
    EXPECT_EQ("", plain.CallDescription());
}

TEST_F(AbilityTest, ScriptErrorsOfTheFunctionsReachTheCaller) {
    // Dividing by zero in Action is a script runtime error; OnAbilityChosen takes an int but is
    // given a character, which is a script exception; both reach the caller.
    folder.Put("fails.sc",
               "void Action(CDVCharacter a, CDVCharacter t, int v) { int z = 0; int x = v / z; }\n"
               "void OnAbilityChosen(int wrong) { }\n");
    LoadTable({Ability("FAIL", "fails.sc")});
    CDVCharacter& hero = Character("HERO");
    CFightAbility& fail = *table.Find("FAIL");
    EXPECT_THROW(fail.CallAction(&hero, &hero, 1), ombric::CScriptRuntimeError);
    EXPECT_THROW(fail.CallOnAbilityChosen(&hero), ombric::CScriptException) << "arguments of the wrong type";
}

TEST_F(AbilityTest, TheMultiplierAndTheNameByIdAndAnUnknownIdIsAScriptError) {
    LoadTable({Ability("SLASH", "bare.sc")});
    EXPECT_EQ(2.0f, table.GetMultiplier("SLASH"));
    table.SetName("SLASH", "Big slash");
    EXPECT_EQ("Big slash", table.Find("SLASH")->name);
    // Lookups match ids exactly: an unknown, an empty and a lower-case id each throw a script
    // runtime error that quotes the id.
    for (const char* id : {"KICK", "", "slash"}) {
        try {
            table.GetMultiplier(id);
            ADD_FAILURE() << id;
        } catch (const ombric::CScriptRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("\"" + std::string(id) + "\"")) << error.what();
        }
        EXPECT_THROW(table.SetName(id, "x"), ombric::CScriptRuntimeError) << id;
    }
    // The reload rebuilds names from the texts, so the SetName change is gone.
    Reload();
    EXPECT_EQ("<NAME_SLASH>", table.Find("SLASH")->name) << "names are not kept over a load";
}

// --- abilities on offer -----------------------------------------------------------------

TEST_F(AbilityTest, AFighterIsOfferedTheAbilitiesOfItsWeaponAndItsSpellsForTheTarget) {
    // Weapon abilities (type 0) are chosen by weaponMask, spells (type 1) by school; type 2 falls
    // under neither.
    LoadTable({Ability("STAB", "bare.sc", 0, 0x1), Ability("SMASH", "bare.sc", 0, 0x20),
               Ability("SWING", "bare.sc", 0, 0x3F), Ability("NOWEAPON", "bare.sc", 0, 0),
               Ability("SPELL_A", "bare.sc", 1, 1), Ability("SPELL_C", "bare.sc", 1, 3),
               Ability("SPELL_FOUR", "bare.sc", 1, 4), Ability("SPELL_ZERO", "bare.sc", 1, 0),
               Ability("ODD", "bare.sc", 2, 1), Ability("BLOCKED", "bare.sc", 0, 0x3F)});
    CDVCharacter& hero = Character("HERO");
    // The offered lists keep this order: DAGGER gives SWING before STAB, CLUB gives SWING before
    // SMASH, and the spells come as SPELL_C then SPELL_A.
    for (const char* id :
         {"SPELL_C", "SWING", "SMASH", "ODD", "SPELL_FOUR", "STAB", "NOWEAPON", "SPELL_ZERO", "BLOCKED", "SPELL_A"})
        hero.AddAbility(id);
    // The filter rejects BLOCKED even though its mask 0x3F would match either weapon.
    const auto valid = [](const CFightAbility& ability) { return ability.id != "BLOCKED"; };
    const auto ids = [](const std::vector<CFightAbility*>& list) {
        std::vector<std::string> out;
        for (const CFightAbility* ability : list) out.push_back(ability->id);
        return out;
    };
    hero.AddItem("DAGGER");
    hero.AddItem("CLUB");
    hero.AddItem("RING");
    struct TCase {
        const char* weapon;  // null: none equipped
        std::vector<std::string> offered;
    };
    // Without a weapon, no weapon ability is offered, NOWEAPON with mask 0 included. The spells
    // offered do not depend on the weapon: schools 1 and 3 are offered, while SPELL_FOUR,
    // SPELL_ZERO and the type-2 ODD are not.
    const TCase cases[] = {
        {nullptr, {}},
        {"DAGGER", {"SWING", "STAB"}},
        {"CLUB", {"SWING", "SMASH"}},
    };
    for (const TCase& c : cases) {
        if (c.weapon) hero.EquipItem(hero.GetItem(c.weapon));
        std::vector<CFightAbility*> list;
        GetValidFightAbilities(&hero, valid, list);
        EXPECT_EQ(c.offered, ids(list)) << (c.weapon ? c.weapon : "no weapon");
        list.clear();
        GetValidSpellAbilities(&hero, valid, list);
        EXPECT_EQ((std::vector<std::string>{"SPELL_C", "SPELL_A"}), ids(list));
    }

    // The list is appended to; a null attacker leaves it and is logged.
    std::vector<CFightAbility*> list = {table.Find("ODD")};
    GetValidSpellAbilities(
        &hero, [](const CFightAbility&) { return false; }, list);
    GetValidFightAbilities(nullptr, valid, list);
    GetValidSpellAbilities(nullptr, valid, list);
    EXPECT_EQ((std::vector<std::string>{"ODD"}), ids(list));
    const std::string log = parts.LogText();
    EXPECT_NE(std::string::npos, log.find("attacker v GetValidFightAbilities je Null"));
    EXPECT_NE(std::string::npos, log.find("attacker v GetValidSpellAbilities je Null"));
}

}  // namespace
