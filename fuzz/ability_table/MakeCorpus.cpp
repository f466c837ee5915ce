// Writes the seed inputs of the ability table fuzz target into the folder named
// on the command line: a table of typical abilities, an empty one and a cut one.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/fight/AbilityRecord.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TAbilityRecord Ability(const char* id, int32_t type, int32_t maskOrSchool, int32_t flags) {
    TAbilityRecord r;
    r.name = std::string("NAME_") + id;
    r.id = id;
    r.script = std::string(id) + ".sc";
    r.description = std::string("DESC_") + id;
    r.time = 2.0f;
    r.flags = flags;
    r.type = type;
    r.maskOrSchool = maskOrSchool;
    r.multiplier = 1.0f;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    TAbilityRecord fire = Ability("SPELL_FIRE", 1, 1, 0x4);
    fire.runes = "tfa";
    fire.time = 3.5f;
    fire.multiplier = 1.5f;
    const std::vector<char> abilities =
        AbilityTableBytes({Ability("SLASH", 0, 0x3F, 0x4), fire, Ability("SPELL_HEAL", 1, 2, 0x12B),
                           Ability("MISC_ESCAPE_ALL", 2, 0, 0x1), Ability("SLASH", 0, 0x1, 0x14)});
    Write(dir, "abilities.nea", abilities);
    Write(dir, "empty.nea", AbilityTableBytes({}));
    Write(dir, "cut.nea", std::vector<char>(abilities.begin(), abilities.begin() + 50));
    return 0;
}
