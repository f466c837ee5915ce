/*
 * Tests CDVInventoryObject through the ItemTest fixture: each test loads a small item table,
 * builds inventories, drives them directly or through compiled scripts, and compares the stack
 * lists that Contents renders. The cases cover sorted merging, removal and detachment, prices from
 * a multiplier, trades, moves and copies between inventories, shop money display, count and money
 * saturation, and the clearing of script variables when stacks or inventories go away. Coin sounds
 * counted by Coins and lines on the console are the observable side effects of trades and moves. A
 * second group checks GetCharacter with an inventory whose script type is the character class.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "ItemFixture.h"
#include "Game/core/GameGlobals.h"
#include "libs/ombric/Errors.h"

namespace {

using namespace itemtest;

// "<id>x<count>" for each stack in list order.
std::vector<std::string> Contents(const CDVInventoryObject& inventory) {
    std::vector<std::string> out;
    // The list order is kept, so comparing these strings also checks how the stacks are sorted.
    for (const auto& stack : inventory.GetItemList()) out.push_back(stack->id + "x" + std::to_string(stack->count));
    return out;
}

class InventoryTest : public ItemTest {
protected:
    // magic.sc's OnCreate changes the description only when the level exceeds 1, so MAGIC pieces
    // made at level 1 keep the plain generated description.
    void SetUp() override {
        ItemTest::SetUp();
        folder.Put("magic.sc",
                   "void OnCreate(CDVItem item, int level) { if (level > 1) { item.SetDescriptionPrefix(\"M\"); "
                   "item.GenerateDescription(); } }\n");
        // The prices drive later arithmetic: SWORD 15, APPLE 3, MONEY 1, FREE 0 and HUGE INT_MAX
        // for the saturation cases.
        Load({Record("SWORD", 15), Record("APPLE", 3), Record("MONEY", 1), Record("FREE", 0),
              Record("MAGIC", 10, kItemRing, "magic.sc"), Record("HUGE", INT_MAX)});
    }
};

TEST_F(InventoryTest, StacksStaySortedMergeByIdAndDescriptionAndCountDown) {
    // The constructor argument reaches OnCreate as its level, as the MAGIC test shows.
    CDVInventoryObject inventory(1);
    // The unknown id is logged and skipped; the rest merge by id into APPLEx2 and SWORDx3, sorted
    // by id whatever the insertion order.
    for (const char* id : {"SWORD", "APPLE", "SWORD", "NOSUCH", "APPLE", "SWORD"}) inventory.AddItem(id);
    EXPECT_EQ((std::vector<std::string>{"APPLEx2", "SWORDx3"}), Contents(inventory));
    EXPECT_NE(parts.LogText().find("Pridava sa neznamy predmet: NOSUCH"), std::string::npos);

    // A different description is another stack of the same id.
    auto odd = Stack("SWORD");
    odd->description = "zzz";
    // False means no existing stack matched, so the piece becomes a stack of its own; release()
    // hands ownership to the inventory.
    EXPECT_FALSE(inventory.AddItemObject(odd.release()));
    EXPECT_EQ(2, inventory.GetItemsCount("SWORD"));
    // Stacks with the same id are ordered by description, and "<DESC_SWORD>" sorts before "zzz".
    EXPECT_EQ("<DESC_SWORD>", inventory.GetItem("SWORD")->description) << "the smallest description first";
    EXPECT_EQ(0, inventory.GetItemsCount("NOSUCH"));

    // Each call takes one piece from the first SWORD stack: 3 to 2 to 1, and the third call drops
    // that stack entirely.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(inventory.RemoveItem("SWORD"));
    EXPECT_EQ((std::vector<std::string>{"APPLEx2", "SWORDx1"}), Contents(inventory)) << "count 1 leaves";
    EXPECT_EQ("zzz", inventory.GetItem("SWORD")->description);
    EXPECT_FALSE(inventory.RemoveItem("PEAR"));
    // Raised to 2 so that the first DetachItemObject below sees a stack of two pieces.
    inventory.GetItem("SWORD")->count = 2;

    auto key = Stack("APPLE");
    key->count = 50;
    // The key matches by id and description, not by count: its count of 50 still removes the whole
    // APPLE stack of 2.
    EXPECT_TRUE(inventory.DeleteItemStack(key.get())) << "whatever its count";
    EXPECT_FALSE(inventory.IsItemInInventory("APPLE"));
    EXPECT_FALSE(inventory.RemoveItemObject(key.get()));
    // Detaching from a stack of two takes a single piece and returns false; the stack stays in the
    // list with count 1.
    EXPECT_FALSE(inventory.DetachItemObject(inventory.GetItem("SWORD"))) << "one of two pieces: stays";
    CDVMultipleItem* last = inventory.GetItem("SWORD");
    // With one piece left, detaching returns true and gives up the object itself, so the test
    // takes ownership and frees it.
    ASSERT_TRUE(inventory.DetachItemObject(last));
    std::unique_ptr<CDVMultipleItem> detached(last);
    EXPECT_TRUE(inventory.IsEmpty());
}

TEST_F(InventoryTest, OnCreateRunsWithTheLevelBeforeTheMergeTest) {
    CDVInventoryObject plain(1), magic(2);
    plain.AddItem("MAGIC");
    plain.AddItem("MAGIC");
    magic.AddItem("MAGIC");
    magic.AddItem("MAGIC");
    EXPECT_EQ((std::vector<std::string>{"MAGICx2"}), Contents(plain));
    // At level 2 both pieces get the same generated description and merge; after the stored
    // description is changed, the next piece no longer matches and starts a second stack.
    EXPECT_EQ(1, magic.GetItemsCount("MAGIC")) << "equal generated descriptions merge";
    magic.GetItem("MAGIC")->description = "changed";
    magic.AddItem("MAGIC");
    EXPECT_EQ(2, magic.GetItemsCount("MAGIC"));
}

TEST_F(InventoryTest, PortraitsAreSharedForTheHeroAndFreedWithIt) {
    {
        CDVInventoryObject hero, trader;
        hero.id = "HERO";
        trader.id = "TRADER";
        // A missing portrait file gives E_FAIL, yet the portrait name is still set from the id.
        EXPECT_EQ(E_FAIL, trader.LoadPortraitTextures()) << "no such file";
        EXPECT_EQ("TRADER_kruh", trader.portrait.GetName());
        // After the trader's load the shared list already holds four entries named after HERO;
        // loading the hero's own portraits adds none, and leaving the scope empties the list.
        ASSERT_EQ(4u, gInventoryPortraits.size());
        EXPECT_EQ("HERO_kruh3", gInventoryPortraits.back().GetName());
        hero.LoadPortraitTextures();
        EXPECT_EQ(4u, gInventoryPortraits.size());
    }
    EXPECT_TRUE(gInventoryPortraits.empty());
}

// Prices truncate toward zero and clamp: 15*1.5=22.5 gives 22, -15*1.5=-22.5 gives -22, INT_MAX*2
// stays INT_MAX, and NaN gives 0.
TEST_F(InventoryTest, PricesAreBasePriceTimesMultiplierTruncatedAndSaturated) {
    const struct {
        int32_t base;
        float multiplier;
        int32_t price;
    } cases[] = {{15, 1.5f, 22},
                 {3, 0.5f, 1},
                 {15, 0.0f, 0},
                 {-15, 1.5f, -22},
                 {INT_MAX, 2.0f, INT_MAX},
                 {INT_MIN, 2.0f, INT_MIN},
                 {7, std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(c.price, ItemPrice(c.base, c.multiplier)) << c.base << " " << c.multiplier;

    CDVInventoryObject shop;
    shop.AddItem("SWORD");
    // A new inventory prices every stack at 0 until a multiplier is set.
    EXPECT_EQ(0, shop.GetItem("SWORD")->currentPrice) << "a new inventory prices at 0";
    // Setting the multiplier reprices existing stacks, and later stacks use it too: APPLE
    // 3*1.5=4.5 becomes 4.
    shop.SetPriceMultiplier(1.5f);
    EXPECT_EQ(22, shop.GetItem("SWORD")->currentPrice);
    shop.AddItem("APPLE");
    EXPECT_EQ(4, shop.GetItem("APPLE")->currentPrice);
    shop.AddItem("HUGE");
    EXPECT_EQ(INT_MAX, shop.GetItem("HUGE")->currentPrice);
}

// One trade: the buyer buys one piece of the seller's stack.
struct TradeCase {
    const char* name;
    const char* buyer;
    int32_t buyerMoney;
    const char* seller;
    int32_t sellerMoney;
    const char* item;
    int32_t sellerPieces;
    int32_t buyerPieces;  // already held by the buyer
    // After:
    int32_t buyerMoneyAfter;
    int32_t sellerMoneyAfter;
    std::vector<std::string> buyerAfter;
    std::vector<std::string> sellerAfter;
    // Expected number of coin sounds played by the trade.
    int coins;
    // Whether the "not enough money" text is expected on the console.
    bool refused;
};

// In these cases, when the hero takes part only the hero's money changes (100 becomes 85 buying a
// 15 sword, 10 becomes 13 selling a 3 apple); between two non-hero sides both amounts change, and
// the buyer may go negative. A refused trade moves nothing and prints one line, and a free item
// plays no coin sound. In the last case INT_MIN+3 minus INT_MAX clamps to INT_MIN, and INT_MAX-3
// plus INT_MAX clamps to INT_MAX.
TEST_F(InventoryTest, TradesMoveOnePieceAndTheMoneyOfTheNonHeroSide) {
    texts.texts["__NOT_ENOUGH_MONEY"] = "Not enough money";
    const TradeCase cases[] = {
        {"hero buys the last piece", "HERO", 100, "TRADER", 50, "SWORD", 1, 0, 85, 50, {"SWORDx1"}, {}, 1, false},
        {"hero buys one of several",
         "HERO",
         100,
         "TRADER",
         50,
         "SWORD",
         3,
         1,
         85,
         50,
         {"SWORDx2"},
         {"SWORDx2"},
         1,
         false},
        {"hero sells", "TRADER", 0, "HERO", 10, "APPLE", 2, 0, 0, 13, {"APPLEx1"}, {"APPLEx1"}, 1, false},
        {"hero short of money", "HERO", 10, "TRADER", 50, "SWORD", 1, 0, 10, 50, {}, {"SWORDx1"}, 0, true},
        {"free item without coins", "HERO", 0, "TRADER", 0, "FREE", 1, 0, 0, 0, {"FREEx1"}, {}, 0, false},
        {"non-hero buyer goes negative", "CHEST", 5, "TRADER", 50, "SWORD", 1, 0, -10, 65, {"SWORDx1"}, {}, 1, false},
        {"money saturates",
         "CHEST",
         INT_MIN + 3,
         "TRADER",
         INT_MAX - 3,
         "HUGE",
         1,
         0,
         INT_MIN,
         INT_MAX,
         {"HUGEx1"},
         {},
         1,
         false},
    };
    for (const TradeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDVInventoryObject buyer, seller;
        buyer.id = c.buyer;
        buyer.money = c.buyerMoney;
        seller.id = c.seller;
        seller.money = c.sellerMoney;
        // A multiplier of 1 makes each price equal its base price.
        seller.SetPriceMultiplier(1.0f);
        for (int i = 0; i < c.sellerPieces; ++i) seller.AddItem(c.item);
        for (int i = 0; i < c.buyerPieces; ++i) buyer.AddItem(c.item);
        // The coin baseline and the console are reset so that each case sees only its own coins
        // and messages.
        ResetCoins();
        parts.console.clear();
        buyer.Buy(seller.GetItem(c.item), &seller);
        EXPECT_EQ(c.buyerMoneyAfter, buyer.money);
        EXPECT_EQ(c.sellerMoneyAfter, seller.money);
        EXPECT_EQ(c.buyerAfter, Contents(buyer));
        EXPECT_EQ(c.sellerAfter, Contents(seller));
        EXPECT_EQ(c.coins, Coins());
        EXPECT_EQ(c.refused ? std::vector<std::string>{"Not enough money"} : std::vector<std::string>{}, parts.console);
    }
}

// The MONEY stack of 250 becomes target money (1+250=251) with one coin sound; SWORD pieces merge
// into the target's stack (1+3=4), and the source keeps its own money.
TEST_F(InventoryTest, MoveTurnsMoneyStacksIntoMoneyAndEmptiesTheSource) {
    CDVInventoryObject source, target;
    source.money = 7;
    target.money = 1;
    for (int i = 0; i < 3; ++i) source.AddItem("SWORD");
    source.AddItem("APPLE");
    source.AddItem("MONEY");
    source.GetItem("MONEY")->count = 250;
    target.AddItem("SWORD");
    source.MoveAllTo(&target);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(7, source.money) << "its own money stays";
    EXPECT_EQ(251, target.money);
    EXPECT_EQ(1, Coins());
    EXPECT_EQ((std::vector<std::string>{"APPLEx1", "SWORDx4"}), Contents(target));

    // A MONEY stack of INT_MAX added to the source's 7 clamps to INT_MAX.
    target.AddItem("MONEY");
    target.GetItem("MONEY")->count = INT_MAX;
    target.MoveAllTo(&source);
    EXPECT_EQ(INT_MAX, source.money) << "saturated";
    EXPECT_EQ(INT_MAX, SaturatingAdd(INT_MAX, 1));
    EXPECT_EQ(INT_MIN, SaturatingSub(INT_MIN, 1));
}

// While the shop menu is open, the trader's money appears as a MONEY stack whose count equals
// money; closing the menu removes that stack and leaves money unchanged.
TEST_F(InventoryTest, ShopShowsTheTradersMoneyAsOneStackOfThatCount) {
    CDVInventoryObject trader;
    trader.id = "TRADER";
    trader.money = 250;
    trader.AddItem("SWORD");
    game->LoadShopMenu(&trader);
    ASSERT_NE(nullptr, trader.GetItem("MONEY"));
    EXPECT_EQ((std::vector<std::string>{"MONEYx250", "SWORDx1"}), Contents(trader));
    game->CloseShopMenu();
    EXPECT_EQ((std::vector<std::string>{"SWORDx1"}), Contents(trader));
    EXPECT_EQ(250, trader.money);
}

// CopyTo adds one fresh piece per stack whatever its count, priced by the target (15*2=30) and
// created at the target's level 2, so MAGIC gets the "<M>" description. Money is not copied, and
// the source stays as it was.
TEST_F(InventoryTest, CopyAddsOneFreshItemPerStack) {
    CDVInventoryObject source, target(2);
    for (int i = 0; i < 5; ++i) source.AddItem("SWORD");
    source.AddItem("MAGIC");
    source.money = 40;
    target.SetPriceMultiplier(2.0f);
    source.CopyTo(&target);
    EXPECT_EQ((std::vector<std::string>{"MAGICx1", "SWORDx1"}), Contents(target));
    EXPECT_EQ(30, target.GetItem("SWORD")->currentPrice);
    EXPECT_EQ("<M>", target.GetItem("MAGIC")->description) << "made with the target's level";
    EXPECT_EQ(0, target.money);
    EXPECT_EQ((std::vector<std::string>{"MAGICx1", "SWORDx5"}), Contents(source));
}

// The first copy starts a new stack and returns false; the second merges and returns true, and
// (INT_MAX-1)*2 clamps at INT_MAX. AddSingleCopy adds one piece, which stays clamped.
TEST_F(InventoryTest, CopiesAndSingleCopiesSaturateCounts) {
    CDVInventoryObject inventory;
    auto big = Stack("APPLE");
    big->count = INT_MAX - 1;
    EXPECT_FALSE(inventory.AddItemCopy(big.get()));
    EXPECT_TRUE(inventory.AddItemCopy(big.get()));
    EXPECT_EQ(INT_MAX, inventory.GetItem("APPLE")->count);
    EXPECT_TRUE(inventory.AddSingleCopy(big.get()));
    EXPECT_EQ(INT_MAX, inventory.GetItem("APPLE")->count);
    EXPECT_EQ(INT_MAX - 1, big->count) << "the given stack is not changed";
}

// Script calls on an empty inventory yield null slots, and a method call on a null item throws
// CScriptRuntimeError instead of crashing. Walking runs first to last, with null after the last
// stack. Moving or copying an inventory into itself throws and changes nothing. Moving stacks away
// or erasing them zeroes any global that pointed at them.
TEST_F(InventoryTest, ScriptsWalkTheListAndGetErrorsNotCrashes) {
    ombric::CProgram* program = Script(
        "CDVInventoryObject inv; CDVInventoryObject other;\nCDVItem first; CDVItem next; CDVItem after;\n"
        "int count; bool has; bool empty; bool removed;\n"
        "void Walk() { first = inv.GetFirstItem(); if (!inv.IsEmpty()) { next = inv.GetNextItem(first); "
        "after = inv.GetNextItem(next); } count = inv.GetItemsCount(\"SWORD\"); has = "
        "inv.IsItemInInventory(\"APPLE\"); "
        "empty = inv.IsEmpty(); }\n"
        "void Fill() { inv.AddItem(\"SWORD\"); inv.AddItem(\"APPLE\"); inv.money = 5; inv.id = \"BOX\"; "
        "inv.SetPriceMultiplier(2.0); removed = inv.RemoveItem(\"NONE\"); }\n"
        "int FirstCount() { return inv.GetFirstItem().GetCount(); }\n"
        "void MoveSelf() { inv.Move(inv); }\nvoid CopySelf() { inv.Copy(inv); }\n"
        "void MoveOther() { inv.Move(other); }\nvoid Erase() { inv.EraseInventory(); }\n");
    CDVInventoryObject inv, other;
    // A global holds an object as a PtrSlot of its CObjectInterface pointer, and 0 reads as null.
    Global(program, "inv") = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&inv));
    Global(program, "other") = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&other));

    Call(program, "Walk");
    EXPECT_EQ(0u, Global(program, "first")) << "an empty inventory has no first item";
    EXPECT_TRUE(Global(program, "empty"));
    EXPECT_THROW(Call(program, "FirstCount"), ombric::CScriptRuntimeError);

    Call(program, "Fill");
    EXPECT_EQ("BOX", inv.id);
    EXPECT_EQ(5, inv.money);
    // Fill set the multiplier to 2.0, so SWORD is priced at 15*2=30.
    EXPECT_EQ(30, inv.GetItem("SWORD")->currentPrice);
    EXPECT_FALSE(Global(program, "removed"));
    Call(program, "Walk");
    EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(inv.GetItem("APPLE"))),
              Global(program, "first"));
    EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(inv.GetItem("SWORD"))),
              Global(program, "next"));
    EXPECT_EQ(0u, Global(program, "after")) << "nothing after the last";
    EXPECT_EQ(1, int32_t(Global(program, "count")));
    EXPECT_TRUE(Global(program, "has"));
    EXPECT_EQ(nullptr, other.GetNextItem(inv.GetItem("APPLE"))) << "a stack of another inventory";

    EXPECT_THROW(Call(program, "MoveSelf"), ombric::CScriptRuntimeError);
    EXPECT_THROW(Call(program, "CopySelf"), ombric::CScriptRuntimeError);
    EXPECT_EQ((std::vector<std::string>{"APPLEx1", "SWORDx1"}), Contents(inv)) << "nothing changed";

    // Removed stacks leave no variable behind.
    Call(program, "MoveOther");
    EXPECT_EQ(0u, Global(program, "first"));
    EXPECT_EQ(0u, Global(program, "next"));
    EXPECT_EQ((std::vector<std::string>{"APPLEx1", "SWORDx1"}), Contents(other));
    // Points inv at the other inventory, so Erase then empties that one and clears first again.
    Global(program, "inv") = Global(program, "other");
    Call(program, "Walk");
    Call(program, "Erase");
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(0u, Global(program, "first"));
}

// A deleted inventory leaves no script variable pointing at it: a later use
// is a script error, whatever class the variable has.
TEST_F(InventoryTest, DeletedInventoriesLeaveNoScriptVariablePointingAtThem) {
    // The same inventory is held by a typed global, an untyped object global and an array element.
    // After the inventory is freed, the globals read 0 and both functions throw.
    ombric::CProgram* program = Script(
        "CDVInventoryObject chest;\nobject any;\nCDVInventoryObject[2] row;\n"
        "int Money() { return chest.money; }\nvoid Keep() { row[1] = chest; }\nint Held() { return row[1].money; }\n");
    auto chest = std::make_unique<CDVInventoryObject>();
    chest->money = 7;
    const ombric::TSlot slot = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(chest.get()));
    Global(program, "chest") = slot;
    Global(program, "any") = slot;
    Call(program, "Keep");
    EXPECT_EQ(7, CallInt(program, "Held"));
    chest.reset();
    EXPECT_EQ(0u, Global(program, "chest"));
    EXPECT_EQ(0u, Global(program, "any"));
    EXPECT_THROW(Call(program, "Money"), ombric::CScriptRuntimeError);
    EXPECT_THROW(Call(program, "Held"), ombric::CScriptRuntimeError);
}

}  // namespace

namespace {

using namespace itemtest;

// An inventory whose script class is "CDVCharacter", as a character's is.
class CharacterInventory : public CDVInventoryObject {
public:
    // Reports the character script class, so scripts treat this inventory as a CDVCharacter.
    ombric::TypePtr GetType() const override { return GetScriptClassType(kClassCharacter); }
};

// GetCharacter yields null for a plain inventory and the same object for a character-typed one;
// through the CDVCharacter variable the script can still call inventory methods.
TEST_F(ItemTest, GetCharacterGivesTheInventoryOnlyWhenItIsACharacter) {
    Load({Record("X")});
    ombric::CProgram* program = Script(
        "CDVInventoryObject inv;\nCDVCharacter who;\nint sum;\n"
        "void Who() { who = inv.GetCharacter(); }\nvoid AddX() { who.AddItem(\"X\"); sum = who.GetItemsCount(\"X\"); "
        "}\n");
    CDVInventoryObject plain;
    CharacterInventory character;
    Global(program, "inv") = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&plain));
    Call(program, "Who");
    EXPECT_EQ(0u, Global(program, "who"));
    Global(program, "inv") = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&character));
    Call(program, "Who");
    EXPECT_EQ(ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(&character)), Global(program, "who"));
    Call(program, "AddX");
    EXPECT_EQ(1, int32_t(Global(program, "sum"))) << "a character has the inventory's methods";
}

}  // namespace
