#pragma once

#include <vector>

#include "tools/demodata/InventoryData.h"

// The main inventory screen's data beyond its item windows: the tabs with
// their press messages, the rune window and the quest journal.
namespace inventoryscreendata {

// Where the windows lie on the screen.
constexpr int kTabX = 100, kTabY = 20, kTabStep = 110;  // tab i at (kTabX + kTabStep x i, kTabY), 99 x 40
constexpr int kQuestX = 600, kQuestY = 100;             // the journal's corner

// "main_inventory.mnu" (four tabs "tab0" to "tab3" of the item windows'
// picture "inventory_tab", each loading its child window when pressed; it
// replaces the item windows' one), "runs_inventory.mnu" (window "runes", on the
// item windows' "item_grid") and "quest_menu.mnu" (window "quests").
std::vector<inventorydata::TLayoutFile> MainScreenLayouts();
// The journal's picture and the scroll bars of the two.
std::vector<inventorydata::TPicture> MainScreenPictures();

}  // namespace inventoryscreendata
