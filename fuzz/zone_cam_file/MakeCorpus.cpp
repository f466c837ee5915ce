// Writes the seed inputs of the zone file fuzz target into the folder named
// on the command line: a small zone, one with too many lights, one without a
// walk mesh and a cut one.
#include <filesystem>
#include <fstream>
#include <vector>

#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"

namespace {

void Write(const std::filesystem::path& dir, const char* name, const std::vector<char>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    scenefile::TCameraRecord camera;
    camera.name = "zoneCam";
    camera.zoom = -1;
    camera.hZoom = 1.5f;
    camera.vZoom = 1.2f;
    camera.keys = {{nullRotation, {0, -500, 800}}};
    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;

    TZoneCamFile zone;
    zone.nodeName = "zone";
    zone.camera = scenefile::CameraRecord(camera);
    zone.lights = {scenefile::LightRecord(sun), scenefile::LightRecord({})};
    zone.materials = {"ground", "noWalk"};
    zone.vertices = {{0, 0, 0}, {100, 0, 10}, {100, 100, 20}, {0, 100, 0}};
    zone.faces = {{0, 1, 2}, {0, 2, 3}};
    zone.faceMaterials = {0, 1};
    zone.edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    const std::vector<char> bytes = WriteZoneCamFile(zone);
    Write(dir, "zone.cam", bytes);
    Write(dir, "cut.cam", std::vector<char>(bytes.begin(), bytes.end() - 9));

    TZoneCamFile lights = zone;
    lights.refusedLightCount = 9;
    Write(dir, "too_many_lights.cam", WriteZoneCamFile(lights));

    TZoneCamFile bare;
    bare.camera = zone.camera;
    Write(dir, "bare.cam", WriteZoneCamFile(bare));
    return 0;
}
