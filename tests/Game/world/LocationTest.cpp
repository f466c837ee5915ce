/*
 * Tests locations and zones, starting with the binary location table: records are read back, and
 * damaged tables are refused with the fault named. The rest loads a whole game from a generated
 * folder "Vila" holding scripts, view (.apf) files, walk cameras, layer images, a model and an
 * animation. SetUp writes and indexes that folder before the engine and the game load it, then
 * makes the single location current and publishes it to scripts as "loc". ChangeZone repeats the
 * game's zone switch so that events, the graphics cache and the "zone" global can be checked.
 * Graphics loading and release are measured by the null device's live resource count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/DVGame.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Location.h"
#include "Game/world/LocationRecord.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Errors.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/meshdata/MeshData.h"

namespace {

using namespace gametest;
using dv::d3d::DeviceControl;

// --- the location table ---------------------------------------------------------------------

TLocationRecord Village() {
    // A location record holds a name, an id, a folder and zones. Each zone holds a name, an id, a
    // folder and layers of index, width, height and mirrored.
    TLocationRecord village{"LOC_VILLAGE", "L_VILLAGE", "Vila", {}};
    village.zones.push_back(
        {"ZONE_SQUARE",
         "Z_SQUARE",
         "namestie",
         {{2, 1024, 768, false}, {-1, 1024, 768, true}, {0, 1024, 768, false}, {1, 1024, 768, false}}});
    village.zones.push_back(
        {"ZONE_INN", "Z_INN", "krcma", {{0, 1024, 768, false}, {1, 1024, 768, false}, {-1, 1024, 768, false}}});
    village.zones.push_back({"ZONE_WELL", "Z_WELL", "studna", {{0, 1024, 768, false}}});
    // Its layer is 1025 wide, which makes HALL a big zone.
    village.zones.push_back({"ZONE_HALL", "Z_HALL", "sien", {{0, 1025, 768, false}}});
    // GONE has no layers, and its folder "zmizla" is never created on disk.
    village.zones.push_back({"ZONE_GONE", "Z_GONE", "zmizla", {}});
    return village;
}

TEST(LocationTable, RecordsAreWrittenAndReadBack) {
    const TLocationRecord empty{"N", "L_EMPTY", "prazdna", {}};
    const std::vector<char> bytes = LocationTableBytes({Village(), empty});
    std::vector<TLocationRecord> read;
    // The callback runs once for each record in the table.
    ReadDataTable("dv.nez", bytes.data(), int32_t(bytes.size()),
                  [&](CRecordReader& reader) { read.push_back(ReadLocationRecord(reader)); });
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(Village(), read[0]);
    EXPECT_EQ(empty, read[1]);
    EXPECT_TRUE(read[0].zones[0].layers[1].mirrored);

    // A zero byte ends a string; the bytes after it are passed over.
    TLocationRecord padded = empty;
    // The name is written with all 13 bytes; reading stops at the zero byte and skips the rest.
    padded.name = std::string("LOC_FULL\0junk", 13);
    padded.zones.push_back({std::string("Z\0", 2), "Z_PADDED", "tu", {}});
    const std::vector<char> paddedBytes = LocationTableBytes({padded, empty});
    read.clear();
    ReadDataTable("dv.nez", paddedBytes.data(), int32_t(paddedBytes.size()),
                  [&](CRecordReader& reader) { read.push_back(ReadLocationRecord(reader)); });
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ("LOC_FULL", read[0].name);
    EXPECT_EQ("Z", read[0].zones[0].name);
    EXPECT_EQ("Z_PADDED", read[0].zones[0].id);
    EXPECT_EQ(empty, read[1]);
}

// Every damage is refused with the table's name and the place of the fault.
TEST(LocationTable, DamagedTablesAreRefusedNamingTheFault) {
    const std::vector<char> good = LocationTableBytes({Village()});
    // Overwrites four bytes at the offset in a copy of the good table, in the machine's byte
    // order.
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<char> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Count, three strings of 11, 9 and 4 bytes, then the zone count.
    const size_t zoneCount = 4 + (4 + 11) + (4 + 9) + (4 + 4);
    // Past the zone count (4) come ZONE_SQUARE (4 + 11), Z_SQUARE (4 + 8) and namestie (4 + 8).
    // That puts the first layer count at byte 40 + 4 + 15 + 12 + 12 = 83.
    const size_t firstLayerCount = zoneCount + 4 + (4 + 11) + (4 + 8) + (4 + 8);
    TLocationRecord noFolder = Village();
    // Index 2 is ZONE_WELL, so the message names its id Z_WELL.
    noFolder.zones[2].folder.clear();
    struct Case {
        const char* what;
        std::vector<char> bytes;
        const char* expected;
    };
    // Offset 4 is the length of the first string, the location name. The value uint32_t(-1) reads
    // as a negative count.
    const Case cases[] = {
        {"cut inside the last layer", std::vector<char>(good.begin(), good.end() - 1), "layer"},
        {"a zone count past the end", patched(zoneCount, 1000000), "zone count of location 'L_VILLAGE'"},
        {"a negative zone count", patched(zoneCount, uint32_t(-1)), "zone count of location 'L_VILLAGE'"},
        {"a layer count past the end", patched(firstLayerCount, 1000), "layer count of zone 'Z_SQUARE'"},
        {"a string length past the end", patched(4, 0x7FFFFFFF), "location name"},
        {"a zone without folder", LocationTableBytes({noFolder}), "zone 'Z_WELL' has no folder"},
        {"bytes left over",
         [&] {
             std::vector<char> bytes = good;
             bytes.push_back(0);
             return bytes;
         }(),
         "1 bytes left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadDataTable("dv.nez", c.bytes.data(), int32_t(c.bytes.size()),
                          [](CRecordReader& reader) { ReadLocationRecord(reader); });
            ADD_FAILURE() << "accepted";
        } catch (const CRuntimeError& error) {
            // Each refusal must name the table file as well as the specific fault.
            EXPECT_NE(std::string::npos, error.Message().find("dv.nez")) << error.Message();
            EXPECT_NE(std::string::npos, error.Message().find(c.expected)) << error.Message();
        }
    }
}

// --- a generated location -------------------------------------------------------------------
//
// "Vila" with four zones: SQUARE (layers 2, -1, 0, 1 in the file, a model of
// items and active points), INN and WELL (ordinary), HALL (big, 1025 wide).
// WELL has no script, HALL no view file and GONE no folder.

scenefile::TNodeRecord Mesh(const std::string& name, std::vector<scenefile::TNodeRecord> children = {}) {
    // A 20 by 20 square at height 0, made of the two triangles 0-1-2 and 0-2-3.
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, name, std::move(children));
    std::vector<meshdata::TMeshVertex> verts(4);
    verts[0].pos = {-10, 0, -10};
    verts[1].pos = {10, 0, -10};
    verts[2].pos = {10, 0, 10};
    verts[3].pos = {-10, 0, 10};
    node.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, 0, 0, 4}});
    return node;
}

// The model: a door with a handle and an empty (type 0) pivot holding a
// hinge, three torches, two lamps and a mill wheel.
std::string Model() {
    scenefile::TScene scene;
    scenefile::TMaterialRecord wood;
    // The name points at the default0 material that SetUp writes to the folder.
    wood.name = "drevo (mtl=default0)";
    scene.materials = {wood};
    // The order of the children matters to Item(): 0 is dvere, 1 fakla, 2 lampa, 3 fakla with a
    // lampa inside, 4 fakla and 5 koleso. That makes three torches and two lamps.
    scene.root =
        scenefile::Node(0, "model",
                        {Mesh("dvere", {Mesh("kluka"), scenefile::Node(0, "pivot", {Mesh("pant")})}), Mesh("fakla"),
                         Mesh("lampa"), Mesh("fakla", {Mesh("lampa")}), Mesh("fakla"), Mesh("koleso")});
    return Bytes(scenefile::SceneFile(scene));
}

// A walk mesh square of 0..100 at height 10, seen from above.
std::string ZoneCam() {
    TZoneCamFile file;
    file.nodeName = "zona";
    scenefile::TCameraRecord camera;
    // The camera looks down from (50, 50, 400). The walk mesh lies at height 10, so GetHeight(50,
    // 50) reads 10.
    camera.keys = {{nullRotation, {50, 50, 400}}};
    file.camera = scenefile::CameraRecord(camera);
    file.materials = {"zem"};
    file.vertices = {{0, 0, 10}, {100, 0, 10}, {100, 100, 10}, {0, 100, 10}};
    file.faces = {{0, 2, 1}, {0, 3, 2}};
    file.faceMaterials = {0, 0};
    return Bytes(WriteZoneCamFile(file));
}

std::string ViewFile(uint32_t ambient, std::vector<TApfPoint> points) {
    TZoneViewFile file;
    // The header is checked on load and again when the file is written back.
    file.header = 77;
    file.ambient = ambient;
    // The zoom and clip values show up as the camera's fields of view and planes once graphics are
    // loaded.
    file.zoomX = 0.75f;
    file.zoomY = 0.5f;
    file.nearClip = 20.0f;
    file.farClip = 4000.0f;
    file.points = std::move(points);
    return Bytes(WriteZoneViewFile(file));
}

TApfPoint Point(const std::string& id, float x, float y, int32_t type) {
    TApfPoint point;
    point.enabled = true;
    point.id = id;
    point.x = x;
    point.y = y;
    point.radius = 30.0f;
    point.maxAngle = 3.2f;
    point.type = type;
    return point;
}

// A 60-frame animation of one node that moves from (10, 0, 0) to (90, 0, 0).
void WriteWheelAnimation(const std::filesystem::path& file) {
    // Three sampled keys at x = 10, 50 and 90 over 60 frames. The tests read a length of 2 s and a
    // static position of x = 10 from it.
    auto* anim = new CAnimNode("koleso");
    anim->SetNumFrames(60);
    auto* keys = new CControler_RotPos_Sampled;
    for (float x : {10.0f, 50.0f, 90.0f}) {
        TRotPosData key;
        key.rot = nullRotation;
        key.pos = {x, 0, 0};
        keys->AddData(key);
    }
    anim->SetControler(keys);
    // A failure here returns from this helper only; SetUp goes on without the animation.
    ASSERT_NE(0u, anim->SaveToFile(file.string()));
    anim->DeleteTree();
}

// What the square's script does with its zone, location and points.
const char* const kSquareScript =
    "CActPoint door;\n"
    "int Points() {\n"
    "  door = zone.GetAP(\"DVERE\");\n"
    "  int before = door.GetType();\n"
    "  door.SetType(2);\n"
    "  int has = 0;\n"
    "  if (zone.HasAP(\"STUDNA\")) has = has + 1;\n"
    "  if (zone.HasAP(\"studna\")) has = has + 10;\n"
    "  return before * 100 + door.GetType() * 10 + has;\n"
    "}\n"
    "void Missing() { zone.GetAP(\"NIKDE\"); }\n"
    "float Items() {\n"
    "  zone.DisableItem(\"dvere\");\n"
    "  zone.EnableItem(\"dvere\");\n"
    "  zone.DisableAllItems();\n"
    "  zone.EnableAllItems();\n"
    "  zone.DisableItem(\"koleso\");\n"
    "  zone.StopItemAnimation(\"koleso\");\n"
    "  zone.SetItemStaticPosition(\"koleso\", \"koleso.ani\");\n"
    "  zone.PreloadZone(\"Z_INN\");\n"
    "  zone.Preload();\n"
    "  return zone.SetItemAnimation(\"koleso\", \"koleso.ani\", false, 0.0)\n"
    "       + 10.0 * zone.SetItemAnimationEx(\"koleso\", \"koleso.ani\", true, 0.5, 0.25, 1.0);\n"
    "}\n"
    "int Insects() { return zone.CAInsectsAP(\"STUDNA\", 1.5, -1.0, 200, 8.0, 0.8, 268435456, 536870912); }\n"
    "void InsectsNowhere() { zone.CAInsectsAP(\"NIKDE\", 1.0, 1.0, 1, 1.0, 1.0, 0, 0); }\n"
    "void Sounds() {\n"
    "  loc.ConfigureSoundChannel(9, 2.0, 2.0, \"\", 1.0);\n"
    "  loc.AddSoundToChannel(9, \"vtaky.wav\", 0.5);\n"
    "  loc.ConfigureSoundChannel(3, 1.0, 1.0, \"STUDNA\", 1.0);\n"
    "}\n"
    "void ClearSounds() { loc.ClearSoundChannel(9); }\n"
    "void BadChannel() { loc.ConfigureSoundChannel(10, 1.0, 2.0, \"\", 0.0); }\n";

class LocationTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        // The game script class is bound and the parts are configured before the core setup runs.
        BindGameScriptClass();
        parts.realLocations = true;
        CoreTest::SetUp();
        // Every file is put into the folder before Index, and the folder is indexed before the
        // engine and the game read from it.
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
        // Lists Vila as a folder for the loader to search.
        folder.Put("config.cfg", "[dirLoader]\nrecDirectory1 = Vila\n");
        // The table holds one location, Village(), with its five zones.
        folder.Put("dv.nez", Bytes(LocationTableBytes({Village()})));
        PutZones();
        folder.Index();
        device = MakeNullDevice(1024, 768);
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        // Load reads the table, so exactly one location is expected.
        game->Load();
        ASSERT_EQ(1u, game->NumLocations());
        village = dynamic_cast<CDVLocation*>(game->world.locations[0].get());
        ASSERT_NE(nullptr, village);
        game->world.location = village;
        // Publishes the location to the game script as "loc", which the square script uses for its
        // sound channels.
        game->GetGameProgram()->SetObjectVariable("loc", static_cast<CDVScriptable*>(village));
    }
    void TearDown() override {
        // The game goes first, then the engine, and only then is the device released. The global
        // device pointer is cleared and the node loader is deleted before the core teardown.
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

    // WELL gets no script, HALL no view file and GONE nothing at all. The inn lists layers 0, 1
    // and -1 but gets only render and back1, so its layer 1 image is missing.
    void PutZones() {
        std::filesystem::create_directories(folder.dir.path / "Vila");
        folder.Put("Vila/Vila.sc", "string Where() { return \"village\"; }\n");
        // NAME comes from each zone script and Where() from the location script Vila.sc. Entering
        // the square therefore prints "enter square in village".
        const std::string events =
            "void OnZoneEnter() { game.ShowConsoleText(\"enter \" + NAME + \" in \" + Where()); }\n"
            "void OnZoneLeave() { game.ShowConsoleText(\"leave \" + NAME); }\n";
        const struct {
            const char* folder;
            const char* name;
            std::vector<const char*> images;
        } zones[] = {{"namestie", "square", {"render", "back1", "fore1", "fore2"}},
                     {"krcma", "inn", {"render", "back1"}},
                     {"studna", "well", {"render"}},
                     {"sien", "hall", {"render"}}};
        for (const auto& zone : zones) {
            std::filesystem::create_directories(folder.dir.path / "Vila" / zone.folder);
            const std::string base = std::string("Vila/") + zone.folder + "/";
            if (std::string(zone.name) != "well")
                folder.Put(base + zone.folder + ".sc", std::string("string NAME = \"") + zone.name + "\";\n" + events +
                                                           (std::string(zone.name) == "square" ? kSquareScript : ""));
            if (std::string(zone.name) != "hall")
                folder.Put(base + zone.folder + ".apf",
                           ViewFile(0x00808080, {Point("DVERE", 50, 50, kApDoor), Point("STUDNA", 20, 80, kApUse),
                                                 Point("DVERE", 90, 90, kApUse)}));
            folder.Put(base + zone.folder + ".cam", ZoneCam());
            for (const char* image : zone.images) folder.Put(base + image + ".tga", SolidTga(0xFF336699));
        }
        // Only the square has a model and the wheel animation.
        folder.Put("Vila/namestie/namestie.tnd", Model());
        WriteWheelAnimation(folder.dir.path / "Vila" / "namestie" / "koleso.ani");
    }

    CDVZone& Zone(const std::string& id) {
        CDVZone* zone = village->GetZone(id);
        EXPECT_NE(nullptr, zone) << id;
        return *zone;
    }

    // What the game does on a zone change: the old zone's "OnZoneLeave", the
    // cache, the graphics, the script global and the new zone's "OnZoneEnter".
    void ChangeZone(const std::string& id) {
        auto* old = dynamic_cast<CDVZone*>(game->world.zone);
        if (old && old->GetProgram()->FindFunction("OnZoneLeave")) Call(old->GetProgram(), "OnZoneLeave");
        CDVZone& zone = Zone(id);
        village->CacheZoneGraphics(&zone);
        zone.LoadGraphics();
        game->world.zone = &zone;
        game->GetGameProgram()->SetObjectVariable("zone", static_cast<CDVScriptable*>(&zone));
        // A zone without a script, such as WELL, has no OnZoneEnter, so nothing is printed on
        // entering it.
        if (zone.GetProgram()->FindFunction("OnZoneEnter")) Call(zone.GetProgram(), "OnZoneEnter");
    }

    // Sums the managed and default pools. Loading graphics raises this number, and a full release
    // brings it back to the baseline.
    UINT LiveResources() const {
        return DeviceControl(device)->LiveResources(D3DPOOL_MANAGED) +
               DeviceControl(device)->LiveResources(D3DPOOL_DEFAULT);
    }
    // Returns the console lines printed so far and empties the list.
    std::vector<std::string> Console() { return std::exchange(parts.console, {}); }
    bool Logged(const std::string& text) const { return parts.LogText().find(text) != std::string::npos; }
    CSceneNode* Item(CDVZone& zone, size_t path0, int path1 = -1) {
        // The zone node's first child is the model. path0 picks one of its children and path1,
        // when not negative, a child of that one.
        CSceneNode* node = zone.GetNode()->GetChild(0)->GetChild(path0);
        return path1 < 0 ? node : node->GetChild(size_t(path1));
    }

    TScripts scripts;
    GameParts parts;
    GameFolder folder;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
    CDVLocation* village = nullptr;
    struct TInsects {
        D3DXVECTOR3 at;
        float duration;
        int32_t number;
        float scale, size;
        uint32_t colour0, colour1;
    };
    std::vector<TInsects> insects;
    // The zone's insect swarms are recorded; no character makes actions here.
    struct Makers : IActionMakers {
        explicit Makers(std::vector<TInsects>& insects) : insects(insects) {}
        int32_t PlaySound(const std::string&, const D3DXVECTOR3&) override { return 0; }
        int32_t WriteAboveHead(CDVCharacter&, const std::string&, uint32_t, float, bool) override { return 0; }
        int32_t Insects(CDVCharacter&, const TInsectsParams&) override { return 0; }
        int32_t InsectsAt(const D3DXVECTOR3& at, float duration, int32_t number, float scale, float size,
                          uint32_t colour0, uint32_t colour1) override {
            insects.push_back({at, duration, number, scale, size, colour0, colour1});
            // Returns 100 plus the number of swarms so far, so the first swarm yields 101.
            return int32_t(100 + insects.size());
        }
        CSceneNode* MakeWeaponTrail() override { return nullptr; }
        std::vector<TInsects>& insects;
    } makers{insects};
    // Puts the recording makers in the environment's actionMakers slot for the fixture's lifetime.
    CServiceDouble<IActionMakers> makersSlot{&TGameEnvironment::actionMakers, &makers};
};

TEST_F(LocationTest, ALocationLoadsItsZonesScriptsAndViewFiles) {
    EXPECT_EQ("L_VILLAGE", village->GetId());
    EXPECT_EQ("Vila", village->GetFolder());
    ASSERT_EQ(5u, village->GetZones().size());
    CDVZone& square = *village->GetZones()[0];
    EXPECT_EQ("Z_SQUARE", square.GetId());
    EXPECT_EQ(village, square.GetLocation());

    // Layers sorted by their absolute index; +1 before -1 stays as the swaps leave it.
    std::vector<int32_t> order;
    for (const TZoneLayerRecord& layer : square.GetLayers()) order.push_back(layer.index);
    EXPECT_EQ((std::vector<int32_t>{0, -1, 1, 2}), order);
    order.clear();
    for (const TZoneLayerRecord& layer : Zone("Z_INN").GetLayers()) order.push_back(layer.index);
    EXPECT_EQ((std::vector<int32_t>{0, 1, -1}), order);

    EXPECT_FALSE(square.IsBig());
    EXPECT_TRUE(Zone("Z_HALL").IsBig());

    // The zone script sees the location's functions and the game's globals.
    Call(square.GetProgram(), "OnZoneEnter");
    EXPECT_EQ((std::vector<std::string>{"enter square in village"}), Console());
    EXPECT_TRUE(square.GetDirectory().ends_with("Vila/namestie/")) << square.GetDirectory();

    // The view file: values, shade, points bound to the zone script.
    EXPECT_TRUE(square.ViewValuesLoaded());
    EXPECT_EQ(77, square.apfHeader);
    EXPECT_EQ(0x00808080u, square.GetAmbient());
    // The ambient grey channel 0x80 = 128 gives a shade of 1 - 0.6 * 128 / 255, about 0.699.
    EXPECT_NEAR(1.0f - 0.6f * 128.0f / 255.0f, square.GetShade(), 1e-5f);
    EXPECT_FLOAT_EQ(0.75f, square.zoomX);
    ASSERT_EQ(3u, square.GetPoints().size());
    EXPECT_EQ(square.GetProgram(), square.GetPoints()[0]->program);
    EXPECT_EQ(square.GetPoints()[0].get(), square.FindActPoint("DVERE"));  // the first of two
    // Point ids are matched case-sensitively.
    EXPECT_EQ(nullptr, square.FindActPoint("dvere"));
    ASSERT_NE(nullptr, square.FindAP("STUDNA"));
    EXPECT_EQ(20.0f, square.FindAP("STUDNA")->x);

    // Without a view file the defaults stay; without a script the zone has no events.
    CDVZone& hall = Zone("Z_HALL");
    EXPECT_FALSE(hall.ViewValuesLoaded());
    EXPECT_FLOAT_EQ(0.89f, hall.zoomX);
    EXPECT_FLOAT_EQ(5000.0f, hall.farClip);
    EXPECT_TRUE(hall.GetPoints().empty());
    // HALL has no .apf file, so a warning is logged.
    EXPECT_TRUE(Logged("warning: file"));
    EXPECT_EQ(nullptr, Zone("Z_WELL").GetProgram()->FindFunction("OnZoneEnter"));
    EXPECT_TRUE(Logged("Could not find script for zone Z_WELL."));
    EXPECT_FALSE(Logged("Zone Z_WELL: its folder"));
    // The missing folder is logged with backslash separators.
    EXPECT_TRUE(Logged("Zone Z_GONE: its folder Vila\\zmizla is missing."));

    EXPECT_EQ(nullptr, village->GetZone("Z_NOWHERE"));
    // An unknown id logs every zone of the location in table order.
    EXPECT_TRUE(Logged(
        "sa nenasla zona Z_NOWHERE. Lokacia ma tieto zony:\n\tZ_SQUARE\n\tZ_INN\n\tZ_WELL\n\tZ_HALL\n\tZ_GONE\n"));
}

TEST_F(LocationTest, ViewValuesAreWrittenBackAsRead) {
    CDVZone& square = Zone("Z_SQUARE");
    const std::filesystem::path file = folder.dir.path / "Vila" / "namestie" / "namestie.apf";
    const std::string before = ReadFile(file.string());
    // Point 1 is disabled and saved. Re-enabling it in the read copy must reproduce the original
    // bytes, so every other value survives the write.
    square.GetPoints()[1]->enabled = false;
    ASSERT_TRUE(square.SaveAPF());
    const std::string after = ReadFile(file.string());
    TZoneViewFile read = ReadZoneViewFile(after.data(), after.size(), "apf");
    EXPECT_EQ(77, read.header);
    EXPECT_FALSE(read.points[1].enabled);
    read.points[1].enabled = true;
    EXPECT_EQ(before, Bytes(WriteZoneViewFile(read)));
}

TEST_F(LocationTest, ZoneGraphicsLoadWithLayersCameraAndModel) {
    const UINT before = LiveResources();
    ChangeZone("Z_SQUARE");
    CDVZone& square = Zone("Z_SQUARE");
    CDornvalezoneNode* node = square.GetNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1024, node->RenderLayer().Width());
    EXPECT_GT(node->RenderLayer().TileCount(), 0u);
    // Only the -1 layer is behind, and it is the mirrored one; layers 1 and 2 are in front.
    ASSERT_EQ(1u, node->BackLayers().size());
    EXPECT_TRUE(node->BackLayers()[0]->Mirrored());
    ASSERT_EQ(2u, node->ForeLayers().size());
    EXPECT_GT(node->ForeLayers()[1]->TileCount(), 0u);
    // The view values set the camera.
    EXPECT_FLOAT_EQ(0.75f, node->Camera().GetHFov());
    EXPECT_FLOAT_EQ(0.5f, node->Camera().GetVFov());
    EXPECT_FLOAT_EQ(20.0f, node->Camera().GetNearPlane());
    EXPECT_FLOAT_EQ(4000.0f, node->Camera().GetFarPlane());
    int32_t face = -1;
    EXPECT_FLOAT_EQ(10.0f, node->GetHeight(50, 50, face));
    EXPECT_EQ(node, square.GetZoneNode());
    ASSERT_EQ(1u, node->NumChildren());
    EXPECT_EQ("model", node->GetChild(0)->GetName());
    EXPECT_GT(LiveResources(), before);

    // Loading again changes nothing; a missing image is an error naming the zone and file.
    square.LoadGraphics();
    EXPECT_EQ(node, square.GetNode());
    CDVZone& inn = Zone("Z_INN");
    ChangeZone("Z_INN");
    // The inn lists layer 1 but has no fore1.tga. The error is logged and that layer is left with
    // no tiles.
    EXPECT_TRUE(Logged("Zone Z_INN: missing texture Vila\\krcma\\fore1.tga for layer 1"));
    EXPECT_EQ(0u, inn.GetNode()->ForeLayers()[0]->TileCount());
    // GONE has no layers, so it has no render layer either.
    Zone("Z_GONE").LoadGraphics();
    EXPECT_TRUE(Logged("Zone Z_GONE has no render layer (index 0)."));

    // Releasing the location frees every zone and brings the resource count back to the baseline.
    village->ReleaseGraphics();
    EXPECT_EQ(nullptr, square.GetNode());
    EXPECT_EQ(nullptr, inn.GetNode());
    EXPECT_EQ(before, LiveResources());
    EXPECT_TRUE(Logged("Releasing location gfx: L_VILLAGE\n"));
}

TEST_F(LocationTest, ZoneChangesRunEventsAndTheCacheKeepsTwoZonesOfEachKind) {
    ChangeZone("Z_SQUARE");
    const UINT oneZone = LiveResources();
    ChangeZone("Z_INN");
    ChangeZone("Z_WELL");
    // WELL has no script, so the list ends with the inn's leave and no "enter well" line.
    EXPECT_EQ(
        (std::vector<std::string>{"enter square in village", "leave square", "enter inn in village", "leave inn"}),
        Console());
    // A, B, C: A is pushed out with its graphics.
    EXPECT_EQ(nullptr, Zone("Z_SQUARE").GetNode());
    EXPECT_NE(nullptr, Zone("Z_INN").GetNode());
    EXPECT_TRUE(Logged("Releasing zone gfx: Z_SQUARE\n"));
    // The ordinary list puts the most recent zone first. It holds two zones, so after SQUARE, INN
    // and WELL it is [WELL, INN].
    const auto& ordinary = village->CachedZones(false);
    EXPECT_EQ(&Zone("Z_WELL"), ordinary[0]);
    EXPECT_EQ(&Zone("Z_INN"), ordinary[1]);

    // B again: nothing released, B to the front.
    const UINT threeChanges = LiveResources();
    // INN is already cached, so nothing is loaded or released; it only moves to the front.
    ChangeZone("Z_INN");
    EXPECT_EQ(threeChanges, LiveResources());
    EXPECT_EQ(&Zone("Z_INN"), ordinary[0]);
    EXPECT_NE(nullptr, Zone("Z_WELL").GetNode());

    // A big zone has its own list and pushes no ordinary zone out.
    ChangeZone("Z_HALL");
    EXPECT_EQ(&Zone("Z_HALL"), village->CachedZones(true)[0]);
    EXPECT_NE(nullptr, Zone("Z_WELL").GetNode());
    EXPECT_NE(nullptr, Zone("Z_INN").GetNode());

    // A: C drops out and A loads again.
    ChangeZone("Z_SQUARE");
    EXPECT_EQ(nullptr, Zone("Z_WELL").GetNode());
    ASSERT_NE(nullptr, Zone("Z_SQUARE").GetNode());
    EXPECT_EQ(1u, Zone("Z_SQUARE").GetNode()->NumChildren());
    // A null zone is passed without error.
    village->CacheZoneGraphics(nullptr);

    village->ReleaseGraphics();
    // After the release both cache lists read null in front.
    EXPECT_EQ(nullptr, village->CachedZones(false)[0]);
    EXPECT_EQ(nullptr, village->CachedZones(true)[0]);
    EXPECT_LT(LiveResources(), oneZone);
}

TEST_F(LocationTest, ItemsOfTheZoneModelShowHideAndAnimate) {
    CDVZone& square = Zone("Z_SQUARE");
    // Before the zone's graphics are loaded there is no model, so item calls log this and
    // animations return 0.
    square.EnableItem("dvere");
    EXPECT_TRUE(Logged("EnableItemInternal(dvere): There is no .tnd for zone Z_SQUARE loaded."));
    EXPECT_EQ(0.0f, square.SetItemAnimation("koleso", "koleso.ani", true, 0.0f));
    ChangeZone("Z_SQUARE");

    // The door and its subtree, past the empty pivot (type 0, loaded disabled),
    // which stays as it was.
    CSceneNode* pivot = Item(square, 0, 1);
    ASSERT_EQ(UNKNOWN_NODE, pivot->GetType());
    ASSERT_FALSE(pivot->Enabled());
    square.DisableItem("dvere");
    EXPECT_FALSE(Item(square, 0)->Enabled());
    EXPECT_FALSE(Item(square, 0, 0)->Enabled());
    EXPECT_FALSE(pivot->GetChild(0)->Enabled());
    square.EnableItem("dvere");
    EXPECT_TRUE(Item(square, 0)->Enabled());
    EXPECT_TRUE(pivot->GetChild(0)->Enabled());
    EXPECT_FALSE(pivot->Enabled());

    // Torches: the first one, without a report; lamps: a report and no change.
    square.DisableItem("fakla");
    EXPECT_FALSE(Item(square, 1)->Enabled());
    EXPECT_TRUE(Item(square, 3)->Enabled());
    EXPECT_FALSE(Logged("Multiple occurence of item fakla"));
    square.DisableItem("lampa");
    EXPECT_TRUE(Item(square, 2)->Enabled());
    EXPECT_TRUE(Logged("Multiple occurence of item lampa in zone Z_SQUARE!"));
    // Item names are matched case-sensitively.
    square.DisableItem("Lampa");
    EXPECT_TRUE(Logged("Item Lampa not found in zone Z_SQUARE!"));

    square.DisableAllItems();
    EXPECT_FALSE(square.GetNode()->GetChild(0)->Enabled());
    EXPECT_FALSE(Item(square, 0)->Enabled());
    square.EnableAllItems();
    // Enabling every item also turns on the pivot, which enabling dvere alone did not.
    EXPECT_TRUE(pivot->Enabled());
    EXPECT_TRUE(Item(square, 3, 0)->Enabled());

    // Animations of unique items: 60 frames are 2 s.
    EXPECT_FLOAT_EQ(2.0f, square.SetItemAnimation("koleso", "KOLESO.ani", true, 0.0f));
    EXPECT_EQ(0.0f, square.SetItemAnimation("lampa", "koleso.ani", true, 0.0f));
    EXPECT_TRUE(Logged("Too many (2) items named lampa in zone "));
    EXPECT_EQ(0.0f, square.SetItemAnimationEx("koleso", "chyba.ani", false, 0.0f, 0.5f, 1.0f));
    EXPECT_TRUE(Logged("Animation not found: chyba.ani!"));
    square.StopItemAnimation("koleso");
    square.SetItemStaticPosition("koleso", "koleso.ani");
    // The static position is applied on update. The wheel then stands at the first key's x = 10.
    Item(square, 5)->UpdateAll();
    EXPECT_NEAR(10.0f, Item(square, 5)->GetTmMat()->_41, 1e-3f);
}

TEST_F(LocationTest, ScriptsCallEveryMethodOfZonesLocationsAndActivePoints) {
    CDVZone& square = Zone("Z_SQUARE");
    ombric::CProgram* program = square.GetProgram();
    // Runs a script function and returns the message it throws, or "no error".
    auto failure = [&](const char* function) -> std::string {
        try {
            Call(program, function);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    };

    // The zone is made current without loading its graphics; the point methods below need no
    // graphics.
    game->world.zone = &square;
    game->GetGameProgram()->SetObjectVariable("zone", static_cast<CDVScriptable*>(&square));
    // Worked: 4 * 100 + 2 * 10 + 1 = 421.
    EXPECT_EQ(400 + 20 + 1, CallInt(program, "Points"));
    EXPECT_EQ(kApTake, square.GetPoints()[0]->type);
    EXPECT_NE(std::string::npos, failure("Missing").find("V zone Z_SQUARE sa nenasiel AP 'NIKDE'."));
    // Before ChangeZone loads the zone's graphics, the insect call fails with this message.
    EXPECT_NE(std::string::npos, failure("Insects").find("takže darmo umiesňuješ mušky na AP \"STUDNA\"."));

    ChangeZone("Z_SQUARE");
    Console();
    const ombric::CFunctionDecl* items = program->FindFunction("Items");
    float length = 0;
    GetVirtualMachine()->RInvoke(program, items, &length, ombric::CArgsImpl0());
    // Both animations are 2 s long, so Items returns 2 + 10 * 2 = 22.
    EXPECT_FLOAT_EQ(2.0f + 10.0f * 2.0f, length);
    // Items ends with koleso disabled and dvere enabled.
    EXPECT_FALSE(Item(square, 5)->Enabled());
    EXPECT_TRUE(Item(square, 0)->Enabled());

    EXPECT_EQ(101, CallInt(program, "Insects"));
    ASSERT_EQ(1u, insects.size());
    EXPECT_FLOAT_EQ(20.0f, insects[0].at.x);
    EXPECT_FLOAT_EQ(80.0f, insects[0].at.y);
    // The height is the walk mesh height 10 at STUDNA's x and y, plus the script's 1.5 times the
    // factor in the expectation.
    EXPECT_NEAR(10.0f + 1.5f * 39.37008f, insects[0].at.z, 1e-3f);
    EXPECT_EQ(-1.0f, insects[0].duration);
    EXPECT_EQ(200, insects[0].number);
    EXPECT_EQ(8.0f, insects[0].scale);
    EXPECT_FLOAT_EQ(0.8f, insects[0].size);
    EXPECT_EQ(0x10000000u, insects[0].colour0);
    EXPECT_EQ(0x20000000u, insects[0].colour1);
    EXPECT_NE(std::string::npos,
              failure("InsectsNowhere").find("Márne ty umiesňuješ mušky, keď v zóne Z_SQUARE nemáš AP \"NIKDE\"."));

    Call(program, "Sounds");
    CAmbientSoundChannels& channels = village->SoundChannels();
    ASSERT_EQ(1u, channels[9].sounds.size());
    EXPECT_EQ(0.5f, channels[9].sounds[0].volume);
    // Channel 9 was configured with 2.0; channel 3 names the STUDNA point and so is positional.
    EXPECT_FLOAT_EQ(2.0f, channels[9].timer);
    EXPECT_TRUE(channels[3].positional);
    Call(program, "ClearSounds");
    EXPECT_TRUE(channels[9].sounds.empty());
    // Channel 10 is refused with a message that states the range of valid channels.
    EXPECT_NE(std::string::npos,
              failure("BadChannel").find("Konfigurujes zvukovy kanal #10, ktory neexistuje. Platne kanaly su 0..10."));
}

}  // namespace
