/*
 * Runs trading between the hero and a trader, whether a shop or a container to loot. The shop
 * functions perform each trade on pointers that the message carried, and report the outcome as an
 * ETrade. CDVShopMenu holds two CDVShopInventory grids, one per side. Their buttons post
 * "SellItem" or "BuyItem", which HandleMessage turns into a trade followed by Refresh, rebuilding
 * both lists. activeSubMenu records which side has focus: 0 is the hero, 1 is the trader. Focus,
 * descriptions, the price and the portrait ring all follow it. Changing the trader, or destroying
 * the menu, strips the old trader's money stacks.
 */
#include "Game/screens/ShopMenu.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/ItemButton.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"

namespace shop {

namespace {

constexpr const char* kMoneyId = "MONEY";

// The hero's stacks that the shop leaves out of the trade.
bool Unsellable(const CDVCharacter& hero, CDVMultipleItem* stack) {
    // Left out are equipped stacks, the two named ids, and adventure items that are not marked
    // sellable.
    return hero.IsEquipped(stack) || stack->id == "RUNE_END" || stack->id == "TUNC_TATOO" ||
           (stack->type == kItemAdventure && !stack->sellable);
}

void NotEnoughMoney() {
    // Without gMenuBase, the key itself is shown as the text.
    if (gGame) gGame->ShowConsoleText(gMenuBase ? gMenuBase->GetText("__NOT_ENOUGH_MONEY") : "__NOT_ENOUGH_MONEY");
}

}  // namespace

// Returns the stack only if it is still one of owner's own stacks, compared by pointer, so a stale
// pointer from a posted message is caught before anything uses it; null gives null.
CDVMultipleItem* OwnStack(const CDVInventoryObject& owner, const CDVItem* stack) {
    if (!stack) return nullptr;
    const auto& items = owner.GetItemList();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& own) { return own.get() == stack; });
    return at == items.end() ? nullptr : at->get();
}

ETrade Sell(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack) {
    CDVMultipleItem* own = OwnStack(hero, stack);
    if (!own) return ETrade::kGone;
    // A trader with id "lebka" refuses every sale, in the same way as an unsellable stack.
    if (trader.id == "lebka" || Unsellable(hero, own)) return ETrade::kRefused;
    trader.Buy(own, &hero);
    return ETrade::kDone;
}

ETrade BuyFrom(CDVCharacter& hero, CDVInventoryObject& trader, const CDVItem* stack) {
    CDVMultipleItem* own = OwnStack(trader, stack);
    if (!own) return ETrade::kGone;
    // A money stack is taken rather than bought: the hero gains its count, and the trader loses
    // the stack and any money.
    if (own->id == kMoneyId) {
        PlayCoinSound();
        hero.AddMoney(own->count);
        trader.DeleteItemStack(own);
        trader.money = 0;
        return ETrade::kDone;
    }
    // A negative price can never be bought. For example, a price of 30 against 25 money reports
    // kNotEnoughMoney and shows the console text.
    if (own->currentPrice < 0 || hero.money < own->currentPrice) {
        NotEnoughMoney();
        return ETrade::kNotEnoughMoney;
    }
    hero.Buy(own, &trader);
    return ETrade::kDone;
}

void TakeAll(CDVCharacter& hero, CDVInventoryObject& trader) {
    trader.MoveAllTo(&hero);
    // Zeroing the trader's money after moving its stacks keeps a looted container from still
    // holding money.
    trader.money = 0;
}

int RemoveMoneyStacks(CDVInventoryObject& trader) {
    int removed = 0;
    // GetItem is asked again after each deletion, so every money stack goes; the count of removals
    // is returned.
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

namespace {

constexpr const char* kHeroGridName = "my_shop_inventory";
constexpr const char* kTraderGridName = "his_shop_inventory";

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr; }

bool ShopOpen() { return gGame && gGame->IsScreenOpen(kScreenShop); }

// A description panel: the preview and nine lines, the last three on one row
// (the weapon's kind right-aligned before the numbers).
struct TPanelLayout {
    POINT preview;
    int lineX;
    POINT numbers[3];
};
// The trader's panel mirrors the hero's, offset to the right half of the screen.
constexpr TPanelLayout kHeroPanel{{74, 570}, 163, {{238, 655}, {305, 655}, {150, 655}}};
constexpr TPanelLayout kTraderPanel{{624, 569}, 713, {{785, 655}, {850, 655}, {690, 655}}};
constexpr int kLineY = 535, kLineStep = 24, kLineCount = 9;

void BuildPanel(CWindow& window, const TPanelLayout& layout, CDV3DButton*& preview,
                std::vector<CStaticObject*>& lines) {
    preview = window.AddStatic(
        std::make_unique<CDV3DButton>(nullptr, layout.preview.x, layout.preview.y, nullptr, 0, nullptr));
    preview->showCount = false;
    for (int i = 0; i < kLineCount; ++i)
        lines.push_back(window.AddStatic(std::make_unique<CStaticObject>("", layout.lineX, kLineY + kLineStep * i, 0)));
    for (int i = 0; i < 3; ++i) lines[size_t(6 + i)]->SetPosition(layout.numbers[i].x, layout.numbers[i].y);
    lines[8]->text.rightAligned = true;
}

void HideObject(CStaticObject* object, bool hidden) {
    if (object) object->hidden = hidden;
}

void SetObjectText(CStaticObject* object, const std::string& text) {
    if (object) object->SetText(text);
}

}  // namespace

void CDVShopInventory::SetItems(const std::vector<CDVItem*>& items) {
    CDVInventory::SetItems(items);
    // The grid's name picks the command: the hero's grid sells, any other grid buys.
    const char* command = name == kHeroGridName ? "SellItem" : "BuyItem";
    for (CDynamicObject* button : addedDynamics) {
        auto* item = dynamic_cast<CDV3DButton*>(button);
        button->ClearPressMessages();
        // Each button's old press messages are replaced by one trade message carrying the stack.
        // The stack is null when the button is not a CDV3DButton or its item is not a
        // CDVMultipleItem.
        button->AddPressMessage(std::make_unique<CPMessage<CDVMultipleItem>>(
            command, item ? dynamic_cast<CDVMultipleItem*>(item->GetItem()) : nullptr));
    }
}

bool CDVShopInventory::SetFocus(int index) {
    // Focusing a cell on the other side makes that side active and clears the old side's focus.
    // Index -1 changes nothing.
    if (index != -1 && owner) {
        const bool hero = name == kHeroGridName;
        const int side = hero ? 0 : 1;
        if (owner->activeSubMenu != side) {
            owner->activeSubMenu = side;
            if (CDVShopInventory* other = hero ? owner->traderGrid : owner->heroGrid) other->ClearFocus();
        }
    }
    return CDVInventory::SetFocus(index);
}

CDVShopMenu::CDVShopMenu() : CDVMainInventoryMenu("shop_menu.mnu") {}

CDVShopMenu::~CDVShopMenu() { SetTrader(nullptr); }

int CDVShopMenu::Init() {
    // The grids are created only on the first Init; later Init calls reuse them.
    if (!heroGrid) {
        heroGrid = AddWindow(std::make_unique<CDVShopInventory>("my_shop_inventory.mnu"));
        traderGrid = AddWindow(std::make_unique<CDVShopInventory>("his_shop_inventory.mnu"));
        heroGrid->scrollBar.position = POINT{470, 222};
        traderGrid->scrollBar.position = POINT{528, 228};
        heroGrid->itemOriginX = 36;
        traderGrid->itemOriginX = 584;
        heroGrid->itemOriginY = traderGrid->itemOriginY = 221;
        for (CDVShopInventory* grid : {heroGrid, traderGrid}) {
            grid->owner = this;
            // drawHiddenChildren is set so both grids are also drawn.
            grid->visible = true;  // both take the mouse, whichever side is active
        }
        drawHiddenChildren = true;
    }
    const int result = CWindow::Init();
    // The scroll bar heights are set after CWindow::Init has read the layout.
    heroGrid->scrollBar.height = 215;
    traderGrid->scrollBar.height = 220;

    auto layoutStatic = [this](int i) {
        // Returns static i only if the layout declared at least i+1 statics and the list actually
        // holds it; otherwise it returns null.
        return layoutStatics > i && int(statics.size()) > i ? statics[size_t(i)] : nullptr;
    };
    moneyText = layoutStatic(0);
    priceText = layoutStatic(1);
    // If priceText exists, static 0 exists too, so moneyText is non-null inside this loop.
    if (priceText)
        for (CStaticObject* text : {moneyText, priceText}) {
            text->text.rightAligned = true;
            text->text.maxWidth = 60;
        }
    // Each pair is taken only when the layout supplies both of its members; the portraits and the
    // caption with its label are otherwise left null.
    heroPortrait = layoutStatic(3) ? layoutStatic(2) : nullptr;
    traderPortrait = heroPortrait ? layoutStatic(3) : nullptr;
    caption = layoutStatic(5) ? layoutStatic(4) : nullptr;
    priceLabel = caption ? layoutStatic(5) : nullptr;
    takeAllButton = layoutDynamics > 0 && !dynamics.empty() ? dynamics.front() : nullptr;
    if (!takeAllButton && gLog) gLog->Log("velka chyba v shopmenu\n");

    // The two description panels are built once. Only the statics added here are initialised, so
    // CWindow::Init's statics are not initialised twice.
    if (!preview) {
        const size_t firstNew = statics.size();
        BuildPanel(*this, kHeroPanel, preview, descriptionLines);
        BuildPanel(*this, kTraderPanel, traderPreview, traderDescriptionLines);
        for (size_t i = firstNew; i < statics.size(); ++i) statics[i]->Init();
    }
    preview->SetState(CDynamicObject::pressed);
    traderPreview->SetState(CDynamicObject::pressed);
    for (CWindow* child : windows) child->ClearFocus();
    SetTextScale(textScale);
    if (activeCircle.GetMaterial() == 0) activeCircle.Load();
    SetObjectText(priceText, "");
    HideObject(priceLabel, true);
    // Every Init starts on the hero's side, with no focus and no price shown.
    activeSubMenu = 0;
    return result;
}

void CDVShopMenu::SetTextScale(std::pair<double, double> value) {
    CDVMainInventoryMenu::SetTextScale(value);
    // These fixed scales override whatever scale the base class gave these four texts.
    for (CStaticObject* text : {moneyText, priceText})
        if (text) text->SetTextScale({1.4, 1.4});
    for (CStaticObject* text : {caption, priceLabel})
        if (text) text->SetTextScale({0.9, 0.9});
}

void CDVShopMenu::SetTrader(CDVInventoryObject* newTrader) {
    // A trader deleted meanwhile (the loot of a fight) is not looked at.
    if (CDVInventoryObject* old = trader.Get(); old && old != newTrader) shop::RemoveMoneyStacks(*old);
    trader = newTrader;
}

void CDVShopMenu::SetPortraits() {
    if (CDVCharacter* hero = Hero(); hero && heroPortrait && !gInventoryPortraits.empty()) {
        // The level is clamped to the list. For example, with four portraits, level 7 picks the
        // last one and -2 picks the first.
        const int level = std::clamp(hero->GetPortraitLevel(), 0, int(gInventoryPortraits.size()) - 1);
        heroPortrait->texture = *std::next(gInventoryPortraits.begin(), level);
    }
    if (CDVInventoryObject* seller = trader.Get(); seller && traderPortrait) traderPortrait->texture = seller->portrait;
}

void CDVShopMenu::StartTrading(bool buyAndSell) {
    HideObject(priceLabel, true);
    if (takeAllButton) {
        // True means buying and selling, so take-all is hidden and disabled; otherwise it is a
        // container and take-all is offered.
        if (buyAndSell) {
            takeAllButton->Disable();
            takeAllButton->Hide();
        } else {
            takeAllButton->Enable();
            takeAllButton->Show();
        }
    }
    if (!heroGrid || !traderGrid) return;
    heroGrid->firstRow = traderGrid->firstRow = 0;
    // Focus starts on the trader's first cell, or on the hero's when the trader has nothing.
    if (!traderGrid->dynamics.empty()) {
        traderGrid->SetFocus(0);
    } else {
        traderGrid->ClearFocus();
        activeSubMenu = 0;
        heroGrid->SetFocus(0);
    }
}

void CDVShopMenu::Refresh() {
    ClearDescription();
    CDVCharacter* hero = Hero();
    // Both lists are rebuilt from scratch, which drops any stacks traded since the last call.
    if (heroGrid) heroGrid->SetItems(hero ? shop::HeroList(*hero) : std::vector<CDVItem*>());
    SetObjectText(moneyText, std::to_string(hero ? hero->money : 0));
    CDVInventoryObject* seller = trader.Get();
    if (traderGrid) traderGrid->SetItems(seller ? shop::TraderList(*seller) : std::vector<CDVItem*>());
    SetTextScale(textScale);
}

void CDVShopMenu::ClearDescription() {
    CDVMainInventoryMenu::ClearDescription();
    if (traderPreview) traderPreview->SetItem(nullptr);
    for (CStaticObject* line : traderDescriptionLines)
        if (line) line->SetText("");
}

void CDVShopMenu::HandleMessage(CMessage* message) {
    CDVMainInventoryMenu::HandleMessage(message);
    if (auto* window = dynamic_cast<CWindowMessage*>(message)) {
        if (window->name == "Return" && window->windowName == name) {
            ClearDescription();
            SetObjectText(priceText, "");
            HideObject(priceLabel, true);
        }
        return;
    }
    if (auto* current = dynamic_cast<CCurrentItemMessage*>(message)) {
        if (current->name == "SetCurrentItem" && ShopOpen()) Describe(*current);
        return;
    }
    auto* trade = dynamic_cast<CPMessage<CDVMultipleItem>*>(message);
    // Character messages of the same item type are left to other handlers.
    if (!trade || dynamic_cast<CCharacterMessage<CDVMultipleItem>*>(message)) return;
    CDVCharacter* hero = Hero();
    if (trade->name != "SellItem" && trade->name != "BuyItem") {
        if (gLog) gLog->Log("undandled message: %s\n", trade->name.c_str());
        return;
    }
    CDVInventoryObject* seller = trader.Get();
    if (!hero || !seller) return;
    // A null item: the stack left its owner after the message was posted.
    if (trade->name == "SellItem") {
        lastTrade = shop::Sell(*hero, *seller, trade->Get());
        Refresh();
        // When selling empties the hero's grid, focus moves to the trader's side.
        if (heroGrid && traderGrid && heroGrid->dynamics.empty()) traderGrid->SetFocus(0);
    } else {
        lastTrade = shop::BuyFrom(*hero, *seller, trade->Get());
        // After a completed purchase the dispatcher runs before the grids are rebuilt.
        if (lastTrade == shop::ETrade::kDone) gMessageDispatcher.Dispatch();
        Refresh();
        if (heroGrid && traderGrid && traderGrid->dynamics.empty()) heroGrid->SetFocus(0);
    }
}

void CDVShopMenu::Describe(const CCurrentItemMessage& message) {
    SetTextScale(textScale);
    // A negative activeSubMenu means no side is active, so nothing is described.
    if (activeSubMenu < 0) return;
    HideObject(priceLabel, false);
    CDVItem* item = message.Get();
    ClearDescription();
    // With no trader, or a price multiplier of 0, no price is shown for either side.
    const bool free = !trader || trader->priceMultiplier == 0.0f;  // a container's goods cost nothing
    auto showPrice = [&] {
        SetObjectText(priceText, free || !item ? "" : std::to_string(item->currentPrice));
        HideObject(priceLabel, free || !item);
    };
    // Only a message from the active side's grid is described; any other hides the price.
    if (activeSubMenu == 0 && message.inventoryName == kHeroGridName) {
        ShowItemDescription(preview, item, &descriptionLines);
        showPrice();
    } else if (activeSubMenu == 1 && message.inventoryName == kTraderGridName) {
        ShowItemDescription(traderPreview, item, &traderDescriptionLines);
        // The hero's item of the same equipment slot beside it.
        CDVCharacter* hero = Hero();
        // The slot is checked against the range of hero->equipment before indexing it;
        // kNoEquipSlot fails the check.
        const int32_t slot = item && item->IsEquippable() ? item->GetEquipSlot() : kNoEquipSlot;
        if (hero && slot >= 0 && slot < kEquipSlotCount && hero->equipment[size_t(slot)])
            ShowItemDescription(preview, hero->equipment[size_t(slot)], &descriptionLines);
        showPrice();
    } else {
        SetObjectText(priceText, "");
        HideObject(priceLabel, true);
    }
}

void CDVShopMenu::TakeAll() {
    CDVCharacter* hero = Hero();
    if (CDVInventoryObject* seller = trader.Get(); hero && seller) shop::TakeAll(*hero, *seller);
    Refresh();
}

void CDVShopMenu::Update(int originX, int originY) {
    const KeyProfile& keys = MenuKeys();
    // Cancel or the menu key closes the shop and skips the rest of this frame's update.
    if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey())) {
        OnBack();
        return;
    }
    if (heroGrid && traderGrid) {
        const bool tab = JustPressed(kTabKey);
        const int heroCount = int(heroGrid->dynamics.size());
        const int traderCount = int(traderGrid->dynamics.size());
        if (activeSubMenu == 1) {
            const int at = traderGrid->focused;
            // Left on the first column, or Tab, jumps to the hero's side. For example, with 4
            // columns, trader cell 9 is row 2, so the hero's focus goes to cell 11, capped at
            // kCells-1 and at the hero's last stack.
            if ((JustPressed(keys.GetLeftKey()) && at >= 0 && at % kColumns == 0) || tab) {
                // The last cell of the same row on the hero's side.
                const int row = std::max(at, 0) / kColumns;
                if (heroCount > 0) {
                    heroGrid->firstRow = 0;
                    heroGrid->SetFocus(std::min({kColumns * (row + 1) - 1, kCells - 1, heroCount - 1}));
                }
                // Returning here skips CWindow::Update, so the grids get no update on the frame
                // focus jumps.
                return;
            }
        } else if (activeSubMenu == 0) {
            const int at = heroGrid->focused;
            // The hero's edge is the last column, or the last stack when the final row is short.
            const bool edge = at >= 0 && (at % kColumns == kColumns - 1 || at == heroCount - 1);
            if ((JustPressed(keys.GetRightKey()) && edge) || tab) {
                // The first cell of the same row on the trader's side.
                const int row = std::max(at, 0) / kColumns;
                if (traderCount > 0) {
                    traderGrid->firstRow = 0;
                    // For example, with 4 columns, hero cell 6 is row 1, so the trader's focus
                    // goes to cell 4, capped at the first cell of the last visible row and at the
                    // trader's last stack.
                    traderGrid->SetFocus(std::min({kColumns * row, kCells - kColumns, traderCount - 1}));
                }
                return;
            }
        }
    }
    CWindow::Update(originX, originY);
}

void CDVShopMenu::Render(int originX, int originY) {
    CDVMainInventoryMenu::Render(originX, originY);
    const int wx = originX + position.x, wy = originY + position.y;
    // The ring marks the active side's portrait; it is drawn relative to the window's own
    // position.
    CStaticObject* active = activeSubMenu == 0 ? heroPortrait : (activeSubMenu == 1 ? traderPortrait : nullptr);
    if (active) activeCircle.Render(wx + active->position.x, wy + active->position.y);
    // The take-all button is drawn after everything else in the menu.
    if (takeAllButton) takeAllButton->Render(wx, wy);
}

void CDVShopMenu::OnBack() {
    if (priceText) {
        priceText->SetText("");
        // priceText is initialised again after being emptied.
        priceText->Init();
    }
    HideObject(priceLabel, true);
    ClearDescription();
    // The shop only asks to be closed; closing is left to whoever handles "CloseShopMenu".
    PostMenuMessage(std::make_unique<CGameMessage>("CloseShopMenu"));
}

// ---- the game's screen slot --------------------------------------------------------------

void CShopScreen::SetTrader(IGameInventory* newTrader) {
    // A trader that is not a CDVInventoryObject becomes null, which the menu treats as no trader.
    auto* inventory = dynamic_cast<CDVInventoryObject*>(newTrader);
    // Portrait textures are loaded before SetPortraits reads the trader's portrait.
    if (inventory) inventory->LoadPortraitTextures();
    window.SetTrader(inventory);
    window.SetPortraits();
}
