#include "tools/demodata/DemoZones.h"

#include "tools/demodata/SceneParts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "engine3D/core/Camera.h"
#include "engine3D/core/NodeLoader.h"

namespace demozones {

using scenekit::kFlat;
using scenekit::kGround;
using scenekit::kSolid;
using scenekit::TMesh;
using scenekit::TScene;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// --- the ground: one picture over the zone's court, composed from the
// tiling pictures by where the road, the court and the grass lie

struct TGroundLayout {
    float x0, y0, x1, y1;  // the picture's square on the ground
    int side;              // its pixels
    // 0 grass, 1 dirt, 2 cobbles at a point, before the edges are mixed.
    std::function<int(float, float)> kind;
    // How much a point is darkened by what stands near it (0..1).
    std::function<float(float, float)> shade;
};

scenekit::TPicture GroundPicture(const TGroundLayout& layout) {
    static const int kTile = 256;
    const scenekit::TPicture tiles[3] = {scenekit::Texture("trava", kTile), scenekit::Texture("hlina", kTile),
                                         scenekit::Texture("dlazba", kTile)};
    // Inches per repeat of each tile.
    const float repeat[3] = {80, 130, 64};
    const float sx = (layout.x1 - layout.x0) / float(layout.side);
    const float sy = (layout.y1 - layout.y0) / float(layout.side);
    return scenekit::Picture(layout.side, layout.side, [&](int px, int py) {
        const float x = layout.x0 + (float(px) + 0.5f) * sx;
        const float y = layout.y1 - (float(py) + 0.5f) * sy;
        // The borders between kinds wander a little.
        const float wobble = 18 * (scenekit::Fractal(x / 60, y / 60, 64, 3, 5) - 0.5f);
        const int kind = layout.kind(x + wobble, y - wobble);
        auto sample = [&](int k) {
            const int tx = ((int(std::floor(x / repeat[k] * kTile)) % kTile) + kTile) % kTile;
            const int ty = ((int(std::floor(-y / repeat[k] * kTile)) % kTile) + kTile) % kTile;
            return tiles[k].At(tx, ty);
        };
        uint32_t colour = sample(kind);
        // Grass thins out into the dirt at its edge.
        if (kind != 0 && layout.kind(x + wobble + 12, y - wobble + 9) == 0)
            colour = scenekit::Mix(colour, sample(0), 0.45f);
        const float dark = layout.shade ? layout.shade(x, y) : 0;
        return scenekit::Shade(colour, 1 - 0.45f * dark);
    });
}

// A flat ground mesh over a rectangle whose texture coordinates span the
// layout's square once.
void GroundMesh(TZoneScene& zone, const std::string& material, const TGroundLayout& layout, float x0, float y0,
                float x1, float y1) {
    const uint32_t m = zone.scene.Material(material, material);
    zone.pictures[material] = [layout] { return GroundPicture(layout); };
    TMesh& ground = zone.scene.Mesh("zem", m, kGround, 0);
    constexpr int kSteps = 8;
    for (int j = 0; j <= kSteps; ++j)
        for (int i = 0; i <= kSteps; ++i) {
            scenekit::TVertex v;
            v.pos = {x0 + (x1 - x0) * float(i) / kSteps, y0 + (y1 - y0) * float(j) / kSteps, 0};
            v.u = (v.pos.x - layout.x0) / (layout.x1 - layout.x0);
            v.v = (layout.y1 - v.pos.y) / (layout.y1 - layout.y0);
            ground.verts.push_back(v);
        }
    for (int j = 0; j < kSteps; ++j)
        for (int i = 0; i < kSteps; ++i) {
            const auto a = uint16_t(j * (kSteps + 1) + i);
            const auto b = uint16_t(a + 1), c = uint16_t(a + kSteps + 2), d = uint16_t(a + kSteps + 1);
            ground.faces.push_back({{a, c, b}});
            ground.faces.push_back({{a, d, c}});
        }
}

// Soft darkness around the zone's blockers (where walls and trees meet the ground).
float BlockerShade(const std::vector<TBlocker>& blockers, float x, float y) {
    float dark = 0;
    for (const TBlocker& b : blockers) {
        float d;
        if (b.radius > 0) {
            d = std::hypot(x - b.x, y - b.y) - b.radius;
        } else {
            const float c = std::cos(b.angle), s = std::sin(b.angle);
            const float lx = (x - b.x) * c + (y - b.y) * s, ly = -(x - b.x) * s + (y - b.y) * c;
            const float ex = std::max(std::fabs(lx) - b.halfX, 0.0f), ey = std::max(std::fabs(ly) - b.halfY, 0.0f);
            d = std::hypot(ex, ey);
        }
        dark = std::max(dark, std::clamp(1 - d / 28, 0.0f, 1.0f) * 0.6f);
    }
    return dark;
}

// A plain grass ground far around the court, under the court's own picture.
void OuterGrass(TScene& scene, float x0, float y0, float x1, float y1) {
    const uint32_t m = scene.Material("trava", "trava");
    TMesh& grass = scene.Mesh("trava", m, kGround, 0);
    scenekit::AddQuad(grass, {x0, y0, -0.5f}, {x1, y0, -0.5f}, {x1, y1, -0.5f}, {x0, y1, -0.5f}, 110);
}

// Where the camera of the vale's zones stands: looking down at 38 degrees
// on the point `centre` of the ground from 680 inches.
TView ViewOn(float centreX, float centreY) {
    TView view;
    view.pitch = 38 * kDegree;
    const float distance = 680;
    view.eye = {centreX, centreY - distance * std::cos(view.pitch), distance * std::sin(view.pitch)};
    return view;
}

}  // namespace

bool TBlocker::Contains(float px, float py, float margin) const {
    if (radius > 0) return std::hypot(px - x, py - y) < radius + margin;
    const float c = std::cos(angle), s = std::sin(angle);
    const float lx = (px - x) * c + (py - y) * s, ly = -(px - x) * s + (py - y) * c;
    return std::fabs(lx) < halfX + margin && std::fabs(ly) < halfY + margin;
}

// --- the zones

TZoneScene Gate() {
    TZoneScene zone;
    zone.folder = "gate";
    zone.view = ViewOn(0, 100);
    zone.ambient = 0x505058;
    TBuilder b{zone};

    // The village wall along the back with the gate between two towers.
    b.WallAlongX(-800, -125, kGateWallY, 140, 30);
    b.WallAlongX(125, 800, kGateWallY, 140, 30);
    b.Tower(-95, kGateWallY, 34, 205);
    b.Tower(95, kGateWallY, 34, 205);
    {
        const int object = zone.scene.NextObject();
        TMesh& beam = zone.scene.Mesh("brana", b.Beams(), kSolid, object);
        scenekit::AddBox(beam, {-62, kGateWallY - 14, 140}, {62, kGateWallY + 14, 160}, 40);
        // The gate's leaves stand open, turned in against the towers.
        TMesh& leaves = zone.scene.Mesh("kridla", b.Planks(), kSolid, object);
        scenekit::AddTurnedBox(leaves, {-50, kGateWallY + 40, 0}, 6, 56, 135, 0.25f, 40);
        scenekit::AddTurnedBox(leaves, {50, kGateWallY + 40, 0}, 6, 56, 135, -0.25f, 40);
        b.Bracket(kGateTorchX, kGateTorchY, kGateTorchZ, object);
        b.Bracket(-kGateTorchX, kGateTorchY, kGateTorchZ, object);
    }
    // A timber house on the left, its door towards the court; below it a
    // fence with an opening west out of the village.
    b.House(-480, 95, -245, 250, 115, 80, false, 1, 80);
    b.Fence({-225, -300}, {-225, kWestGapY - 45}, 56);
    b.Fence({-225, kWestGapY + 45}, {-225, 85}, 56);
    // The merchant's stall on the right, a house behind it.
    b.Stall(kStallX, kStallY, 120);
    b.House(280, 160, 560, 270, 120, 75, true, 0, 90);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(285, 60, object);
        b.Barrel(312, 28, object);
        b.Crate(102, 172, 28, 0.3f, object);
    }
    b.Cart(-150, 215, 0.15f);
    // Trees: outside the fence, by the wall and one in front.
    b.Tree(-330, -60, 240, 72, 3);
    b.Tree(-400, 360, 270, 85, 4);
    b.Tree(265, -170, 230, 68, 5);
    b.Tree(400, 380, 250, 80, 6);
    b.Bush(-195, -150, 22, 7);
    b.Rocks(-120, -140, 4, 9);

    // The ground: cobbles from the gate down through the court, dirt around
    // them, grass at the sides and beyond the fence.
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (x < -225) return std::fabs(y - kWestGapY) < 38 && x > -420 ? 1 : 0;  // the path out west
        if (y > kGateWallY + 10) return std::fabs(x) < 70 ? 2 : 1;
        if (std::fabs(x) < 70 && y > -60) return 2;
        if (std::hypot(x, y + 60) < 115) return 2;
        if (x > 240 + 0.3f * y || y < -260) return 0;
        return 1;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_gate", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);

    // The court from the bottom of the screen to the gate, with the gate's
    // passage and the opening in the fence.
    zone.walkArea = {{-225, -340},           {340, -340},
                     {340, kGateWallY - 30}, {70, kGateWallY - 30},
                     {70, kGateWallY},       {-70, kGateWallY},
                     {-70, kGateWallY - 30}, {-225, kGateWallY - 30},
                     {-225, kWestGapY + 40}, {-262, kWestGapY + 40},
                     {-262, kWestGapY - 40}, {-225, kWestGapY - 40}};
    return zone;
}

TZoneScene Yard() {
    TZoneScene zone;
    zone.folder = "yard";
    zone.view = ViewOn(0, 100);
    zone.ambient = 0x505060;
    TBuilder b{zone};
    b.Well(0, 60);
    // The elder's house at the back on the left, a thatched barn on the
    // right, a fence between them and trees behind.
    b.House(-360, 255, -95, 400, 115, 80, true, 0, 150);
    b.House(130, 270, 400, 410, 120, 85, true, 0, 80, true);
    b.Fence({-80, 420}, {120, 420}, 52);
    b.Tree(10, 465, 190, 70, 11);
    b.Tree(335, 30, 240, 72, 14);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(300, 200, object);
        b.Barrel(332, 168, object);
        b.Crate(-300, 200, 32, -0.2f, object);
        b.Crate(-268, 228, 24, 0.5f, object);
    }
    b.Cart(260, -90, -0.4f);
    b.Bush(-250, -140, 24, 13);
    b.Rocks(120, -150, 3, 15);
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (std::hypot(x, y - 60) < 110) return 2;
        if (std::fabs(x) < 60 && y < 60) return 2;
        if (y > 410 || std::fabs(x) > 380 - 0.2f * y) return 0;
        return 1;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_yard", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);
    zone.walkArea = {{-400, -330}, {400, -330}, {400, 400}, {-400, 400}};
    return zone;
}

TZoneScene Hut() {
    TZoneScene zone;
    zone.folder = "hut";
    zone.view = ViewOn(0, 100);
    zone.ambient = 0x585048;
    TBuilder b{zone};
    // A small thatched hut at the back, a fence, a woodpile and trees round it.
    b.House(-170, 210, 150, 360, 95, 80, true, 0, 170, true);
    b.Fence({-400, -40}, {-240, 150}, 50);
    b.Tree(320, 170, 230, 78, 21);
    b.Tree(-350, 300, 220, 75, 22);
    b.Tree(300, -190, 230, 72, 23);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(-210, 170, object);
        b.Crate(200, 160, 30, 0.4f, object);
        b.Crate(225, 195, 22, -0.3f, object);
    }
    b.Rocks(-230, -150, 5, 24);
    b.Bush(250, 20, 26, 25);
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (std::fabs(x - 0.15f * (y - 200)) < 45 && y < 210) return 1;
        if (y > 130 && y < 215 && std::fabs(x) < 200) return 1;
        return 0;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_hut", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);
    zone.walkArea = {{-330, -330}, {330, -330}, {330, 200}, {-330, 200}};
    return zone;
}

TZoneScene Zone(const std::string& folder) {
    if (folder == "gate") return Gate();
    if (folder == "yard") return Yard();
    if (folder == "hut") return Hut();
    throw std::runtime_error("no zone " + folder);
}

const std::vector<std::string>& Folders() {
    static const std::vector<std::string> folders = {"gate", "yard", "hut"};
    return folders;
}

// --- the camera and the walk mesh

namespace {

void Axes(const TView& view, D3DXVECTOR3& r, D3DXVECTOR3& f, D3DXVECTOR3& u) {
    r = {1, 0, 0};
    f = {0, std::cos(view.pitch), -std::sin(view.pitch)};
    u = {0, std::sin(view.pitch), std::cos(view.pitch)};
}

bool InsidePolygon(const std::vector<std::array<float, 2>>& polygon, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
    return inside;
}

}  // namespace

D3DXVECTOR3 Project(const TView& view, const D3DXVECTOR3& point) {
    D3DXVECTOR3 r, f, u;
    Axes(view, r, f, u);
    const D3DXVECTOR3 d = point - view.eye;
    const float x = D3DXVec3Dot(&d, &r), y = D3DXVec3Dot(&d, &u), z = D3DXVec3Dot(&d, &f);
    const float tanH = std::tan(30.0f * kDegree) / view.zoomX, tanV = std::tan(22.5f * kDegree) / view.zoomY;
    return {kScreenW / 2.0f * (1 + x / z / tanH), kScreenH / 2.0f * (1 - y / z / tanV), z};
}

std::vector<char> CameraRecord(const TView& view) {
    CCameraDescent camera;
    D3DXVECTOR3 r, f, u;
    Axes(view, r, f, u);
    camera.SetAxis(r, f, u);
    scenefile::TCameraRecord record;
    record.name = "zone camera";
    record.zoom = -1;
    record.hZoom = view.zoomX;
    record.vZoom = view.zoomY;
    record.keys = {{camera.GetRotation(), view.eye}};
    return scenefile::CameraRecord(record);
}

bool Walkable(const TZoneScene& zone, float x, float y) {
    if (!InsidePolygon(zone.walkArea, x, y)) return false;
    for (const TBlocker& b : zone.blockers)
        if (b.Contains(x, y, 14)) return false;
    // The feet and the head on the screen, with a margin.
    const D3DXVECTOR3 feet = Project(zone.view, {x, y, 0});
    const D3DXVECTOR3 head = Project(zone.view, {x, y, kHeadHeight});
    return feet.x > 24 && feet.x < kScreenW - 24 && feet.y < kScreenH - 12 && head.y > 8;
}

TZoneCamFile CamFile(const TZoneScene& zone) {
    TZoneCamFile file;
    file.nodeName = zone.folder;
    file.camera = CameraRecord(zone.view);
    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    sun.light.Diffuse = zone.sunColour;
    sun.light.Direction = zone.sunDirection;
    scenefile::TLightRecord sky;
    sky.name = "sky";
    sky.light.Type = D3DLIGHT_DIRECTIONAL;
    sky.light.Diffuse = zone.skyColour;
    sky.light.Direction = {-0.3f, -0.2f, -0.93f};
    file.lights = {scenefile::LightRecord(sun), scenefile::LightRecord(sky)};
    file.materials = {"kamen"};  // stone: the footsteps' ground

    // Squares of the grid whose middle is walkable; corners shared.
    if (zone.walkArea.empty()) return file;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto& p : zone.walkArea) {
        minX = std::min(minX, p[0]);
        minY = std::min(minY, p[1]);
        maxX = std::max(maxX, p[0]);
        maxY = std::max(maxY, p[1]);
    }
    const float cell = kWalkCell;
    const int cols = int(std::ceil((maxX - minX) / cell)), rows = int(std::ceil((maxY - minY) / cell));
    std::vector<uint8_t> walk(size_t(cols) * size_t(rows), 0);
    auto at = [&](int i, int j) { return i >= 0 && j >= 0 && i < cols && j < rows && walk[size_t(j) * cols + i]; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            walk[size_t(j) * cols + i] =
                Walkable(zone, minX + (float(i) + 0.5f) * cell, minY + (float(j) + 0.5f) * cell) ? 1 : 0;
    std::map<std::pair<int, int>, uint16_t> corners;
    auto corner = [&](int i, int j) {
        const auto [it, added] = corners.emplace(std::pair{i, j}, uint16_t(file.vertices.size()));
        if (added) file.vertices.push_back({minX + float(i) * cell, minY + float(j) * cell, 0});
        return it->second;
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            if (!at(i, j)) continue;
            const uint16_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            // Clockwise from above, as the engine's ground.
            file.faces.push_back({a, c, b});
            file.faces.push_back({a, d, c});
            if (!at(i, j - 1)) file.edges.push_back({a, b});
            if (!at(i + 1, j)) file.edges.push_back({b, c});
            if (!at(i, j + 1)) file.edges.push_back({c, d});
            if (!at(i - 1, j)) file.edges.push_back({d, a});
        }
    if (file.vertices.size() > 65535) throw std::runtime_error("the walk mesh of " + zone.folder + " is too large");
    file.faceMaterials.assign(file.faces.size(), 0);
    return file;
}

}  // namespace demozones
