#include "tools/demodata/DemoWorld.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>

#include "Game/world/ActivePoint.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldMap.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/charmodel/CharModel.h"
#include "tools/demodata/DemoAbilities.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoShop.h"
#include "tools/meshdata/MeshData.h"
#include "tools/scenefile/SceneFileWriter.h"

namespace demoworld {
namespace {

namespace fs = std::filesystem;

// The zone camera looks straight down from this height (inches) with a zoom
// of 1: 30 degrees either side across, 22.5 degrees up and down.
constexpr float kCameraHeight = 800.0f;
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;
// Half the walk mesh's size.
constexpr float kHalfX = 380.0f;
constexpr float kHalfY = 260.0f;
// Half the gate's beam on the first zone's picture (screen pixels).
constexpr int kGateHalfW = 14;
constexpr int kGateHalfH = 70;

void Put(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

void PutText(const fs::path& file, const std::string& text) { Put(file, std::vector<char>(text.begin(), text.end())); }

// Screen pixel of a ground point (z = 0) under the zone camera.
std::array<float, 2> ToScreen(float x, float y) {
    const float spanX = kCameraHeight * std::tan(30.0f * std::numbers::pi_v<float> / 180.0f);
    const float spanY = kCameraHeight * std::tan(22.5f * std::numbers::pi_v<float> / 180.0f);
    return {kScreenW / 2.0f + x / spanX * kScreenW / 2.0f, kScreenH / 2.0f - y / spanY * kScreenH / 2.0f};
}

// A small integer hash for the pictures' grain.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

uint32_t Argb(uint32_t a, int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return a << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A 32-bit top-down TGA; colour(x, y) gives each pixel as 0xAARRGGBB.
std::vector<char> Tga(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    std::vector<char> b(18, 0);
    b[2] = 2;
    b[12] = char(width & 0xFF);
    b[13] = char(width >> 8);
    b[14] = char(height & 0xFF);
    b[15] = char(height >> 8);
    b[16] = 32;
    b[17] = 0x28;
    b.reserve(b.size() + size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = colour(x, y);
            for (int k = 0; k < 4; ++k) b.push_back(char(argb >> (8 * k)));
        }
    return b;
}

bool OnPaving(int x, int y) {
    const auto low = ToScreen(-kHalfX, kHalfY);
    const auto high = ToScreen(kHalfX, -kHalfY);
    return x >= low[0] && x < high[0] && y >= low[1] && y < high[1];
}

// The first zone: grass around a paved court, a gate on its right side.
uint32_t GatePixel(int x, int y) {
    const int grain = int(Hash(uint32_t(x), uint32_t(y), 1) % 24);
    const auto gate = ToScreen(kHalfX, 0);
    if (std::abs(x - gate[0]) < kGateHalfW && std::abs(y - gate[1]) < kGateHalfH)
        return Argb(255, 110 + grain, 70 + grain, 40);
    if (OnPaving(x, y)) {
        const bool joint = (x % 48) < 2 || (y % 32) < 2;
        return joint ? Argb(255, 90, 88, 80) : Argb(255, 160 + grain, 150 + grain, 130 + grain);
    }
    return Argb(255, 40 + grain, 110 + grain, 35 + grain / 2);
}

// Leaves over the corners of the first zone, transparent elsewhere.
uint32_t GateForePixel(int x, int y) {
    const float dx = float(std::min(x, kScreenW - 1 - x));
    const float dy = float(std::min(y, kScreenH - 1 - y));
    const float corner = std::hypot(std::max(0.0f, 140 - dx), std::max(0.0f, 110 - dy));
    if (corner < 90) return 0;
    const int grain = int(Hash(uint32_t(x / 3), uint32_t(y / 3), 2) % 40);
    return Argb(std::min(255u, uint32_t(corner - 90) * 4), 20 + grain / 2, 70 + grain, 20);
}

// The second zone: a stone yard with a well in the middle.
uint32_t YardPixel(int x, int y) {
    const int grain = int(Hash(uint32_t(x), uint32_t(y), 3) % 20);
    const auto well = ToScreen(0, 60);
    const float r = std::hypot(float(x) - well[0], float(y) - well[1]);
    if (r < 40) return Argb(255, 15, 25, 50 + grain);
    if (r < 56) return Argb(255, 120 + grain, 120 + grain, 125 + grain);
    if (OnPaving(x, y)) {
        const int row = y / 40;
        const bool joint = ((x + (row % 2) * 30) % 60) < 2 || (y % 40) < 2;
        return joint ? Argb(255, 60, 55, 50) : Argb(255, 130 + grain, 115 + grain, 95 + grain);
    }
    return Argb(255, 70 + grain, 60 + grain, 50 + grain);
}

// The zone node file: the camera above the origin, two lights and a walk
// mesh of cols x rows squares over the paved court (clockwise from above)
// with its border.
std::vector<char> ZoneCam(const std::string& name) {
    TZoneCamFile file;
    file.nodeName = name;
    scenefile::TCameraRecord camera;
    camera.keys = {{nullRotation, {0, 0, kCameraHeight}}};
    file.camera = scenefile::CameraRecord(camera);

    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    sun.light.Diffuse = {1.0f, 0.95f, 0.85f, 1};
    sun.light.Direction = {0.3f, 0.4f, -0.87f};
    scenefile::TLightRecord lamp;
    lamp.name = "lamp";
    lamp.light.Diffuse = {0.3f, 0.3f, 0.4f, 1};
    lamp.light.Position = {-200, 100, 200};
    lamp.light.Range = 2000;
    file.lights = {scenefile::LightRecord(sun), scenefile::LightRecord(lamp)};

    file.materials = {"kamen"};  // stone: the footsteps' ground
    constexpr int cols = 4, rows = 3;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i)
            file.vertices.push_back(
                {-kHalfX + 2 * kHalfX * float(i) / cols, -kHalfY + 2 * kHalfY * float(j) / rows, 0});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const auto a = uint16_t(j * (cols + 1) + i);
            const auto b = uint16_t(a + 1);
            const auto c = uint16_t(a + cols + 2);
            const auto d = uint16_t(a + cols + 1);
            file.faces.push_back({a, c, b});
            file.faces.push_back({a, d, c});
        }
    file.faceMaterials.assign(file.faces.size(), 0);
    // The mesh's border, the edges the characters cannot cross.
    auto at = [](int i, int j) { return uint16_t(j * (cols + 1) + i); };
    for (int i = 0; i < cols; ++i) {
        file.edges.push_back({at(i, 0), at(i + 1, 0)});
        file.edges.push_back({at(i, rows), at(i + 1, rows)});
    }
    for (int j = 0; j < rows; ++j) {
        file.edges.push_back({at(0, j), at(0, j + 1)});
        file.edges.push_back({at(cols, j), at(cols, j + 1)});
    }
    return WriteZoneCamFile(file);
}

TApfPoint Point(const std::string& id, float x, float y, float facing, int32_t type) {
    TApfPoint point;
    point.enabled = true;
    point.prefixEvents = true;
    point.id = id;
    point.x = x;
    point.y = y;
    point.radius = 50;
    point.facing = facing;
    point.maxAngle = std::numbers::pi_v<float>;
    point.type = type;
    return point;
}

std::vector<char> ViewFile(uint32_t ambient, std::vector<TApfPoint> points) {
    TZoneViewFile file;
    file.ambient = ambient;
    file.zoomX = file.zoomY = 1.0f;
    file.nearClip = 10.0f;
    file.farClip = 5000.0f;
    file.points = std::move(points);
    return WriteZoneViewFile(file);
}

// --- the zones' items and obstacles

// An item of a zone's model: a box standing on the ground.
struct TDemoItem {
    std::string name;
    float x, y;                // where it stands (inches)
    float sizeX, sizeY, sizeZ;  // its extent
    uint32_t material;         // of the zone model's materials
};

// A box of six faces around its own origin at the middle of its base, each
// face turned outward (clockwise seen from outside), textured once per face.
std::vector<char> BoxMesh(float sx, float sy, float sz, uint32_t material) {
    std::vector<meshdata::TMeshVertex> verts;
    std::vector<TFace> faces;
    const D3DXVECTOR3 half(sx / 2, sy / 2, sz / 2);
    const D3DXVECTOR3 middle(0, 0, sz / 2);
    const D3DXVECTOR3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            const D3DXVECTOR3 n = axes[axis] * side;
            const D3DXVECTOR3& u = axes[(axis + 1) % 3];
            const D3DXVECTOR3& v = axes[(axis + 2) % 3];
            const auto first = uint16_t(verts.size());
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                meshdata::TMeshVertex vertex;
                const D3DXVECTOR3 offset = n + u * a + v * b;
                vertex.pos = middle + D3DXVECTOR3(offset.x * half.x, offset.y * half.y, offset.z * half.z);
                vertex.normal = n;
                vertex.u = (a + 1) / 2;
                vertex.v = (b + 1) / 2;
                verts.push_back(vertex);
            }
            for (const auto& [i, j, k] : {std::array{0, 1, 2}, {0, 2, 3}}) {
                TFace face{{uint16_t(first + i), uint16_t(first + j), uint16_t(first + k)}};
                D3DXVECTOR3 e1 = verts[face.v[1]].pos - verts[face.v[0]].pos;
                D3DXVECTOR3 e2 = verts[face.v[2]].pos - verts[face.v[0]].pos;
                D3DXVECTOR3 cross;
                D3DXVec3Cross(&cross, &e1, &e2);
                if (D3DXVec3Dot(&cross, &n) < 0) std::swap(face.v[1], face.v[2]);
                faces.push_back(face);
            }
        }
    return meshdata::MeshData(verts, faces, {{uint32_t(faces.size()), material, 0, uint32_t(verts.size())}});
}

// Wood and iron, each with its picture. A zone's items are drawn after its
// background, so their script there is the sorted one.
std::vector<scenefile::TMaterialRecord> ItemMaterials(bool sorted = false) {
    const std::string script = sorted ? " (mtl=diffuse_sorted)" : " (mtl=diffuse)";
    scenefile::TMaterialRecord wood;
    wood.name = "drevo" + script;
    wood.textures = {"drevo.tga"};
    scenefile::TMaterialRecord iron;
    iron.name = "zelezo" + script;
    iron.diffuse[0] = iron.diffuse[1] = 0.7f;
    iron.diffuse[2] = 0.75f;
    iron.textures = {"zelezo.tga"};
    return {wood, iron};
}
constexpr uint32_t kWood = 0;
constexpr uint32_t kIron = 1;

// Planks: stripes along u with a darker grain.
uint32_t WoodPixel(int x, int y) {
    const int grain = int(Hash(uint32_t(x / 2), uint32_t(y), 5) % 30);
    const bool joint = (y % 16) == 0;
    return joint ? Argb(255, 60, 35, 15) : Argb(255, 140 + grain, 90 + grain / 2, 45);
}

// Riveted iron.
uint32_t IronPixel(int x, int y) {
    const int grain = int(Hash(uint32_t(x), uint32_t(y), 6) % 16);
    const bool rivet = (x % 16 - 8) * (x % 16 - 8) + (y % 16 - 8) * (y % 16 - 8) < 5;
    return rivet ? Argb(255, 200, 200, 205) : Argb(255, 95 + grain, 95 + grain, 105 + grain);
}

// A zone's model file: the items under one root, each a node of its own name
// standing at its place.
std::vector<char> ItemModel(const std::vector<TDemoItem>& items) {
    scenefile::TScene scene;
    scene.materials = ItemMaterials(true);
    scene.root = scenefile::Node(0, "model");
    for (const TDemoItem& item : items) {
        scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, item.name);
        node.transform.pos = {item.x, item.y, 0};
        node.typeData = BoxMesh(item.sizeX, item.sizeY, item.sizeZ, item.material);
        scene.root.children.push_back(std::move(node));
    }
    return scenefile::SceneFile(scene);
}

// The first zone's obstacle: the gate's beam hides what passes under it, down
// to this depth in front of the camera (the height of a man's chest).
constexpr int32_t kGateBeamDepth = int32_t(kCameraHeight) - 50;

std::vector<char> GateObstacles() {
    TObstacleFile file;
    file.masks.assign(1, std::vector<uint8_t>(kObstacleMaskBytes, 0));
    const int width = 2 * kGateHalfW, height = 2 * kGateHalfH;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) file.masks[0][size_t(y) * kObstacleMaskSide + size_t(x)] = 1;
    const auto gate = ToScreen(kHalfX, 0);
    TObstacleRecord beam;
    beam.screenX = int32_t(std::lround(gate[0])) - kGateHalfW;
    beam.screenY = int32_t(std::lround(gate[1])) - kGateHalfH;
    beam.width = width;
    beam.height = height;
    beam.depth = kGateBeamDepth;
    file.records.push_back(beam);
    return WriteObstacleFile(file);
}

// Script lines: the hero goes to a zone of the location and stands on one of
// its points, where no event fires until he leaves it.
std::string EnterZone(const std::string& zone, const std::string& point) {
    return "  game.SetZone(\"" + zone + "\");\n  game.AddCharacterToZone(\"HERO\", \"" + point + "\");\n";
}

struct TDemoZone {
    std::string folder;
    std::function<uint32_t(int, int)> render;
    std::function<uint32_t(int, int)> fore;  // empty: no fore layer
    uint32_t ambient;
    std::vector<TApfPoint> points;
    std::string script;
    std::vector<TDemoItem> items;
    std::function<std::vector<char>()> obstacles;  // empty: none
};

std::vector<TDemoZone> Zones() {
    const float half = std::numbers::pi_v<float> / 2;
    return {
        {"gate",
         GatePixel,
         GateForePixel,
         0x606058,
         {Point(kStartPoint, kStartX, kStartY, 0, kApUse), Point(kExitPoint, kHalfX - 40, 0, half, kApDoor),
          Point(demoshop::kArmour, demoshop::kArmourX, demoshop::kArmourY, 0, kApTake),
          Point(demoshop::kRing, demoshop::kRingX, demoshop::kRingY, 0, kApTake),
          Point(demoshop::kMerchantPoint, demoshop::kMerchantX, demoshop::kMerchantY, 0, kApChat),
          Point(demoshop::kMerchantSpot, demoshop::kMerchantX, demoshop::kMerchantSpotY, 0, kApSolid),
          Point(demomap::kMapDoorPoint, -kHalfX + 40, 0, -half, kApDoor)},
         "// The court before the gate.\n"
         "int exits = 0;\n" +
             demoshop::GateScript() +
             "void OnZoneEnter() {\n" + demoshop::GateEnterLines() + "  GateEffects();\n}\n"
             "void OnZoneLeave() {\n  GateEffectsEnd();\n}\n"
             "void " +
             kExitPoint + "_OnEnter() {\n  exits = exits + 1;\n" + EnterZone(kSecondZone, kEntryPoint) +
             "}\n"
             "int ExitCount() { return exits; }\n" + demomap::GateDoorScript(),
         {{"fakla", kHalfX - 20, 100, 8, 8, 90, kIron},
          {"fakla", kHalfX - 20, -100, 8, 8, 90, kIron},
          {"truhla", -300, 190, 50, 30, 30, kWood},
          {demoshop::kArmourNode, demoshop::kArmourX, demoshop::kArmourY, 36, 28, 6, kWood},
          {demoshop::kRingNode, demoshop::kRingX, demoshop::kRingY, 14, 14, 4, kIron},
          {"pult", demoshop::kMerchantX, demoshop::kMerchantSpotY + 40, 140, 24, 40, kWood}},
         GateObstacles},
        {"yard",
         YardPixel,
         {},
         0x505060,
         {Point(kEntryPoint, -kHalfX + 40, 0, -half, kApDoor), Point("GUARD", 200, -150, 0, kApChat),
          Point("ELDER", -150, 160, 0, kApChat)},
         "// The yard behind the gate.\n"
         "void OnZoneEnter() {\n"
         "  YardEffects();\n"
         "}\n"
         "void OnZoneLeave() {\n"
         "  YardEffectsEnd();\n"
         "}\n"
         "void " +
             kEntryPoint + "_OnEnter() {\n" + EnterZone(kFirstZone, kExitPoint) + "}\n" +
             democonv::YardHandlers(),
         {{"vedro", 60, 20, 16, 16, 18, kIron},
          {"sud", 300, 190, 36, 36, 50, kWood},
          {"sud2", 345, 150, 36, 36, 50, kWood}},
         {}},
        {demomap::kHutFolder,
         demomap::HutPixel,
         {},
         0x585048,
         {Point(demomap::kHutDoorPoint, kHalfX - 40, 0, half, kApDoor)},
         demomap::HutScript(),
         {{"sud", -300, -190, 36, 36, 50, kWood}},
         {}},
    };
}

void WriteZones(const fs::path& root) {
    const TLocationRecord location = LocationRecord();
    const fs::path place = root / location.folder;
    PutText(place / (location.folder + ".sc"), demoeffects::LocationScript());
    for (const TDemoZone& zone : Zones()) {
        const fs::path dir = place / zone.folder;
        Put(dir / "render.tga", Tga(kScreenW, kScreenH, zone.render));
        if (zone.fore) Put(dir / "fore1.tga", Tga(kScreenW, kScreenH, zone.fore));
        Put(dir / (zone.folder + ".cam"), ZoneCam(zone.folder));
        Put(dir / (zone.folder + ".apf"), ViewFile(zone.ambient, zone.points));
        PutText(dir / (zone.folder + ".sc"), zone.script);
        Put(dir / (zone.folder + ".tnd"), ItemModel(zone.items));
        if (zone.obstacles) Put(dir / (zone.folder + ".obs"), zone.obstacles());
    }
    Put(place / "drevo.tga", Tga(64, 64, WoodPixel));
    Put(place / "zelezo.tga", Tga(32, 32, IronPixel));
    Put(root / "dv.nez", LocationTableBytes({location, demomap::HutLocation()}));
}

// --- the world map

// Two by two blocks of 2000 x 2000 inches, a region grid of 40 x 40 cells.
constexpr int kMapBlocks = 2;
constexpr float kMapBlockSide = 2000.0f;
constexpr int kMapCells = 40;
constexpr float kMapCell = kMapBlocks * kMapBlockSide / kMapCells;

// The block under a cell (rows of cells from the top, blocks from the bottom).
int32_t MapBlockOfCell(const TMapCell& cell) {
    const int column = std::clamp(int(float(cell.x) * kMapCell / kMapBlockSide), 0, kMapBlocks - 1);
    const int row = std::clamp(int(float(kMapCells - 1 - cell.y) * kMapCell / kMapBlockSide), 0, kMapBlocks - 1);
    return column + row * kMapBlocks;
}

// Grass with darker tufts.
uint32_t GrassPixel(int x, int y) {
    const int grain = int(Hash(uint32_t(x), uint32_t(y), 8) % 40);
    return Argb(255, 50 + grain / 2, 100 + grain, 35);
}

// The detail laid over the ground: grey around the middle, so that the
// doubling stage keeps the ground's brightness.
uint32_t DetailPixel(int x, int y) {
    const int v = 112 + int(Hash(uint32_t(x), uint32_t(y), 9) % 32);
    return Argb(255, v, v, v);
}

// A block: its ground ("Zem", a plate over the block) and a few trees.
std::vector<char> MapBlock(int32_t index) {
    const float x0 = float(index % kMapBlocks) * kMapBlockSide, y0 = float(index / kMapBlocks) * kMapBlockSide;
    scenefile::TScene scene;
    scenefile::TMaterialRecord grass;
    grass.name = "trava (mtl=diffuse)";
    grass.textures = {"trava.tga"};
    scene.materials = ItemMaterials();
    scene.materials.push_back(grass);
    const uint32_t ground = uint32_t(scene.materials.size() - 1);
    scenefile::TNodeRecord zem = scenefile::Node(MESH_NODE, "Zem");
    std::vector<meshdata::TMeshVertex> verts(4);
    const float side = kMapBlockSide;
    verts[0].pos = {x0, y0, 0};
    verts[1].pos = {x0 + side, y0, 0};
    verts[2].pos = {x0 + side, y0 + side, 0};
    verts[3].pos = {x0, y0 + side, 0};
    for (size_t i = 0; i < 4; ++i) {
        verts[i].u = (verts[i].pos.x - x0) / 200;
        verts[i].v = (verts[i].pos.y - y0) / 200;
    }
    // Clockwise seen from above, as the boxes' faces.
    zem.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, ground, 0, 4}});
    scene.root = scenefile::Node(0, "Scene Root", {zem});
    for (uint32_t t = 0; t < 3; ++t) {
        scenefile::TNodeRecord tree = scenefile::Node(MESH_NODE, "strom");
        const uint32_t h = Hash(uint32_t(index), t, 10);
        tree.transform.pos = {x0 + 200 + float(h % 1600), y0 + 200 + float((h >> 12) % 1600), 0};
        tree.typeData = BoxMesh(60, 60, 300, kWood);
        scene.root.children.push_back(std::move(tree));
    }
    return scenefile::SceneFile(scene);
}

void WriteWorldMap(const fs::path& root) {
    const fs::path dir = root / "map" / "vale";
    TMapConfig config;
    config.descriptionFile = "map\\vale\\map.dsc";
    config.regionFile = "map\\vale\\terrain.mr";
    config.scriptAreaFile = "map\\vale\\areas.msa";
    config.blockPrefix = "map\\vale\\blk";
    PutText(root / "map" / "map.cfg", WriteMapConfig(config));

    CDVMapDescription description;
    description.sizeX = description.sizeY = kMapBlocks * kMapBlockSide;
    description.blocksX = description.blocksY = kMapBlocks;
    for (int row = 0; row < kMapBlocks; ++row)
        for (int column = 0; column < kMapBlocks; ++column)
            description.blocks.push_back(
                {float(column) * kMapBlockSide, float(row) * kMapBlockSide, kMapBlockSide, kMapBlockSide});
    description.light.name = "sun";
    description.light.light.Type = D3DLIGHT_DIRECTIONAL;
    description.light.light.Diffuse = {1.0f, 0.95f, 0.85f, 1};
    description.light.light.Direction = {0.3f, 0.4f, -0.87f};
    Put(dir / "map.dsc", WriteMapDescription(description));

    static_assert(demomap::kCells == kMapCells);
    Put(dir / "terrain.mr", WriteMapRegionFile(demomap::Region()));

    // The places, each listed with the blocks its cells lie in.
    TScriptAreaFile areas;
    areas.gridWidth = areas.gridHeight = kMapCells;
    areas.places = demomap::Places();
    areas.blockLists.assign(size_t(kMapBlocks * kMapBlocks), {});
    for (size_t p = 0; p < areas.places.size(); ++p) {
        std::vector<int32_t> blocks;
        for (const TMapCell& cell : areas.places[p].points) blocks.push_back(MapBlockOfCell(cell));
        std::sort(blocks.begin(), blocks.end());
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        for (const int32_t block : blocks) areas.blockLists[size_t(block)].push_back(int32_t(p));
    }
    Put(dir / "areas.msa", WriteScriptAreaFile(areas));

    for (const demomap::TMapScript& script : demomap::Scripts()) PutText(root / "map" / script.file, script.source);
    for (int32_t block = 0; block < kMapBlocks * kMapBlocks; ++block)
        Put(dir / MapBlockFileName("blk", block), MapBlock(block));
    Put(dir / "trava.tga", Tga(64, 64, GrassPixel));

    std::vector<uint32_t> detail;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) detail.push_back(DetailPixel(x, y));
    const std::string dds =
        dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{dv::d3d::ImageLevel{64, 64, 1, detail}}});
    PutText(root / "map" / CDVMapData::kGroundDetailTexture, dds);
    // The ground's picture lit, the detail doubled over it in world space.
    PutText(root / "Materials" / CDVMapData::kGroundDetailScript,
            "pass {\n  TEX = 0 0\n  TEX = 1 1\n"
            "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
            "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
            "  TSS = 1 D3DTSS_COLOROP D3DTOP_MODULATE2X\n  TSS = 1 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
            "  TSS = 1 D3DTSS_COLORARG2 D3DTA_CURRENT\n}\n");

    // The hero on the map: his model at a smaller scale.
    charmodel::TModelOptions walker;
    walker.handNodes = true;
    walker.belt = true;
    std::string modelName = CDVMap::kHeroModelFile;
    std::replace(modelName.begin(), modelName.end(), '\\', '/');
    const fs::path model = root / modelName;
    fs::create_directories(model.parent_path());
    if (!charmodel::WriteModel(model.string(), walker)) throw std::runtime_error("could not write " + model.string());
}

// The people's skins are drawn after the zone's background: a sorted script.
constexpr const char* kCharacterMaterial = "body (mtl=character)";
constexpr const char* kHeroMaterial = "Vila (mtl=diffuseTransparent)";
constexpr const char* kHeroTexture = "vila.dds";

// The hero's skin: near white, a fine weave, opaque (32-bit, as the game recomposes it).
uint32_t HeroSkinPixel(int x, int y) {
    const int weave = (x + y) % 4 == 0 || (x - y + 64) % 4 == 0 ? 20 : 0;
    return Argb(255, 245 - weave, 240 - weave, 235 - weave);
}

struct TModelKind {
    const char* id;
    const char* file;
    charmodel::TModelOptions options;
};

std::vector<TModelKind> ModelKinds() {
    // The hero's skin is the game's "Vila" material: its texture takes the
    // looks of what he wears.
    charmodel::TModelOptions hero;
    hero.material = kHeroMaterial;
    hero.texture = kHeroTexture;
    hero.handNodes = true;
    hero.belt = true;
    charmodel::TModelOptions guard;
    guard.material = kCharacterMaterial;
    guard.handNodes = true;
    guard.shoulderPads = true;
    guard.scale = 1.1f;
    guard.colour[0] = 0.35f;
    guard.colour[1] = 0.4f;
    guard.colour[2] = 0.6f;
    charmodel::TModelOptions elder;
    elder.material = kCharacterMaterial;
    elder.handNodes = true;
    elder.scale = 0.92f;
    elder.colour[0] = 0.6f;
    elder.colour[1] = 0.55f;
    elder.colour[2] = 0.45f;
    charmodel::TModelOptions merchant;
    merchant.material = kCharacterMaterial;
    merchant.handNodes = true;
    merchant.belt = true;
    merchant.colour[0] = 0.55f;
    merchant.colour[1] = 0.3f;
    merchant.colour[2] = 0.45f;
    return {{"HERO", "hero", hero}, {"GUARD", "guard", guard}, {"ELDER", "elder", elder},
            {demoshop::kMerchant.c_str(), "merchant", merchant}};
}

// The blob under a character: black, its alpha falling off from the middle.
uint32_t ShadowPixel(int x, int y) {
    const float r = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
    return Argb(uint32_t(std::clamp(1.0f - r * r, 0.0f, 1.0f) * 160.0f), 0, 0, 0);
}

void WriteModels(const fs::path& root) {
    const fs::path dir = root / "models";
    fs::create_directories(dir);
    ::WriteMaterialConfigList(root);
    Put(dir / "characterShadow.tga", Tga(64, 64, ShadowPixel));
    std::vector<uint32_t> skin;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) skin.push_back(HeroSkinPixel(x, y));
    const std::string skinDds =
        dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{dv::d3d::ImageLevel{32, 32, 1, skin}}});
    Put(dir / kHeroTexture, std::vector<char>(skinDds.begin(), skinDds.end()));
    for (const TModelKind& kind : ModelKinds()) {
        const fs::path file = dir / (std::string(kind.file) + ".tnd");
        if (!charmodel::WriteModel(file.string(), kind.options))
            throw std::runtime_error("could not write " + file.string());
        if (charmodel::WriteAnimations(dir.string(), kind.file, kind.options).empty())
            throw std::runtime_error("could not write the animations of " + file.string());
    }
}

// --- sounds

constexpr int kRate = 22050;

void PutSound(const fs::path& file, int channels, const std::vector<float>& frames) {
    fs::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!out) throw std::runtime_error("could not write " + file.string() + ": " + sf_strerror(nullptr));
    const auto count = sf_count_t(frames.size() / size_t(channels));
    const bool written = sf_writef_float(out, frames.data(), count) == count;
    if (sf_close(out) != 0 || !written) throw std::runtime_error("could not write " + file.string());
}

// A footstep: a noise burst dying away.
std::vector<float> Step() {
    std::vector<float> out(size_t(kRate * 0.12));
    float low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float noise = float(Hash(uint32_t(i), 7, 4) % 2001) / 1000.0f - 1.0f;
        low += 0.25f * (noise - low);
        out[i] = 0.6f * low * std::exp(-float(i) / (kRate * 0.03f));
    }
    return out;
}

// A chime of two partials.
std::vector<float> Chime() {
    std::vector<float> out(size_t(kRate * 0.8));
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / kRate;
        const float tau = 2 * std::numbers::pi_v<float>;
        out[i] = 0.4f * std::exp(-t * 4) * (std::sin(tau * 880 * t) + 0.5f * std::sin(tau * 1320 * t));
    }
    return out;
}

// The notes of the vale's music and of the title's.
constexpr std::array<float, 8> kValeNotes = {220.0f, 261.63f, 329.63f, 392.0f, 349.23f, 293.66f, 246.94f, 196.0f};
constexpr std::array<float, 8> kTitleNotes = {196.0f, 246.94f, 293.66f, 392.0f, 329.63f, 261.63f, 220.0f, 164.81f};

// Eight bars of an arpeggio, stereo, whose end meets its start: every note
// dies away within its own beat.
std::vector<float> MusicLoop(const std::array<float, 8>& notes) {
    constexpr int beats = 32;
    constexpr int beatFrames = kRate / 4;
    std::vector<float> out(size_t(beats * beatFrames) * 2);
    const float tau = 2 * std::numbers::pi_v<float>;
    for (int beat = 0; beat < beats; ++beat) {
        const float f = notes[(beat * 3 + beat / 8) % 8];
        const float pan = beat % 2 ? 0.35f : 0.65f;
        for (int k = 0; k < beatFrames; ++k) {
            const float t = float(k) / kRate;
            const float envelope = std::sin(std::numbers::pi_v<float> * float(k) / beatFrames) * std::exp(-t * 6);
            const float v = 0.3f * envelope * (std::sin(tau * f * t) + 0.3f * std::sin(tau * 2 * f * t));
            const size_t at = size_t(beat * beatFrames + k) * 2;
            out[at] = v * (1 - pan);
            out[at + 1] = v * pan;
        }
    }
    return out;
}

// Wind: noise through a slow low-pass, swelling and dying away over three seconds.
std::vector<float> Wind() {
    std::vector<float> out(size_t(kRate * 3));
    float low = 0, lower = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(out.size());
        const float noise = float(Hash(uint32_t(i), 11, 12) % 2001) / 1000.0f - 1.0f;
        low += 0.08f * (noise - low);
        lower += 0.3f * (low - lower);
        out[i] = 1.2f * lower * std::sin(std::numbers::pi_v<float> * t);
    }
    return out;
}

// Birds: three chirps falling in pitch, each a quick sweep.
std::vector<float> Birds() {
    std::vector<float> out(size_t(kRate * 1.2));
    const float tau = 2 * std::numbers::pi_v<float>;
    constexpr float kChirp = 0.12f;
    for (int chirp = 0; chirp < 3; ++chirp) {
        const float start = 0.1f + 0.3f * float(chirp);
        const float base = 3200.0f - 300.0f * float(chirp);
        float phase = 0;
        for (size_t i = size_t(start * kRate); i < size_t((start + kChirp) * kRate) && i < out.size(); ++i) {
            const float t = float(i) / kRate - start;
            phase += tau * (base + 1800.0f * t / kChirp) / kRate;
            out[i] = 0.35f * std::sin(std::numbers::pi_v<float> * t / kChirp) * std::sin(phase);
        }
    }
    return out;
}

void WriteSounds(const fs::path& root) {
    const fs::path dir = root / "sounds";
    PutSound(dir / "step.wav", 1, Step());
    PutSound(dir / "chime.wav", 1, Chime());
    PutSound(dir / "music" / (demoeffects::kValeMusic + ".wav"), 2, MusicLoop(kValeNotes));
    PutSound(dir / "music" / (demoeffects::kTitleMusic + ".wav"), 2, MusicLoop(kTitleNotes));
    PutSound(dir / (demoeffects::kWindSound + ".wav"), 1, Wind());
    PutSound(dir / (demoeffects::kBirdsSound + ".wav"), 1, Birds());
}

}  // namespace

TLocationRecord LocationRecord() {
    TLocationRecord location{"LOC_VALE", kLocationId, "vale", {}};
    const TZoneLayerRecord render{0, kScreenW, kScreenH, false};
    const TZoneLayerRecord fore{1, kScreenW, kScreenH, false};
    location.zones.push_back({"ZONE_GATE", kFirstZone, "gate", {render, fore}});
    location.zones.push_back({"ZONE_YARD", kSecondZone, "yard", {render}});
    return location;
}

std::string GameScript() {
    return "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n"
           "void __InitGame() { }\n"
           "void __NewGame() {\n"
           "  game.SetLocation(\"" +
           kLocationId + "\");\n" + EnterZone(kFirstZone, kStartPoint) +
           "  game.FadeOut(1.0);\n"
           "}\n" + demofight::LevelUpScript();
}

std::vector<TDemoModel> Models() {
    std::vector<TDemoModel> models;
    for (const TModelKind& kind : ModelKinds()) {
        TDemoModel model{kind.id, std::string(kind.file) + ".tnd", {}};
        for (int32_t type = 0; type < charmodel::kAnimationKinds; ++type)
            model.animations.push_back(
                {type, std::string(kind.file) + "_" + charmodel::AnimationKindName(type) + ".ani", 0});
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace demoworld

void WriteDemoWorld(const std::filesystem::path& folder) {
    demoworld::WriteZones(folder);
    demoworld::WriteModels(folder);
    demoworld::WriteSounds(folder);
    demoeffects::WriteEffects(folder);
    demoworld::WriteWorldMap(folder);
    for (const demoworld::TAbilityScript& script : demoworld::AbilityScripts())
        demoworld::PutText(folder / script.file, script.source);
    demofight::WriteFight(folder);
}

std::vector<std::string> DemoWorldFolders() { return demoworld::kFolders; }

void WriteMaterialConfigList(const std::filesystem::path& folder) {
    demoworld::PutText(folder / "configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
}
