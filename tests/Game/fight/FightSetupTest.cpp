/*
 * Checks how a battle is set up on real arena files. PutFiles writes scenes into the game folder,
 * and a null-device engine is built after FightTest::SetUp. The tests read back where Start lines
 * each side up, and which nodes, cameras and ambient colour it keeps. They also check how bad
 * fighters are refused, how fighters that leave read as null, where rings and arrows go, and which
 * camera each phase shows. Message boxes go to RecordBox, so refusals compare as text. The
 * line-up, round-camera and local-camera maths are tested without a fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "FightFixture.h"
#include "Game/fight/FightTargets.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "framework/CrtRand.h"
#include "platform/msgbox/MessageBox.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MaterialTestSupport.h"
#include "tools/meshdata/MeshData.h"

namespace fighttest {
namespace {

// pi/2 as a float; side headings come back as exactly this value, which is why they are compared
// with EXPECT_EQ.
constexpr float kHalfPi = 1.5707964f;

// A flat mesh over the ground rectangle: the extent of a side's line.
scenefile::TNodeRecord Box(const std::string& name, float x0, float y0, float x1, float y1) {
    const std::vector<meshdata::TMeshVertex> verts = {{{x0, y0, 0}, {0, 0, 1}, 0, 0},
                                                      {{x1, y0, 0}, {0, 0, 1}, 1, 0},
                                                      {{x1, y1, 0}, {0, 0, 1}, 1, 1},
                                                      {{x0, y1, 0}, {0, 0, 1}, 0, 1}};
    scenefile::TNodeRecord r;
    r.type = MESH_NODE;
    r.name = name;
    // Two triangles, 0-1-2 and 0-2-3, cover the rectangle through its corners in the order listed
    // above.
    r.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, 0, 0, 4}});
    return r;
}

// A camera at a fixed place, with a path of that many samples (none: no path).
scenefile::TCameraRecord Camera(const std::string& name, size_t samples = 1) {
    scenefile::TCameraRecord c;
    c.name = name;
    // Every key is the same, so cameras differ only in how many keys their path has.
    c.keys.assign(samples, TRotPosData{{0, 0, 0, 1}, {0, -500, 200}});
    return c;
}

// The ground rectangle of one side's line, given by two corners; its name becomes the node name,
// group1 for the enemies and group2 for the comrades in these arenas.
struct TBox {
    std::string name;
    float x0, y0, x1, y1;
};

// An arena scene file: the side lines, the cameras and an "ambient" light of
// that diffuse colour (none when alpha is below 0).
std::vector<char> Arena(const std::vector<TBox>& boxes, const std::vector<scenefile::TCameraRecord>& cameras,
                        D3DCOLORVALUE ambient = {0, 0, 0, -1}) {
    scenefile::TScene scene;
    scene.materials.resize(1);
    scene.cameras = cameras;
    if (ambient.a >= 0) {
        scenefile::TLightRecord light;
        light.name = "ambient";
        light.light.Diffuse = ambient;
        scene.lights.push_back(light);
    }
    // The boxes hang under one root named arena; the setup test finds group1 below the fight's
    // arenaRoot by that name.
    scene.root = scenefile::Node(0, "arena");
    for (const TBox& b : boxes) scene.root.children.push_back(Box(b.name, b.x0, b.y0, b.x1, b.y1));
    return scenefile::SceneFile(scene);
}

std::vector<std::string> gBoxes;
// Replaces the platform message box: keeps caption|text in gBoxes and answers IDOK at once, so a
// refusal never waits on a dialog.
int RecordBox(HWND, const char* text, const char* caption, UINT) {
    gBoxes.push_back(std::string(caption) + "|" + text);
    return IDOK;
}

// The loaded game with an engine on the null device; arenas are files of the game folder.
class FightSetupTest : public FightTest {
protected:
    // Writes what the tests load: a default material and config, then three arenas. arena.tnd has
    // both lines, five cameras and an ambient light; intro.tnd has a 60-key Intro camera; bare.tnd
    // has nothing. It also writes the display's materials, textures and selector scenes, and the
    // local cameras.
    void PutFiles() override {
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        // The light {0.5, 0.25, 1, 1} is expected back as 0xFF8040FF. Alpha 1 gives FF, red 0.5 ×
        // 255 rounds to 0x80, green 0.25 × 255 to 0x40, and blue 1 to FF.
        folder.Put("arena.tnd", gametest::Bytes(Arena({{"group1", -10, 0, 10, 200}, {"group2", 590, 0, 610, 300}},
                                                      {Camera("Global01"), Camera("Global02"), Camera("Global03"),
                                                       Camera("Global04"), Camera("comrades")},
                                                      {0.5f, 0.25f, 1.0f, 1.0f})));
        // The intro arena's lines have no width: x from 0 to 0 and from 600 to 600, each 100 long.
        folder.Put("intro.tnd", gametest::Bytes(Arena({{"group1", 0, 0, 0, 100}, {"group2", 600, 0, 600, 100}},
                                                      {Camera("Global01"), Camera("Intro", 60)})));
        // No lines, cameras or light: the arena of AnArenaWithoutLinesOrCamerasStillFights.
        folder.Put("bare.tnd", gametest::Bytes(Arena({}, {})));
        // The display's resources: plain materials and textures, selectors of a root and two rings.
        for (const char* script : {"DVsipka.mtl", "DVgauge.mtl"}) folder.Put(script, "pass {\n}\n");
        for (const char* texture : {"fight_sipka.tga", "gauge_color.jpg", "gauge_mask.jpg"})
            folder.Put(texture, SolidTga(4, 4, 0xFFFFFFFF));
        scenefile::TScene selector;
        selector.root = scenefile::Node(0, "selector", {scenefile::Node(0, "ring"), scenefile::Node(0, "inner")});
        for (const char* file : {"selector_red.tnd", "selector_blue.tnd"})
            folder.Put(file, gametest::Bytes(scenefile::SceneFile(selector)));
        // Read by LoadLocalCameras in the phase test: Look serves SetLocalCamera, and VictoryAxe
        // is the name VictoryCameraName(8) gives.
        folder.Put("localCameras.tnd", gametest::Bytes(Arena({}, {Camera("VictoryAxe", 30), Camera("Look")})));
    }
    void SetUp() override {
        // ALL may hit every enemy; the gone-fighter and ring tests aim it at a whole side.
        AddAbility("ALL", kTargetAllEnemies | kTargetEnemy, 1.0f, "int all = 1;\n");
        // The fight script's hook counts all its calls in configured and only those told the arena
        // was loaded now in loadedNow; the arena test reads both through FightInt.
        extraFightScript =
            "int configured = 0;\nint loadedNow = 0;\n"
            "void __ConfigureFightArena(bool now) { configured = configured + 1;"
            " if (now) { loadedNow = loadedNow + 1; } }\n";
        FightTest::SetUp();
        // The engine is made after the base setup, on a null device, over the fixture's folder
        // loader.
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        // A fixed seed makes PickRandomCamera choose the same way on every run.
        crt::srand(1);
        // gBoxes is a global, so each test starts it empty.
        gBoxes.clear();
        // The previous handler is kept so TearDown can put it back.
        oldBox = dv::platform::SetMessageBoxHandler(RecordBox);
    }
    void TearDown() override {
        dv::platform::SetMessageBoxHandler(oldBox);
        FightTest::TearDown();
        // The engine goes before the device it was built on is released.
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        CNodeLoader::DeleteThis();
    }
    // Sets the arena, adds the originals by id and starts. An ASSERT failing here returns from
    // Battle alone, so Start is skipped while the calling test goes on and fails later.
    void Battle(const std::string& arena, const std::vector<std::string>& enemyIds,
                const std::vector<std::string>& comradeIds) {
        fight->SetArena(arena);
        for (const std::string& id : enemyIds) ASSERT_NE(nullptr, fight->AddEnemyOriginal(id)) << id;
        for (const std::string& id : comradeIds) ASSERT_NE(nullptr, fight->AddComradeOriginal(id)) << id;
        fight->Start();
    }
    // Name of the camera shown now, or none when the fight has no current camera.
    std::string Current() const {
        return fight->cameras.current ? fight->cameras.current->GetName() : std::string("none");
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    dv::platform::MessageBoxHandler oldBox = nullptr;
};

}  // namespace

// The expected centres follow one rule. The box length less the sum of diameters (negative when
// crowded) is split into equal shares, one per fighter, with half a share before the first. For
// radii 10 and 30 on 100: 100 − 80 = 20, shares of 10, so 5 + 10 = 15, then 15 + 10 + 10 + 30 =
// 65. Crowded, 5 × 60 on 200 gives shares of −20 and centres 20, 60, 100, 140 and 180.
TEST(FightLineUp, SidesStandAlongTheirBox) {
    struct TCase {
        const char* what;
        std::vector<float> radii;
        float length;
        std::vector<float> centres;
    };
    const TCase cases[] = {
        {"room to spare: even gaps", {20, 20, 20}, 200, {33.333f, 100, 166.667f}},
        {"too wide: squeezed, touching", {30, 30, 30, 30, 30}, 200, {20, 60, 100, 140, 180}},
        {"sizes differ", {10, 30}, 100, {15, 65}},
        {"no size at all", {0, 0}, 100, {25, 75}},
        {"a box of no length", {10, 10}, 0, {0, 0}},
    };
    for (const TCase& c : cases) {
        // The box spans x 40..60 and y 1000..1000+length, so every fighter stands at x 50; the
        // heading passed in comes back on each place unchanged.
        const auto places = CDVFight::LineUpSide({40, 1000, 60, 1000 + c.length}, c.radii, kHalfPi);
        ASSERT_EQ(c.centres.size(), places.size()) << c.what;
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_FLOAT_EQ(50.0f, places[i].x) << c.what;
            EXPECT_NEAR(1000.0f + c.centres[i], places[i].y, 0.01f) << c.what << " #" << i;
            // A box of no length or fighters of no size must still yield numbers, never NaN.
            EXPECT_FALSE(std::isnan(places[i].y)) << c.what;
            EXPECT_EQ(kHalfPi, places[i].heading) << c.what;
        }
    }
}

TEST_F(FightSetupTest, StartLinesTheSidesUpInTheArena) {
    // The arena is named in other letters than the file arena.tnd and still loads.
    Battle("ARENA.tnd", {"WOLF", "BEAR"}, {"HERO", "ELF", "FOX"});
    // Radius 10 each: enemies along y 0..200 at x 0, comrades along 0..300 at x 600.
    struct TExpected {
        const char* id;
        float x, y, heading;
    };
    // By the line-up rule, two enemies on 200 leave 160, shares of 80, so 40 + 10 = 50 and then
    // 150. Three comrades on 300 leave 240, giving 50, 150 and 250. Enemies face +pi/2 and
    // comrades −pi/2.
    const TExpected expected[] = {{"WOLF", 0, 50, kHalfPi},
                                  {"BEAR", 0, 150, kHalfPi},
                                  {"HERO", 600, 50, -kHalfPi},
                                  {"ELF", 600, 150, -kHalfPi},
                                  {"FOX", 600, 250, -kHalfPi}};
    for (const TExpected& e : expected) {
        const TFightPlace place = fight->GetFightPlace(&Get(e.id));
        EXPECT_NEAR(e.x, place.x, 1e-3f) << e.id;
        EXPECT_NEAR(e.y, place.y, 1e-3f) << e.id;
        EXPECT_EQ(e.heading, place.heading) << e.id;
        EXPECT_NEAR(e.x, Get(e.id).pos.x, 1e-3f) << e.id;
        EXPECT_NEAR(e.y, Get(e.id).pos.y, 1e-3f) << e.id;
        // Each fighter starts the battle in the startDelay ability.
        EXPECT_EQ("startDelay", Get(e.id).abilityId) << e.id;
    }
    // The first comrade is the current character after Start.
    EXPECT_EQ(&Get("HERO"), fight->GetCurrentCharacter());
    EXPECT_TRUE(fight->heroTakesPart);
    // Five fighters here, so 5 × 5 = 25.
    EXPECT_EQ(25u, fight->display.arrows.size()) << "n x n arrow quads";
    EXPECT_EQ(0xFF8040FFu, fight->ambientColour);
    ASSERT_NE(nullptr, fight->arenaRoot);
    std::vector<CSceneNode*> groups;
    const std::string group1 = "group1";
    fight->arenaRoot->GetNodes(GetNodesByName, groups, &group1);
    ASSERT_EQ(1u, groups.size());
    // Start leaves the side's line node disabled.
    EXPECT_FALSE(groups[0]->Enabled());
    ASSERT_NE(nullptr, fight->cameras.arena[kCamComrades]) << "\"comrades\" when \"Comrades\" is missing";
    // The scene has no camera for the enemies' side, so that slot stays null.
    EXPECT_EQ(nullptr, fight->cameras.arena[kCamEnemies]);
    EXPECT_FLOAT_EQ(0.79f, fight->cameras.arena[kCamGlobal01]->hAngle);
    EXPECT_FLOAT_EQ(0.6f, fight->cameras.arena[kCamGlobal01]->vAngle);
    EXPECT_EQ(1, FightInt("configured"));
    EXPECT_EQ(1, FightInt("loadedNow"));

    // The same arena in other letters: kept, its cameras too; the script hears it was not loaded now.
    CSceneNode* root = fight->arenaRoot.get();
    fight->ClearParticipants();
    Battle("arena.TND", {"WOLF"}, {"HERO"});
    EXPECT_EQ(root, fight->arenaRoot.get());
    EXPECT_EQ(2, FightInt("configured"));
    EXPECT_EQ(1, FightInt("loadedNow"));
    // The wolf alone on 200: 200 − 20 = 180 spare, half a share is 90, so its centre is 100.
    EXPECT_NEAR(100.0f, fight->GetFightPlace(&Get("WOLF")).y, 1e-3f);
}

TEST_F(FightSetupTest, AnArenaWithoutLinesOrCamerasStillFights) {
    // bare.tnd has no group nodes, so Start logs the missing group1 and still gives each fighter a
    // position.
    Battle("bare.tnd", {"WOLF", "BEAR"}, {"HERO"});
    EXPECT_EQ(0x007F7F7Fu, fight->ambientColour) << "grey without an ambient light";
    EXPECT_EQ("none", Current());
    for (const char* id : {"WOLF", "BEAR", "HERO"}) {
        EXPECT_FALSE(std::isnan(Get(id).pos.x)) << id;
        EXPECT_FALSE(std::isnan(Get(id).pos.y)) << id;
    }
    EXPECT_NE(std::string::npos, LogText().find("chyba uzol group1"));
    // Each camera call must cope with no cameras at all and leave none current.
    fight->UpdateCamera();
    fight->PickRandomCamera();
    fight->SetGlobalCamera("Global03");
    EXPECT_EQ("none", Current());
    // Frame returns true while the battle goes on.
    EXPECT_TRUE(Frame(0.1));
}

// Each refusal returns null and raises one message box. RecordBox keeps them in order as
// caption|text, the caption being the id, or error for the HERO clone.
TEST_F(FightSetupTest, UnknownBusyAndClonedHeroesAreRefusedWithAMessage) {
    fight->SetArena("arena.tnd");
    EXPECT_EQ(nullptr, fight->AddEnemyOriginal("NOBODY"));
    ASSERT_NE(nullptr, fight->AddEnemyOriginal("WOLF"));
    EXPECT_EQ(nullptr, fight->AddComradeOriginal("WOLF")) << "already fighting";
    EXPECT_EQ(nullptr, fight->AddEnemyClone("NOBODY", 0.5f));
    EXPECT_EQ(nullptr, fight->AddComradeClone("NOBODY", 0.5f));
    // HERO is refused as a comrade clone.
    EXPECT_EQ(nullptr, fight->AddComradeClone("HERO", 0.5f));
    const std::vector<std::string> expected = {
        "NOBODY|enemy: original nenajdeny, alebo uz bojuje", "WOLF|comrade: original nenajdeny, alebo uz bojuje",
        "NOBODY|enemy: postava neexistuje", "NOBODY|comrade: postava neexistuje", "error|HERO sa neda klonovat!!!"};
    EXPECT_EQ(expected, gBoxes);
    const std::string log = LogText();
    // The text of each box, the part after '|', is written to the log as well.
    for (const std::string& box : expected)
        EXPECT_NE(std::string::npos, log.find(box.substr(box.find('|') + 1))) << box;
    // Only the wolf got in; refusals add no one.
    EXPECT_EQ(1, fight->NumEnemies());
    EXPECT_EQ(0, fight->NumComrades());

    CDVCharacter* clone = fight->AddEnemyClone("FOX", 1.0f);
    ASSERT_NE(nullptr, clone);
    // A clone is a new character, not the original FOX.
    EXPECT_NE(&Get("FOX"), clone);
    EXPECT_EQ(2, fight->NumEnemies());
    // A battle without comrades still starts; its end deletes the clone.
    fight->Start();
    fight->ClearParticipants();
}

// A fight clone ends its own life when it leaves the fight, while the fight
// still lists it: its place reads null, the current character too, and the
// fight's frames, drawing and end step over it as a fighter that is out.
TEST_F(FightSetupTest, AFighterGoneFromUnderTheFightReadsNullAndCountsAsOut) {
    // The display must be ready before Render and the arrow count can be checked.
    ASSERT_EQ(0, fight->InitDisplay());
    fight->SetArena("arena.tnd");
    CDVCharacter* enemyClone = fight->AddEnemyClone("FOX", 0.5f);
    ASSERT_NE(nullptr, enemyClone);
    ASSERT_NE(nullptr, fight->AddEnemyOriginal("WOLF"));
    CDVCharacter* comradeClone = fight->AddComradeClone("ELF", 0.5f);
    ASSERT_NE(nullptr, comradeClone);
    ASSERT_NE(nullptr, fight->AddComradeOriginal("HERO"));
    fight->Start();
    // The first comrade added, the ELF clone, is current after Start.
    ASSERT_EQ(comradeClone, fight->GetCurrentCharacter());

    enemyClone->SetFighting(false);
    comradeClone->SetFighting(false);
    EXPECT_EQ(nullptr, fight->GetCurrentCharacter());
    EXPECT_EQ(nullptr, fight->GetCurrentFighter());
    // The others keep their indices.
    ASSERT_EQ(4, fight->NumFighters());
    EXPECT_EQ(nullptr, fight->Fighter(0));
    EXPECT_EQ(nullptr, fight->Fighter(2));
    EXPECT_EQ(1, fight->FighterIndex(&Get("WOLF")));
    EXPECT_EQ(3, fight->FighterIndex(&Get("HERO")));
    EXPECT_EQ(&Get("WOLF"), fight->enemies.First());
    EXPECT_EQ(&Get("HERO"), fight->comrades.First());

    // The hero aims at all enemies and the player looks at the gone one.
    CDVCharacter& hero = Get("HERO");
    hero.abilityId = "ALL";
    // Target 1 is the WOLF's slot; with an all-enemies ability the arrows go to every enemy still
    // there.
    hero.abilityTarget = 1;
    fight->choosingTarget = true;
    fight->chosenAbilityId = "ALL";
    fight->targetSide = 0;
    fight->targetIndex = 0;
    fight->phase = kPhaseGauge;
    fight->Render();
    EXPECT_EQ(1u, fight->display.arrowsUsed) << "an arrow to the wolf alone";

    // The wolf falls: with the clone out too, the enemies have lost.
    Get("WOLF").stats[3] = 0;
    fight->choosingTarget = false;
    EXPECT_TRUE(Frame(0.1));
    EXPECT_EQ(kResultWin, fight->result);
    // RunUntil returns false once the battle has closed, here within four seconds.
    EXPECT_FALSE(RunUntil(4.0)) << "the battle closes";
    EXPECT_EQ(0, fight->GetEnemyHPAfterFight(0));
    fight->ClearParticipants();
    // ClearParticipants empties the list, gone slots included.
    EXPECT_EQ(0, fight->NumFighters());
}

// Nine enemies under an all-enemies ability: the eight rings mark eight of
// them, one each; the arrows reach every one.
TEST_F(FightSetupTest, MoreTargetsThanRingsMarkAsManyAsThereAreRings) {
    ASSERT_EQ(0, fight->InitDisplay());
    fight->SetArena("arena.tnd");
    // Nine clones of WOLF, each with 50 in stats[3].
    for (int i = 0; i < 9; ++i) {
        CDVCharacter* clone = fight->AddEnemyClone("WOLF", 0.5f);
        ASSERT_NE(nullptr, clone);
        clone->stats[3] = 50;
    }
    ASSERT_NE(nullptr, fight->AddComradeOriginal("HERO"));
    fight->Start();
    // The display has eight red rings however many enemies there are.
    ASSERT_EQ(8u, fight->display.redSelectors.size());
    fight->choosing = fight->choosingTarget = true;
    fight->chosenAbilityId = "ALL";
    ASSERT_NE(nullptr, fight->FindAbility("ALL"));
    ASSERT_TRUE(fight->IsValidTarget(fight->Fighter(3), fight->FindAbility("ALL")));
    fight->targetSide = 0;
    // The player points at enemy 4; the rings start from it.
    fight->targetIndex = 4;
    fight->PlaceSelectors();
    std::set<int32_t> marked;
    // A ring is matched to an enemy by its y alone, since all enemies stand on one line at the
    // same x.
    for (CSceneNode* ring : fight->display.redSelectors) {
        const D3DXVECTOR3 at = ring->GetPhysics()->GetStaticPos();
        EXPECT_FLOAT_EQ(2.0f, at.z);
        for (int32_t i = 0; i < fight->NumEnemies(); ++i)
            if (std::fabs(fight->GetFightPlace(fight->Fighter(i)).y - at.y) < 1e-3f) marked.insert(i);
    }
    EXPECT_EQ(8u, marked.size()) << "each ring under its own enemy";
    EXPECT_TRUE(marked.count(4)) << "the chosen one first";

    Get("HERO").abilityId = "ALL";
    Get("HERO").abilityTarget = 4;
    // Arrows are not limited by the rings: one per enemy, nine.
    fight->DrawTargetArrow();
    EXPECT_EQ(9u, fight->display.arrowsUsed);
    fight->ClearParticipants();
}

// The camera of each moment of a battle.
TEST_F(FightSetupTest, TheCameraFollowsThePhases) {
    // LoadLocalCameras reads localCameras.tnd, so Look exists for SetLocalCamera.
    fight->LoadLocalCameras();
    struct TStep {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> cameras;  // any of these
    };
    // The steps add to t by reference, so the intro frames fall at t 1.0 and then 2.5.
    double t = 0.0;
    const TStep steps[] = {
        {"intro flight first", [&] { Battle("intro.tnd", {"WOLF"}, {"HERO"}); }, {"Intro"}},
        {"still flying after 1 s of 2", [&] { Frame(t += 1.0); }, {"Intro"}},
        {"the intro over: Global01", [&] { Frame(t += 1.5); }, {"Global01"}},
        {"no intro: a random global",
         [&] {
             fight->ClearParticipants();
             Battle("arena.tnd", {"WOLF"}, {"HERO"});
         },
         {"Global01", "Global02", "Global03"}},
        {"a script's side view", [&] { fight->SetGlobalCamera("Comrades"); }, {"comrades"}},
        {"after an attack: a random global", [&] { fight->PickRandomCamera(); }, {"Global01", "Global02", "Global03"}},
        {"the fourth global stays",
         [&] {
             // A script-chosen Global04 stays through PickRandomCamera, which otherwise picks
             // among Global01 to Global03.
             fight->SetGlobalCamera("Global04");
             fight->PickRandomCamera();
         },
         {"Global04"}},
        {"an unknown name: Global01", [&] { fight->SetGlobalCamera("Nowhere"); }, {"Global01"}},
        {"a local camera on a fighter", [&] { fight->SetLocalCamera("Look", &Get("WOLF")); }, {"Look"}},
        {"an unknown local camera changes nothing", [&] { fight->SetLocalCamera("Gone", &Get("WOLF")); }, {"Look"}},
        {"back to type 0 from a round camera",
         [&] {
             fight->SetCameraType(1);
             fight->SetCameraType(0);
         },
         {"Global01", "Global02", "Global03"}},
    };
    // The steps run in order on one fight; after each, the current camera must be one of that
    // step's names.
    for (const TStep& step : steps) {
        step.act();
        const std::string current = Current();
        EXPECT_NE(step.cameras.end(), std::find(step.cameras.begin(), step.cameras.end(), current))
            << step.what << ": " << current;
    }
    // After the camera-type switch no fighter holds the local camera.
    EXPECT_EQ(-1, fight->cameras.localFighter);
    fight->SetLocalCamera("Look", &Get("WOLF"));
    EXPECT_EQ(fight->FighterIndex(&Get("WOLF")), fight->cameras.localFighter);
    fight->UpdateCamera();
    // UpdateCamera hands the current camera to the engine interface.
    EXPECT_EQ(fight->cameras.current, ei.camera);
}

// In the expected eyes, the circle's centre is the points' midpoint raised by elevation. Its
// radius is factor times the points' ground distance, and angle 0 lies toward −y. So 2 × 100 = 200
// gives (50, −200, 0), and a quarter turn gives (250, 0, 30). Points with no ground distance put
// the eye straight above the midpoint.
TEST(FightCamera, RoundCameraCirclesTheLockPoints) {
    struct TCase {
        const char* what;
        D3DXVECTOR3 p1, p2;
        float factor, angle, elevation;
        D3DXVECTOR3 eye;
    };
    const TCase cases[] = {
        {"start angle 0: across the line", {0, 0, 0}, {100, 0, 0}, 2, 0, 0, {50, -200, 0}},
        {"quarter turn: along the line", {0, 0, 0}, {100, 0, 0}, 2, 1.5707964f, 30, {250, 0, 30}},
        {"coincident points: above the midpoint", {10, 20, 5}, {10, 20, 5}, 2, 0.7f, 40, {10, 20, 45}},
        {"one above the other: no ground direction", {0, 0, 0}, {0, 0, 100}, 1, 0, 0, {0, 0, 50}},
    };
    for (const TCase& c : cases) {
        const D3DXVECTOR3 eye = RoundCameraEye(c.p1, c.p2, c.factor, c.angle, c.elevation);
        EXPECT_NEAR(c.eye.x, eye.x, 1e-3f) << c.what;
        EXPECT_NEAR(c.eye.y, eye.y, 1e-3f) << c.what;
        EXPECT_NEAR(c.eye.z, eye.z, 1e-3f) << c.what;
    }
    // Victory cameras are named by a number; 4 has no name and gives the empty string.
    EXPECT_EQ("VictoryAxe", VictoryCameraName(8));
    EXPECT_EQ("VictoryStaff", VictoryCameraName(10));
    EXPECT_EQ("", VictoryCameraName(4)) << "a ring";
}

TEST(FightCamera, LocalCameraMatrixTurnsWithTheFighter) {
    // A point 10 units in front of a fighter (heading measured as the fight does) maps to the same
    // local point whichever way the fighter faces.
    for (float heading : {0.0f, kHalfPi, 2.0f}) {
        const D3DXMATRIX m = LocalCameraMatrix(100, 50, heading);
        const float a = heading + kHalfPi;
        // For heading 0 the world point is (100, 60, 7), which must map to (10, 0, 7).
        const D3DXVECTOR3 world(100 + 10 * std::cos(a), 50 + 10 * std::sin(a), 7);
        D3DXVECTOR3 local;
        D3DXVec3TransformCoord(&local, &world, &m);
        EXPECT_NEAR(10.0f, local.x, 1e-3f) << heading;
        EXPECT_NEAR(0.0f, local.y, 1e-3f) << heading;
        EXPECT_NEAR(7.0f, local.z, 1e-3f) << heading;
    }
}

}  // namespace fighttest
