// Writes the seed inputs of the location table fuzz target into the folder
// named on the command line: a table of two locations, an empty one, a cut one
// and one with bytes after a zero byte in a name.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/LocationRecord.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    TLocationRecord village{"LOC_VILLAGE", "L_VILLAGE", "Vila", {}};
    village.zones.push_back(
        {"ZONE_SQUARE", "Z_SQUARE", "namestie", {{2, 1024, 768, false}, {-1, 2048, 768, true}, {0, 1024, 768, false}}});
    village.zones.push_back({"ZONE_INN", "Z_INN", "krcma", {{0, 1024, 768, false}}});
    const TLocationRecord cave{"LOC_CAVE", "L_CAVE", "Jaskyna", {{"ZONE_DARK", "Z_DARK", "tma", {}}}};
    const std::vector<char> table = LocationTableBytes({village, cave});
    Write(dir, "locations.nez", table);
    Write(dir, "empty.nez", LocationTableBytes({}));
    Write(dir, "cut.nez", std::vector<char>(table.begin(), table.begin() + 60));
    TLocationRecord padded = cave;
    padded.name = std::string("LOC_FULL\0junk", 13);
    Write(dir, "zero-in-name.nez", LocationTableBytes({padded, village}));
    return 0;
}
