// Writes the seed inputs of the save parser fuzz target into the folder named on
// the command line: the smallest text, a text with every record and a text of
// awkward names and values.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "Game/save/SavePrinter.h"

namespace {

// Binary mode writes the text's newlines unchanged.
void Write(const std::filesystem::path& dir, const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Four keys of different kinds: int, double, string and reference. number 4 gives count 4, ratio
// 1.0, name as given and owner SaveRef(0x1004).
prop_map Props(std::int32_t number, const char* text) {
    prop_map props;
    props["count"] = number;
    props["ratio"] = 0.25 * number;
    props["name"] = text;
    props["owner"] = SaveRef(0x1000u + static_cast<std::uint32_t>(number));
    return props;
}

// A scalar int, a braced string array of 2, a braced float array of 3 whose elements mix a double,
// an int and a reference, and a variable of class CFuzzClass. That class name must match the
// lookups in main and in the parser fuzz target.
TSaveVariables Script() {
    TSaveVariable scalar;
    scalar.type.basic = TSaveType::Int;
    scalar.name = "visits";
    scalar.value = std::int32_t(3);
    TSaveVariable texts;
    texts.type = {TSaveType::String, nullptr, 2};
    texts.name = "lines";
    texts.braced = true;
    texts.elements = {CVariant("hello"), CVariant("bye")};
    TSaveVariable reals;
    reals.type = {TSaveType::Float, nullptr, 3};
    reals.name = "weights";
    reals.braced = true;
    reals.elements.resize(3);
    reals.elements[0] = 1.5;
    reals.elements[1] = std::int32_t(2);
    reals.elements[2] = SaveRef(7);
    TSaveVariable object;
    object.type = {TSaveType::Class, ombric::CTypes::GetClassType("CFuzzClass"), -1};
    object.name = "target";
    object.value = SaveRef(0x42);
    return {scalar, texts, reals, object};
}

// The item takes the next id, so 0x100 gives item 0x101.
TSaveInventory Inventory(std::uint32_t id) {
    TSaveInventory inventory{id, Props(1, "bag"), {}};
    inventory.items.push_back({"SWORD_LONG", id + 1, Props(2, "sword"), Props(3, "sharp"), Script()});
    return inventory;
}

// Puts one entry in each record list of the root, each nested record with its own props and
// script.
TSaveRoot Full() {
    TSaveRoot root;
    root.props = Props(10, "game");
    // Many significant digits, so the printed form's precision shows up in the seed.
    root.props["game-time"] = 12345.678901234567;
    root.script = Script();
    root.inventories.push_back(Inventory(0x100));
    TSaveCharacter hero;
    hero.name = "hero";
    hero.props = Props(4, "Hero");
    hero.randomAnims = {Props(5, "idle")};
    hero.perks = Props(6, "perks");
    hero.tempPerks = {Props(7, "haste")};
    hero.abilities = {Props(8, "fireball")};
    hero.script = Script();
    hero.inventory = Inventory(0x200);
    root.characters.push_back(hero);
    TSaveZone zone{"yard", Script(), {{"door", 0x300, Props(9, "door")}}, {Props(11, "chest")}};
    root.locations.push_back({"village", {Props(12, "wind")}, Script(), {zone}});
    root.map = {Props(13, "map"), Script(), {{{"ford", 0x400, Props(14, "ford")}, Script()}}};
    root.convs.push_back(
        {0x500, Props(15, "talk"), {{Props(16, "node"), {Props(17, "tran")}}}, Props(18, "vars"), Script()});
    root.quests.push_back({0x600, Props(19, "quest")});
    root.scenario.push_back({Props(20, "walk"), Props(21, "state")});
    return root;
}

// Keys with a space, a leading digit, a sign, a type name, the class name, an empty key and a
// leading '%'. Values include NaN, negative infinity, the smallest denormal float, the lowest
// int32, and text with tabs, newlines, quotes, backslashes, control bytes and a non-ASCII byte.
TSaveRoot Awkward() {
    TSaveRoot root;
    for (const char* key : {"two words", "1st", "-5", "int", "CFuzzClass", "", "-a", "%zone"})
        root.props[key] = std::int32_t(1);
    root.props["nan"] = std::numeric_limits<double>::quiet_NaN();
    root.props["inf"] = -std::numeric_limits<double>::infinity();
    root.props["small"] = std::numeric_limits<float>::denorm_min();
    root.props["low"] = std::numeric_limits<std::int32_t>::min();
    root.props["text"] = "tab\tline\nquote\"back\\slash\r\x01\xe9";
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Resolves only CFuzzClass; every other name gives null.
    const TSaveClassLookup classes = [](const std::string& name) {
        return name == "CFuzzClass" ? ombric::CTypes::GetClassType(name) : nullptr;
    };
    // An empty root gives the smallest text.
    Write(dir, "smallest.txt", PrintSaveTree(TSaveRoot(), classes));
    Write(dir, "awkward.txt", PrintSaveTree(Awkward(), classes));
    Write(dir, "full.txt", PrintSaveTree(Full(), classes));
    return 0;
}
