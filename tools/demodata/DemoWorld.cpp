#include "tools/demodata/DemoWorld.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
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
#include "tools/demodata/DemoMapScene.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/SceneKit.h"
#include "tools/demodata/UseIcons.h"
#include "tools/meshdata/MeshData.h"
#include "engine3D/core/NodeLoader.h"

namespace demoworld {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = demozones::kScreenW;
constexpr int kScreenH = demozones::kScreenH;
// The torches' fire burns this far above their nodes (where the game's fire
// sprite of a "fakla" node burns, and the fire's script puts its flames).
constexpr float kTorchFlameHeight = 13.0f;

void Put(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

void PutText(const fs::path& file, const std::string& text) { Put(file, std::vector<char>(text.begin(), text.end())); }

std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw std::runtime_error("could not read " + file.string());
    return bytes;
}

// A small integer hash for the pictures' grain.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) { return scenekit::Hash(x, y, seed); }

uint32_t Argb(uint32_t a, int r, int g, int b) { return scenekit::Argb(int(a), r, g, b); }

// A 32-bit top-down TGA; colour(x, y) gives each pixel as 0xAARRGGBB.
std::vector<char> Tga(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    return scenekit::Tga(scenekit::Picture(width, height, colour));
}

// An active point. Things lie within an arm's reach of the hero coming from
// any side; people are talked to from any side, a step from their bodies
// (the point on the person, or before the counter he stands behind). The
// spot a person stands on is no obstacle of its own: he is one, his body's
// size (his collision radius).
TApfPoint Point(const std::string& id, float x, float y, float facing, int32_t type) {
    // The whole disc round the point: the inside test wants the angle from
    // the facing below the maximum, so pi would leave out the line straight
    // behind it (where a hero walking along the point's axis comes from).
    constexpr float kWholeDisc = 2 * std::numbers::pi_v<float>;
    TApfPoint point;
    point.enabled = true;
    point.prefixEvents = true;
    point.id = id;
    point.x = x;
    point.y = y;
    point.facing = facing;
    point.type = type;
    switch (type) {
    case kApTake:
        point.radius = 55;
        point.maxAngle = kWholeDisc;
        break;
    case kApChat:
        point.radius = kTalkReach;
        point.maxAngle = kWholeDisc;
        break;
    case kApSolid:
        point.radius = 0;
        point.maxAngle = kWholeDisc;
        break;
    default:
        point.radius = 40;
        point.maxAngle = kWholeDisc;
        break;
    }
    return point;
}

// An exit of a zone: its threshold, which the hero walks onto to leave (its
// handler "<id>_OnEnter"); its door (the id and kDoorSuffix), whose use icon
// marks the way out as the hero heads for it and whose action key leaves as
// well; and the spot (the id and kArrivalSuffix) where he stands, facing
// `inward`, when he comes in, a step inside the threshold, so that walking
// back out crosses it. The door's middle lies beyond the threshold, off the
// ground he walks, so that it is before him when he heads out and behind him
// when he comes in.
std::vector<TApfPoint> Exit(const std::string& id, float x, float y, float inward) {
    const float outX = -std::sin(inward), outY = std::cos(inward);
    TApfPoint door = Point(id + kDoorSuffix, x + kDoorBeyond * outX, y + kDoorBeyond * outY, inward, kApDoor);
    door.radius = kDoorReach;
    TApfPoint threshold = Point(id, x, y, inward, kApDoor);
    threshold.radius = kThresholdRadius;
    TApfPoint arrival =
        Point(id + kArrivalSuffix, x - kArrivalInside * outX, y - kArrivalInside * outY, inward, kApDoor);
    arrival.radius = 0;
    return {threshold, door, arrival};
}

// The door's handler of an exit: the same as walking onto its threshold.
std::string ExitDoorScript(const std::string& id) {
    return "void " + id + kDoorSuffix + "_OnUse() { " + id + "_OnEnter(); }\n";
}

std::vector<char> ViewFile(const demozones::TZoneScene& zone, std::vector<TApfPoint> points) {
    TZoneViewFile file;
    file.ambient = zone.ambient;
    file.zoomX = zone.view.zoomX;
    file.zoomY = zone.view.zoomY;
    file.nearClip = zone.view.nearClip;
    file.farClip = zone.view.farClip;
    file.points = std::move(points);
    return WriteZoneViewFile(file);
}

// --- the zones' items: drawn by the game over the zone's picture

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

// Leather: brown with a darker grain and stitches along its edge.
uint32_t LeatherPixel(int x, int y) {
    const float n = scenekit::Fractal(float(x) / 8, float(y) / 8, 8, 3, 17);
    const bool stitch = (x < 4 || y < 4 || x > 59 || y > 59) && (x + y) % 6 < 2;
    const float v = 0.75f + 0.4f * n;
    return stitch ? Argb(255, 210, 190, 150) : Argb(255, int(130 * v), int(80 * v), int(45 * v));
}

// Red glass with a light streak.
uint32_t GlassPixel(int x, int y) {
    const int streak = std::abs(x - 20) < 4 ? 90 : 0;
    return Argb(255, 200 + streak / 2, 30 + streak + y / 4, 40 + streak);
}

// The pictures the items' materials name, in the location's folder.
const std::vector<std::pair<std::string, uint32_t (*)(int, int)>> kItemPictures = {
    {"drevo", WoodPixel}, {"zelezo", IronPixel}, {"koza", LeatherPixel}, {"sklo", GlassPixel}};

// An item of a zone's model, built around its node's origin.
struct TDemoItem {
    std::string name;
    D3DXVECTOR3 at;
    float turn = 0;  // about z
    std::function<void(scenekit::TScene&, const std::string&)> build;
};

uint32_t ItemMaterial(scenekit::TScene& scene, const std::string& name, const std::string& texture,
                      const D3DXVECTOR3& colour) {
    return scene.Material(name, texture, colour, "diffuse_sorted");
}

// A torch's head, whose top is the flame's foot (the game burns a fire
// sprite over a "fakla" node; the torch's stick is in the zone's picture).
void Torch(scenekit::TScene& scene, const std::string& name) {
    scenekit::TMesh& head = scene.Mesh(name, ItemMaterial(scene, "drevo", "drevo", {0.3f, 0.25f, 0.2f}));
    scenekit::AddCylinder(head, {0, 0, kTorchFlameHeight - 4}, 2.6f, 2.9f, 4, 8, 20);
}

// A silver ring with a blue stone, lying flat; larger than life, to be seen.
void Ring(scenekit::TScene& scene, const std::string& name) {
    scenekit::TMesh& ring = scene.Mesh(name, ItemMaterial(scene, "striebro", "zelezo", {1.6f, 1.6f, 1.7f}));
    scenekit::AddTorus(ring, {0, 0, 1.3f}, 4.5f, 1.3f, 8, 20);
    scenekit::AddBlob(ring, {4.8f, 0, 2.4f}, 2.0f, 0.8f, 0.0f, 1, 10);
}

// A leather vest lying flat: its body, the shoulder straps and the lacing.
void Armour(scenekit::TScene& scene, const std::string& name) {
    scenekit::TMesh& vest = scene.Mesh(name, ItemMaterial(scene, "koza", "koza", {1, 1, 1}));
    scenekit::AddBlob(vest, {0, -2, 2.2f}, 12.0f, 0.22f, 0.1f, 3, 24);
    for (float side : {-6.0f, 6.0f}) scenekit::AddBox(vest, {side - 2.5f, 6, 0}, {side + 2.5f, 14, 3.2f}, 12);
    scenekit::AddBox(vest, {-0.8f, -12, 2.6f}, {0.8f, 6, 3.4f}, 12);
}

// A small red bottle with a cork.
void Potion(scenekit::TScene& scene, const std::string& name) {
    scenekit::TMesh& glass = scene.Mesh(name, ItemMaterial(scene, "elixir", "sklo", {1, 1, 1}));
    scenekit::AddCylinder(glass, {0, 0, 0}, 3.2f, 3.4f, 6.5f, 10, 10);
    scenekit::AddCylinder(glass, {0, 0, 6.5f}, 3.4f, 1.2f, 2.5f, 10, 10);
    scenekit::AddCylinder(glass, {0, 0, 9.0f}, 1.2f, 1.2f, 2.5f, 8, 10);
    scenekit::AddCylinder(glass, {0, 0, 11.5f}, 1.4f, 1.2f, 1.5f, 8, 10);
}

// A wooden bucket.
void Bucket(scenekit::TScene& scene, const std::string& name) {
    scenekit::TMesh& bucket = scene.Mesh(name, ItemMaterial(scene, "drevo", "drevo", {1, 1, 1}));
    scenekit::AddCylinder(bucket, {0, 0, 0}, 6.0f, 7.5f, 11, 10, 20);
}

// A zone's model file: the items under one root, each a node of its own name
// at its place (its meshes merged into one).
std::vector<char> ItemModel(const std::vector<TDemoItem>& items) {
    scenekit::TScene scene;
    std::vector<scenefile::TNodeRecord> nodes;
    for (const TDemoItem& item : items) {
        const size_t first = scene.meshes.size();
        item.build(scene, item.name);
        scenekit::TMesh merged = scene.meshes[first];
        for (size_t i = first + 1; i < scene.meshes.size(); ++i) {
            const scenekit::TMesh& more = scene.meshes[i];
            const auto offset = uint16_t(merged.verts.size());
            merged.verts.insert(merged.verts.end(), more.verts.begin(), more.verts.end());
            for (TFace f : more.faces) {
                for (uint16_t& v : f.v) v = uint16_t(v + offset);
                merged.faces.push_back(f);
            }
        }
        scene.meshes.resize(first);
        scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, item.name);
        node.transform.pos = item.at;
        if (item.turn != 0) {
            const D3DXVECTOR3 axis(0, 0, 1);
            D3DXQuaternionRotationAxis(&node.transform.rot, &axis, item.turn);
        }
        node.typeData = scenekit::MeshRecord(merged, merged.material);
        nodes.push_back(std::move(node));
    }
    scenefile::TScene records = scenekit::SceneRecords(scene, "model");
    records.root.children = std::move(nodes);
    return scenefile::SceneFile(records);
}

// Script lines: the hero goes to a zone of the location and stands on one of
// its points, where no event fires until he leaves it.
std::string EnterZone(const std::string& zone, const std::string& point) {
    return "  game.SetZone(\"" + zone + "\");\n  game.AddCharacterToZone(\"HERO\", \"" + point + "\");\n";
}

// Script lines: the characters, in the zone, look at the head of whom they
// watch (the default point lies 1.8 m up, over the heads of the demo's people).
std::string LookAtHeads(const std::vector<std::string>& ids) {
    std::string lines;
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string n = std::to_string(i);
        lines += "  object found" + n + " = game.GetDVCharacter(\"" + ids[i] + "\");\n  CDVCharacter watcher" + n +
                 " = found" + n + ";\n  watcher" + n + ".SetLookHeight(-1.0);\n";
    }
    return lines;
}

struct TDemoZone {
    std::string folder;
    std::vector<TApfPoint> points;
    std::string script;
    std::vector<TDemoItem> items;
};

// Facings of the points (a facing f looks along (sin f, -cos f)).
constexpr float kFacingSouth = 0.0f;
constexpr float kFacingNorth = std::numbers::pi_v<float>;

std::vector<TDemoZone> Zones() {
    const float half = std::numbers::pi_v<float> / 2;
    const float torchY = demozones::kGateTorchY;
    const float torchZ = demozones::kGateTorchZ - kTorchFlameHeight;
    // The exits' thresholds and doors (after the other points, which keep
    // the use icon where they lie near a door).
    const std::vector<TApfPoint> gateExit = Exit(kExitPoint, 0, demozones::kGateWallY - 20, kFacingSouth);
    const std::vector<TApfPoint> mapDoor = Exit(demomap::kMapDoorPoint, -238, demozones::kWestGapY, half);
    const std::vector<TApfPoint> yardExit = Exit(kEntryPoint, 0, kYardEntryY, kFacingNorth);
    const std::vector<TApfPoint> hutDoor = Exit(demomap::kHutDoorPoint, kHutDoorX, kHutDoorY, kFacingNorth);
    return {
        {"gate",
         {Point(kStartPoint, kStartX, kStartY, kFacingSouth, kApUse), gateExit[0],
          Point(demoshop::kArmour, demoshop::kArmourX, demoshop::kArmourY, 0, kApTake),
          Point(demoshop::kRing, demoshop::kRingX, demoshop::kRingY, 0, kApTake),
          Point(demoshop::kMerchantPoint, demoshop::kMerchantX, demoshop::kMerchantY, kFacingSouth, kApChat),
          Point(demoshop::kMerchantSpot, demoshop::kMerchantX, demoshop::kMerchantSpotY, 0, kApSolid), mapDoor[0],
          gateExit[1], mapDoor[1], gateExit[2], mapDoor[2]},
         "// The court before the gate.\n"
         "int exits = 0;\n" +
             demoshop::GateScript() + "void OnZoneEnter() {\n" + demoshop::GateEnterLines() +
             LookAtHeads({demoshop::kMerchant}) +
             "  GateEffects();\n}\n"
             "void OnZoneLeave() {\n  GateEffectsEnd();\n}\n"
             "void " +
             kExitPoint + "_OnEnter() {\n  exits = exits + 1;\n" +
             EnterZone(kSecondZone, kEntryPoint + kArrivalSuffix) +
             "}\n"
             "int ExitCount() { return exits; }\n" +
             demomap::GateDoorScript() + ExitDoorScript(kExitPoint) + ExitDoorScript(demomap::kMapDoorPoint) +
             TutorialScript(),
         // The right torch first: the fire's script puts the second flame
         // 200 inches along -x from it.
         {{"fakla", {demozones::kGateTorchX, torchY, torchZ}, 0, Torch},
          {"fakla", {-demozones::kGateTorchX, torchY, torchZ}, 0, Torch},
          {demoshop::kArmourNode, {demoshop::kArmourX, demoshop::kArmourY, 0}, 0.3f, Armour},
          {demoshop::kRingNode, {demoshop::kRingX, demoshop::kRingY, 0}, 0, Ring}}},
        {"yard",
         {yardExit[0], Point("GUARD", kGuardX, kGuardY, kFacingSouth, kApChat),
          Point("ELDER", kElderX, kElderY, kFacingSouth, kApChat),
          Point(kGuardSpot, kGuardX, kGuardY, kFacingSouth, kApSolid),
          Point(kElderSpot, kElderX, kElderY, kFacingSouth, kApSolid), yardExit[1], yardExit[2]},
         "// The yard behind the gate.\n"
         "void OnZoneEnter() {\n"
         "  game.AddCharacterToZone(\"GUARD\", \"" +
             kGuardSpot + "\");\n  game.AddCharacterToZone(\"ELDER\", \"" + kElderSpot + "\");\n" +
             LookAtHeads({"GUARD", "ELDER"}) +
             "  YardEffects();\n"
             "}\n"
             "void OnZoneLeave() {\n"
             "  YardEffectsEnd();\n"
             "}\n"
             "void " +
             kEntryPoint + "_OnEnter() {\n" + EnterZone(kFirstZone, kExitPoint + kArrivalSuffix) + "}\n" +
             ExitDoorScript(kEntryPoint) + democonv::YardHandlers(),
         {{"vedro", {38, 20, 32}, 0, Bucket}}},
        {demomap::kHutFolder,
         {hutDoor[0], Point(demomap::kHutPotion, demomap::kHutPotionX, demomap::kHutPotionY, 0, kApTake), hutDoor[1],
          hutDoor[2]},
         demomap::HutScript() + ExitDoorScript(demomap::kHutDoorPoint),
         {{demomap::kHutPotionNode, {demomap::kHutPotionX, demomap::kHutPotionY, 0}, 0, Potion}}},
    };
}

void WriteZones(const fs::path& root) {
    const TLocationRecord location = LocationRecord();
    const fs::path place = root / location.folder;
    PutText(place / (location.folder + ".sc"), demoeffects::LocationScript());
    for (const TDemoZone& zone : Zones()) {
        const demozones::TZoneScene scene = demozones::Zone(zone.folder);
        const fs::path dir = place / zone.folder;
        Put(dir / "render.tga", Rendered(zone.folder, "render.tga"));
        Put(dir / (zone.folder + ".obs"), Rendered(zone.folder, zone.folder + ".obs"));
        Put(dir / (zone.folder + ".cam"), WriteZoneCamFile(demozones::CamFile(scene)));
        Put(dir / (zone.folder + ".apf"), ViewFile(scene, zone.points));
        PutText(dir / (zone.folder + ".sc"), zone.script);
        if (!zone.items.empty()) Put(dir / (zone.folder + ".tnd"), ItemModel(zone.items));
    }
    for (const auto& [name, pixel] : kItemPictures) Put(place / (name + ".tga"), Tga(64, 64, pixel));
    Put(root / "dv.nez", LocationTableBytes({location, demomap::HutLocation()}));
}

// --- the world map

constexpr int kMapBlocks = demomapscene::kBlocks;
constexpr float kMapBlockSide = demomapscene::kBlockSide;
constexpr int kMapCells = demomapscene::kCells;
constexpr float kMapCell = demomapscene::kCell;

// The block under a cell (rows of cells from the top, blocks from the bottom).
int32_t MapBlockOfCell(const TMapCell& cell) {
    const int column = std::clamp(int(float(cell.x) * kMapCell / kMapBlockSide), 0, kMapBlocks - 1);
    const int row = std::clamp(int(float(kMapCells - 1 - cell.y) * kMapCell / kMapBlockSide), 0, kMapBlocks - 1);
    return column + row * kMapBlocks;
}

// The detail laid over the ground: grey around the middle, so that the
// doubling stage keeps the ground's brightness.
uint32_t DetailPixel(int x, int y) {
    const int v = 112 + int(Hash(uint32_t(x), uint32_t(y), 9) % 32);
    return Argb(255, v, v, v);
}

// The map's pictures are named apart from the zones' ones of the same kind.
std::string MapTexture(const std::string& name) { return "mapa_" + name; }

// A block's scene file: its meshes (the ground "Zem" first) under the root
// "Scene Root", its materials' pictures renamed for the map.
std::vector<char> MapBlock(int32_t index, std::map<std::string, std::vector<char>>& pictures) {
    scenekit::TScene block = demomapscene::Block(index);
    for (scenekit::TMaterial& material : block.materials)
        if (!material.texture.empty() && material.texture != demomapscene::GroundTexture(index)) {
            for (auto& [file, bytes] : scenekit::TextureFiles(block, 256))
                if (file == material.texture + ".tga") pictures[MapTexture(file)] = bytes;
            material.texture = MapTexture(material.texture);
        }
    return scenefile::SceneFile(scenekit::SceneRecords(block, "Scene Root"));
}

// A red cross over a clear ground, 24 x 24, for the hero's place on the
// map overview.
uint32_t CrossPixel(int x, int y) {
    const float d = std::min(std::fabs(float(x) - float(y)), std::fabs(float(x) + float(y) - 23.0f));
    if (d < 2.2f) return Argb(255, 200, 30, 25);
    if (d < 3.6f) return Argb(220, 40, 10, 5);
    return 0;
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
    description.light.light.Direction = {0.45f, 0.55f, -0.7f};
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
    std::map<std::string, std::vector<char>> pictures;
    for (int32_t block = 0; block < kMapBlocks * kMapBlocks; ++block) {
        Put(dir / MapBlockFileName("blk", block), MapBlock(block, pictures));
        const std::string ground = demomapscene::GroundTexture(block) + ".tga";
        Put(dir / ground, Rendered("map", ground));
    }
    for (const auto& [file, bytes] : pictures) Put(dir / file, bytes);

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

    // The overview of the whole map (rendered with the zones) and the cross
    // over the hero's place on it.
    Put(root / "menu" / "default" / "MapToMap.tga", Rendered(".", "MapToMap.tga"));
    Put(root / "menu" / "default" / "cross.tga", Tga(24, 24, CrossPixel));
}

// The people's skins are drawn after the zone's background: a sorted
// script, with their pictures.
constexpr const char* kCharacterMaterial = "body (mtl=diffuse_sorted)";
// The hero's skin is the game's "Vila" material: its picture (32-bit, as the
// game recomposes it) takes the looks of what he wears.
constexpr const char* kHeroMaterial = "Vila (mtl=diffuseTransparent)";

// The colours of a person's picture, band by band (see charmodel::EBodyBand).
struct TOutfit {
    uint32_t skin, hair, shirt, trousers, boots, belt, dress;
};

// A person's picture: 64 x 128, one band of 16 rows per part of the body,
// each lighter at its top and grained; the face with eyes, brows and mouth
// round u = 0.75 (where the model looks).
scenekit::TPicture BodyPicture(const TOutfit& outfit, uint32_t seed) {
    const uint32_t colours[charmodel::kBodyBands] = {outfit.skin,     outfit.skin,  outfit.hair, outfit.shirt,
                                                     outfit.trousers, outfit.boots, outfit.belt, outfit.dress};
    return scenekit::Picture(64, 128, [&](int x, int y) {
        const int band = y / 16, row = y % 16;
        const float grain = scenekit::Fractal(float(x) / 8, float(y) / 8, 8, 2, seed + uint32_t(band));
        float shade = 1.12f - 0.02f * float(row) + 0.16f * (grain - 0.5f);
        if (band == charmodel::kHairBand)
            shade += 0.25f * (scenekit::Noise(float(x) / 2, float(y) / 8, 32, seed) - 0.5f);
        if (band == charmodel::kFaceBand) {
            shade = 1.05f;
            // Eyes and brows either side of u = 0.75, the mouth below.
            const int dx = std::abs(x - 48);
            if (dx >= 2 && dx <= 5 && (row == 7 || row == 8)) return scenekit::Argb(255, 30, 25, 25);
            if (dx >= 2 && dx <= 6 && row == 5) return scenekit::Shade(outfit.hair, 0.8f);
            if (dx <= 2 && row == 12) return scenekit::Argb(255, 140, 60, 55);
            if (dx <= 1 && row == 10) shade = 0.92f;
        }
        return scenekit::Shade(colours[band], shade);
    });
}

struct TModelKind {
    const char* id;
    const char* file;
    charmodel::TModelOptions options;
    TOutfit outfit;
};

// The people: each a detailed model of its own picture and dress, with a
// neck bone, so that a head turned toward someone aims from the base of the
// neck, level with the other's head.
std::vector<TModelKind> ModelKinds() {
    auto person = [](float scale) {
        charmodel::TModelOptions o;
        o.material = kCharacterMaterial;
        o.handNodes = true;
        o.detailed = true;
        o.neck = true;
        o.scale = scale;
        o.colour[0] = o.colour[1] = o.colour[2] = 1.0f;
        return o;
    };
    charmodel::TModelOptions hero = person(1.0f);
    hero.material = kHeroMaterial;
    hero.texture = "hero.tga";
    charmodel::TModelOptions guard = person(1.08f);
    guard.texture = "guard.tga";
    guard.helmet = true;
    charmodel::TModelOptions elder = person(0.95f);
    elder.texture = "elder.tga";
    elder.robe = true;
    elder.beard = true;
    charmodel::TModelOptions merchant = person(1.0f);
    merchant.texture = "merchant.tga";
    merchant.hat = true;
    charmodel::TModelOptions bandit = person(1.04f);
    bandit.texture = "bandit.tga";
    bandit.beard = true;
    bandit.hat = true;
    return {
        {"HERO", "hero", hero, {0xFFE1B496, 0xFF5A3A20, 0xFF3C7A64, 0xFF6E5034, 0xFF3C2818, 0xFF8A5A2C, 0}},
        {"GUARD", "guard", guard, {0xFFD7AA8C, 0xFF2A2420, 0xFFA0302A, 0xFF56565C, 0xFF2A2420, 0xFF6E5028, 0xFFB4B8C4}},
        {"ELDER", "elder", elder, {0xFFDCB49A, 0xFFE4E4DE, 0xFF3C4A8A, 0xFF3C4A8A, 0xFF4A3424, 0xFFB09050, 0xFF3C4A8A}},
        {demoshop::kMerchant.c_str(),
         "merchant",
         merchant,
         {0xFFE6B9A0, 0xFF46321E, 0xFFC8963C, 0xFF5A3C32, 0xFF462D1E, 0xFF7A4A28, 0xFF8C2832}},
        {demofight::kBanditId.c_str(),
         "bandit",
         bandit,
         {0xFFC8A080, 0xFF1E1A16, 0xFF34442C, 0xFF3C3428, 0xFF28201A, 0xFF5A4028, 0xFF2C2A26}},
        // The wolf: four-legged, its own fur picture in place of an outfit.
        {demowolves::kWolfId.c_str(),
         demowolves::kWolfModel.c_str(),
         demowolves::ModelOptions(kCharacterMaterial),
         {}}};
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
    uint32_t seed = 300;
    for (const TModelKind& kind : ModelKinds()) {
        Put(dir / kind.options.texture,
            scenekit::Tga(kind.options.quadruped ? demowolves::FurPicture() : BodyPicture(kind.outfit, seed++)));
        // The hero on the world map: his own model, larger than the land's
        // houses would have him, so that he is seen well from the map's camera.
        if (std::string(kind.id) == "HERO") {
            charmodel::TModelOptions walker = kind.options;
            walker.scale = 1.4f;
            std::string mapModel = CDVMap::kHeroModelFile;
            std::replace(mapModel.begin(), mapModel.end(), '\\', '/');
            const fs::path file = root / mapModel;
            fs::create_directories(file.parent_path());
            if (!charmodel::WriteModel(file.string(), walker))
                throw std::runtime_error("could not write " + file.string());
        }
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

std::vector<char> Rendered(const std::string& folder, const std::string& file) {
    const fs::path path = fs::path(DV_DEMO_RENDER_DIR) / folder / file;
    if (!fs::exists(path)) throw std::runtime_error("the zones' pictures are missing: " + path.string());
    return Bytes(path);
}

TLocationRecord LocationRecord() {
    TLocationRecord location{"LOC_VALE", kLocationId, "vale", {}};
    const TZoneLayerRecord render{0, kScreenW, kScreenH, false};
    location.zones.push_back({"ZONE_GATE", kFirstZone, "gate", {render}});
    location.zones.push_back({"ZONE_YARD", kSecondZone, "yard", {render}});
    return location;
}

std::string TutorialScript() {
    return "void " + kStartPoint + "_OnUse() {\n  game.AddToTutorial(game.GetString(\"" + kTutorialText.id + "\"), " +
           std::to_string(kTutorialX) + ", " + std::to_string(kTutorialY) + ", true, " +
           std::to_string(kTutorialArrowX) + ", " + std::to_string(kTutorialArrowY) +
           ", 0, 0);\n  game.AddToTutorial(game.GetString(\"" + kTutorialKeysText.id + "\"), " +
           std::to_string(kTutorialX) + ", " + std::to_string(kTutorialY) +
           ", false, 0, 0, 0, 0);\n  game.ShowTutorial();\n}\n";
}

std::string GameScript() {
    return "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n" +
           demowolves::GameLines() +
           "void __InitGame() { }\n"
           "void __NewGame() {\n"
           "  game.SetLocation(\"" +
           kLocationId + "\");\n" + EnterZone(kFirstZone, kStartPoint) +
           "  game.PartyAddMember(hero);\n"
           "  HeroStart();\n"
           "  game.FadeOut(1.0);\n"
           "}\n" +
           demofight::LevelUpScript() + demofight::HeroStartScript();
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
    demoeffects::PutFile(folder / "menu" / "default" / "ikonky.dds", useicons::SheetDds());
    demoworld::WriteModels(folder);
    demoworld::WriteSounds(folder);
    demoeffects::WriteEffects(folder);
    demoworld::WriteWorldMap(folder);
    for (const demoworld::TAbilityScript& script : demoworld::AbilityScripts())
        demoworld::PutText(folder / script.file, script.source);
    demoworld::PutText(folder / demowolves::kWolfAiFile, demowolves::AiScript());
    demofight::WriteFight(folder);
}

std::vector<std::string> DemoWorldFolders() { return demoworld::kFolders; }

void WriteMaterialConfigList(const std::filesystem::path& folder) {
    demoworld::PutText(folder / "configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
}
