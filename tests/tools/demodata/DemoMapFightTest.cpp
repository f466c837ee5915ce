// The demo's world map on the null device through the game's objects: the
// first zone's west door leads onto the map at the vale, the hut's area
// enters the second location, whose door leads back onto the map at the hut;
// inside the hut the overview's cross stands at the hut, drawn at the picture
// offset the zone's script set; only the forest's area is dangerous, and its
// fight is the pack of wolves while the elder's quest is open; water, the
// village and the map's edges cannot be walked into.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "Game/core/Quest.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/screens/MapOverview.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "libs/ombric/Program.h"
#include "platform/d3d/DeviceControl.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestKeyboard.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoMapScene.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

class DemoMapTravel : public DemoGame {
protected:
    void SetUp() override {
        DemoGame::SetUp();
        if (HasFatalFailure()) return;
        ChangeData();
        if (HasFatalFailure()) return;
        MakeGame();
        game->StartNewGame();
        map = dynamic_cast<CDVMap*>(game->GetMap());
        hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
    }
    // The data changed before the game reads it (the loader keeps each
    // file's length from its first read).
    virtual void ChangeData() {}

    std::string ZoneId() const { return game->world.zone ? game->world.zone->GetZoneId() : ""; }
    // The hero steps off a point of the zone and onto it.
    void StepOnto(const std::string& point) {
        hero->PlaceAtActivePoint(demoworld::kStartPoint == point ? demomap::kMapDoorPoint : demoworld::kStartPoint);
        game->ProcessActivePoints();
        hero->PlaceAtActivePoint(point);
        game->ProcessActivePoints();
    }
    D3DXVECTOR2 HeroCell() const { return map->WorldToCell(hero->pos.x, hero->pos.y); }
    // The hero a step on into the middle of a cell of the road, the map's frame after it.
    void StepOntoRoad(int32_t cell) {
        const D3DXVECTOR3 at = map->CellToWorld(float(cell) + 0.5f, float(demomap::kRoadRow) + 0.5f, 0);
        hero->SetPosXYRot(at.x, at.y, hero->GetGroundPlace().facing);
        map->UpdateHero();
    }
    // The action key in the game's frame, as the keyboard gives it.
    void PressAction() {
        const BYTE action = BYTE(gProfiles.keys[CProfiles::kAction]);
        keyboard.Send(action, true);
        kwick::input.GetInput();
        game->Update();
        keyboard.Send(action, false);
        kwick::input.GetInput();
    }
    std::string UsableArea() const {
        TPolygon* area = map->scriptAreas->GetUsableArea();
        return area ? area->id : "";
    }

    CDVMap* map = nullptr;
    CDVCharacter* hero = nullptr;
    Keyboard keyboard;
};

TEST_F(DemoMapTravel, TheGateDoorLeadsToTheMapAndTheHutIsEnteredAndLeftFromIt) {
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, hero);
    ASSERT_EQ(demoworld::kFirstZone, ZoneId());
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state) << LogText();
    map->UpdateHero();
    // Out of the court's west fence: west of the village, facing west.
    EXPECT_NEAR(demomap::kValePointCell, HeroCell().x, 0.5f);
    EXPECT_NEAR(demomap::kValeRow, HeroCell().y, 0.5f);
    EXPECT_LT(hero->pos.x, map->CellToWorld(demomap::kValeCell + 1.0f, 0, 0).x);
    EXPECT_NEAR(-D3DX_PI / 2, std::remainder(hero->heading, 2 * D3DX_PI), 0.01);
    EXPECT_GE(demomapscene::BeyondBuildings(hero->pos.x, hero->pos.y), demomapscene::kHeroReach);
    EXPECT_EQ("", UsableArea()) << "the hero comes out beside the vale's area";
    StepOntoRoad(demomap::kValeCell);
    EXPECT_EQ(demomap::kValeArea, UsableArea());

    // In the hut's area the action key enters the hut.
    StepOntoRoad(demomap::kHutCell);
    EXPECT_EQ(demomap::kHutArea, UsableArea());
    EXPECT_EQ(0, map->fightsStarted) << "the road is safe";
    map->UseArea();
    ASSERT_EQ(kGameWorld, game->state) << LogText();
    ASSERT_NE(nullptr, game->world.location);
    EXPECT_EQ(demomap::kHutLocationId, game->world.location->GetLocationId());
    EXPECT_EQ(demomap::kHutZone, ZoneId());
    const TGroundPlace arrival = hero->GetGroundPlace();
    game->ProcessActivePoints();
    EXPECT_EQ(kGameWorld, game->state) << "standing inside the door leaves nothing";

    // Back out onto the door's threshold: the map again, at the hut.
    auto* hut = dynamic_cast<CDVZone*>(game->world.zone);
    ASSERT_NE(nullptr, hut);
    const CActPoint* door = hut->FindActPoint(demomap::kHutDoorPoint);
    ASSERT_NE(nullptr, door);
    hero->SetPosXYRot(door->x, door->y, arrival.facing + D3DX_PI);
    game->ProcessActivePoints();
    ASSERT_EQ(kGameMap, game->state) << LogText();
    map->UpdateHero();
    EXPECT_NEAR(demomap::kHutPointCell, HeroCell().x, 0.5f);
    EXPECT_NEAR(demomap::kRoadRow, HeroCell().y, 0.5f);

    // And the vale's area leads back to the first zone, inside its map door:
    // the action key in the game's frame on the map, which then leaves the
    // hero where the door put him.
    StepOntoRoad(demomap::kValeCell);
    PressAction();
    ASSERT_EQ(kGameWorld, game->state);
    EXPECT_EQ(demoworld::kLocationId, game->world.location->GetLocationId());
    EXPECT_EQ(demoworld::kFirstZone, ZoneId());
    auto* gate = dynamic_cast<CDVZone*>(game->world.zone);
    ASSERT_NE(nullptr, gate);
    const CActPoint* inside = gate->FindActPoint(demomap::kMapDoorPoint + demoworld::kArrivalSuffix);
    ASSERT_NE(nullptr, inside);
    EXPECT_FLOAT_EQ(inside->x, hero->pos.x) << "the hero stands inside the door";
    EXPECT_FLOAT_EQ(inside->y, hero->pos.y);
    EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
}

// Out of a place and back onto the map, the hero stands beside its area: a
// step into it and the action key take him in again, each time he comes out
// (an area keeps the hero inside it while he is off the map, so a place left
// from within its area would ask for no action key again).
TEST_F(DemoMapTravel, APlaceIsEnteredAgainEachTimeTheHeroComesBackOutOfIt) {
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, hero);
    const struct {
        const char* place;
        const std::string& door;  // the zone's way out onto the map
        int32_t cell;             // of the place's area on the road
        const std::string& zone;
    } places[] = {{"the vale", demomap::kMapDoorPoint, demomap::kValeCell, demoworld::kFirstZone},
                  {"the hut", demomap::kHutDoorPoint, demomap::kHutCell, demomap::kHutZone}};
    StepOnto(demomap::kMapDoorPoint);
    for (const auto& place : places)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(place.place) + " " + std::to_string(round));
            ASSERT_EQ(kGameMap, game->state) << LogText();
            map->UpdateHero();
            StepOntoRoad(place.cell);
            PressAction();
            ASSERT_EQ(kGameWorld, game->state) << "the action key in the area";
            ASSERT_EQ(place.zone, ZoneId());
            // Out again through the zone's door onto the map.
            hero->PlaceAtActivePoint(place.door);
            game->ProcessActivePoints();
        }
    EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
}

// Inside a zone the overview's cross stands where the hero left the map, the
// hut's place on the road, drawn at the picture offset the zone's script set.
class DemoMapOverview : public DemoMapTravel {
protected:
    static constexpr int32_t kOffsetX = -600, kOffsetY = -380;
    void ChangeData() override {
        const fs::path script = dir.path / "vale" / "hut" / "hut.sc";
        std::string source = ReadFile(script.string());
        const std::string enter = "void OnZoneEnter() {\n";
        const size_t at = source.find(enter);
        ASSERT_NE(std::string::npos, at) << source;
        source.insert(at + enter.size(), "  game.SetMapToMapOffset(" + std::to_string(kOffsetX) + ", " +
                                             std::to_string(kOffsetY) + ");\n");
        WriteFile(script.string(), source);
    }
};

TEST_F(DemoMapOverview, InTheHutTheCrossStandsAtTheHutAtTheScriptsOffset) {
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, hero);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state) << LogText();
    StepOntoRoad(demomap::kHutCell);
    map->UseArea();
    ASSERT_EQ(demomap::kHutZone, ZoneId()) << LogText();

    game->LoadMapToMap();
    ASSERT_TRUE(game->IsScreenOpen(kScreenMapToMap));
    dv::d3d::IDeviceControl* device = dv::d3d::DeviceControl(ei.pd3dDevice);
    ASSERT_NE(nullptr, device);
    device->SetDrawRecordLimit(64);
    device->ClearDraws();
    ei.pd3dDevice->BeginScene();
    game->GetScreen(kScreenMapToMap)->Render(0, 0);
    ei.pd3dDevice->EndScene();
    const std::vector<dv::d3d::DrawRecord> draws = device->Draws();
    ASSERT_EQ(2u, draws.size()) << "the picture and the cross";
    const auto& corner = draws[1].Vertex<TVertexPosrhwTex>(0);
    const auto& far = draws[1].Vertex<TVertexPosrhwTex>(2);
    const float centreX = (corner.x + far.x) / 2 + 0.5f, centreY = (corner.y + far.y) / 2 + 0.5f;
    // The middle of the hut's cell on the road, where the hero left the map, on the picture that
    // spans 1950 x 1450 pixels (a cell is about 49 x 36 of them).
    const float cellX = float(DVMapToMap::kSpanX) / demomap::kCells,
                cellY = float(DVMapToMap::kSpanY) / demomap::kCells;
    EXPECT_NEAR(kOffsetX + (demomap::kHutCell + 0.5f) * cellX, centreX, 3.0f);
    EXPECT_NEAR(kOffsetY + (demomap::kRoadRow + 0.5f) * cellY, centreY, 3.0f);
    EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
}

// The danger of a cell: the forest's area sets its own, elsewhere none is set
// and the ground's is 0.
TEST_F(DemoMapTravel, OnlyTheForestIsDangerous) {
    ASSERT_NE(nullptr, map);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state);
    const struct {
        const char* where;
        int32_t x, y;
        int32_t areaDanger;
        uint32_t ground;
    } cases[] = {
        {"the vale on the road", demomap::kValeCell, demomap::kRoadRow, -1, kRegionRoad},
        {"the road between", 20, demomap::kRoadRow, -1, kRegionRoad},
        {"grass by the road", 22, demomap::kRoadRow - 1, -1, kRegionGrass},
        {"the forest's edge", demomap::kValeCell, demomap::kForestRow - 1, demomap::kForestDanger, kRegionForest},
        {"deep in the forest", demomapscene::kEdgeLeft + 2, demomapscene::kEdgeTop + 2, demomap::kForestDanger,
         kRegionForest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(c.areaDanger, map->scriptAreas->Update(c.x, c.y));
        EXPECT_EQ(c.ground, map->region->GetAt(c.x, c.y));
        EXPECT_EQ(0.0, map->GroundDanger(c.ground));
    }
}

// The river, the village and the wilds beyond the map's edges are
// no ground at all: a step from the land into them leaves the hero on the
// land, while the bridge carries the road over the river.
TEST_F(DemoMapTravel, TheRiverTheHousesAndTheEdgesStopTheHero) {
    ASSERT_NE(nullptr, map);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state);
    map->UpdateHero();
    EXPECT_EQ(kRegionRoad, map->region->GetAt(demomapscene::kRiverCell, demomap::kRoadRow)) << "the bridge";
    const struct {
        const char* where;
        float fromX, fromY, toX, toY;  // cells
    } cases[] = {
        {"into the river", demomapscene::kRiverCell - 3, demomap::kRoadRow - 3, demomapscene::kRiverCell - 2,
         demomap::kRoadRow - 3},
        {"over the north edge", 28, demomapscene::kEdgeTop + 1, 28, demomapscene::kEdgeTop - 3},
        {"over the south edge", 28, demomapscene::kEdgeBottom - 1, 28, demomapscene::kEdgeBottom + 3},
        {"into the village", demomap::kValeCell, demomap::kValeRow - 1, demomap::kValeCell + 1, demomap::kValeRow - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Out of the forest: its danger would start a fight on the long steps.
        const uint32_t ground = map->region->GetAt(int(c.fromX), int(c.fromY));
        ASSERT_TRUE(ground == kRegionGrass || ground == kRegionRoad) << ground;
        ASSERT_EQ(0u, map->region->GetAt(int(c.toX), int(c.toY)));
        const D3DXVECTOR3 from = map->CellToWorld(c.fromX + 0.5f, c.fromY + 0.5f, 0);
        const D3DXVECTOR3 to = map->CellToWorld(c.toX + 0.5f, c.toY + 0.5f, 0);
        // The long steps' danger would start a fight: none breaks out here.
        map->criticalDanger = std::numeric_limits<double>::max();
        map->forceFight = false;
        hero->SetPosXYRot(from.x, from.y, 0);
        map->UpdateHero();
        hero->SetPosXYRot(to.x, to.y, 0);
        map->UpdateHero();
        ASSERT_EQ(0, map->fightsStarted);
        const D3DXVECTOR2 cell = HeroCell();
        EXPECT_NE(0u, map->region->GetAt(int(cell.x), int(cell.y))) << cell.x << ", " << cell.y;
    }
}

// A cell of the map the hero may stand on reaches into the river's water
// only where the bridge's deck carries him: wherever on such a cell he
// stands, his body over the water (his middle and his reach about it) is on
// the deck. Every other cell the water reaches into is blocked.
TEST_F(DemoMapTravel, OverTheRiverTheHeroCanStandOnlyOnTheBridgesDeck) {
    ASSERT_NE(nullptr, map);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state);
    constexpr int kSteps = 20;
    const float reach = demomapscene::kHeroReach / demomapscene::kCell;
    const auto water = [](const D3DXVECTOR3& at, float half) {
        return std::fabs(at.x - demomapscene::RiverX(at.y)) < half;
    };
    int bridged = 0;
    for (int32_t row = 0; row < demomap::kCells; ++row)
        for (int32_t column = 0; column < demomap::kCells; ++column) {
            if (map->region->GetAt(column, row) == 0) continue;
            bool wet = false, offDeck = false;
            for (int i = 0; i <= kSteps; ++i)
                for (int j = 0; j <= kSteps; ++j) {
                    const float u = float(i) / kSteps, v = float(j) / kSteps;
                    wet =
                        wet || water(map->CellToWorld(float(column) + u, float(row) + v, 0), demomapscene::kWaterEdge);
                    const D3DXVECTOR3 body = map->CellToWorld(float(column) - reach + u * (1 + 2 * reach),
                                                              float(row) - reach + v * (1 + 2 * reach), 0);
                    offDeck =
                        offDeck || (water(body, demomapscene::kWaterHalf) && !demomapscene::OnBridge(body.x, body.y));
                }
            if (!wet) continue;
            ++bridged;
            EXPECT_FALSE(offDeck) << "cell " << column << "," << row << " reaches into the water beside the deck";
        }
    EXPECT_GT(bridged, 0) << "the road crosses the river";
}

// The map reads each cell of its region as the land lies there.
TEST_F(DemoMapTravel, TheRegionMapReadsEachCellAsTheLandLiesThere) {
    ASSERT_NE(nullptr, map);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state);
    for (int32_t row = 0; row < demomap::kCells; ++row)
        for (int32_t column = 0; column < demomap::kCells; ++column)
            ASSERT_EQ(demomapscene::RegionColour(column, row), map->region->GetAt(column, row))
                << "cell " << column << "," << row;
}

// A place's door icon shows only beside the place, which is in view there:
// on every cell of the land where the vale's or the hut's area is usable, the
// hero stands within two and a half cells of the village's walls or the
// hut's house; beside the village only west of it, the side its opening
// looks to. No other area shows an icon (none east of the bridge, far from
// the hut).
TEST_F(DemoMapTravel, ADoorIconShowsOnlyBesideItsPlace) {
    ASSERT_NE(nullptr, map);
    StepOnto(demomap::kMapDoorPoint);
    ASSERT_EQ(kGameMap, game->state);
    map->UpdateHero();
    int usableVale = 0, usableHut = 0;
    for (int32_t row = demomapscene::kEdgeTop; row < demomapscene::kEdgeBottom; ++row)
        for (int32_t column = demomapscene::kEdgeLeft; column < demomapscene::kEdgeRight; ++column) {
            if (map->region->GetAt(column, row) == 0) continue;
            const D3DXVECTOR3 at = map->CellToWorld(float(column) + 0.5f, float(row) + 0.5f, 0);
            // Set down there, as a frame after entering: no step, no danger.
            hero->SetPosXYRot(at.x, at.y, 0);
            map->ResetView();
            map->UpdateHero();
            ASSERT_EQ(kGameMap, game->state) << "cell " << column << "," << row;
            const std::string area = UsableArea();
            if (area.empty()) continue;
            SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row) + " in " + area);
            ASSERT_TRUE(area == demomap::kValeArea || area == demomap::kHutArea);
            EXPECT_LT(demomapscene::BeyondBuildings(at.x, at.y), 2.5f * demomapscene::kCell);
            if (area == demomap::kValeArea) {
                ++usableVale;
                EXPECT_LE(column, demomap::kValeCell);
            } else {
                ++usableHut;
            }
        }
    EXPECT_GT(usableVale, 2);
    EXPECT_GT(usableHut, 2);
}

// The forest's fight as the elder's quest stands (the game script's globals,
// which his talk sets): the bandit before the quest is taken, the pack while
// it is open; a won fight with the pack drives it off, a lost one leaves it;
// once the wolves are gone the forest is safe (and the bandit's, should a
// fight start there).
TEST_F(DemoMapTravel, TheForestSendsItsWolvesWhileTheEldersQuestIsOpen) {
    const struct {
        const char* what;
        bool quest;
        int driven;
        std::vector<std::string> enemies;
        bool won;
        int drivenAfter;
    } cases[] = {
        {"before the quest", false, 0, {"BANDIT"}, true, 0},
        {"the quest open", true, 0, {demowolves::kWolfId, demowolves::kWolfId}, true, 1},
        {"the quest open, the fight lost", true, 0, {demowolves::kWolfId, demowolves::kWolfId}, false, 0},
        {"the wolves driven off", true, 1, {"BANDIT"}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeGame();
        game->StartNewGame();
        map = dynamic_cast<CDVMap*>(game->GetMap());
        hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
        ombric::CProgram* script = game->GetGameProgram();
        ombric::TGlobalVar* quest = script->FindGlobalVariable(demowolves::kQuestVariable);
        ombric::TGlobalVar* driven = script->FindGlobalVariable(demowolves::kDrivenVariable);
        ASSERT_NE(nullptr, quest);
        ASSERT_NE(nullptr, driven);
        if (c.quest) {
            CQuest* taken = game->CreateQuest(democonv::kQuestId, democonv::kQuestXp, nullptr);
            taken->Activate();
            quest->value = ombric::PtrSlot(static_cast<ombric::CObjectInterface*>(taken));
        }
        driven->value = ombric::IntSlot(c.driven);

        StepOnto(demomap::kMapDoorPoint);
        ASSERT_EQ(kGameMap, game->state);
        map->UpdateHero();
        EXPECT_EQ(c.driven == 1 ? 0 : demomap::kForestDanger,
                  map->scriptAreas->Update(demomapscene::kEdgeLeft + 2, demomapscene::kEdgeTop + 2))
            << "safe once the wolves are gone";
        ASSERT_EQ(0, map->scriptAreas->StartFight()) << LogText();
        ASSERT_EQ(kGameFight, game->state) << LogText();
        auto* fight = dynamic_cast<CDVFight*>(game->GetFight());
        ASSERT_NE(nullptr, fight);
        std::vector<std::string> enemies;
        for (int32_t i = 0; i < fight->NumEnemies(); ++i) enemies.push_back(fight->Fighter(i)->GetId());
        EXPECT_EQ(c.enemies, enemies);

        if (c.won)
            fight->SetResultWin();
        else
            fight->SetResultLoss();
        // The game ends the fight as its frame does; the map's next frame
        // tells the forest.
        game->EndFight();
        ASSERT_EQ(kGameMap, game->state);
        map->UpdateHero();
        EXPECT_EQ(c.drivenAfter, ombric::SlotInt(driven->value));
        EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
    }
}

}  // namespace
