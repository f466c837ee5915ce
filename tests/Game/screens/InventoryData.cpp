/*
 * Builds the text of the item screens' layout files and the list of one-colour pictures they draw,
 * for callers to write out. Section makes one brace-delimited block with fixed default keys;
 * Layout puts the file and menu names before the window's own "this" block, and ScreenLayouts
 * appends widget sections to it. ScreenPictures adds a scroll bar and a slider picture for each of
 * the three grids to eight fixed pictures.
 */
#include "InventoryData.h"

namespace inventorydata {

namespace {

// A widget section of a layout: its kind and keys.
std::string Section(const std::string& section, const std::string& type, const std::string& name,
                    const std::string& texture, int x, int y, const std::string& more = "") {
    // The type key is left out when empty, as in a window's own section; the extra keys in more go
    // before the closing brace so they stay inside the section.
    std::string out = section + " {\n";
    if (!type.empty()) out += "  type = \"" + type + "\"\n";
    out += "  name = \"" + name + "\"\n";
    out += "  textureName = \"" + texture + "\"\n";
    out += "  pos = " + std::to_string(x) + " " + std::to_string(y) + "\n";
    out += "  stringId = 0\n  textPos = 0 0\n  texturePos = 0 0\n  fontScale = 100 100\n  fontId = 0\n" + more + "}\n";
    return out;
}

std::string Layout(const std::string& fileName, const std::string& menuName, const std::string& picture) {
    // The window's own section is named after the menu, placed at (0, 0), with no type.
    return "fileName = " + fileName + "\nmenuName = " + menuName + "\n" + Section("this", "", menuName, picture, 0, 0);
}

}  // namespace

std::vector<TPicture> ScreenPictures() {
    std::vector<TPicture> out = {
        {"3DButton_active", 80, 80, 0xFFFFFF00}, {"blueBackground", 80, 80, 0xFF0000C0},
        {"greenBackground", 80, 80, 0xFF00A000}, {"green_bg", 80, 80, 0xFF00FF00},
        {"red_bg", 80, 80, 0xFFFF0000},          {"item_grid", 540, 480, 0xFF302820},
        {"equipped_frame", 390, 390, 0xFF403020}, {"inventory_tab", 99, 40, 0xFF605040},
    };
    // E.g. "weapons_inventory_scroll_bar", 16 x 235, and "weapons_inventory_scroll_bar_slider", 16
    // x 30.
    for (const char* grid : {"weapons_inventory", "potions_inventory", "adventure_items_inventory"}) {
        out.push_back({std::string(grid) + "_scroll_bar", 16, 235, 0xFF808080});
        out.push_back({std::string(grid) + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
    }
    return out;
}

TPicture Icon(const std::string& name, uint32_t colour) { return {name, 64, 64, colour}; }

std::vector<TLayoutFile> ScreenLayouts() {
    std::vector<TLayoutFile> out;
    for (const char* grid : {"weapons", "potions", "adventure_items"}) {
        const std::string file = std::string(grid) + "_inventory.mnu";
        out.push_back({file, Layout(file, grid, "item_grid")});
    }
    std::string main = Layout("main_inventory.mnu", "main_inventory", "");
    // Tabs sit at x 100, 210, 320 and 430 on y 20, their message keys empty.
    for (int tab = 0; tab < 4; ++tab)
        main += Section("dynamicObject", "class menu::CButton", "tab" + std::to_string(tab), "inventory_tab",
                        100 + 110 * tab, 20, "  messageType = \"\"\n  messageText = \"\"\n  messageNumber = 0\n");
    out.push_back({"main_inventory.mnu", main});
    // The frame is the equipment window's only widget section.
    out.push_back({"equipped_menu.mnu", Layout("equipped_menu.mnu", "equipped", "") +
                                            Section("staticObject", "class CStaticObject", "frame",
                                                    "equipped_frame", 580, 80)});
    return out;
}

}  // namespace inventorydata
