#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Generated data of the item screens: the layout files and the pictures (one
// colour each) that go into a data folder's "menu/default". Described, not
// written: the tests and the demo data generator write them their own way.
namespace inventorydata {

// A picture of one colour (ARGB) and its size.
struct TPicture {
    std::string name;
    int width, height;
    uint32_t colour;
};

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
struct TLayoutFile {
    std::string fileName;
    std::string text;
};
std::vector<TLayoutFile> ScreenLayouts();

}  // namespace inventorydata
