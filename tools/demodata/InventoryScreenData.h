#pragma once

#include <cstdint>
#include <vector>

#include "tools/demodata/InventoryData.h"

// The main inventory screen's data beyond its item windows: the tabs with
// their press messages, the rune window and the quest journal.
namespace inventoryscreendata {

// Where the windows lie on the screen.
// Tab i at (kTabX + kTabStep x i, kTabY), 99 x 40; the screen makes its
// mouse area 99 high, which ends above the grid's cells.
constexpr int kTabX = 60, kTabY = 96, kTabStep = 110;
constexpr int kQuestX = 600, kQuestY = 100;  // the journal's corner

// "main_inventory.mnu" (the screen's background "inventory_back" and four
// tabs "tab0" to "tab3" of the item windows' picture "inventory_tab", with
// their names, each loading its child window when pressed; it replaces the
// item windows' one), the three item grids and "runs_inventory.mnu" (window
// "runes") with their tabs' hints, without a picture of their own (the
// background frames them; the quests' tab's grid covers the cells with a
// panel), and "quest_menu.mnu" (window "quests").
std::vector<inventorydata::TLayoutFile> MainScreenLayouts();
// The journal's picture and the scroll bars of the two.
std::vector<inventorydata::TPicture> MainScreenPictures();
// The quests' tab's panel over the grids' cells ("quest_items_panel"), opaque.
constexpr int kQuestItemsWidth = 484, kQuestItemsHeight = 356;
uint32_t QuestItemsPanelTexel(int x, int y);

// The demo's equipment window ("equipped_menu.mnu"): its frame (the first
// static object) at (580, 80), a figure between the two columns of slots
// ("equipped_figure") and under each slot its hint ("slot_hint0" to
// "slot_hint7", with the slot's name MENU_230 to MENU_237), which an item
// in the slot covers. The program puts slot i at (600, 100 + 89 i), and
// (863, 100 + 89 (i - 4)) from the fifth on.
constexpr int kFirstColumnX = 600, kSecondColumnX = 863, kFirstRowY = 100, kRowStep = 89, kFirstSlotText = 230;
inventorydata::TLayoutFile EquipmentLayout();

// The background, 1024 x 768 (ARGB, rows from the top): the game dimmed
// under it, with panels behind the grids, the description and the statistics.
constexpr int kBackWidth = 1024, kBackHeight = 768;
uint32_t BackgroundTexel(int x, int y);

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// The tabs' names.
const std::vector<TText>& Texts();

}  // namespace inventoryscreendata
