#include "tools/demodata/InventoryScreenData.h"

#include <algorithm>
#include <string>

#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/ScreenArt.h"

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
constexpr TRect kGridPanel{56, 136, 540, 492};
constexpr TRect kPanels[] = {kGridPanel, {56, 520, 560, 744}, {580, 520, 970, 692}};
// The grid's first cell (the program puts it there).
constexpr int kCellX = 80, kCellY = 221;

// A line of text (MENU_<stringId>) in the dialog font at 70 %.
menudata::TWidget Hint(const std::string& name, int x, int y, int stringId) {
    menudata::TWidget text = menudata::Picture(name, "", x, y);
    text.stringId = stringId;
    text.fontId = demofonts::kDialog;
    text.fontScale = 70;
    return text;
}

// The hints, each tab's own (the grid the tab shows draws them): how to use
// the grid's items (over the grid, under the tabs), what the description
// panel is for (at its foot, under the item's numbers at y 660); on the
// quests' tab what the grid holds, what the panel is for, and what the
// journal is for (under its list, where the equipment window lies on the
// other tabs).
constexpr int kGridHintText = 217, kDescriptionHintText = 218, kJournalHintText = 219;
constexpr int kQuestItemsHintText = 273, kQuestDescriptionHintText = 274;
constexpr int kGridHintY = 160, kDescriptionHintX = 76, kDescriptionHintY = 708;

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
    for (const char* grid : {"weapons", "potions", "runs"}) {
        menudata::TLayout layout{std::string(grid) + "_inventory.mnu", std::string(grid) == "runs" ? "runes" : grid,
                                 ""};
        layout.widgets = {Hint("gridHint", kCellX, kGridHintY, kGridHintText),
                          Hint("descriptionHint", kDescriptionHintX, kDescriptionHintY, kDescriptionHintText)};
        out.push_back(layout.File());
    }
    // The quests' tab: the things for quests on a panel of their own, which
    // hides the empty cells of the other grids.
    menudata::TLayout adventure{"adventure_items_inventory.mnu", "adventure_items", ""};
    adventure.widgets = {menudata::Picture("questItems", "quest_items_panel", kGridPanel.left, kGridPanel.top),
                         Hint("gridHint", kCellX, kGridHintY, kQuestItemsHintText),
                         Hint("descriptionHint", kDescriptionHintX, kDescriptionHintY, kQuestDescriptionHintText),
                         Hint("journalHint", kQuestX + 12, 436, kJournalHintText)};
    out.push_back(adventure.File());
    return out;
}

uint32_t QuestItemsPanelTexel(int x, int y) {
    static_assert(kQuestItemsWidth == kGridPanel.right - kGridPanel.left &&
                  kQuestItemsHeight == kGridPanel.bottom - kGridPanel.top);
    if (std::min({x, y, kQuestItemsWidth - 1 - x, kQuestItemsHeight - 1 - y}) < 2) return screenart::kEdge;
    return screenart::kPanel | 0xFF000000u;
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
        if (panel.Holds(x, y)) return panel.Edge(x, y) ? screenart::kEdge : screenart::GridTexel(kCellX, kCellY, x, y);
    return screenart::kDimmed;
}

inventorydata::TLayoutFile EquipmentLayout() {
    // The frame first: the program takes the window's first static object for it.
    menudata::TLayout equipped{"equipped_menu.mnu", "equipped", ""};
    equipped.widgets.push_back(menudata::Picture("frame", "equipped_frame", 580, 80));
    equipped.widgets.push_back(menudata::Picture("figure", "equipped_figure",
                                                 (kFirstColumnX + 80 + kSecondColumnX - screenart::kFigureWidth) / 2,
                                                 kFirstRowY + (4 * kRowStep - 9 - screenart::kFigureHeight) / 2));
    for (int slot = 0; slot < 8; ++slot) {
        const int x = slot < 4 ? kFirstColumnX : kSecondColumnX, y = kFirstRowY + kRowStep * (slot % 4);
        menudata::TWidget hint =
            menudata::Picture("slot" + std::to_string(slot), "slot_hint" + std::to_string(slot), x, y);
        hint = menudata::Captioned(hint, kFirstSlotText + slot, demofonts::kFight, screenart::kSlotSide, 24, 90);
        hint.textY += 54;
        equipped.widgets.push_back(hint);
    }
    return equipped.File();
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"MENU_180", "Weapons", "Zbrane"},
        {"MENU_181", "Potions", "Elixíry"},
        {"MENU_182", "Runes", "Runy"},
        {"MENU_183", "Quests", "Úlohy"},
        // The equipment window's slots, in their order.
        {"MENU_230", "Head", "Hlava"},
        {"MENU_231", "Body", "Telo"},
        {"MENU_232", "Belt", "Opasok"},
        {"MENU_233", "Weapon", "Zbraň"},
        {"MENU_234", "Neck", "Krk"},
        {"MENU_235", "Wrist", "Zápästie"},
        {"MENU_236", "Ring", "Prsteň"},
        {"MENU_237", "Feet", "Nohy"},
        {"MENU_217", "Click an item to use it or to put it on.", "Klikni na vec a použiješ ju alebo si ju oblečieš."},
        {"MENU_218", "Point at an item to read about it here.", "Ukáž na vec a tu si o nej prečítaš."},
        {"MENU_219", "Point at a quest to read about it.", "Ukáž na úlohu a prečítaš si o nej."},
        {"MENU_273", "The things you carry for your quests are kept here.", "Tu sú veci, ktoré nosíš pre svoje úlohy."},
        {"MENU_274", "Point at a quest or a thing to read about it here.",
         "Ukáž na úlohu alebo vec a tu si o nej prečítaš."},
    };
    return texts;
}

}  // namespace inventoryscreendata
