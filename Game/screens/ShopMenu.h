#pragma once

#include <vector>

#include "Game/screens/ItemDescription.h"
#include "Game/screens/ItemGrid.h"

class CDVCharacter;
class CDVInventoryObject;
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

// A grid of the shop: its buttons sell ("my_shop_inventory") or buy
// ("his_shop_inventory") their item when pressed.
class CDVShopInventory : public CDVInventory {
public:
    using CDVInventory::CDVInventory;

    void SetItems(const std::vector<CDVItem*>& items) override;
};

// The trading screen between the hero and a trader or a container: the
// hero's items on the left, the trader's on the right.
class CDVShopMenu : public CDVMainInventoryMenu {
public:
    CDVShopMenu();
    ~CDVShopMenu() override;

    // The hero's and the trader's grids anew and the hero's money.
    void Refresh() override;
    // "SellItem" and "BuyItem" of the grids' buttons; an item that left its
    // owner meanwhile is left alone and the grids are refreshed.
    void HandleMessage(CMessage* message) override;
    // Everything of the trader to the hero.
    void TakeAll();
    // A new trader (null when the shop closes): the display stacks of the
    // trader's money leave the old trader's inventory.
    void SetTrader(CDVInventoryObject* newTrader);
    int GetActiveSide() const override { return activeSubMenu; }

    CDVInventoryObject* trader = nullptr;  // not owned
    CDVShopInventory* heroGrid = nullptr;  // set by Init; the window owns them
    CDVShopInventory* traderGrid = nullptr;
    CStaticObject* moneyText = nullptr;
    // What the last trade did.
    shop::ETrade lastTrade = shop::ETrade::kDone;
};
