#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameNodes.h"
#include "Game/world/MapRegions.h"
#include "Game/world/MapScriptAreas.h"
#include "Game/world/MapTravel.h"
#include "Game/world/ObservationCamera.h"
#include "Game/world/WorldMap.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/utils/textureManager.h"
#include "framework/CrtRand.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/ImageFile.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MaterialTestSupport.h"
#include "tools/charmodel/CharModel.h"
#include "tools/meshdata/MeshData.h"

namespace {

using namespace gametest;

// --- the observation camera ---------------------------------------------------------------

TEST(ObservationCamera, StepTowardsTheWantedPoint) {
    struct Case {
        const char* what;
        D3DXVECTOR3 from, wanted;
        float factor;
        D3DXVECTOR3 expected;
    };
    const Case cases[] = {
        {"inside the dead zone: taken at once", {0, 0, 0}, {2.5f, 0, 0}, 0.085f, {2.5f, 0, 0}},
        {"103 away: 8.5 towards it", {0, 0, 0}, {0, 103, 0}, 0.085f, {0, 8.5f, 0}},
        {"the target's factor", {10, 0, 0}, {10, 0, -103}, 0.1f, {10, 0, -10}},
        {"exactly at the dead zone's edge: no move", {0, 0, 0}, {3, 0, 0}, 0.085f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const D3DXVECTOR3 got = CCameraObservation::Approach(c.from, c.wanted, c.factor);
        EXPECT_NEAR(c.expected.x, got.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, got.y, 1e-4f);
        EXPECT_NEAR(c.expected.z, got.z, 1e-4f);
    }
}

class ObservationCameraTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        character = std::make_unique<CDVCharacter>();
        character->pos = {100, 200, 10};
    }
    void TearDown() override {
        character.reset();
        CoreTest::TearDown();
    }
    std::unique_ptr<CDVCharacter> character;
    CCameraObservation camera;
};

TEST_F(ObservationCameraTest, SnapsFollowsAndSettlesOnAStandingCharacter) {
    EXPECT_EQ(50, camera.GetType());
    camera.Observe(character.get(), {0, -130, 400}, {0, 0, 0});
    camera.Snap();
    EXPECT_EQ(D3DXVECTOR3(100, 70, 410), camera.GetOrigin());
    EXPECT_EQ(D3DXVECTOR3(100, 200, 10), camera.GetTarget());

    // The character steps away: both points trail, at their own rates.
    character->pos = {100, 303, 10};
    camera.UpdateFollow();
    EXPECT_NEAR(70 + 8.5f, camera.GetOrigin().y, 1e-3f);
    EXPECT_NEAR(200 + 10.0f, camera.GetTarget().y, 1e-3f);

    // Standing still, the eye closes in to within 3 units and then stops.
    D3DXVECTOR3 eye = camera.GetOrigin();
    int frames = 0;
    for (; frames < 1000; ++frames) {
        camera.UpdateFollow();
        if (camera.GetOrigin() == eye) break;
        eye = camera.GetOrigin();
    }
    EXPECT_LT(frames, 1000);
    const D3DXVECTOR3 rest = D3DXVECTOR3(100, 173, 410) - camera.GetOrigin();
    EXPECT_LE(D3DXVec3Length(&rest), 3.001f);
}

TEST_F(ObservationCameraTest, ACharacterGoneStopsTheFollowing) {
    camera.Observe(character.get(), {0, -130, 400}, {0, 0, 0});
    camera.Snap();
    character.reset();
    EXPECT_EQ(nullptr, camera.GetObserved());
    camera.UpdateFollow();
    camera.Snap();
    EXPECT_EQ(D3DXVECTOR3(100, 70, 410), camera.GetOrigin());
}

// --- a generated 4 x 3 map -------------------------------------------------------------------
//
// Blocks of 100 x 100 world units over (0, 0)-(400, 300); a region grid of
// 40 x 30 cells of 10 x 10 units, rows counted from the top (largest y).
// Runs of 20 road, 10 grass, 4 forest, 2 black, 2 magenta (a colour that is
// none of the grounds) and 2 road; a column on a run's end belongs to that
// run, so columns 0-20 are road, 21-30 grass, 31-34 forest, 35-36 black,
// 37-38 magenta. Place 0: the map point "START" at
// cell (5, 15); place 1: the area "SWAMP" (cells 20..30 x 0..10) with its
// own danger and fight; place 2: the area "FIELD" (cells 20..30 x 0..20),
// lower priority, with a fight but no danger; places 3 and 4: the map points
// "POST" at cell (8, 12) in block 4 and "FAR" at cell (33, 2) in block 11,
// whose "OnLoad" places the character "GUARD" there.
//
// Each block: a ground "Zem" at height kGroundZ over the whole block, of the
// materials "ground" and "stone", a second "Zem" below it of "ground" only,
// and a "tree" of the material "bark".

constexpr int kCells = 40, kRows = 30;
constexpr float kGroundZ = 20.0f;

// A square mesh over a block's rectangle at height z: a triangle of each material.
scenefile::TNodeRecord Plate(const std::string& name, D3DXVECTOR3 corner, uint32_t first, uint32_t second) {
    std::vector<meshdata::TMeshVertex> verts(4);
    const float x = corner.x, y = corner.y, z = corner.z;
    verts[0].pos = {x, y, z};
    verts[1].pos = {x + 100, y, z};
    verts[2].pos = {x + 100, y + 100, z};
    verts[3].pos = {x, y + 100, z};
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, name);
    node.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{1, first, 0, 4}, {1, second, 0, 4}});
    return node;
}

scenefile::TMaterialRecord BlockMaterial(const std::string& name, float red) {
    scenefile::TMaterialRecord m;
    m.name = name + " (mtl=diffuse)";
    m.diffuse[0] = red;
    m.textures = {"ground.tga"};
    return m;
}

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TMapPlaceRecord Area(const std::string& id, const std::string& script, int8_t priority, std::vector<TMapCell> points) {
    TMapPlaceRecord place;
    place.pointCount = int32_t(points.size());
    place.points = std::move(points);
    place.script = script;
    place.id = id;
    place.priority = priority;
    return place;
}

class MapTravelTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        parts.realMap = true;
        CoreTest::SetUp();
        crt::srand(7);
        scripts.game += "int fightEnds = 0;\nvoid Unlock() { game.EnableMapFights(false); }\n";
        folder.PutScripts(scripts);
        folder.PutTables();
        // The hero is made by hand.
        folder.Put("dv.nec", Bytes(MakeDataTable({})));
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
    }
    void TearDown() override {
        game.reset();
        hero = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        CNodeLoader::DeleteThis();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        BindScriptClass(kClassMap, nullptr, nullptr);
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    void PutMap() {
        for (const char* sub : {"map/gen", "Vila"}) std::filesystem::create_directories(folder.dir.path / sub);
        folder.Put("config.cfg", "[dirLoader]\nrecDirectory1 = map\ndirectory1 = Vila\n");
        TMapConfig config;
        config.descriptionFile = "map\\gen\\map.dsc";
        config.regionFile = "map\\gen\\terrain.mr";
        config.scriptAreaFile = "map\\gen\\areas.msa";
        config.blockPrefix = "map\\gen\\blk";
        folder.Put("map/map.cfg", WriteMapConfig(config));

        CDVMapDescription description;
        description.sizeX = 400;
        description.sizeY = 300;
        description.blocksX = 4;
        description.blocksY = 3;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                description.blocks.push_back({column * 100.0f, row * 100.0f, 100.0f, 100.0f});
        description.light.light.Diffuse = {0.25f, 0.5f, 0.75f, 1};
        folder.Put("map/gen/map.dsc", Text(WriteMapDescription(description)));

        TMapRegionFile region;
        region.width = kCells;
        region.rows = kRows;
        for (int row = 0; row < kRows; ++row)
            region.runs.push_back({MakeRegionRun(kRegionRoad, 20), MakeRegionRun(kRegionGrass, 10),
                                   MakeRegionRun(kRegionForest, 4), MakeRegionRun(kRegionNone, 2),
                                   MakeRegionRun(kRegionMud, 2), MakeRegionRun(kRegionRoad, 2)});
        folder.Put("map/gen/terrain.mr", Text(WriteMapRegionFile(region)));

        TScriptAreaFile areas;
        areas.gridWidth = kCells;
        areas.gridHeight = kRows;
        TMapPlaceRecord start;
        start.pointCount = -1;
        start.points = {{5, 15}};
        start.heading = 0.5;
        start.id = "START";
        areas.places.push_back(start);
        areas.places.push_back(Area("SWAMP", "swamp.sc", 3, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
        areas.places.push_back(Area("FIELD", "field.sc", 1, {{20, 0}, {30, 0}, {30, 20}, {20, 20}}));
        for (const auto& [id, cell] : {std::pair{"POST", TMapCell{8, 12}}, std::pair{"FAR", TMapCell{33, 2}}}) {
            TMapPlaceRecord point = Area(id, "post.sc", 0, {cell});
            point.pointCount = -1;
            point.heading = 1.25;
            areas.places.push_back(point);
        }
        areas.blockLists.resize(12);
        areas.blockLists[4] = {0, 3};
        areas.blockLists[11] = {4};
        for (int block : {6, 10}) areas.blockLists[size_t(block)] = {1, 2};
        folder.Put("map/gen/areas.msa", Text(WriteScriptAreaFile(areas)));

        folder.Put("map/default.sc", defaultScript);
        folder.Put("map/swamp.sc", swampScript);
        folder.Put("map/field.sc", fieldScript);
        folder.Put("map/post.sc", "void OnLoad() { map.AssignCharacter(\"GUARD\"); }\n");
        for (int block = 0; block < 12; ++block) {
            const D3DXVECTOR3 corner(float(block % 4) * 100, float(block / 4) * 100, kGroundZ);
            scenefile::TScene scene;
            scene.materials = {BlockMaterial("ground", 1), BlockMaterial("stone", 0.5f), BlockMaterial("bark", 0.25f)};
            scene.root =
                scenefile::Node(0, "Scene Root",
                                {Plate("Zem", corner, 0, 1), Plate("Zem", corner - D3DXVECTOR3(0, 0, 10), 0, 0),
                                 Plate("tree", corner + D3DXVECTOR3(0, 0, 50), 2, 2)});
            folder.Put("map/gen/" + MapBlockFileName("blk", block), Text(scenefile::SceneFile(scene)));
        }
        folder.Put("diffuse.mtl", "pass {\n  TEX = 0 0\n}\n");
        folder.Put("ground.tga", SolidTga(4, 4, 0xFF408020));
        if (detailFiles) {
            folder.Put("diffuseDetail.mtl", "pass {\n  TEX = 0 0\n  TEX = 1 1\n}\n");
            const dv::d3d::ImageLevel grey{4, 4, 1, std::vector<uint32_t>(16, 0xFF808080)};
            folder.Put("detail.dds", dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{grey}}));
        }
        charmodel::TModelOptions options;
        ASSERT_TRUE(charmodel::WriteModel((folder.dir.path / "Vila" / "vila_low.tnd").string(), options));
    }

    // A loaded game with the map and a hero of its own.
    CDVMap& Loaded() {
        PutMap();
        folder.Index();
        // An engine on the null device loads the hero's map model and the blocks.
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        RegisterGameNodeTypes();  // character roots draw their shadows
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        game->characters.push_back(std::make_unique<CDVCharacter>());
        hero = static_cast<CDVCharacter*>(game->characters.back().get());
        hero->id = "HERO";
        game->Load();
        game->state = kGameMap;
        map = dynamic_cast<CDVMap*>(game->GetMap());
        EXPECT_NE(nullptr, map);
        // The game seeds the generator from the clock, so the first draw can be
        // as low as 1000: no walk starts a fight unless a test sets one up.
        if (map) map->criticalDanger = 1e9;
        return *map;
    }

    // The character the map points "POST" and "FAR" place, with the hero's map model.
    CDVCharacter& AddGuard() {
        game->characters.push_back(std::make_unique<CDVCharacter>());
        auto& guard = static_cast<CDVCharacter&>(*game->characters.back());
        guard.id = "GUARD";
        guard.modelFile = folder.loader->FindFile(CDVMap::kHeroModelFile);
        guard.collisionRadius = 10;
        return guard;
    }
    // The world position of a cell's centre.
    D3DXVECTOR2 CellCentre(float cx, float cy) const {
        const D3DXVECTOR3 at = map->CellToWorld(cx + 0.5f, cy + 0.5f, 0);
        return {at.x, at.y};
    }
    // One map frame with the hero moved to (x, y) beforehand.
    void StepTo(const D3DXVECTOR2& at) {
        hero->pos.x = at.x;
        hero->pos.y = at.y;
        map->UpdateHero();
    }
    std::vector<std::string> Console() { return std::exchange(parts.console, {}); }

    std::string defaultScript =
        "void MapInit() { map.SetDangerOnGrass(5); map.SetDangerLimitMin(1000); map.SetDangerLimitMax(1000); }\n"
        "void StartFight() { game.ShowConsoleText(\"default fight\"); }\n"
        "void OnFightEnd() { game.ShowConsoleText(\"default fight end\"); }\n";
    std::string swampScript =
        "int GetDanger() { return 10; }\n"
        "void StartFight() { game.ShowConsoleText(\"swamp fight\"); }\n";
    std::string fieldScript =
        "void OnEnter() { map.SetUsable(2); }\n"
        "void StartFight() { game.ShowConsoleText(\"field fight\"); }\n"
        "void OnFightEnd() { game.ShowConsoleText(\"field fight end\"); }\n";

    bool detailFiles = true;
    TScripts scripts;
    GameFolder folder;
    GameParts parts;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
    CDVCharacter* hero = nullptr;
    CDVMap* map = nullptr;
};

TEST_F(MapTravelTest, EnteringPutsTheHeroOnItsMapPointAndTheOverviewFindsIt) {
    CDVMap& m = Loaded();
    // Never on the map yet: the overview's own default cell.
    EXPECT_EQ(std::make_pair(2200.0 / 40, 5860.0 / 30), m.GetHeroMapPosition());
    ASSERT_EQ(0, m.Enter("START")) << parts.LogText();
    const D3DXVECTOR3 at = m.CellToWorld(5, 15, 0);
    EXPECT_FLOAT_EQ(at.x, hero->pos.x);
    EXPECT_FLOAT_EQ(at.y, hero->pos.y);
    EXPECT_FLOAT_EQ(0.5f, hero->heading);
    EXPECT_TRUE(hero->IsInMap());
    EXPECT_EQ(m.heroMapModel, hero->GetBoneRoot());

    // The overview: the cell over the grid's size, rows from the top.
    const auto [u, v] = m.GetHeroMapPosition();
    EXPECT_DOUBLE_EQ(5.0 / 40, u);
    EXPECT_DOUBLE_EQ(15.0 / 30, v);

    // The first frame places the camera behind and above the hero.
    m.UpdateHero();
    EXPECT_FALSE(m.entered);
    EXPECT_EQ(hero, m.Camera().GetObserved());
    EXPECT_NEAR(hero->pos.y - 450 * std::sin(0.5f), m.cameraOrigin.y, 1e-3f);
    EXPECT_EQ(kRegionRoad, m.colour);
    EXPECT_EQ(1, m.GetTerrain());
}

TEST_F(MapTravelTest, UnknownEntryPointAndMissingHeroAreErrorsNotCrashes) {
    CDVMap& m = Loaded();
    EXPECT_EQ(0, m.Enter("NOWHERE"));  // reported; the hero goes to cell (0, 0)
    const D3DXVECTOR3 corner = m.CellToWorld(0, 0, 0);
    EXPECT_FLOAT_EQ(corner.x, hero->pos.x);
    EXPECT_FLOAT_EQ(corner.y, hero->pos.y);
    EXPECT_EQ(nullptr, m.AssignCharacterScript("NOBODY"));
}

TEST_F(MapTravelTest, DangerAddsUpWithDistanceByGroundAndArea) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    m.criticalDanger = 1e9;  // no fight here

    struct Step {
        const char* what;
        D3DXVECTOR2 from, to;
        double danger;  // per unit of distance
    };
    const Step steps[] = {
        {"road (2)", CellCentre(5, 15), CellCentre(5, 12), 2},
        {"grass, as the default script set it (5)", CellCentre(25, 25), CellCentre(25, 22), 5},
        {"forest (6)", CellCentre(31, 25), CellCentre(32, 25), 6},
        {"the swamp's own danger over the field's (10)", CellCentre(25, 5), CellCentre(25, 7), 10},
        {"the field gives none: its grass (5)", CellCentre(25, 15), CellCentre(25, 17), 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        StepTo(s.from);
        const double before = m.accumulatedDanger;
        StepTo(s.to);
        const double distance = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
        EXPECT_DOUBLE_EQ(s.danger, m.currentDanger);
        EXPECT_NEAR(before + s.danger * distance, m.accumulatedDanger, 1e-6);
    }

    // A colour that is none of the grounds resets the sum on every step.
    StepTo(CellCentre(37, 5));
    StepTo(CellCentre(38, 5));
    EXPECT_EQ(CDVMap::kUnknownGroundDanger, m.currentDanger);
    EXPECT_EQ(0.0, m.accumulatedDanger);

    // Roads without danger never add to it.
    m.SetDangerOnRoad(0);
    StepTo(CellCentre(5, 20));
    StepTo(CellCentre(5, 10));
    EXPECT_EQ(0.0, m.accumulatedDanger);
}

TEST_F(MapTravelTest, RandomFightAtTheDrawnCriticalValueAndTheReturnToTheMap) {
    CDVMap& m = Loaded();
    // The critical value is drawn from the C run-time generator.
    m.SetDangerLimitMin(1000);
    m.SetDangerLimitMax(10000);
    crt::srand(11);
    const int r = crt::rand();
    crt::srand(11);
    m.DrawCriticalDanger();
    EXPECT_DOUBLE_EQ(r / 32767.0 * 9000 + 1000, m.criticalDanger);

    m.SetDangerLimitMax(1000);
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    Console();
    m.criticalDanger = 1000;
    // Up and down the road at danger 2: the sum passes 1000 after 500 units.
    const float x = hero->pos.x;
    float y = hero->pos.y;
    float direction = -10;
    int frames = 0;
    while (m.fightsStarted == 0 && frames < 100) {
        if (y + direction < 5 || y + direction > 295) direction = -direction;
        y += direction;
        StepTo({x, y});
        ++frames;
    }
    EXPECT_EQ(1, m.fightsStarted);
    EXPECT_EQ(51, frames) << "500 units at 10 a frame, the fight on the step past them";
    EXPECT_EQ(std::vector<std::string>{"default fight"}, Console());
    EXPECT_EQ(0.0, m.accumulatedDanger);
    EXPECT_FALSE(hero->IsInMap()) << "the hero left the map for the fight";
    EXPECT_EQ(D3DXVECTOR3(x, y, 0.5f), m.savedHeroPosition);
    const D3DXVECTOR2 left = m.WorldToCell(x, y);
    EXPECT_EQ(std::make_pair(double(left.x) / 40, double(left.y) / 30), m.GetHeroMapPosition());
    EXPECT_DOUBLE_EQ(1000, m.criticalDanger) << "drawn again between the limits the script set";

    // Back from the fight: where it left, with its heading; "OnFightEnd" once.
    hero->pos = {0, 0, 0};
    hero->heading = 2;
    m.ReturnFromFight();
    EXPECT_TRUE(hero->IsInMap());
    EXPECT_FLOAT_EQ(x, hero->pos.x);
    EXPECT_FLOAT_EQ(y, hero->pos.y);
    EXPECT_FLOAT_EQ(0.5f, hero->heading);
    m.UpdateHero();
    m.UpdateHero();
    EXPECT_EQ(std::vector<std::string>{"default fight end"}, Console());
    EXPECT_FALSE(m.afterFight);
}

TEST_F(MapTravelTest, TheHighestAreaWithAHandlerStartsTheFightAndForcedFightsWaitForTheFirstFrame) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.ForceFight();
    m.UpdateHero();
    EXPECT_EQ(0, m.fightsStarted) << "a forced fight in the first frame is cancelled";
    m.criticalDanger = 1e9;

    // In the swamp (inside the field too): the swamp's own handler starts it.
    StepTo(CellCentre(25, 5));
    Console();
    m.ForceFight();
    StepTo(CellCentre(25, 6));
    EXPECT_EQ(1, m.fightsStarted);
    EXPECT_EQ(std::vector<std::string>{"swamp fight"}, Console());
    m.ReturnFromFight();
    m.UpdateHero();
    m.criticalDanger = 1e9;
    // The swamp has no "OnFightEnd": the default script's runs.
    EXPECT_EQ(std::vector<std::string>{"default fight end"}, Console());

    // A sum above three times the critical value is reset, not fought.
    m.accumulatedDanger = 3001;
    m.criticalDanger = 1000;
    m.currentDanger = 0;
    StepTo(CellCentre(25, 6));
    EXPECT_EQ(1, m.fightsStarted);
    EXPECT_EQ(0.0, m.accumulatedDanger);
}

TEST_F(MapTravelTest, BlackGroundStopsTheHeroAndItSlidesAlongTheWall) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    // Straight into the black band (columns 35-36) from the forest: it stops
    // on the last passable cell along the step.
    StepTo(CellCentre(33, 10));
    StepTo(CellCentre(36, 10));
    EXPECT_EQ(kRegionForest, m.colour);
    const D3DXVECTOR2 cell = m.WorldToCell(hero->pos.x, hero->pos.y);
    EXPECT_LT(cell.x, 35.0f);
    EXPECT_GE(cell.x, 34.0f);

    // Diagonally into it: the hero slides sideways and keeps to that side.
    hero->heading = 1.0f;
    StepTo(CellCentre(33, 10));
    const float yBefore = hero->pos.y;
    StepTo(CellCentre(36, 8));
    EXPECT_EQ(kRegionForest, m.colour);
    EXPECT_NE(0, m.slideSide);
    EXPECT_NE(yBefore, hero->pos.y);
    EXPECT_LT(m.WorldToCell(hero->pos.x, hero->pos.y).x, 35.0f);
}

TEST_F(MapTravelTest, ScriptMethodsFromTheMapScripts) {
    CDVMap& m = Loaded();
    // MapInit set these through the script global "map".
    EXPECT_EQ(5, m.dangerGrass);
    EXPECT_EQ(1000, m.dangerLimitMin);
    EXPECT_EQ(1000, m.dangerLimitMax);

    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    // The field's "OnEnter" marks it usable with icon 2.
    StepTo(CellCentre(25, 15));
    EXPECT_EQ(2, m.usableIcon);
    ASSERT_NE(nullptr, m.scriptAreas->GetUsableArea());
    EXPECT_EQ("FIELD", m.scriptAreas->GetUsableArea()->id);
    m.SetUnusable();
    EXPECT_EQ(-1, m.usableIcon);
    EXPECT_EQ(nullptr, m.scriptAreas->GetUsableArea());

    m.SetHeroRotationInDegrees(90);
    EXPECT_EQ(1.5707964f, hero->heading);

    // The terrain code of the ground under the hero.
    const std::pair<float, int32_t> grounds[] = {{5, 1}, {25, 2}, {32, 3}, {37, 4}};
    for (const auto& [column, terrain] : grounds) {
        StepTo(CellCentre(column, 25));
        EXPECT_EQ(terrain, m.GetTerrain()) << column;
    }

    // The game's script unlocks the map, whatever it passes.
    EXPECT_EQ(1, m.locked);
    Call(game->GetGameProgram(), "Unlock");
    EXPECT_EQ(0, m.locked);
}

// --- the ground's detail ---------------------------------------------------------------------

// The materials of a block's "Zem" meshes, each once.
std::set<uint32_t> GroundMaterials(const CDVMapBlock& slot) {
    std::vector<CSceneNode*> grounds;
    const std::string name = "Zem";
    slot.root->GetNodes(GetNodesByName, grounds, &name);
    std::set<uint32_t> ids;
    for (CSceneNode* node : grounds)
        for (const TMatGroup& group : dynamic_cast<CMeshNode&>(*node).matgr) ids.insert(group.material);
    return ids;
}

uint32_t MaterialOf(CSceneNode* root, const std::string& name) {
    CSceneNode* node = nullptr;
    root->CollectNodesByName(name, &node, 1, true);
    return dynamic_cast<CMeshNode&>(*node).matgr.at(0).material;
}

TEST_F(MapTravelTest, LoadedBlocksLayTheDetailOverTheirGroundMaterialsOnce) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    int blocks = 0;
    for (const CDVMapBlock& slot : m.slots) {
        if (!slot.Loaded()) continue;
        ++blocks;
        SCOPED_TRACE(slot.index);
        const std::set<uint32_t> ids = GroundMaterials(slot);
        EXPECT_EQ(2u, ids.size()) << "ground and stone";
        for (const uint32_t id : ids) {
            const CMaterial& material = *ei.mats->GetNoRef(id);
            // The ground material of both meshes got one detail texture, not two.
            ASSERT_EQ(2u, material.NumTex()) << material.GetName();
            EXPECT_NE(std::string::npos, material.GetTextureFileName(1).find("detail.dds"));
            EXPECT_NE(nullptr, material.GetTexture(1));
            EXPECT_EQ("diffusedetail.mtl", ei.mats->GetScriptData(int(material.GetScriptIndex())).name);
            const auto* animator = dynamic_cast<const CMaterialAnimWorldSpaceCoords*>(material.GetAnimator());
            ASSERT_NE(nullptr, animator);
            EXPECT_FLOAT_EQ(0.005f, animator->scale);
        }
        // What is not ground stays as it was.
        const CMaterial& bark = *ei.mats->GetNoRef(MaterialOf(slot.root, "tree"));
        EXPECT_EQ(1u, bark.NumTex());
        EXPECT_EQ(nullptr, bark.GetAnimator());
        EXPECT_EQ("diffuse.mtl", ei.mats->GetScriptData(int(bark.GetScriptIndex())).name);
    }
    EXPECT_EQ(2, blocks) << "blocks 4 and 8 or 0, on the grid's left edge";
}

TEST_F(MapTravelTest, MissingDetailFilesAreReportedAndTheGroundKeepsItsScript) {
    detailFiles = false;
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    const CDVMapBlock& slot = *m.SlotOfBlock(4);
    const CMaterial& ground = *ei.mats->GetNoRef(MaterialOf(slot.root, "Zem"));
    EXPECT_EQ(1u, ground.NumTex());
    EXPECT_EQ("diffuse.mtl", ei.mats->GetScriptData(int(ground.GetScriptIndex())).name);
    EXPECT_NE(nullptr, dynamic_cast<const CMaterialAnimWorldSpaceCoords*>(ground.GetAnimator()));
    const std::string log = parts.LogText();
    EXPECT_NE(std::string::npos, log.find("detail.dds")) << log;
    EXPECT_NE(std::string::npos, log.find("diffuseDetail.mtl")) << log;
    EXPECT_FLOAT_EQ(kGroundZ, m.GetBlockHeight({50, 150, 0})) << "the blocks are there";
}

// --- characters at map points ----------------------------------------------------------------

TEST_F(MapTravelTest, MapPointsPlaceTheirCharacterWhichBlocksTheHeroUntilDisabled) {
    CDVMap& m = Loaded();
    CDVCharacter& guard = AddGuard();
    hero->collisionRadius = 5;
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    m.criticalDanger = 1e9;

    // Block 4 loading ran "POST"'s "OnLoad": the guard stands on the point,
    // on the ground, with the point's heading, in the block's tree.
    // (Slots trade places as the square moves: look the block up each time.)
    const auto onBlock = [&](int32_t block) {
        const CDVMapBlock* slot = m.SlotOfBlock(block);
        return slot && slot->characters == std::vector<CDVCharacter*>{&guard} && guard.GetBoneRoot() &&
               guard.GetBoneRoot()->parent == slot->root && guard.IsInMap();
    };
    EXPECT_TRUE(onBlock(4));
    const D3DXVECTOR3 at = m.CellToWorld(8, 12, kGroundZ);
    EXPECT_EQ(at, guard.pos);
    EXPECT_FLOAT_EQ(1.25f, guard.heading);
    EXPECT_EQ("GUARD", m.scriptAreas->FindArea("POST")->assignedCharacter);

    // In the way within the sum of both radii (15).
    struct Case {
        float dx, dy;
        bool blocked;
    };
    for (const Case& c :
         {Case{0, 0, true}, Case{14, 0, true}, Case{0, -14.9f, true}, Case{15, 0, false}, Case{-11, 11, false}}) {
        EXPECT_EQ(c.blocked, m.scriptAreas->IsBlocked(hero, at.x + c.dx, at.y + c.dy)) << c.dx << ", " << c.dy;
    }
    // Walking into it, the hero stops short.
    StepTo({at.x - 40, at.y});
    StepTo({at.x, at.y});
    EXPECT_GE(std::hypot(hero->pos.x - at.x, hero->pos.y - at.y), 15.0f);
    EXPECT_LT(hero->pos.x, at.x);

    // Disabled: the guard leaves the block and the way.
    m.DisableMapPoint("POST");
    EXPECT_TRUE(m.SlotOfBlock(4)->characters.empty());
    EXPECT_EQ(nullptr, guard.GetBoneRoot()->parent);
    EXPECT_FALSE(guard.IsInMap());
    EXPECT_FALSE(m.scriptAreas->IsBlocked(hero, at.x, at.y));

    // Enabled again, "OnLoad" runs out of block loading: reported, and the
    // guard goes to the slot that holds the point's block.
    m.EnableMapPoint("POST");
    EXPECT_NE(std::string::npos, parts.LogText().find("AssignCharacter: loading block not present"));
    EXPECT_TRUE(onBlock(4));
    EXPECT_TRUE(m.scriptAreas->IsBlocked(hero, at.x, at.y));

    // A point whose block is not loaded places nobody; an unknown id is reported.
    m.scriptAreas->currentArea = m.scriptAreas->GetAreaIndex("FAR");
    EXPECT_EQ(&guard, m.AssignCharacter("GUARD"));
    EXPECT_TRUE(onBlock(4));
    EXPECT_EQ(nullptr, m.AssignCharacter("NOBODY"));
    EXPECT_NE(std::string::npos, parts.LogText().find("AssignCharacter: Character with id [NOBODY] not found."));

    // A jump to block 11 unloads block 4 (the guard's model outlives its
    // tree) and "FAR"'s "OnLoad" places the guard there.
    const D3DXVECTOR2 far = CellCentre(33, 2);
    StepTo(far);
    ASSERT_EQ(nullptr, m.SlotOfBlock(4));
    EXPECT_TRUE(onBlock(11));
    EXPECT_EQ(m.CellToWorld(33, 2, kGroundZ), guard.pos);

    // Leaving the map takes it off while the blocks stay.
    m.Leave();
    ASSERT_NE(nullptr, m.SlotOfBlock(11));
    EXPECT_TRUE(m.SlotOfBlock(11)->Loaded());
    EXPECT_TRUE(m.SlotOfBlock(11)->characters.empty());
    EXPECT_EQ(nullptr, guard.GetBoneRoot()->parent);
    EXPECT_FALSE(guard.IsInMap());
}

// --- drawing and re-entry --------------------------------------------------------------------

TEST_F(MapTravelTest, RenderDrawsTheBlocksTheHeroAndTheHeroSeenThrough) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    dv::d3d::IDeviceControl& control = *dv::d3d::DeviceControl(device);
    const int32_t scene = ei.engine->GetActualSceneID();
    // States the see-through pass borrows and gives back.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    control.ClearDraws();
    m.Render();
    EXPECT_FALSE(m.entered) << "the first frame after entering ran the hero's update first";
    EXPECT_EQ(scene, ei.engine->GetActualSceneID());

    // Each draw by what it drew: G ground with its detail, B the rest of a
    // block, H the hero (its shadow and skin), S the hero seen through.
    const CDVMapBlock& block = *m.SlotOfBlock(4);
    const CMaterial& ground = *ei.mats->GetNoRef(MaterialOf(block.root, "Zem"));
    IDirect3DBaseTexture9* const detail = ground.GetTexture(1);
    ASSERT_NE(nullptr, detail);
    D3DXMATRIX scale, detailTransform;
    D3DXMatrixScaling(&scale, 0.005f, 0.005f, 0.005f);
    const D3DXMATRIX view = *m.Camera().GetViewInverseMatrix();
    D3DXMatrixMultiply(&detailTransform, &view, &scale);
    std::string drawn;
    for (const dv::d3d::DrawRecord& d : control.Draws()) {
        const bool seeThrough = d.states.Render(D3DRS_TEXTUREFACTOR) == 0x44000000;
        drawn += seeThrough ? 'S' : d.textures[1] == detail ? 'G' : d.textures[0] == ground.GetTexture(0) ? 'B' : 'H';
        SCOPED_TRACE(drawn);
        EXPECT_EQ(seeThrough ? 0u : 0xFF303030u, d.states.Render(D3DRS_AMBIENT));
        if (drawn.back() == 'G') {
            EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACEPOSITION | 1), d.states.Stage(1, D3DTSS_TEXCOORDINDEX));
            EXPECT_EQ(DWORD(D3DTTFF_COUNT2), d.states.Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS));
            EXPECT_EQ(0, std::memcmp(&detailTransform, &d.textureTransforms[1], sizeof detailTransform));
        }
        if (seeThrough) {
            EXPECT_EQ(1u, d.states.Render(D3DRS_ALPHABLENDENABLE));
            EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), d.states.Render(D3DRS_SRCBLEND));
            EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), d.states.Render(D3DRS_DESTBLEND));
        }
    }
    // Two blocks (ground, stone and bark twice each), then the hero; seen
    // through, its skin without the shadow.
    EXPECT_THAT(drawn, testing::MatchesRegex("[GB]{12}HHS"));
    EXPECT_EQ(8, std::count(drawn.begin(), drawn.end(), 'G'));
    const std::vector<dv::d3d::DrawRecord>& draws = control.Draws();
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[draws.size() - 2].primitiveCount, draws.back().primitiveCount);

    DWORD state = 0;
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &state);
    EXPECT_EQ(0x12345678u, state);
    device->GetRenderState(D3DRS_SRCBLEND, &state);
    EXPECT_EQ(DWORD(D3DBLEND_ONE), state);
    device->GetRenderState(D3DRS_DESTBLEND, &state);
    EXPECT_EQ(DWORD(D3DBLEND_ZERO), state);
    D3DLIGHT9 light{};
    device->GetLight(0, &light);
    EXPECT_EQ(0, std::memcmp(&m.description.light.light, &light, sizeof light)) << "the map's light in slot 0";
    EXPECT_EQ(0.5f, light.Diffuse.g);
    EXPECT_EQ(&m.Camera(), ei.camera);
}

// After a saved game: the hero stands where it was saved; the usable area
// remembered stays only while the hero is inside it.
TEST_F(MapTravelTest, EnterAfterLoadSetsUpTheHeroWhereItWasSaved) {
    CDVMap& m = Loaded();
    struct Case {
        const char* what;
        D3DXVECTOR2 at;
        const char* usable;  // after the entry
        int32_t icon;
    };
    const Case cases[] = {
        {"in the field: still usable", CellCentre(25, 15), "FIELD", 2},
        {"on the road: forgotten", CellCentre(5, 15), nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->pos = {c.at.x, c.at.y, 3};
        hero->heading = 0.75f;
        m.scriptAreas->usableArea = m.scriptAreas->FindArea("FIELD");
        m.usableIcon = 2;
        m.slideSide = 3;
        m.entered = false;
        ASSERT_EQ(0, m.EnterAfterLoad());
        ASSERT_NE(nullptr, m.heroMapModel);
        EXPECT_EQ(m.heroMapModel, hero->GetBoneRoot());
        EXPECT_TRUE(hero->IsInMap());
        EXPECT_EQ(D3DXVECTOR3(c.at.x, c.at.y, 3), hero->pos);
        EXPECT_TRUE(m.entered);
        EXPECT_EQ(0, m.slideSide);
        EXPECT_FLOAT_EQ(0.75f, m.lastHeading);
        EXPECT_EQ(c.icon, m.usableIcon);
        const TPolygon* usable = m.scriptAreas->GetUsableArea();
        EXPECT_EQ(c.usable ? std::string(c.usable) : "", usable ? usable->id : "");
    }
    // The first frame places the camera on the hero.
    m.UpdateHero();
    EXPECT_EQ(hero, m.Camera().GetObserved());
    EXPECT_FALSE(m.entered);
}

TEST_F(MapTravelTest, EnterAfterLoadWithoutAHeroFails) {
    CDVMap& m = Loaded();
    hero->id = "SOMEONE";
    EXPECT_EQ(E_FAIL, m.EnterAfterLoad());
    EXPECT_EQ(E_FAIL, m.Enter("START")) << "the set-up is not tried again";
    EXPECT_EQ(nullptr, m.heroMapModel);
    EXPECT_FALSE(hero->IsInMap());
}

// With a saved game loaded in the map state: the hero's model follows its
// stored position and the next frame starts as after an entry.
TEST_F(MapTravelTest, ResetViewAppliesTheStoredPosition) {
    CDVMap& m = Loaded();
    ASSERT_EQ(0, m.Enter("START"));
    m.UpdateHero();
    const D3DXVECTOR2 at = CellCentre(10, 20);
    hero->pos = {at.x, at.y, 5};
    hero->heading = 1.5f;
    m.slideSide = -2;
    m.ResetView();
    EXPECT_EQ(hero->pos, m.heroMapModel->GetPos());
    EXPECT_TRUE(m.entered);
    EXPECT_EQ(0, m.slideSide);
    EXPECT_FLOAT_EQ(1.5f, m.lastHeading);
    m.UpdateHero();
    EXPECT_FALSE(m.entered);
    EXPECT_FLOAT_EQ(kGroundZ, hero->pos.z);
    const D3DXVECTOR3 target = m.Camera().GetTarget();
    EXPECT_NEAR(at.x, target.x, 1e-3f);
    EXPECT_NEAR(at.y, target.y, 1e-3f);
    EXPECT_EQ(0.0, m.stepLength) << "no step counted across the jump";
}

}  // namespace
