#include "Game/screens/ShopMenu.h"

#include <algorithm>
#include <string>

#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/ItemButton.h"
#include "framework/Messages.h"

namespace shop {

namespace {

constexpr const char* kMoneyId = "MONEY";

// The hero's stacks that the shop leaves out of the trade.
bool Unsellable(const CDVCharacter& hero, CDVMultipleItem* stack) {
    return hero.IsEquipped(stack) || stack->id == "RUNE_END" || stack->id == "TUNC_TATOO" ||
           (stack->type == kItemAdventure && !stack->sellable);
}

void NotEnoughMoney() {
    if (gGame) gGame->ShowConsoleText(gMenuBase ? gMenuBase->GetText("__NOT_ENOUGH_MONEY") : "__NOT_ENOUGH_MONEY");
}

}  // namespace

CDVMultipleItem* OwnStack(const CDVInventoryObject& owner, const CDVItem* stack) {
    if (!stack) return nullptr;
    const auto& items = owner.GetItemList();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& own) { return own.get() == stack; });
    return at == items.end() ? nullptr : at->get();
}

ETrade Sell(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack) {
    CDVMultipleItem* own = OwnStack(hero, stack);
    if (!own) return ETrade::kGone;
    if (trader.id == "lebka" || Unsellable(hero, own)) return ETrade::kRefused;
    trader.Buy(own, &hero);
    return ETrade::kDone;
}

ETrade BuyFrom(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack) {
    CDVMultipleItem* own = OwnStack(trader, stack);
    if (!own) return ETrade::kGone;
    if (own->id == kMoneyId) {
        if (gPlayCoinSound) gPlayCoinSound();
        hero.AddMoney(own->count);
        trader.DeleteItemStack(own);
        trader.money = 0;
        return ETrade::kDone;
    }
    if (own->currentPrice < 0 || hero.money < own->currentPrice) {
        NotEnoughMoney();
        return ETrade::kNotEnoughMoney;
    }
    hero.Buy(own, &trader);
    return ETrade::kDone;
}

void TakeAll(CDVCharacter& hero, CDVInventoryObject& trader) {
    trader.MoveAllTo(&hero);
    trader.money = 0;
}

int RemoveMoneyStacks(CDVInventoryObject& trader) {
    int removed = 0;
    while (CDVMultipleItem* money = trader.GetItem(kMoneyId)) {
        trader.DeleteItemStack(money);
        ++removed;
    }
    return removed;
}

std::vector<CDVItem*> HeroList(const CDVCharacter& hero) {
    std::vector<CDVItem*> out;
    for (const auto& stack : hero.GetItemList())
        if (!Unsellable(hero, stack.get())) out.push_back(stack.get());
    return out;
}

std::vector<CDVItem*> TraderList(const CDVInventoryObject& trader) {
    std::vector<CDVItem*> out;
    for (const auto& stack : trader.GetItemList())
        if (!stack->equipped) out.push_back(stack.get());
    return out;
}

}  // namespace shop

// --- the screen ---------------------------------------------------------------------

void CDVShopInventory::SetItems(const std::vector<CDVItem*>& items) {
    CDVInventory::SetItems(items);
    const char* command = name == "my_shop_inventory" ? "SellItem" : "BuyItem";
    for (CDynamicObject* button : addedDynamics) {
        auto* item = dynamic_cast<CDV3DButton*>(button);
        button->ClearPressMessages();
        button->AddPressMessage(
            new CPMessage<CDVMultipleItem>(command, item ? dynamic_cast<CDVMultipleItem*>(item->GetItem()) : nullptr));
    }
}

CDVShopMenu::CDVShopMenu() : CDVMainInventoryMenu("shop_menu.mnu") { shop = this; }

CDVShopMenu::~CDVShopMenu() { SetTrader(nullptr); }

namespace {

CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero) : nullptr; }

}  // namespace

void CDVShopMenu::SetTrader(CDVInventoryObject* newTrader) {
    if (trader && trader != newTrader) shop::RemoveMoneyStacks(*trader);
    trader = newTrader;
}

void CDVShopMenu::Refresh() {
    ClearDescription();
    CDVCharacter* hero = Hero();
    if (heroGrid) heroGrid->SetItems(hero ? shop::HeroList(*hero) : std::vector<CDVItem*>());
    if (moneyText) moneyText->SetText(std::to_string(hero ? hero->money : 0));
    if (traderGrid) traderGrid->SetItems(trader ? shop::TraderList(*trader) : std::vector<CDVItem*>());
}

void CDVShopMenu::HandleMessage(CMessage* message) {
    CDVMainInventoryMenu::HandleMessage(message);
    auto* trade = dynamic_cast<CPMessage<CDVMultipleItem>*>(message);
    if (!trade || dynamic_cast<CCharacterMessage<CDVMultipleItem>*>(message)) return;
    CDVCharacter* hero = Hero();
    if (trade->name != "SellItem" && trade->name != "BuyItem") return;
    if (!hero || !trader) return;
    // A null item: the stack left its owner after the message was posted.
    if (trade->name == "SellItem") {
        lastTrade = shop::Sell(*hero, *trader, trade->Get());
        Refresh();
        if (heroGrid && traderGrid && heroGrid->dynamics.empty()) {
            activeSubMenu = 1;
            traderGrid->SetFocus(0);
        }
    } else {
        lastTrade = shop::BuyFrom(*hero, *trader, trade->Get());
        if (lastTrade == shop::ETrade::kDone) gMessageDispatcher.Dispatch();
        Refresh();
        if (heroGrid && traderGrid && traderGrid->dynamics.empty()) {
            activeSubMenu = 0;
            heroGrid->SetFocus(0);
        }
    }
}

void CDVShopMenu::TakeAll() {
    CDVCharacter* hero = Hero();
    if (hero && trader) shop::TakeAll(*hero, *trader);
    Refresh();
}
