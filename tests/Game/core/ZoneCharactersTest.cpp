/*
 * Checks how the game hangs character models under its characters node when they join a zone, and
 * how it takes them down on removal, on a zone change or on leaving the location. It also checks
 * which scene root each game state uses, when movement keys are blocked after the screen
 * directions turn, and the on-screen walk-mesh range. Character and zone doubles append every call
 * they receive to one shared Calls list, so tests can compare exact call sequences. The fixture
 * builds one location of three zones, each with a compiled OnZoneEnter script, and enters
 * NAMESTIE. It then clears the calls and the console, and sends message boxes to RecordBox so that
 * gBoxes collects them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedGame.h"
#include "tests/support/NullParts.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Exceptions.h"
#include "platform/msgbox/MessageBox.h"
#include "tests/support/EngineTestSupport.h"

namespace {

// A scene node of the given type (8: an effect that goes with the world).
class TypedNode : public CSceneNode {
public:
    // Keeps the type so that CreateNew copies it and GetType reports it; the removal tests tell
    // effect nodes (kEffectNodeType) from other children only by this value.
    explicit TypedNode(int type) : type(type) {}
    CSceneNode* CreateNew() override { return new TypedNode(type); }
    int GetType() override { return type; }
    int type;
};

// What the game asked of its doubles, in order.
using Calls = std::vector<std::string>;

// A character with a model root of its own (none when it has no model file).
class ModelCharacter : public gametest::NullCharacter {
public:
    // The call list is borrowed from the fixture and must outlive the character; with hasModel
    // false, CreateModel leaves the root null, which the game treats as a character without a
    // model.
    ModelCharacter(std::string id, Calls* calls, bool hasModel = true)
        : id(std::move(id)), calls(calls), hasModel(hasModel) {}
    // DeleteTree frees the model together with any nodes still hung under it, such as the
    // non-effect child left behind by the removal test.
    ~ModelCharacter() override {
        if (model) model->DeleteTree();
    }
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return &object; }
    // Creates the root at most once, so adding the same character again reuses its node; without a
    // model file the root stays null.
    void CreateModel() override {
        if (!model && hasModel) model = new CSceneNode;
    }
    CSceneNode* GetModelRoot() override { return model; }
    // The game stores the current zone here when it adds the character and null when it lets it
    // go, and the tests read that back through zone.
    void SetGameZone(IGameZone* z) override { zone = z; }
    // These calls only record a line in the shared list, so tests can assert which calls the game
    // made and in what order; BlockMovementKeys records only the frame count, not the character
    // id.
    void EmptyHand() override { calls->push_back("empty hand " + id); }
    void SetMoveType(int32_t type) override { calls->push_back("move " + std::to_string(type) + " " + id); }
    void PlaceAtActivePoint(const std::string& apId) override { calls->push_back("place " + id + " " + apId); }
    void BlockMovementKeys(uint8_t frames) override { calls->push_back("block " + std::to_string(frames)); }
    void SetExterier() override { calls->push_back("exterior " + id); }

    std::string id;
    Calls* calls;
    bool hasModel;
    CSceneNode* model = nullptr;
    IGameZone* zone = nullptr;
    // The script-side object of class kClassCharacter; since the same object is always returned,
    // the script comparison in NpcHere can match it against GetDVCharacter.
    coretest::TestScriptable object{kClassCharacter};
};

// A zone whose node, camera, walk mesh and active points are the test's.
class NodeZone : public gametest::NullZone {
public:
    // right is the zone's screen-right direction on the ground; the movement-key test turns this
    // value between zones.
    NodeZone(std::string id, Calls* calls, D3DXVECTOR2 right) : id(std::move(id)), calls(calls), right(right) {}
    // Frees the zone node and whatever is still hung under it.
    ~NodeZone() override {
        if (node) node->DeleteTree();
    }
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneId() const override { return id; }
    ombric::CProgram* GetProgram() override { return program; }
    // Creates the node at most once; GetZoneCamera returns the camera only after this, so a zone
    // whose graphics were never loaded has no camera.
    void LoadZoneGraphics() override {
        if (!node) node = new CSceneNode;
    }
    CSceneNode* GetZoneSceneNode() override { return node; }
    CCamera* GetZoneCamera() override { return node ? &camera : nullptr; }
    // Remembers which node the camera follows; after entering, the tests expect the hero's model
    // here.
    void FollowNode(CSceneNode* followed) override { follows = followed; }
    std::vector<D3DXVECTOR3> GetWalkVertices() override { return walk; }
    D3DXVECTOR2 GetScreenRightOnGround() override { return right; }
    // Only BRANA and STUDNA exist, so an id such as NIKDE counts as unknown.
    bool HasActivePoint(const std::string& apId) override { return points.count(apId) != 0; }
    // Stores the state as given; the add test expects 3 on the hero's starting point and leaves
    // the NPC's point at 0.
    void SetActivePointState(const std::string& apId, int32_t state) override { points[apId] = state; }
    // Resets every known point; the zone-change test expects both points at 0 after entering.
    void SetAllActivePointStates(int32_t state) override {
        for (auto& point : points) point.second = state;
    }
    // Recorded so that its place after the hero's exterior call can be checked.
    void Preload() override { calls->push_back("preload " + id); }

    std::string id;
    Calls* calls;
    D3DXVECTOR2 right;
    ombric::CProgram* program = nullptr;
    CSceneNode* node = nullptr;
    CSceneNode* follows = nullptr;
    CCamera camera;  // identity: the screen shows world x and y, depth is z
    std::vector<D3DXVECTOR3> walk;
    // Both active points start at state 0.
    std::map<std::string, int32_t> points{{"BRANA", 0}, {"STUDNA", 0}};
};

// A single location, VILA, whose zones the fixture fills; both lookups walk the same owned list,
// so FindGameZone gives nullptr for any other id.
class OneLocation : public gametest::NullLocation {
public:
    std::string GetLocationId() const override { return "VILA"; }
    std::vector<IGameZone*> GetGameZones() override {
        std::vector<IGameZone*> out;
        for (const auto& zone : zones) out.push_back(zone.get());
        return out;
    }
    IGameZone* FindGameZone(const std::string& zoneId) override {
        for (const auto& zone : zones)
            if (zone->id == zoneId) return zone.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<NodeZone>> zones;
};

// Gives the fight a root of its own, so that GetSceneRoot in the fight state can be told apart
// from the engine root.
class ArenaFight : public gametest::NullFight {
public:
    CSceneNode* GetArenaRoot() override { return &root; }
    CSceneNode root;
};

// Gives the map a block root of its own for the same comparison in the map state.
class BlockMap : public gametest::NullMap {
public:
    CSceneNode* GetCurrentBlockRoot() override { return &root; }
    CSceneNode root;
};

// Every message box as a (caption, text) pair in the order it was shown; SetUp clears it.
std::vector<std::pair<std::string, std::string>> gBoxes;
// Installed as the message box handler; answering IDOK lets play go on without a window.
int RecordBox(HWND, const char* text, const char* caption, UINT) {
    gBoxes.emplace_back(caption, text);
    return IDOK;
}

// A loaded game on the null device with the location "VILA" of the zones
// "NAMESTIE" (screen right along +x), "STUDNA" (the same) and "PIVNICA"
// (turned around), each with the active points "BRANA" and "STUDNA", and the
// characters HERO, NPC and BEZMODELU (no model file).
class ZoneCharactersTest : public ScriptedGameTest {
protected:
    // The order matters. The engine on the null device comes before the game load, the doubles
    // replace the loaded characters and locations before SetLocation and SetZone, and calls are
    // cleared last so the setup's own calls stay out of the tests.
    void SetUp() override {
        ScriptedGameTest::SetUp();
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(nullptr, device);
        oldBox = dv::platform::SetMessageBoxHandler(RecordBox);
        gBoxes.clear();
        // Three script functions reach the zone calls from script: AddGhost adds the unknown DUCH,
        // AddNpc puts NPC on BRANA, and NpcHere returns 1 when the zone lookup gives the same
        // object as GetDVCharacter.
        Loaded(
            "int AddGhost() { game.AddCharacterToZoneInternal(\"DUCH\"); return 1; }\n"
            "int AddNpc() { game.AddCharacterToZone(\"NPC\", \"BRANA\"); return 1; }\n"
            "int NpcHere() { if (game.GetCharacterNPCFromZone(\"NPC\") == game.GetDVCharacter(\"NPC\")) return 1;"
            " return 0; }\n");
        game->characters.clear();
        for (const char* id : {"HERO", "NPC"}) game->characters.push_back(std::make_unique<ModelCharacter>(id, &calls));
        game->characters.push_back(std::make_unique<ModelCharacter>("BEZMODELU", &calls, false));
        // characters[0] is HERO, so the hero handle points at it.
        game->hero = MakeHandle(game->characters[0].get());
        game->world.locations.clear();
        auto location = std::make_unique<OneLocation>();
        // NAMESTIE faces +x, STUDNA +y and PIVNICA nearly against +x; the movement-key
        // expectations rest on these directions.
        const std::pair<const char*, D3DXVECTOR2> zones[] = {
            {"NAMESTIE", {1, 0}}, {"STUDNA", {0, 1}}, {"PIVNICA", {-0.3f, 0.95f}}};
        for (const auto& [id, right] : zones) {
            auto zone = std::make_unique<NodeZone>(id, &calls, right);
            // Each zone's OnZoneEnter writes "enter <id>" to the console, which is how the
            // zone-change test sees that the script ran.
            zone->program =
                Compile(id, std::string("void OnZoneEnter() { game.ShowConsoleText(\"enter ") + id + "\"); }\n",
                        game->GetGameProgram());
            location->zones.push_back(std::move(zone));
        }
        game->world.locations.push_back(std::move(location));
        game->SetLocation("VILA");
        game->SetZone("NAMESTIE");
        calls.clear();
        // Drains the console so that only the test's own output is checked.
        Console();
    }
    // ei.camera can point at a zone camera that is destroyed with the game, so it is cleared
    // first; the game goes before the engine, the device is released after both, and the old
    // message box handler is put back.
    void TearDown() override {
        ei.camera = nullptr;  // the zones' cameras go with the game
        game.reset();
        engine.reset();
        if (device) device->Release();
        dv::platform::SetMessageBoxHandler(oldBox);
        ScriptedGameTest::TearDown();
    }

    // The static_cast holds because SetUp replaced every character with a ModelCharacter; the same
    // holds for zones and NodeZone below.
    ModelCharacter& Char(const std::string& id) { return *static_cast<ModelCharacter*>(game->GetDVCharacter(id)); }
    NodeZone& Zone(const std::string& id) { return *static_cast<NodeZone*>(game->world.FindZone(id)); }
    // The children of the game's characters node, in their current order.
    std::vector<CSceneNode*> Hung() const { return game->charactersNode->children; }
    // Returns the text of the exception the script function throws, or "no error", so a missing
    // throw shows up as a failed find.
    std::string ScriptError(const char* function) {
        try {
            CallInt(game->GetGameProgram(), function);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    dv::platform::MessageBoxHandler oldBox = nullptr;
    Calls calls;
};

// NPC is added from script and HERO directly; each add places the character on its active point
// and hangs its model under the characters node in the order added.
TEST_F(ZoneCharactersTest, AddsCharactersOnActivePointsOnceAndFindsThemInTheZone) {
    ModelCharacter& npc = Char("NPC");
    ModelCharacter& hero = Char("HERO");
    EXPECT_EQ(1, CallInt(game->GetGameProgram(), "AddNpc"));
    game->AddCharacterToZone("HERO", "STUDNA");
    EXPECT_EQ((Calls{"place NPC BRANA", "place HERO STUDNA"}), calls);
    EXPECT_EQ((std::vector<CSceneNode*>{npc.model, hero.model}), Hung());
    EXPECT_EQ(game->world.zone, npc.zone);
    // The hero's starting point counts as entered and seen; the NPC's is untouched.
    EXPECT_EQ(3, Zone("NAMESTIE").points["STUDNA"]);
    EXPECT_EQ(0, Zone("NAMESTIE").points["BRANA"]);
    EXPECT_EQ(1, CallInt(game->GetGameProgram(), "NpcHere"));
    // BEZMODELU was never hung, so the zone lookup gives nullptr.
    EXPECT_EQ(nullptr, game->GetCharacterNPCFromZone("BEZMODELU"));

    // Added again on an unknown point: it stays where it was, hung once, with a warning.
    calls.clear();
    // Adding NPC again on an unknown point makes no place call; the expected order afterwards puts
    // the NPC's model after the hero's, still only once.
    game->AddCharacterToZone("NPC", "NIKDE");
    EXPECT_EQ(Calls{}, calls);
    EXPECT_EQ((std::vector<CSceneNode*>{hero.model, npc.model}), Hung());
    EXPECT_NE(parts.LogText().find("Warning: Postava NPC sa pridava na neexistujuci AP: NIKDE"), std::string::npos);

    // A node that is no character's ends the search.
    auto* stranger = new CSceneNode;
    // Rebuilds the children as a foreign node followed by the NPC's model; the lookup stops at the
    // foreign node, never reaches the NPC and logs it as null.
    game->charactersNode->BrakeLinksToAllChildren();
    game->charactersNode->AddChild(stranger);
    game->charactersNode->AddChild(npc.model);
    EXPECT_EQ(nullptr, game->GetCharacterNPCFromZone("NPC"));
    EXPECT_NE(parts.LogText().find("character NPC je NULL"), std::string::npos);
    // The foreign node belongs to no double, so the test frees it.
    stranger->DeleteTree();
}

// Both errors are CRuntimeError whose what() puts the message between a "Runtime Error:" header
// and two newlines.
TEST_F(ZoneCharactersTest, UnknownCharactersAndCharactersWithoutModelAreScriptErrors) {
    const struct {
        std::string id;
        std::string error;
    } cases[] = {{"DUCH", "Do zony sa pridava neexistujuca postava: DUCH"},
                 {"BEZMODELU", "Do zony sa pridava postava bez modelu: BEZMODELU"}};
    for (const auto& c : cases) {
        try {
            game->AddCharacterToZone(c.id, "BRANA");
            ADD_FAILURE() << "no error: " << c.id;
        } catch (const CRuntimeError& error) {
            EXPECT_EQ("Runtime Error:\n" + c.error + "\n\n", error.what());
        }
    }
    // Called from script, the same error surfaces as an exception whose text holds the message.
    EXPECT_NE(ScriptError("AddGhost").find("neexistujuca postava: DUCH"), std::string::npos);
    // The failed adds hung nothing and called no double.
    EXPECT_TRUE(Hung().empty());
    EXPECT_EQ(Calls{}, calls);
}

TEST_F(ZoneCharactersTest, RemovesCharactersWithTheirEffectsAndReportsOnesNotThere) {
    ModelCharacter& npc = Char("NPC");
    game->AddCharacterToZone("NPC", "BRANA");
    game->AddCharacterToZone("HERO", "BRANA");
    // One effect child and one child of type 1, to show that removal drops only the effect.
    npc.model->AddChild(new TypedNode(kEffectNodeType));
    npc.model->AddChild(new TypedNode(1));
    calls.clear();

    // Removal empties the NPC's hand, unhangs its model, clears its zone and takes only the effect
    // child with it.
    game->RemoveCharacterFromZone("NPC");
    EXPECT_EQ(Calls{"empty hand NPC"}, calls);
    EXPECT_EQ(std::vector<CSceneNode*>{Char("HERO").model}, Hung());
    EXPECT_EQ(nullptr, npc.model->parent);
    EXPECT_EQ(nullptr, npc.zone);
    ASSERT_EQ(1u, npc.model->children.size()) << "the effect went with it";
    EXPECT_EQ(1, npc.model->children[0]->GetType());
    EXPECT_TRUE(gBoxes.empty());

    // Not there, or not in the world: a message box, and play goes on.
    const std::string text = "RemoveCharacterFromZone nenasiel v zone pozadovaneho panaka: ";
    // NPC is no longer hung, and in kGameMap HERO is not in the world; each case shows an error
    // box and leaves the hung list as it was.
    game->RemoveCharacterFromZone("NPC");
    game->state = kGameMap;
    game->RemoveCharacterFromZone("HERO");
    using Boxes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Boxes{{"error", text + "NPC"}, {"error", text + "HERO"}}), gBoxes);
    EXPECT_EQ(std::vector<CSceneNode*>{Char("HERO").model}, Hung());
}

TEST_F(ZoneCharactersTest, SceneRootFollowsTheState) {
    auto arena = std::make_unique<ArenaFight>();
    auto map = std::make_unique<BlockMap>();
    CSceneNode* arenaRoot = &arena->root;
    CSceneNode* blockRoot = &map->root;
    game->fight = std::move(arena);
    game->worldMap = std::move(map);
    const struct {
        int32_t state;
        CSceneNode* root;
    } cases[] = {{kGameWorld, ei.engine->root},
                 {kGameFight, arenaRoot},
                 {kGameMap, blockRoot},
                 {kGameOver, ei.engine->root},
                 {kGameRTAnimation, ei.engine->root}};
    for (const auto& c : cases) {
        game->state = c.state;
        EXPECT_EQ(c.root, game->GetSceneRoot()) << c.state;
    }
    // With no fight object, the fight state has no root; the state goes back to kGameWorld
    // afterwards.
    game->fight.reset();
    game->state = kGameFight;
    EXPECT_EQ(nullptr, game->GetSceneRoot());
    game->state = kGameWorld;
}

// Before the change: NPC on BRANA and HERO on STUDNA in NAMESTIE, an effect node under the engine
// root, and nonzero point states in the target zone STUDNA.
TEST_F(ZoneCharactersTest, ZoneChangeLetsTheCharactersGoAndHangsTheNewZoneAfterTheHero) {
    ModelCharacter& npc = Char("NPC");
    ModelCharacter& hero = Char("HERO");
    game->AddCharacterToZone("NPC", "BRANA");
    game->AddCharacterToZone("HERO", "STUDNA");
    auto* effect = new TypedNode(kEffectNodeType);
    ei.engine->root->AddChild(effect);
    CSceneNode* oldNode = Zone("NAMESTIE").node;
    EXPECT_EQ(ei.engine->root, oldNode->parent);
    EXPECT_EQ(hero.model, Zone("NAMESTIE").follows);
    NodeZone& well = Zone("STUDNA");
    well.points = {{"BRANA", 3}, {"STUDNA", 1}};
    calls.clear();

    // The expected calls empty the NPC's hand, set both move types to -1, and block the keys for 0
    // frames, since +y does not count as turned from +x. Then the hero goes to exterior and the
    // new zone is preloaded.
    game->SetZone("STUDNA");
    EXPECT_EQ((Calls{"empty hand NPC", "move -1 NPC", "move -1 HERO", "block 0", "exterior HERO", "preload STUDNA"}),
              calls);
    EXPECT_EQ(std::vector<std::string>{"enter STUDNA"}, Console());
    for (CSceneNode* child : ei.engine->root->children) EXPECT_NE(effect, child) << "the effect node is gone";
    EXPECT_TRUE(Hung().empty());
    EXPECT_EQ(nullptr, npc.zone);
    EXPECT_EQ(nullptr, hero.zone);
    EXPECT_EQ(nullptr, oldNode->parent);
    // The new zone node hangs under the engine root, follows the hero's model and lends its camera
    // to the engine interface.
    EXPECT_EQ(ei.engine->root, well.node->parent);
    EXPECT_EQ(hero.model, well.follows);
    EXPECT_EQ(&well.camera, ei.camera);
    EXPECT_EQ((std::map<std::string, int32_t>{{"BRANA", 0}, {"STUDNA", 0}}), well.points);
    const std::string log = parts.LogText();
    const char* order[] = {"Postavy odvesene zo sceny",   "Zona odvesena zo sceny", "LoadGraphics pre zonu finished",
                           "LoadModel pre hera finished", "ComputeMaxH finished",   "DD_SetDebugDlgControls finished",
                           "OnZoneEnter finished",        "Preload finished"};
    // Each search starts where the previous line was found, so a line logged out of order is not
    // found and the test fails.
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        EXPECT_NE(std::string::npos, found) << line;
        if (found != std::string::npos) at = found;
    }
}

TEST_F(ZoneCharactersTest, LeavingTheLocationLetsTheZoneAndItsCharactersGo) {
    ModelCharacter& npc = Char("NPC");
    game->AddCharacterToZone("NPC", "BRANA");
    CSceneNode* node = Zone("NAMESTIE").node;
    auto* effect = new TypedNode(kEffectNodeType);
    ei.engine->root->AddChild(effect);
    calls.clear();
    // An empty location id lets NPC go the same way a zone change does, unhangs the zone node and
    // removes the effect node; HERO was never added, so there are no hero calls.
    game->SetLocation("");
    EXPECT_EQ((Calls{"empty hand NPC", "move -1 NPC"}), calls);
    EXPECT_TRUE(Hung().empty());
    EXPECT_EQ(nullptr, npc.zone);
    EXPECT_EQ(nullptr, node->parent);
    for (CSceneNode* child : ei.engine->root->children) EXPECT_NE(effect, child) << "the effect node is gone";
}

TEST_F(ZoneCharactersTest, MovementKeysBlockWhenTheScreenDirectionsTurnAround) {
    // From "NAMESTIE" (right along +x): the new zone's right and the frames blocked.
    const struct {
        D3DXVECTOR2 right;
        int frames;
    } cases[] = {{{1, 0}, 0}, {{0, 1}, 0}, {{-0.29f, 0.95f}, 0}, {{-0.3f, 0.95f}, 2}, {{-1, 0}, 2}};
    for (const auto& c : cases) {
        // Each case starts again from NAMESTIE, so the previous direction is always +x.
        game->SetZone("NAMESTIE");
        Zone("PIVNICA").right = c.right;
        calls.clear();
        game->SetZone("PIVNICA");
        EXPECT_EQ((Calls{"block " + std::to_string(c.frames), "exterior HERO", "preload PIVNICA"}), calls)
            << c.right.x << ", " << c.right.y;
    }
    // No zone before: nothing to turn around from.
    game->SetZone("");
    calls.clear();
    game->SetZone("PIVNICA");
    EXPECT_EQ("block 0", calls.at(0));
}

TEST_F(ZoneCharactersTest, MaxHSpansTheOnScreenWalkMeshAlongTheViewAndUpAxes) {
    NodeZone& well = Zone("STUDNA");
    // The zone camera is the identity: x and y within -1..1 are on screen, the
    // depth is z and the height y.
    well.walk = {{0, 0, 5}, {0.5f, -1, 2}, {1, 1, 9}, {-1, 0.25f, 3}, {2, 0, 100}, {0, -3, 1}, {0, 1.5f, 0.5f}};
    game->SetZone("STUDNA");
    EXPECT_FLOAT_EQ(2.0f, game->maxH.nearest);
    EXPECT_FLOAT_EQ(9.0f, game->maxH.farthest);
    EXPECT_FLOAT_EQ(-1.0f, game->maxH.lowest);
    EXPECT_FLOAT_EQ(1.0f, game->maxH.highest);

    // Nothing on screen: the range is empty again.
    well.walk = {{5, 5, 5}};
    game->ComputeMaxH();
    EXPECT_EQ(FLT_MAX, game->maxH.nearest);
    EXPECT_EQ(-FLT_MAX, game->maxH.highest);

    // No camera: the range stays as it was.
    game->maxH.nearest = 7.0f;
    ei.camera = nullptr;
    game->ComputeMaxH();
    EXPECT_EQ(7.0f, game->maxH.nearest);
}

}  // namespace
