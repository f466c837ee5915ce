/*
 * Tests how a game character builds and keeps its scene model from generated model files. It
 * covers the bone root kept from the loaded scene, hand and head nodes, the hero's leg measures,
 * belt and shoulder pieces, items hung in the right hand, fake models and world map figures,
 * placing, bone look blending, skin drawing, generated animations, and templates read from a data
 * table. Most tests use CharacterModelTest: Model writes files with charmodel::WriteModel into the
 * item fixture's folder, Start loads the game and builds an engine on a null device, and Character
 * makes characters that the fixture frees in TearDown. The file-scope gTrailCalls collects what
 * weapon trails are asked to do and is cleared after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterRecord.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/GameText.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "platform/d3d/DeviceControl.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/HeapUse.h"
#include "tools/charmodel/CharModel.h"

namespace {

using namespace itemtest;
using charmodel::TModelOptions;

// The weapon trail's stand-in: records what the character asks of it.
struct TTrailCalls {
    // Each entry is one call, in the order made: "reset", or a "colors ..." line holding the five
    // SetColors arguments at fixed precision.
    std::vector<std::string> calls;
};
// Global because trail nodes are created through the loader's factory rather than by the test
// itself; CharacterModelTest::TearDown clears it after every test.
TTrailCalls gTrailCalls;

// A weapon trail scene node that only records calls; the hand test has TrailMakers create it for
// the trail node inside axe.tnd.
class TestTrail : public CSceneNode, public IWeaponTrail {
public:
    CSceneNode* CreateNew() override { return new TestTrail; }
    int GetType() override { return kWeaponTrailNodeType; }
    // Reads the node header from the record, then hands back a fresh node rather than this one.
    CSceneNode* Load(CRecordReader& r) override {
        LoadHeader(r);
        return CreateNew();
    }
    void Reset() override { gTrailCalls.calls.push_back("reset"); }
    // Intensity and split get two decimals, the first and third colours whole numbers and the
    // second three decimals, matching the strings the hand test expects.
    void SetColors(float intensity, float split, const TColour& first, const TColour& second,
                   const TColour& third) override {
        char text[200];
        std::snprintf(text, sizeof text,
                      "colors %.2f %.2f (%.0f %.0f %.0f %.0f) (%.3f %.3f %.3f %.3f) (%.0f %.0f %.0f %.0f)", intensity,
                      split, first[0], first[1], first[2], first[3], second[0], second[1], second[2], second[3],
                      third[0], third[1], third[2], third[3]);
        gTrailCalls.calls.push_back(text);
    }
};

// Wraps a node tree as a scene's root and serializes it, so folder.Put can store it as an item's
// .tnd model.
std::string Scene(scenefile::TNodeRecord root) {
    scenefile::TScene scene;
    scene.root = std::move(root);
    return gametest::Bytes(scenefile::SceneFile(scene));
}

// Quaternion for a turn of angle radians about +z.
D3DXQUATERNION AboutZ(float angle) {
    D3DXQUATERNION q;
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&q, &z, angle);
    return q;
}

// A game of the item fixture whose folder also holds generated character
// models, with an engine on the null device once the game is loaded.
class CharacterModelTest : public ItemTest {
protected:
    // Every test game gets a material config list and a default material before any model is
    // written; the broken-material test adds its own .mtl beside these.
    void SetUp() override {
        ItemTest::SetUp();
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
    }

    // Character models are freed first, while the engine and loader still exist, then the engine
    // goes, the world's device pointer is cleared and the device released, and the node loader's
    // state is deleted last, after the item fixture.
    void TearDown() override {
        for (auto& character : characters) FreeModel(*character);
        characters.clear();
        gTrailCalls.calls.clear();
        engine.reset();
        ei.pd3dDevice = nullptr;
        // device stays null in tests that never reach Start or LoadTable.
        if (device) device->Release();
        ItemTest::TearDown();
        CNodeLoader::DeleteThis();
    }

    // Into the game folder; before Start.
    void Model(const std::string& file, const TModelOptions& options = {}) {
        // ASSERT_TRUE inside a void helper returns only from the helper, so a failed write is
        // reported but the calling test goes on.
        ASSERT_TRUE(charmodel::WriteModel(folder.dir / file, options));
    }

    // Order matters: the game and its items load first, then the engine is built on the folder's
    // loader with the null device, and the world matrix is reset to identity.
    void Start(const std::vector<TItemRecord>& items = {}) {
        Load(items);
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
    }

    // Each character is its own heap object held by the fixture, so returned references stay valid
    // as more are added and TearDown can free every model. Without a file name modelFile stays
    // empty, which the NONE character relies on.
    CDVCharacter& Character(const std::string& id, const std::string& modelFile = {}) {
        characters.push_back(std::make_unique<CDVCharacter>());
        CDVCharacter& character = *characters.back();
        character.id = id;
        if (!modelFile.empty()) character.modelFile = folder.loader->FindFile(modelFile);
        return character;
    }

    // The hand item taken out first, so its node stays its item's; the
    // models are freed here whether or not the character frees them itself.
    static void FreeModel(CDVCharacter& character) {
        character.SetHandItem("");
        // Each pointer is nulled as its tree is deleted, so a second FreeModel on the same
        // character, as in the heap check, deletes nothing twice; both the current root and a real
        // root held aside by a fake model are covered.
        for (CBoneRootNode** root : {&character.boneRoot, &character.realBoneRoot})
            if (*root) std::exchange(*root, nullptr)->DeleteTree();
        // The three animations a fake model loads belong to the character and are freed the same
        // way.
        for (CAnimNode** anim : {&character.fakeStandAnim, &character.fakeRunAnim, &character.fakeWalkAnim})
            if (*anim) std::exchange(*anim, nullptr)->DeleteTree();
    }

    // Collects the nodes under root that GetNodesByType accepts, passing the wanted type through
    // the filter's user pointer.
    static std::vector<CSceneNode*> Nodes(CSceneNode* root, int type) {
        std::vector<CSceneNode*> nodes;
        root->GetNodes(GetNodesByType, nodes, &type);
        return nodes;
    }

    // First node named name, or null; the limit of 1 stops the search at one match.
    static CSceneNode* Named(CSceneNode* root, const std::string& name) {
        CSceneNode* found = nullptr;
        root->CollectNodesByName(name, &found, 1, true);
        return found;
    }

    // Created by Start or LoadTable and released in TearDown only after the engine using it is
    // gone.
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::vector<std::unique_ptr<CDVCharacter>> characters;
};

// --- model creation ---

TEST_F(CharacterModelTest, CreateModelKeepsTheBoneRootOfTheSceneBuiltFromTheGameNodes) {
    // Written with default options; the test below expects 17 bones and one skin from it.
    Model("knight.tnd");
    Start();
    CDVCharacter& knight = Character("KNIGHT", "knight.tnd");
    // Position and heading set before CreateModel must be copied onto the new bone root.
    knight.pos = {100, 200, 5};
    knight.heading = 1.5f;
    knight.CreateModel();

    CBoneRootNode* root = knight.GetBoneRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("Bip01", root->GetName());
    EXPECT_EQ(nullptr, root->parent) << "the rest of the scene is gone";
    EXPECT_EQ(&knight, root->owner);
    EXPECT_EQ(D3DXVECTOR3(100, 200, 5), root->GetPos());
    EXPECT_EQ(1.5f, root->GetRotationZ());
    // The root's physics is an animation container, which later tests use to read the assigned
    // animation.
    EXPECT_NE(nullptr, dynamic_cast<CAnimContainer*>(root->GetPhysics()));

    const std::vector<CSceneNode*> bones = Nodes(root, BONE_NODE);
    ASSERT_EQ(17u, bones.size());
    // Every bone is of the game's bone type, so the game's node types must be in the loader while
    // the file is read.
    for (CSceneNode* bone : bones) EXPECT_NE(nullptr, dynamic_cast<CDvBoneNode*>(bone)) << bone->GetName();
    EXPECT_EQ(17u, root->NumBones());

    ASSERT_NE(nullptr, knight.rightHandNode);
    ASSERT_NE(nullptr, knight.leftHandNode);
    ASSERT_NE(nullptr, knight.GetHeadNode());
    EXPECT_EQ("Bip01 R Hand", knight.rightHandNode->GetName());
    EXPECT_EQ("Bip01 L Hand", knight.leftHandNode->GetName());
    EXPECT_EQ("Bip01 Head", knight.GetHeadNode()->GetName());

    const std::vector<CSceneNode*> skins = Nodes(root, SKIN_NODE);
    ASSERT_EQ(1u, skins.size());
    auto* skin = dynamic_cast<CDVSkinNode*>(skins[0]);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(&knight, skin->owner);
    // One colour and one order entry per vertex.
    ASSERT_EQ(skin->verts.size(), skin->vertexColours.size());
    ASSERT_EQ(skin->verts.size(), skin->vertexOrder.size());
    // Colours start white and no sweep start time is set (FLT_MAX).
    EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), skin->vertexColours[7]);
    EXPECT_EQ(FLT_MAX, skin->sweepStartTime);
    // vertexOrder pairs a vertex index with its height and is sorted highest first; entry 0's
    // height matches the z of the vertex it names.
    EXPECT_TRUE(std::is_sorted(skin->vertexOrder.begin(), skin->vertexOrder.end(),
                               [](const auto& a, const auto& b) { return a.second > b.second; }));
    // Heights of the bind pose, measured at the origin although the character stands at z 5.
    EXPECT_NEAR(charmodel::kModelHeight, skin->highestVertex, 1e-3);
    EXPECT_NEAR(skin->verts[skin->vertexOrder[0].first].pos.z, skin->vertexOrder[0].second, 1e-3);
    EXPECT_NEAR(charmodel::kModelHeight, knight.modelHeight, 1e-3);
    // Bones and skin agree on the bind pose: unposed, every vertex is only
    // turned by the heading the model was measured with.
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 1.5f);
    // Unanimated, skinning each vertex through the bones must give its bind position turned by 1.5
    // radians about z only; the root's translation (100, 200, 5) is not part of SkinnedPosition's
    // result.
    for (uint32_t i = 0; i < skin->verts.size(); ++i) {
        D3DXVECTOR3 expected;
        D3DXVec3TransformCoord(&expected, &skin->verts[i].pos, &turn);
        const D3DXVECTOR3 moved = skin->SkinnedPosition(i) - expected;
        EXPECT_NEAR(0.0f, D3DXVec3Length(&moved), 1e-3f) << "vertex " << i;
    }

    // Character models only: the loader has the engine's node types again.
    ASSERT_NE(nullptr, CNodeLoader::GetLoader(BONE_NODE));
    ASSERT_NE(nullptr, CNodeLoader::GetLoader(SKIN_NODE));
    EXPECT_EQ("BONE_NODE", CNodeLoader::GetLoader(BONE_NODE)->GetTypeInString());
    EXPECT_EQ("SKIN_NODE", CNodeLoader::GetLoader(SKIN_NODE)->GetTypeInString());

    // CreateModel on a character that already has a model keeps the existing root.
    knight.CreateModel();
    EXPECT_EQ(root, knight.GetBoneRoot()) << "a second call keeps the first model";

    // Nothing of the loaded scene stays behind once the model goes (the
    // first round fills the caches).
    CDVCharacter& again = Character("AGAIN", "knight.tnd");
    again.CreateModel();
    FreeModel(again);
    // Counting starts only after a whole create-and-free round; in the measured round the second
    // CreateModel is a no-op, so the round must net zero bytes.
    const HeapUse heap;
    again.CreateModel();
    again.CreateModel();
    FreeModel(again);
    EXPECT_EQ(0, heap.Change());
    // Only a character with id HERO gets its legs measured, as the leg cases confirm.
    EXPECT_FALSE(knight.legMeasured) << "legs are measured for the hero only";

    // FindNodeBySuffix matches the end of a node name: "R Hand" finds "Bip01 R Hand", and a suffix
    // no node has gives null.
    EXPECT_EQ(knight.rightHandNode, knight.FindNodeBySuffix("R Hand"));
    EXPECT_EQ("Bip01 L Toe0", knight.FindNodeBySuffix("Toe0")->GetName());
    EXPECT_EQ(nullptr, knight.FindNodeBySuffix("Tail"));
}

TEST_F(CharacterModelTest, CharactersWithoutAUsableModelFileStayWithoutAModel) {
    // loose.tnd lacks a bone root, broken.tnd holds only the text "_TND_" rather than a whole
    // scene, and bad.tnd names a material whose file is cut off, so loading it throws.
    TModelOptions noRoot;
    noRoot.boneRoot = false;
    Model("loose.tnd", noRoot);
    folder.Put("broken.tnd", "_TND_");
    TModelOptions badMaterial;
    badMaterial.material = "body (mtl=bad)";
    Model("bad.tnd", badMaterial);
    folder.Put("bad.mtl", "pass {\n  RS = \n");
    Start();

    CDVCharacter& loose = Character("LOOSE", "loose.tnd");
    loose.CreateModel();
    EXPECT_EQ(nullptr, loose.GetBoneRoot());
    EXPECT_EQ(nullptr, loose.rightHandNode);
    // The missing root is logged with the file name.
    EXPECT_NE(std::string::npos, parts.LogText().find("model loose.tnd has no bone root")) << parts.LogText();
    // Even after a failed load the loader holds the engine's bone type again.
    EXPECT_EQ("BONE_NODE", CNodeLoader::GetLoader(BONE_NODE)->GetTypeInString());

    CDVCharacter& broken = Character("BROKEN", "broken.tnd");
    broken.CreateModel();
    EXPECT_EQ(nullptr, broken.GetBoneRoot());

    // A load that throws is logged; the loader gets its own node types back.
    CDVCharacter& bad = Character("BAD", "bad.tnd");
    bad.CreateModel();
    EXPECT_EQ(nullptr, bad.GetBoneRoot());
    EXPECT_EQ("BONE_NODE", CNodeLoader::GetLoader(BONE_NODE)->GetTypeInString());
    EXPECT_EQ("SKIN_NODE", CNodeLoader::GetLoader(SKIN_NODE)->GetTypeInString());

    // No file found for the template: no scene is even loaded (a load
    // would have put fresh prototypes into the loader).
    CDVCharacter& none = Character("NONE");
    const CSceneNode* prototype = CNodeLoader::GetLoader(BONE_NODE);
    none.CreateModel();
    // Each later call must run without a model: the position still changes, while hand item and
    // trail calls find nothing to work on.
    none.SetPosition(1, 2, 3, 0.5f);
    none.SetHandItem("AXE");
    none.EnableWeaponTrail2(0xFFFFFFFF, 1);
    EXPECT_EQ(prototype, CNodeLoader::GetLoader(BONE_NODE));
    EXPECT_EQ(nullptr, none.GetBoneRoot());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), none.pos);
    // With no tree to search, FindNodeBySuffix returns null.
    EXPECT_EQ(nullptr, none.FindNodeBySuffix("Hand"));
}

TEST_F(CharacterModelTest, HandNodesOfTheirOwnWinOverTheHandBones) {
    TModelOptions options;
    // handNodes adds nodes named ruka_P and ruka_L to the model beside the biped's hand bones.
    options.handNodes = true;
    Model("hands.tnd", options);
    Start();
    CDVCharacter& c = Character("GUARD", "hands.tnd");
    c.CreateModel();
    ASSERT_NE(nullptr, c.rightHandNode);
    ASSERT_NE(nullptr, c.leftHandNode);
    // Where both exist, the named hand nodes are chosen over the Bip01 hand bones, while the head
    // still comes from the biped.
    EXPECT_EQ("ruka_P", c.rightHandNode->GetName());
    EXPECT_EQ("ruka_L", c.leftHandNode->GetName());
    EXPECT_EQ("Bip01 Head", c.GetHeadNode()->GetName());
}

// --- the hero's legs ---

struct TLegCase {
    // name is the case's printed suffix; then come the character id, a bone WriteModel leaves out,
    // the model scale, and whether the legs are measured and the missing-part message logged.
    const char* name;
    std::string id;
    std::string leaveOut;
    float scale;
    bool measured;
    bool logged;
    // Lets gtest print the case by its name instead of as raw bytes.
    friend void PrintTo(const TLegCase& c, std::ostream* out) { *out << c.name; }
};

class LegMeasureTest : public CharacterModelTest, public testing::WithParamInterface<TLegCase> {};

TEST_P(LegMeasureTest, HeroLegsAreMeasuredOnlyFromAWholeBipedWithLengths) {
    const TLegCase& c = GetParam();
    TModelOptions options;
    options.leaveOut = c.leaveOut;
    options.scale = c.scale;
    Model("body.tnd", options);
    Start();
    CDVCharacter& character = Character(c.id, "body.tnd");
    // Placed away from the origin to show the measures come from the bind pose, not the world
    // position.
    character.pos = {500, 500, 40};
    character.CreateModel();
    ASSERT_NE(nullptr, character.GetBoneRoot());

    CBoneRootNode* root = character.GetBoneRoot();
    // Even with a bone left out, each vertex's two packed bone indices, the low byte and the next
    // byte of indices, must stay below the bone count.
    for (CSceneNode* node : Nodes(root, SKIN_NODE))
        for (const auto& v : static_cast<CSkinNode*>(node)->verts) {
            EXPECT_LT(v.indices & 0xFF, root->NumBones());
            EXPECT_LT(v.indices >> 8 & 0xFF, root->NumBones());
        }

    EXPECT_EQ(c.measured, character.legMeasured);
    EXPECT_EQ(c.logged, parts.LogText().find("some part(s) of biped not found") != std::string::npos);
    if (!c.measured) {
        // An unmeasured character keeps every leg measure at zero.
        for (float m : character.legMeasures) EXPECT_EQ(0.0f, m);
        return;
    }
    // Thigh 36 -> 20, calf 20 -> 3, left foot at 3 and its toe at 1, measured at the origin.
    const float t = 16 * c.scale, k = 17 * c.scale;
    const std::array<float, 7> expected = {t,           k,          t * t - k * k, t * t + k * k, 1 / (2 * t * k),
                                           3 * c.scale, 1 * c.scale};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], character.legMeasures[i], 1e-4f * std::fabs(expected[i]) + 1e-6f) << "measure " << i;
    // legBones keeps the bones used, indexed by CDVCharacter's leg constants.
    EXPECT_EQ("Bip01 L Thigh", character.legBones[CDVCharacter::kLeftThigh]->GetName());
    EXPECT_EQ("Bip01 R Foot", character.legBones[CDVCharacter::kRightFoot]->GetName());
}

// Only HERO is measured; a left-out calf or toe logs the missing part and measures nothing; scale
// 0 gives zero lengths, which are neither measured nor logged.
INSTANTIATE_TEST_SUITE_P(Cases, LegMeasureTest,
                         testing::Values(TLegCase{"Hero", "HERO", "", 1.0f, true, false},
                                         TLegCase{"LargerHero", "HERO", "", 1.5f, true, false},
                                         TLegCase{"OtherCharacter", "GUARD", "", 1.0f, false, false},
                                         TLegCase{"MissingCalf", "HERO", "Bip01 L Calf", 1.0f, false, true},
                                         TLegCase{"MissingToe", "HERO", "Bip01 L Toe0", 1.0f, false, true},
                                         TLegCase{"ZeroLengths", "HERO", "", 0.0f, false, false}),
                         [](const testing::TestParamInfo<TLegCase>& info) { return std::string(info.param.name); });

// --- belt and shoulder pads ---

struct TPieceCase {
    const char* name;
    std::string id;
    std::vector<int32_t> belt;       // calls in order
    std::vector<int32_t> shoulders;  // calls in order
    // opasok01, opasok, naplecnikx, naplecnik1x
    std::array<bool, 4> enabled;
    // What GetOpasokVisibility and GetNaplecnikVisibility must return afterwards.
    std::array<int32_t, 2> stored;
    friend void PrintTo(const TPieceCase& c, std::ostream* out) { *out << c.name; }
};

class PieceTest : public CharacterModelTest, public testing::WithParamInterface<TPieceCase> {};

TEST_P(PieceTest, BeltAndShoulderPadsFollowTheHerosStates) {
    const TPieceCase& c = GetParam();
    TModelOptions options;
    // Both flags add the four piece nodes named below to the model.
    options.belt = options.shoulderPads = true;
    Model("dressed.tnd", options);
    Start();
    CDVCharacter& character = Character(c.id, "dressed.tnd");
    character.CreateModel();
    // All belt calls come before the shoulder calls.
    for (int32_t v : c.belt) character.SetOpasokVisibility(v);
    for (int32_t v : c.shoulders) character.SetNaplecnikVisibility(v);
    const char* const names[4] = {"opasok01", "opasok", "naplecnikx", "naplecnik1x"};
    for (int i = 0; i < 4; ++i) {
        CSceneNode* node = Named(character.GetBoneRoot(), names[i]);
        ASSERT_NE(nullptr, node) << names[i];
        EXPECT_EQ(c.enabled[i], node->Enabled()) << names[i];
    }
    EXPECT_EQ(c.stored[0], character.GetOpasokVisibility());
    EXPECT_EQ(c.stored[1], character.GetNaplecnikVisibility());
}

// Traced from the cases: for HERO, 0 hides both nodes of a pair, 1 shows only opasok01 or
// naplecnikx, 2 shows both, and −1 applies the stored value again without replacing it ({2, −1}
// stays 2, {1, −1} stays 1). HERO starts with all four hidden; for GUARD the calls change nothing,
// the nodes keep the file's state and the getters return 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceTest,
    testing::Values(TPieceCase{"HeroStartsWithNone", "HERO", {}, {}, {false, false, false, false}, {0, 0}},
                    TPieceCase{"FirstPieces", "HERO", {1}, {1}, {true, false, true, false}, {1, 1}},
                    TPieceCase{"BothPieces", "HERO", {2}, {2}, {true, true, true, true}, {2, 2}},
                    TPieceCase{"MinusOneReapplies", "HERO", {2, -1}, {1, -1}, {true, true, true, false}, {2, 1}},
                    TPieceCase{"BackToNone", "HERO", {2, 0}, {2, 0}, {false, false, false, false}, {0, 0}},
                    TPieceCase{"OthersKeepTheFile", "GUARD", {0}, {1}, {true, true, true, true}, {0, 0}}),
    [](const testing::TestParamInfo<TPieceCase>& info) { return std::string(info.param.name); });

// --- the hand ---

TEST_F(CharacterModelTest, HandItemsHangInTheRightHandWhileTheirItemsLive) {
    // axe.tnd has a node named trail under its blade, which the test later finds as the weapon's
    // trail; knife.tnd has none.
    folder.Put("axe.tnd",
               Scene(scenefile::Node(0, "root", {scenefile::Node(0, "blade", {scenefile::Node(103, "trail")})})));
    folder.Put("knife.tnd", Scene(scenefile::Node(0, "root", {scenefile::Node(0, "edge")})));
    Model("hero.tnd");
    // RING gets no model file, which SetHandItem later rejects.
    TItemRecord axe = Record("AXE", 1, kItemDagger + 3), knife = Record("KNIFE", 1, kItemDagger);
    axe.model = "axe.tnd";
    knife.model = "knife.tnd";
    Start({axe, knife, Record("RING")});
    // While trails lives, trail nodes in loaded item models are made as TestTrail.
    TrailMakers trails(parts.assembly.actions, [] { return new TestTrail; });

    CDVCharacter& hero = Character("HERO", "hero.tnd");
    hero.AddItem("AXE");
    hero.AddItem("KNIFE");
    hero.AddItem("RING");
    CDVMultipleItem* axeStack = hero.GetItem("AXE");
    ASSERT_NE(nullptr, axeStack);
    // SetHandItem("equipped") takes its item from equipment slot 3.
    hero.equipment[3] = axeStack;

    // "equipped" is the weapon; the hand node comes with the model made on the way.
    hero.SetHandItem("equipped");
    ASSERT_NE(nullptr, hero.GetBoneRoot());
    CSceneNode* axeNode = axeStack->GetModelNode();
    EXPECT_EQ(axeNode, hero.GetHandItemNode());
    EXPECT_EQ(hero.rightHandNode, axeNode->parent);
    EXPECT_EQ("AXE", hero.handItemId);

    // The trail of the weapon in the hand.
    hero.DisableWeaponTrail();
    CSceneNode* trail = hero.FindWeaponTrailNode();
    ASSERT_NE(nullptr, trail);
    EXPECT_FALSE(trail->Enabled());
    hero.EnableWeaponTrail2(0x80FF4000, 0.7f);
    EXPECT_TRUE(trail->Enabled());
    // From 0x80FF4000 read as A, R, G, B: 0xFF gives 1.000, 0x40 = 64 gives 64/255 ≈ 0.251, 0x00
    // gives 0, alpha 0x80 = 128 gives 0.502. The split printed is 0.30 = 1 − 0.70 beside intensity
    // 0.70, and the first and third colours are white and opaque black.
    EXPECT_EQ((std::vector<std::string>{"reset", "colors 0.70 0.30 (1 1 1 1) (1.000 0.251 0.000 0.502) (0 0 0 1)"}),
              gTrailCalls.calls);

    // Another item takes its place, at the hand's own origin.
    CSceneNode* knifeNode = hero.GetItem("KNIFE")->GetModelNode();
    // An offset and a turn set beforehand must be cleared when the knife is hung.
    knifeNode->GetPhysics()->SetStaticPos({5, 6, 7});
    knifeNode->GetPhysics()->SetStaticRot(AboutZ(1));
    hero.SetHandItem("KNIFE");
    // The axe node is detached, not deleted, and stays with its stack.
    EXPECT_EQ(nullptr, axeNode->parent);
    EXPECT_EQ(hero.rightHandNode, knifeNode->parent);
    EXPECT_EQ(knifeNode, hero.GetHandItemNode());
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), knifeNode->GetPhysics()->GetStaticPos());
    EXPECT_EQ(nullRotation, knifeNode->GetPhysics()->GetStaticRot());
    // The knife has no trail node, so none is found for the hand.
    EXPECT_EQ(nullptr, hero.FindWeaponTrailNode());

    // Failures change nothing.
    hero.SetHandItem("SHIELD");
    hero.SetHandItem("RING");
    hero.equipment[3] = nullptr;
    hero.SetHandItem("equipped");
    EXPECT_EQ(knifeNode, hero.GetHandItemNode());
    EXPECT_EQ("KNIFE", hero.handItemId);
    const std::string log = parts.LogText();
    EXPECT_NE(std::string::npos,
              log.find(GameText("Pokúsil si sa dať postave do ruky objekt 'SHIELD', ktorý nie je v jej inventári.")))
        << log;
    EXPECT_NE(std::string::npos, log.find("Dava sa do ruky predmet RING, ktoremu vsak chyba 3d model.")) << log;
    EXPECT_NE(std::string::npos, log.find(GameText("objekt 'equipped', ktorý"))) << "an empty weapon slot";

    // The stack goes: the hand lets go of its node instead of keeping a freed one.
    ASSERT_TRUE(hero.DeleteItemStack(hero.GetItem("KNIFE")));
    EXPECT_EQ(nullptr, hero.GetHandItemNode());
    EXPECT_EQ(0u, hero.rightHandNode->NumChildren());
    // An empty id clears the recorded id too.
    hero.SetHandItem("");
    EXPECT_EQ("", hero.handItemId);
    // Hanging and then clearing the axe leaves its node detached and the hand empty.
    hero.SetHandItem("AXE");
    hero.SetHandItem("");
    EXPECT_EQ(nullptr, axeNode->parent);
    EXPECT_EQ(nullptr, hero.GetHandItemNode());
}

// --- the fake model ---

TEST_F(CharacterModelTest, FakeModelTakesTheRealOnesPlaceUntilItIsTakenOff) {
    Model("hero.tnd");
    TModelOptions small;
    small.scale = 0.5f;
    // frog.tnd is a half-size model with its own animation files named frog_<kind>.ani.
    Model("frog.tnd", small);
    ASSERT_EQ(charmodel::kAnimationKinds,
              static_cast<int>(charmodel::WriteAnimations(folder.dir.path.string(), "frog", small).size()));
    folder.Put("axe.tnd", Scene(scenefile::Node(0, "root", {scenefile::Node(0, "blade")})));
    TItemRecord axe = Record("AXE", 1, kItemDagger + 3);
    axe.model = "axe.tnd";
    Start({axe});

    CDVCharacter& guard = Character("GUARD", "hero.tnd");
    // A character other than HERO refuses a fake model and logs it; its realBoneRoot stays null.
    guard.CreateModel();
    guard.SetFakeModel("frog.tnd", "frog_stand.ani", "frog_walk.ani", "frog_run.ani");
    EXPECT_EQ(nullptr, guard.realBoneRoot);
    EXPECT_NE(std::string::npos, parts.LogText().find("FakeModel sa da nastavit len HEROvi"));

    CDVCharacter& hero = Character("HERO", "hero.tnd");
    hero.pos = {10, 20, 3};
    hero.heading = 0.75f;
    hero.CreateModel();
    CBoneRootNode* real = hero.GetBoneRoot();
    // A parent on the stack holding the real root between two siblings, so the test can see the
    // fake root take the same child slot.
    CSceneNode characters;
    CSceneNode before, after;
    characters.AddChild(&before);
    characters.AddChild(real);
    characters.AddChild(&after);

    hero.SetFakeModel("frog.tnd", "frog_stand.ani", "frog_walk.ani", "frog_run.ani");
    CBoneRootNode* fake = hero.GetBoneRoot();
    ASSERT_NE(real, fake);
    EXPECT_EQ(real, hero.realBoneRoot);
    EXPECT_EQ(nullptr, real->parent);
    ASSERT_EQ(3u, characters.NumChildren());
    EXPECT_EQ(fake, characters.GetChild(1)) << "in the real model's place";
    EXPECT_EQ(&hero, fake->owner);
    EXPECT_EQ("frog.tnd", hero.fakeModelName);
    EXPECT_EQ("frog_stand.ani", hero.fakeStandName);
    EXPECT_EQ("frog_walk.ani", hero.fakeWalkName);
    EXPECT_EQ("frog_run.ani", hero.fakeRunName);
    ASSERT_NE(nullptr, hero.fakeStandAnim);
    EXPECT_EQ("fight_stand", std::string(charmodel::AnimationKindName(ANIM_FIGHT_STANDING)));
    EXPECT_EQ(charmodel::AnimationFrames(ANIM_STANDING), hero.fakeStandAnim->GetNumFrames());
    EXPECT_EQ(charmodel::AnimationFrames(ANIM_WALKING), hero.fakeWalkAnim->GetNumFrames());
    EXPECT_EQ(charmodel::AnimationFrames(ANIM_RUNNING), hero.fakeRunAnim->GetNumFrames());
    // The stand animation is assigned to the fake root, and animType becomes standing.
    EXPECT_EQ(hero.fakeStandAnim, static_cast<CAnimContainer*>(fake->GetPhysics())->GetAssignedAnimation());
    EXPECT_EQ(ANIM_STANDING, hero.animType);
    EXPECT_EQ(D3DXVECTOR3(10, 20, 3), fake->GetPos());
    EXPECT_EQ(0.75f, fake->GetRotationZ());
    // The hand is found again on the fake model, so an item put in the hand hangs there.
    EXPECT_EQ("Bip01 R Hand", hero.rightHandNode->GetName());
    EXPECT_EQ(fake, static_cast<CBoneNode*>(hero.rightHandNode)->GetRoot());
    ASSERT_TRUE(hero.legMeasured) << "measured on the fake model";
    // Legs are measured on the half-size frog: thigh 16 × 0.5 = 8.
    EXPECT_NEAR(8.0f, hero.legMeasures[0], 1e-4);
    auto* fakeSkin = dynamic_cast<CDVSkinNode*>(Nodes(fake, SKIN_NODE).at(0));
    ASSERT_NE(nullptr, fakeSkin);
    EXPECT_EQ(&hero, fakeSkin->owner);
    EXPECT_FALSE(fakeSkin->vertexColours.empty());

    // A second one is refused while the first is on.
    hero.SetFakeModel("hero.tnd", "", "", "");
    EXPECT_EQ(fake, hero.GetBoneRoot());
    EXPECT_NE(std::string::npos, parts.LogText().find("FakeModel je uz nastaveny. Nie je mozne nastavit: hero.tnd"));

    // An item put into the fake hand is not freed with the fake model.
    hero.AddItem("AXE");
    hero.SetHandItem("AXE");
    CSceneNode* axeNode = hero.GetHandItemNode();
    ASSERT_NE(nullptr, axeNode);
    EXPECT_EQ(fake, static_cast<CBoneNode*>(axeNode->parent)->GetRoot());

    // Taken off: the real model where it was, at the hero's place.
    hero.pos = {30, 40, 0};
    hero.heading = -1;
    // Empty names take the fake off: the real root returns to slot 1, the fake animations are
    // freed and nulled, and the legs are measured again on the real model (16).
    hero.SetFakeModel("", "", "", "");
    EXPECT_EQ(real, hero.GetBoneRoot());
    EXPECT_EQ(nullptr, hero.realBoneRoot);
    ASSERT_EQ(3u, characters.NumChildren());
    EXPECT_EQ(real, characters.GetChild(1));
    EXPECT_EQ(D3DXVECTOR3(30, 40, 0), real->GetPos());
    EXPECT_EQ(-1.0f, real->GetRotationZ());
    EXPECT_EQ(nullptr, hero.fakeStandAnim);
    EXPECT_EQ(nullptr, hero.fakeWalkAnim);
    EXPECT_EQ(nullptr, hero.fakeRunAnim);
    EXPECT_EQ("", hero.fakeModelName);
    EXPECT_EQ(real, static_cast<CBoneNode*>(hero.rightHandNode)->GetRoot());
    EXPECT_NEAR(16.0f, hero.legMeasures[0], 1e-4);
    // The axe hung in the fake hand moves to the real hand rather than going with the fake tree.
    EXPECT_EQ(axeNode, hero.GetHandItemNode()) << "moved to the real hand";
    EXPECT_EQ(hero.rightHandNode, axeNode->parent);

    // Without a fake model only the real one is measured and placed again.
    hero.legMeasures = {};
    hero.SetFakeModel("", "", "", "");
    EXPECT_EQ(real, hero.GetBoneRoot());
    EXPECT_NEAR(16.0f, hero.legMeasures[0], 1e-4);

    // A hero down in a fight gets the model but no animation.
    gGame->state = kGameFight;
    // Fight state, stats[3] at 0 and no animation type together set up the downed hero for this
    // call.
    hero.stats[3] = 0;
    hero.animType = kAnimNone;
    hero.SetFakeModel("frog.tnd", "frog_stand.ani", "frog_walk.ani", "frog_run.ani");
    ASSERT_NE(real, hero.GetBoneRoot());
    EXPECT_EQ(nullptr, static_cast<CAnimContainer*>(hero.GetBoneRoot()->GetPhysics())->GetAssignedAnimation());
    EXPECT_EQ(kAnimNone, hero.animType);
    hero.SetFakeModel("", "", "", "");
    // Unlinks the real root and both stack nodes from characters before that parent goes out of
    // scope.
    characters.BrakeLinksToAllChildren();
}

// --- the world map ---

TEST_F(CharacterModelTest, WorldMapFigureStandsInForTheModelUntilTheHeroLeaves) {
    Model("hero.tnd");
    TModelOptions figureOptions;
    // The figure has its own hand nodes, so entering the map switches the right hand node to
    // ruka_P.
    figureOptions.handNodes = true;
    Model("figure.tnd", figureOptions);
    Start();
    CDVCharacter& mapFigure = Character("FIGURE", "figure.tnd");
    mapFigure.CreateModel();
    // Taken out of mapFigure so TearDown's FreeModel leaves it; the test deletes it itself at the
    // end.
    CBoneRootNode* figure = std::exchange(mapFigure.boneRoot, nullptr);

    CDVCharacter& hero = Character("HERO", "hero.tnd");
    hero.CreateModel();
    CBoneRootNode* model = hero.GetBoneRoot();
    hero.pos = {7, 8, 9};
    hero.heading = 2;

    // The figure becomes the hero's bone root and takes the hero's position and heading.
    hero.EnterWorldMap(figure);
    EXPECT_TRUE(hero.inWorldMap);
    EXPECT_EQ(figure, hero.GetBoneRoot());
    EXPECT_EQ("ruka_P", hero.rightHandNode->GetName());
    EXPECT_EQ(D3DXVECTOR3(7, 8, 9), figure->GetPos());
    EXPECT_EQ(2.0f, figure->GetRotationZ());
    EXPECT_NEAR(9.0f, figure->Pos().z, 1e-4) << "updated in place";

    // Leaving restores the given model and finds the biped's hand again.
    hero.LeaveWorldMap(model);
    EXPECT_FALSE(hero.inWorldMap);
    EXPECT_EQ(model, hero.GetBoneRoot());
    EXPECT_EQ("Bip01 R Hand", hero.rightHandNode->GetName());

    // Without a figure the model stays.
    hero.EnterWorldMap(nullptr);
    EXPECT_TRUE(hero.inWorldMap);
    EXPECT_EQ(model, hero.GetBoneRoot());
    // Leaving with null keeps the current root.
    hero.LeaveWorldMap(nullptr);
    EXPECT_EQ(model, hero.GetBoneRoot());
    figure->DeleteTree();
}

// --- placing ---

class HeightFieldZone : public ICharacterZone, public ICharacterZoneNode {
public:
    std::string GetZoneName() const override { return "zone"; }
    std::string GetZoneId() const override { return "Z"; }
    ICharacterZoneNode* GetZoneNode() override { return this; }
    float GetShade() const override { return 0; }
    const TCharacterActivePoint* FindAP(const std::string&) override { return nullptr; }
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }
    // Flat ground at height 0, on no face (−1).
    float GetHeight(float, float, int32_t& face) override {
        face = -1;
        return 0;
    }
    std::string GetFaceMaterial(int32_t) override { return {}; }
    // Records each height the character writes, so the placing test can count them.
    void SetHeightField(float z) override { heights.push_back(z); }
    D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2& d) override { return d; }
    const std::vector<TWalkEdge>& GetBoundaryEdges() override { return edges; }

    std::vector<float> heights;
    std::vector<TCharacterActivePoint> points;
    std::vector<TWalkEdge> edges;
};

TEST_F(CharacterModelTest, PlacingMovesTheBoneRootAndTheZoneHeight) {
    Model("hero.tnd");
    Start();
    CDVCharacter& c = Character("GUARD", "hero.tnd");
    HeightFieldZone zone;
    c.zone = &zone;

    // Without a model only the values change; re-anchoring needs a model.
    c.SetPosition(1, 2, 3, 0.5f);
    // Here SetNewPosXYRot(9, 9, 9) leaves pos and heading as SetPosition set them.
    c.SetNewPosXYRot(9, 9, 9);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), c.pos);
    EXPECT_EQ(0.5f, c.heading);

    // CreateModel places the new root at the stored (1, 2, 3) with heading 0.5.
    c.CreateModel();
    CBoneRootNode* root = c.GetBoneRoot();
    auto placed = [&](D3DXVECTOR3 pos, float heading) {
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(heading, c.heading);
        EXPECT_EQ(pos, root->GetPos());
        EXPECT_EQ(heading, root->GetRotationZ());
    };
    placed({1, 2, 3}, 0.5f);
    c.SetPosition(10, 20, 30, 1);
    placed({10, 20, 30}, 1);
    // SetPosXYRot keeps z from before: (11, 21) with z still 30.
    c.SetPosXYRot(11, 21, 2);
    placed({11, 21, 30}, 2);
    c.SetPosZ(5);
    placed({11, 21, 5}, 2);
    // SetPosFlat drops z to 0.
    c.SetPosFlat(12, 22);
    placed({12, 22, 0}, 2);
    EXPECT_EQ((std::vector<float>{3, 30}), zone.heights) << "SetPosition alone writes the zone's height";

    // Re-anchoring keeps the shown pose: the new place goes into the root,
    // the angle difference into its static transform.
    c.SetNewPosXYRot(40, 50, 3);
    // pos keeps the z of 0 left by SetPosFlat.
    EXPECT_EQ(D3DXVECTOR3(40, 50, 0), c.pos);
    EXPECT_EQ(3.0f, c.heading);
    EXPECT_EQ(D3DXVECTOR3(40, 50, 0), root->GetPos());
    float angle = 0;
    D3DXVECTOR3 shown;
    // Though the root now sits at (40, 50), the shown pose is still at (12, 22), where the
    // character stood before.
    root->GetAnimatedPos(&angle, &shown);
    EXPECT_NEAR(12, shown.x, 1e-3);
    EXPECT_NEAR(22, shown.y, 1e-3);
}

// --- the node types ---

class BoneLookTest : public testing::Test {
protected:
    // One bone under a root, 10 up on z, animated by a fixed 0.2-radian turn about z; each frame
    // advances time by 0.125 s.
    void SetUp() override {
        D3DXMatrixIdentity(&ei.world);
        root.AddChild(bone);
        root.AddBone(bone);
        bone->localPos = {0, 0, 10};
        bone->GetPhysics()->SetStaticRot(animated);
        ei.timeDelta = 0.125;
    }
    void TearDown() override {
        ei.timeDelta = 0;
        DeleteChildren(root);
    }
    // A frame: the bone's world matrix.
    D3DXMATRIX Frame() {
        // Reset every frame so UpdateAll starts from identity.
        D3DXMatrixIdentity(&ei.world);
        root.UpdateAll();
        return *bone->GetTmMat();
    }
    // Expected world matrix for turn q: the rotation with the bone's 10 on z as translation.
    static D3DXMATRIX Pose(const D3DXQUATERNION& q) {
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &q);
        m._43 = 10;
        return m;
    }

    CBoneRootNode root;
    // Owned by root once added; TearDown deletes root's children.
    CDvBoneNode* bone = new CDvBoneNode;
    D3DXQUATERNION animated = AboutZ(0.2f);
    D3DXQUATERNION look = AboutZ(1.2f);
};

TEST_F(BoneLookTest, LookBlendsInAndOutOverHalfASecond) {
    ExpectMatrixNear(Pose(animated), Frame());
    // The weight rises by 0.125 / 0.5 = 0.25 a frame toward the target of 1.
    bone->SetLookRotation(look, 1.0f);
    EXPECT_EQ(1, bone->lookActive);
    Frame();
    // After two frames the weight is 0.5, so the pose lies halfway between the 0.2 and 1.2 turns:
    // 0.7.
    const D3DXMATRIX half = Frame();
    EXPECT_EQ(0.5f, bone->lookWeight);
    ExpectMatrixNear(Pose(AboutZ(0.7f)), half);
    Frame();
    // Frames three and four bring the weight to 1, where only the look turn shows.
    ExpectMatrixNear(Pose(look), Frame());
    EXPECT_EQ(1.0f, bone->lookWeight);
    // joint ends up at the bone's local position.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 10), bone->joint);

    // At full weight a new rotation shows at once.
    bone->SetLookRotation(AboutZ(-0.5f), 1.0f);
    ExpectMatrixNear(Pose(AboutZ(-0.5f)), Frame());

    // Falling at the same rate: 1, 0.75, 0.5, 0.25 over three frames; the fourth reaches 0 and the
    // animation shows alone.
    bone->SetLookWeight(0.0f);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(0.25f, bone->lookWeight);
    ExpectMatrixNear(Pose(animated), Frame());

    // Weights past 1 are held to 1, where the look matrix is built.
    bone->SetLookRotation(look, 3.0f);
    // At 0.25 a frame, these six frames carry a weight aimed at 3 past 1.
    for (int i = 0; i < 5; ++i) Frame();
    ExpectMatrixNear(Pose(look), Frame());

    // Cleared flag or reset weights: the animation alone.
    bone->SetLookActive(0);
    ExpectMatrixNear(Pose(animated), Frame());
    bone->SetLookActive(1);
    // ResetLook clears the weight at once: a single frame later the look has no effect, where
    // blending out would take four frames.
    bone->ResetLook();
    EXPECT_EQ(0.0f, bone->lookWeightTarget);
    ExpectMatrixNear(Pose(animated), Frame());
}

TEST_F(CharacterModelTest, SkinsDrawThroughTheWorldsDrawingWhenItIsSet) {
    Model("hero.tnd");
    Start();
    CDVCharacter& c = Character("GUARD", "hero.tnd");
    c.CreateModel();
    auto* skin = dynamic_cast<CDVSkinNode*>(Nodes(c.GetBoneRoot(), SKIN_NODE).at(0));
    ASSERT_NE(nullptr, skin);
    // The null device records draw calls, which show whether the skin drew on the device itself.
    auto* control = dv::d3d::DeviceControl(device);
    device->BeginScene();
    control->ClearDraws();
    // With no skin drawing set in the environment, Render(0) draws on the device and returns 0.
    EXPECT_EQ(0, skin->Render(0));
    EXPECT_FALSE(control->Draws().empty()) << "the world's skin drawing";

    // The skin draws through the environment's skin drawing.
    struct Drawing : ISkinDrawing {
        HRESULT DrawSkin(CDVSkinNode& s, int mode) override {
            drawn.push_back({&s, mode});
            return 7;
        }
        std::vector<std::pair<CDVSkinNode*, int>> drawn;
    } drawing;
    // Puts this object in TGameEnvironment::skinDrawing for as long as slot lives.
    CServiceDouble<ISkinDrawing> slot(&TGameEnvironment::skinDrawing, &drawing);
    control->ClearDraws();
    // Render now returns DrawSkin's result (7), passes its mode along and draws nothing itself.
    EXPECT_EQ(7, skin->Render(1));
    EXPECT_TRUE(control->Draws().empty());
    EXPECT_EQ((std::vector<std::pair<CDVSkinNode*, int>>{{skin, 1}}), drawing.drawn);
    device->EndScene();

    // Colours are set up once: a later pose changes nothing.
    const auto order = skin->vertexOrder;
    c.GetBoneRoot()->bones[0]->GetPhysics()->SetStaticRot(AboutZ(1));
    c.UpdateModel(false);
    skin->InitVertexColors();
    EXPECT_EQ(order, skin->vertexOrder);
}

// --- the generated animations ---

TEST_F(CharacterModelTest, GeneratedAnimationsFitTheModelAndMoveItsBones) {
    Model("hero.tnd");
    // One file per animation kind, in kind order, named hero_<kind name>.ani.
    const std::vector<charmodel::TAnimationFile> files = charmodel::WriteAnimations(folder.dir.path.string(), "hero");
    ASSERT_EQ(charmodel::kAnimationKinds, static_cast<int>(files.size()));
    for (int32_t type = 0; type < charmodel::kAnimationKinds; ++type) {
        EXPECT_EQ(type, files[type].type);
        EXPECT_EQ(std::string("hero_") + charmodel::AnimationKindName(type) + ".ani", files[type].file);
    }
    Start();
    CDVCharacter& hero = Character("HERO", "hero.tnd");
    hero.CreateModel();
    CBoneRootNode* root = hero.GetBoneRoot();
    CDvBoneNode* calf = hero.legBones[CDVCharacter::kLeftCalf];
    ASSERT_NE(nullptr, calf);
    // The calf's bind-pose position, before any animation.
    const D3DXVECTOR3 still = calf->Pos();

    for (const charmodel::TAnimationFile& file : files) {
        auto anim = std::unique_ptr<CAnimNode, TDeleteTree>(new CAnimNode);
        ASSERT_EQ(0, anim->LoadFromFile(file.file)) << file.file;
        // CheckAnimation must accept each file for this model's bones.
        EXPECT_TRUE(root->CheckAnimation(anim.get())) << file.file;
        EXPECT_EQ(charmodel::AnimationFrames(file.type), anim->GetNumFrames());
        if (file.type != ANIM_WALKING) continue;
        // A quarter into the step the left thigh has swung forward.
        ei.SetTime(10);
        root->SetAnimation(anim.get(), true, 0, 0, -1);
        ei.SetTime(10 + 0.25 * anim->GetLength(30));
        hero.UpdateModel(false);
        EXPECT_GT(std::fabs(calf->Pos().y - still.y), 1.0f) << "the knee moved";
        // Removed so the next file starts from an unanimated model.
        root->RemoveAnimationsAll();
    }
}

// A four-legged model stands on its paws, longer than it is tall, with the
// biped's bones; every kind fits it; it walks with its legs in diagonal
// pairs and dies lying down on its side.
TEST_F(CharacterModelTest, AFourLeggedModelWalksOnDiagonalPairsAndLiesDownToDie) {
    TModelOptions wolf;
    wolf.quadruped = true;
    Model("wolf.tnd", wolf);
    const std::vector<charmodel::TAnimationFile> files =
        charmodel::WriteAnimations(folder.dir.path.string(), "wolf", wolf);
    ASSERT_EQ(charmodel::kAnimationKinds, static_cast<int>(files.size()));
    Start();
    CDVCharacter& animal = Character("WOLF", "wolf.tnd");
    animal.CreateModel();
    CBoneRootNode* root = animal.GetBoneRoot();
    ASSERT_NE(nullptr, root);
    for (const char* bone : {"Bip01 Pelvis", "Bip01 Spine", "Bip01 Neck", "Bip01 Head", "Bip01 L Hand", "Bip01 R Toe0"})
        EXPECT_NE(nullptr, Named(root, bone)) << bone;
    const std::vector<CSceneNode*> skins = Nodes(root, SKIN_NODE);
    ASSERT_EQ(1u, skins.size());
    // Bounds of the skin's bind-pose vertices on all three axes.
    D3DXVECTOR3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const auto& vertex : static_cast<CSkinNode*>(skins[0])->verts) {
        D3DXVec3Minimize(&low, &low, &vertex.pos);
        D3DXVec3Maximize(&high, &high, &vertex.pos);
    }
    EXPECT_NEAR(0.0f, low.z, 0.5f) << "on its paws";
    EXPECT_NEAR(charmodel::kQuadrupedHeight, high.z, 1.0f);
    // The body runs along y: its y extent must exceed 1.4 times its height.
    EXPECT_GT(high.y - low.y, 1.4f * high.z) << "longer than tall";

    const auto at = [&](const char* bone) { return Named(root, bone)->Pos(); };
    for (const charmodel::TAnimationFile& file : files) {
        SCOPED_TRACE(file.file);
        auto anim = std::unique_ptr<CAnimNode, TDeleteTree>(new CAnimNode);
        ASSERT_EQ(0, anim->LoadFromFile(file.file));
        EXPECT_TRUE(root->CheckAnimation(anim.get()));
        EXPECT_EQ(charmodel::AnimationFrames(file.type), anim->GetNumFrames());
        // Only walking and dying are posed; every kind was already checked to load and fit.
        if (file.type != ANIM_WALKING && file.type != ANIM_FIGHT_DYING) continue;
        ei.SetTime(10);
        // Assigned without looping; the start pose is read at time 10.
        root->SetAnimation(anim.get(), false, 0, 0, -1);
        animal.UpdateModel(false);
        const D3DXVECTOR3 foreLeft = at("Bip01 L Hand"), hindRight = at("Bip01 R Toe0"), hindLeft = at("Bip01 L Toe0");
        const float pelvis = at("Bip01 Pelvis").z;
        // Walking is sampled a quarter into its length, dying near its end (0.99) so the lying
        // pose has been reached.
        const double part = file.type == ANIM_WALKING ? 0.25 : 0.99;
        ei.SetTime(10 + part * anim->GetLength(30));
        animal.UpdateModel(false);
        if (file.type == ANIM_WALKING) {
            // A quarter into the step the left foreleg and the right hind leg
            // swing one way, the left hind leg the other.
            const float a = at("Bip01 L Hand").y - foreLeft.y, b = at("Bip01 R Toe0").y - hindRight.y;
            const float c = at("Bip01 L Toe0").y - hindLeft.y;
            EXPECT_GT(std::fabs(a), 1.0f);
            // The left fore and right hind paws move the same way, the left hind paw the opposite
            // way.
            EXPECT_GT(a * b, 0.0f) << "a diagonal pair";
            EXPECT_LT(a * c, 0.0f) << "a side's legs apart";
        } else {
            // The pelvis drops more than 10, and the left hind paw lies farther from the pelvis in
            // x than in z.
            EXPECT_LT(at("Bip01 Pelvis").z, pelvis - 10.0f) << "down on the ground";
            const D3DXVECTOR3 paw = at("Bip01 L Toe0") - at("Bip01 Pelvis");
            EXPECT_GT(std::fabs(paw.x), std::fabs(paw.z)) << "its legs stretched out sideways";
        }
        root->RemoveAnimationsAll();
    }
}

// --- characters of a generated table ---

// A game whose "dv.nec" names generated models and animations, read by the
// real character reader while the engine runs.
class CharacterTableTest : public CharacterModelTest {
protected:
    void SetUp() override {
        // Set before the base SetUp so the game parts it builds use the real character reader.
        parts.realCharacters = true;
        CharacterModelTest::SetUp();
    }

    void TearDown() override {
        // Clears the globals a loaded game fills, then the base fixture frees models and engine,
        // and last unbinds the script class of characters.
        gHeroInventory = nullptr;
        programs.clear();
        game.reset();
        gHeroTalkPortraits.clear();
        gConvictionThresholds.clear();
        for (FPackSample& pack : gFootstepPacks) {
            pack.loaded = false;
            pack.sounds.clear();
        }
        CharacterModelTest::TearDown();
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    // Stats run from the weakest record to the strongest; each animation file is listed with its
    // kind and a third value of 0.
    static TCharacterRecord Record(const std::string& id, const std::string& model,
                                   const std::vector<charmodel::TAnimationFile>& files) {
        TCharacterRecord r;
        r.name = "NAME_" + id;
        r.id = id;
        r.model = model;
        r.weakest.stats = {10, 10, 10, 30, 10, 10};
        r.strongest.stats = {20, 20, 20, 60, 20, 20};
        r.collisionRadius = 12.0f;
        for (const charmodel::TAnimationFile& file : files) r.animations.push_back({file.type, file.file, 0});
        return r;
    }

    // The tables written, the engine started, then the game loaded.
    void LoadTable(const std::vector<TCharacterRecord>& records) {
        std::vector<std::vector<char>> bytes;
        for (const TCharacterRecord& record : records) bytes.push_back(CharacterRecordBytes(record));
        // dv.nec holds the character records; dv.nei is written as an empty table.
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable(bytes)));
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable({})));
        // Indexed once all files are in place, so the loader can find them.
        folder.Index();
        // The engine exists before game->Load, so templates can build models while they load.
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        game->Load();
    }
};

TEST_F(CharacterTableTest, TemplatesLoadTheirModelsAndAnimationsAndCloneThem) {
    TModelOptions small;
    small.scale = 0.5f;
    Model("hero.tnd");
    Model("wolf.tnd", small);
    const auto heroAnims = charmodel::WriteAnimations(folder.dir.path.string(), "hero");
    const auto wolfAnims = charmodel::WriteAnimations(folder.dir.path.string(), "wolf", small);
    // The hero's model is named "hero.TND" and the wolf's just "wolf"; both still resolve, the
    // wolf's to the half-size wolf.tnd, as its model height shows.
    LoadTable({Record("HERO", "hero.TND", heroAnims), Record("WOLF", "wolf", wolfAnims)});

    CDVCharacter* hero = CDVCharacter::Find("HERO");
    CDVCharacter* wolf = CDVCharacter::Find("WOLF");
    ASSERT_NE(nullptr, hero);
    ASSERT_NE(nullptr, wolf);
    // The hero's model is made with its record, the others' on first need.
    ASSERT_NE(nullptr, hero->GetBoneRoot());
    EXPECT_EQ(hero, hero->GetBoneRoot()->owner);
    EXPECT_TRUE(hero->legMeasured);
    EXPECT_NE(nullptr, hero->GetHeadNode());
    EXPECT_NEAR(charmodel::kModelHeight, hero->modelHeight, 1.0f);
    EXPECT_EQ(nullptr, wolf->GetBoneRoot());
    ASSERT_EQ(static_cast<size_t>(charmodel::kAnimationKinds), wolf->animations.size());
    for (size_t i = 0; i < wolf->animations.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i), wolf->animations[i].type);
        // Wolf and hero use different files, so their animation entries differ too.
        EXPECT_NE(hero->animations[i].index, wolf->animations[i].index) << "each file has its own entry";
        EXPECT_NE(nullptr, ei.animations->GetObjectA(wolf->animations[i].index)) << i;
    }

    // Standing on the hero's own animation; a fight clone with its own model.
    hero->SetAnimationOfType(ANIM_STANDING, true, 0.0f, 0.0f);
    EXPECT_EQ(hero->animations[ANIM_STANDING].index, hero->currentAnimIndex);
    EXPECT_EQ(ANIM_STANDING, hero->animType);

    wolf->CreateModel();
    ASSERT_NE(nullptr, wolf->GetBoneRoot());
    // Half the standard height, as wolf.tnd was written at scale 0.5.
    EXPECT_NEAR(charmodel::kModelHeight * 0.5f, wolf->modelHeight, 1.0f);
    // Clone(1.0f) must give the strongest record's stats, a fighting non-template character, and
    // its own copy of the bone tree, named with a "_clon" suffix and owned by the clone.
    std::unique_ptr<CDVCharacter> clone(wolf->Clone(1.0f));
    ASSERT_NE(nullptr, clone);
    ASSERT_NE(nullptr, clone->GetBoneRoot());
    EXPECT_NE(wolf->GetBoneRoot(), clone->GetBoneRoot());
    EXPECT_EQ(wolf->GetBoneRoot()->GetName() + "_clon", clone->GetBoneRoot()->GetName());
    EXPECT_EQ(clone.get(), clone->GetBoneRoot()->owner);
    EXPECT_EQ((std::array<int32_t, 6>{20, 20, 20, 60, 20, 20}), clone->stats);
    EXPECT_TRUE(clone->IsFighting());
    EXPECT_FALSE(clone->IsTemplate());
    clone->SetAnimationOfType(ANIM_FIGHT_STANDING, true, 0.0f, 0.0f);
    // The clone uses the template's animation entries.
    EXPECT_EQ(wolf->animations[ANIM_FIGHT_STANDING].index, clone->currentAnimIndex);

    // Deleting the clone leaves the template's model and animations.
    CBoneRootNode* templateRoot = wolf->GetBoneRoot();
    const uint32_t bones = templateRoot->NumBones();
    clone.reset();
    EXPECT_EQ(templateRoot, wolf->GetBoneRoot());
    EXPECT_EQ(bones, templateRoot->NumBones());
    EXPECT_NE(nullptr, ei.animations->GetObjectA(wolf->animations[ANIM_FIGHT_STANDING].index));
    wolf->SetAnimationOfType(ANIM_STANDING, true, 0.0f, 0.0f);
    EXPECT_EQ(wolf->animations[ANIM_STANDING].index, wolf->currentAnimIndex);
}

}  // namespace
