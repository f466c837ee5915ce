// The program on the demo data, played with synthetic keys and mouse at a
// fixed clock: the hero takes the ring and the armour lying in the court with
// the action key (the use icon over his head where it works), puts the armour on by dragging it onto the equipment
// window, then sells the ring to the merchant and buys a potion (each grid's
// slots in the middle of their panel), and leaves the shop as it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/screens/InventoryScreen.h"
#include "Game/core/DVGame.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/ScreenArt.h"
#include "DemoLookups.h"
#include "DemoProgram.h"

namespace {

class DemoShopDisplay : public DemoProgram {
protected:
    void Play(CDVApp& app);

    // The action key at a thing: the frame it is taken in shows it gained on the pop-up.
    void Take(const std::string& item) {
        bool shown = false;
        EXPECT_TRUE(driver.Take(item, [&] { shown = PopUpShowsGain(); }));
        EXPECT_TRUE(shown);
    }
    // Whether the received-items pop-up shows an item gained.
    static bool PopUpShowsGain() {
        auto* screen = dynamic_cast<CReceivedItemsScreen*>(gGame->GetScreen(kScreenReceivedItems));
        const CDVReceivedItemsMenu::TEntry* entry = screen ? screen->Window().Current() : nullptr;
        return entry && entry->gained && entry->icon;
    }
    // Pixels of the use icon's gold over the hero's head, on a still frame.
    int IconPixels(CDVApp& app) {
        Frame(app, false);
        const std::vector<uint32_t> frame = BackBuffer(app);
        const D3DXVECTOR3 head =
            demozones::Project(demozones::Gate().view, {Hero()->pos.x, Hero()->pos.y, demozones::kHeadHeight});
        int gold = 0;
        for (int y = std::max(0, int(head.y) - 50); y < std::min(768, int(head.y) + 10); ++y)
            for (int x = std::max(0, int(head.x) - 30); x < std::min(1024, int(head.x) + 30); ++x) {
                const uint32_t p = frame[size_t(y) * 1024 + size_t(x)];
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                gold += r >= 200 && g >= 150 && b <= 150 && r - b >= 90;
            }
        return gold;
    }
};

void DemoShopDisplay::Play(CDVApp& app) {
    NewGame(app);
    if (HasFatalFailure()) return;
    ASSERT_EQ(demoworld::kFirstZone, gGame->world.zone->GetZoneId());
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    Focus(app);
    Frame(app);

    // The ring lies to the left of the start: stop short of it, facing it,
    // where the use icon shows over the hero's head; take it, and the icon
    // goes with the spent point.
    ASSERT_TRUE(driver.Walk(kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoshop::kRingX + 30; }));
    EXPECT_FALSE(hero->IsItemInInventory(demoshop::kRing)) << "walking over it takes nothing";
    const int iconAtTheRing = IconPixels(app);
    Take(demoshop::kRing);
    EXPECT_EQ(1, Pieces(hero, demoshop::kRing)) << "at " << hero->pos.x << "," << hero->pos.y;
    EXPECT_GT(iconAtTheRing, IconPixels(app) + 100) << "the use icon showed at the ring";

    // Back to the start's column, then down to the armour.
    ASSERT_TRUE(driver.Walk(kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    ASSERT_TRUE(driver.Walk(kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demoshop::kArmourY + 30; }));
    Take(demoshop::kArmour);
    ASSERT_EQ(1, Pieces(hero, demoshop::kArmour)) << "at " << hero->pos.x << "," << hero->pos.y;

    // The inventory: the armour dragged from the first grid onto the equipment window.
    const int32_t defence = hero->GetHeroDefense();
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(FramesUntil(app, 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    auto* inventory = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
    ASSERT_NE(nullptr, inventory);
    CDVMainInventory& window = inventory->Window();
    ASSERT_NE(nullptr, window.weapons);
    const int armourCell = CellOf(*window.weapons, demoshop::kArmour);
    ASSERT_GE(armourCell, 0);
    ASSERT_NE(nullptr, window.equipped);
    const POINT frame{window.position.x + window.equipped->position.x + 700,
                      window.position.y + window.equipped->position.y + 200};
    driver.Drag(Cell(*window.weapons, window.position, armourCell), frame);
    for (int i = 0; i < 3; ++i) Frame(app);
    CDVMultipleItem* armour = hero->GetItem(demoshop::kArmour);
    ASSERT_NE(nullptr, armour);
    EXPECT_TRUE(hero->IsEquipped(armour));
    ASSERT_EQ(size_t(kEquipSlotCount), window.equipped->slotButtons.size());
    EXPECT_EQ(armour, window.equipped->slotButtons[size_t(armour->GetEquipSlot())]->GetItem())
        << "the equipment window shows it";
    EXPECT_EQ(defence + armour->defence, hero->GetHeroDefense()) << "the armour's number in the statistics";
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));

    // Up to the merchant's row, then right before his stall: the action key opens his shop.
    ASSERT_TRUE(driver.Walk(kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoshop::kMerchantY - 30; }));
    ASSERT_TRUE(driver.Walk(kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoshop::kMerchantX - 40; }));
    driver.Press(kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return gGame->IsScreenOpen(kScreenShop); }))
        << "at " << hero->pos.x << "," << hero->pos.y;
    auto* shopScreen = dynamic_cast<CShopScreen*>(gGame->GetScreen(kScreenShop));
    ASSERT_NE(nullptr, shopScreen);
    CDVShopMenu& shop = shopScreen->Window();
    ASSERT_NE(nullptr, shop.heroGrid);
    ASSERT_NE(nullptr, shop.traderGrid);
    auto* merchant = dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(demoshop::kMerchant));
    ASSERT_NE(nullptr, merchant);
    EXPECT_EQ(0, hero->money);
    EXPECT_EQ(-1, CellOf(*shop.heroGrid, demoshop::kArmour)) << "what he wears is not for sale";

    // Each grid's slots stand in the middle of their panel: as much of the
    // panel left of them as right of them, along the first row's middle.
    driver.MoveMouse(1000, 760);
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    for (const CDVShopInventory* grid : {shop.heroGrid, shop.traderGrid}) {
        const int left = shop.position.x + grid->position.x + grid->itemOriginX;
        const int right = left + (grid->columns - 1) * grid->itemStepX + screenart::kSlotSide;
        const int y = shop.position.y + grid->position.y + grid->itemOriginY + screenart::kSlotSide / 2;
        const auto edge = [&](int x) {
            const uint32_t p = shown[size_t(y) * 1024 + size_t(x)];
            for (int shift : {0, 8, 16})
                if (std::abs(int(p >> shift & 0xFF) - int(screenart::kEdge >> shift & 0xFF)) > 8) return false;
            return true;
        };
        int panelLeft = left - 1, panelRight = right;
        while (panelLeft > 0 && !edge(panelLeft)) --panelLeft;
        while (panelRight < 1023 && !edge(panelRight)) ++panelRight;
        EXPECT_NEAR(left - panelLeft, panelRight - right + 1, 2)
            << grid->mnuFileName << ": slots " << left << " to " << right << ", panel edges at " << panelLeft << " and "
            << panelRight;
    }

    // A click on the ring sells it; a click on the potions buys one.
    ASSERT_NE(nullptr, hero->GetItem(demoshop::kRing));
    const int32_t ringPrice = hero->GetItem(demoshop::kRing)->GetPrice();
    const int ringCell = CellOf(*shop.heroGrid, demoshop::kRing);
    ASSERT_GE(ringCell, 0);
    const POINT ring = Cell(*shop.heroGrid, shop.position, ringCell);
    Click(app, ring.x, ring.y);
    for (int i = 0; i < 3; ++i) Frame(app);
    EXPECT_FALSE(hero->IsItemInInventory(demoshop::kRing));
    EXPECT_TRUE(merchant->IsItemInInventory(demoshop::kRing));
    EXPECT_EQ(ringPrice / 2, hero->money);
    const int potionCell = CellOf(*shop.traderGrid, "POTION");
    ASSERT_GE(potionCell, 0);
    const int32_t potionPrice = merchant->GetItem("POTION")->currentPrice;
    const POINT potion = Cell(*shop.traderGrid, shop.position, potionCell);
    Click(app, potion.x, potion.y);
    for (int i = 0; i < 3; ++i) Frame(app);
    EXPECT_EQ(1, Pieces(hero, "POTION"));
    EXPECT_EQ(demoshop::kMerchantPotions - 1, Pieces(merchant, "POTION"));
    EXPECT_EQ(ringPrice / 2 - potionPrice, hero->money);

    // The screen says how to leave it, and that way leaves it.
    EXPECT_TRUE(std::any_of(shop.statics.begin(), shop.statics.end(), [](const CStaticObject* text) {
        return text->text.GetText().find("Esc") != std::string::npos;
    })) << "the way out";
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return !gGame->IsScreenOpen(kScreenShop); }));
    EXPECT_TRUE(hero->IsEquipped(hero->GetItem(demoshop::kArmour)));
    for (int i = 0; i < 5; ++i) Frame(app);
    EXPECT_EQ(kGameWorld, gGame->state);
}

TEST_F(DemoShopDisplay, TakesTheThingsWearsTheArmourAndTradesWithTheMerchant) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) { Play(app); }));
    const std::string text = ReadFile((dir.path / "log.txt").string());
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
}

}  // namespace
