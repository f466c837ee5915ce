#pragma once

#include <vector>

#include "Game/screens/ItemDescription.h"
#include "Game/characters/Inventory.h"
#include "Game/core/GameParts.h"
#include "Game/gui/MenuTexture.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/ItemGrid.h"
#include "Game/screens/ScreenSlot.h"

class CDV3DButton;
class CDVCharacter;
class CDVItem;
class CDVMultipleItem;

// The trades of the shop screen between the hero and a trader (a shop, or a
// container with price multiplier 0). The stacks come from the grids' buttons
// and may have left their owner meanwhile; such a stack is never touched.
namespace shop {

enum class ETrade {
    kDone,
    kGone,            // the stack is no longer the seller's
    kRefused,         // the trader buys nothing, or the stack is equipped
    kNotEnoughMoney,  // nothing moved
};

// The stack when it is still one of the owner's stacks, else null.
CDVMultipleItem* OwnStack(const CDVInventoryObject& owner, const CDVItem* stack);

// One piece of the hero's stack to the trader, the hero receiving its price.
ETrade Sell(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack);
// One piece of the trader's stack to the hero for its price; a "MONEY" stack
// goes whole into the hero's money and the trader's money becomes 0.
ETrade BuyFrom(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack);
// Every stack of the trader to the hero ("MONEY" as money); the trader's money becomes 0.
void TakeAll(CDVCharacter& hero, CDVInventoryObject& trader);
// Deletes every "MONEY" stack of the trader (the display of its money); how many.
int RemoveMoneyStacks(CDVInventoryObject& trader);

// The hero's grid: everything but stacks of one equipped piece, "RUNE_END",
// quest items not for sale and "TUNC_TATOO".
std::vector<CDVItem*> HeroList(const CDVCharacter& hero);
// The trader's grid: every stack not equipped.
std::vector<CDVItem*> TraderList(const CDVInventoryObject& trader);

}  // namespace shop

class CDVShopMenu;

// A grid of the shop: its buttons sell ("my_shop_inventory") or buy
// ("his_shop_inventory") their item when pressed.
class CDVShopInventory : public CDVInventory {
public:
    using CDVInventory::CDVInventory;

    void SetItems(const std::vector<CDVItem*>& items) override;
    // Focusing a cell makes this grid the shop's active side; the other grid
    // loses its focus.
    bool SetFocus(int index) override;

    CDVShopMenu* owner = nullptr;  // set by the shop's Init
};

// The trading screen between the hero and a trader or a container: the
// hero's items on the left, the trader's on the right.
class CDVShopMenu : public CDVMainInventoryMenu {
public:
    static constexpr int kCells = 5 * 3;  // the visible cells of a grid
    static constexpr int kColumns = 5;
    static constexpr int kTabKey = 15;

    CDVShopMenu();
    ~CDVShopMenu() override;

    // The two grids, the money and price texts, the portraits, the take-all
    // button and the two description panels.
    int Init() override;
    // The hero's and the trader's grids anew and the hero's money.
    void Refresh() override;
    // The back keys close the shop; Tab, and the left and right keys at the
    // grids' inner edges, move the keys to the other grid.
    void Update(int originX, int originY) override;
    // The screen, the circle over the active side's portrait, the take-all button on top.
    void Render(int originX, int originY) override;
    // Posts "CloseShopMenu".
    void OnBack() override;
    // Both panels.
    void ClearDescription() override;
    // "SellItem" and "BuyItem" of the grids' buttons (an item that left its
    // owner meanwhile is left alone and the grids are refreshed); the focused
    // item described with its price.
    void HandleMessage(CMessage* message) override;
    // Everything of the trader to the hero.
    void TakeAll();
    // A new trader (null when the shop closes): the display stacks of the
    // trader's money leave the old trader's inventory.
    void SetTrader(CDVInventoryObject* newTrader);
    int GetActiveSide() const override { return activeSubMenu; }
    // The shop opens: a container (no prices) shows the take-all button; the
    // keys start on the trader's grid when it holds anything.
    void StartTrading(bool buyAndSell);
    // The portraits of the hero (its level's round portrait) and the trader.
    void SetPortraits();

    TObjectRef<CDVInventoryObject> trader;  // not owned; null once deleted
    CDVShopInventory* heroGrid = nullptr;   // set by Init; the window owns them
    CDVShopInventory* traderGrid = nullptr;
    // The layout's static objects 0 to 5 and its first button (null when the
    // layout has fewer).
    CStaticObject* moneyText = nullptr;
    CStaticObject* priceText = nullptr;
    CStaticObject* heroPortrait = nullptr;
    CStaticObject* traderPortrait = nullptr;
    CStaticObject* caption = nullptr;
    CStaticObject* priceLabel = nullptr;
    CDynamicObject* takeAllButton = nullptr;
    // The trader's panel on the right.
    CDV3DButton* traderPreview = nullptr;
    std::vector<CStaticObject*> traderDescriptionLines;
    // Drawn over the active side's portrait.
    CTexture activeCircle{"kruzok_active"};
    // What the last trade did.
    shop::ETrade lastTrade = shop::ETrade::kDone;

    // The texts at their scales: the money and the price larger, the labels smaller.
    void SetTextScale(std::pair<double, double> value) override;

private:
    // The focused item in the panel of its side, with its price.
    void Describe(const CCurrentItemMessage& message);
};

// The game's screen slot for the shop.
class CShopScreen : public TWindowScreen<CDVShopMenu, IGameShop>, public IItemWindowScreen {
public:
    CDVMainInventoryMenu& ItemWindow() override { return window; }
    // The trader loads its portrait; both portraits are shown.
    void SetTrader(IGameInventory* trader) override;
    void ShowBuyAndSell(bool buyAndSell) override { window.StartTrading(buyAndSell); }
    void TakeAll() override { window.TakeAll(); }
    // Both grids anew.
    void RefreshItems() override { window.Refresh(); }
    // The shop has no pages, and keeps no selection from one opening to the
    // next: ShowBuyAndSell chooses the side the keys start on each time.
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}
};
