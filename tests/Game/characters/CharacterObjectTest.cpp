/*
 * Tests for loading game characters and using them: records are written into a "dv.nec" table in a
 * test folder, a CDVGame is loaded from it, and each test looks up the resulting template
 * characters by id. The fixture's SetUp installs the real item and character readers, the test
 * texts and an engine animation group of its own; Load then writes scripts and records, indexes
 * the folder and loads the game, so files a test puts beforehand must be in place before Load.
 * Tests cover what a template takes from its record, model and animation lookup, AI scripts, load
 * failures, cloning with blended stats, speed updates from the fight program, script access and
 * cleanup on deletion. TearDown undoes every global the load filled, so each test starts from
 * empty portrait lists, thresholds and footstep packs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/DamagedTables.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterRecord.h"
#include "Game/characters/Inventory.h"
#include "Game/core/GameGlobals.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"

namespace {

// Texts of the tests: a known id gives its text, others "<id>".
class TestTexts : public MenuBase {
public:
    // Looks the id up in the map; an id with no entry comes back wrapped in angle brackets, e.g.
    // "NAME_BAT" gives "<NAME_BAT>", so a missing text stays visible in an expectation.
    std::string GetText(const std::string& id) override {
        const auto found = texts.find(id);
        return found == texts.end() ? "<" + id + ">" : found->second;
    }
    // No font is ever given; the tests only read texts.
    menu::CMenuFont* GetFont(int) override { return nullptr; }
    std::map<std::string, std::string> texts;
};

// The fight as the speeds see it.
class SpeedFight : public gametest::NullFight {
public:
    // Counts menu refreshes; the speed test expects one only when the hero's speeds change while
    // fighting and the properties screen is closed.
    void RefreshMenu() override { ++refreshes; }
    // Counts switches to automatic mode, which the speed test expects once a fighter's attack
    // speed drops to 0.
    void SetAutomaticMode() override { ++automatic; }
    int refreshes = 0;
    int automatic = 0;
};

// The fight program's speeds come from its globals; "fail" makes the spell
// speed a script error.
const char* const kSpeedScript =
    "int FIGHT = 7;\n"
    "float attack = 1.5;\n"
    "float spell = 0.5;\n"
    "int fail = 0;\n"
    "float __GetAttackSpeed(CDVCharacter c) { return attack; }\n"
    "float __GetSpellSpeed(CDVCharacter c) { if (fail != 0) { int x = 1 / (fail - fail); } return spell; }\n";

// Weakest and strongest blocks apart in every value.
TCharacterRecord Record(const std::string& id, const std::string& model = {}, const std::string& ai = {}) {
    // Each value differs between the weakest and strongest blocks, so a blended result shows where
    // it falls: HP at index 3 runs 40 to 80, so a blend of 0.5 gives 60.
    TCharacterRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.model = model;
    r.aiScript = ai;
    // The default weapon and name are derived from the id, so tests can check that each record's
    // own values reach its character.
    r.defaultWeapon = "WEAPON_" + id;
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

// The slot a script global holds when it refers to this character, for comparing with Global().
ombric::TSlot SlotOf(const CDVCharacter* character) {
    // The character is converted to the object interface before the slot is built.
    return ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(character));
}

// A game loaded from a folder whose "dv.nec" holds the records, with the real
// character reader and script classes, an engine animation group of its own
// and the texts above. The item table is empty.
class CharacterTest : public coretest::CoreTest {
protected:
    // The game script class and the real-part flags are set before the base SetUp runs, so they
    // are in place when it builds the core.
    void SetUp() override {
        BindGameScriptClass();
        parts.realItems = true;
        parts.realCharacters = true;
        CoreTest::SetUp();
        gMenuBase = &texts;
        // Animations loaded by characters join this fixture's group, which lets tests count them.
        ei.animations = &animationGroup;
        folder.PutTables();
        // An empty item table, so the item load finds nothing.
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable({})));
    }

    void TearDown() override {
        // Compiled test programs go first, then the game, then the core.
        programs.clear();
        game.reset();
        CoreTest::TearDown();
        // The load fills these globals; clearing them keeps one test's portraits, thresholds and
        // footstep packs out of the next.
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
        // Undoes the script class bindings so no class points at this test's objects.
        for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter})
            BindScriptClass(c, nullptr, nullptr);
    }

    // Writes the scripts and the records table, then indexes the folder; indexing comes after
    // every Put, so files a test added before calling Load are found.
    CDVGame& Load(const std::vector<TCharacterRecord>& records) {
        folder.PutScripts(scripts);
        std::vector<std::vector<char>> bytes;
        // Table order is record order, and the first record is the one that makes the hero's talk
        // portraits.
        for (const TCharacterRecord& record : records) bytes.push_back(CharacterRecordBytes(record));
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable(bytes)));
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        return *game;
    }

    // The message of the game load's failure ("" when it loaded).
    std::string LoadError(const std::vector<char>& table) {
        folder.PutScripts(scripts);
        folder.Put("dv.nec", gametest::Bytes(table));
        folder.Index();
        game = std::make_unique<CDVGame>();
        std::string message;
        try {
            game->Load();
        } catch (const CRuntimeError& error) {
            message = error.what();
        }
        game.reset();
        return message;
    }

    // Throws instead of returning null, so a missing id fails the test with its name rather than
    // crashing on a null reference.
    CDVCharacter& Character(const std::string& id) {
        CDVCharacter* found = CDVCharacter::Find(id);
        if (!found) throw std::runtime_error("no character " + id);
        return *found;
    }

    // Returns a reference to the global's own slot, which tests compare with SlotOf or read as an
    // int.
    ombric::TSlot& Global(ombric::CProgram* program, const std::string& name) {
        ombric::TGlobalVar* global = program->FindGlobalVariable(name);
        if (!global) throw std::runtime_error("no global " + name);
        return global->value;
    }

    // The conversion's success flag is not checked.
    float FloatGlobal(ombric::CProgram* program, const std::string& name) {
        bool ok = true;
        return ombric::CTypeMap<float>::FromSlot(Global(program, name), ok);
    }

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    TestTexts texts;
    CAnimations animationGroup;
};

// Two records: WOLF, a plain template, and HERO, which the game takes as its hero.
TEST_F(CharacterTest, TemplatesTakeTheirValuesFromTheRecord) {
    texts.texts = {{"NAME_WOLF", "Wolf"}, {"NAME_HERO", "Hero"}, {"PRESV_NEUTRAL", "Neutral"}};
    Load({Record("WOLF"), Record("HERO")});
    ASSERT_EQ(2u, game->NumCharacters());

    const CDVCharacter& wolf = Character("WOLF");
    EXPECT_EQ("Wolf", wolf.GetName());
    EXPECT_EQ("WEAPON_WOLF", wolf.defaultWeaponId);
    EXPECT_EQ((std::array<int32_t, 6>{10, 11, 12, 40, 13, 14}), wolf.stats);
    EXPECT_EQ(2, wolf.level);
    EXPECT_EQ((std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}), wolf.weaponSkills);
    EXPECT_EQ((std::array<int32_t, 3>{7, 8, 9}), wolf.magicSkills);
    EXPECT_EQ(40, wolf.maxHp);
    EXPECT_EQ(15.0f, wolf.collisionRadius);
    // The blocks in memory: stats, weapon skills, magic skills, level, each reachable by position.
    const int32_t weakest[16] = {10, 11, 12, 40, 13, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2};
    const int32_t strongest[16] = {15, 21, 22, 80, 23, 24, 11, 12, 13, 14, 15, 16, 17, 18, 19, 12};
    // Sixteen values per block: six stats, six weapon skills, three magic skills and the level, in
    // that order.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(weakest[i], *wolf.statsMin.values[size_t(i)]) << i;
        EXPECT_EQ(strongest[i], *wolf.statsMax.values[size_t(i)]) << i;
    }
    // Strength, agility, endurance, intelligence, perception: HP is skipped.
    std::vector<int32_t> pointed;
    // Five pointers, skipping index 3, the HP that also sets maxHp.
    for (const int32_t* value : wolf.statPointers) pointed.push_back(*value);
    EXPECT_EQ((std::vector<int32_t>{10, 11, 12, 13, 14}), pointed);
    EXPECT_EQ("Neutral", wolf.presvedcenieText);
    // A character other than the hero gets "HERO" as its look target.
    EXPECT_EQ("HERO", wolf.lookTargetId);
    EXPECT_TRUE(wolf.IsTemplate());
    EXPECT_FALSE(wolf.IsFighting());
    EXPECT_FALSE(wolf.inWorldMap);
    EXPECT_EQ(nullptr, wolf.aiProgram);
    EXPECT_EQ("WOLF_hovor", wolf.portraitTalk.GetName());
    EXPECT_EQ("WOLF_kruh", wolf.portraitCircle.GetName());
    EXPECT_EQ("WOLF_kruh", wolf.portrait.GetName());
    EXPECT_TRUE(wolf.portraitTalk.loadAttempted);

    const CDVCharacter& hero = Character("HERO");
    // The record with id HERO becomes the game's hero.
    EXPECT_EQ(static_cast<const IGameCharacter*>(&hero), game->hero);
    EXPECT_EQ("Hero", hero.GetName());
    EXPECT_EQ("", hero.lookTargetId) << "the hero looks at nobody";
    // Thresholds and footstep packs are filled by the load itself, not by any record value.
    EXPECT_EQ((std::vector<int>{150, 400, 600}), gConvictionThresholds);
    for (const FPackSample& pack : gFootstepPacks) EXPECT_TRUE(pack.loaded) << pack.name;

    // Made by the first record, although it is not the hero's.
    ASSERT_EQ(4u, gHeroTalkPortraits.size());
    // Named "HERO_hovor" with an index from 0 to 3, and each was loaded already at load time.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ("HERO_hovor" + std::to_string(i), gHeroTalkPortraits[size_t(i)]->GetName());
        EXPECT_TRUE(gHeroTalkPortraits[size_t(i)]->loadAttempted);
    }
    EXPECT_EQ(4u, gInventoryPortraits.size());
}

// The folder holds hero, wolf and troll models. An extension of ".tnd" in either case is stripped
// and ".tnd" is added for lookup, so "troll.Tnd" is kept whole and looked up as "troll.Tnd.tnd",
// which is missing.
TEST_F(CharacterTest, ModelsAreFoundByNameWithTheExtensionStrippedOrAdded) {
    for (const char* file : {"hero.tnd", "wolf.tnd", "troll.tnd"}) folder.Put(file, "x");
    const struct {
        const char* id;
        const char* model;
        const char* modelName;
        bool found;
    } cases[] = {
        {"A", "hero.tnd", "hero", true},         {"B", "WOLF.TND", "WOLF", true}, {"C", "wolf", "wolf", true},
        {"D", "troll.Tnd", "troll.Tnd", false},  {"E", "ghost", "ghost", false},  {"F", "", "", false},
        {"HERO", "nohero.tnd", "nohero", false},
    };
    std::vector<TCharacterRecord> records;
    // Each case becomes a record with the case's id and model.
    for (const auto& c : cases) records.push_back(Record(c.id, c.model));
    Load(records);
    for (const auto& c : cases) {
        const CDVCharacter& character = Character(c.id);
        EXPECT_EQ(c.modelName, character.modelName) << c.id;
        EXPECT_EQ(c.found, character.modelFile.Valid()) << c.id;
        // Models load on first need, the hero's at once; without a file there is none.
        EXPECT_EQ(nullptr, character.GetBoneRoot()) << c.id;
    }
    // "WOLF" and "wolf" reach the same file, so the lookup ignores case.
    EXPECT_EQ(Character("B").modelFile.index, Character("C").modelFile.index);
    EXPECT_NE(Character("A").modelFile.index, Character("C").modelFile.index);
    // Every missing model is logged with the name tried, including ".tnd" for an empty model.
    const std::string log = parts.LogText();
    for (const char* line : {"model troll.Tnd.tnd not found!", "model ghost.tnd not found!", "model .tnd not found!"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Found models log nothing.
    EXPECT_EQ(log.find("model wolf.tnd not found"), std::string::npos);
    EXPECT_EQ(log.find("model hero.tnd not found"), std::string::npos);
}

TEST_F(CharacterTest, AnimationsJoinTheEngineGroupOncePerFile) {
    folder.Put("stand.anm", "x");
    folder.Put("walk.anm", "x");
    TCharacterRecord wolf = Record("WOLF");
    // WOLF's fight animation names a file that is not in the folder, and its weapon kind is 3.
    wolf.animations = {
        {ANIM_STANDING, "stand.anm", 0}, {ANIM_WALKING, "walk.anm", 0}, {ANIM_FIGHT_STANDING, "gone.anm", 3}};
    TCharacterRecord hero = Record("HERO");
    // HERO names walk.anm in upper case and reuses stand.anm with another weapon kind.
    hero.animations = {{ANIM_WALKING, "WALK.ANM", 0}, {ANIM_STANDING, "stand.anm", 6}};
    Load({wolf, hero});

    const std::vector<TCharacterAnim>& w = Character("WOLF").animations;
    const std::vector<TCharacterAnim>& h = Character("HERO").animations;
    ASSERT_EQ(3u, w.size());
    ASSERT_EQ(2u, h.size());
    // Three entries: the missing file still gets one, and HERO's two files reuse WOLF's.
    EXPECT_EQ(3u, animationGroup.Count()) << "stand, walk and the missing file";
    EXPECT_EQ(animationGroup.GetPositionByName("stand.anm"), w[0].index);
    EXPECT_EQ(animationGroup.GetPositionByName("walk.anm"), w[1].index);
    // The missing file has a valid position all the same.
    EXPECT_GE(w[2].index, 0);
    EXPECT_NE(w[0].index, w[1].index);
    EXPECT_NE(w[1].index, w[2].index);
    EXPECT_EQ(w[1].index, h[0].index) << "the same file in other letters";
    EXPECT_EQ(w[0].index, h[1].index);
    // Type and weapon kind come straight from each record's entry.
    const int32_t types[] = {ANIM_STANDING, ANIM_WALKING, ANIM_FIGHT_STANDING};
    const int32_t kinds[] = {0, 0, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(types[i], w[i].type) << i;
        EXPECT_EQ(kinds[i], w[i].weaponKind) << i;
    }
    EXPECT_EQ(6, h[1].weaponKind);
}

// AI scripts compile under the fight program, so FIGHT is 7 from kSpeedScript; a "person" global,
// where declared, is bound to the character.
TEST_F(CharacterTest, AiScriptsCompileUnderTheFightProgramAndKnowTheirPerson) {
    scripts.fight = kSpeedScript;
    folder.Put("wolf.sc",
               "CDVCharacter person;\nint Fight() { return FIGHT; }\nint Defense() { return person.baseDefense; }\n");
    folder.Put("bat.sc", "int Fight() { return FIGHT + 1; }\n");
    Load({Record("WOLF", "", "wolf.sc"), Record("BAT", "", "bat.sc"), Record("HERO")});
    CDVCharacter& wolf = Character("WOLF");
    ASSERT_NE(nullptr, wolf.aiProgram);
    EXPECT_EQ("wolf.sc", wolf.aiProgram->GetName());
    EXPECT_EQ(7, CallInt(wolf.aiProgram.get(), "Fight")) << "the fight program is its parent";
    EXPECT_EQ(SlotOf(&wolf), Global(wolf.aiProgram.get(), "person"));
    // Changed after the load and read through "person", which shows the global refers to the
    // character itself.
    wolf.baseDefense = 5;
    EXPECT_EQ(5, CallInt(wolf.aiProgram.get(), "Defense"));
    ASSERT_NE(nullptr, Character("BAT").aiProgram);
    // BAT's script has no "person" and still sees FIGHT: 7 + 1.
    EXPECT_EQ(8, CallInt(Character("BAT").aiProgram.get(), "Fight"));
    // A record without an AI script gives no program.
    EXPECT_EQ(nullptr, Character("HERO").aiProgram);
}

TEST_F(CharacterTest, MissingAiScriptFailsTheLoad) {
    const std::string message = LoadError(MakeDataTable({CharacterRecordBytes(Record("WOLF", "", "missing.sc"))}));
    // The message names the table, the script and the character, and the failed expression with
    // its source file.
    EXPECT_NE(message.find("dv.nec"), std::string::npos) << message;
    EXPECT_NE(message.find("Nepodarilo sa naloadovat AI skript \"missing.sc pre postavu WOLF\"."), std::string::npos)
        << message;
    EXPECT_NE(message.find("Expression 'LoadTextFileStr(aiScriptFile, source)' failed in "
                           "'Game/characters/Character.cpp', line: "),
              std::string::npos)
        << message;
}

TEST_F(CharacterTest, DamagedTablesFailTheLoadNamingTheFile) {
    const std::vector<char> record = CharacterRecordBytes(Record("WOLF"));
    std::vector<char> negative = record;
    // The animation count, last in the record: -1.
    for (size_t i = negative.size() - 4; i < negative.size(); ++i) negative[i] = char(0xFF);
    std::vector<TDamagedTable> cases = DamagedTables(record);
    cases.push_back({"negative animation count", MakeDataTable({negative})});
    // LoadError gives "" for a table that loads, so a damaged table that loaded anyway fails this
    // expectation.
    for (const TDamagedTable& c : cases) {
        const std::string message = LoadError(c.table);
        EXPECT_NE(message.find("dv.nec"), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(CharacterTest, ClonesCopyTheTemplateWithBlendedStatsAndTheirOwnAi) {
    scripts.fight = kSpeedScript;
    folder.Put("stand.anm", "x");
    folder.Put("wolf.sc",
               "CDVCharacter person;\nint created = 0;\n"
               "void OnCloneCreate() { created = created + 1; }\n"
               "int Fight() { return FIGHT; }\n");
    // The model "wolf" is not in the folder, so the clone copies an invalid model file.
    TCharacterRecord record = Record("WOLF", "wolf", "wolf.sc");
    record.animations = {{ANIM_STANDING, "stand.anm", 0}};
    Load({record});
    CDVCharacter& wolf = Character("WOLF");
    wolf.money = 50;
    wolf.presvedcenie = 300;
    wolf.pos = {1, 2, 3};
    // Taken before cloning; deleting the clone must leave the group this size.
    const uint32_t groupSize = animationGroup.Count();

    // Blend 0.5 between the blocks: strength 10 to 15 gives 12.5, truncated to 12; HP 40 to 80
    // gives 60; level 2 to 12 gives 7.
    std::unique_ptr<CDVCharacter> clone(wolf.Clone(0.5f));
    ASSERT_NE(nullptr, clone);
    EXPECT_FALSE(clone->IsTemplate());
    // A clone is no template and starts fighting.
    EXPECT_TRUE(clone->IsFighting());
    EXPECT_EQ(wolf.GetName(), clone->GetName());
    EXPECT_EQ("WOLF", clone->id);
    EXPECT_EQ(wolf.modelFile.index, clone->modelFile.index);
    EXPECT_EQ("wolf", clone->modelName);
    EXPECT_EQ("wolf.sc", clone->aiScriptFile);
    EXPECT_EQ("WEAPON_WOLF", clone->defaultWeaponId);
    EXPECT_EQ("WOLF_hovor", clone->portraitTalk.GetName());
    EXPECT_EQ("WOLF_kruh", clone->portraitCircle.GetName());
    EXPECT_EQ("WOLF_kruh", clone->portrait.GetName());
    EXPECT_EQ(wolf.collisionRadius, clone->collisionRadius);
    ASSERT_EQ(1u, clone->animations.size());
    // The clone uses the template's entry in the animation group instead of adding its own.
    EXPECT_EQ(wolf.animations[0].index, clone->animations[0].index);

    // Halfway between the blocks, truncated: 12.5 -> 12.
    EXPECT_EQ((std::array<int32_t, 6>{12, 16, 17, 60, 18, 19}), clone->stats);
    EXPECT_EQ((std::array<int32_t, 6>{6, 7, 8, 9, 10, 11}), clone->weaponSkills);
    EXPECT_EQ((std::array<int32_t, 3>{12, 13, 14}), clone->magicSkills);
    EXPECT_EQ(7, clone->level);
    EXPECT_EQ(60, clone->maxHp);
    EXPECT_EQ(0, clone->experience);
    // The clone's strongest block holds the same values as the template's.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(*wolf.statsMax.values[size_t(i)], *clone->statsMax.values[size_t(i)]);
    EXPECT_EQ(10, wolf.stats[0]) << "the template keeps its values";
    // Speeds are taken from the fight program's "attack" and "spell" globals.
    EXPECT_EQ(1.5f, clone->attackSpeed) << "from the fight program";
    EXPECT_EQ(0.5f, clone->spellSpeed);

    // Money, the presvedcenie value and position are not copied and start at zero.
    EXPECT_EQ(0, clone->money);
    EXPECT_EQ(0, clone->presvedcenie);
    EXPECT_EQ(0.0f, clone->pos.x);

    ASSERT_NE(nullptr, clone->aiProgram);
    // The clone gets its own program, bound to itself, and OnCloneCreate runs once in it only.
    EXPECT_NE(wolf.aiProgram.get(), clone->aiProgram.get());
    EXPECT_EQ(SlotOf(clone.get()), Global(clone->aiProgram.get(), "person"));
    EXPECT_EQ(SlotOf(&wolf), Global(wolf.aiProgram.get(), "person"));
    EXPECT_EQ(1, static_cast<int64_t>(Global(clone->aiProgram.get(), "created")));
    EXPECT_EQ(0, static_cast<int64_t>(Global(wolf.aiProgram.get(), "created")));

    // Deleting the clone takes nothing from the group or from the template's program.
    clone.reset();
    EXPECT_EQ(groupSize, animationGroup.Count());
    EXPECT_EQ(7, CallInt(wolf.aiProgram.get(), "Fight")) << "the template's program lives on";
    EXPECT_EQ(SlotOf(&wolf), Global(wolf.aiProgram.get(), "person"));
}

TEST_F(CharacterTest, ACloneWithoutAiGetsNone) {
    Load({Record("WOLF")});
    std::unique_ptr<CDVCharacter> clone(Character("WOLF").Clone(0.0f));
    EXPECT_EQ(nullptr, clone->aiProgram);
    // Without a fight script the speed functions are absent, and both speeds stay 0.
    EXPECT_EQ(0.0f, clone->attackSpeed) << "a fight program without the speed functions gives 0";
    EXPECT_EQ(0.0f, clone->spellSpeed);
}

TEST_F(CharacterTest, CloneCopiesTheModelWithoutTheHandItem) {
    Load({Record("WOLF", "wolf")});
    CDVCharacter& wolf = Character("WOLF");
    // A hand-built model: root, pelvis, right hand, and a sword node on the hand.
    auto* root = new CBoneRootNode;
    root->SetName("wolf");
    auto* pelvis = new CDvBoneNode;
    pelvis->SetName("Bip01 Pelvis");
    root->AddChild(pelvis);
    auto* hand = new CDvBoneNode;
    hand->SetName("Bip01 R Hand");
    pelvis->AddChild(hand);
    // Bones are made before the sword is attached, so the sword is no bone: two bones, pelvis and
    // hand.
    root->CreateAll();
    auto* item = new CSceneNode;
    item->SetName("sword");
    hand->AddChild(item);
    wolf.boneRoot = root;
    root->owner = &wolf;
    wolf.rightHandNode = hand;
    // The hand item's handle refers to this local item, which lives for the whole test.
    CDVMultipleItem sword("SWORD");
    wolf.handItem = sword.GetHandle();
    wolf.handItemParent = hand;
    wolf.handItemNode = item;
    wolf.modelHeight = 70.0f;

    std::unique_ptr<CDVCharacter> clone(wolf.Clone(1.0f));
    CBoneRootNode* copy = clone->GetBoneRoot();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(root, copy);
    // The copy gets the template model's name with "_clon" added; the template's name is
    // unchanged.
    EXPECT_EQ("wolf_clon", copy->GetName());
    EXPECT_EQ("wolf", root->GetName());
    // Each model's owner is its own character.
    EXPECT_EQ(clone.get(), copy->owner);
    EXPECT_EQ(&wolf, root->owner);
    EXPECT_EQ(70.0f, clone->modelHeight);
    ASSERT_EQ(1u, copy->NumChildren());
    ASSERT_EQ(1u, copy->GetChild(0)->NumChildren());
    EXPECT_EQ("Bip01 R Hand", copy->GetChild(0)->GetChild(0)->GetName());
    // The hand node is copied without the item hanging from it.
    EXPECT_EQ(0u, copy->GetChild(0)->GetChild(0)->NumChildren()) << "the hand item stays with the template";
    EXPECT_EQ(hand, item->parent);
    EXPECT_EQ(2u, copy->NumBones());

    clone.reset();
    ASSERT_EQ(1u, root->NumChildren());
    EXPECT_EQ(hand, item->parent) << "deleting the clone leaves the template's model";
    EXPECT_EQ(root, hand->GetRoot());

    // Dropping the game detaches the item from the template's hand without deleting it, so the
    // test frees it.
    game.reset();
    EXPECT_EQ(nullptr, item->parent) << "the template takes the item's node off its model, without freeing it";
    delete item;
}

// b limited to 0..1 (NaN as 0); every value between the blocks, truncated toward zero.
TEST_F(CharacterTest, SetBlendedSkillsBlendsATemplateAndOnlyLogsOnAClone) {
    scripts.fight = kSpeedScript;
    texts.texts = {{"NAME_WOLF", "Wolf"}};
    Load({Record("WOLF")});
    CDVCharacter& wolf = Character("WOLF");
    // Strength runs from -10 down to -15, so blend 0.5 gives -12.5, truncated toward zero to -12,
    // and 0.25 gives -11.25, so -11; HP at 0.25 is 40 + 10 = 50, level 2 + 2.5 truncated to 4.
    wolf.statsMax.stats[0] = -15;
    wolf.statsMin.stats[0] = -10;
    const struct {
        float blend;
        int32_t strength;
        int32_t hp;
        int32_t level;
    } cases[] = {
        {0.0f, -10, 40, 2},
        {0.5f, -12, 60, 7},
        {0.25f, -11, 50, 4},
        {1.0f, -15, 80, 12},
        {2.0f, -15, 80, 12},
        {-1.0f, -10, 40, 2},
        {std::numeric_limits<float>::quiet_NaN(), -10, 40, 2},
    };
    // SetBlendedSkills is reached through a script, as game scripts would call it.
    ombric::CProgram* script =
        Compile("blend.sc", "CDVCharacter c;\nfloat b = 0.0;\nvoid Blend() { c.SetBlendedSkills(b); }\n",
                game->GetGameProgram());
    script->SetObjectVariable("c", &wolf);
    for (const auto& c : cases) {
        // Experience is set before each blend and must come back 0; the attack speed is taken from
        // the fight program again each time.
        wolf.experience = 99;
        script->SetFloatVariable("b", c.blend);
        Call(script, "Blend");
        EXPECT_EQ(c.strength, wolf.stats[0]) << c.blend;
        EXPECT_EQ(c.hp, wolf.stats[3]) << c.blend;
        EXPECT_EQ(c.hp, wolf.maxHp) << c.blend;
        EXPECT_EQ(c.level, wolf.level) << c.blend;
        EXPECT_EQ(0, wolf.experience) << c.blend;
        EXPECT_EQ(1.5f, wolf.attackSpeed) << c.blend;
    }

    // A clone keeps its stats and experience when blended and the game logs the character's name,
    // taken from the texts.
    std::unique_ptr<CDVCharacter> clone(wolf.Clone(0.0f));
    script->SetObjectVariable("c", clone.get());
    script->SetFloatVariable("b", 1.0f);
    clone->experience = 5;
    Call(script, "Blend");
    EXPECT_EQ(-10, clone->stats[0]);
    EXPECT_EQ(5, clone->experience);
    const std::string log = parts.LogText();
    EXPECT_NE(log.find("Nastavujes blend postave, ktora je klonom!!! (Wolf)"), std::string::npos) << log;
}

TEST_F(CharacterTest, SpeedsRefreshTheHerosFightMenuWhenTheyChange) {
    scripts.fight = kSpeedScript;
    Load({Record("HERO"), Record("WOLF")});
    // The game owns the fight after reset; the raw pointer reads its counters.
    auto* fight = new SpeedFight;
    game->fight.reset(fight);
    CDVCharacter& hero = Character("HERO");
    CDVCharacter& wolf = Character("WOLF");
    // The fight script's program, whose globals the speed functions return.
    ombric::CProgram* fightProgram = game->GetProgram(2);

    hero.UpdateSpeeds();
    EXPECT_EQ(1.5f, hero.attackSpeed);
    EXPECT_EQ(0.5f, hero.spellSpeed);
    // The hero is not fighting yet, so a change of speeds does not refresh the menu.
    EXPECT_EQ(0, fight->refreshes) << "not in fight mode";
    hero.fighting = true;
    fightProgram->SetFloatVariable("spell", 0.75f);
    hero.UpdateSpeeds();
    EXPECT_EQ(0.75f, hero.spellSpeed);
    EXPECT_EQ(1, fight->refreshes);
    // Same speeds as before: no refresh.
    hero.UpdateSpeeds();
    EXPECT_EQ(1, fight->refreshes) << "unchanged speeds";
    // With the properties screen open no refresh happens, though the speed changes.
    game->screens.Open(kScreenProperties);
    fightProgram->SetFloatVariable("spell", 1.0f);
    hero.UpdateSpeeds();
    EXPECT_EQ(1.0f, hero.spellSpeed);
    EXPECT_EQ(1, fight->refreshes) << "the properties screen is open";
    game->screens.Close(kScreenProperties);
    // A fighting non-hero changes speeds without refreshing the hero's menu.
    wolf.fighting = true;
    wolf.UpdateSpeeds();
    EXPECT_EQ(1, fight->refreshes) << "only the hero's";
    EXPECT_EQ(0, fight->automatic);

    // A fighter whose attack speed is 0 is switched to automatic mode.
    fightProgram->SetFloatVariable("attack", 0.0f);
    wolf.UpdateSpeeds();
    EXPECT_EQ(0.0f, wolf.attackSpeed);
    EXPECT_EQ(1, fight->automatic) << "a fighter that cannot attack";

    // A script error keeps the speeds and is reported.
    fightProgram->SetIntVariable("fail", 1);
    fightProgram->SetFloatVariable("attack", 2.0f);
    wolf.UpdateSpeeds();
    EXPECT_EQ(0.0f, wolf.attackSpeed);
    EXPECT_EQ(1u, reported.size());
}

TEST_F(CharacterTest, ScriptsReachTheCharacterClassAndItsInventory) {
    Load({Record("WOLF"), Record("HERO")});
    CDVCharacter& wolf = Character("WOLF");
    ombric::CProgram* script =
        Compile("calls.sc",
                "CDVCharacter c;\n"
                "void Inside() { c.SetLookHeight(2.5); c.SetInterier(); c.AllwaysLook(true); c.baseDefense = 9; "
                "c.bezecUtok = 1.0; c.abilityTarget = 3; c.abilityId = \"SPELL_FIRE\"; c.money = 20; }\n"
                "void Outside() { c.SetExterier(); c.AllwaysLook(false); }\n"
                "int Fighting() { if (c.IsFighting()) return 1; return 0; }\n"
                "CDVCharacter me;\nCDVCharacter theHero;\n"
                "void Me() { me = c.GetCharacter(); theHero = hero.GetCharacter(); }\n"
                "int Empty() { if (c.IsEmpty()) return 1; return 0; }\n",
                game->GetGameProgram());
    // The script's "c" global now refers to WOLF.
    script->SetObjectVariable("c", &wolf);
    Call(script, "Inside");
    EXPECT_EQ(2.5f, wolf.lookHeight);
    EXPECT_TRUE(wolf.interior);
    EXPECT_TRUE(wolf.alwaysLook);
    EXPECT_EQ(9, wolf.baseDefense);
    EXPECT_EQ(1.0, wolf.bezecUtok);
    EXPECT_EQ(3, wolf.abilityTarget);
    EXPECT_EQ("SPELL_FIRE", wolf.abilityId);
    // Money belongs to the inventory class, and a character script reaches it.
    EXPECT_EQ(20, wolf.money) << "a property of the inventory";
    EXPECT_EQ(0, CallInt(script, "Fighting"));
    wolf.fighting = true;
    EXPECT_EQ(1, CallInt(script, "Fighting"));
    Call(script, "Me");
    // GetCharacter comes from the inventory class; the game's "hero" global gives the HERO
    // character.
    EXPECT_EQ(SlotOf(&wolf), Global(script, "me")) << "a method of the inventory";
    EXPECT_EQ(SlotOf(&Character("HERO")), Global(script, "theHero")) << "the game's \"hero\" global";
    // The item table is empty, so the inventory is empty.
    EXPECT_EQ(1, CallInt(script, "Empty"));
    Call(script, "Outside");
    EXPECT_FALSE(wolf.interior);
    EXPECT_FALSE(wolf.alwaysLook);

    // Lookups reach the character's methods and properties and those of its inventory and
    // scriptable base classes.
    EXPECT_NE(nullptr, wolf.FindMethod("SetAnimTypeSpeed"));
    EXPECT_NE(nullptr, wolf.FindMethod("RemoveItem")) << "from the inventory's class";
    EXPECT_NE(nullptr, wolf.FindMethod("CAMethod")) << "from the scriptable's class";
    EXPECT_NE(nullptr, wolf.FindProperty("fightTimeLeft"));
    EXPECT_EQ(GetScriptClassType(kClassCharacter), wolf.GetType());
}

TEST_F(CharacterTest, FindAndFromGiveOnlyCharacters) {
    Load({Record("WOLF")});
    CDVCharacter& wolf = Character("WOLF");
    EXPECT_EQ(&wolf, CDVCharacter::Find("WOLF"));
    EXPECT_EQ(nullptr, CDVCharacter::Find("NOBODY"));
    // From gives back its argument only when it is a character, and null for other scriptables or
    // null.
    EXPECT_EQ(&wolf, CDVCharacter::From(&wolf));
    coretest::TestScriptable other(kClassScriptable);
    EXPECT_EQ(nullptr, CDVCharacter::From(&other));
    EXPECT_EQ(nullptr, CDVCharacter::From(nullptr));
}

TEST_F(CharacterTest, DeletedCharactersLeaveNoReferenceBehind) {
    Load({Record("HERO")});
    // A character outside the game's table, with one item in its inventory.
    auto character = std::make_unique<CDVCharacter>();
    character->id = "GHOST";
    character->AddItemObject(new CDVMultipleItem("BONE"));
    ombric::CProgram* script = Compile("ref.sc", "CDVCharacter c;\nCDVInventoryObject bag;\n", game->GetGameProgram());
    script->SetObjectVariable("c", character.get());
    // The same object is held as a character global and as an inventory global.
    script->SetObjectVariable("bag", character.get());
    const CScriptableHandle handle = character->GetHandle();
    // Deleting it empties its handle and sets both script globals to the zero slot.
    character.reset();
    EXPECT_FALSE(handle);
    EXPECT_EQ(ombric::TSlot{0}, Global(script, "c"));
    EXPECT_EQ(ombric::TSlot{0}, Global(script, "bag"));

    // A hero's clone leaves the shared portraits; the hero itself takes them along.
    std::unique_ptr<CDVCharacter> clone(Character("HERO").Clone(0.0f));
    clone.reset();
    EXPECT_EQ(4u, gHeroTalkPortraits.size());
    game.reset();
    EXPECT_TRUE(gHeroTalkPortraits.empty());
}

}  // namespace
