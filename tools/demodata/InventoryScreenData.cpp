#include "tools/demodata/InventoryScreenData.h"

#include <string>

namespace inventoryscreendata {

namespace {

// The child a tab shows: tabs 2 and 3 show children 3 and 2.
int TabChild(int tab) { return tab == 2 ? 3 : (tab == 3 ? 2 : tab); }

}  // namespace

std::vector<inventorydata::TLayoutFile> MainScreenLayouts() {
    menudata::TLayout main{"main_inventory.mnu", "main_inventory", ""};
    for (int tab = 0; tab < 4; ++tab)
        main.widgets.push_back(menudata::Button("tab" + std::to_string(tab), "inventory_tab", kTabX + kTabStep * tab,
                                                kTabY, "class CWindowMessage", "LoadSubMenu", TabChild(tab)));
    menudata::TLayout quests{"quest_menu.mnu", "quests", "quest_panel", kQuestX, kQuestY};
    return {main.File(), menudata::TLayout{"runs_inventory.mnu", "runes", "item_grid"}.File(), quests.File()};
}

std::vector<inventorydata::TPicture> MainScreenPictures() {
    std::vector<inventorydata::TPicture> out = {{"quest_panel", 340, 360, 0xFF203040}};
    for (const char* bar : {"runs_inventory", "quest_menu"}) {
        out.push_back({std::string(bar) + "_scroll_bar", 16, 235, 0xFF808080});
        out.push_back({std::string(bar) + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
    }
    return out;
}

}  // namespace inventoryscreendata
