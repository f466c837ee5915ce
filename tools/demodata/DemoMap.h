#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/world/LocationRecord.h"
#include "Game/world/MapRegions.h"
#include "Game/world/MapScriptAreas.h"
#include "tools/demodata/DemoMapScene.h"

// The demo's world map and what leads there: a door at the west edge of the
// first zone, the vale and a hut as two places on the map, each entered from
// its area with the action key, the road that is safe and the forest whose
// area raises the danger until a random fight starts.
namespace demomap {

// The first zone's door to the map and the map point the hero comes out at.
inline const std::string kMapDoorPoint = "MAPDOOR";
inline const std::string kValeMapPoint = "VALE";
// The second location: one zone (written under the vale's folder) whose door
// leads back to the map, onto the hut's map point.
inline const std::string kHutLocationId = "L_HUT";
inline const std::string kHutZone = "Z_HUT";
inline const std::string kHutFolder = "hut";
inline const std::string kHutDoorPoint = "DOOR";
inline const std::string kHutMapPoint = "HUT";
// A potion lies by the hut: its point takes it, its node in the zone's model.
inline const std::string kHutPotion = "POTION";
inline const std::string kHutPotionNode = "elixir";
constexpr float kHutPotionX = 95.0f, kHutPotionY = 95.0f;
// The map's places by id.
inline const std::string kValeArea = "VALE_AREA";
inline const std::string kHutArea = "HUT_AREA";
inline const std::string kForestArea = "FOREST";

// Region cells of the map (x from the left, rows from the top) of its grid
// of kCells x kCells: the road's row, the hut's column on it, the vale's
// column with the row of the court's opening, and the forest (columns below
// kForestEnd, rows above kForestRow), which lies ahead of the hero walking
// up from the vale (see DemoMapScene.h).
constexpr int32_t kCells = demomapscene::kCells;
constexpr int32_t kRoadRow = demomapscene::kRoadRow;
constexpr int32_t kValeCell = demomapscene::kValeCell;
constexpr int32_t kValeRow = demomapscene::kValeRow;
constexpr int32_t kHutCell = demomapscene::kHutCell;
// The hero comes out of a place at the east edge of its area, on a cell the
// area leaves out: an area marks itself usable as he walks into it, and keeps
// him inside it while he is off the map, so that a point inside it would
// leave the action key nothing to use when he comes back out. A step west,
// north or south from the point enters the area. He comes out of the vale
// before the court's opening, west of the village, facing west, and out of
// the hut onto the road east of it.
constexpr int32_t kValePointCell = kValeCell;
constexpr int32_t kHutPointCell = kHutCell + 1;
constexpr int32_t kForestEnd = demomapscene::kForestEnd;
constexpr int32_t kForestRow = demomapscene::kForestRow;
// Danger per inch walked in the forest; the critical danger after a fight
// lies between the two limits (a few hundred inches of forest).
constexpr int32_t kForestDanger = 50;
constexpr int32_t kDangerLimitMin = 10000;
constexpr int32_t kDangerLimitMax = 25000;

// Lines of the first zone's script: its map door leaves for the map.
std::string GateDoorScript();

// The hut's location record (the layers of a 1024 x 768 picture).
TLocationRecord HutLocation();
// The hut's zone script.
std::string HutScript();

// The region map's rows: the road along kRoadRow, the forest above it by
// the vale and a smaller one in the top corner by the hut, grass elsewhere.
TMapRegionFile Region();
// The places: the start, the two map points, the areas of the vale, the hut
// and the forest.
std::vector<TMapPlaceRecord> Places();

// The map's scripts by file name (in the "map" folder): the default one first.
struct TMapScript {
    std::string file;
    std::string source;
};
std::vector<TMapScript> Scripts();

}  // namespace demomap
