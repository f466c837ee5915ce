#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demodata/MenuLayout.h"

// The item screens' layout files and pictures (one colour each) for a data
// folder's "menu/default": the demo data generator writes them, and the
// screens' tests write them their own way.
namespace inventorydata {

using menudata::TLayoutFile;
using menudata::TPicture;

// The pictures the item windows draw: the item slot squares (80 x 80:
// "3DButton_active", "blueBackground", "greenBackground", "green_bg",
// "red_bg"), the grids' backgrounds and scroll bars, the equipment frame.
std::vector<TPicture> ScreenPictures();
// An item icon of 64 x 64 texels of that colour.
TPicture Icon(const std::string& name, uint32_t colour);

// The three item grids ("weapons_inventory.mnu", "potions_inventory.mnu",
// "adventure_items_inventory.mnu", windows "weapons", "potions",
// "adventure_items"), the main inventory's four tabs ("main_inventory.mnu",
// buttons "tab0" to "tab3" of the picture "inventory_tab", without messages)
// and the equipment window ("equipped_menu.mnu", its frame
// "equipped_frame" at (580, 80), 390 x 390, the window's first static object).
std::vector<TLayoutFile> ScreenLayouts();

}  // namespace inventorydata
