/*
 * Generates the text of the main inventory's layout files and its extra pictures. Section writes
 * one block with its name, picture and position plus fixed zero text and font settings, and Layout
 * puts the fileName and menuName lines before a "this" block. MainScreenLayouts adds four tab
 * buttons to the main file, each posting a LoadSubMenu message that names the child the tab shows.
 */
#include "InventoryScreenData.h"

#include <string>

namespace inventoryscreendata {

namespace {

std::string Section(const std::string& section, const std::string& type, const std::string& name,
                    const std::string& picture, int x, int y, const std::string& more = "") {
    // An empty type leaves the type line out, as the "this" block needs, and the extra lines in
    // more go just before the closing brace.
    std::string out = section + " {\n";
    if (!type.empty()) out += "  type = \"" + type + "\"\n";
    out += "  name = \"" + name + "\"\n  textureName = \"" + picture + "\"\n";
    out += "  pos = " + std::to_string(x) + " " + std::to_string(y) + "\n";
    out += "  stringId = 0\n  textPos = 0 0\n  texturePos = 0 0\n  fontScale = 100 100\n  fontId = 0\n" + more + "}\n";
    return out;
}

std::string Layout(const std::string& fileName, const std::string& menuName, const std::string& picture, int x,
                   int y) {
    return "fileName = " + fileName + "\nmenuName = " + menuName + "\n" + Section("this", "", menuName, picture, x, y);
}

// The child a tab shows: tabs 2 and 3 show children 3 and 2.
int TabChild(int tab) { return tab == 2 ? 3 : (tab == 3 ? 2 : tab); }

}  // namespace

std::vector<inventorydata::TLayoutFile> MainScreenLayouts() {
    std::string main = Layout("main_inventory.mnu", "main_inventory", "", 0, 0);
    // The tab buttons step kTabStep along x from kTabX on one row. Through TabChild, tab 2 posts
    // messageNumber 3 and tab 3 posts 2, while tabs 0 and 1 post their own number.
    for (int tab = 0; tab < 4; ++tab)
        main += Section("dynamicObject", "class menu::CButton", "tab" + std::to_string(tab), "inventory_tab",
                        kTabX + kTabStep * tab, kTabY,
                        "  messageType = \"class CWindowMessage\"\n  messageText = \"LoadSubMenu\"\n"
                        "  messageNumber = " + std::to_string(TabChild(tab)) + "\n");
    return {
        {"main_inventory.mnu", main},
        {"runs_inventory.mnu", Layout("runs_inventory.mnu", "runes", "item_grid", 0, 0)},
        {"quest_menu.mnu", Layout("quest_menu.mnu", "quests", "quest_panel", kQuestX, kQuestY)},
    };
}

std::vector<inventorydata::TPicture> MainScreenPictures() {
    // Each picture is a name, width, height and colour. The quest panel is 340 x 360, and each of
    // the two scroll areas gets a 16 x 235 bar and a 16 x 30 slider.
    std::vector<inventorydata::TPicture> out = {{"quest_panel", 340, 360, 0xFF203040}};
    for (const char* bar : {"runs_inventory", "quest_menu"}) {
        out.push_back({std::string(bar) + "_scroll_bar", 16, 235, 0xFF808080});
        out.push_back({std::string(bar) + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
    }
    return out;
}

}  // namespace inventoryscreendata
