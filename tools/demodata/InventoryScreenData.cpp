#include "tools/demodata/InventoryScreenData.h"

#include <string>

#include "tools/demodata/DemoFonts.h"

namespace inventoryscreendata {

namespace {

// The child a tab shows: tabs 2 and 3 show children 3 and 2.
int TabChild(int tab) { return tab == 2 ? 3 : (tab == 3 ? 2 : tab); }

constexpr int kTabWidth = 99, kTabHeight = 40;
// The tabs' names: MENU_180 to MENU_183.
constexpr int kFirstTabText = 180;

struct TRect {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Edge(int x, int y) const { return x < left + 2 || y < top + 2 || x >= right - 2 || y >= bottom - 2; }
};
// Behind the grid's cells and scroll bar, the item described, the statistics.
constexpr TRect kPanels[] = {{56, 136, 540, 492}, {56, 520, 560, 744}, {580, 520, 970, 692}};

}  // namespace

std::vector<inventorydata::TLayoutFile> MainScreenLayouts() {
    menudata::TLayout main{"main_inventory.mnu", "main_inventory", "inventory_back"};
    for (int tab = 0; tab < 4; ++tab) {
        menudata::TWidget button =
            menudata::Captioned(menudata::Button("tab" + std::to_string(tab), "inventory_tab", kTabX + kTabStep * tab,
                                                 kTabY, "class CWindowMessage", "LoadSubMenu", TabChild(tab)),
                                kFirstTabText + tab, demofonts::kDialog, kTabWidth, kTabHeight, 75);
        main.widgets.push_back(button);
    }
    menudata::TLayout quests{"quest_menu.mnu", "quests", "quest_panel", kQuestX, kQuestY};
    std::vector<inventorydata::TLayoutFile> out = {main.File(), quests.File()};
    for (const char* grid : {"weapons", "potions", "adventure_items", "runs"}) {
        const std::string window = std::string(grid) == "runs" ? "runes" : grid;
        out.push_back(menudata::TLayout{std::string(grid) + "_inventory.mnu", window, ""}.File());
    }
    return out;
}

std::vector<inventorydata::TPicture> MainScreenPictures() {
    std::vector<inventorydata::TPicture> out = {{"quest_panel", 340, 360, 0xFF203040}};
    for (const char* bar : {"runs_inventory", "quest_menu"}) {
        out.push_back({std::string(bar) + "_scroll_bar", 16, 235, 0xFF808080});
        out.push_back({std::string(bar) + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
    }
    return out;
}

uint32_t BackgroundTexel(int x, int y) {
    for (const TRect& panel : kPanels)
        if (panel.Holds(x, y)) return panel.Edge(x, y) ? 0xFF8C7050u : 0xF02A241Eu;
    return 0xD0141210u;
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"MENU_180", "Weapons", "Zbrane"},
        {"MENU_181", "Potions", "Elixiry"},
        {"MENU_182", "Runes", "Runy"},
        {"MENU_183", "Quests", "Ulohy"},
    };
    return texts;
}

}  // namespace inventoryscreendata
