/*
 * Exercises a character's equipment and item handling in a loaded game whose item scripts echo
 * equip, unequip and use events as console lines. EquipTest loads the item table, seeds the random
 * generator and gives each test a fresh character. Its Console drains the collected lines, so each
 * expectation sees only what happened since the last drain. ModelEquipTest adds a small bone
 * model, animations in memory and a fight that counts menu refreshes, to check which stance an
 * equipped weapon plays. HeroTextureTest adds an engine on the null device and overlay textures,
 * and a test without a fixture checks the pixel composition on its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "tests/support/NullParts.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/GameText.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/materials/Materials.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Errors.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

using namespace itemtest;

// An item script that records its events on the console.
const char* const kEvents =
    "void Equip(CDVCharacter c, CDVItem item) { game.ShowConsoleText(\"equip \" + item.GetId()); }\n"
    "void Unequip(CDVCharacter c, CDVItem item) { game.ShowConsoleText(\"unequip \" + item.GetId()); }\n";
// Events and "Use" only; a "Use" that takes its own item away.
const char* const kUse =
    "bool Use(CDVCharacter c) { game.ShowConsoleText(\"use \" + c.GetCharacter().id); return true; }\n";
// The two entry points print different lines, so the use test can tell which one ran.
const char* const kUseBoth =
    "bool Use(CDVCharacter c) { game.ShowConsoleText(\"use\"); return true; }\n"
    "bool UseInField(CDVCharacter c) { game.ShowConsoleText(\"field\"); return true; }\n";
// Removing SELF from inside its own Use checks that UseItem copes with its stack leaving during
// the call.
const char* const kUseSelf =
    "bool Use(CDVCharacter c) { c.RemoveItem(\"SELF\"); game.ShowConsoleText(\"gone\"); return true; }\n";
// A script with no Use at all.
const char* const kNoUse = "int nothing = 0;\n";

// Characters with items of a loaded game whose item table holds rings,
// weapons, armour, bottles and adventure items (the scripts above).
class EquipTest : public ItemTest {
protected:
    // Seeds gRandom with 5 so every run draws the same numbers, and swaps ei.animations for this
    // fixture's group, which TearDown restores.
    void SetUp() override {
        ItemTest::SetUp();
        gRandom.Seed(5);
        oldAnimations = ei.animations;
        ei.animations = &animationGroup;
        folder.Put("events.sc", kEvents);
        folder.Put("use.sc", kUse);
        folder.Put("both.sc", kUseBoth);
        folder.Put("self.sc", kUseSelf);
        folder.Put("nouse.sc", kNoUse);
        // Only the existence of npc.tnd matters: ModelEquipTest checks that FindFile gives a valid
        // handle for it.
        folder.Put("npc.tnd", "x");
        // Subclasses add their files here, before the scripts are written and the game loads.
        PutFiles();
        // __PrepareCharacterToFight prints prepare and the id, which the fight test expects as the
        // last console line after PrepareToFight.
        scripts.fight =
            "int FIGHT = 1;\n"
            "void __PrepareCharacterToFight(CDVCharacter c) { game.ShowConsoleText(\"prepare \" + c.id); }\n";
        folder.PutScripts(scripts);
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable({})));
        // SWORD and AXE have different types past kItemDagger, which ModelEquipTest maps to
        // different stances; the bottles differ only in their scripts, and the adventure items
        // test which of them MoveAllTo keeps.
        Load({Record("RING", 5, kItemRing, "events.sc"), Record("RING2", 5, kItemRing, "events.sc"),
              Record("SWORD", 5, kItemDagger + 2, "events.sc"), Record("AXE", 5, kItemDagger + 3, "events.sc"),
              Record("ARMOUR", 5, kItemArmour, "events.sc"), Record("BOOTS", 5, kItemBoots, "events.sc"),
              Record("POTION", 5, kItemBottle, "use.sc"), Record("SCROLL", 5, kItemBottle, "both.sc"),
              Record("SELF", 5, kItemBottle, "self.sc"), Record("DULL", 5, kItemBottle, "nouse.sc"),
              Record("PLAIN", 5, kItemBottle), Record("QUEST", 5, kItemAdventure),
              Record("TUNC_TATOO", 5, kItemAdventure), Record("ADV_SSTATUE_MILDREW", 5, kItemAdventure)});
        character = std::make_unique<CDVCharacter>();
        character->id = "NPC";
        // stats[3] is the value the stance cases vary as hit points, with 0 as the dead case; 10
        // keeps this character alive.
        character->stats[3] = 10;
    }

    void TearDown() override {
        // The character goes first, while the loaded game and the animation group it was used with
        // are still in place.
        character.reset();
        ei.animations = oldAnimations;
        ItemTest::TearDown();
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    // More files of the folder, before the game loads.
    virtual void PutFiles() {}

    // A new stack of the template in the character's inventory.
    CDVMultipleItem* Give(const std::string& itemId, CDVCharacter& to) {
        // Adds one piece and returns the stack that GetItem then finds for the id.
        to.AddItem(itemId);
        return to.GetItem(itemId);
    }
    CDVMultipleItem* Give(const std::string& itemId) { return Give(itemId, *character); }
    std::vector<std::string> Console() {
        // A moved-from vector is valid but unspecified, so it is cleared before new lines arrive.
        std::vector<std::string> lines = std::move(parts.console);
        parts.console.clear();
        return lines;
    }
    std::vector<std::string> Ids(const CDVInventoryObject& inventory) {
        std::vector<std::string> ids;
        // Each stack reads as id, x and count, e.g. POTIONx2, in the list's own order; the
        // expectations show it sorted by id, not by when the stacks were given.
        for (const auto& stack : inventory.GetItemList()) ids.push_back(stack->id + "x" + std::to_string(stack->count));
        return ids;
    }
    // A program of the game's chain whose global "c" is the character.
    ombric::CProgram* CharacterScript(const std::string& source) {
        // The declaration is prepended so every source can use c; the binding to the character
        // comes after the program is built.
        ombric::CProgram* program = Script("CDVCharacter c;\n" + source);
        program->SetObjectVariable("c", character.get());
        return program;
    }

    CAnimations animationGroup;
    CAnimations* oldAnimations = nullptr;
    std::unique_ptr<CDVCharacter> character;
};

// --- equipping --------------------------------------------------------------------------

TEST_F(EquipTest, EquippingFillsTheSlotOfTheTypeAndASecondTimeTakesAllButTheWeaponOff) {
    CDVMultipleItem* ring = Give("RING");
    CDVMultipleItem* ring2 = Give("RING2");
    CDVMultipleItem* boots = Give("BOOTS");
    CDVMultipleItem* armour = Give("ARMOUR");
    CDVMultipleItem* sword = Give("SWORD");
    Console();

    // Rings go to slot 6, boots to 7 and armour to 1, each firing its item's Equip event.
    character->EquipItem(ring);
    character->EquipItem(boots);
    character->EquipItem(armour);
    EXPECT_EQ(ring, character->equipment[6]);
    EXPECT_EQ(boots, character->equipment[7]);
    EXPECT_EQ(armour, character->equipment[1]);
    EXPECT_TRUE(ring->equipped);
    EXPECT_EQ((std::vector<std::string>{"equip RING", "equip BOOTS", "equip ARMOUR"}), Console());

    // A second ring replaces the first; the same ring again takes it off.
    character->EquipItem(ring2);
    EXPECT_EQ(ring2, character->equipment[6]);
    EXPECT_FALSE(ring->equipped);
    // Replacing fires the old ring's Unequip before the new ring's Equip.
    EXPECT_EQ((std::vector<std::string>{"unequip RING", "equip RING2"}), Console());
    character->EquipItem(ring2);
    EXPECT_EQ(nullptr, character->equipment[6]);
    EXPECT_FALSE(ring2->equipped);
    EXPECT_EQ((std::vector<std::string>{"unequip RING2"}), Console());

    // The weapon: each time the preparation starts again, and it stays on.
    for (int time = 0; time < 2; ++time) {
        // The fight fields get non-default values on each pass, so the checks prove that equipping
        // resets them even when the sword is already on.
        character->abilityId = "SPELL_FIRE";
        character->fightIdleTime = 3.0f;
        character->fightTimeTotal = character->fightTimeLeft = 2.0f;
        character->EquipItem(sword);
        EXPECT_EQ(sword, character->equipment[3]) << time;
        EXPECT_EQ(sword, character->GetWeapon()) << time;
        EXPECT_EQ("", character->abilityId) << time;
        EXPECT_EQ(kNever, character->fightIdleTime) << time;
        EXPECT_EQ(0.0f, character->fightTimeTotal) << time;
        EXPECT_EQ(0.0f, character->fightTimeLeft) << time;
    }
    // Only the first pass fired Equip; equipping a weapon already in its slot keeps it there with
    // no second event.
    EXPECT_EQ((std::vector<std::string>{"equip SWORD"}), Console());

    // A stack of a type without a slot is refused.
    character->EquipItem(Give("POTION"));
    // The whole slot array, indices 0 to 7, is unchanged by the potion.
    EXPECT_EQ((std::vector<CDVItem*>{nullptr, armour, nullptr, sword, nullptr, nullptr, nullptr, boots}),
              std::vector<CDVItem*>(character->equipment.begin(), character->equipment.end()));
    // SetEquippedItem puts a stack straight into its slot and returns the slot index, or
    // kNoEquipSlot for a type without one.
    EXPECT_EQ(kNoEquipSlot, character->SetEquippedItem(character->GetItem("POTION")));
    EXPECT_EQ(6, character->SetEquippedItem(ring));
    EXPECT_EQ(ring, character->equipment[6]);
    EXPECT_EQ(std::vector<std::string>{}, Console()) << "restoring runs no event";
}

// Equip by id looks the stack up in the inventory; for an id the character lacks it throws a
// CRuntimeError whose text contains the GameText message.
TEST_F(EquipTest, EquipByIdTakesTheFirstStackAndRefusesAnItemTheCharacterLacks) {
    CDVMultipleItem* ring = Give("RING");
    character->Equip("RING");
    EXPECT_EQ(ring, character->equipment[6]);
    try {
        character->Equip("AXE");
        FAIL() << "no axe";
    } catch (const CRuntimeError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(GameText("Pokúšaš sa equipnúť predmet 'AXE', ktorý postava nemá v inventári.")),
                  std::string::npos)
            << text;
    }
}

// --- stacks that leave the inventory ------------------------------------------------------

// However a stack leaves, the slot and its perks let go of it first.
TEST_F(EquipTest, AnEquippedStackThatLeavesTheInventoryLeavesItsSlot) {
    // Each removal path is checked on a freshly given, equipped sword; only Clear empties the
    // inventory without firing Unequip.
    const struct {
        const char* how;
        std::function<void(CDVCharacter&, CDVMultipleItem*)> remove;
        bool event;
    } cases[] = {
        {"RemoveItem", [](CDVCharacter& c, CDVMultipleItem*) { c.RemoveItem("SWORD"); }, true},
        {"RemoveItemObject", [](CDVCharacter& c, CDVMultipleItem* s) { c.RemoveItemObject(s); }, true},
        {"DeleteItemStack", [](CDVCharacter& c, CDVMultipleItem* s) { c.DeleteItemStack(s); }, true},
        {"DetachItemObject",
         [](CDVCharacter& c, CDVMultipleItem* s) {
             // DetachItemObject hands the stack to the caller, which deletes it here.
             ASSERT_TRUE(c.DetachItemObject(s));
             delete s;
         },
         true},
        {"the game's removal",
         [](CDVCharacter& c, CDVMultipleItem* s) {
             // Goes through the IGameInventory interface instead of the character's own
             // RemoveItemObject.
             ASSERT_NE(nullptr, static_cast<IGameInventory&>(c).RemoveItemObject(s));
         },
         true},
        {"Clear", [](CDVCharacter& c, CDVMultipleItem*) { c.Clear(); }, false},
        {"a trade",
         [](CDVCharacter& c, CDVMultipleItem* s) {
             // A buyer with 100 money buys the stack from the character.
             CDVInventoryObject buyer;
             buyer.money = 100;
             buyer.Buy(s, &c);
         },
         true},
    };
    for (const auto& c : cases) {
        CDVMultipleItem* sword = Give("SWORD");
        character->EquipItem(sword);
        Console();
        c.remove(*character, sword);
        EXPECT_EQ(nullptr, character->equipment[3]) << c.how;
        EXPECT_EQ(nullptr, character->GetItem("SWORD")) << c.how;
        EXPECT_EQ(c.event ? std::vector<std::string>{"unequip SWORD"} : std::vector<std::string>{}, Console()) << c.how;
        // Clearing between cases starts each one from an empty inventory and empty slots.
        character->Clear();
    }

    // One piece of two leaves: the stack stays equipped.
    CDVMultipleItem* sword = Give("SWORD");
    character->EquipItem(sword);
    // With two pieces RemoveItem takes one and leaves the stack, still equipped, at count 1.
    sword->count = 2;
    character->RemoveItem("SWORD");
    EXPECT_EQ(sword, character->equipment[3]);
    EXPECT_EQ(1, sword->count);
}

// For either equipped stack EraseInventory drops the unequipped ones, the two-piece potion
// included, and trims the kept stack from 3 pieces to 1 while its slot still holds it.
TEST_F(EquipTest, ErasingKeepsOnlyTheEquippedStacksWithOnePieceEach) {
    for (const char* equippedId : {"ARMOUR", "SWORD"}) {
        for (const char* itemId : {"ARMOUR", "POTION", "SWORD"}) Give(itemId);
        CDVMultipleItem* kept = character->GetItem(equippedId);
        character->EquipItem(kept);
        kept->count = 3;
        character->GetItem("POTION")->count = 2;
        character->EraseInventory();
        EXPECT_EQ((std::vector<std::string>{std::string(equippedId) + "x1"}), Ids(*character)) << equippedId;
        EXPECT_EQ(kept, character->GetEquippedItem(kept->GetEquipSlot()));
        character->Clear();
    }
}

// MoveAllTo keeps the equipped weapon and the two named adventure items, while QUEST, the potion
// and the equipped ring move; the ring is unequipped on the way, fires its event and arrives with
// equipped false.
TEST_F(EquipTest, MovingEverythingAwayKeepsTheWeaponTheTattooAndTheStatues) {
    for (const char* itemId : {"SWORD", "TUNC_TATOO", "ADV_SSTATUE_MILDREW", "RING", "POTION", "QUEST"}) Give(itemId);
    character->GetItem("POTION")->count = 2;
    character->EquipItem(character->GetItem("SWORD"));
    character->EquipItem(character->GetItem("RING"));
    Console();
    CDVInventoryObject chest;
    character->MoveAllTo(&chest);
    EXPECT_EQ((std::vector<std::string>{"ADV_SSTATUE_MILDREWx1", "SWORDx1", "TUNC_TATOOx1"}), Ids(*character));
    EXPECT_EQ((std::vector<std::string>{"POTIONx2", "QUESTx1", "RINGx1"}), Ids(chest));
    EXPECT_EQ(character->GetItem("SWORD"), character->GetWeapon());
    EXPECT_EQ(nullptr, character->equipment[6]);
    EXPECT_FALSE(chest.GetItem("RING")->equipped);
    EXPECT_EQ((std::vector<std::string>{"unequip RING"}), Console());
}

TEST_F(EquipTest, NonAdventureItemsMoveWithoutTheWeaponAndTheQuestItems) {
    for (const char* itemId : {"SWORD", "QUEST", "POTION", "RING"}) Give(itemId);
    character->GetItem("POTION")->count = 2;
    character->EquipItem(character->GetItem("SWORD"));
    character->EquipItem(character->GetItem("RING"));
    Console();
    CDVInventoryObject chest;
    // An object declared in the script and never bound is null, so MoveNull fails with a script
    // runtime error.
    ombric::CProgram* script = CharacterScript(
        "CDVInventoryObject target;\nvoid Move() { c.MoveNoAdventureItemsTo(target); }\n"
        "void MoveNull() { CDVInventoryObject none; c.MoveNoAdventureItemsTo(none); }\n");
    script->SetObjectVariable("target", &chest);
    Call(script, "Move");
    // Unlike MoveAllTo, this keeps the quest item as well as the equipped sword.
    EXPECT_EQ((std::vector<std::string>{"QUESTx1", "SWORDx1"}), Ids(*character));
    EXPECT_EQ((std::vector<std::string>{"POTIONx2", "RINGx1"}), Ids(chest));
    EXPECT_EQ(nullptr, character->equipment[6]) << "the ring's slot lets go of it";
    EXPECT_EQ((std::vector<std::string>{"unequip RING"}), Console());
    EXPECT_THROW(Call(script, "MoveNull"), ombric::CScriptRuntimeError);
}

// --- fights -----------------------------------------------------------------------------------

TEST_F(EquipTest, AFighterIsPreparedWithItsGaugeAndAWeapon) {
    const struct {
        const char* defaultWeapon;
        const char* owned;   // equipped beforehand, or ""
        const char* weapon;  // equipped afterwards, or "" for none
        bool logged;
    } cases[] = {
        {"SWORD", "", "SWORD", false},   // given, equipped and shown
        {"SWORD", "AXE", "AXE", false},  // its own weapon stays
        {"NOTHING", "", "", true},       // no such template: unarmed
        {"RING", "", "", true},          // not a weapon: unarmed
        {"", "", "", false},             // none
    };
    // Every case starts with the fields that PrepareToFight resets set to other values, and
    // logMark limits the log check to what this case wrote.
    for (const auto& c : cases) {
        character->Clear();
        character->defaultWeaponId = c.defaultWeapon;
        if (*c.owned) character->EquipItem(Give(c.owned));
        character->hideShadowInCombat = true;
        character->abilityTarget = 4;
        character->aiTime = 9.0f;
        character->fightIdleTime = 1.0f;
        const size_t logMark = parts.LogText().size();
        Console();
        character->PrepareToFight();
        CDVItem* weapon = character->GetWeapon();
        EXPECT_EQ(std::string(c.weapon), weapon ? weapon->GetId() : "") << c.defaultWeapon;
        EXPECT_EQ("startDelay", character->abilityId);
        EXPECT_EQ(-1, character->abilityTarget);
        EXPECT_EQ(0.0f, character->aiTime);
        EXPECT_EQ(kNever, character->fightIdleTime);
        EXPECT_FALSE(character->hideShadowInCombat);
        // The total is 4 s in every case, and the time left lies between 1.5 and 3.5 s.
        EXPECT_EQ(4.0f, character->fightTimeTotal);
        EXPECT_GE(character->fightTimeLeft, 1.5f);
        EXPECT_LE(character->fightTimeLeft, 3.5f);
        const std::vector<std::string> console = Console();
        ASSERT_FALSE(console.empty());
        // The fight script's line comes after any equip event, so it is the last one.
        EXPECT_EQ("prepare NPC", console.back()) << c.defaultWeapon;
        const std::string log = parts.LogText().substr(logMark);
        EXPECT_EQ(c.logged, log.find("bojuje bez zbrane") != std::string::npos) << c.defaultWeapon << log;
    }
}

// --- queries and use ----------------------------------------------------------------------------

TEST_F(EquipTest, OnlyEquippedSinglePiecesCountAsEquipped) {
    // An empty inventory has no unequipped items; an unequipped ring makes the answer true, with
    // or without a potion beside it.
    EXPECT_FALSE(character->ContainsNotEquippedItems()) << "nothing at all";
    CDVMultipleItem* ring = Give("RING");
    // The comma expression gives the potion first, then asks.
    EXPECT_TRUE((Give("POTION"), character->ContainsNotEquippedItems()));
    character->RemoveItem("POTION");
    EXPECT_TRUE(character->ContainsNotEquippedItems());
    character->EquipItem(ring);
    EXPECT_TRUE(character->IsEquipped(ring));
    EXPECT_FALSE(character->ContainsNotEquippedItems());
    // A stack counts as equipped only while it holds one piece, so at count 2 the ring is both not
    // equipped and an unequipped item.
    ring->count = 2;
    EXPECT_FALSE(character->IsEquipped(ring));
    EXPECT_TRUE(character->ContainsNotEquippedItems());
    EXPECT_FALSE(character->IsEquipped(nullptr));
    // Slots run from 0 to 7, so -1 and 8 yield null.
    EXPECT_EQ(nullptr, character->GetEquippedItem(-1));
    EXPECT_EQ(nullptr, character->GetEquippedItem(8));
}

TEST_F(EquipTest, ItemsAreUsedThroughTheirScripts) {
    for (const char* itemId : {"POTION", "SCROLL", "SELF", "DULL", "PLAIN"}) Give(itemId);
    // Use calls the item script's Use. In the field it prefers UseInField and falls back to Use,
    // as the potion shows. No script, no Use or no such item gives false and no output. SELF comes
    // last, since its Use removes the stack.
    const struct {
        const char* itemId;
        bool inField;
        bool used;
        std::vector<std::string> console;
    } cases[] = {
        {"POTION", false, true, {"use NPC"}}, {"POTION", true, true, {"use NPC"}},  // no "UseInField": "Use"
        {"SCROLL", false, true, {"use"}},     {"SCROLL", true, true, {"field"}},
        {"DULL", false, false, {}},           {"DULL", true, false, {}},
        {"PLAIN", false, false, {}},          {"NOTHING", true, false, {}},
        {"SELF", false, true, {"gone"}},  // its event takes the item away
    };
    for (const auto& c : cases) {
        Console();
        const bool used = c.inField ? character->UseItemInField(c.itemId) : character->UseItem(c.itemId);
        EXPECT_EQ(c.used, used) << c.itemId << c.inField;
        EXPECT_EQ(c.console, Console()) << c.itemId << c.inField;
    }
    EXPECT_EQ(nullptr, character->GetItem("SELF"));
}

// --- the script class ------------------------------------------------------------------------

TEST_F(EquipTest, ScriptsEquipQueryAndUseItems) {
    Give("RING");
    Give("SWORD");
    Give("SCROLL");
    CDVMultipleItem* sword = character->GetItem("SWORD");
    ombric::CProgram* script = CharacterScript(
        "int slot = 0;\nCDVItem got;\n"
        "void EquipBoth() { c.Equip(\"RING\"); c.Equip(\"SWORD\"); }\n"
        "void EquipMissing() { c.Equip(\"AXE\"); }\n"
        "CDVItem weapon;\n"
        "int Weapon() { weapon = c.GetWeapon(); if (c.IsEquipped(weapon)) return 1; return 0; }\n"
        "void Slot() { got = c.GetEquippedItem(slot); }\n"
        "int Unequipped() { if (c.ContainsNotEquippedItems()) return 1; return 0; }\n"
        "int Use() { if (c.UseItem(\"SCROLL\")) return 1; return 0; }\n"
        "int UseInField() { if (c.UseItemInField(\"SCROLL\")) return 1; return 0; }\n"
        "int UseNothing() { if (c.UseItemInField(\"NOTHING\")) return 1; return 0; }\n"
        "void Hand() { c.SetHandItem(\"equipped\"); }\n");
    // Before anything is equipped GetWeapon gives null, stored as slot 0, and IsEquipped on it is
    // false.
    EXPECT_EQ(0, CallInt(script, "Weapon"));
    EXPECT_EQ(ombric::TSlot{0}, Global(script, "weapon"));
    Call(script, "EquipBoth");
    EXPECT_EQ(1, CallInt(script, "Weapon"));
    EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(sword)), Global(script, "weapon"));
    EXPECT_EQ(character->GetItem("RING"), character->equipment[6]);
    EXPECT_EQ(1, CallInt(script, "Unequipped")) << "the scroll";
    // Slot 0 holds nothing, so got must there be the null object.
    for (int32_t slot : {3, 6, 0}) {
        script->SetIntVariable("slot", slot);
        Call(script, "Slot");
        EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(character->equipment[size_t(slot)])),
                  Global(script, "got"))
            << slot;
    }
    // In C++ an index outside 0 to 7 yields null, but through the script class it fails with a
    // script runtime error.
    for (int32_t slot : {-1, 8}) {
        script->SetIntVariable("slot", slot);
        EXPECT_THROW(Call(script, "Slot"), ombric::CScriptRuntimeError) << slot;
    }
    // The CRuntimeError from Equip reaches the caller as it is, not as a script runtime error.
    EXPECT_THROW(Call(script, "EquipMissing"), CRuntimeError);
    Console();
    EXPECT_EQ(1, CallInt(script, "Use"));
    EXPECT_EQ(1, CallInt(script, "UseInField"));
    EXPECT_EQ(0, CallInt(script, "UseNothing"));
    EXPECT_EQ((std::vector<std::string>{"use", "field"}), Console());
    // The sword has no model: nothing is shown, and it is said so.
    const size_t logMark = parts.LogText().size();
    // The sword has no model, so nothing goes into the hand: handItemId stays empty and the log
    // names SWORD.
    Call(script, "Hand");
    EXPECT_EQ("", character->handItemId);
    EXPECT_NE(parts.LogText().find("SWORD", logMark), std::string::npos) << sword->id;
}

TEST_F(EquipTest, TheActionMethodsHandTheirValuesToTheActionMakers) {
    ombric::CProgram* script = CharacterScript(
        "int sound = -1;\nint text = -1;\nint insects = -1;\n"
        "void Make() { sound = c.CAPlaySound(\"bzz.wav\"); text = c.CAWriteAboveHead(\"hello\", 0xFF102030, 2.5, "
        "true); insects = c.CAInsects(-3, 1.5, 2.5, 40, 0.5, 0.25, 0xFF000001, 0x80000002); }\n");
    // The action makers record what they are given.
    struct Makers : IActionMakers {
        // Each override records its arguments and returns its own number, 11, 12 or 13, so the
        // script globals show which maker's value came back where.
        int32_t PlaySound(const std::string& file, const D3DXVECTOR3& position) override {
            sample = file;
            at = position;
            return 11;
        }
        int32_t WriteAboveHead(CDVCharacter& c, const std::string& t, uint32_t col, float d, bool f) override {
            whose[0] = &c;
            text = t;
            colour = col;
            duration = d;
            fadeout = f;
            return 12;
        }
        int32_t Insects(CDVCharacter& c, const TInsectsParams& p) override {
            whose[1] = &c;
            insects = p;
            return 13;
        }
        // Not reached by this script; the override only completes the interface.
        int32_t InsectsAt(const D3DXVECTOR3&, float, int32_t, float, float, uint32_t, uint32_t) override { return 0; }
        CSceneNode* MakeWeaponTrail() override { return nullptr; }

        std::string sample, text;
        D3DXVECTOR3 at{0, 0, 0};
        uint32_t colour = 0;
        float duration = 0.0f;
        bool fadeout = false;
        TInsectsParams insects;
        CDVCharacter* whose[2] = {};
    } makers;
    // Puts the recording makers into TGameEnvironment::actionMakers for the rest of this test.
    CServiceDouble<IActionMakers> slot(&TGameEnvironment::actionMakers, &makers);
    // Binds names to the struct's eight members in declaration order.
    auto& [sample, text, at, colour, duration, fadeout, insects, whose] = makers;
    // CAPlaySound hands over the character's position at the call, here (1, 2, 3).
    character->pos = {1, 2, 3};
    Call(script, "Make");
    EXPECT_EQ(ombric::TSlot{11}, Global(script, "sound"));
    EXPECT_EQ(ombric::TSlot{12}, Global(script, "text"));
    EXPECT_EQ(ombric::TSlot{13}, Global(script, "insects"));
    EXPECT_EQ("bzz.wav", sample);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), at) << "the position at the call";
    EXPECT_EQ("hello", text);
    EXPECT_EQ(0xFF102030u, colour);
    EXPECT_EQ(2.5f, duration);
    EXPECT_TRUE(fadeout);
    EXPECT_EQ(character.get(), whose[0]);
    EXPECT_EQ(character.get(), whose[1]);
    // CAInsects fills TInsectsParams in argument order: cycles, floating, attacking, number,
    // scale, insectSize and the two colours.
    EXPECT_EQ(-3, insects.cycles);
    EXPECT_EQ(1.5f, insects.floating);
    EXPECT_EQ(2.5f, insects.attacking);
    EXPECT_EQ(40, insects.number);
    EXPECT_EQ(0.5f, insects.scale);
    EXPECT_EQ(0.25f, insects.insectSize);
    EXPECT_EQ(0xFF000001u, insects.colour1);
    EXPECT_EQ(0x80000002u, insects.colour2);
}

// The methods of the object, update, model and animation groups, on a
// character without a model (those that need one change nothing).
TEST_F(EquipTest, ScriptsReachTheOtherGroupsOfTheClass) {
    character->id = "HERO";
    CDVCharacter other;
    other.id = "WOLF";
    // Run calls the random animation, look, interior, visibility, fight and animation methods on a
    // character without a model.
    ombric::CProgram* script = CharacterScript(
        "CDVCharacter o;\nint fighting = -1;\n"
        "void Run() {\n"
        "  c.ClearRandomAnims(); c.AddRandomAnim(\"Idle.ANI\", \"AP1\", 2.0); c.AddRandomAnimLocated(\"sit.ani\", "
        "3.0);\n"
        "  c.StartRandomAnims(true); c.SetLookTargetID(\"WOLF\"); c.SetLookHeight(-1.0); c.AllwaysLook(true);\n"
        "  c.SetInterier(); c.SetOpasokVisibility(2); c.SetNaplecnikVisibility(1); c.SurrenderInFight();\n"
        "  c.SetAnimType(ANIM, true); c.SetAnimTypeSpeed(ANIM, false, 2.0); c.SetAnimationByFileName(\"a.ani\", true, "
        "0.0, 0.2, -1.0);\n"
        "  c.SetRejuvenationAnimation(1.0, 0.5, 0.2); c.Update(); c.SetNewRotPos(\"AP1\");\n"
        "  c.EnableWeaponTrail(); c.EnableWeaponTrail2(0xFF00FF00, 0.5); c.DisableWeaponTrail();\n"
        "  if (c.IsFighting()) fighting = 1; else fighting = 0;\n"
        "  c.preparedAbilityId = \"SPELL_ICE\"; c.attackSpeed = c.spellSpeed * 2.0; c.spellSpeed = 0.5;\n"
        "  c.fightTimeLeft = c.fightTimeTotal - 1.0; c.TurnToAP(\"AP9\");\n"
        "}\n"
        "void Turn() { c.TurnToCharacter(o); }\n"
        "void TurnNull() { CDVCharacter none; c.TurnToCharacter(none); }\n"
        "void Clear() { c.ClearRandomAnims(); c.SetExterier(); c.SetLookTargetID(\"\"); }\n"
        "int ANIM = 4;\n");
    script->SetObjectVariable("o", &other);
    // attackSpeed reads spellSpeed before the script changes it, giving 1.5 × 2 = 3, and then
    // spellSpeed becomes 0.5; fightTimeLeft is 3 − 1 = 2.
    character->heading = 0.25f;
    character->spellSpeed = 1.5f;
    character->fightTimeTotal = 3.0f;
    const size_t logMark = parts.LogText().size();
    Call(script, "Run");
    EXPECT_EQ("SPELL_ICE", character->preparedAbilityId);
    EXPECT_EQ(3.0f, character->attackSpeed);
    EXPECT_EQ(0.5f, character->spellSpeed);
    EXPECT_EQ(2.0f, character->fightTimeLeft);
    // With no zone TurnToAP finds no AP9 and logs its name.
    EXPECT_NE(parts.LogText().find("AP9", logMark), std::string::npos) << "no zone: no such point";
    ASSERT_EQ(2u, character->randomAnims.size());
    // The file name is stored lowercased, and the priority sum adds 2.0 and 3.0 to 5.0.
    EXPECT_EQ("idle.ani", character->randomAnims[0].file);
    EXPECT_EQ("AP1", character->randomAnims[0].activePoint);
    EXPECT_FALSE(character->randomAnims[0].located);
    EXPECT_TRUE(character->randomAnims[1].located);
    EXPECT_EQ(5.0f, character->randomAnimPrioritySum);
    EXPECT_TRUE(character->randomAnimBlend);
    EXPECT_EQ("WOLF", character->lookTargetId);
    EXPECT_EQ(-1.0f, character->lookHeight);
    EXPECT_TRUE(character->alwaysLook);
    EXPECT_TRUE(character->interior);
    EXPECT_EQ(2, character->opasokVisibility);
    EXPECT_EQ(1, character->naplecnikVisibility);
    EXPECT_EQ(1, character->surrendered);
    EXPECT_EQ(0.25f, character->heading) << "no model: nothing turns";
    // Without a fight IsFighting is false, so fighting is 0.
    EXPECT_EQ(ombric::TSlot{0}, Global(script, "fighting"));
    Call(script, "Turn");
    EXPECT_EQ(0.25f, character->heading) << "the other has no model";
    // An unbound object passed to TurnToCharacter fails as a script runtime error.
    EXPECT_THROW(Call(script, "TurnNull"), ombric::CScriptRuntimeError);
    Call(script, "Clear");
    EXPECT_TRUE(character->randomAnims.empty());
    EXPECT_EQ(0.0f, character->randomAnimPrioritySum);
    EXPECT_FALSE(character->interior);
    EXPECT_EQ("", character->lookTargetId);
}

// --- with a model -------------------------------------------------------------------------------

// The fight as equipping sees it.
class MenuFight : public gametest::NullFight {
public:
    // Counts RefreshMenu calls, made when the hero takes a fight stance by equipping.
    void RefreshMenu() override { ++refreshes; }
    int refreshes = 0;
};

// The character with a small model in memory (a bone root with an animation
// container and a hand) and one-second animations in the engine's store.
class ModelEquipTest : public EquipTest {
protected:
    void SetUp() override {
        EquipTest::SetUp();
        // ei.animations now points at store, over EquipTest's swap; EquipTest::TearDown still
        // restores the value saved before both.
        ei.animations = &store;
        model = new CBoneRootNode;
        model->SetName("model");
        // Playing reads the animation assigned to this container.
        model->SetPhysics(new CAnimContainer);
        auto* hand = new CDvBoneNode;
        // The bone is named as the right hand and set as the character's rightHandNode.
        hand->SetName("Bip01 R Hand");
        model->AddChild(hand);
        character->boneRoot = model;
        character->rightHandNode = hand;
        character->modelFile = ei.dirLoader->FindFile("npc.tnd");
        ASSERT_TRUE(character->modelFile.Valid());
        const struct {
            const char* file;
            int32_t kind;
            int32_t type;
        } table[] = {{"stand.ani", 0, ANIM_STANDING},
                     {"walk.ani", 0, ANIM_WALKING},
                     {"fight_stand_sword.ani", 3, ANIM_FIGHT_STANDING},
                     {"fight_stand_axe.ani", 4, ANIM_FIGHT_STANDING}};
        // Each animation gets 30 frames and a static controller, goes into store and is listed
        // with its kind and type; the sword's stance is kind 3 and the axe's kind 4.
        for (const auto& line : table) {
            auto* node = new CAnimNode(line.file);
            node->SetNumFrames(30);
            node->SetControler(new CControler_RotPos_Static);
            character->animations.push_back({store.Add(new MemoryAnimation(line.file, node)), line.kind, line.type});
        }
        // game->fight owns the fight; the fixture keeps a raw pointer to read its count.
        fight = new MenuFight;
        game->fight.reset(fight);
    }
    void TearDown() override {
        // The character lets go of the nodes and animation entries before DeleteTree frees the
        // tree built in SetUp.
        character->Clear();
        character->boneRoot = nullptr;
        character->rightHandNode = nullptr;
        character->animations.clear();
        character->poseAnims.clear();
        model->DeleteTree();
        EquipTest::TearDown();
    }
    std::string Playing() {
        // The name of the animation assigned to the model's container, or empty when there is
        // none.
        CAnimNode* assigned = dynamic_cast<CAnimContainer&>(*model->GetPhysics()).GetAssignedAnimation();
        return assigned ? assigned->GetName() : "";
    }

    CAnimations store;
    CBoneRootNode* model = nullptr;
    MenuFight* fight = nullptr;
};

TEST_F(ModelEquipTest, AWeaponEquippedInAFightTakesTheFightStanceOfItsKind) {
    const struct {
        const char* name;
        bool fighting;
        int32_t hp;
        int32_t surrendered;
        int32_t state;
        bool hero;
        const char* played;
        int refreshes;
    } cases[] = {
        {"a fighter", true, 10, 0, kGameFight, false, "fight_stand_axe.ani", 0},
        {"the hero", true, 10, 0, kGameFight, true, "fight_stand_axe.ani", 1},
        {"not fighting", false, 10, 0, kGameFight, true, "", 0},
        {"dead", true, 0, 0, kGameFight, false, "", 0},
        {"surrendered", true, 10, 1, kGameFight, false, "", 0},
        {"surrendered outside the fight state", true, 10, 1, kGameWorld, false, "fight_stand_axe.ani", 0},
    };
    // The axe's stance plays only for a fighting, living character that has not surrendered in the
    // fight state. Outside that state a surrendered one still takes it, and the fight menu is
    // refreshed only when the hero takes the stance.
    for (const auto& c : cases) {
        character->Clear();
        // Animations are removed in each case, so Playing reports only what this equip started.
        model->RemoveAnimationsAll();
        fight->refreshes = 0;
        character->fighting = c.fighting;
        character->stats[3] = c.hp;
        character->surrendered = c.surrendered;
        character->id = c.hero ? "HERO" : "NPC";
        game->state = c.state;
        character->EquipItem(Give("AXE"));
        EXPECT_EQ(c.played, Playing()) << c.name;
        EXPECT_EQ(c.refreshes, fight->refreshes) << c.name;
    }
    // Puts the game back in the world state for later tests.
    game->state = kGameWorld;
}

TEST_F(ModelEquipTest, ScriptsPlayTheCharactersAnimations) {
    // With the sword equipped in a fight, Stance plays the sword's own stance, so the stance
    // follows the equipped weapon's kind.
    character->fighting = true;
    character->EquipItem(Give("SWORD"));
    ombric::CProgram* script = CharacterScript(
        "void Stance() { c.SetAnimType(4, true); }\n"
        "void Stand() { c.SetAnimTypeSpeed(0, true, 2.0); }\n"
        "void Slow() { c.SetAnimTypeSpeed(0, true, 0.0); }\n"
        "void Walk() { c.SetAnimationByFileName(\"walk.ani\", true, 0.0, 0.2, -1.0); }\n"
        "void Pose() { c.SetRejuvenationAnimation(1.0, 0.5, 0.2); c.Update(); }\n");
    model->RemoveAnimationsAll();
    Call(script, "Stance");
    EXPECT_EQ("fight_stand_sword.ani", Playing());
    EXPECT_EQ(ANIM_FIGHT_STANDING, character->animType);
    Call(script, "Stand");
    EXPECT_EQ("stand.ani", Playing());
    // A speed of 0 is refused with a script runtime error.
    EXPECT_THROW(Call(script, "Slow"), ombric::CScriptRuntimeError);
    Call(script, "Walk");
    EXPECT_EQ("walk.ani", Playing());
    // Playing by file name sets animType to kAnimByName.
    EXPECT_EQ(kAnimByName, character->animType);
    Call(script, "Pose");
    // After Update the rejuvenation pose replaces walk.ani and fills poseAnims.
    EXPECT_NE("walk.ani", Playing());
    EXPECT_FALSE(character->poseAnims.empty());
}

// --- the hero's texture -----------------------------------------------------------------------

// The hero with its texture on the null device: the ring's overlay (2 x 2,
// quarter alpha) with a larger mask, the sword's (8 x 8, opaque) without one,
// on a 4 x 4 black texture of the material "Vila".
class HeroTextureTest : public EquipTest {
protected:
    // Written before the game loads, so the engine finds the materials and overlay textures.
    void PutFiles() override {
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put("RING_big.tga", SolidTga(2, 2, 0x40FF0000u));
        folder.Put("RING_env.tga", SolidTga(8, 8, 0x000000FFu));
        folder.Put("SWORD_big.tga", SolidTga(8, 8, 0xFF0000FFu));
    }
    void SetUp() override {
        EquipTest::SetUp();
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        character->id = "HERO";
    }
    void TearDown() override {
        character.reset();
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        EquipTest::TearDown();
    }
    // Creates the 4 × 4 black A8R8G8B8 texture and registers a material named Vila that holds it,
    // which the hero texture code paints on.
    IDirect3DTexture9* AddVila() {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(S_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        Fill(texture, 0xFF000000u);
        auto* material = new CMaterial;
        material->SetName("Vila");
        EXPECT_EQ(S_OK, material->AddTexture(texture));
        ei.mats->Add(material);
        return texture;
    }
    // Pitch is in bytes, so dividing it by 4 gives the row stride in 32-bit pixels.
    static void Fill(IDirect3DTexture9* texture, uint32_t argb) {
        D3DLOCKED_RECT rect{};
        ASSERT_EQ(S_OK, texture->LockRect(0, &rect, nullptr, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(rect.pBits)[y * rect.Pitch / 4 + x] = argb;
        texture->UnlockRect(0);
    }
    static uint32_t Pixel(IDirect3DTexture9* texture, int x, int y) {
        D3DLOCKED_RECT rect{};
        // A failed lock returns a fixed value instead of reading through an unset pointer.
        if (texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY) != S_OK) return 0x12345678u;
        const uint32_t pixel = static_cast<const uint32_t*>(rect.pBits)[y * rect.Pitch / 4 + x];
        texture->UnlockRect(0);
        return pixel;
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

TEST_F(HeroTextureTest, EquippedItemsPaintTheirOverlaysOnTheHerosTexture) {
    Give("RING");
    Give("SWORD");
    const size_t logMark = parts.LogText().size();
    // Without the Vila material, equipping logs a message and paints nothing.
    character->Equip("RING");
    EXPECT_NE(parts.LogText().find("Material na vile sa musi volat 'Vila'!", logMark), std::string::npos)
        << parts.LogText().substr(logMark);

    IDirect3DTexture9* vila = AddVila();
    // Taking the ring off and putting it on again paints its overlay now that the material exists.
    character->Equip("RING");  // off
    character->Equip("RING");  // on again: the overlay changed
    EXPECT_EQ(0xFF400000u, Pixel(vila, 0, 0)) << "a quarter red, the mask's byte as alpha";
    EXPECT_EQ(0xFF400000u, Pixel(vila, 1, 1));
    EXPECT_EQ(0xFF000000u, Pixel(vila, 2, 2)) << "outside the ring's overlay";

    // The sword's overlay first (slot 3), the ring's over it (slot 6).
    character->Equip("SWORD");
    // The opaque blue sword is painted first, then the ring at a quarter: red 255 × 0.25 ≈ 0x40
    // and blue 255 × 0.75 ≈ 0xBF.
    EXPECT_EQ(0x404000BFu, Pixel(vila, 0, 0));
    EXPECT_EQ(0x000000FFu, Pixel(vila, 3, 3)) << "an overlay larger than the texture";
    // One cached overlay for each equipped item that has one.
    EXPECT_EQ(2u, character->overlayCache.size());

    // Nothing changed: nothing is painted again unless forced.
    Fill(vila, 0xFF111111u);
    // Nothing changed since the last paint, so an update that is not forced leaves the refilled
    // texture alone.
    character->UpdateHeroTexture(false);
    EXPECT_EQ(0xFF111111u, Pixel(vila, 3, 3));
    character->UpdateHeroTexture(true);
    EXPECT_EQ(0x000000FFu, Pixel(vila, 3, 3)) << "from the base pixels kept at the first call";

    // Not the hero: nothing.
    character->id = "NPC";
    Fill(vila, 0xFF111111u);
    // For a character other than HERO, even a forced update changes nothing.
    character->UpdateHeroTexture(true);
    EXPECT_EQ(0xFF111111u, Pixel(vila, 3, 3));
}

// ComposeHeroPixels takes a base and a tint, each with its size, a conviction and overlays, and
// returns the composed pixels. The 1 × 3 overlay covers only column 0 of the two rows, and the
// null entry is skipped.
TEST(HeroTexture, TintAndOverlaysBlendOnlyWherePixelsExist) {
    const std::vector<uint32_t> base(4 * 2, 0xFF000000u);  // 4 x 2 black
    const std::vector<uint32_t> tint(2 * 2, 0xFFFFFFFFu);  // 2 x 2 white
    THeroOverlay overlay;
    overlay.width = 1;
    overlay.height = 3;  // taller than the hero texture
    overlay.colour = {0x00FF0000u, 0x8000FF00u, 0x000000FFu};
    overlay.alpha = {1.0f, 0.25f, 1.0f};
    THeroOverlay broken;  // claims more pixels than it has
    broken.width = 4;
    broken.height = 2;
    broken.colour = {0xFFFFFFFFu};
    broken.alpha = {0.0f};

    const struct {
        int32_t conviction;
        std::vector<uint32_t> expected;
    } cases[] = {
        // The overlay's top byte (the mask) replaces the alpha where the overlay is opaque.
        {0, {0x00FF0000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xDF004000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}},
        // 300: half the tint where the tint has pixels.
        {300, {0x00FF0000u, 0xFF808080u, 0xFF000000u, 0xFF000000u, 0xDF609F60u, 0xFF808080u, 0xFF000000u, 0xFF000000u}},
        // -900: the full tint.
        {-900,
         {0x00FF0000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xDFBFFFBFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}},
    };
    // At index 4, pixel (0, 1), the quarter-alpha green blends: alpha 255 × 0.75 + 128 × 0.25 ≈
    // 0xDF and green 255 × 0.25 ≈ 0x40; with half the tint the base there is 0x80, giving red 0x60
    // and green 0x9F.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ComposeHeroPixels(base, 4, 2, tint, 2, 2, c.conviction, {&overlay, &broken, nullptr}))
            << c.conviction;

    // A tint whose pixels do not fill its size is left out; a base too small is handed back.
    EXPECT_EQ(base, ComposeHeroPixels(base, 4, 2, {0xFFFFFFFFu}, 2, 2, 600, {}));
    // The four-pixel tint is passed here as a 4 × 2 base, too small for that size, so it comes
    // back unchanged.
    EXPECT_EQ(tint, ComposeHeroPixels(tint, 4, 2, base, 4, 2, 600, {}));
}

}  // namespace
