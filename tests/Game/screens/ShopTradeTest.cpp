/*
 * Tests the trade functions in shop and CDVShopMenu's message handling without the screen. Fill
 * resets both sides: the hero sells at multiplier 0.5 with a sword and two potions, and the trader
 * has an axe and two rings. Open gives the trader money and a MONEY stack whose count equals it,
 * as the game does. The table test runs each case from a fresh Fill, sets the trader's multiplier
 * and the hero's money, and opens with 70. It then compares the trade's result, both money values
 * and the listed stack counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>

#include "Game/characters/Inventory.h"
#include "Game/screens/ShopMenu.h"
#include "InventoryFixture.h"

namespace {

using shop::ETrade;

// The hero with a sword and two potions, a trader with an axe, two rings and
// its money shown as a "MONEY" stack, as the game opens the shop.
class ShopTradeTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // Needed so Open can add the trader's money as a stack.
        AddTemplate({"MONEY", kItemAdventure, 0xFFFFD700, ""});
        for (const auto& [id, price] :
             std::map<std::string, int32_t>{{"SWORD", 100}, {"AXE", 200}, {"RING", 40}, {"POTION", 10}})
            Template(id).SetPrice(price);
        Fill();
    }
    // Both sides as at the start, the trader with its usual id.
    void Fill() {
        hero->Clear();
        // Sale prices are halved: the sword priced 100 sells for 50, a potion priced 10 for 5.
        hero->SetPriceMultiplier(0.5f);
        Give("SWORD");
        Give("POTION", 2);
        // Cleared first so a case never sees the previous case's trades.
        trader.Clear();
        trader.id = "SHOP";
        trader.AddItem("AXE");
        trader.AddItem("RING");
        trader.AddItem("RING");
    }
    void TearDown() override {
        trader.Clear();
        InventoryTest::TearDown();
    }

    void Open(int32_t money) {
        trader.money = money;
        trader.AddItem("MONEY");
        // Set after AddItem, so the stack holds the whole amount however AddItem starts its count.
        trader.GetItem("MONEY")->count = money;
    }
    int32_t Count(const CDVInventoryObject& owner, const std::string& id) const {
        const CDVMultipleItem* stack = owner.GetItem(id);
        return stack ? stack->count : 0;
    }

    CDVInventoryObject trader;
};

TEST_F(ShopTradeTest, TradesMoveItemsAndMoney) {
    struct TCase {
        const char* name;
        // The buy cases with multiplier 1 pay the template price: a ring costs 40, so 100 leaves
        // 60, and 199 is short of the axe's 200.
        float multiplier;  // the trader's; 0 a container
        int32_t heroMoney;
        std::function<ETrade(CDVCharacter&, CDVInventoryObject&)> trade;
        ETrade result;
        int32_t heroMoneyAfter;
        std::map<std::string, int32_t> heroCounts, traderCounts;
        int32_t traderMoneyAfter;
    };
    // Each helper looks the stack up only when the case runs, after Fill and Open have rebuilt the
    // inventories.
    const auto sell = [](const char* id) {
        return [id](CDVCharacter& h, CDVInventoryObject& t) { return shop::Sell(h, t, h.GetItem(id)); };
    };
    const auto buy = [](const char* id) {
        return [id](CDVCharacter& h, CDVInventoryObject& t) { return shop::BuyFrom(h, t, t.GetItem(id)); };
    };
    // In every case that keeps the trader's money, it stays 70; only taking the MONEY stack or
    // taking all moves it to the hero.
    const std::vector<TCase> cases = {
        {"sell a sword at the hero's price",
         1.0f,
         0,
         sell("SWORD"),
         ETrade::kDone,
         50,
         {{"SWORD", 0}, {"POTION", 2}},
         {{"SWORD", 1}, {"MONEY", 70}},
         70},
        {"sell one potion of two", 1.0f, 0, sell("POTION"), ETrade::kDone, 5, {{"POTION", 1}}, {{"POTION", 1}}, 70},
        {"buy a ring", 1.0f, 100, buy("RING"), ETrade::kDone, 60, {{"RING", 1}}, {{"RING", 1}}, 70},
        {"an axe too dear", 1.0f, 199, buy("AXE"), ETrade::kNotEnoughMoney, 199, {{"AXE", 0}}, {{"AXE", 1}}, 70},
        {"an axe from a chest is free", 0.0f, 0, buy("AXE"), ETrade::kDone, 0, {{"AXE", 1}}, {{"AXE", 0}}, 70},
        {"the money stack whole", 1.0f, 10, buy("MONEY"), ETrade::kDone, 80, {{"MONEY", 0}}, {{"MONEY", 0}}, 0},
        {"money stops at its limit", 1.0f, INT32_MAX - 20, buy("MONEY"), ETrade::kDone, INT32_MAX, {}, {}, 0},
        {"the skull buys nothing",
         1.0f,
         0,
         [](CDVCharacter& h, CDVInventoryObject& t) {
             // A trader with this id refuses to buy, so the sword stays with the hero.
             t.id = "lebka";
             return shop::Sell(h, t, h.GetItem("SWORD"));
         },
         ETrade::kRefused,
         0,
         {{"SWORD", 1}},
         {{"SWORD", 0}},
         70},
        {"a ring sold meanwhile",
         1.0f,
         100,
         [](CDVCharacter& h, CDVInventoryObject& t) {
             CDVMultipleItem* ring = t.GetItem("RING");
             // The stack is deleted before the trade, so BuyFrom gets a stack no longer in the
             // inventory and moves nothing.
             t.DeleteItemStack(ring);
             return shop::BuyFrom(h, t, ring);
         },
         ETrade::kGone,
         100,
         {{"RING", 0}},
         {{"RING", 0}},
         70},
        {"a potion drunk meanwhile",
         1.0f,
         0,
         [](CDVCharacter& h, CDVInventoryObject& t) {
             CDVMultipleItem* potion = h.GetItem("POTION");
             h.DeleteItemStack(potion);
             return shop::Sell(h, t, potion);
         },
         ETrade::kGone,
         0,
         {{"POTION", 0}},
         {{"POTION", 0}},
         70},
        {"take all from a chest",
         0.0f,
         5,
         [](CDVCharacter& h, CDVInventoryObject& t) {
             // TakeAll returns nothing, so the case reports kDone itself; the hero ends with 5 +
             // 70 = 75.
             shop::TakeAll(h, t);
             return ETrade::kDone;
         },
         ETrade::kDone,
         75,
         {{"AXE", 1}, {"RING", 2}, {"MONEY", 0}},
         {{"AXE", 0}, {"RING", 0}, {"MONEY", 0}},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        trader.SetPriceMultiplier(c.multiplier);
        hero->money = c.heroMoney;
        // Opened last, after the multiplier and the hero's money are set and after Fill cleared
        // the trader.
        Open(70);
        EXPECT_EQ(c.trade(*hero, trader), c.result);
        EXPECT_EQ(hero->money, c.heroMoneyAfter);
        EXPECT_EQ(trader.money, c.traderMoneyAfter);
        for (const auto& [id, count] : c.heroCounts) EXPECT_EQ(Count(*hero, id), count) << "hero " << id;
        for (const auto& [id, count] : c.traderCounts) EXPECT_EQ(Count(trader, id), count) << "trader " << id;
    }
}

// The 3 rings and the sword are equipped.
TEST_F(ShopTradeTest, EquippedStacksStayOutOfTheHeroesGrid) {
    CDVMultipleItem& rings = Give("RING", 3);
    hero->EquipItem(&rings);
    hero->EquipItem(hero->GetItem("SWORD"));
    trader.SetPriceMultiplier(1.0f);
    // The equipped sword is neither listed nor sold; the ring stack goes piece by piece.
    EXPECT_EQ(shop::Sell(*hero, trader, hero->GetItem("SWORD")), ETrade::kRefused);
    // A ring is sold on each of two passes while the stack holds more than one; at 1 it drops out
    // of HeroList and Sell refuses it.
    for (int32_t left = 3; left > 1; --left) {
        const std::vector<CDVItem*> list = shop::HeroList(*hero);
        ASSERT_NE(std::find(list.begin(), list.end(), &rings), list.end()) << left;
        EXPECT_EQ(std::find(list.begin(), list.end(), hero->GetItem("SWORD")), list.end());
        EXPECT_EQ(shop::Sell(*hero, trader, &rings), ETrade::kDone);
    }
    EXPECT_EQ(rings.count, 1);
    const std::vector<CDVItem*> list = shop::HeroList(*hero);
    EXPECT_EQ(std::find(list.begin(), list.end(), &rings), list.end());
    EXPECT_EQ(shop::Sell(*hero, trader, &rings), ETrade::kRefused);
    // 2 rings from Fill plus the 2 sold.
    EXPECT_EQ(Count(trader, "RING"), 4);
}

TEST_F(ShopTradeTest, ClosingRemovesEveryMoneyStackWhereverItIs) {
    // More stacks than the 5 x 3 cells: the money is scrolled out of view.
    for (int i = 0; i < 20; ++i) {
        // Each axe gets its own description and is added as its own object, giving twenty stacks.
        auto axe = std::make_unique<CDVMultipleItem>("AXE");
        axe->description = "notch " + std::to_string(i);
        trader.AddItemObject(std::unique_ptr<IGameItem>(std::move(axe)));
    }
    Open(70);
    const std::vector<CDVItem*> list = shop::TraderList(trader);
    // The money stack comes at position 15 or later, past the 5 x 3 cells, so it is out of view.
    ASSERT_GE(std::find(list.begin(), list.end(), trader.GetItem("MONEY")) - list.begin(), 15);
    // Returns the number of stacks removed; the money value itself is kept.
    EXPECT_EQ(shop::RemoveMoneyStacks(trader), 1);
    EXPECT_EQ(Count(trader, "MONEY"), 0);
    EXPECT_EQ(trader.money, 70);
    // Opened again and taken: the money moves once.
    Open(70);
    shop::TakeAll(*hero, trader);
    // TakeAll already moved the stack, so no stack remains to remove and the 70 reaches the hero
    // once.
    EXPECT_EQ(shop::RemoveMoneyStacks(trader), 0);
    EXPECT_EQ(hero->money, 70);
    EXPECT_EQ(trader.money, 0);
}

TEST_F(ShopTradeTest, TheScreenTradesByItsButtonsMessagesAndNoticesItemsGone) {
    game->hero = MakeHandle(hero.get());
    trader.SetPriceMultiplier(1.0f);
    hero->money = 100;
    Open(70);
    {
        CDVShopMenu screen;
        screen.SetTrader(&trader);
        using TTrade = CPMessage<CDVMultipleItem>;
        // A potion sold, a ring bought.
        TTrade sell("SellItem", hero->GetItem("POTION"));
        screen.HandleMessage(&sell);
        TTrade buy("BuyItem", trader.GetItem("RING"));
        screen.HandleMessage(&buy);
        // 100 + 5 for the potion sold at half price, - 40 for the ring.
        EXPECT_EQ(hero->money, 100 + 5 - 40);
        EXPECT_EQ(Count(*hero, "POTION"), 1);
        EXPECT_EQ(Count(*hero, "RING"), 1);
        // The hero's own use message is no trade.
        CCharacterMessage<CDVMultipleItem> use("SellItem", hero->GetItem("SWORD"));
        // A character message with the same name is not a trade message, so the sword stays.
        screen.HandleMessage(&use);
        EXPECT_EQ(Count(*hero, "SWORD"), 1);
        // The axe goes before its message arrives: the message holds nothing.
        TTrade late("BuyItem", trader.GetItem("AXE"));
        trader.DeleteItemStack(trader.GetItem("AXE"));
        screen.HandleMessage(&late);
        // The stack in the message was deleted first, so the trade reports kGone and the money
        // stays 65.
        EXPECT_EQ(screen.lastTrade, ETrade::kGone);
        EXPECT_EQ(hero->money, 65);
        EXPECT_EQ(Count(*hero, "AXE"), 0);
        // Closing takes the money stack out of the trader's goods; the money stays.
        screen.SetTrader(nullptr);
        EXPECT_EQ(Count(trader, "MONEY"), 0);
        EXPECT_EQ(trader.money, 70);
    }
    game->hero = nullptr;
}

}  // namespace
