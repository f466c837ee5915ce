#include "tools/demodata/DemoMap.h"

#include <algorithm>
#include <numbers>

#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/UseIcons.h"

namespace demomap {
namespace {

constexpr int32_t kScreenW = 1024;
constexpr int32_t kScreenH = 768;

// A rectangle of cells as a polygon, clockwise on the map.
TMapPlaceRecord Area(const std::string& id, const std::string& script, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int8_t priority) {
    TMapPlaceRecord area;
    area.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    area.pointCount = int32_t(area.points.size());
    area.script = script;
    area.id = id;
    area.priority = priority;
    return area;
}

// The rectangle of cells, less the cell (x1 - 1, y) on its east edge, where
// the map point of the place lies.
TMapPlaceRecord AreaBeside(const std::string& id, const std::string& script, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1, int32_t y, int8_t priority) {
    TMapPlaceRecord area = Area(id, script, x0, y0, x1, y1, priority);
    area.points = {{x0, y0}, {x1, y0}, {x1, y}, {x1 - 1, y}, {x1 - 1, y + 1}, {x1, y + 1}, {x1, y1}, {x0, y1}};
    area.pointCount = int32_t(area.points.size());
    return area;
}

// A map point whose hero looks along the heading (pi / 2 east, -pi / 2 west).
TMapPlaceRecord MapPoint(const std::string& id, int32_t x, int32_t y, double heading) {
    TMapPlaceRecord point;
    point.pointCount = -1;
    point.points = {{x, y}};
    point.heading = heading;
    point.id = id;
    return point;
}

// The frame of the use icon's sheet that shows a door: the map shows the
// frame its area names (the map's own door, clear of the hero's head).
constexpr int kDoorIconFrame = useicons::kMapDoorFrame;

// The default script's function that starts its own fight.
const std::string kBanditFight = "BanditFight";

// A place's area: usable with the door icon while the hero is in it (the map
// forgets it when he leaves); the action key stops the map's river and enters
// the location's zone with the hero on the spot inside its door.
std::string EntranceScript(const std::string& location, const std::string& zone, const std::string& door) {
    return "void OnEnter() { map.SetUsable(" + std::to_string(kDoorIconFrame) +
           "); }\n"
           "void OnUse() {\n  MapRiverEnd();\n  game.SetLocation(\"" +
           location + "\");\n  game.SetZone(\"" + zone + "\");\n  game.AddCharacterToZone(\"HERO\", \"" + door +
           "\");\n}\n";
}

}  // namespace

std::string GateDoorScript() {
    return "void " + kMapDoorPoint + "_OnEnter() { game.Map(\"" + kValeMapPoint + "\"); }\n";
}

TLocationRecord HutLocation() {
    const TZoneLayerRecord render{0, kScreenW, kScreenH, false};
    // The zone's files lie beside the vale's zones.
    return {"LOC_HUT", kHutLocationId, "vale", {{"ZONE_HUT", kHutZone, kHutFolder, {render}}}};
}

std::string HutScript() {
    const std::string node = "\"" + kHutPotionNode + "\"";
    return "// A hut in the fields; a potion lies by it.\n"
           "int potionTaken = 0;\n"
           "void OnZoneEnter() {\n  if (potionTaken == 1) zone.DisableItem(" +
           node +
           ");\n}\n"
           "void OnZoneLeave() { }\n"
           "void " +
           kHutPotion +
           "_OnUse() {\n"
           "  potionTaken = 1;\n"
           "  hero.AddItem(\"POTION\");\n"
           "  game.AddItemToReceivedMenu(\"POTION\");\n"
           "  zone.DisableItem(" +
           node +
           ");\n"
           "  zone.GetAP(\"" +
           kHutPotion +
           "\").Disable();\n"
           "}\n"
           "void " +
           kHutDoorPoint + "_OnEnter() { game.Map(\"" + kHutMapPoint + "\"); }\n";
}

TMapRegionFile Region() {
    TMapRegionFile region;
    region.width = region.rows = kCells;
    for (int32_t row = 0; row < kCells; ++row) {
        std::vector<uint16_t> runs;
        int32_t start = 0;
        for (int32_t column = 1; column <= kCells; ++column) {
            const uint32_t colour = demomapscene::RegionColour(start, row);
            if (column < kCells && demomapscene::RegionColour(column, row) == colour) continue;
            // The map reads a column that ends a run's length as the run's
            // own, and column 0 as the first run's: the first run is one
            // shorter than its columns, so that every run holds its own.
            runs.push_back(MakeRegionRun(colour, uint32_t(column - start - (start == 0 ? 1 : 0))));
            start = column;
        }
        region.runs.push_back(runs);
    }
    return region;
}

std::vector<TMapPlaceRecord> Places() {
    const double east = std::numbers::pi / 2;
    return {
        MapPoint("START", kValeCell + 3, kRoadRow, east), MapPoint(kValeMapPoint, kValePointCell, kValeRow, -east),
        MapPoint(kHutMapPoint, kHutPointCell, kRoadRow, -east),
        // Before the village's opening and down the lane to the road.
        AreaBeside(kValeArea, "mapvale.sc", kValeCell - 1, kValeRow - 1, kValePointCell + 1, kRoadRow + 1, kValeRow, 2),
        // The road before the hut and the ground west of and behind its house:
        // within two and a half cells of the house, which is in view from there.
        AreaBeside(kHutArea, "maphut.sc", kHutCell - 1, kRoadRow - 3, kHutPointCell + 1, kRoadRow + 1, kRoadRow, 2),
        Area(kForestArea, "forest.sc", demomapscene::kEdgeLeft, demomapscene::kEdgeTop, kForestEnd, kForestRow, 1)};
}

std::vector<TMapScript> Scripts() {
    return {
        {"default.sc", demoeffects::MapRiverScript() +
                           "// Danger only where an area sets it: in the forest.\n"
                           "void MapInit() {\n"
                           "  map.SetDangerOnNone(0);\n  map.SetDangerOnGrass(0);\n  map.SetDangerOnRoad(0);\n"
                           "  map.SetDangerOnForest(0);\n"
                           "  map.SetDangerLimitMin(" +
                           std::to_string(kDangerLimitMin) + ");\n  map.SetDangerLimitMax(" +
                           std::to_string(kDangerLimitMax) + ");\n}\n" +
                           demofight::StartFightScript("  MapRiverEnd();\n") + "void OnFightEnd() { }\n" +
                           "// The fight of the map's other places, for the forest when its wolves are gone.\n"
                           "void " +
                           kBanditFight + "() { StartFight(); }\n"},
        {"forest.sc", demowolves::ForestScript(kForestDanger, kBanditFight)},
        {"mapvale.sc",
         EntranceScript(demoworld::kLocationId, demoworld::kFirstZone, kMapDoorPoint + demoworld::kArrivalSuffix)},
        {"maphut.sc", EntranceScript(kHutLocationId, kHutZone, kHutDoorPoint + demoworld::kArrivalSuffix)},
    };
}

}  // namespace demomap
