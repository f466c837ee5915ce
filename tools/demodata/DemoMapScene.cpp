#include "tools/demodata/DemoMapScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "Game/world/MapRegions.h"
#include "tools/demodata/SceneParts.h"

namespace demomapscene {

using scenekit::TMesh;
using scenekit::TScene;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;
constexpr float kSide = kBlocks * kBlockSide;

// The land's edges on the ground (a row r holds the y whose (rows - 1 - y /
// cell) truncates to r).
constexpr float kLandLeft = kEdgeLeft * kCell, kLandRight = kEdgeRight * kCell;
constexpr float kLandBottom = float(kCells - 1 - kEdgeBottom) * kCell;
constexpr float kLandTop = float(kCells - 1 - kEdgeTop) * kCell;

// The road runs along its row from the vale's column to the hut, a little
// wavy, under the village; a lane leads up from it to the court's opening.
// The river runs across the map from north to south.
constexpr float kRoadHalf = 55.0f;
constexpr float kRoadStart = kValeCell * kCell, kRoadEnd = 3260.0f;
constexpr float kLaneX = kValeCell * kCell, kLaneHalf = kRoadHalf;
// The village's west fence, clear of the vale's column by the hero's reach,
// and the court's opening in it, at the vale's point (the top of its row);
// the hut north of the road's end.
constexpr float kVillageWest = (kValeCell + 1) * kCell + 40;
constexpr float kOpeningY = float(kCells - 1 - kValeRow) * kCell;
constexpr float kHutX = 3180.0f, kHutY = 1930.0f;

// The village and the hut are the zones' own buildings in small: built in the
// zones' inches as the zones build them, then shrunk by kSmall. The village
// is laid out as the zones show it (the court with its stall and houses
// before the wall, the gate between two towers, the yard with the well, the
// elder's house and the barn behind it), in the zones' axes: the wall along
// x at kWallY, the court below it down to kCourtY, the yard above it up to
// kBackY, everything within kHalf either side of the gate; the court's
// opening lies in its west fence at kGapY. On the map it lies as the zones
// show it, north up, so that the opening looks west.
constexpr float kSmall = 0.3f;
constexpr float kHalf = 420, kWallY = 280, kCourtY = -330, kBackY = 800, kGapY = -15;
// The hut's zone: its hut's middle, which stands at (kHutX, kHutY) on the map.
constexpr float kHutZoneX = -10, kHutZoneY = 285;

float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float RoadY(float x) { return CellMiddle(0, kRoadRow).y + 30 * std::sin(x / 320); }
// The column and row of a point, as the world map counts them.
int Column(float x) { return int(std::floor(x / kCell)); }
int Row(float y) { return int(std::floor(float(kCells - 1) - y / kCell)); }

bool InLand(float x, float y) {
    const int c = Column(x), r = Row(y);
    return c >= kEdgeLeft && c < kEdgeRight && r >= kEdgeTop && r < kEdgeBottom;
}

// A point of the village in the zones' axes and inches, from a point on the
// map: the court's opening lies at the vale's point.
D3DXVECTOR2 VillageOrigin() { return {kVillageWest + kHalf * kSmall, kOpeningY - kGapY * kSmall}; }
D3DXVECTOR2 ToVillage(float x, float y) {
    const D3DXVECTOR2 o = VillageOrigin();
    return {(x - o.x) / kSmall, (y - o.y) / kSmall};
}

// The lane from the road up the vale's column and east to the court's opening.
bool OnLane(float x, float y) {
    return (std::fabs(x - kLaneX) < kLaneHalf && y > RoadY(x) && y < kOpeningY + kLaneHalf) ||
           (std::fabs(y - kOpeningY) < kLaneHalf && x > kLaneX && x < kVillageWest + 5);
}

// How far a point of the map lies outside the village's walls and fences (0 within).
float BeyondVillage(float x, float y) {
    const D3DXVECTOR2 v = ToVillage(x, y);
    const float dx = std::max({0.0f, -kHalf - v.x, v.x - kHalf});
    const float dy = std::max({0.0f, kCourtY - v.y, v.y - kBackY});
    return std::hypot(dx, dy) * kSmall;
}

// A rectangle on the map.
struct TRect {
    float x0, y0, x1, y1;
    // How far a rectangle lies from this one (0 where they meet).
    float Gap(float ox0, float oy0, float ox1, float oy1) const {
        return std::hypot(std::max({0.0f, ox0 - x1, x0 - ox1}), std::max({0.0f, oy0 - y1, y0 - oy1}));
    }
};

// The ground the buildings stand on: the village within its walls (their
// corner towers a little beyond), the hut's house under its roof's eaves.
std::array<TRect, 2> Buildings() {
    const D3DXVECTOR2 o = VillageOrigin();
    constexpr float kTowers = 10, kEaves = 8;
    // The hut's house, as its zone builds it (see BuildLand).
    const float hx = kHutX - kHutZoneX * kSmall, hy = kHutY - kHutZoneY * kSmall;
    return {TRect{o.x - kHalf * kSmall - kTowers, o.y + kCourtY * kSmall - kTowers, o.x + kHalf * kSmall + kTowers,
                  o.y + kBackY * kSmall + kTowers},
            TRect{hx - 170 * kSmall - kEaves, hy + 210 * kSmall - kEaves, hx + 150 * kSmall + kEaves,
                  hy + 360 * kSmall + kEaves}};
}

// How far a point lies beyond the land's edges (0 on it).
float Beyond(float x, float y) {
    const float dx = std::max({0.0f, kLandLeft - x, x - kLandRight});
    const float dy = std::max({0.0f, kLandBottom - y, y - kLandTop});
    return std::hypot(dx, dy);
}

}  // namespace

D3DXVECTOR2 CellMiddle(float column, float row) {
    return {(column + 0.5f) * kCell, (float(kCells) - 1.5f - row) * kCell};
}

float RiverX(float y) { return CellMiddle(kRiverCell, 0).x + 70 * std::sin(y / 450 + 1); }

namespace {

// The bridge's deck, 300 long over the river where the road's row crosses
// it. The map lets the hero stand anywhere on that row's cells, so the deck
// spans the row, his reach beyond it and its rails (kRails in from its
// edges), as well as the road: else he would stand over the water beside
// it, the road's wave lying off the row's middle there.
constexpr float kRails = 8;
TRect Deck() {
    const float x = RiverX(RoadY(CellMiddle(kRiverCell, 0).x)), y = RoadY(x);
    const float row = CellMiddle(0, kRoadRow).y, half = kCell / 2 + kHeroReach + kRails;
    return {x - 150, std::min(row - half, y - kRoadHalf), x + 150, std::max(row + half, y + kRoadHalf)};
}

}  // namespace

bool OnBridge(float x, float y) {
    const TRect deck = Deck();
    return x > deck.x0 && x < deck.x1 && y > deck.y0 && y < deck.y1;
}

EGround Ground(float x, float y) {
    if (!InLand(x, y)) return kWilds;
    if (OnBridge(x, y)) return kRoad;
    if (std::fabs(x - RiverX(y)) < kRiverHalf) return kWater;
    if (x > kRoadStart - 60 && x < kRoadEnd && std::fabs(y - RoadY(x)) < kRoadHalf) return kRoad;
    if (OnLane(x, y)) return kRoad;
    if (Column(x) < kForestEnd && Row(y) < kForestRow) return kForest;
    return kGrass;
}

float Height(float x, float y) {
    float h = 30 * (scenekit::Fractal(x / 700, y / 700, 64, 3, 7) - 0.5f);
    // Level where the village and the hut stand.
    h *= Smooth(BeyondVillage(x, y) / 150) * Smooth((std::hypot(x - kHutX, y - kHutY) - 120) / 120);
    h += 240 * Smooth(Beyond(x, y) / 700);
    const float road = std::fabs(y - RoadY(x));
    if (x > kRoadStart - 100 && x < kRoadEnd + 100) h *= 0.25f + 0.75f * Smooth((road - 60) / 80);
    const float river = std::fabs(x - RiverX(y));
    h += (-34 - h) * (1 - Smooth((river - kRiverHalf + 10) / 70));
    return h;
}

float BeyondBuildings(float x, float y) {
    float nearest = 1e9f;
    for (const TRect& r : Buildings()) nearest = std::min(nearest, r.Gap(x, y, x, y));
    return nearest;
}

namespace {

// Whether the river's water reaches into the cell.
bool Watered(int column, int row) {
    const D3DXVECTOR2 m = CellMiddle(float(column), float(row));
    for (int i = 0; i <= 4; ++i) {
        const float y = m.y - kCell / 2 + kCell * float(i) / 4, river = RiverX(y);
        if (std::max({0.0f, m.x - kCell / 2 - river, river - m.x - kCell / 2}) < kWaterEdge) return true;
    }
    return false;
}

// Two cells wide up from the vale, whose point lies between them.
bool ForestPath(int column, int row) {
    return ((column == kValeCell || column == kValeCell - 1) && row >= kForestPathRow) ||
           (row == kForestPathRow && column >= kValeCell && column <= kForestPathEnd) ||
           (column == kForestPathEnd && row >= kForestPathRow);
}

}  // namespace

bool Wooded(int column, int row) {
    const D3DXVECTOR2 m = CellMiddle(float(column), float(row));
    if (!InLand(m.x, m.y)) return false;
    switch (Ground(m.x, m.y)) {
    case kForest: return !ForestPath(column, row) && BeyondVillage(m.x, m.y) > kCell;
    case kGrass:
        // Now and then a tree, away from the road, the river and the places.
        if (std::fabs(m.y - RoadY(m.x)) < 2.5f * kCell || Watered(column, row) || Watered(column - 1, row) ||
            Watered(column + 1, row) || BeyondBuildings(m.x, m.y) < 2 * kCell)
            return false;
        return scenekit::Hash(uint32_t(column), uint32_t(row), 73) % 100 < 6;
    default: return false;
    }
}

uint32_t RegionColour(int column, int row) {
    const D3DXVECTOR2 m = CellMiddle(float(column), float(row));
    // Nobody walks into the village or the hut on the map (their places lead
    // in), nor so near them that his body stands in their walls.
    for (const TRect& r : Buildings())
        if (r.Gap(m.x - kCell / 2, m.y - kCell / 2, m.x + kCell / 2, m.y + kCell / 2) < kHeroReach) return 0;
    // Nor into the water, but over the bridge, nor under the trees.
    if (Ground(m.x, m.y) != kRoad && Watered(column, row)) return 0;
    if (Wooded(column, row)) return 0;
    switch (Ground(m.x, m.y)) {
    case kRoad: return kRegionRoad;
    case kForest: return kRegionForest;
    case kGrass: return kRegionGrass;
    default: return 0;
    }
}

// --- the blocks

namespace {

// Everything on the map, built once with its meshes in world positions;
// the blocks take the meshes whose middle lies in them.
struct TLand {
    demozones::TZoneScene things;
};

D3DXVECTOR3 Middle(const TMesh& mesh) {
    D3DXVECTOR3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const scenekit::TVertex& v : mesh.verts) {
        D3DXVec3Minimize(&low, &low, &v.pos);
        D3DXVec3Maximize(&high, &high, &v.pos);
    }
    return (low + high) * 0.5f;
}

// Builds with the parts at ground level, then lifts what was built onto the
// land's height at (x, y).
void Place(demozones::TBuilder& b, float x, float y, const std::function<void()>& build) {
    const size_t first = b.zone.scene.meshes.size();
    build();
    const float z = Height(x, y);
    for (size_t i = first; i < b.zone.scene.meshes.size(); ++i)
        for (scenekit::TVertex& v : b.zone.scene.meshes[i].verts) v.pos.z += z;
}

// Builds in the zones' inches about the origin, then shrinks what was built
// by kSmall, turns it about z and sets it at (x, y) on the land's height.
void Small(demozones::TBuilder& b, float x, float y, float turn, const std::function<void()>& build) {
    const size_t first = b.zone.scene.meshes.size();
    build();
    D3DXMATRIX shrink, spin, move;
    D3DXMatrixScaling(&shrink, kSmall, kSmall, kSmall);
    D3DXMatrixRotationZ(&spin, turn);
    D3DXMatrixTranslation(&move, x, y, Height(x, y));
    const D3DXMATRIX m = shrink * spin * move;
    for (size_t i = first; i < b.zone.scene.meshes.size(); ++i) scenekit::Transform(b.zone.scene.meshes[i], m);
}

// A map tree: a trunk and two blobs of leaves, fewer faces than a zone's.
void MapTree(TMesh& trunk, TMesh& leaves, float x, float y, float height, uint32_t seed) {
    const float z = Height(x, y);
    const float crown = height * 0.32f;
    scenekit::AddCylinder(trunk, {x, y, z - 5}, 5, 3, height * 0.6f + 5, 6, 30, false);
    scenekit::AddBlob(leaves, {x, y, z + height - crown * 0.8f}, crown, 0.85f, 0.35f, seed, 40, 5, 8);
    const float a = float(seed % 360) * kDegree;
    scenekit::AddBlob(leaves,
                      {x + std::cos(a) * crown * 0.5f, y + std::sin(a) * crown * 0.5f, z + height - crown * 1.3f},
                      crown * 0.75f, 0.8f, 0.35f, seed + 1, 40, 5, 8);
}

TLand BuildLand() {
    TLand land;
    demozones::TBuilder b{land.things};
    TScene& s = land.things.scene;

    // The village, north up as its zones show it.
    const D3DXVECTOR2 village = VillageOrigin();
    Small(b, village.x, village.y, 0, [&] {
        // The wall with the gate between its towers, its leaves standing open.
        b.WallAlongX(-kHalf, -125, kWallY, 140, 30);
        b.WallAlongX(125, kHalf, kWallY, 140, 30);
        b.Tower(-95, kWallY, 34, 205);
        b.Tower(95, kWallY, 34, 205);
        {
            const int object = s.NextObject();
            TMesh& beam = s.Mesh("brana", b.Beams(), scenekit::kSolid, object);
            scenekit::AddBox(beam, {-62, kWallY - 14, 140}, {62, kWallY + 14, 160}, 40);
            TMesh& leaves = s.Mesh("kridla", b.Planks(), scenekit::kSolid, object);
            scenekit::AddTurnedBox(leaves, {-50, kWallY + 40, 0}, 6, 56, 135, 0.25f, 40);
            scenekit::AddTurnedBox(leaves, {50, kWallY + 40, 0}, 6, 56, 135, -0.25f, 40);
        }
        // The yard's walls, towers at its far corners.
        b.WallAlongY(-kHalf, kWallY, kBackY, 130, 28);
        b.WallAlongY(kHalf, kWallY, kBackY, 130, 28);
        b.WallAlongX(-kHalf, kHalf, kBackY, 130, 28);
        b.Tower(-kHalf, kBackY, 30, 180);
        b.Tower(kHalf, kBackY, 30, 180);
        // The yard: the well, the elder's house, the thatched barn.
        b.Well(0, 460);
        b.House(-385, 640, -130, 780, 115, 80, true, 0, 140);
        b.House(130, 650, 390, 780, 120, 85, true, 0, 80, true);
        b.Tree(300, 420, 240, 72, 31);
        {
            const int object = s.NextObject();
            b.Barrel(330, 560, object);
            b.Barrel(362, 530, object);
            b.Crate(-330, 560, 32, -0.2f, object);
        }
        // The court: its fences, the opening in the west one, the stall
        // and two timber houses, barrels and a cart.
        b.Fence({-kHalf, kCourtY}, {-kHalf, kGapY - 55}, 56);
        b.Fence({-kHalf, kGapY + 55}, {-kHalf, kWallY - 20}, 56);
        b.Fence({-kHalf, kCourtY}, {kHalf, kCourtY}, 56);
        b.Fence({kHalf, kCourtY}, {kHalf, kWallY - 20}, 56);
        b.Stall(210, 40, 120);
        b.House(120, 140, 390, 250, 120, 75, true, 0, 90);
        b.House(-390, 90, -170, 245, 115, 80, false, 1, 80);
        {
            const int object = s.NextObject();
            b.Barrel(330, -110, object);
            b.Barrel(357, -142, object);
            b.Crate(150, -230, 28, 0.3f, object);
        }
        b.Cart(-230, -200, 0.15f);
    });

    // The hut north of the road's end as its zone has it: its fence, a
    // barrel and a woodpile.
    Small(b, kHutX - kHutZoneX * kSmall, kHutY - kHutZoneY * kSmall, 0, [&] {
        b.House(-170, 210, 150, 360, 95, 80, true, 0, 170, true);
        b.Fence({-400, -40}, {-240, 150}, 50);
        const int object = s.NextObject();
        b.Barrel(-210, 170, object);
        b.Crate(200, 160, 30, 0.4f, object);
        b.Crate(225, 195, 22, -0.3f, object);
    });

    // The bridge where the road crosses the river: a deck of planks on two
    // beams, rails either side; its top is the ground the hero walks on.
    {
        const TRect d = Deck();
        const float deck = 14;
        TMesh& bridge = s.Mesh("most", b.Planks(), scenekit::kSolid, s.NextObject());
        scenekit::AddBox(bridge, {d.x0, d.y0, deck - 5}, {d.x1, d.y1, deck}, 40);
        for (const float ry : {d.y0 + kRails / 2, d.y1 - kRails / 2}) {
            scenekit::AddTube(bridge, {d.x0, ry, deck + 22}, {d.x1, ry, deck + 22}, 2.5f, 6, 40);
            for (float px = d.x0 + 10; px <= d.x1 - 9; px += 70)
                scenekit::AddBox(bridge, {px - 3, ry - 3, deck}, {px + 3, ry + 3, deck + 24}, 30);
        }
        TMesh& top = s.Mesh("ZemN", b.Planks(), scenekit::kGround, 0);
        scenekit::AddQuad(top, {d.x0, d.y0, deck}, {d.x1, d.y0, deck}, {d.x1, d.y1, deck}, {d.x0, d.y1, deck}, 40);
    }

    // Rocks by the road and in the wilds.
    for (const auto& spot : {std::pair{2100.0f, 1500.0f}, {2950.0f, 1150.0f}, {2900.0f, 2500.0f}, {1850.0f, 1100.0f}}) {
        const float x = spot.first, y = spot.second;
        Place(b, x, y, [&] { b.Rocks(x, y, 5, uint32_t(x + y)); });
    }

    // Trees: one on each wooded cell of the land, in its middle so that the
    // crown keeps within it; thick in the wilds near the land, whose edge
    // they keep clear of.
    const uint32_t bark = b.Bark(), leaf = b.Leaves();
    const auto plant = [&](float tx, float ty, float height, uint32_t h) {
        // The trees of a tile of 500 inches share their meshes.
        const std::string tile = std::to_string(int(tx / 500)) + "_" + std::to_string(int(ty / 500));
        TMesh* trunk = nullptr;
        TMesh* leaves = nullptr;
        for (TMesh& m : s.meshes) {
            if (m.name == "kmene" + tile) trunk = &m;
            if (m.name == "listie" + tile) leaves = &m;
        }
        if (!trunk) {
            s.Mesh("kmene" + tile, bark, scenekit::kSolid, s.NextObject());
            s.Mesh("listie" + tile, leaf, scenekit::kSolid, s.NextObject());
            trunk = &s.meshes[s.meshes.size() - 2];
            leaves = &s.meshes.back();
        }
        MapTree(*trunk, *leaves, tx, ty, height, h);
    };
    for (int row = 0; row < kCells; ++row)
        for (int column = 0; column < kCells; ++column) {
            if (!Wooded(column, row)) continue;
            const D3DXVECTOR2 m = CellMiddle(float(column), float(row));
            const uint32_t h = scenekit::Hash(uint32_t(column + 1000), uint32_t(row + 1000), 71);
            // Its crown, noise and all, reaches about half its height from the trunk.
            plant(m.x + float(h % 7) - 3, m.y + float(h >> 8 & 7) - 3, 88 + float(h >> 24 & 0x0F) * 0.8f, h);
        }
    const float step = 110;
    for (float y = -300; y < kSide + 300; y += step)
        for (float x = -300; x < kSide + 300; x += step) {
            const uint32_t h = scenekit::Hash(uint32_t(x + 1000), uint32_t(y + 1000), 71);
            const float tx = x + float(h % 70) - 35, ty = y + float(h >> 8 & 63) - 32;
            if (tx < 0 || ty < 0 || tx >= kSide || ty >= kSide) continue;
            const float beyond = Beyond(tx, ty);
            if (Ground(tx, ty) != kWilds || beyond < 70 || beyond > 700) continue;
            if (std::fabs(tx - RiverX(ty)) < kRiverHalf + 50) continue;
            if (float(h >> 16 & 0xFF) / 255.0f >= 0.8f) continue;
            plant(tx, ty, 105 + float(h >> 24 & 0x2F), h);
        }
    return land;
}

const TLand& Land() {
    static const TLand land = BuildLand();
    return land;
}

constexpr int kGroundSteps = 50;

// The ground of a block: a grid over it at the land's height.
TMesh GroundMesh(int index) {
    const float x0 = float(index % kBlocks) * kBlockSide, y0 = float(index / kBlocks) * kBlockSide;
    TMesh ground;
    ground.name = "Zem";
    ground.part = scenekit::kGround;
    const float step = kBlockSide / kGroundSteps;
    for (int j = 0; j <= kGroundSteps; ++j)
        for (int i = 0; i <= kGroundSteps; ++i) {
            const float x = x0 + float(i) * step, y = y0 + float(j) * step;
            scenekit::TVertex v;
            v.pos = {x, y, Height(x, y)};
            D3DXVECTOR3 n(Height(x - 10, y) - Height(x + 10, y), Height(x, y - 10) - Height(x, y + 10), 20);
            D3DXVec3Normalize(&v.normal, &n);
            // Half a texel in from the picture's edges, so that neighbouring
            // blocks meet without a seam.
            constexpr float kTexel = 1.0f / 1024;
            v.u = kTexel / 2 + (1 - kTexel) * float(i) / kGroundSteps;
            v.v = kTexel / 2 + (1 - kTexel) * (1 - float(j) / kGroundSteps);
            ground.verts.push_back(v);
        }
    for (int j = 0; j < kGroundSteps; ++j)
        for (int i = 0; i < kGroundSteps; ++i) {
            const auto a = uint16_t(j * (kGroundSteps + 1) + i);
            const auto b = uint16_t(a + 1), c = uint16_t(a + kGroundSteps + 2), d = uint16_t(a + kGroundSteps + 1);
            // Clockwise seen from above, as the engine culls.
            ground.faces.push_back({{a, b, c}});
            ground.faces.push_back({{a, c, d}});
        }
    return ground;
}

// The river's water over a block: a strip along it a little below its banks.
TMesh WaterMesh(int index) {
    const float y0 = float(index / kBlocks) * kBlockSide, x0 = float(index % kBlocks) * kBlockSide;
    TMesh water;
    water.name = "voda";
    water.part = scenekit::kFlat;
    for (float y = y0; y <= y0 + kBlockSide + 1; y += 50) {
        const float x = RiverX(y);
        for (float side : {-1.0f, 1.0f}) {
            scenekit::TVertex v;
            v.pos = {x + side * kWaterHalf, y, kWaterHeight};
            v.u = v.pos.x / 150;
            v.v = -v.pos.y / 150;
            water.verts.push_back(v);
        }
    }
    if (RiverX(y0) + kWaterHalf < x0 || RiverX(y0) - kWaterHalf > x0 + kBlockSide) return {};
    for (uint16_t i = 0; size_t(i) + 3 < water.verts.size(); i = uint16_t(i + 2)) {
        water.faces.push_back({{i, uint16_t(i + 1), uint16_t(i + 3)}});
        water.faces.push_back({{i, uint16_t(i + 3), uint16_t(i + 2)}});
    }
    // Faces up: clockwise seen from above.
    for (TFace& f : water.faces) {
        const D3DXVECTOR3 e1 = water.verts[f.v[1]].pos - water.verts[f.v[0]].pos;
        const D3DXVECTOR3 e2 = water.verts[f.v[2]].pos - water.verts[f.v[0]].pos;
        if (e1.x * e2.y - e1.y * e2.x < 0) std::swap(f.v[1], f.v[2]);
    }
    return water;
}

}  // namespace

std::string GroundTexture(int index) { return "zem_" + std::to_string(index); }

TScene Block(int index) {
    const float x0 = float(index % kBlocks) * kBlockSide, y0 = float(index / kBlocks) * kBlockSide;
    TScene block;
    TMesh ground = GroundMesh(index);
    ground.material = block.Material(GroundTexture(index), GroundTexture(index));
    block.meshes.push_back(std::move(ground));
    TMesh water = WaterMesh(index);
    if (!water.faces.empty()) {
        water.material = block.Material("voda", "voda");
        block.meshes.push_back(std::move(water));
    }
    const TScene& land = Land().things.scene;
    for (const TMesh& mesh : land.meshes) {
        const D3DXVECTOR3 m = Middle(mesh);
        if (m.x < x0 || m.y < y0 || m.x >= x0 + kBlockSide || m.y >= y0 + kBlockSide) continue;
        TMesh copy = mesh;
        const scenekit::TMaterial& material = land.materials[mesh.material];
        copy.material = block.Material(material.name, material.texture, material.diffuse, material.script);
        block.meshes.push_back(std::move(copy));
    }
    return block;
}

scenekit::TPicture GroundPicture(int index) {
    const float x0 = float(index % kBlocks) * kBlockSide, y0 = float(index / kBlocks) * kBlockSide;
    constexpr int kSide = 1024, kTile = 256;
    const scenekit::TPicture grass = scenekit::Texture("trava", kTile), dirt = scenekit::Texture("hlina", kTile),
                             sand = scenekit::Texture("piesok", kTile), rock = scenekit::Texture("skala", kTile),
                             cobbles = scenekit::Texture("dlazba", kTile);
    auto sample = [](const scenekit::TPicture& tile, float x, float y, float repeat) {
        const int tx = ((int(std::floor(x / repeat * kTile)) % kTile) + kTile) % kTile;
        const int ty = ((int(std::floor(-y / repeat * kTile)) % kTile) + kTile) % kTile;
        return tile.At(tx, ty);
    };
    return scenekit::Picture(kSide, kSide, [&](int px, int py) {
        const float x = x0 + (float(px) + 0.5f) * kBlockSide / kSide;
        const float y = y0 + kBlockSide - (float(py) + 0.5f) * kBlockSide / kSide;
        const float wobble = 25 * (scenekit::Fractal(x / 90, y / 90, 64, 2, 13) - 0.5f);
        const EGround ground = Ground(x + wobble, y - wobble);
        uint32_t colour = sample(grass, x, y, 160);
        switch (ground) {
        case kRoad: colour = sample(dirt, x, y, 140); break;
        case kWater: colour = scenekit::Mix(sample(sand, x, y, 120), 0xFF30281E, 0.5f); break;
        case kForest:
            colour = scenekit::Mix(colour, sample(dirt, x, y, 120), 0.3f);
            colour = scenekit::Shade(colour, 0.72f);
            break;
        case kWilds: colour = scenekit::Shade(colour, 0.8f); break;
        default: break;
        }
        // Sand along the river, rock on the hills beyond the land, a trodden
        // yard in the village and by the hut.
        const float river = std::fabs(x - RiverX(y)) - kRiverHalf;
        if (river > -10 && river < 40 && !OnBridge(x, y))
            colour = scenekit::Mix(colour, sample(sand, x, y, 120), 1 - Smooth(river / 40));
        const float high = Smooth((Height(x, y) - 90) / 80);
        if (high > 0) colour = scenekit::Mix(colour, sample(rock, x, y, 180), high * 0.8f);
        if (std::hypot(x - kHutX, y - kHutY) < 170) colour = scenekit::Mix(colour, sample(dirt, x, y, 140), 0.6f);
        // The village's ground as the zones have it: trodden earth, cobbles
        // from the opening through the gate to the well, grass at the yard's back.
        if (BeyondVillage(x + wobble * 0.3f, y - wobble * 0.3f) < 4) {
            const D3DXVECTOR2 v = ToVillage(x + wobble * 0.3f, y - wobble * 0.3f);
            const bool lane =
                (std::fabs(v.y - kGapY) < 45 && v.x < 0) || (std::fabs(v.x) < 55 && v.y > kGapY - 45 && v.y < 460);
            if (lane || std::hypot(v.x, v.y - 460) < 110)
                colour = scenekit::Mix(sample(cobbles, x, y, 48), sample(dirt, x, y, 140), 0.35f);
            else if (v.y > kWallY && (v.y > 700 || std::fabs(v.x) > 330))
                colour = scenekit::Mix(colour, sample(dirt, x, y, 140), 0.25f);
            else
                colour = scenekit::Mix(colour, sample(dirt, x, y, 140), 0.75f);
        }
        return colour;
    });
}

demozones::TZoneScene Overview() {
    demozones::TZoneScene view;
    view.folder = "MapToMap";
    for (int index = 0; index < kBlocks * kBlocks; ++index) {
        TScene block = Block(index);
        for (TMesh& mesh : block.meshes) {
            const scenekit::TMaterial& material = block.materials[mesh.material];
            mesh.material = view.scene.Material(material.name, material.texture, material.diffuse, material.script);
            if (mesh.name == "ZemN") continue;
            view.scene.meshes.push_back(std::move(mesh));
        }
        view.pictures[GroundTexture(index)] = [index] { return GroundPicture(index); };
    }
    // Straight down from far above onto the part the window shows: x over
    // u = (sx + 650) / 1950 of the map's width, y over v = (sy + 350) / 1450
    // of its rows from the top.
    const float left = kSide * 650.0f / 1950, right = kSide * 1674.0f / 1950;
    const float top = (float(kCells - 1) - kCells * 350.0f / 1450) * kCell;
    const float bottom = (float(kCells - 1) - kCells * 1118.0f / 1450) * kCell;
    const float height = 40000;
    view.view.pitch = kPi / 2;
    view.view.eye = {(left + right) / 2, (top + bottom) / 2, height};
    view.view.zoomX = std::tan(30 * kDegree) / ((right - left) / 2 / height);
    view.view.zoomY = std::tan(22.5f * kDegree) / ((top - bottom) / 2 / height);
    view.view.nearClip = height - 2000;
    view.view.farClip = height + 2000;
    view.ambient = 0x606060;
    return view;
}

// --- the fight's arena: a clearing in the forest

constexpr float kClearing = 400.0f;

float ArenaHeight(float x, float y) {
    const float r = std::hypot(x, y);
    const float t = std::clamp((r - kClearing) / (kArenaSide / 2 - kClearing), 0.0f, 1.0f);
    return (t * t * (3 - 2 * t)) * (90 + 60 * scenekit::Fractal(x / 400, y / 400, 32, 2, 91));
}

// The clearing's ground: trodden earth in the middle, grass round it, the
// forest's floor under the trees.
scenekit::TPicture ArenaGround() {
    constexpr int kSide = 1024, kTile = 256;
    const scenekit::TPicture grass = scenekit::Texture("trava", kTile), dirt = scenekit::Texture("hlina", kTile);
    return scenekit::Picture(kSide, kSide, [&](int px, int py) {
        const float x = (float(px) + 0.5f) / kSide * kArenaSide - kArenaSide / 2;
        const float y = kArenaSide / 2 - (float(py) + 0.5f) / kSide * kArenaSide;
        const auto sample = [&](const scenekit::TPicture& tile, float repeat) {
            const int tx = ((int(std::floor(x / repeat * kTile)) % kTile) + kTile) % kTile;
            const int ty = ((int(std::floor(-y / repeat * kTile)) % kTile) + kTile) % kTile;
            return tile.At(tx, ty);
        };
        const float r = std::hypot(x * 0.8f, y) + 60 * (scenekit::Fractal(x / 150, y / 150, 32, 2, 92) - 0.5f);
        uint32_t colour = sample(grass, 90);
        if (r < 330) colour = scenekit::Mix(colour, sample(dirt, 120), std::clamp((330 - r) / 120, 0.0f, 0.8f));
        if (r > 460) colour = scenekit::Shade(scenekit::Mix(colour, sample(dirt, 120), 0.35f), 0.75f);
        return colour;
    });
}

}  // namespace demomapscene
