/*
 * Tests for the link kinds: a fixed place, a scene node, a node inside a model and a character's
 * bone. Each kind saves itself into a prop_map under a key prefix, and CDVLink::Construct rebuilds
 * the matching kind from those keys. Construct looks names up under a scene root, among the game's
 * characters and in the current zone. The LinkTest fixture builds a game whose current zone is
 * TestZone, a scene under its own root and characters whose bone models are built by hand. Most
 * links pass through Keep, which makes the fixture their owner and holds them until TearDown
 * clears them ahead of the scene and the game.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterWorld.h"
#include "Game/world/Link.h"
#include "Game/world/PropMap.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"

namespace {

// The game's current zone, which also answers as the characters' zone.
class TestZone : public gametest::NullZone, public ICharacterZone {
public:
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneName() const override { return "zona"; }
    std::string GetZoneId() const override { return "Z7"; }
    ICharacterZoneNode* GetZoneNode() override { return nullptr; }
    float GetShade() const override { return 0; }
    const TCharacterActivePoint* FindAP(const std::string&) override { return nullptr; }
    // Hands out the points member, which no test fills, so the zone always reports an empty list.
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }
    std::vector<TCharacterActivePoint> points;
};

// "key:tag:text" of every entry, in key order.
std::vector<std::string> Entries(const prop_map& map) {
    // The tag vt is printed as its number; in the expectations below, saved place numbers carry 3
    // and names carry 5.
    std::vector<std::string> out;
    for (const auto& [key, value] : map) out.push_back(key + ":" + std::to_string(value.vt) + ":" + value.ToString());
    return out;
}

// Builds the entries a saved place is expected to produce. The values pair with the keys in order,
// so the rotation is given w first. For example, D3DXQUATERNION(0.5, -0.5, 0.25, 0.75) is written
// as "0.75", "0.5", "-0.5", "0.25". At most seven values may be passed.
std::vector<std::string> PlaceEntries(const std::string& prefix, const std::vector<const char*>& values) {
    // The keys are listed in the order the sorted map yields them, which is why rot-w comes before
    // rot-x.
    static const char* const kKeys[] = {"pos-x", "pos-y", "pos-z", "rot-w", "rot-x", "rot-y", "rot-z"};
    std::vector<std::string> out;
    for (size_t i = 0; i < values.size(); ++i) out.push_back(prefix + kKeys[i] + ":3:" + values[i]);
    return out;
}

// Builds an integer variant by assignment, so a case list can hold a non-text value such as the
// model given as 5 below.
CVariant Int(int32_t value) {
    CVariant v;
    v = value;
    return v;
}

// Compares each component within EXPECT_FLOAT_EQ's tolerance, because the positions pass through
// matrices and text and need not match bit for bit.
void ExpectVector(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual) {
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

void ExpectQuaternion(const D3DXQUATERNION& expected, const D3DXQUATERNION& actual) {
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
    EXPECT_FLOAT_EQ(expected.w, actual.w);
}

// A bare game with the link class bound, a scene under root and characters
// of the game whose models are built by hand; the log is the test's own.
class LinkTest : public coretest::CoreTest {
protected:
    // The test zone is handed to the world so that Construct's error messages can name the zone id
    // "Z7". The root has no parent; the fixture owns it until TearDown deletes its tree.
    void SetUp() override {
        CoreTest::SetUp();
        game = std::make_unique<CDVGame>();
        game->world.zone = &zone;
        root = Node("root", {0, 0, 0}, nullptr);
    }

    // The links are cleared first, while the nodes and characters they refer to still exist. Then
    // the scene tree goes, and the game with its characters goes last.
    void TearDown() override {
        links.clear();
        root->DeleteTree();
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassLink, nullptr, nullptr);
    }

    // Places a node at a pure translation. With a null parent the caller owns the node, as with
    // the root.
    static CSceneNode* Node(const std::string& name, const D3DXVECTOR3& at, CSceneNode* parent) {
        auto* node = new CSceneNode;
        node->SetName(name);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, at.x, at.y, at.z);
        node->SetTmMat(&m);
        if (parent) parent->AddChild(node);
        return node;
    }

    // A character of the game without a model.
    CDVCharacter& Character(const std::string& id) {
        // The game's character list owns the character. The returned reference stays valid until
        // that list is cleared.
        game->characters.push_back(std::make_unique<CDVCharacter>());
        auto& character = static_cast<CDVCharacter&>(*game->characters.back());
        character.id = id;
        return character;
    }

    // A new model whose bones are at the given places; the old model is
    // deleted unless kept (then the caller frees it).
    static CBoneRootNode* GiveModel(CDVCharacter& character,
                                    const std::vector<std::pair<std::string, D3DXVECTOR3>>& bones,
                                    bool keepOld = false) {
        // With keepOld the character points at the new model while the old tree still exists; the
        // Resolve check relies on this.
        if (character.boneRoot && !keepOld) character.boneRoot->DeleteTree();
        auto* model = new CBoneRootNode;
        model->SetName("model");
        for (const auto& [name, at] : bones) Node(name, at, model);
        character.boneRoot = model;
        return model;
    }

    // The link, owned by the test.
    template <class L>
    L& Keep(std::unique_ptr<L> link) {
        // The owner is set before the link is stored. A link destroyed without an owner logs a
        // report, as the owner test shows. Returning the derived type lets callers use
        // kind-specific methods such as GetCharacter.
        link->SetOwner(this);
        L& kept = *link;
        links.push_back(std::move(link));
        return kept;
    }

    CDVLink& Restore(const std::string& prefix, const prop_map& map) {
        // Only the keys under the prefix are read, so one map can hold several links side by side.
        return Keep(CDVLink::Construct(prefix, map, root));
    }

    std::string Log() const { return parts.LogText(); }

    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    TestZone zone;
    CSceneNode* root = nullptr;
    // These links are owned by the fixture and released at the start of TearDown.
    std::vector<std::unique_ptr<CDVLink>> links;
};

// --- prop_map -------------------------------------------------------------------------

TEST(PropMap, GetNeverInsertsAndIndexingDoes) {
    prop_map map;
    map["name"] = "torch";
    map["count"] = int32_t(3);

    // Get hands back a null variant for a missing key without adding one; that variant reads as 0
    // and as empty text.
    const CVariant& missing = map.Get("missing");
    EXPECT_EQ(CVariant::vtNull, missing.vt);
    EXPECT_EQ(0, missing.ToInt());
    EXPECT_EQ("", missing.ToString());
    EXPECT_FALSE(map.Has("missing"));
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ("torch", map.Get("name").ToString());
    EXPECT_EQ(3, map.Get("count").ToInt());

    // Indexing a missing key adds an empty entry, which still counts as absent.
    EXPECT_EQ(CVariant::vtNull, map["missing"].vt);
    EXPECT_EQ(3u, map.size());
    EXPECT_FALSE(map.Has("missing"));

    // A copied entry owns its own text.
    prop_map copy = map;
    // Overwrites the original map only; the copy taken just before must keep "torch".
    map["name"] = "lamp";
    EXPECT_EQ("torch", copy.Get("name").ToString());
}

// --- saving and rebuilding --------------------------------------------------------------

TEST_F(LinkTest, EveryKindSavesUnderItsPrefixAndIsRebuiltOnTheSameTarget) {
    Node("lid", {1, 1, 1}, root);  // outside the model: a model link must not find it
    CSceneNode* torch = Node("torch", {10, 20, 30}, root);
    CSceneNode* chest = Node("chest", {0, 0, 0}, root);
    CSceneNode* lid = Node("lid", {4, 5, 6}, chest);
    CDVCharacter& knight = Character("KNIGHT");
    // The bone link below asks for "Head" and is matched by the end of the name, which here is
    // "Bip01 Head".
    GiveModel(knight, {{"Bip01 Spine", {0, 0, 40}}, {"Bip01 Head", {0, 0, 60}}});

    // saved lists the entries a link writes under "origin-". node is what the rebuilt link must
    // report; a fixed place has no node.
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<CDVLink>()> make;
        std::vector<std::string> saved;
        CSceneNode* node;
    };
    // The saved keys choose the kind that Construct builds. Place keys give a fixed place, node
    // alone gives a scene node, model with node gives a node in a model, and character with bone
    // gives a bone link.
    const Case cases[] = {
        {"fixed place",
         [] {
             return std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(1.5f, -2, 3.25f),
                                                    D3DXQUATERNION(0.5f, -0.5f, 0.25f, 0.75f));
         },
         PlaceEntries("origin-", {"1.5", "-2", "3.25", "0.75", "0.5", "-0.5", "0.25"}), nullptr},
        {"scene node", [&] { return std::make_unique<CDVLinkSceneNode>(torch); }, {"origin-node:5:torch"}, torch},
        {"node in model",
         [&] { return std::make_unique<CDVLinkNodeInModel>(chest, lid); },
         {"origin-model:5:chest", "origin-node:5:lid"},
         lid},
        {"character bone",
         [&] { return std::make_unique<CDVLinkCharacterBone>(&knight, "Head"); },
         {"origin-bone:5:Head", "origin-character:5:KNIGHT"},
         knight.FindNodeBySuffix("Head")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDVLink& original = Keep(c.make());
        // Another link of the same record under its own prefix.
        prop_map map;
        // The target place is saved first. Because "origin-" sorts before "target-", the expected
        // list is the origin's entries followed by the target's unchanged ones.
        Keep(std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(7, 8, 9), nullRotation)).SaveToPropMap("target-", map);
        const std::vector<std::string> target = Entries(map);
        original.SaveToPropMap("origin-", map);
        std::vector<std::string> expected = c.saved;
        expected.insert(expected.end(), target.begin(), target.end());
        EXPECT_EQ(expected, Entries(map));

        // The rebuilt link must be the same class and must point at the same node, position and
        // rotation.
        CDVLink& restored = Restore("origin-", map);
        EXPECT_EQ(typeid(original), typeid(restored));
        EXPECT_EQ(c.node, restored.GetNode());
        ExpectVector(original.GetPosition(), restored.GetPosition());
        ExpectQuaternion(original.GetRotation(), restored.GetRotation());
        // Saving the rebuilt link into a fresh map must repeat exactly the origin's entries.
        prop_map again;
        restored.SaveToPropMap("origin-", again);
        EXPECT_EQ(c.saved, Entries(again));
        // The target's entries were left intact by the second save and still rebuild a place at
        // (7, 8, 9).
        ExpectVector({7, 8, 9}, Restore("target-", map).GetPosition());
    }
}

TEST_F(LinkTest, PositionKeysWinAndMissingRotationKeysReadAsZero) {
    Node("torch", {10, 20, 30}, root);
    prop_map map;
    // Both a node key and a position key are present; the position key decides, so the result is a
    // fixed place with no node.
    map["p-node"] = "torch";
    map["p-pos-x"] = 4.0f;
    CDVLink& link = Restore("p-", map);
    ASSERT_NE(nullptr, dynamic_cast<CDVLinkRotPos*>(&link));
    ExpectVector({4, 0, 0}, link.GetPosition());
    // The rotation keys are absent, so every component reads as 0, w included, rather than giving
    // an identity rotation.
    ExpectQuaternion({0, 0, 0, 0}, link.GetRotation());
    EXPECT_EQ(nullptr, link.GetNode());

    // An empty value is no key: the node decides. Numbers in texts are read too.
    map["p-pos-x"] = CVariant();
    EXPECT_NE(nullptr, dynamic_cast<CDVLinkSceneNode*>(&Restore("p-", map)));
    prop_map texts;
    // A text holding a number and an integer are both accepted as place values.
    texts["p-pos-x"] = "2.5";
    texts["p-rot-w"] = int32_t(1);
    CDVLink& fromTexts = Restore("p-", texts);
    ExpectVector({2.5f, 0, 0}, fromTexts.GetPosition());
    ExpectQuaternion({0, 0, 0, 1}, fromTexts.GetRotation());
}

TEST_F(LinkTest, ConstructRefusesWhatItCannotFind) {
    CSceneNode* chest = Node("chest", {0, 0, 0}, root);
    Node("lid", {0, 0, 0}, chest);
    // The character exists but has no model. Only the unknown GHOST should fail on the character
    // lookup.
    Character("KNIGHT");
    struct Case {
        std::vector<std::pair<std::string, CVariant>> entries;
        bool withRoot;
        std::string message;
    };
    // These cases cover an unknown node, and a known node with no root to search. They also cover
    // an unknown model and a model name that is not text, shown as an empty name. The last cases
    // are an unknown character named with the zone id, a model paired with a bone that fits no
    // kind, and keys under another prefix.
    const Case cases[] = {
        {{{"o-node", "nowhere"}}, true, "CDVLink::Construct() nenasiel v scene node \"nowhere\"."},
        {{{"o-node", "chest"}}, false, "CDVLink::Construct() nenasiel v scene node \"chest\"."},
        {{{"o-model", "box"}, {"o-node", "lid"}}, true, "CDVLink::Construct() nenasiel v scene model \"box\"."},
        {{{"o-model", Int(5)}, {"o-node", "lid"}}, true, "CDVLink::Construct() nenasiel v scene model \"\"."},
        {{{"o-character", "GHOST"}, {"o-bone", "Head"}},
         true,
         "CDVLink::Construct() nenasiel v aktualnej zone Z7 postavu GHOST."},
        {{{"o-model", "chest"}, {"o-bone", "Head"}},
         true,
         "CDVLink::Construct() nevedel vyrobit link z danej prop_map-y a prefixu 'o-'."},
        {{{"x-node", "chest"}}, true, "CDVLink::Construct() nevedel vyrobit link z danej prop_map-y a prefixu 'o-'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        prop_map map;
        for (const auto& [key, value] : c.entries) map[key] = value;
        try {
            (void)CDVLink::Construct("o-", map, c.withRoot ? root : nullptr);
            ADD_FAILURE() << "no error";
        } catch (const CInternalError& error) {
            EXPECT_EQ(c.message, error.Message());
        }
    }
    // Without a current zone the message still names the character.
    game->world.zone = nullptr;
    prop_map map;
    map["o-character"] = "GHOST";
    try {
        (void)CDVLink::Construct("o-", map, root);
        ADD_FAILURE() << "no error";
    } catch (const CInternalError& error) {
        EXPECT_EQ("CDVLink::Construct() nenasiel v aktualnej zone  postavu GHOST.", error.Message());
    }
}

// --- nodes and characters that go away ---------------------------------------------------

TEST_F(LinkTest, ANodeDeletedUnderALinkIsNoticedAndItsLastPlaceIsSaved) {
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<CDVLink>(CSceneNode* model, CSceneNode* node)> make;
        // The node-in-model case deletes the whole model, taking the node with it; the scene-node
        // case deletes only the node.
        bool deleteModel;
        const char* logged;
    };
    const Case cases[] = {
        {"scene node", [](CSceneNode*, CSceneNode* node) { return std::make_unique<CDVLinkSceneNode>(node); }, false,
         "error: CDVLinkSceneNode is not linked to any node.\n"},
        {"node in model",
         [](CSceneNode* model, CSceneNode* node) { return std::make_unique<CDVLinkNodeInModel>(model, node); }, true,
         "error: CDVLinkNodeInModel is not linked to any node.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh chest and lid are made for each case under the shared root.
        CSceneNode* model = Node("chest", {0, 0, 0}, root);
        CSceneNode* node = Node("lid", {10, 20, 30}, model);
        CDVLink& link = Keep(c.make(model, node));
        ExpectVector({10, 20, 30}, link.GetPosition());

        (c.deleteModel ? model : node)->DeleteTree();
        // The deletion is seen through the link: it reports no node and a zero position from then
        // on.
        EXPECT_EQ(nullptr, link.GetNode());
        ExpectVector({0, 0, 0}, link.GetPosition());
        // The scene-node message is expected in both cases; the kind's own message is checked
        // after saving.
        EXPECT_NE(std::string::npos, Log().find("error: CDVLinkSceneNode is not linked to any node.\n"));

        prop_map map;
        // A link that lost its node saves its last known place as fixed-place keys. The saved
        // rotation reads w = -1 with x, y and z at zero.
        link.SaveToPropMap("o-", map);
        EXPECT_NE(std::string::npos, Log().find(c.logged));
        EXPECT_EQ(PlaceEntries("o-", {"10", "20", "30", "-1", "0", "0", "0"}), Entries(map));
        CDVLink& restored = Restore("o-", map);
        ASSERT_NE(nullptr, dynamic_cast<CDVLinkRotPos*>(&restored));
        ExpectVector({10, 20, 30}, restored.GetPosition());
        // In the scene-node case the chest is still alive. It is deleted here so that the root
        // holds no leftover "chest" for the next case.
        if (!c.deleteModel) model->DeleteTree();
    }
}

TEST_F(LinkTest, ABoneLinkFollowsTheBoneOfTheCharactersCurrentModel) {
    CDVCharacter& knight = Character("KNIGHT");
    GiveModel(knight, {{"Bip01 Spine", {0, 0, 40}}, {"Bip01 Head", {0, 0, 60}}});
    auto& link = Keep(std::make_unique<CDVLinkCharacterBone>(&knight, "Head"));
    EXPECT_EQ(&knight, link.GetCharacter());
    ExpectVector({0, 0, 60}, link.GetPosition());

    // A new model in place of a deleted one: found by the same end of the name.
    GiveModel(knight, {{"Bip01 Pelvis", {5, 5, 30}}, {"Bip01 Head", {5, 5, 70}}});
    ExpectVector({5, 5, 70}, link.GetPosition());
    EXPECT_EQ(knight.FindNodeBySuffix(" Head"), link.GetNode());

    // The old model kept alive: Resolve moves the link to the new one.
    CBoneRootNode* old = knight.boneRoot;
    // The character already points at the new model, but the link still reads the head from the
    // old tree until Resolve is called.
    GiveModel(knight, {{"Bip01 Head", {9, 9, 90}}}, true);
    ExpectVector({5, 5, 70}, link.GetPosition());
    link.Resolve();
    ExpectVector({9, 9, 90}, link.GetPosition());
    // Freed by the test because keepOld was passed.
    old->DeleteTree();

    // A model without the bone: no node, logged, and still saved by character and bone.
    GiveModel(knight, {{"Bip01 Pelvis", {0, 0, 30}}});
    ExpectVector({0, 0, 0}, link.GetPosition());
    EXPECT_EQ(nullptr, link.GetNode());
    EXPECT_NE(std::string::npos,
              Log().find("error: CDVLinkCharacterBone is not linked to any node, character KNIGHT, bone Head\n"));
    prop_map map;
    link.SaveToPropMap("o-", map);
    // The character still exists, so the link saves character and bone, not a place.
    EXPECT_EQ((std::vector<std::string>{"o-bone:5:Head", "o-character:5:KNIGHT"}), Entries(map));
    auto* restored = dynamic_cast<CDVLinkCharacterBone*>(&Restore("o-", map));
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(&knight, restored->GetCharacter());
    // The rebuilt link has its character but no node while the current model lacks the bone.
    EXPECT_EQ(nullptr, restored->GetNode());

    // The bone back on a later model: both links find it.
    GiveModel(knight, {{"Bip01 Head", {1, 2, 3}}});
    ExpectVector({1, 2, 3}, link.GetPosition());
    ExpectVector({1, 2, 3}, restored->GetPosition());
}

TEST_F(LinkTest, ABoneLinkWhoseCharacterIsGoneSavesItsLastPlace) {
    CDVCharacter& ghost = Character("GHOST");
    GiveModel(ghost, {{"Bip01 Head", {3, 4, 50}}});
    auto& link = Keep(std::make_unique<CDVLinkCharacterBone>(&ghost, "Head"));
    ExpectVector({3, 4, 50}, link.GetPosition());
    // Clearing the list destroys the character; the link notices and drops both its character and
    // its node.
    game->characters.clear();

    EXPECT_EQ(nullptr, link.GetCharacter());
    EXPECT_EQ(nullptr, link.GetNode());
    ExpectVector({0, 0, 0}, link.GetPosition());
    prop_map map;
    link.SaveToPropMap("o-", map);
    EXPECT_NE(std::string::npos,
              Log().find("error: CDVLinkCharacterBone is not linked to any node, character GHOST, bone Head\n"));
    // With no character left the link saves its last place, (3, 4, 50), as fixed-place keys.
    EXPECT_EQ(PlaceEntries("o-", {"3", "4", "50", "-1", "0", "0", "0"}), Entries(map));
    ExpectVector({3, 4, 50}, Restore("o-", map).GetPosition());
}

// --- owner and script class --------------------------------------------------------------

TEST_F(LinkTest, ALinkTakesOneOwnerAndReportsNeverHavingHadOne) {
    const int first = 1, second = 2;
    {
        CDVLinkRotPos link;
        link.SetOwner(&first);
        try {
            // A second owner is refused with an error, and the first owner stays in place.
            link.SetOwner(&second);
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& error) {
            EXPECT_EQ("Tento CDVLink uz ma ownera. Pravdepodobne skripteri pouzili ten isty CDVLink dva krat.",
                      error.Message());
        }
        EXPECT_EQ(&first, link.GetOwner());
    }
    const std::string report =
        "Trivial error: Nejaky efekt zabudol nastavit seba ako CDVLink ownera, treba povedat programatorom.\n";
    // The report has not been logged yet; the owned link above was destroyed without it.
    EXPECT_EQ(std::string::npos, Log().find(report));
    { CDVLinkSceneNode unowned(nullptr); }
    EXPECT_NE(std::string::npos, Log().find(report));
}

TEST_F(LinkTest, EveryKindIsAScriptLinkWithTheUniversalMethods) {
    CDVCharacter& knight = Character("KNIGHT");
    std::unique_ptr<CDVLink> kinds[] = {
        std::make_unique<CDVLinkRotPos>(),
        std::make_unique<CDVLinkSceneNode>(root),
        std::make_unique<CDVLinkNodeInModel>(root, nullptr),
        std::make_unique<CDVLinkCharacterBone>(&knight, "Head"),
    };
    ASSERT_NE(nullptr, GetScriptClassType(kClassLink));
    for (auto& link : kinds) {
        EXPECT_EQ(GetScriptClassType(kClassLink), link->GetType());
        EXPECT_NE(nullptr, link->FindMethod("CAMethod"));
        // Every kind must report the same rotation as a default fixed place, which the last check
        // shows is nullRotation.
        ExpectQuaternion(kinds[0]->GetRotation(), link->GetRotation());
        // Giving each link an owner keeps the report out of the log when the array is destroyed.
        link->SetOwner(this);
    }
    ExpectQuaternion(nullRotation, kinds[0]->GetRotation());
    ExpectVector({0, 0, 0}, kinds[0]->GetPosition());
}

}  // namespace
