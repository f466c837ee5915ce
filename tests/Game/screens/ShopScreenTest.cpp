/*
 * Tests the shop screen end to end. SetUp writes the grid and shop layouts and their pictures,
 * then indexes them. It prices the item templates, gives the hero its goods and installs the shop
 * screen from the screen maker. Open loads the shop for the fixture's trader and dispatches the
 * queued messages. Tests then read the menu's grids, texts and preview, render a frame to inspect
 * the recorded pictures, or press keys and buttons. Each press is followed by a Dispatch so the
 * posted messages take effect. TearDown removes the screen and the hero handle before the base
 * fixture tears down.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Game/characters/Inventory.h"
#include "Game/screens/ShopMenu.h"
#include "InventoryFixture.h"

namespace {

// Where the generated shop layout puts its things.
constexpr POINT kHeroPortrait{40, 60}, kTraderPortrait{880, 60}, kTakeAll{460, 480};
// Top-left corners of each grid's first cell; the first test steps 83 pixels per column from
// kTraderCell to find the trader's third item.
constexpr POINT kHeroCell{36, 221}, kTraderCell{584, 221};
// kCircleSize matches the 90 x 90 circle picture written in SetUp; item icons are expected 64
// wide.
constexpr int kCircleSize = 90, kIconSize = 64;
// Key code pressed as the tab key in the key-movement cases.
constexpr BYTE kTab = 15;

// The shop as the game makes and opens it: the installed screen maker, the
// generated "shop_menu.mnu" (money, price, two portraits, a caption, the price
// label and a take-all button posting "TakeAll") and its two grids, a hero with
// a sword, an axe, a ring, armour, boots and a potion, and a trader "SHOP".
class ShopScreenTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // The rest needs the base fixture's files and hero, so stop if its setup failed.
        if (HasFatalFailure()) return;
        // Each grid gets its own layout, without a texture, plus a scroll bar and slider picture
        // named after the grid.
        for (const char* grid : {"my_shop_inventory", "his_shop_inventory"}) {
            TLayout layout(std::string(grid) + ".mnu", grid);
            layout.self.texture = "";
            WriteLayout(layout.fileName, layout);
            Write("menu/default/" + std::string(grid) + "_scroll_bar.tga", SolidTga(16, 215, 0xFF808080));
            Write("menu/default/" + std::string(grid) + "_scroll_bar_slider.tga", SolidTga(16, 30, 0xFFC0C0C0));
        }
        TLayout layout("shop_menu.mnu", "shop");
        layout.self.texture = "";
        // Six statics in layout order; the third and fourth sit at the two portrait points that
        // the drawing checks look for.
        const POINT statics[] = {{300, 150}, {300, 180}, kHeroPortrait, kTraderPortrait, {400, 20}, {200, 180}};
        for (const POINT& at : statics) {
            TWidget text;
            text.section = "staticObject";
            text.type = "class CStaticObject";
            // Named by the widget count so far, so the six names are static0 to static5 and never
            // collide.
            text.name = "static" + std::to_string(layout.widgets.size());
            text.texture = "";
            text.x = at.x;
            text.y = at.y;
            layout.widgets.push_back(text);
        }
        TWidget takeAll;
        takeAll.name = "take_all";
        takeAll.x = kTakeAll.x;
        takeAll.y = kTakeAll.y;
        // The button posts a game message with the text "TakeAll" when pressed.
        takeAll.messageType = "class CGameMessage";
        takeAll.messageText = "TakeAll";
        layout.widgets.push_back(takeAll);
        WriteLayout("shop_menu.mnu", layout);
        // The hero portraits are 70 wide and the trader's 72, so DrawnAt can tell the two
        // portraits and the 90-wide circle apart by width alone.
        Write("menu/default/kruzok_active.tga", SolidTga(kCircleSize, kCircleSize, 0xFFFFFFFF));
        for (int i = 0; i < 4; ++i)
            Write("menu/default/HERO_kruh" + std::to_string(i) + ".tga", SolidTga(70, 70, 0xFF00FF00));
        Write("menu/default/SHOP_kruh.tga", SolidTga(72, 72, 0xFF0000FF));
        // Runs only after every file above is written.
        Index();

        // The trader's money shows as a stack of this template among its goods.
        AddTemplate({"MONEY", kItemAdventure, 0xFFFFD700, ""});
        for (const auto& [id, price] : std::map<std::string, int32_t>{
                 {"SWORD", 100}, {"AXE", 200}, {"RING", 40}, {"ARMOUR", 300}, {"BOOTS", 60}, {"POTION", 10}})
            Template(id).SetPrice(price);
        game->hero = MakeHandle(hero.get());
        for (const char* id : {"SWORD", "AXE", "RING", "ARMOUR", "BOOTS", "POTION"}) Give(id);
        // The tests check the shown text "1000" and, after a take-all of 25, 1025.
        hero->money = 1000;
        trader.id = "SHOP";

        // Shop() casts the screen to a CShopScreen reference, which would throw if this assertion
        // did not hold.
        game->screens.Set(kScreenShop, parts.assembly.screens.MakeScreen(kScreenShop));
        ASSERT_NE(nullptr, dynamic_cast<CShopScreen*>(game->GetScreen(kScreenShop)));
    }
    void TearDown() override {
        // The screen goes before the hero handle and both before the base teardown, so nothing
        // still points at the hero.
        if (game) {
            game->screens.Set(kScreenShop, nullptr);
            game->hero = nullptr;
        }
        trader.Clear();
        InventoryTest::TearDown();
    }

    // The game opens the shop for the trader and the queued focus messages arrive.
    CDVShopMenu& Open(float multiplier, int32_t money, const std::vector<const char*>& goods) {
        // A multiplier of 0 opens the trader as a container, one of 1 as a shop, as the tests
        // below show.
        trader.SetPriceMultiplier(multiplier);
        trader.money = money;
        for (const char* id : goods) trader.AddItem(id);
        game->LoadShopMenu(&trader);
        // The focus messages are queued by the load; without this dispatch the focus, preview and
        // price would not be set yet.
        gMessageDispatcher.Dispatch();
        return Shop();
    }
    CDVShopMenu& Shop() { return dynamic_cast<CShopScreen&>(*game->GetScreen(kScreenShop)).Window(); }
    std::vector<TPicture> Frame() {
        // Drops the draws recorded so far, so only this render's pictures are returned.
        TakeDraws();
        game->GetScreen(kScreenShop)->Render(0, 0);
        return Pictures();
    }
    // Matches x, y and width exactly as floats; the height is not checked.
    static bool DrawnAt(const std::vector<TPicture>& pictures, POINT at, int size) {
        for (const TPicture& p : pictures)
            if (p.x == float(at.x) && p.y == float(at.y) && p.width == float(size)) return true;
        return false;
    }
    CDVItem* GridItem(CDVShopInventory& grid, int i) {
        // at() throws on an index past the grid's buttons instead of reading beyond them.
        return dynamic_cast<CDV3DButton&>(*grid.dynamics.at(size_t(i))).GetItem();
    }
    int32_t Count(const CDVInventoryObject& owner, const std::string& id) const {
        const CDVMultipleItem* stack = owner.GetItem(id);
        // A missing stack counts as 0, so expectations can ask for items that were never there.
        return stack ? stack->count : 0;
    }

    // Lives in the fixture; the game only receives its address in Open.
    CDVInventoryObject trader;
};

// Worked numbers: two goods and money 30 give three trader buttons (the money stack is the third),
// and the hero's six items give six buttons.
TEST_F(ShopScreenTest, OpensForATraderOnItsSideAndDrawsBothGrids) {
    CDVShopMenu& shop = Open(1.0f, 30, {"AXE", "RING"});
    EXPECT_TRUE(game->IsScreenOpen(kScreenShop));
    ASSERT_NE(nullptr, shop.heroGrid);
    // The trader's money shows as a stack among its goods.
    ASSERT_EQ(shop.traderGrid->dynamics.size(), 3u);
    EXPECT_EQ(Count(trader, "MONEY"), 30);
    EXPECT_EQ(shop.heroGrid->dynamics.size(), 6u);
    EXPECT_EQ(shop.moneyText->text.GetText(), "1000");

    // The keys start on the trader's first item, priced.
    EXPECT_EQ(shop.GetActiveSide(), 1);
    EXPECT_EQ(shop.traderGrid->focused, 0);
    EXPECT_EQ(shop.heroGrid->focused, -1);
    CDVItem* first = GridItem(*shop.traderGrid, 0);
    EXPECT_EQ(shop.traderPreview->GetItem(), first);
    EXPECT_EQ(shop.priceText->text.GetText(), std::to_string(first->currentPrice));
    EXPECT_FALSE(shop.priceLabel->hidden);
    // With multiplier 1 the take-all button is both hidden and disabled.
    EXPECT_TRUE(shop.takeAllButton->IsHidden() && shop.takeAllButton->IsDisabled()) << "a shop sells";

    const std::vector<TPicture> pictures = Frame();
    EXPECT_TRUE(DrawnAt(pictures, kHeroCell, kIconSize)) << "the hero's first item";
    EXPECT_TRUE(DrawnAt(pictures, kTraderCell, kIconSize)) << "the trader's first item";
    EXPECT_TRUE(DrawnAt(pictures, POINT{kTraderCell.x + 2 * 83, kTraderCell.y}, kIconSize)) << "its third";
    EXPECT_TRUE(DrawnAt(pictures, kHeroPortrait, 70)) << "the hero's portrait";
    EXPECT_TRUE(DrawnAt(pictures, kTraderPortrait, 72)) << "the trader's portrait";
    // The selection circle is drawn only at the active side's portrait.
    EXPECT_TRUE(DrawnAt(pictures, kTraderPortrait, kCircleSize)) << "the circle marks the trader's side";
    EXPECT_FALSE(DrawnAt(pictures, kHeroPortrait, kCircleSize));

    // The back key closes the shop through the game: the money stack goes, the money stays.
    Press(shop, keyMenu);
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenShop));
    EXPECT_EQ(Count(trader, "MONEY"), 0);
    EXPECT_EQ(trader.money, 30);
    EXPECT_EQ(trader.GetItemList().size(), 2u);
}

// Multiplier 0: no price, a hidden price label and a usable take-all button.
TEST_F(ShopScreenTest, AContainerShowsNoPricesAndItsTakeAllButtonEmptiesIt) {
    CDVShopMenu& shop = Open(0.0f, 25, {"AXE", "RING"});
    EXPECT_FALSE(shop.takeAllButton->IsHidden() || shop.takeAllButton->IsDisabled());
    EXPECT_EQ(shop.traderPreview->GetItem(), GridItem(*shop.traderGrid, 0));
    EXPECT_EQ(shop.priceText->text.GetText(), "");
    EXPECT_TRUE(shop.priceLabel->hidden);
    EXPECT_TRUE(DrawnAt(Frame(), kTakeAll, 100)) << "the take-all button";

    shop.takeAllButton->Press();
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenShop));
    EXPECT_TRUE(trader.GetItemList().empty());
    EXPECT_EQ(trader.money, 0);
    // The hero had 1000 and one of each item, so taking 25 money, an axe and a ring gives 1025 and
    // counts of 2.
    EXPECT_EQ(hero->money, 1025);
    EXPECT_EQ(Count(*hero, "AXE"), 2);
    EXPECT_EQ(Count(*hero, "RING"), 2);
}

// The grids are five columns wide. The trader's 0 to 4 are row one and 5 and 6 row two; the hero's
// 0 to 4 are row one and 5 row two. Left from the trader's first column lands on the hero's last
// item in that row. Tab moves like left or right from the inner edge: trader 3 to hero 4, hero 2
// to trader 0.
TEST_F(ShopScreenTest, KeysMoveBetweenTheGridsAtTheirInnerEdgesAndByTab) {
    // Seven goods: a full row and two more; the hero's six: a full row and one.
    CDVShopMenu& shop = Open(1.0f, 0, {"AXE", "RING", "ARMOUR", "BOOTS", "POTION", "GOLD", "RUNE"});
    ASSERT_EQ(shop.traderGrid->dynamics.size(), 7u);
    ASSERT_EQ(shop.heroGrid->dynamics.size(), 6u);
    struct TCase {
        const char* name;
        int side, focus;  // where the keys are before
        BYTE key;
        int sideAfter, focusAfter;
    };
    const std::vector<TCase> cases = {
        {"left from the trader's first column", 1, 0, keyLeft, 0, 4},
        {"left from the second row's first column", 1, 5, keyLeft, 0, 5},
        {"left inside the row stays", 1, 6, keyLeft, 1, 5},
        {"tab from the trader", 1, 3, kTab, 0, 4},
        {"right from the hero's last column", 0, 4, keyRight, 1, 0},
        {"right from the hero's last item", 0, 5, keyRight, 1, 5},
        {"right inside the row stays", 0, 2, keyRight, 0, 3},
        {"tab from the hero", 0, 2, kTab, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by side: 0 the hero, 1 the trader.
        CDVShopInventory* grids[2] = {shop.heroGrid, shop.traderGrid};
        // Focusing a grid makes its side the active one, as the next assertion requires.
        grids[c.side]->SetFocus(c.focus);
        ASSERT_EQ(shop.GetActiveSide(), c.side);
        Press(shop, c.key);
        EXPECT_EQ(shop.GetActiveSide(), c.sideAfter);
        EXPECT_EQ(grids[c.sideAfter]->focused, c.focusAfter);
        EXPECT_EQ(grids[1 - c.sideAfter]->focused, -1) << "the other grid has no focus";
        // Drains the messages the move queued so they cannot affect the next case.
        gMessageDispatcher.Dispatch();
    }
}

TEST_F(ShopScreenTest, TheTradersArmourIsComparedWithTheHerosAndTradesRefreshTheGrids) {
    // Equipped before opening, so the preview can show the hero's armour beside the trader's.
    hero->EquipItem(hero->GetItem("ARMOUR"));
    CDVShopMenu& shop = Open(1.0f, 0, {"ARMOUR", "RING"});
    CDVMultipleItem* theirs = trader.GetItem("ARMOUR");
    ASSERT_EQ(GridItem(*shop.traderGrid, 0), theirs);
    EXPECT_EQ(shop.traderPreview->GetItem(), theirs);
    EXPECT_EQ(shop.preview->GetItem(), hero->GetItem("ARMOUR")) << "the hero's armour beside it";
    const int32_t price = theirs->currentPrice;
    EXPECT_EQ(shop.priceText->text.GetText(), std::to_string(price));

    // Buying the armour by its button: the hero pays, both grids follow.
    shop.traderGrid->dynamics[0]->Press();
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(hero->money, 1000 - price);
    EXPECT_EQ(Count(trader, "ARMOUR"), 0);
    EXPECT_EQ(shop.traderGrid->dynamics.size(), 1u);
    // Selling everything the hero may sell: the keys go to the trader's grid.
    shop.heroGrid->SetFocus(0);
    // Sells the first listed item until the grid is empty; the break stops the loop if a press
    // sells nothing.
    while (!shop.heroGrid->dynamics.empty()) {
        const size_t before = shop.heroGrid->dynamics.size();
        shop.heroGrid->dynamics[0]->Press();
        gMessageDispatcher.Dispatch();
        ASSERT_LE(shop.heroGrid->dynamics.size(), before);
        if (shop.heroGrid->dynamics.size() == before) break;
    }
    EXPECT_TRUE(shop.heroGrid->dynamics.empty());
    // With the hero's grid empty the keys move to the trader's first item.
    EXPECT_EQ(shop.GetActiveSide(), 1);
    EXPECT_EQ(shop.traderGrid->focused, 0);
}

TEST_F(ShopScreenTest, ATraderDeletedWhileShownIsForgotten) {
    CDVShopMenu& shop = Open(0.0f, 40, {"AXE"});
    auto loot = std::make_unique<CDVInventoryObject>();
    loot->AddItem("RING");
    // Switching traders removes the money stack from the old one.
    shop.SetTrader(loot.get());
    EXPECT_EQ(Count(trader, "MONEY"), 0) << "the old trader's money stack went";
    loot.reset();
    // The menu's handle to the trader reads null once the object is destroyed.
    EXPECT_EQ(nullptr, shop.trader.Get());
    shop.Refresh();
    EXPECT_TRUE(shop.traderGrid->dynamics.empty());
    shop.SetTrader(nullptr);
}

}  // namespace
