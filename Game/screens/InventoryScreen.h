#pragma once

#include <array>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/screens/EquipmentWindow.h"
#include "Game/screens/ItemDescription.h"
#include "Game/screens/ItemGrid.h"
#include "Game/screens/PerkLists.h"
#include "Game/screens/RuneWindow.h"
#include "Game/screens/StatsPanel.h"

class CDVItem;
class CWindowMessage;

// The hero's inventory ("main_inventory.mnu"): four tabs (weapons, potions,
// runes, adventure items with the quest journal) over seven child windows,
// the description panel below, the equipment window or the journal beside.
class CDVMainInventory : public CDVMainInventoryMenu {
public:
    // The child windows in the order they are added.
    enum EChild { kWeapons, kPotions, kAdventure, kRunes, kStats, kEquipped, kQuests, kChildCount };
    static constexpr int kTabCount = 4;
    static constexpr int kTabHitSize = 99;

    CDVMainInventory();

    int Init() override;
    void Refresh() override;
    void Render(int originX, int originY) override;
    void Update(int originX, int originY) override;
    void OnBack() override;
    void LoadSubMenu(int index) override;
    void HandleMessage(CMessage* message) override;
    void OnMouseMove(const POINT& position) override;
    void OnWheel(bool up) override;

    // What the item buttons ask.
    CDVEquippedMenu* GetShownEquipment() override { return equipped && equipped->visible ? equipped : nullptr; }
    bool ShowsPlacedRunes() const override { return runes && activeSubMenu == kRunes && runes->PlacedCount() > 0; }

    // Sorts the items over the three grids and the rune window by type.
    virtual void SortItems(const std::vector<CDVItem*>& items);
    // SortItems with the hero's items (nothing without a hero).
    void SortHeroItems();
    // That tab focused (its child shown) with no panel selected: the keys go
    // to the tabs again.
    void SelectTab(int tab);
    // The selected panel forgets its selected entry and is left, its tab
    // focused again; with none selected there is nothing to forget.
    void ResetSelection();

    // Tab 2 shows child 3 and tab 3 child 2; the other way round too.
    static int TabChild(int tab) { return tab == 2 ? 3 : (tab == 3 ? 2 : tab); }

    CDVInventory* weapons = nullptr;  // the children; the window owns them
    CDVInventory* potions = nullptr;
    CDVInventory* adventure = nullptr;
    CDVRunsMenu* runes = nullptr;
    CDVStats* stats = nullptr;
    CDVEquippedMenu* equipped = nullptr;
    CDVQuestMenu* quests = nullptr;

private:
    // The tabs' focus and unfocus messages, added once.
    void WireTabs();
    std::unique_ptr<CWindowMessage> ToSelf(const std::string& command, int number = 0);
    bool IsTab(int index) const { return index >= 0 && index < kTabCount && index < int(dynamics.size()); }

    bool tabsWired = false;
};

// The game's screen slot for the main inventory.
class CMainInventoryScreen : public IGameInventoryScreen, public IItemWindowScreen {
public:
    void Init() override;
    void Refresh() override { window.Refresh(); }
    // The grids, the equipment and the statistics anew; the tabs stay.
    void RefreshItems() override;
    void Render(int32_t x, int32_t y) override { window.Render(x, y); }
    void Update() override { window.Update(0, 0); }
    void HandleMouse(int32_t message, int32_t x, int32_t y) override;
    void OnMouseWheel(bool up) override { window.OnWheel(up); }
    // The tab of that number, no panel selected.
    void SelectPage(int32_t page) override { window.SelectTab(page); }
    void ResetSelection() override { window.ResetSelection(); }
    void ReturnPlacedRunes() override;
    void DropPlacedRunes() override;

    CDVMainInventory& Window() { return window; }
    CDVMainInventoryMenu& ItemWindow() override { return window; }

private:
    CDVMainInventory window;
};
