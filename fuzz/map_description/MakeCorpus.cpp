// Writes the seed inputs of the map description fuzz target into the folder
// named on the command line: a map of 4 x 3 blocks and one of a single block.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/WorldMap.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CDVMapDescription Grid(int32_t across, int32_t down) {
    CDVMapDescription d;
    d.sizeX = 100.0f * static_cast<float>(across);
    d.sizeY = 100.0f * static_cast<float>(down);
    d.blocksX = across;
    d.blocksY = down;
    for (int32_t row = 0; row < down; ++row)
        for (int32_t column = 0; column < across; ++column)
            d.blocks.push_back({100.0f * static_cast<float>(column), 100.0f * static_cast<float>(row), 100.0f, 100.0f});
    d.light.name = "sun";
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Write(dir, "map.dsc", WriteMapDescription(Grid(4, 3)));
    Write(dir, "single.dsc", WriteMapDescription(Grid(1, 1)));
    return 0;
}
