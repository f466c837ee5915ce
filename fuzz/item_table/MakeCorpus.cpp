// Writes the seed inputs of the item table fuzz target into the folder named on
// the command line: a table of typical items, an empty one and a cut one.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/characters/ItemRecord.h"

namespace {

// Opens in binary mode, replacing any earlier file; the temporary stream closes at the end of the
// statement.
void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A four-byte count, then the records in order, the layout the fuzz target reads; an empty list
// gives the bare count.
std::vector<char> Table(const std::vector<TItemRecord>& records) {
    CRecordWriter writer;
    writer.U32(static_cast<uint32_t>(records.size()));
    for (const TItemRecord& record : records) WriteItemRecord(writer, record);
    return writer.data;
}

// Sets only the name, description, id, type and price; every other field keeps its default.
TItemRecord Item(const char* id, int8_t type, int32_t price) {
    TItemRecord r;
    r.name = std::string("NAME_") + id;
    r.description = std::string("DESC_") + id;
    r.id = id;
    r.type = type;
    r.price = price;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // The sword fills every optional field, with defence 255 and reserved -1.
    TItemRecord sword = Item("SWORD_LONG", 7, 1200);
    sword.model = "sword_long.tnd";
    sword.icon = "sword_long.dds";
    sword.script = "sword.sc";
    sword.strength = 0.5f;
    sword.attack = 200;
    sword.defence = 255;
    sword.reserved = -1;
    // Types may be negative, as for the potion and money, and the potion's icon is a two-character
    // name.
    TItemRecord potion = Item("POTION_HEAL", -3, 15);
    potion.icon = "ab";
    const std::vector<char> items = Table({sword, potion, Item("MONEY", -4, 1), Item("RING_GOLD", 4, 300)});
    Write(dir, "items.nei", items);
    Write(dir, "empty.nei", Table({}));
    // The first 30 bytes, a table that stops short of the four records its count announces.
    Write(dir, "cut.nei", std::vector<char>(items.begin(), items.begin() + 30));
    return 0;
}
