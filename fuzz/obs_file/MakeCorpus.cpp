// Writes the seed inputs of the obstacle file fuzz target into the folder
// named on the command line: a file of two masks, an empty one, the 4-byte
// placeholder and one whose record names a missing mask.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/ZoneLayers.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    TObstacleFile file;
    file.masks.assign(2, std::vector<uint8_t>(kObstacleMaskBytes, 0));
    for (uint32_t y = 10; y < 60; ++y)
        for (uint32_t x = 20; x < 90; ++x) file.masks[0][y * kObstacleMaskSide + x] = 1;
    file.masks[1][300] = 0xFF;
    file.records = {{20, 10, 0, 400, 300, 70, 50, 600}, {0, 0, 1, 900, 100, 256, 256, 1200}};
    Write(dir, "zone.obs", WriteObstacleFile(file));
    Write(dir, "empty.obs", WriteObstacleFile({}));
    Write(dir, "placeholder.obs", std::vector<char>(4, 0));
    TObstacleFile bad = file;
    bad.records[1].mask = 2;
    Write(dir, "bad_mask.obs", WriteObstacleFile(bad));
    return 0;
}
