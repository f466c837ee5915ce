// The demo world read back through the game's own readers: the location
// table, the zones with their view files, walk meshes and layer images on the
// null device, the character models and their animations, and the sounds.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/world/Location.h"
#include "Game/world/LocationRecord.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoMapScene.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"

namespace {

namespace fs = std::filesystem;
using namespace gametest;

std::vector<char> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of every file below a folder, by relative path.
std::vector<std::pair<std::string, std::vector<char>>> Tree(const fs::path& root) {
    std::vector<std::pair<std::string, std::vector<char>>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.emplace_back(fs::relative(entry.path(), root).string(), FileBytes(entry));
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DemoWorldFiles, TheSameBytesOnEveryRun) {
    TempDir a, b;
    WriteDemoWorld(a.path);
    WriteDemoWorld(b.path);
    const auto first = Tree(a.path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Tree(b.path));
}

// Every sound opens through libsndfile with a length and a level that can be
// heard; the music loop is stereo.
TEST(DemoWorldFiles, SoundsAreShortAudibleSamples) {
    TempDir dir;
    WriteDemoWorld(dir.path);
    const struct {
        const char* file;
        int channels;
        double minSeconds, maxSeconds;
    } cases[] = {
        {"sounds/step.wav", 1, 0.05, 1.0}, {"sounds/chime.wav", 1, 0.2, 2.0}, {"sounds/music/vale.wav", 2, 4.0, 30.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SF_INFO info{};
        SNDFILE* file = sf_open((dir.path / c.file).string().c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.channels, info.channels);
        const double seconds = double(info.frames) / info.samplerate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        std::vector<float> frames(size_t(info.frames * info.channels));
        EXPECT_EQ(info.frames, sf_readf_float(file, frames.data(), info.frames));
        sf_close(file);
        float peak = 0;
        for (float v : frames) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, 1.0f);
    }
}

// A bare game on the null device over the demo world's folder, with the
// fixture's game scripts and readers and the world's locations.
class DemoWorldLoad : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        parts.realLocations = true;
        CoreTest::SetUp();
        folder.PutScripts(scripts);
        folder.PutTables();
        WriteDemoWorld(folder.dir.path);
        // The data's own folder of material scripts first, as the generator's
        // configuration has it.
        std::vector<std::string> folders = {"Materials"};
        folders.insert(folders.end(), demoworld::kFolders.begin(), demoworld::kFolders.end());
        std::string config = "[dirLoader]\n";
        for (size_t i = 0; i < folders.size(); ++i)
            config += "recDirectory" + std::to_string(i + 1) + " = " + folders[i] + "\n";
        folder.Put("config.cfg", config);
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put("diffuse.mtl", "pass {\n  TEX = 0 0\n}\n");
        folder.Put("diffuse_sorted.mtl", "needSorting = 1\npass {\n  TEX = 0 0\n}\n");
        folder.Put("character.mtl", "needSorting = 1\npass {\n}\n");
        folder.Index();
        device = MakeNullDevice(1024, 768);
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        BeforeLoad();
        game->Load();
    }
    // What a test adds to the game before it loads.
    virtual void BeforeLoad() {}
    void TearDown() override {
        game.reset();
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        CNodeLoader::DeleteThis();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        BindScriptClass(kClassLocation, nullptr, nullptr);
        BindScriptClass(kClassZone, nullptr, nullptr);
    }

    CDVLocation* Vale() {
        for (size_t i = 0; i < game->NumLocations(); ++i)
            if (auto* location = dynamic_cast<CDVLocation*>(game->world.locations[i].get()))
                if (location->GetId() == demoworld::kLocationId) return location;
        return nullptr;
    }

    TScripts scripts;
    GameParts parts;
    GameFolder folder;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
};

// The location table holds the one location; both zones find their scripts,
// view files, layer images and walk meshes, with nothing logged as missing.
TEST_F(DemoWorldLoad, TheZonesLoadWithTheirLayersPointsAndWalkMeshes) {
    CDVLocation* vale = Vale();
    ASSERT_NE(nullptr, vale);
    ASSERT_EQ(2u, vale->GetZones().size());
    for (const char* missing :
         {"Could not find script", "missing texture", "is missing", ".apf not found", "no render layer"})
        EXPECT_EQ(std::string::npos, parts.LogText().find(missing)) << parts.LogText();

    const struct {
        const std::string& id;
        std::vector<std::string> points;
    } cases[] = {
        {demoworld::kFirstZone,
         {"START", demoworld::kExitPoint, "ARMOUR", "RING", "MERCHANT", "MERCHANT_SPOT", demomap::kMapDoorPoint,
          demoworld::kExitPoint + demoworld::kDoorSuffix, demomap::kMapDoorPoint + demoworld::kDoorSuffix,
          demoworld::kExitPoint + demoworld::kArrivalSuffix, demomap::kMapDoorPoint + demoworld::kArrivalSuffix}},
        {demoworld::kSecondZone,
         {"ENTRY", "GUARD", "ELDER", demoworld::kGuardSpot, demoworld::kElderSpot,
          demoworld::kEntryPoint + demoworld::kDoorSuffix, demoworld::kEntryPoint + demoworld::kArrivalSuffix}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CDVZone* zone = vale->GetZone(c.id);
        ASSERT_NE(nullptr, zone);
        EXPECT_TRUE(zone->ViewValuesLoaded());
        EXPECT_FALSE(zone->IsBig());
        ASSERT_EQ(0, zone->LoadGraphics());
        CDornvalezoneNode* node = zone->GetNode();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(1u, zone->GetLayers().size());
        EXPECT_GT(node->RenderLayer().TileCount(), 0u);
        EXPECT_EQ(2u, node->LightCount());
        EXPECT_GT(node->FaceCount(), 0u);
        // The border encloses the mesh: just inside every edge (along its
        // normal) lies ground, just outside none.
        ASSERT_FALSE(node->GetBoundaryEdges().empty());
        for (const TWalkEdge& edge : node->GetBoundaryEdges()) {
            const D3DXVECTOR2 middle = (edge.a + edge.b) * 0.5f;
            const D3DXVECTOR2 in = middle + edge.normal, out = middle - edge.normal;
            int32_t face = -1;
            node->GetHeight(in.x, in.y, face);
            EXPECT_GE(face, 0) << middle.x << ", " << middle.y;
            node->GetHeight(out.x, out.y, face);
            EXPECT_EQ(-1, face) << middle.x << ", " << middle.y;
        }

        // Every point stands on the walk mesh, enabled; but an exit's door
        // lies beyond its threshold, off the ground, used by the action key
        // as walking onto the threshold is.
        std::vector<std::string> ids;
        for (const auto& point : zone->GetPoints()) {
            ids.push_back(point->name);
            EXPECT_TRUE(point->enabled) << point->name;
            int32_t face = -1;
            EXPECT_FLOAT_EQ(0.0f, node->GetHeight(point->x, point->y, face)) << point->name;
            const bool door = point->name.ends_with(demoworld::kDoorSuffix);
            EXPECT_EQ(door, face < 0) << point->name;
            if (!door) continue;
            EXPECT_EQ(kApDoor, point->type) << point->name;
            EXPECT_GE(point->FindEventHandler("OnUse"), 0) << point->name;
            const std::string threshold = point->name.substr(0, point->name.size() - demoworld::kDoorSuffix.size());
            CActPoint* leads = zone->FindActPoint(threshold);
            ASSERT_NE(nullptr, leads) << point->name;
            EXPECT_GE(leads->FindEventHandler("OnEnter"), 0) << threshold;
        }
        EXPECT_EQ(c.points, ids);
    }

    // The hero's start is on the first zone's walk mesh; the exit has its
    // handler (the walk through it: DemoNewGameTest).
    CDVZone* gate = vale->GetZone(demoworld::kFirstZone);
    int32_t face = -1;
    gate->GetNode()->GetHeight(demoworld::kStartX, demoworld::kStartY, face);
    EXPECT_GE(face, 0);
    CActPoint* exit = gate->FindActPoint(demoworld::kExitPoint);
    ASSERT_NE(nullptr, exit);
    EXPECT_EQ(kApDoor, exit->type);
    EXPECT_GE(exit->FindEventHandler("OnEnter"), 0);
}

// Each zone's model holds its items as meshes of their own names with
// textured materials under the sorted script the model names; the first
// zone's obstacles cover the stall's counter before the merchant's spot,
// nearer than he stands.
TEST_F(DemoWorldLoad, ZoneItemsAndObstaclesLoadWithTheirZones) {
    CDVLocation* vale = Vale();
    ASSERT_NE(nullptr, vale);
    const struct {
        const std::string& id;
        std::vector<std::string> items;
    } cases[] = {{demoworld::kFirstZone, {"fakla", "fakla", demoshop::kArmourNode, demoshop::kRingNode}},
                 {demoworld::kSecondZone, {"vedro"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CDVZone* zone = vale->GetZone(c.id);
        ASSERT_NE(nullptr, zone);
        ASSERT_EQ(0, zone->LoadGraphics());
        ASSERT_EQ(1u, zone->GetNode()->NumChildren()) << "the model under the zone node";
        CSceneNode* model = zone->GetNode()->GetChild(0);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < model->NumChildren(); ++i) {
            auto* mesh = dynamic_cast<CMeshNode*>(model->GetChild(i));
            ASSERT_NE(nullptr, mesh);
            names.push_back(mesh->GetName());
            ASSERT_EQ(1u, mesh->GetMaterials());
            const CMaterial* material = ei.mats->GetNoRef(mesh->GetMatGroups()[0].material);
            ASSERT_NE(nullptr, material);
            // Drawn in the sorted pass, after the zone's background.
            EXPECT_EQ("diffuse_sorted.mtl", material->GetScriptName()) << mesh->GetName();
            EXPECT_TRUE(mesh->IsTransparent()) << mesh->GetName();
            EXPECT_NE(nullptr, material->GetTexture(0)) << mesh->GetName();
        }
        EXPECT_EQ(c.items, names);
        EXPECT_GT(zone->GetNode()->ObstacleMaskCount(), 0u);
    }
    for (const char* missing : {"not found: drevo", "not found: zelezo", "material config", ".mtl"})
        EXPECT_EQ(std::string::npos, parts.LogText().find(missing)) << parts.LogText();

    // The counter's top (between the goods on it), just before the
    // merchant's spot, is an obstacle's piece at a depth between the
    // counter's and the merchant's.
    const demozones::TZoneScene gate = demozones::Gate();
    const D3DXVECTOR3 counter = demozones::Project(gate.view, {demoshop::kMerchantX + 20, demozones::kStallY, 41});
    const D3DXVECTOR3 merchant = demozones::Project(gate.view, {demoshop::kMerchantX, demoshop::kMerchantSpotY, 20});
    const std::vector<char> bytes = FileBytes(folder.dir.path / "vale" / "gate" / "gate.obs");
    const TObstacleFile obstacles = ReadObstacleFile(bytes.data(), bytes.size(), "gate.obs");
    bool covered = false;
    for (const TObstacleRecord& piece : obstacles.records) {
        const int x = int(counter.x) - piece.screenX, y = int(counter.y) - piece.screenY;
        if (x < 0 || y < 0 || x >= piece.width || y >= piece.height) continue;
        if (!obstacles
                 .masks[size_t(piece.mask)][size_t(piece.sourceY + y) * kObstacleMaskSide + size_t(piece.sourceX + x)])
            continue;
        covered = true;
        EXPECT_GE(float(piece.depth), counter.z);
        EXPECT_LT(float(piece.depth), merchant.z);
    }
    EXPECT_TRUE(covered);
}

// Each model loads as a scene with its bone root, and every animation line
// of its set is found and loaded.
TEST_F(DemoWorldLoad, ModelsAndTheirAnimationSetsLoad) {
    const std::vector<demoworld::TDemoModel> models = demoworld::Models();
    ASSERT_EQ(6u, models.size());
    EXPECT_EQ("HERO", models[0].id);
    EXPECT_EQ("WOLF", models[5].id);
    for (const demoworld::TDemoModel& model : models) {
        SCOPED_TRACE(model.model);
        CSceneNode* scene = nullptr;
        CNodeLoader::LoadSceneFromFile(&scene, model.model);
        ASSERT_NE(nullptr, scene);
        EXPECT_GT(scene->NumChildren(), 0u);
        scene->DeleteTree();
        ASSERT_EQ(13u, model.animations.size());
        for (const TCharacterRecordAnim& line : model.animations) {
            const int32_t index = FindOrAddAnimation(line.file, true);
            ASSERT_GE(index, 0) << line.file;
            EXPECT_NE(nullptr, ei.animations->GetObjectA(uint32_t(index))) << line.file;
        }
    }
}

// The world map on the demo data: the hero enters at its start on the road,
// the blocks around him load with their ground ("Zem") under the detail
// script and its texture, and nothing the map names is missing.
class DemoWorldMap : public DemoWorldLoad {
protected:
    void SetUp() override {
        parts.realMap = true;
        DemoWorldLoad::SetUp();
    }
    void TearDown() override {
        DemoWorldLoad::TearDown();
        BindScriptClass(kClassMap, nullptr, nullptr);
    }
    void BeforeLoad() override {
        game->characters.push_back(std::make_unique<CDVCharacter>());
        hero = static_cast<CDVCharacter*>(game->characters.back().get());
        hero->id = "HERO";
    }
    CDVCharacter* hero = nullptr;
};

TEST_F(DemoWorldMap, TheHeroEntersAtTheStartAndTheBlocksLoadWithTheGroundDetail) {
    auto* map = dynamic_cast<CDVMap*>(game->GetMap());
    ASSERT_NE(nullptr, map);
    ASSERT_EQ(0, map->Enter("START")) << parts.LogText();
    EXPECT_EQ(map->heroMapModel, hero->GetBoneRoot()) << "the hero walks the map with its own model";
    map->UpdateHero();
    const D3DXVECTOR3 start = map->CellToWorld(demomap::kValeCell + 3, demomap::kRoadRow, 0);
    EXPECT_FLOAT_EQ(start.x, hero->pos.x);
    EXPECT_FLOAT_EQ(start.y, hero->pos.y);
    EXPECT_EQ(CDVMapData::TerrainOfColour(kRegionRoad), map->GetTerrain()) << "the start is on the road";
    EXPECT_NEAR(demomapscene::Height(hero->pos.x, hero->pos.y), map->GetBlockHeight(hero->pos), 2.0f)
        << "the ground is under the hero";

    int loaded = 0;
    for (int32_t block = 0; block < 4; ++block) {
        CDVMapBlock* slot = map->SlotOfBlock(block);
        if (!slot || !slot->Loaded()) continue;
        SCOPED_TRACE(block);
        ++loaded;
        auto* ground = dynamic_cast<CMeshNode*>(slot->ground);
        ASSERT_NE(nullptr, ground);
        const CMaterial* material = ei.mats->GetNoRef(ground->GetMatGroups()[0].material);
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(2u, material->NumTex());
        EXPECT_NE(nullptr, material->GetTexture(1)) << CDVMapData::kGroundDetailTexture;
        EXPECT_STRCASEEQ(CDVMapData::kGroundDetailScript,
                         ei.mats->GetScriptData(int(material->GetScriptIndex())).name.c_str());
    }
    EXPECT_GT(loaded, 0);
    for (const char* missing : {"map.cfg", "not found: trava", "vila_low", "detail", "Could not load", "Block not"})
        EXPECT_EQ(std::string::npos, parts.LogText().find(missing)) << missing << "\n" << parts.LogText();
}

}  // namespace
