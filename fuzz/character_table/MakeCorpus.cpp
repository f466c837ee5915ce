// Writes the seed inputs of the character table fuzz target into the folder
// named on the command line: a table of typical characters, an empty one, a
// cut one and one whose animation count is negative.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/characters/CharacterRecord.h"

namespace {

// Opens in binary mode, replacing any earlier file; the temporary stream closes at the end of the
// statement.
void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A four-byte count, then the records in order, the layout the fuzz target reads; an empty list
// gives the bare count.
std::vector<char> Table(const std::vector<TCharacterRecord>& records) {
    CRecordWriter writer;
    writer.U32(static_cast<uint32_t>(records.size()));
    for (const TCharacterRecord& record : records) WriteCharacterRecord(writer, record);
    return writer.data;
}

// The strongest profile copies the weakest, then doubles the first stat and raises the level from
// 1 to 10, so strength 10 gives 20.
TCharacterRecord Character(const char* id, const char* model, int32_t strength) {
    TCharacterRecord r;
    r.name = std::string("NAME_") + id;
    r.id = id;
    r.model = model;
    r.weakest.stats = {strength, 8, 9, 40, 7, 6};
    r.weakest.level = 1;
    r.weakest.weaponSkills = {1, 2, 3, 4, 5, 6};
    r.weakest.magicSkills = {1, 0, 2};
    r.strongest = r.weakest;
    r.strongest.stats[0] = strength * 2;
    r.strongest.level = 10;
    r.collisionRadius = 12.5f;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    TCharacterRecord hero = Character("HERO", "hero.tnd", 10);
    hero.animations = {
        {0, "hero_stand.ani", 0}, {2, "hero_walk.ani", 0}, {3, "hero_run.ani", 0}, {4, "hero_fight_dagger.ani", 1}};
    // Wolf adds an AI script and a default weapon with one animation; trader keeps no animations
    // and an upper-case model extension.
    TCharacterRecord wolf = Character("WOLF", "wolf", 14);
    wolf.aiScript = "wolf_ai.sc";
    wolf.defaultWeapon = "WOLF_TEETH";
    wolf.animations = {{0, "wolf_stand.ani", 0}};
    const std::vector<char> characters = Table({hero, wolf, Character("TRADER", "trader.TND", 5)});
    Write(dir, "characters.nec", characters);
    Write(dir, "empty.nec", Table({}));
    // A file that stops after 60 bytes, short of the three records its count announces.
    Write(dir, "cut.nec", std::vector<char>(characters.begin(), characters.begin() + 60));
    // BAD has no animations, so its record ends with the animation count; four 0xFF bytes make
    // that count -1.
    std::vector<char> negative = Table({Character("BAD", "bad", 1)});
    for (size_t i = negative.size() - 4; i < negative.size(); ++i) negative[i] = char(0xFF);
    Write(dir, "negative_count.nec", negative);
    return 0;
}
