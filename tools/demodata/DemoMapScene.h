#pragma once

// The demo's world map as 3D scenes: the land of its 2 x 2 blocks with its
// hills, the road from the vale to the hut, the river and its bridge, the
// forest, the village and the hut; the kind of ground at every point, from
// which the region map's cells are made; and the view of the whole from
// above that the map overview shows.

#include <cstdint>
#include <string>

#include "platform/d3d/d3dx9math.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/SceneKit.h"

namespace demomapscene {

constexpr int kBlocks = 2;  // along each side
constexpr float kBlockSide = 2000.0f;
constexpr int kCells = 40;  // region cells along each side
constexpr float kCell = kBlocks * kBlockSide / kCells;

// Where things lie on the map, in region cells: the land the hero may walk
// (columns kEdgeLeft to kEdgeRight - 1, rows kEdgeTop to kEdgeBottom - 1; the
// wilds beyond), the road's row with the hut's point on it, the village north
// of the road's start as its zones show it (the court's opening in its west
// fence, the vale's point before it in the column kValeCell, on the row
// kValeRow, and a lane from there down to the road), the forest (columns from
// the edge up to kForestEnd - 1, rows from the top edge up to kForestRow - 1)
// north of the village, with its paths, and the river's column, which the
// road crosses by a bridge.
constexpr int kEdgeLeft = 14, kEdgeRight = 34, kEdgeTop = 10, kEdgeBottom = 31;
constexpr int kRoadRow = 21;
constexpr int kValeCell = 16;
constexpr int kValeRow = 19;
constexpr int kHutCell = 31;
constexpr int kForestEnd = 25;
constexpr int kForestRow = 18;
constexpr int kRiverCell = 25;
// The forest's paths: north from the vale's column and the one west of it
// (the vale's point lies between them) to the row kForestPathRow,
// along it east to the column kForestPathEnd and down that column out of the
// forest; the rest of the forest is thicket.
constexpr int kForestPathRow = 12;
constexpr int kForestPathEnd = 22;

// The middle of a region cell (columns from the left, rows from the top) on
// the ground.
D3DXVECTOR2 CellMiddle(float column, float row);

// The river's middle across the map at a y on the ground (it runs from north
// to south), and its half width; the blocks' water reaches kWaterHalf either
// side of the middle, a little below the banks' tops at kWaterHeight.
float RiverX(float y);
constexpr float kRiverHalf = 80.0f;
constexpr float kWaterHalf = kRiverHalf + 40;
constexpr float kWaterHeight = -12.0f;
// Whether a point lies on the bridge's deck, where the road crosses the
// river: the road's row of cells there and the hero's reach (kHeroReach,
// below) either side of it.
bool OnBridge(float x, float y);

enum EGround { kGrass, kRoad, kForest, kWater, kWilds };
// What covers the ground at a point: the wilds lie beyond the map's edges.
EGround Ground(float x, float y);
float Height(float x, float y);
// How far the hero's body reaches from his middle on the map (his map
// model's widest reach, with room for his arms as he walks): the cells
// nearer the village's walls or the hut's house than this are no ground, so
// that he stops before them, not on them.
constexpr float kHeroReach = 30.0f;
// How far a point of the map lies from the village (its walls and all within
// them) and from the hut's house, roof included (0 on them).
float BeyondBuildings(float x, float y);
// How far from the river's middle its water reaches (where the banks dip
// under the water's top).
constexpr float kWaterEdge = 110.0f;
// Whether trees stand on a cell of the land: the forest's thicket off its
// paths, and a few trees on the grass away from the road, the river and the
// buildings.
bool Wooded(int column, int row);
// A cell's region colour: road, grass, forest, or none (a cell the river's
// water reaches into, but for the bridge; a wooded cell; the cells within
// kHeroReach of the village and the hut's house; and the wilds, where the
// hero cannot go).
uint32_t RegionColour(int column, int row);

// A block's scene: its ground (the mesh "Zem" under its own picture), the
// river's water, trees, the village, the hut and the bridge where they lie.
scenekit::TScene Block(int index);
// The texture name of a block's ground picture and the picture (1024 x 1024
// over the block).
std::string GroundTexture(int index);
scenekit::TPicture GroundPicture(int index);

// The overview: a view straight down on the part of the map the overview
// window shows (1024 x 768; a map x of u and a row of v, each 0..1 over the
// region grid, lie at (u x 1950 - 650, v x 1450 - 350) on it), as a zone
// scene of all four blocks the renderer draws.
demozones::TZoneScene Overview();

// The fight's arena, a clearing in the forest kArenaSide across around the
// origin: the height of its ground (flat in the middle, where the fighters
// stand, rising into the trees) and the picture over it (1024 x 1024).
constexpr float kArenaSide = 2400.0f;
float ArenaHeight(float x, float y);
scenekit::TPicture ArenaGround();

}  // namespace demomapscene
