/*
 * Lists the item screens' one-colour pictures and builds their menudata layouts; the scroll bar
 * names join each grid's name with "_inventory", matching the prefix of that grid's layout file
 * name.
 */
#include "tools/demodata/InventoryData.h"

namespace inventorydata {

std::vector<TPicture> ScreenPictures() {
    std::vector<TPicture> out = {
        {"3DButton_active", 80, 80, 0xFFFFFF00},  {"blueBackground", 80, 80, 0xFF0000C0},
        {"greenBackground", 80, 80, 0xFF00A000},  {"green_bg", 80, 80, 0xFF00FF00},
        {"red_bg", 80, 80, 0xFFFF0000},           {"item_grid", 540, 480, 0xFF302820},
        {"equipped_frame", 390, 390, 0xFF403020}, {"inventory_tab", 99, 40, 0xFF605040},
    };
    for (const char* grid : {"weapons_inventory", "potions_inventory", "adventure_items_inventory"}) {
        // Each grid gets a bar of 16 x 235 and a slider of 16 x 30, as in
        // "potions_inventory_scroll_bar_slider".
        out.push_back({std::string(grid) + "_scroll_bar", 16, 235, 0xFF808080});
        out.push_back({std::string(grid) + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
    }
    return out;
}

TPicture Icon(const std::string& name, uint32_t colour) { return {name, 64, 64, colour}; }

std::vector<TLayoutFile> ScreenLayouts() {
    std::vector<TLayoutFile> out;
    for (const char* grid : {"weapons", "potions", "adventure_items"})
        out.push_back(menudata::TLayout{std::string(grid) + "_inventory.mnu", grid, "item_grid"}.File());
    menudata::TLayout main{"main_inventory.mnu", "main_inventory", ""};
    for (int tab = 0; tab < 4; ++tab)
        main.widgets.push_back(
            menudata::Button("tab" + std::to_string(tab), "inventory_tab", 100 + 110 * tab, 20, "", "", 0));
    out.push_back(main.File());
    menudata::TLayout equipped{"equipped_menu.mnu", "equipped", ""};
    equipped.widgets.push_back(menudata::Picture("frame", "equipped_frame", 580, 80));
    out.push_back(equipped.File());
    return out;
}

}  // namespace inventorydata
