// Writes the seed inputs of the region file fuzz target into the folder
// named on the command line: a map of three rows, a one-cell map and one
// whose row is too short.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/MapRegions.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    TMapRegionFile file;
    file.width = 12;
    file.rows = 3;
    file.runs = {{MakeRegionRun(kRegionRoad, 5), MakeRegionRun(kRegionGrass, 7)},
                 {MakeRegionRun(kRegionForest, 0), MakeRegionRun(kRegionMud, 12)},
                 {MakeRegionRun(kRegionNone, 3), MakeRegionRun(kRegionRoad, 3), MakeRegionRun(kRegionGrass, 6)}};
    Write(dir, "terrain.mr", WriteMapRegionFile(file));
    Write(dir, "one.mr", WriteMapRegionFile({1, 1, {{MakeRegionRun(kRegionRoad, 1)}}}));
    Write(dir, "short_row.mr", WriteMapRegionFile({20, 1, {{MakeRegionRun(kRegionRoad, 4)}}}));
    return 0;
}
