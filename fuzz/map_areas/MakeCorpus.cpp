// Writes the seed inputs of the script-area file fuzz target into the folder
// named on the command line (each after its block count byte): areas and map
// points over four blocks, a file of no places and one of places without points.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/MapScriptAreas.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, char blocks, const std::vector<char>& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.put(blocks);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    TScriptAreaFile file;
    file.gridWidth = 40;
    file.gridHeight = 30;
    file.places.push_back({4, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.0, "forest.sc", "forest", 2});
    file.places.push_back({-1, {{15, 15}}, 1.5, "gate.sc", "gate", 0});
    file.places.push_back({-1, {{25, 5}}, 0.0, "", "shut", -1});
    file.places.push_back({-7, {{3, 3}}, 0.0, "", "", 0});
    file.blockLists = {{0}, {0, 1}, {}, {2, 3}};
    Write(dir, "mapa.msa", 4, WriteScriptAreaFile(file));
    TScriptAreaFile empty;
    empty.gridWidth = 1;
    empty.gridHeight = 1;
    empty.blockLists.assign(1, {});
    Write(dir, "empty.msa", 1, WriteScriptAreaFile(empty));
    TScriptAreaFile pointless = empty;
    pointless.places.assign(2, TMapPlaceRecord{0, {}, 0.0, "", "", 0});
    pointless.blockLists = {{0, 1}};
    Write(dir, "pointless.msa", 1, WriteScriptAreaFile(pointless));
    return 0;
}
