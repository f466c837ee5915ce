// The world records: locations with their sound channels and zones, active
// points, the items of the current zone and the world map with its places,
// saved from a generated game and loaded into a fresh one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/save/WorldRecords.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Link.h"
#include "Game/world/Location.h"
#include "Game/world/LocationRecord.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "GameTestSupport.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "framework/Exceptions.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/meshdata/MeshData.h"

namespace {

using namespace gametest;

// --- the generated world ---------------------------------------------------------------------
//
// Village (current) with the square (a model of items) and the inn; forest
// with its glade. The map has an area with a script, a map point and an area
// without id.

scenefile::TNodeRecord Mesh(const std::string& name, std::vector<scenefile::TNodeRecord> children = {}) {
    // Every node of the square's model gets the same single triangle: vertex 0 keeps its default
    // position, vertex 1 sits 10 along x and vertex 2 sits 10 along z. Children are passed
    // through, so the nesting in SquareModel becomes nesting in the scene file.
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, name, std::move(children));
    std::vector<meshdata::TMeshVertex> verts(3);
    verts[1].pos = {10, 0, 0};
    verts[2].pos = {0, 0, 10};
    node.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}}, {{1, 0, 0, 3}});
    return node;
}

// The square's item model has a root named model holding dvere, with kluka as its child, then
// koleso and lampa. The nesting lets EveryFieldComesBackInAFreshGame check that disabling dvere
// also disables kluka. The material's name refers to default0, which SetUp writes as default0.mtl.
std::string SquareModel() {
    scenefile::TScene scene;
    scenefile::TMaterialRecord wood;
    wood.name = "drevo (mtl=default0)";
    scene.materials = {wood};
    scene.root = scenefile::Node(0, "model", {Mesh("dvere", {Mesh("kluka")}), Mesh("koleso"), Mesh("lampa")});
    return Bytes(scenefile::SceneFile(scene));
}

// The zone's camera file has one camera key with no rotation at (50, 50, 400). It looks over a 100
// by 100 floor at height 10, made of two triangles that both use the single material zem.
std::string ZoneCam() {
    TZoneCamFile file;
    file.nodeName = "zona";
    scenefile::TCameraRecord camera;
    camera.keys = {{nullRotation, {50, 50, 400}}};
    file.camera = scenefile::CameraRecord(camera);
    file.materials = {"zem"};
    file.vertices = {{0, 0, 10}, {100, 0, 10}, {100, 100, 10}, {0, 100, 10}};
    file.faces = {{0, 2, 1}, {0, 3, 2}};
    file.faceMaterials = {0, 0};
    return Bytes(WriteZoneCamFile(file));
}

// The zone's view file holds one enabled point of radius 10 for each id. Nothing else of a point
// is set, so its place keeps TApfPoint's defaults. DocumentedLosses relies on a reload taking the
// place from this file, not from the save.
std::string ViewFile(const std::vector<std::string>& ids) {
    TZoneViewFile file;
    for (const std::string& id : ids) {
        TApfPoint point;
        point.enabled = true;
        point.id = id;
        point.radius = 10.0f;
        file.points.push_back(point);
    }
    return Bytes(WriteZoneViewFile(file));
}

// 30 frames of one node moving along x.
void WriteAnimation(const std::filesystem::path& file) {
    auto* anim = new CAnimNode("koleso");
    anim->SetNumFrames(30);
    auto* keys = new CControler_RotPos_Sampled;
    // There are two sampled keys with no rotation, at x 0 and x 40. The tests check only which
    // animation an item has, its loop flag and its position.
    for (float x : {0.0f, 40.0f}) {
        TRotPosData key;
        key.rot = nullRotation;
        key.pos = {x, 0, 0};
        keys->AddData(key);
    }
    anim->SetControler(keys);
    ASSERT_NE(0u, anim->SaveToFile(file.string()));
    // The node built here is disposed of once the file is on disk. The tests get the animation
    // back from that file through FindOrAddAnimation.
    anim->DeleteTree();
}

// The map's three places, in order, are LES with its own script les.sc, BRANA given as a single
// point, and a place with neither script nor id. This order is the index that Area and currentArea
// use, so Area(0) is LES and Area(2) is the place without id.
TScriptAreaFile MapPlaces() {
    TScriptAreaFile file;
    file.gridWidth = 40;
    file.gridHeight = 30;
    file.places.push_back({4, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.0, "les.sc", "LES", 2});
    file.places.push_back({-1, {{15, 15}}, 1.5, "", "BRANA", 0});
    file.places.push_back({4, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}, 0.0, "", "", 1});
    file.blockLists.assign(2, {});
    return file;
}

// Each test starts in a game loaded from a temporary data folder, standing in the village square
// with a world map. SetUp writes the whole folder before it makes the device, the engine and the
// game, and TearDown takes them down in the reverse order.
class WorldRecordsTest : public coretest::CoreTest {
public:
    void SetUp() override {
        // TearDown binds kClassGame, kClassLocation and kClassZone back to null, so no binding
        // made here outlives the test.
        BindGameScriptClass();
        parts.realLocations = true;
        CoreTest::SetUp();
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
        // The two record directories match the folders named in the location table below, Vila and
        // Les.
        folder.Put("config.cfg", "[dirLoader]\nrecDirectory1 = Vila\nrecDirectory2 = Les\n");
        // There are two locations. The village, folder Vila, has zones namestie (Z_SQUARE) and
        // krcma (Z_INN); the forest, folder Les, has zone luka (Z_GLADE). The L_ and Z_ ids are
        // what the records and the helpers look objects up by.
        TLocationRecord village{"N_VILLAGE", "L_VILLAGE", "Vila", {}};
        village.zones.push_back({"N_SQUARE", "Z_SQUARE", "namestie", {{0, 1024, 768, false}}});
        village.zones.push_back({"N_INN", "Z_INN", "krcma", {{0, 1024, 768, false}}});
        TLocationRecord forest{"N_FOREST", "L_FOREST", "Les", {}};
        forest.zones.push_back({"N_GLADE", "Z_GLADE", "luka", {{0, 1024, 768, false}}});
        folder.Put("dv.nez", Bytes(LocationTableBytes({village, forest})));
        // The active points are DVERE and STUDNA in the square, PULT in the inn and PEN in the
        // glade. PEN lies in the forest, a location that is not current, so the tests also cover
        // points outside the current location.
        PutZone("Vila", "namestie", {"DVERE", "STUDNA"});
        PutZone("Vila", "krcma", {"PULT"});
        PutZone("Les", "luka", {"PEN"});
        // Each location's script declares one global, villageVar or forestVar, which
        // ScriptBlocksBelongToTheirObjects uses to tell the programs apart.
        folder.Put("Vila/Vila.sc", "int villageVar;\n");
        folder.Put("Les/Les.sc", "int forestVar;\n");
        // Only the square gets an item model, with koleso.ani beside it, so Item and Wheel work in
        // that zone alone.
        folder.Put("Vila/namestie/namestie.tnd", SquareModel());
        WriteAnimation(folder.dir.path / "Vila" / "namestie" / "koleso.ani");
        folder.Index();
        // The device is 1024 by 768 with no output, and the engine reads through the folder's
        // loader.
        device = MakeNullDevice(1024, 768);
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        NewGame();
    }
    // Things are released in reverse order of SetUp: the game before the engine, and the engine
    // before the device. device is still null if SetUp stopped before making it, hence the check.
    // Clearing ei's device pointer keeps the global from pointing at the released device.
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

    // Writes one zone's folder under its location. For PutZone("Vila", "krcma", {"PULT"}) that is
    // Vila/krcma/krcma.sc declaring krcmaVar, krcma.apf with the point PULT, krcma.cam and a
    // single-colour render.tga.
    void PutZone(const std::string& location, const std::string& zone, const std::vector<std::string>& points) {
        std::filesystem::create_directories(folder.dir.path / location / zone);
        const std::string base = location + "/" + zone + "/";
        folder.Put(base + zone + ".sc", "int " + zone + "Var;\n");
        folder.Put(base + zone + ".apf", ViewFile(points));
        folder.Put(base + zone + ".cam", ZoneCam());
        folder.Put(base + "render.tga", SolidTga(0xFF336699));
    }

    // A game loaded from the folder, in the village square, with a world map.
    void NewGame() {
        // The old game is dropped before the new one is made, so the two never exist at once.
        game.reset();
        game = std::make_unique<CDVGame>();
        // Load comes first. The map is then built here and assigned to worldMap, replacing
        // whatever Load left there.
        game->Load();
        auto map = std::make_unique<CDVMap>();
        map->scriptAreas = std::make_unique<CScriptAreas>();
        // Serves the map's scripts from memory. map\\default.sc declares mapVar, and map\\les.sc,
        // the name under which the LES place's les.sc is requested, declares lesVar. Any other
        // name returns false.
        map->scriptAreas->loadText = [](const std::string& name, std::string& text) {
            const std::map<std::string, std::string> sources = {{"map\\default.sc", "int mapVar;\n"},
                                                                {"map\\les.sc", "int lesVar;\n"}};
            const auto found = sources.find(name);
            if (found == sources.end()) return false;
            text = found->second;
            return true;
        };
        // Load must return 0 for the three places of MapPlaces; this is the only success check
        // made on the map.
        ASSERT_EQ(0, map->scriptAreas->Load(MapPlaces()));
        game->worldMap = std::move(map);
        // The state is set to world before moving, and the zone change comes after the change to
        // L_VILLAGE, which holds Z_SQUARE.
        game->state = kGameWorld;
        game->ChangeLocation("L_VILLAGE");
        game->ChangeZone("Z_SQUARE");
    }

    // Every helper resolves through game each time it is called. After NewGame or a restore, it
    // therefore reaches the new game's objects, never those of the game before.
    CDVLocation& Location(const std::string& id) {
        auto* location = dynamic_cast<CDVLocation*>(game->world.Find(id));
        EXPECT_NE(nullptr, location) << id;
        return *location;
    }
    CDVZone& Zone(const std::string& id) { return *dynamic_cast<CDVZone*>(game->world.FindZone(id)); }
    CActPoint& Point(const std::string& zone, const std::string& id) { return *Zone(zone).FindActPoint(id); }
    CDVMap& Map() { return *dynamic_cast<CDVMap*>(game->worldMap.get()); }
    // Searches below the square zone's first child; the items test asserts that this node has
    // exactly one child, the loaded model.
    CSceneNode* Item(const std::string& name) { return FindNamed(Zone("Z_SQUARE").GetNode()->GetChild(0), name); }
    // Returns null when the item's physics is not an animation container. After a failed animation
    // load, DamagedRecordsAreRefusedOrSkipped expects exactly that for koleso.
    CAnimContainer* Animated(const std::string& name) {
        return dynamic_cast<CAnimContainer*>(Item(name)->GetPhysics());
    }
    // This is the koleso.ani entry of ei.animations; tests compare an item's assigned animation
    // with this pointer.
    CAnimNode* Wheel() { return ei.animations->GetObjectA(FindOrAddAnimation("koleso.ani", true)); }

    // The saved text, then a fresh game restored from it.
    std::string SaveAndLoadFresh() {
        // WriteText is given no game, so it writes the running one and must run before NewGame
        // replaces it. The returned text lets callers compare a second save with the first.
        CDVLoadSave save;
        const std::string text = save.WriteText();
        NewGame();
        CDVLoadSave load;
        RestoreGameRecord(load, text);
        return text;
    }
    // This is the parts' log. Tests search it for the messages of skipped records and append it to
    // failures.
    std::string Logged() const { return parts.LogText(); }

    TScripts scripts;
    GameParts parts;
    GameFolder folder;
    // This raw pointer is released by the fixture in TearDown.
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
};

}  // namespace

// Each field of a record: changed from what a fresh game has, saved, loaded
// into a fresh game and compared.
TEST_F(WorldRecordsTest, EveryFieldComesBackInAFreshGame) {
    // Each field under test has a label for SCOPED_TRACE, a step that changes it and a step that
    // checks it after the round trip.
    struct Field {
        const char* what;
        std::function<void(WorldRecordsTest&)> set;
        std::function<void(WorldRecordsTest&)> check;
    };
    const std::vector<Field> fields = {
        {"sound channel with a position",
         [](WorldRecordsTest& t) {
             // Channel 2 of the current location gets every property: times, a position and two
             // sounds with different volumes, so each is seen to come back in order.
             CAmbientSoundChannel& channel = t.Location("L_VILLAGE").SoundChannels()[2];
             channel.Configure(1.5f, 4.25f);
             channel.positional = true;
             channel.position = {10.5f, -2.0f, 7.75f};
             channel.Add("vtaky.wav", 0.5f);
             channel.Add("vietor.wav", 0.125f);
         },
         [](WorldRecordsTest& t) {
             const CAmbientSoundChannel& channel = t.Location("L_VILLAGE").SoundChannels()[2];
             EXPECT_TRUE(channel.positional);
             EXPECT_EQ(D3DXVECTOR3(10.5f, -2.0f, 7.75f), channel.position);
             EXPECT_EQ(1.5f, channel.minTime);
             EXPECT_EQ(4.25f, channel.maxTime);
             // The timer comes back as 0 whatever it was; DocumentedLosses sets it to 3.5 to show
             // that.
             EXPECT_EQ(0.0f, channel.timer);
             ASSERT_EQ(2u, channel.sounds.size());
             EXPECT_EQ("vtaky.wav", channel.sounds[0].fileName);
             EXPECT_EQ(0.5f, channel.sounds[0].volume);
             EXPECT_EQ("vietor.wav", channel.sounds[1].fileName);
             EXPECT_EQ(0.125f, channel.sounds[1].volume);
         }},
        {"sound channel without a position",
         [](WorldRecordsTest& t) {
             // Channel 9 is the highest number a record accepts; DamagedRecordsAreRefusedOrSkipped
             // shows 10 and -1 refused.
             CAmbientSoundChannel& channel = t.Location("L_VILLAGE").SoundChannels()[9];
             channel.Configure(2.0f, 2.0f);
             channel.Add("zvon.wav", 1.0f);
         },
         [](WorldRecordsTest& t) {
             const CAmbientSoundChannel& channel = t.Location("L_VILLAGE").SoundChannels()[9];
             // Without positional set, no position is expected back; only the flag, minTime and
             // the sound are checked.
             EXPECT_FALSE(channel.positional);
             EXPECT_EQ(2.0f, channel.minTime);
             ASSERT_EQ(1u, channel.sounds.size());
             EXPECT_EQ("zvon.wav", channel.sounds[0].fileName);
         }},
        {"active points of current and other zones",
         [](WorldRecordsTest& t) {
             // The door is changed in every field the record keeps. STUDNA in the same zone is
             // left alone, to show that the changes stay on their own point.
             CActPoint& door = t.Point("Z_SQUARE", "DVERE");
             door.enabled = false;
             door.inside = 3;
             door.enteredCount = 4;
             door.type = kApSearch;
             // Points of the inn and of the glade, neither of them the current zone, still come
             // back, unlike the sound channels of a location that is not current.
             t.Point("Z_GLADE", "PEN").enteredCount = 9;
             // 77 is not a named kind, so the check shows that the type comes back as a plain
             // number.
             t.Point("Z_INN", "PULT").type = 77;
         },
         [](WorldRecordsTest& t) {
             const CActPoint& door = t.Point("Z_SQUARE", "DVERE");
             EXPECT_FALSE(door.enabled);
             EXPECT_EQ(3, door.inside);
             EXPECT_EQ(4, door.enteredCount);
             EXPECT_EQ(kApSearch, door.type);
             EXPECT_TRUE(t.Point("Z_SQUARE", "STUDNA").enabled);
             EXPECT_EQ(9, t.Point("Z_GLADE", "PEN").enteredCount);
             EXPECT_EQ(77, t.Point("Z_INN", "PULT").type);
         }},
        {"items of the current zone",
         [](WorldRecordsTest& t) {
             // The model must have loaded as the square node's only child before items can be
             // changed. Logged is appended so that a failed load shows its messages.
             ASSERT_NE(nullptr, t.Zone("Z_SQUARE").GetNode());
             ASSERT_EQ(1u, t.Zone("Z_SQUARE").GetNode()->NumChildren()) << t.Logged();
             ASSERT_NE(nullptr, t.Item("koleso"));
             ASSERT_NE(nullptr, t.Wheel());
             // Only dvere is disabled; the check expects its child kluka to be disabled too, and
             // lampa to stay enabled.
             t.Zone("Z_SQUARE").EnableItemInternal("dvere", false);
             // koleso plays koleso.ani in a loop at position 0.25. The check expects the same
             // animation pointer, the loop flag and that position within 1e-6.
             t.Item("koleso")->SetAnimation(t.Wheel(), true, 0.25f, 0.0f, -1.0f);
         },
         [](WorldRecordsTest& t) {
             EXPECT_FALSE(t.Item("dvere")->Enabled());
             EXPECT_FALSE(t.Item("kluka")->Enabled());
             EXPECT_TRUE(t.Item("lampa")->Enabled());
             CAnimContainer* wheel = t.Animated("koleso");
             ASSERT_NE(nullptr, wheel);
             EXPECT_EQ(t.Wheel(), wheel->GetAssignedAnimation());
             EXPECT_TRUE(wheel->GetLoop());
             EXPECT_NEAR(0.25, wheel->GetAnimPos(), 1e-6);
         }},
        {"world map danger and settings",
         [](WorldRecordsTest& t) {
             // Values such as 1.5, 123.25 and 999.75 are exact in binary, so exact comparison
             // after the text round trip holds.
             CDVMap& map = t.Map();
             map.stepLength = 1.5;
             map.accumulatedDanger = 123.25;
             map.currentDanger = 4.5;
             map.criticalDanger = 999.75;
             map.dangerLimitMin = 11;
             map.dangerLimitMax = 22;
             map.forceFight = true;
             map.dangerNone = -1;
             map.dangerRoad = 5;
             map.dangerGrass = 6;
             map.dangerForest = 7;
         },
         [](WorldRecordsTest& t) {
             const CDVMap& map = t.Map();
             EXPECT_EQ(1.5, map.stepLength);
             EXPECT_EQ(123.25, map.accumulatedDanger);
             EXPECT_EQ(4.5, map.currentDanger);
             EXPECT_EQ(999.75, map.criticalDanger);
             EXPECT_EQ(11, map.dangerLimitMin);
             EXPECT_EQ(22, map.dangerLimitMax);
             EXPECT_TRUE(map.forceFight);
             EXPECT_EQ(-1, map.dangerNone);
             EXPECT_EQ(5, map.dangerRoad);
             EXPECT_EQ(6, map.dangerGrass);
             EXPECT_EQ(7, map.dangerForest);
         }},
        {"map places, current place and use mark",
         [](WorldRecordsTest& t) {
             CScriptAreas& areas = *t.Map().scriptAreas;
             // With currentArea 0, SetUsable(3) is expected to leave usableIcon at 3 and the
             // usable area at LES, the place with index 0.
             areas.currentArea = 0;
             t.Map().SetUsable(3);
             // Only the priorities of the other two places change; Area(0) keeps the 2 it got from
             // MapPlaces, which the check expects back.
             areas.Area(1)->priority = -1;
             areas.Area(2)->priority = 5;
             TPolygon& les = *areas.FindArea("LES");
             les.enabled = false;
             les.inside = 1;
             les.enteredCount = 6;
         },
         [](WorldRecordsTest& t) {
             CScriptAreas& areas = *t.Map().scriptAreas;
             EXPECT_EQ(0, areas.currentArea);
             EXPECT_EQ(3, t.Map().usableIcon);
             EXPECT_EQ(areas.FindArea("LES"), areas.GetUsableArea());
             EXPECT_EQ(2, areas.Area(0)->priority);
             EXPECT_EQ(-1, areas.Area(1)->priority);
             EXPECT_EQ(5, areas.Area(2)->priority);
             const TPolygon& les = *areas.FindArea("LES");
             EXPECT_FALSE(les.enabled);
             EXPECT_EQ(1, les.inside);
             EXPECT_EQ(6, les.enteredCount);
         }},
    };
    // Each field runs in a new game of its own, so no change made for one field shows in the check
    // of another.
    for (const Field& field : fields) {
        SCOPED_TRACE(field.what);
        NewGame();
        field.set(*this);
        const std::string text = SaveAndLoadFresh();
        field.check(*this);
        // What is loaded saves the same again.
        CDVLoadSave again;
        EXPECT_EQ(text, again.WriteText());
    }
}

// What the records leave out, and what comes back other than it was.
TEST_F(WorldRecordsTest, DocumentedLosses) {
    // This channel is set while the forest is not the current location.
    Location("L_FOREST").SoundChannels()[1].Add("sova.wav", 1.0f);
    CAmbientSoundChannel& bells = Location("L_VILLAGE").SoundChannels()[4];
    bells.Configure(5.0f, 5.0f);
    bells.Add("zvon.wav", 1.0f);
    // The timer is set to 3.5, to show that it comes back as 0.
    bells.timer = 3.5f;
    // The lamp plays the wheel's animation once, without looping, starting at position 0.
    Item("lampa")->SetAnimation(Wheel(), false, 0.0f, 0.0f, -1.0f);
    ei.SetTimeBack(ei.time + 5.0);  // the lamp's animation has finished
    // DVERE's x, the entered count of the place without id and the map's colour are set only to
    // see them lost in the round trip.
    Point("Z_SQUARE", "DVERE").x = 42.0f;
    Map().scriptAreas->Area(2)->enteredCount = 3;
    Map().colour = 0x123456;
    const std::string text = SaveAndLoadFresh();

    // A location that is not current keeps no sound channel.
    EXPECT_EQ(std::string::npos, text.find("sova.wav"));
    EXPECT_TRUE(Location("L_FOREST").SoundChannels()[1].sounds.empty());
    // Loaded into the game that saved it, that location keeps its channels.
    Location("L_FOREST").SoundChannels()[1].Add("sova.wav", 1.0f);
    CDVLoadSave same;
    RestoreGameRecord(same, text);
    EXPECT_EQ(1u, Location("L_FOREST").SoundChannels()[1].sounds.size());
    // A channel's timer starts again from 0.
    EXPECT_EQ(0.0f, Location("L_VILLAGE").SoundChannels()[4].timer);
    // A finished animation is saved at position 2 and ends again at once.
    EXPECT_NE(std::string::npos,
              text.find("\t\t\t\tobj-name \"lampa\"\n\t\t\t\tenabled 1\n\t\t\t\tanim-file \"koleso.ani\"\n"
                        "\t\t\t\tanim-pos 2.0\n\t\t\t\tanim-loop 0\n"))
        << text;
    EXPECT_GT(0.0, Animated("lampa")->GetAnimPos());
    // Only the current zone has item states.
    EXPECT_GT(text.find("%item-state"), text.find("%zone Z_SQUARE"));
    EXPECT_LT(text.rfind("%item-state"), text.find("%zone Z_INN"));
    // The places of points come from the zone's view file.
    EXPECT_EQ(1.0f, Point("Z_SQUARE", "DVERE").x);
    // An area without id is saved under "ID_ERRORAREA", not found again.
    EXPECT_NE(std::string::npos, text.find("%active ID_ERRORAREA"));
    EXPECT_NE(std::string::npos, Logged().find("area v mape ma ako IDcko prazdny string!"));
    // The entered count of the place without id is 0 again, not the 3 set before the save.
    EXPECT_EQ(0, Map().scriptAreas->Area(2)->enteredCount);
    // The map's ground colour is not saved.
    EXPECT_EQ(0u, Map().colour);
}

// The ids of the records find the objects again through the identities.
TEST_F(WorldRecordsTest, IdentitiesFindThePointsAndAreasAgain) {
    // The record is written between BeginText and EndText on one object, so IdOf can still be
    // asked afterwards which id each object got.
    CDVLoadSave save;
    save.BeginText();
    WriteGameRecord(save, *game);
    const std::string text = save.EndText();
    const uint32_t door = save.IdOf(static_cast<ombric::CObjectInterface*>(&Point("Z_SQUARE", "DVERE")));
    const uint32_t glade = save.IdOf(static_cast<ombric::CObjectInterface*>(&Point("Z_GLADE", "PEN")));
    const uint32_t les = save.IdOf(static_cast<ombric::CObjectInterface*>(Map().scriptAreas->FindArea("LES")));
    // The door must have been given an id while writing.
    ASSERT_NE(0u, door);
    NewGame();
    CDVLoadSave load;
    // Only the location and map records are read, not a whole restore. The objects they reach are
    // the only ones the ids can resolve to here.
    const auto root = ParseSaveText(text);
    ReadLocationRecords(load, *game, *root);
    ReadMapRecord(load, *game, *root);
    ombric::CObjectInterface* found[4] = {};
    // Each DeferPointer names the slot to fill for an id, and Resolve fills them all once the
    // records are read.
    load.DeferPointer(door, &found[0]);
    load.DeferPointer(glade, &found[1]);
    load.DeferPointer(les, &found[2]);
    // The test expects no object for 0xBEEF, so its slot must stay null after Resolve.
    load.DeferPointer(uint32_t(0xBEEF), &found[3]);
    load.Resolve();
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(&Point("Z_SQUARE", "DVERE")), found[0]);
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(&Point("Z_GLADE", "PEN")), found[1]);
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(Map().scriptAreas->FindArea("LES")), found[2]);
    EXPECT_EQ(nullptr, found[3]);
}

// Every "%script" block goes to the program of its own object.
TEST_F(WorldRecordsTest, ScriptBlocksBelongToTheirObjects) {
    // Each object's program and the global of its own.
    const auto programs = [this] {
        // Pairs each program with the global its script declares. The map's program goes with
        // mapVar, each area's own program with lesVar, and each location and zone with its own
        // global. The lambda is called again after the restore, so it reaches the new game's
        // programs.
        std::vector<std::pair<ombric::CProgram*, std::string>> all = {{Map().GetProgram(), "mapVar"}};
        for (const auto& area : Map().scriptAreas->areas)
            if (area->ownProgram) all.push_back({area->ownProgram.get(), "lesVar"});
        const std::map<std::string, std::string> globals = {{"L_VILLAGE", "villageVar"},
                                                            {"L_FOREST", "forestVar"},
                                                            {"Z_SQUARE", "namestieVar"},
                                                            {"Z_INN", "krcmaVar"},
                                                            {"Z_GLADE", "lukaVar"}};
        for (const auto& location : game->world.locations) {
            auto& own = dynamic_cast<CDVLocation&>(*location);
            // globals.at throws for any location or zone id not listed, so this list must match
            // the table SetUp writes.
            all.push_back({own.GetProgram(), globals.at(own.GetId())});
            for (const auto& zone : own.GetZones()) all.push_back({zone->GetProgram(), globals.at(zone->GetId())});
        }
        return all;
    };
    // Each program gets a distinct number from 11 upward, the map's program getting 11. A block
    // loaded into the wrong program would show another program's number.
    int32_t number = 10;
    for (const auto& [program, global] : programs()) {
        ASSERT_NE(nullptr, program) << global;
        program->FindGlobalVariable(global)->value = ombric::IntSlot(++number);
    }
    SaveAndLoadFresh();
    number = 10;
    for (const auto& [program, global] : programs())
        EXPECT_EQ(++number, ombric::SlotInt(program->FindGlobalVariable(global)->value)) << global;
}

// Damaged records: numbers out of range are refused; unknown names and keys
// are skipped; a key left out keeps what the game had.
TEST_F(WorldRecordsTest, DamagedRecordsAreRefusedOrSkipped) {
    CDVLoadSave save;
    save.BeginText();
    WriteGameRecord(save, *game);
    const std::string good = save.EndText();
    // The good text with the first occurrence of each text replaced, in turn.
    const auto replacedAll = [&](const std::vector<std::pair<std::string, std::string>>& changes) {
        std::string text = good;
        for (const auto& [from, to] : changes) {
            const size_t at = text.find(from);
            EXPECT_NE(std::string::npos, at) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        return text;
    };
    const auto replaced = [&](const std::string& from, const std::string& to) { return replacedAll({{from, to}}); };
    // The village's header is the anchor for inserted channels, so each new channel lands first in
    // the village's block.
    const std::string village = "%location L_VILLAGE\n\t{\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // "" when the load goes on
    };
    // Channels numbered 10, -1 or none, place 3 of a three-place map, a place state of 300 and
    // current places 3 and -7 must all be refused, with the value named in the message. The last
    // case adds an unknown zone, location, point, area and keys, and must load.
    const Case cases[] = {
        {"a channel numbered 10", replaced(village, village + "\t\t%sound-channel {\n\t\t\tid 10\n\t\t}\n"),
         "sound channel of location \"L_VILLAGE\" has the number 10"},
        {"a channel numbered -1", replaced(village, village + "\t\t%sound-channel {\n\t\t\tid -1\n\t\t}\n"),
         "has the number -1"},
        {"a channel without number", replaced(village, village + "\t\t%sound-channel {\n\t\t\tlocated 0\n\t\t}\n"),
         "has the number (none)"},
        {"a place past the map's", replaced("\t\tpoly-00000 2\n", "\t\tpoly-00003 2\n"), "the map has no place 3"},
        {"a place state that is no byte", replaced("\t\tpoly-00000 2\n", "\t\tpoly-00000 300\n"),
         "the state 300 of map place 0"},
        {"a current place past the map's", replaced("\t\tactualPoint -1\n", "\t\tactualPoint 3\n"),
         "the current map place 3"},
        {"a current place below -1", replaced("\t\tactualPoint -1\n", "\t\tactualPoint -7\n"),
         "the current map place -7"},
        {"unknown location, zone, point, area and keys",
         replacedAll(
             {{"\t\t%zone Z_GLADE\n",
               "\t\t%zone Z_NOWHERE\n\t\t{\n"
               "\t\t\t%script {\n\t\t\t}\n\t\t\t%active PEN #99 {\n\t\t\t\tentered 5\n\t\t\t}\n\t\t}\n"
               "\t\t%zone Z_GLADE\n"},
              {"\t%location L_FOREST", "\t%location L_NOWHERE\n\t{\n\t\t%script {\n\t\t}\n\t}\n\t%location L_FOREST"},
              {"\t\t\t%active PEN #", "\t\t\t%active NIKDE #98 {\n\t\t\t}\n\t\t\t%active PEN #"},
              {"\t\tactualPoint -1\n", "\t\tactualPoint -1\n\t\tpoly-x 1\n\t\tunknown 3\n"},
              {"\t\t%action-area {\n",
               "\t\t%action-area {\n\t\t\t%active NIKDE #97 {\n\t\t\t\tentered 4\n\t\t\t}\n"
               "\t\t\t%script {\n\t\t\t}\n\t\t}\n\t\t%action-area {\n"}}),
         ""},
    };
    // Each case loads into a new game. A case with an error text must throw a CRuntimeError whose
    // message holds that text; a case with an empty error text must load without throwing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewGame();
        CDVLoadSave load;
        if (*c.error) {
            try {
                RestoreGameRecord(load, c.text);
                ADD_FAILURE() << "loaded";
            } catch (const CRuntimeError& error) {
                EXPECT_NE(std::string::npos, error.Message().find(c.error)) << error.Message();
            }
        } else {
            EXPECT_NO_THROW(RestoreGameRecord(load, c.text));
        }
    }

    // Keys left out keep the game's values.
    std::string text = good;
    // The first entered 0 must be the door's, as the check after the restore expects; 10000 is the
    // danger-limit-max of the saved game.
    for (const char* key : {"\t\t\t\tentered 0\n", "\t\tdanger-limit-max 10000\n"}) {
        const size_t at = text.find(key);
        ASSERT_NE(std::string::npos, at) << key;
        text.erase(at, std::string(key).size());
    }
    NewGame();
    // The values 12 and 55 differ from the saved ones and must survive, because their keys are
    // gone.
    Point("Z_SQUARE", "DVERE").enteredCount = 12;
    Map().dangerLimitMax = 55;
    CDVLoadSave load;
    RestoreGameRecord(load, text);
    EXPECT_EQ(12, Point("Z_SQUARE", "DVERE").enteredCount);
    EXPECT_EQ(55, Map().dangerLimitMax);

    // Item states of nodes the model lacks, and animations that cannot be
    // had, are reported and skipped.
    NewGame();
    CDVLoadSave items;
    // Adds an item state for nikde, which the model lacks, and gives koleso enabled 0 with a
    // missing animation file. Both problems are logged; koleso is still disabled but gets no
    // animation.
    RestoreGameRecord(items, replacedAll({{"\t\t\t%item-state {\n",
                                           "\t\t\t%item-state {\n\t\t\t\tobj-name \"nikde\"\n\t\t\t}\n"
                                           "\t\t\t%item-state {\n"},
                                          {"\t\t\t\tobj-name \"koleso\"\n\t\t\t\tenabled 1\n",
                                           "\t\t\t\tobj-name \"koleso\"\n\t\t\t\tenabled 0\n"
                                           "\t\t\t\tanim-file \"chyba.ani\"\n\t\t\t\tanim-pos 0.5\n"}}));
    EXPECT_NE(std::string::npos,
              Logged().find("Load chce priradit item animaciu objektu \"nikde\", ale taky v zone nie je."));
    EXPECT_NE(std::string::npos, Logged().find("Load nenasiel zone-animaciu chyba.ani pre objekt \"koleso\"!"));
    EXPECT_FALSE(Item("koleso")->Enabled());
    EXPECT_EQ(nullptr, Animated("koleso"));

    // Sounds are read up to the first missing number; a channel that is not
    // located reads no position.
    NewGame();
    CDVLoadSave gap;
    // Channel 3 is located 0, so its pos-x 5.0 is not read. sample1 has no volume1 and gets volume
    // 0. sample2 is missing, so sample3 and volume3 are never reached.
    RestoreGameRecord(gap, replaced(village, village + "\t\t%sound-channel {\n\t\t\tid 3\n\t\t\tlocated 0\n"
                                                       "\t\t\tpos-x 5.0\n\t\t\tsample1 \"a.wav\"\n"
                                                       "\t\t\tsample3 \"c.wav\"\n\t\t\tvolume3 0.5\n\t\t}\n"));
    const CAmbientSoundChannel& channel = Location("L_VILLAGE").SoundChannels()[3];
    EXPECT_FALSE(channel.positional);
    EXPECT_EQ(0.0f, channel.position.x);
    ASSERT_EQ(1u, channel.sounds.size());
    EXPECT_EQ("a.wav", channel.sounds[0].fileName);
    EXPECT_EQ(0.0f, channel.sounds[0].volume);
}

// A channel holds at most 999 sounds in a save.
TEST_F(WorldRecordsTest, AThousandSoundsInAChannelFailTheSave) {
    // 999 sounds are pushed straight into channel 0 of the village, and WriteText accepts them.
    // The 1000th sound makes the same save object throw a CInternalError.
    CAmbientSoundChannel& channel = Location("L_VILLAGE").SoundChannels()[0];
    for (int i = 0; i < 999; ++i) channel.sounds.push_back({nullptr, 1.0f, "s.wav"});
    CDVLoadSave save;
    EXPECT_NO_THROW(save.WriteText());
    channel.sounds.push_back({nullptr, 1.0f, "s.wav"});
    try {
        save.WriteText();
        ADD_FAILURE() << "saved";
    } catch (const CInternalError& error) {
        EXPECT_NE(std::string::npos, error.Message().find("Save supports maximum of 1000 sounds in a channel."));
    }
    channel.sounds.clear();
}
