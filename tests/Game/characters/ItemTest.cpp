/*
 * Drives item templates and stacks through the ItemTest fixture: records go into dv.nei, a CDVGame
 * loads them, and templates, stacks, item scripts, the hero inventory, fights and screens are
 * checked against the log, the console and TestCharacter perks. Item scripts react to OnCreate,
 * Equip, Unequip and Use, and several tests delete a stack while a script variable, the money
 * stack or its own running event still refers to it, expecting nulls and script errors rather than
 * reads of the deleted stack. Models are loaded from scene files built in memory, with a test node
 * type and a weapon-trail maker installed for the test's duration.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "ItemFixture.h"
#include "tests/support/NullParts.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "libs/ombric/Errors.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestMedia.h"
#include "tests/support/SoundFixtures.h"

namespace {

using namespace itemtest;

// An item script that records its events on the console.
const char* const kEventScript =
    "void OnCreate(CDVItem item, int level) { game.ShowConsoleText(\"create \" + item.GetId()); "
    "item.SetPrice(level); }\n"
    "void Equip(CDVCharacter c, CDVItem item) { game.ShowConsoleText(\"equip \" + item.GetId()); }\n"
    "void Unequip(CDVCharacter c, CDVItem item) { game.ShowConsoleText(\"unequip \" + item.GetId()); }\n"
    "int uses = 0;\n"
    "bool Use(CDVCharacter c) { uses = uses + 1; return uses > 1; }\n";

// Files put in the folder decide which model and images come out valid: axe.tnd, axe_big.dds and
// ring_env.dds exist, missing.tnd does not.
TEST_F(ItemTest, TemplatesTakeTheirFieldsTextsAndFilesFromTheTable) {
    texts.texts = {{"NAME_AXE", "Axe"}, {"DESC_AXE", "A sharp axe"}};
    folder.Put("axe.tnd", "x");
    folder.Put("axe_big.dds", "x");
    folder.Put("ring_env.dds", "x");
    // A type past kItemDagger checks that the type byte is copied as it is.
    TItemRecord axe = Record("AXE", 40, kItemDagger + 3);
    axe.model = "axe.tnd";
    axe.icon = "axe.dds";
    axe.attack = 200;
    axe.defence = 255;
    axe.strength = 1.5f;
    TItemRecord ring = Record("RING", 7);
    ring.model = "missing.tnd";
    TItemRecord tiny = Record("TINY");
    tiny.icon = "ab";
    TItemRecord scripted = Record("POTION", 1, kItemBottle, "nothere.sc");
    TItemRecord again = Record("RING", 9);
    again.model = "missing.tnd";
    // Five records but four ids; the second RING record replaces the first, as basePrice 9 shows
    // below.
    Load({axe, ring, tiny, scripted, again});

    EXPECT_EQ(4u, game->NumItemTemplates()) << "a later record of an id replaces the earlier";
    const CDVItem& a = Template("AXE");
    EXPECT_EQ("Axe", a.name);
    EXPECT_EQ("A sharp axe", a.description);
    EXPECT_EQ(kItemDagger + 3, a.type);
    EXPECT_EQ(200, a.attack);
    EXPECT_EQ(255, a.defence);
    EXPECT_EQ(1.5f, a.strengthDependency);
    EXPECT_EQ(40, a.basePrice);
    EXPECT_EQ(40, a.currentPrice);
    EXPECT_TRUE(a.model.Valid());
    // The icon name drops its extension: axe.dds gives axe.
    EXPECT_EQ("axe", a.icon.GetName());
    EXPECT_TRUE(a.bigImage.Valid());
    EXPECT_FALSE(a.environmentImage.Valid());

    const CDVItem& r = Template("RING");
    EXPECT_EQ(9, r.basePrice);
    EXPECT_EQ("RING", r.icon.GetName()) << "no icon: the id";
    EXPECT_TRUE(r.environmentImage.Valid());
    EXPECT_FALSE(r.model.Valid());
    EXPECT_EQ("<NAME_RING>", r.name);
    EXPECT_EQ("ab", Template("TINY").icon.GetName()) << "too short for an extension: used whole";
    EXPECT_EQ(nullptr, Template("POTION").GetProgram());
    // All five slot textures exist after one load; the last one has already been asked to load.
    ASSERT_EQ(5u, gItemSlotTextures.size()) << "made once";
    EXPECT_EQ("3DButton_active", gItemSlotTextures[0]->GetName());
    EXPECT_EQ("red_bg", gItemSlotTextures[4]->GetName());
    EXPECT_TRUE(gItemSlotTextures[4]->loadAttempted);

    const std::string log = parts.LogText();
    // A missing model is logged by file name, an empty model field logs nothing, and a missing
    // script is only a warning, leaving the template without a program.
    EXPECT_NE(log.find("item tnd file not found (missing.tnd)"), std::string::npos) << log;
    EXPECT_EQ(log.find("item tnd file not found ()"), std::string::npos) << "an empty model logs nothing";
    EXPECT_NE(log.find("Warning: Nepodarilo sa naloadovat skript nothere.sc"), std::string::npos) << log;
}

// Stacks copy the template's perk modifiers and description prefix but reset equipped and count to
// one, and each gets a program of its own, distinct from the template's and from each other's.
TEST_F(ItemTest, StacksCopyTheTemplateWithTheirOwnProgramWithoutAdvancingTheClock) {
    folder.Put("sword.sc", kEventScript);
    Load({Record("SWORD", 5, kItemDagger, "sword.sc")});
    CDVItem& sword = Template("SWORD");
    ASSERT_NE(nullptr, sword.GetProgram());
    sword.AddPerkModifier("STR", 2);
    sword.SetDescriptionPrefix("PRE");
    sword.equipped = true;
    // A nonzero clock makes any advance during stack creation show in the check that follows.
    ei.time = 12.5;
    auto first = Stack("SWORD");
    auto second = Stack("SWORD");
    EXPECT_EQ(12.5, ei.time);
    EXPECT_EQ(1, first->count);
    EXPECT_FALSE(first->equipped);
    EXPECT_EQ(2.0f, first->GetPerkModifier("STR"));
    EXPECT_EQ("PRE", first->GetDescriptionPrefix());
    ASSERT_NE(nullptr, first->GetProgram());
    EXPECT_NE(sword.GetProgram(), first->GetProgram());
    EXPECT_NE(first->GetProgram(), second->GetProgram());

    // Each stack counts its own uses: the programs do not share globals.
    TestCharacter hero(true);
    // The script's uses global is per program: the first call makes it 1, so uses > 1 is false and
    // Use gives 0; the second makes it 2 and gives 1; the second stack starts again from 0.
    EXPECT_EQ(0, first->Use(&hero));
    EXPECT_EQ(1, first->Use(&hero));
    EXPECT_EQ(0, second->Use(&hero));
}

// Only STR is registered, yet MENU_HP is applied as well while UNKNOWN is dropped, so after
// equipping the perks hold exactly MENU_HP and STR.
TEST_F(ItemTest, EquipAndUnequipRunTheEventsAndApplyTheModifiersBothWays) {
    folder.Put("ring.sc", kEventScript);
    Load({Record("RING", 5, kItemRing, "ring.sc")});
    game->RegisterPerk("STR", 100, true, 0, 0, 0);
    auto ring = Stack("RING");
    ring->AddPerkModifier("STR", 2);
    ring->AddPerkModifier("MENU_HP", -20);
    ring->AddPerkModifier("UNKNOWN", 5);
    TestCharacter character;
    character.hitPoints = 15;
    ring->OnEquip(&character);
    EXPECT_TRUE(ring->equipped);
    EXPECT_EQ((std::map<std::string, float>{{"MENU_HP", -20.0f}, {"STR", 2.0f}}), character.perks);
    // Hit points are pushed below zero first, so the check below can show unequipping raises them
    // to 1.
    character.hitPoints = -5;
    ring->OnUnequip(&character);
    EXPECT_FALSE(ring->equipped);
    // Unequipping subtracts the same amounts, leaving both entries at zero rather than erasing
    // them.
    EXPECT_EQ((std::map<std::string, float>{{"MENU_HP", 0.0f}, {"STR", 0.0f}}), character.perks);
    EXPECT_EQ(1, character.hitPoints) << "taking an item off never kills";
    EXPECT_EQ((std::vector<std::string>{"equip RING", "unequip RING"}), parts.console);
}

// Out of a fight, Use on a hero item gives 1 and takes a piece only when the Use event returns
// true; DUD returns false and PLAIN has no event, and both give 0 and keep their count.
TEST_F(ItemTest, UseTakesAPieceFromTheHeroOnlyWhenTheEventSaysSoAndOutsideFights) {
    folder.Put("potion.sc", "bool Use(CDVCharacter c) { return true; }\n");
    folder.Put("dud.sc", "bool Use(CDVCharacter c) { return false; }\n");
    Load({Record("POTION", 5, kItemBottle, "potion.sc"), Record("SCROLL_FIRE", 5, kItemBottle, "potion.sc"),
          Record("DUD", 1, kItemBottle, "dud.sc"), Record("PLAIN", 1, kItemBottle)});
    CDVInventoryObject heroInventory;
    heroInventory.id = "HERO";
    // The inventory that gHeroInventory points at is the hero's, which Use checks below.
    gHeroInventory = &heroInventory;
    for (int i = 0; i < 2; ++i) heroInventory.AddItem("POTION");
    heroInventory.AddItem("DUD");
    heroInventory.AddItem("PLAIN");
    TestCharacter hero(true), other;

    EXPECT_EQ(0, heroInventory.GetItem("DUD")->Use(&hero));
    EXPECT_EQ(0, heroInventory.GetItem("PLAIN")->Use(&hero)) << "no event";
    EXPECT_EQ(1, heroInventory.GetItem("DUD")->GetCount());
    EXPECT_EQ(1, heroInventory.GetItem("POTION")->Use(&hero));
    EXPECT_EQ(1, heroInventory.GetItem("POTION")->GetCount());
    // The two POTIONs form one stack: the first use leaves count 1 and the second removes the
    // stack itself, which is why GetItem is called afresh each time instead of keeping a pointer.
    EXPECT_EQ(1, heroInventory.GetItem("POTION")->Use(&hero)) << "the last piece goes with its stack";
    EXPECT_FALSE(heroInventory.IsItemInInventory("POTION"));

    struct Fight : gametest::NullFight {
        void ChooseAbility(const std::string& ability, int32_t target) override {
            chosen = ability + " " + std::to_string(target);
        }
        std::string chosen;
    };
    struct Screen : gametest::NullScreen {
        void ResetSelection() override { ++resets; }
        int resets = 0;
    };
    // The game owns the fight and screen once they are handed over by reset and Set; the raw
    // pointers are kept only to inspect them.
    auto* fight = new Fight;
    game->fight.reset(fight);
    auto* screen = new Screen;
    game->screens.Set(kScreenInventory, std::unique_ptr<IGameScreen>(screen));
    game->screens.Open(kScreenInventory);
    // In a fight a scroll used by anyone but the hero gives -1 and changes nothing. Used by the
    // hero it gives 0 and keeps its piece, becomes the hero's potion, chooses MISC_POTION on
    // target 0, resets the screen's selection once and closes the inventory screen.
    game->state = kGameFight;
    auto scroll = Stack("SCROLL_FIRE");
    EXPECT_EQ(-1, scroll->Use(&other)) << "only the hero uses scrolls in a fight";
    EXPECT_EQ("", fight->chosen);
    EXPECT_EQ("", other.potion);
    EXPECT_TRUE(game->IsScreenOpen(kScreenInventory));
    EXPECT_EQ(0, scroll->Use(&hero));
    EXPECT_EQ(1, scroll->count) << "the fight drinks it later";
    EXPECT_EQ("SCROLL_FIRE", hero.potion);
    EXPECT_EQ("MISC_POTION 0", fight->chosen);
    EXPECT_EQ(1, screen->resets);
    EXPECT_FALSE(game->IsScreenOpen(kScreenInventory));
}

// Types -5 to 5 map to distinct slots or to none, 10 and 127 share slot 3 with 5, and -6 and -128
// get no slot.
TEST_F(ItemTest, EquipSlotsAndWeaponTypesByType) {
    Load({Record("X")});
    CDVItem& item = Template("X");
    const struct {
        int8_t type;
        int32_t slot;
    } cases[] = {{-5, 1},
                 {-4, kNoEquipSlot},
                 {-3, kNoEquipSlot},
                 {-2, kNoEquipSlot},
                 {-1, 2},
                 {0, 7},
                 {1, 5},
                 {2, 0},
                 {3, 4},
                 {4, 6},
                 {5, 3},
                 {10, 3},
                 {127, 3},
                 {-6, kNoEquipSlot},
                 {-128, kNoEquipSlot}};
    for (const auto& c : cases) {
        item.type = c.type;
        EXPECT_EQ(c.slot, item.GetEquipSlot()) << int(c.type);
        // Every result, kNoEquipSlot included, stays below kEquipSlotCount.
        EXPECT_LT(item.GetEquipSlot(), kEquipSlotCount);
    }
    // At least one type in the loop writes this log line; the check does not say which.
    EXPECT_NE(parts.LogText().find("popletene typy predmetov"), std::string::npos);
    item.type = kItemClub;
    EXPECT_EQ(5, item.GetWeaponType());
    item.type = kItemBottle;
    EXPECT_EQ(-8, item.GetWeaponType());
}

// A modifier smaller than 1 prints as a signed percent (0.15 gives +15%, -0.2 gives -20%), one of
// 1 or more as a signed whole number cut toward zero (-2.7 gives -2), zero as the name alone, and
// a perk registered as hidden as its name only. LUCK is not a registered perk and takes its name
// from the texts.
TEST_F(ItemTest, GeneratedDescriptionsShowModifiersByTheirPerks) {
    texts.texts = {{"PRE", "Magic."}, {"LUCK", "Luck"}};
    Load({Record("X")});
    game->RegisterPerk("SHOWN", 100, true, 0, 0, 0);
    game->perks["SHOWN"].text = "Shown";
    game->RegisterPerk("HIDDEN", 100, false, 0, 0, 0);
    game->perks["HIDDEN"].text = "Hidden";
    const struct {
        const char* perk;
        float value;
        const char* line;
    } cases[] = {
        {"SHOWN", 0.15f, "Shown +15%"}, {"SHOWN", -0.2f, "Shown -20%"}, {"SHOWN", 3.0f, "Shown +3"},
        {"SHOWN", -2.7f, "Shown -2"},   {"SHOWN", 0.0f, "Shown"},       {"HIDDEN", 0.5f, "Hidden"},
        {"LUCK", 1.0f, "Luck +1"},
    };
    for (const auto& c : cases) {
        auto item = Stack("X");
        item->SetDescriptionPrefix("PRE");
        item->AddPerkModifier(c.perk, c.value);
        item->GenerateDescription();
        // The PRE prefix resolves through the texts to its own first line.
        EXPECT_EQ(std::string("Magic.\n") + c.line, item->description) << c.perk << " " << c.value;
    }
    // Without a set prefix the first line is the texts' fallback, and the modifier lines follow in
    // id order, LUCK before SHOWN.
    auto two = Stack("X");
    two->AddPerkModifier("SHOWN", 1);
    two->AddPerkModifier("LUCK", 0.5f);
    two->GenerateDescription();
    EXPECT_EQ("<>\nLuck +50%\nShown +1", two->description) << "modifiers in id order";
}

// A script bound to a stack through a CDVItem global reads its count, type and id. SetPrice writes
// basePrice, utocneCislo writes attack and popis writes description, an unknown perk adds zero to
// mod, and GetWeaponType gives the type minus 5.
TEST_F(ItemTest, ScriptsReadAndChangeItemsThroughTheClass) {
    Load({Record("GEM", 30, kItemNecklace)});
    ombric::CProgram* program = Script(
        "CDVItem item;\nint count; int type; int price; float mod; string id; int weapon;\n"
        "void Run() { count = item.GetCount(); type = item.GetType(); id = item.GetId(); "
        "item.SetPrice(99); price = item.GetPrice(); item.AddPerkModifier(\"STR\", 0.5); "
        "mod = item.GetPerkModifier(\"STR\") + item.GetPerkModifier(\"NONE\"); item.utocneCislo = 7; "
        "item.popis = \"set\"; item.sellable = true; item.SetName(\"Gem\"); weapon = item.GetWeaponType(); }\n");
    auto gem = Stack("GEM");
    gem->count = 4;
    // The stack is cast to its CObjectInterface base, from which the slot is made.
    Global(program, "item") = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(gem.get()));
    Call(program, "Run");
    EXPECT_EQ(4, int32_t(Global(program, "count")));
    EXPECT_EQ(kItemNecklace, int32_t(Global(program, "type")));
    EXPECT_EQ(99, gem->basePrice);
    EXPECT_EQ(0.5f, gem->GetPerkModifier("STR"));
    EXPECT_EQ(7, gem->attack);
    EXPECT_EQ("set", gem->description);
    EXPECT_TRUE(gem->sellable);
    EXPECT_EQ("Gem", gem->name);
    EXPECT_EQ(kItemNecklace - 5, int32_t(Global(program, "weapon")));
}

// One stack is bound to a typed global, an object global, an array element and the game's
// moneyStack. After it is destroyed every one must be null, and calls reading through them must
// raise CScriptRuntimeError.
TEST_F(ItemTest, DeletedItemsLeaveNoScriptVariableOrShopStackPointingAtThem) {
    Load({Record("GEM")});
    ombric::CProgram* program = Script(
        "CDVItem kept;\nobject any;\nCDVItem[3] row;\nint Count() { return kept.GetCount(); }\n"
        "void Keep() { row[2] = kept; }\nint Held() { return row[2].GetCount(); }\n");
    auto gem = Stack("GEM");
    const ombric::TSlot slot = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(gem.get()));
    Global(program, "kept") = slot;
    Global(program, "any") = slot;
    game->moneyStack = THandle<IGameItem>(gem.get());
    EXPECT_EQ(1, CallInt(program, "Count"));
    Call(program, "Keep");
    EXPECT_EQ(1, CallInt(program, "Held"));
    // Destroying the stack is the only step between the working calls and the failing ones.
    gem.reset();
    EXPECT_THROW(Call(program, "Held"), ombric::CScriptRuntimeError) << "array elements are cleared too";
    EXPECT_EQ(0u, Global(program, "kept"));
    EXPECT_EQ(0u, Global(program, "any"));
    EXPECT_EQ(nullptr, game->moneyStack.Get());
    EXPECT_THROW(Call(program, "Count"), ombric::CScriptRuntimeError) << "a script error, not a crash";
}

}  // namespace

namespace {

using namespace itemtest;

// The game script's bag global is bound to the hero's own inventory, so EraseInventory inside an
// event deletes the stack whose event is running. Use still returns the event's 1; Equip runs on
// to print gone, but the MENU_X modifier never reaches the hero.
TEST_F(ItemTest, EventsThatDeleteTheirOwnItemRunToTheirEnd) {
    // The bag global is added before the scripts are written, so it exists when Load reads them.
    scripts.game += "CDVInventoryObject bag;\n";
    folder.PutScripts(scripts);
    folder.Put("vanish.sc",
               "bool Use(CDVCharacter c) { bag.EraseInventory(); return true; }\n"
               "void Equip(CDVCharacter c, CDVItem item) { bag.EraseInventory(); game.ShowConsoleText(\"gone\"); }\n");
    Load({Record("VANISH", 1, kItemRing, "vanish.sc")});
    CDVInventoryObject bag;
    bag.id = "HERO";
    gHeroInventory = &bag;
    // Binding must come after Load, since the global lives in the loaded game program.
    game->GetGameProgram()->FindGlobalVariable("bag")->value =
        ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&bag));
    TestCharacter hero(true);
    bag.AddItem("VANISH");
    EXPECT_EQ(1, bag.GetItem("VANISH")->Use(&hero));
    EXPECT_TRUE(bag.IsEmpty());
    bag.AddItem("VANISH");
    bag.GetItem("VANISH")->AddPerkModifier("MENU_X", 1);
    bag.GetItem("VANISH")->OnEquip(&hero);
    EXPECT_TRUE(bag.IsEmpty());
    EXPECT_TRUE(hero.perks.empty()) << "a deleted item applies nothing";
    EXPECT_EQ((std::vector<std::string>{"gone"}), parts.console);
}

// An event that deletes its own stack and then uses it, through its argument
// or a local copy of it, gets a script error: the deleted stack is null to
// the running function, never freed memory it reads or writes.
TEST_F(ItemTest, EventsThatUseTheirOwnItemAfterDeletingItGetAScriptError) {
    scripts.game += "CDVInventoryObject bag;\n";
    folder.PutScripts(scripts);
    folder.Put("vanish.sc",
               "void Equip(CDVCharacter c, CDVItem item) { bag.EraseInventory(); item.SetPrice(5); }\n"
               "void Unequip(CDVCharacter c, CDVItem item) { CDVItem same = item; bag.EraseInventory(); "
               "game.ShowConsoleText(same.GetId()); }\n");
    Load({Record("VANISH", 1, kItemRing, "vanish.sc")});
    CDVInventoryObject bag;
    bag.id = "HERO";
    gHeroInventory = &bag;
    game->GetGameProgram()->FindGlobalVariable("bag")->value =
        ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&bag));
    TestCharacter hero(true);
    // Equip uses its argument right after the erase, while Unequip reads a local copy; each must
    // throw and leave the bag empty.
    const std::function<void(CDVItem*)> events[] = {
        [&](CDVItem* item) { item->OnEquip(&hero); },
        [&](CDVItem* item) { item->OnUnequip(&hero); },
    };
    for (const auto& event : events) {
        bag.AddItem("VANISH");
        EXPECT_THROW(event(bag.GetItem("VANISH")), ombric::CScriptRuntimeError);
        EXPECT_TRUE(bag.IsEmpty());
    }
    // Unequip's ShowConsoleText never prints, because reading same after the erase throws first.
    EXPECT_TRUE(parts.console.empty()) << "nothing of the deleted stack is read";
    EXPECT_TRUE(hero.perks.empty());
}

}  // namespace

namespace {

using namespace itemtest;

// Buying at multiplier 1.0 takes the price of 10 from 50, leaving 40, and plays
// snd_coins_pickup.wav once, which the loopback counter also sees. Leaving the block destroys the
// hero inventory, and with gHeroInventory cleared, Use with a null character gives 0.
TEST_F(ItemTest, TheAssembledPartsPlayTheCoinsAndFreeTheSlotTexturesAndTheHeroInventoryUnhooks) {
    Load({Record("SWORD", 10)});
    {
        CDVInventoryObject hero, trader;
        hero.id = "HERO";
        hero.money = 50;
        trader.SetPriceMultiplier(1.0f);
        trader.AddItem("SWORD");
        gHeroInventory = &hero;
        hero.Buy(trader.GetItem("SWORD"), &trader);
        EXPECT_EQ(40, hero.money);
        ASSERT_EQ(1u, gSoundManager.GetOneShots().size());
        EXPECT_EQ("snd_coins_pickup.wav", gSoundManager.GetOneShots().front()->name);
        EXPECT_EQ(1, Coins());
    }
    EXPECT_EQ(nullptr, gHeroInventory) << "a destroyed hero inventory leaves no dangling pointer";
    EXPECT_EQ(0, Stack("SWORD")->Use(nullptr));

    ASSERT_EQ(5u, gItemSlotTextures.size());
    // Releasing twice must leave gItemSlotTextures empty without failing on the second call.
    CharacterParts().ReleaseShared();
    CharacterParts().ReleaseShared();
    EXPECT_TRUE(gItemSlotTextures.empty());
}

}  // namespace

namespace {

using namespace itemtest;
using scenefile::Node;

// The weapon trail's stand-in: a node of type 103 that reads only its header.
class TestTrail : public CSceneNode {
public:
    CSceneNode* CreateNew() override { return new TestTrail; }
    int GetType() override { return 103; }
    // Reads only the node header from the reader and returns a new node rather than itself.
    CSceneNode* Load(CRecordReader& r) override {
        LoadHeader(r);
        return CreateNew();
    }
};

// Puts the node tree in a scene as its root and returns the scene file's bytes as a string for the
// folder.
std::string Scene(scenefile::TNodeRecord root) {
    scenefile::TScene scene;
    scene.root = std::move(root);
    return gametest::Bytes(scenefile::SceneFile(scene));
}

class ItemModelTest : public ItemTest {
protected:
    // The base TearDown runs first; DeleteThis then drops the node loaders that model loading set
    // up, so the next test starts from fresh loaders.
    void TearDown() override {
        ItemTest::TearDown();
        CNodeLoader::DeleteThis();
    }
};

// AXE's root has one child, blade, so the model is blade renamed Axe with no parent; PAIR's root
// has two children and is kept whole. The scene's type 103 node becomes a TestTrail through the
// trail maker, and type 103 has no loader again after loading.
TEST_F(ItemModelTest, ModelsLoadOnceWithTheirOnlyChildAsTheNodeAndGoWithTheItem) {
    texts.texts["NAME_AXE"] = "Axe";
    folder.Put("axe.tnd", Scene(Node(0, "root", {Node(0, "blade", {Node(0, "grip"), Node(103, "trail")})})));
    folder.Put("pair.tnd", Scene(Node(0, "root", {Node(0, "left"), Node(0, "right")})));
    // Only the first 30 bytes of a valid scene, so loading it fails.
    folder.Put("broken.tnd", Scene(Node(0, "root")).substr(0, 30));
    TItemRecord axe = Record("AXE", 1, kItemDagger + 3), pair = Record("PAIR"), broken = Record("BROKEN");
    axe.model = "axe.tnd";
    pair.model = "pair.tnd";
    broken.model = "broken.tnd";
    Load({axe, pair, broken, Record("BARE")});
    // TrailMakers forwards every maker to the assembly's one except the weapon trail, and is
    // installed in the environment for this scope.
    TrailMakers trails(parts.assembly.actions, [] { return new TestTrail; });

    auto stack = Stack("AXE");
    CSceneNode* node = stack->GetModelNode();
    ASSERT_NE(nullptr, node);
    // The same pointer on a second call shows the first call loaded the model and the stack kept
    // it.
    EXPECT_EQ(node, stack->GetModelNode()) << "loaded once";
    EXPECT_EQ("Axe", node->GetName()) << "the only child, named after the item";
    EXPECT_EQ(nullptr, node->parent);
    // Type 0 nodes come out as boundary nodes while the model loads, although loader 0 makes plain
    // scene nodes again afterwards.
    EXPECT_EQ(BOUNDARY_NODE, node->GetType());
    ASSERT_EQ(2u, node->NumChildren());
    EXPECT_EQ(BOUNDARY_NODE, node->GetChild(0)->GetType());
    EXPECT_NE(nullptr, dynamic_cast<TestTrail*>(node->GetChild(1)));
    EXPECT_EQ(nullptr, CNodeLoader::GetLoader(103)) << "the trail is unregistered again";
    ASSERT_NE(nullptr, CNodeLoader::GetLoader(0));
    EXPECT_EQ(UNKNOWN_NODE, CNodeLoader::GetLoader(0)->GetType()) << "a plain scene node again";
    EXPECT_NE(node, Stack("AXE")->GetModelNode()) << "every stack has its own";

    CSceneNode* pairNode = Template("PAIR").GetModelNode();
    ASSERT_NE(nullptr, pairNode);
    EXPECT_EQ(2u, pairNode->NumChildren()) << "the root stays when it has more than one child";

    // The hand that holds it loses it when the item goes.
    CSceneNode hand;
    hand.AddChild(node);
    stack.reset();
    EXPECT_EQ(0u, hand.NumChildren());

    EXPECT_EQ(nullptr, Template("BARE").GetModelNode());
    // A second request for BROKEN must not retry the file, so the failure is logged a single time.
    EXPECT_EQ(nullptr, Template("BROKEN").GetModelNode());
    EXPECT_EQ(nullptr, Template("BROKEN").GetModelNode());
    const std::string log = parts.LogText();
    // Searching again from just past the first match finds any second log line.
    const size_t first = log.find("item tnd file not loaded (broken.tnd)");
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find("item tnd file not loaded", first + 1)) << "tried and logged once";
}

}  // namespace
