/*
 * Runs the hero's inventory window: four tabs over seven child windows, a description panel, and
 * the screen slot the game drives it through. Init builds the children once, and each Refresh
 * sorts the hero's items into the grids by type and puts focus back on the first tab. Keys and
 * mouse moves change the focused tab, which loads its child through TabChild. The tabs' focus
 * messages and the screen's own window messages (ShowQuest, ShowEquipped, ShowDescription) switch
 * the journal and the equipment window. Item buttons report through SetCurrentItem messages, which
 * HandleMessage turns into the description panel.
 */
#include "Game/screens/InventoryScreen.h"

#include <memory>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/ItemButton.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// The description panel: the preview, and nine lines of which the last four
// share one row (the weapon's kind right-aligned before it).
constexpr int kPreviewX = 117, kPreviewY = 570;
constexpr int kLineX = 214, kLineY = 540, kLineStep = 24;
constexpr int kLineCount = 9;
constexpr int kNumbersY = 660;

// Takes the window's focus away without messages.
void NoFocus(CWindow& window) {
    // The focused object is only set back to normal; no unfocus messages are sent.
    if (window.HasFocusedObject()) window.dynamics[size_t(window.focused)]->SetState(CDynamicObject::normal);
    window.focused = -1;
}

}  // namespace

CDVMainInventory::CDVMainInventory() : CDVMainInventoryMenu("main_inventory.mnu") {}

std::unique_ptr<CWindowMessage> CDVMainInventory::ToSelf(const std::string& command, int number) {
    // Addressed to this window's own name, so HandleMessage below takes it as one of the screen's
    // commands.
    return std::make_unique<CWindowMessage>(command, number, name, "");
}

int CDVMainInventory::Init() {
    // The preview also marks the build as done: a later Init skips this block and keeps the
    // children already added.
    if (!preview) {
        preview = AddStatic(std::make_unique<CDV3DButton>(nullptr, kPreviewX, kPreviewY, nullptr, 0, nullptr));
        preview->showCount = false;
        // Held in the pressed state, and its count is hidden.
        preview->SetState(CDynamicObject::pressed);
        for (int i = 0; i < kLineCount; ++i)
            descriptionLines.push_back(
                AddStatic(std::make_unique<CStaticObject>("", kLineX, kLineY + kLineStep * i, 0)));
        descriptionLines[6]->SetPosition(290, kNumbersY);
        descriptionLines[7]->SetPosition(370, kNumbersY);
        descriptionLines[8]->SetPosition(194, kNumbersY);
        descriptionLines[8]->text.rightAligned = true;

        weapons = AddWindow(std::make_unique<CDVInventory>("weapons_inventory.mnu"));
        potions = AddWindow(std::make_unique<CDVInventory>("potions_inventory.mnu"));
        adventure = AddWindow(std::make_unique<CDVInventory>("adventure_items_inventory.mnu"));
        runes = AddWindow(std::make_unique<CDVRunsMenu>());
        stats = AddWindow(std::make_unique<CDVStats>());
        equipped = AddWindow(std::make_unique<CDVEquippedMenu>());
        quests = AddWindow(std::make_unique<CDVQuestMenu>());
        // The rune window and the journal get back-pointers to this window.
        runes->inventory = this;
        quests->tabs = this;
    }
    // The base Init runs after the children are added, so they are initialised with it.
    const int result = CDVMainInventoryMenu::Init();
    stats->HideDynamics();
    // Wiring is tried again on each Init until it has succeeded.
    if (!tabsWired) WireTabs();
    shownWindow = kWeapons;
    // No child starts with a focused entry, so the keys begin on the tabs.
    for (CWindow* child : windows) NoFocus(*child);
    return result;
}

void CDVMainInventory::WireTabs() {
    // True only when the last tab exists; otherwise the next Init wires again.
    tabsWired = IsTab(kTabCount - 1);

    // The tabs show their child; the last one swaps the equipment for the journal.
    const struct {
        int shows;
        std::vector<const char*> focus, unfocus;
    } tabs[kTabCount] = {
        {kWeapons, {"HideQuest"}, {}},
        {kPotions, {"HideQuest"}, {}},
        {kRunes, {"HideQuest"}, {}},
        {kAdventure, {"ShowQuest", "HideEquipped"}, {"ShowEquipped", "HideQuest"}},
    };
    // Each tab first shows its child and then sends its extra focus commands; only the adventure
    // tab has unfocus commands, which bring the equipment window back.
    for (int tab = 0; IsTab(tab); ++tab) {
        CDynamicObject* object = dynamics[size_t(tab)];
        object->focusMessages.emplace_back(ToSelf("ShowWindow", tabs[tab].shows));
        for (const char* command : tabs[tab].focus) object->focusMessages.emplace_back(ToSelf(command));
        for (const char* command : tabs[tab].unfocus) object->unfocusMessages.emplace_back(ToSelf(command));
    }
}

void CDVMainInventory::SortHeroItems() {
    // With no game, or a hero that is not a CDVCharacter, the grids are left as they are.
    auto* hero = gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr;
    if (!hero) return;
    std::vector<CDVItem*> items;
    for (const std::unique_ptr<CDVMultipleItem>& stack : hero->GetItemList()) items.push_back(stack.get());
    SortItems(items);
}

void CDVMainInventory::SortItems(const std::vector<CDVItem*>& items) {
    // The described item may move or vanish once the grids are refilled.
    ClearDescription();
    std::vector<CDVItem*> lists[4];  // weapons, potions, adventure, runes
    for (CDVItem* item : items) {
        if (!item) continue;
        const int type = item->GetItemType();
        // Each item goes into one list by its type; null items and items matching none of these
        // tests are shown in no grid.
        if (type == kItemRune)
            lists[kRunes].push_back(item);
        else if (type == kItemAdventure)
            lists[kAdventure].push_back(item);
        else if (type == kItemBottle)
            lists[kPotions].push_back(item);
        else if (type == kItemArmour || type >= kItemBelt)
            lists[kWeapons].push_back(item);
    }
    // This array follows the EChild order, so lists[i] fills child i; a missing grid is skipped.
    CDVInventory* grids[4] = {weapons, potions, adventure, runes};
    for (int i = 0; i < 4; ++i)
        if (grids[i]) grids[i]->SetItems(lists[i]);
    // New item buttons take the window's current text scale.
    SetTextScale(textScale);
}

void CDVMainInventory::Refresh() {
    SortHeroItems();
    if (equipped) equipped->Refresh();
    SetFocus(0);
    // Posted, not applied: the equipment window shows and the journal hides only when the messages
    // are dispatched.
    PostMenuMessage(ToSelf("ShowEquipped"));
    PostMenuMessage(ToSelf("HideQuest"));
    SetTextScale(textScale);
    CWindow::Refresh();
}

void CDVMainInventory::SelectTab(int tab) {
    // Any open panel is left without its OnBack being called.
    activeSubMenu = -1;
    // Quietly: the refresh before has played the focus sound.
    if (IsTab(tab)) SetFocusQuiet(tab);
}

void CDVMainInventory::ResetSelection() {
    if (!HasActiveSubMenu()) return;
    // Only the panel's selected entry is cleared; the panel is otherwise left as it was.
    windows[size_t(activeSubMenu)]->ClearFocus();
    // As on "Return": the tab that opened the panel is no longer held pressed.
    if (HasFocusedObject() && dynamics[size_t(focused)]->GetState() == CDynamicObject::pressed)
        dynamics[size_t(focused)]->SetState(CDynamicObject::focused);
    activeSubMenu = -1;
}

void CDVMainInventory::LoadSubMenu(int index) {
    // Any other panel puts placed runes back and shows the description again; the rune panel keeps
    // them.
    if (index != kRunes) {
        if (runes) runes->ReturnAllRunes();
        descriptionVisible = true;
        ClearDescription();
    }
    // A panel with nothing in it (no item of its kind) is shown by its tab,
    // not entered: there is nothing in it to choose.
    const bool empty = index >= 0 && index < int(windows.size()) && windows[size_t(index)]->dynamics.empty();
    if (!empty) CWindow::LoadSubMenu(index);
    // For indices in the tab range the game script is told, through TabChild: index 2 calls
    // __LoadInventorySubMenu3 and index 3 calls __LoadInventorySubMenu2. This runs even when an
    // empty panel was not entered.
    if (index >= 0 && index < kTabCount && gGame)
        gGame->CallGameFunction("__LoadInventorySubMenu" + std::to_string(TabChild(index)));
}

void CDVMainInventory::Update(int originX, int originY) {
    // Tab hit areas are forced to kTabHitSize square each frame, over whatever the layout set.
    for (int tab = 0; IsTab(tab); ++tab) {
        dynamics[size_t(tab)]->width = kTabHitSize;
        dynamics[size_t(tab)]->height = kTabHitSize;
    }
    // The bound inventory key closes through the game and skips the rest of the update.
    if (JustPressed(BoundKey(CProfiles::kInventory))) {
        if (gGame) gGame->CloseInventory();
        return;
    }
    // The menu key (Esc) leaves the screen from a grid or the journal too,
    // not a level at a time; the other back key steps back to the tabs.
    if (HasActiveSubMenu() && JustPressed(MenuKeys().GetMenuKey())) {
        ResetSelection();
        OnBack();
        return;
    }
    if (!HasActiveSubMenu()) {
        const KeyProfile& keys = MenuKeys();
        if (JustPressed(keys.GetLeftKey())) {
            // Left stops at the first tab; from the journal entry (focused == kTabCount) it goes
            // back to the last tab.
            if (focused == 0) return;
            if (IsTab(focused - 1)) SetFocus(focused - 1);
        }
        if (JustPressed(keys.GetRightKey())) {
            if (focused == kTabCount) return;
            // Right past the last tab enters the journal only if it has entries: the tab is
            // un-highlighted, focus moves to index kTabCount, and LoadSubMenu for kQuests is
            // posted to this window.
            if (focused == kTabCount - 1) {
                if (!quests || quests->dynamics.empty()) return;
                dynamics[size_t(focused)]->SetState(CDynamicObject::normal);
                focused = kTabCount;
                PostMenuMessage(ToSelf("LoadSubMenu", kQuests));
            } else if (IsTab(focused + 1)) {
                SetFocus(focused + 1);
            }
        }
        if (JustPressed(keys.GetDownKey())) {
            // Down presses the focused tab and dispatches at once, so its panel opens this frame;
            // the base update is skipped.
            PressFocused();
            gMessageDispatcher.Dispatch();
            return;
        }
    }
    CWindow::Update(originX, originY);
}

void CDVMainInventory::OnMouseMove(const POINT& position) {
    if (!buttonDown) {
        // Hovering a tab while no button is held focuses it and loads its child; a disabled tab,
        // or the one already focused, is ignored.
        const int hit = HitTestObjects(Relative(position), 0);
        if (IsTab(hit) && hit != focused && !dynamics[size_t(hit)]->IsDisabled()) {
            SetFocus(hit);
            LoadSubMenu(TabChild(hit));
        }
    }
    CDVMainInventoryMenu::OnMouseMove(position);
}

void CDVMainInventory::OnWheel(bool up) {
    const int focusedChild = IsTab(focused) ? TabChild(focused) : -1;
    bool scrolled = false;
    for (size_t i = 0; i < windows.size(); ++i) {
        CWindow* child = windows[i];
        // Every child with entries gets the wheel if it is visible or belongs to the focused tab,
        // except the selected panel, which gets it only when no other child scrolled.
        if (child->dynamics.empty() || int(i) == activeSubMenu) continue;
        if (!child->visible && int(i) != focusedChild) continue;
        child->OnWheel(up);
        scrolled = true;
    }
    if (!scrolled && HasActiveSubMenu()) windows[size_t(activeSubMenu)]->OnWheel(up);
}

void CDVMainInventory::Render(int originX, int originY) {
    // Without a drag from the equipment window the normal render order is kept.
    if (!equipped || !equipped->buttonDown) {
        CDVMainInventoryMenu::Render(originX, originY);
        return;
    }
    // An item dragged out of the equipment window is drawn above everything.
    const bool shown = equipped->visible;
    // The equipment window is hidden for the base render and drawn after it, so its dragged item
    // lies over the grids; its visibility is restored in between.
    equipped->visible = false;
    CDVMainInventoryMenu::Render(originX, originY);
    equipped->visible = shown;
    if (shown) equipped->Render(originX + position.x, originY + position.y);
}

void CDVMainInventory::HandleMessage(CMessage* message) {
    if (auto* m = dynamic_cast<CWindowMessage*>(message)) {
        // Window messages meant for other windows stop here and are not passed to the base.
        if (m->windowName != name) return;
        // The screen's own commands; the rest are the window's.
        const std::string& command = m->name;
        if (command == "ShowQuest" || command == "HideQuest") {
            if (quests) quests->visible = command == "ShowQuest";
        } else if (command == "ShowEquipped" || command == "HideEquipped") {
            if (equipped) equipped->visible = command == "ShowEquipped";
        } else if (command == "ShowDescription") {
            ShowText(m->text);
        } else {
            // The shown child is remembered, to see whether the base handler switched it.
            const int shown = shownWindow;
            CDVMainInventoryMenu::HandleMessage(message);
            // Another tab's grid shown (the keys move over the tabs): the item
            // described is no longer on the screen, as when the mouse loads it.
            if (command == "Return" || (command == "ShowWindow" && shownWindow != shown)) ClearDescription();
        }
        return;
    }
    if (auto* m = dynamic_cast<CCurrentItemMessage*>(message)) {
        // Only SetCurrentItem with a live item is described; a message whose item is gone carries
        // null and is ignored.
        CDVItem* item = m->name == "SetCurrentItem" ? m->Get() : nullptr;
        if (!item) return;
        ClearDescription();
        ShowItemDescription(preview, item, &descriptionLines);
    }
}

void CDVMainInventory::OnBack() {
    // The item in the weapon slot, or null when there is no equipment window or it has too few
    // slots.
    CDVItem* weapon = equipped && equipped->slotButtons.size() > size_t(kEquipSlotWeapon)
                          ? equipped->slotButtons[size_t(kEquipSlotWeapon)]->GetItem()
                          : nullptr;
    // Both are posted in this order, so the hand item is set before the game closes the inventory.
    PostMenuMessage(std::make_unique<CCharacterMessage<CDVItem>>("SetHandItem", weapon));
    PostMenuMessage(std::make_unique<CGameMessage>("CloseInventory"));
    Return();
}

// ---- the game's screen slot --------------------------------------------------------------

void CMainInventoryScreen::RefreshItems() {
    // Unlike Refresh, this leaves focus, the tabs, and the journal and equipment visibility alone.
    window.SortHeroItems();
    if (window.equipped) window.equipped->Refresh();
    if (window.stats) window.stats->Refresh();
}

void CMainInventoryScreen::ReturnPlacedRunes() {
    // With no rune placed nothing changes, so the description state is kept.
    if (!window.runes || window.runes->PlacedCount() == 0) return;
    window.runes->ReturnAllRunes();
    window.descriptionVisible = true;
    window.ClearDescription();
}

void CMainInventoryScreen::DropPlacedRunes() {
    if (window.runes) window.runes->DropAllRunes();
}

void CMainInventoryScreen::Init() {
    // Marked initialised before the window's Init runs.
    initialised = true;
    window.Init();
}

void CMainInventoryScreen::HandleMouse(int32_t message, int32_t x, int32_t y) {
    // The message code and the point are passed to the window unchanged.
    window.OnMouse(UINT(message), POINT{x, y});
}
