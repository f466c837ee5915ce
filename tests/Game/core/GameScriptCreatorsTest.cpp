// The game's script methods that make links, actions, conversations,
// inventories and received-item entries, with the real classes of the folders
// above the core installed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionScript.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScenarSupport.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/Link.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "libs/ombric/ClassRegistry.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"

namespace {

// Multiplies the height given to LinkCharacterPosition in the expected z. For a height of 1.5 and
// a character at z 5, the link is expected at 5 + 1.5 × 39.37008 ≈ 64.055.
constexpr float kInches = 39.37008f;

// Functions of the test program; each gets the game as its first argument.
const char* const kSource =
    "int hits = 0;\n"
    "void Hit(int n) { hits = hits + n; }\n"
    "int Hits() { return hits; }\n"
    "CDVLink AP(CDVGame g, string id) { return g.LinkAP(id, 1.0); }\n"
    "CDVLink Node(CDVGame g, string name) { return g.LinkNode(name); }\n"
    "CDVLink Spell(CDVGame g, CAction3DSpell s, string name) { return g.Link3DSpell(s, name); }\n"
    "CDVLink Bone(CDVGame g, CDVCharacter c, string bone) { return g.LinkCharacterBone(c, bone); }\n"
    "CDVLink At(CDVGame g, CDVCharacter c, float h) { return g.LinkCharacterPosition(c, h); }\n"
    "int Anim(CDVGame g, CDVCharacter c) { return g.CAAnimation(c, \"walk.ani\", true); }\n"
    "int Blended(CDVGame g, CDVCharacter c) { return g.CAAnimationBlended(c, \"walk.ani\", false, 0.5); }\n"
    "int Located(CDVGame g, CDVCharacter c) { return g.CALocatedAnimation(c, \"sit.ani\", false, 0.3); }\n"
    "int Sound(CDVGame g) { return g.CAPlaySound(\"bell.wav\", 2); }\n"
    "int Script(CDVGame g) { return g.CAScript(\"Hit\", 3); }\n"
    "int NoArgs(CDVGame g) { return g.CAScript(); }\n"
    "int NotAName(CDVGame g) { return g.CAScript(7, 3); }\n"
    "int RT(CDVGame g) { return g.CreateActionRTAnimation(2, \"intro\"); }\n"
    "int Particles(CDVGame g, CDVLink l) {\n"
    "  CActionParticles p = g.CAParticles(l, 2.0, \"spark.tga\");\n"
    "  p.ConfigureCreation(3, 1, 2, 10, 4, 0.5);\n"
    "  return p.GetActionId();\n"
    "}\n"
    "int Lightning(CDVGame g, CDVLink a, CDVLink b) { return g.CALightning(1.0, a, b, 2, 12, 0.25, -1); }\n"
    "int Drain(CDVGame g, CDVLink a, CDVLink b) { return g.CADrain(1.0, a, b, 25, 0, -1); }\n"
    "int DrainT(CDVGame g, CDVLink a, CDVLink b) { return g.CADrainWithTexture(1.0, a, b, 25, 0, -1, \"s.bmp\"); }\n"
    "int River(CDVGame g) { return g.CARiver(\"river.tnd\", 0, 1.0, 0.0, 0.0, 1.0, 0.5, 0.5); }\n"
    "int Conv(CDVGame g, CDVConv c) { return g.CAConv(c); }\n"
    "int Conv2(CDVGame g, CDVConv c) { return g.CAConv2(c, 4); }\n"
    "CDVConv GameConv(CDVGame g, string n) { return g.CreateGameConv(n); }\n"
    "CDVConv MapConv(CDVGame g, string n) { return g.CreateMapConv(n); }\n"
    "CDVConv ZoneConv(CDVGame g, string n) { return g.CreateZoneConv(n); }\n"
    "CDVConv LocConv(CDVGame g, string n) { return g.CreateLocationConv(n); }\n"
    "CDVInventoryObject Inventory(CDVGame g) { return g.CreateInventoryObject(\"CHEST\", 3); }\n"
    "void Gained(CDVGame g, string id) { g.AddItemToReceivedMenu(id); }\n"
    "void GainedN(CDVGame g, string id, int n) { g.AddItemToReceivedMenuWithNumber(id, n); }\n"
    "void Lost(CDVGame g, string id) { g.AddItemToRemovedMenu(id); }\n"
    "void LostN(CDVGame g, string id, int n) { g.AddItemToRemovedMenuWithNumber(id, n); }\n";

// A bare game with the real classes of the folders above the core bound and
// their game methods added by the program's assembly (the core's doubles stay
// for the rest), a test program whose functions take the game, and the log of the test.
class GameScriptCreatorsTest : public coretest::CoreTest {
protected:
    // The core's doubles are bound first, then the test program is compiled from kSource on its
    // own. The root node named "arena" becomes the fight part's arena, the scene LinkNode searches
    // when the game is in kGameFight.
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        game = std::make_unique<CDVGame>();
        program = Compile("gameScript.sc", kSource);
        root = new CSceneNode;
        root->SetName("arena");
        parts.fight->arena = root;
    }

    // Created actions and conversations are cleared while the game still exists. The scene tree,
    // including the bone roots and nodes tests attach to root, is deleted after the game.
    void TearDown() override {
        ClearCreatedActions();
        ClearConvs();
        game.reset();
        root->DeleteTree();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }

    // Each call passes the game as the first argument ahead of args, matching kSource's functions.
    // A missing function fails the test but returns a value-initialised R (0 or nullptr) instead
    // of invoking. Exceptions from the call reach the caller.
    template <class R, class... A>
    R Run(const std::string& function, A... args) {
        R result{};
        const ombric::CFunctionDecl* declaration = program->FindFunction(function);
        EXPECT_NE(declaration, nullptr) << function;
        if (declaration)
            GetVirtualMachine()->RInvoke(program, declaration, &result,
                                         ombric::CArgsImpl<CDVGame*, A...>(game.get(), args...));
        return result;
    }
    // The error text of a script call that throws CRuntimeError ("" when none).
    template <class... A>
    std::string Error(const std::string& function, A... args) {
        // Only CRuntimeError is turned into text. Any other exception leaves the test. The result
        // type is always int32_t, which fits every function the tests pass here.
        try {
            Run<int32_t>(function, args...);
        } catch (const CRuntimeError& error) {
            return error.what();
        }
        return {};
    }
    // The link made by a script, owned by the test from now on.
    CDVLink* Keep(CDVLink* link) {
        // Making the test the owner is what later lets CAParticles refuse the same link as
        // "another effect". The links vector deletes the link when the fixture is destroyed.
        // nullptr passes through unchanged.
        if (link) {
            link->SetOwner(this);
            links.emplace_back(link);
        }
        return link;
    }
    // The game owns the character. Both id and name are set to the same text, so reports naming
    // the character show it, as in "Zadana postava Bare ...".
    CDVCharacter& Character(const std::string& name) {
        game->characters.push_back(std::make_unique<CDVCharacter>());
        auto& character = static_cast<CDVCharacter&>(*game->characters.back());
        character.id = name;
        character.name = name;
        return character;
    }
    // The node's matrix is a pure translation to `at`. Because the parent owns the node, deleting
    // root's tree in TearDown frees it.
    static CSceneNode* Node(const std::string& name, const D3DXVECTOR3& at, CSceneNode* parent) {
        auto* node = new CSceneNode;
        node->SetName(name);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, at.x, at.y, at.z);
        node->SetTmMat(&m);
        parent->AddChild(node);
        return node;
    }

    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    ombric::CProgram* program = nullptr;
    CSceneNode* root = nullptr;
    // Every link made by a script and passed to Keep ends up here.
    std::vector<std::unique_ptr<CDVLink>> links;
};

// ASSERT_NE returns from this helper only. The test goes on to its next check after a null link is
// reported.
void ExpectPlace(const D3DXVECTOR3& expected, CDVLink* link) {
    ASSERT_NE(link, nullptr);
    const D3DXVECTOR3 at = link->GetPosition();
    EXPECT_NEAR(expected.x, at.x, 1e-3);
    EXPECT_NEAR(expected.y, at.y, 1e-3);
    EXPECT_NEAR(expected.z, at.z, 1e-3);
}

// Every bad input is reported once and gives a fixed link at the origin.
TEST_F(GameScriptCreatorsTest, LinksReportBadInputsAndStandAtTheOrigin) {
    // Bare has no model. Boned has a bone root under the arena but no bones, so a bone lookup on
    // it can only fail by name.
    CDVCharacter& bare = Character("Bare");
    CDVCharacter& boned = Character("Boned");
    boned.boneRoot = new CBoneRootNode;
    boned.boneRoot->SetName("model");
    root->AddChild(boned.boneRoot);
    // A spell built from a scene file that is not there has no model, which gives the second
    // Link3DSpell report.
    CAction3DSpell spell(nullptr, "missing.tnd", "", false, false);
    // Drains any earlier reports, so each case below sees only its own.
    parts.Reports();
    struct TCase {
        std::function<CDVLink*()> make;
        std::string report;
    };
    // Only CDVCharacter inputs vary for LinkCharacterPosition, because its height cannot be bad
    // here.
    const std::vector<TCase> cases = {
        {[&] { return Run<CDVLink*>("AP", std::string("NOPE")); }, "LinkAP na neexistujúci aktívny bod s nazvom NOPE."},
        {[&] { return Run<CDVLink*>("Node", std::string("ghost")); },
         "LinkNode: nenasiel som v scene node s nazvom 'ghost'."},
        {[&] { return Run<CDVLink*>("Spell", static_cast<CAction3DSpell*>(nullptr), std::string("tip")); },
         "Link3DSpell: Zadane kuzlo je NULL."},
        {[&] { return Run<CDVLink*>("Spell", &spell, std::string("tip")); },
         "Link3DSpell: Zadane kuzlo nema naloadovany model."},
        {[&] { return Run<CDVLink*>("Bone", static_cast<CDVCharacter*>(nullptr), std::string("Head")); },
         "LinkCharacterBone: Zadana postava je NULL."},
        {[&] { return Run<CDVLink*>("Bone", &bare, std::string("Head")); },
         "LinkCharacterBone: Zadana postava Bare nema naloadovany model."},
        {[&] { return Run<CDVLink*>("Bone", &boned, std::string("Tail")); },
         "LinkCharacterBone: Zadana postava Boned nema kost 'Tail'."},
        {[&] { return Run<CDVLink*>("At", static_cast<CDVCharacter*>(nullptr), 1.0f); },
         "LinkCharacterPosition: Zadana postava je NULL."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.report);
        // Each faulty call still returns a usable link. It must be a CDVLinkRotPos at the origin
        // and must produce exactly one report.
        CDVLink* link = Keep(c.make());
        ASSERT_NE(link, nullptr);
        EXPECT_NE(dynamic_cast<CDVLinkRotPos*>(link), nullptr);
        ExpectPlace({0, 0, 0}, link);
        EXPECT_EQ(parts.Reports(), std::vector<std::string>{c.report});
    }
}

TEST_F(GameScriptCreatorsTest, LinksStandWhereTheyPoint) {
    CDVCharacter& hero = Character("Hero");
    // The character's position and heading feed only the LinkCharacterPosition check; the bone
    // link takes its place from the bone node.
    hero.pos = D3DXVECTOR3(10, 20, 5);
    hero.heading = 0.5f;
    hero.boneRoot = new CBoneRootNode;
    hero.boneRoot->SetName("model");
    root->AddChild(hero.boneRoot);
    // The node's full name is "Bip01 Head", yet the script asks for "Head" below and the link is
    // still found. The bone root sits at the origin, so the link stands at the node's own
    // translation (1, 2, 60).
    Node("Bip01 Head", {1, 2, 60}, hero.boneRoot);
    Node("torch", {7, 8, 9}, root);
    parts.Reports();

    game->state = kGameFight;  // the arena's scene
    // "torch" hangs directly under the arena root with no other transform, so the link stands at
    // (7, 8, 9).
    CDVLink* node = Keep(Run<CDVLink*>("Node", std::string("torch")));
    EXPECT_NE(dynamic_cast<CDVLinkSceneNode*>(node), nullptr);
    ExpectPlace({7, 8, 9}, node);

    CDVLink* bone = Keep(Run<CDVLink*>("Bone", &hero, std::string("Head")));
    EXPECT_NE(dynamic_cast<CDVLinkCharacterBone*>(bone), nullptr);
    ExpectPlace({1, 2, 60}, bone);

    // The link takes the character's x and y and adds the height, scaled by kInches, to z: (10,
    // 20, 64.055).
    CDVLink* at = Keep(Run<CDVLink*>("At", &hero, 1.5f));
    ExpectPlace({10, 20, 5 + 1.5f * kInches}, at);
    // The character's heading of 0.5 goes in as the roll, a turn about z. The quaternion is then
    // about (0, 0, 0.2474, 0.9689), so only z and w are compared.
    D3DXQUATERNION expected;
    D3DXQuaternionRotationYawPitchRoll(&expected, 0, 0, 0.5f);
    const D3DXQUATERNION rotation = at->GetRotation();
    EXPECT_FLOAT_EQ(expected.z, rotation.z);
    EXPECT_FLOAT_EQ(expected.w, rotation.w);
    // Valid inputs must not report anything.
    EXPECT_TRUE(parts.Reports().empty());
}

// Each creator leaves its action among the created ones under the id it gave.
TEST_F(GameScriptCreatorsTest, ScriptsCreateEachKindOfAction) {
    // The conversation is made directly so that CAConv and CAConv2 have a valid one to wrap.
    CDVCharacter& hero = Character("Hero");
    CDVConv* conv = CreateConv("talk", kConvContextGame, {});
    struct TCase {
        const char* name;
        std::function<int32_t()> make;
        const char* typeName;
        std::function<void(CAction&)> check;
    };
    // Each call allocates a new link, so Lightning and the two Drain functions always receive two
    // different links.
    auto link = []() -> CDVLink* { return new CDVLinkRotPos(); };
    // CAAnimation is not given a blend by the script and must default to 0.2. The others take
    // theirs from the call: 0.5 and 0.3. CADrain without a texture gets "pruzky.bmp", while
    // CADrainWithTexture keeps "s.bmp".
    const std::vector<TCase> cases = {
        {"CAAnimation", [&] { return Run<int32_t>("Anim", &hero); }, "char-anim",
         [](CAction& a) { EXPECT_FLOAT_EQ(0.2f, static_cast<CActionAnimation&>(a).GetBlend()); }},
        {"CAAnimationBlended", [&] { return Run<int32_t>("Blended", &hero); }, "char-anim",
         [](CAction& a) { EXPECT_FLOAT_EQ(0.5f, static_cast<CActionAnimation&>(a).GetBlend()); }},
        {"CALocatedAnimation", [&] { return Run<int32_t>("Located", &hero); }, "char-anim-located",
         [](CAction& a) { EXPECT_FLOAT_EQ(0.3f, static_cast<CActionLocatedAnimation&>(a).GetBlend()); }},
        {"CAPlaySound", [&] { return Run<int32_t>("Sound"); }, "play-sample",
         [](CAction& a) {
             EXPECT_FALSE(static_cast<CActionPlaySample&>(a).Is3D());
             EXPECT_EQ(2, static_cast<CActionPlaySample&>(a).GetVolumeMultiplier());
         }},
        {"CAScript", [&] { return Run<int32_t>("Script"); }, "script",
         [&](CAction& a) {
             EXPECT_EQ("Hit", static_cast<CActionScript&>(a).GetFunctionName());
             EXPECT_EQ(program, static_cast<CActionScript&>(a).GetProgram()) << "the calling program";
         }},
        {"CreateActionRTAnimation", [&] { return Run<int32_t>("RT"); }, "rtanimation",
         [](CAction& a) {
             EXPECT_EQ(2, static_cast<CActionRTAnimation&>(a).GetAnimId());
             EXPECT_EQ("intro", static_cast<CActionRTAnimation&>(a).GetMusicName());
         }},
        {"CAParticles", [&] { return Run<int32_t>("Particles", link()); }, "particles", nullptr},
        {"CALightning", [&] { return Run<int32_t>("Lightning", link(), link()); }, "spell-lightning", nullptr},
        {"CADrain", [&] { return Run<int32_t>("Drain", link(), link()); }, "spell-stripes",
         [](CAction& a) { EXPECT_EQ("pruzky.bmp", static_cast<CActionStripes&>(a).GetTexture()); }},
        {"CADrainWithTexture", [&] { return Run<int32_t>("DrainT", link(), link()); }, "spell-stripes",
         [](CAction& a) { EXPECT_EQ("s.bmp", static_cast<CActionStripes&>(a).GetTexture()); }},
        {"CAConv", [&] { return Run<int32_t>("Conv", conv); }, "conversation-action", nullptr},
        {"CAConv2", [&] { return Run<int32_t>("Conv2", conv); }, "conversation-action",
         [](CAction& a) { EXPECT_EQ(4, static_cast<CActionConversation&>(a).GetStartNode()); }},
    };
    // Each creator must add exactly one action to the created list, under the id it returns.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = CountCreatedActions();
        const int32_t id = c.make();
        EXPECT_EQ(before + 1, CountCreatedActions());
        // Taking the action removes it from the created list and destroys it at the end of the
        // iteration, so before + 1 stays correct for the next case.
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(id, action->id);
        EXPECT_STREQ(c.typeName, action->GetTypeName());
        if (c.check) c.check(*action);
    }
}

// The script action, created by CAScript("Hit", 3), is the one that runs once it is on a timeline.
TEST_F(GameScriptCreatorsTest, ACreatedScriptActionRunsWhenScheduled) {
    coretest::TestScenar scenar;
    const int32_t id = Run<int32_t>("Script");
    // Scheduling at time 0 moves the action from the created list onto the scenario's timeline.
    scenar.AddAction(id, 0.0f);
    EXPECT_EQ(0u, CountCreatedActions()) << "the timeline took it";
    // Advancing 0.5 passes the action's start, so it calls Hit(3) in the program that created it
    // and hits goes from 0 to 3.
    scenar.GetTimeline().Update(0.5);
    int32_t hits = 0;
    GetVirtualMachine()->RInvoke(program, program->FindFunction("Hits"), &hits, ombric::CArgsImpl0());
    // Checks the script-side counter, read through Hits(), not the id the action was created
    // under.
    EXPECT_EQ(3, hits);
    scenar.GetTimeline().Erase();
}

TEST_F(GameScriptCreatorsTest, CreatorsRefuseWhatTheyCannotUse) {
    // shared is given to Keep only after the cases run, so during them it has no owner and
    // Lightning can object only to getting it twice. owned is kept first, so it already belongs to
    // the test.
    CDVLinkRotPos* shared = new CDVLinkRotPos();
    CDVLinkRotPos* owned = new CDVLinkRotPos();
    Keep(owned);
    struct TCase {
        const char* name;
        std::function<std::string()> call;
        std::string error;
    };
    // Each refusal must throw CRuntimeError whose text contains the expected message and must
    // leave the created list unchanged. CARiver fails because no "river.tnd" scene exists in the
    // test folder.
    const std::vector<TCase> cases = {
        {"CAAnimation", [&] { return Error("Anim", static_cast<CDVCharacter*>(nullptr)); },
         "Priradzuješ animáciu 'walk.ani' postave, ktorá je NULL."},
        {"CALocatedAnimation", [&] { return Error("Located", static_cast<CDVCharacter*>(nullptr)); },
         "Priradzuješ located animáciu 'sit.ani' postave, ktorá je NULL."},
        {"CAScript", [&] { return Error("NoArgs"); },
         "CreateActionScript error: chybaju argumenty na vytvorenie akcie!"},
        {"CAScript", [&] { return Error("NotAName"); },
         "CreateActionScript error: Prvy argument musi byt meno funkcie!"},
        {"CAConv", [&] { return Error("Conv", static_cast<CDVConv*>(nullptr)); },
         "CAConv: Cannot create action from NULL conversation."},
        {"CAConv2", [&] { return Error("Conv2", static_cast<CDVConv*>(nullptr)); },
         "CAConv: Cannot create action from NULL conversation."},
        {"the same link twice",
         [&] { return Error("Lightning", static_cast<CDVLink*>(shared), static_cast<CDVLink*>(shared)); },
         "CALightning: the origin and the target are the same link."},
        {"CARiver without its scene", [&] { return Error("River"); }, "River scene \"river.tnd\" has 0 children"},
        {"a link of another effect", [&] { return Error("Particles", static_cast<CDVLink*>(owned)); },
         "CAParticles: the link already belongs to another effect."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = CountCreatedActions();
        // find is used because what() wraps the message. If nothing was thrown, Error returns "",
        // the search gives npos and the check fails.
        EXPECT_NE(std::string::npos, c.call().find(c.error));
        EXPECT_EQ(before, CountCreatedActions());
    }
    Keep(shared);
}

// The current zone and location as the world's doubles give them.
class ContextZone : public gametest::NullZone {
public:
    // Fixed ids that the zone and location conversations must copy as their context names.
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneId() const override { return "Z_SQUARE"; }
};
// Only the id is given; the rest comes from NullLocation.
class ContextLocation : public gametest::NullLocation {
public:
    std::string GetLocationId() const override { return "L_VILLAGE"; }
};

TEST_F(GameScriptCreatorsTest, ConversationsTakeTheirContext) {
    ContextZone zone;
    ContextLocation location;
    game->world.zone = &zone;
    game->world.location = &location;
    struct TCase {
        const char* function;
        int32_t kind;
        const char* context;
    };
    // Game and map conversations get an empty context name. Location and zone conversations take
    // the ids of the current location and zone.
    for (const TCase& c : std::vector<TCase>{{"GameConv", kConvContextGame, ""},
                                             {"LocConv", kConvContextLocation, "L_VILLAGE"},
                                             {"ZoneConv", kConvContextZone, "Z_SQUARE"},
                                             {"MapConv", kConvContextMap, ""}}) {
        SCOPED_TRACE(c.function);
        CDVConv* conv = Run<CDVConv*>(c.function, std::string(c.function));
        ASSERT_NE(conv, nullptr);
        EXPECT_EQ(c.function, conv->GetName());
        EXPECT_EQ(c.kind, conv->GetContextType());
        EXPECT_EQ(c.context, conv->GetContextName());
        // Each conversation is registered under its name, so FindConv returns the same object.
        EXPECT_EQ(conv, FindConv(c.function));
    }
    // zone and location are locals that die with the test, so the world's pointers are cleared
    // before TearDown destroys the game.
    game->world.zone = nullptr;
    game->world.location = nullptr;
}

TEST_F(GameScriptCreatorsTest, AConversationNameMayRepeatWithALogLine) {
    CDVConv* first = Run<CDVConv*>("GameConv", std::string("talk"));
    ASSERT_NE(first, nullptr);
    // The same name is accepted a second time in a different context. A log line notes the repeat,
    // and FindConv keeps returning the first conversation.
    CDVConv* second = Run<CDVConv*>("MapConv", std::string("talk"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "both are kept";
    EXPECT_EQ(first, FindConv("talk")) << "the first of the name";
    EXPECT_NE(std::string::npos, parts.LogText().find("rozhovor talk uz existuje.")) << parts.LogText();
    EXPECT_EQ(nullptr, FindConv("other"));
}

// CreateInventoryObject("CHEST", 3) stores the object in game->inventoryObjects and returns a
// pointer to that stored object.
TEST_F(GameScriptCreatorsTest, InventoryObjectsAreKeptByTheGame) {
    auto* inventory = Run<CDVInventoryObject*>("Inventory");
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ("CHEST", inventory->id);
    EXPECT_EQ(3, inventory->level);
    ASSERT_EQ(1u, game->inventoryObjects.size());
    EXPECT_EQ(inventory, game->inventoryObjects[0].get());
}

// The template is found by its id "SWORD". The menu entry points at the template's own icon, not a
// copy, which is why the icon addresses are compared.
TEST_F(GameScriptCreatorsTest, ReceivedItemsShowTheTemplatesIconWithTheNumber) {
    auto sword = std::make_unique<CDVItem>();
    sword->id = "SWORD";
    sword->name = "Meč";
    CDVItem* item = sword.get();
    game->itemTemplates["SWORD"] = std::move(sword);
    // A new pop-up, the game's from now on.
    auto fresh = [&] {
        // Each case gets a new received-items screen, so Current() shows only the entry that case
        // added. The returned menu pointer stays valid while the game holds the screen.
        auto made = std::make_unique<CReceivedItemsScreen>();
        CDVReceivedItemsMenu* menu = &made->Window();
        game->screens.Set(kScreenReceivedItems, std::move(made));
        return menu;
    };
    struct TCase {
        std::function<void()> call;
        bool gained;
        int count;
        std::vector<std::string> console;
    };
    // A gain writes "MENU_GAINEDITEM" and the item's name to the console; a loss writes nothing.
    // Without a number the count is 0. A negative number counts by its size, so -3 gives 3.
    const std::vector<TCase> cases = {
        {[&] { Run<int32_t>("Gained", std::string("SWORD")); }, true, 0, {"MENU_GAINEDITEM Meč"}},
        {[&] { Run<int32_t>("GainedN", std::string("SWORD"), -3); }, true, 3, {"MENU_GAINEDITEM Meč"}},
        {[&] { Run<int32_t>("Lost", std::string("SWORD")); }, false, 0, {}},
        {[&] { Run<int32_t>("LostN", std::string("SWORD"), 5); }, false, 5, {}},
    };
    // Routes the game's console text into parts.console, where each case reads and empties it.
    game->console = ScreenParts().MakeConsole();
    for (const TCase& c : cases) {
        CDVReceivedItemsMenu* menu = fresh();
        c.call();
        ASSERT_NE(menu->Current(), nullptr);
        EXPECT_EQ(&item->icon, menu->Current()->icon);
        EXPECT_EQ(c.gained, menu->Current()->gained);
        EXPECT_EQ(c.count, menu->Current()->count);
        EXPECT_EQ(c.console, std::exchange(parts.console, {}));
    }
    // An id with no template adds no entry and writes nothing to the console; it only logs a line
    // naming the id.
    CDVReceivedItemsMenu* menu = fresh();
    Run<int32_t>("GainedN", std::string("AXE"), 2);
    EXPECT_EQ(menu->Current(), nullptr);
    EXPECT_TRUE(parts.console.empty());
    EXPECT_NE(std::string::npos, parts.LogText().find("item with id AXE not found!")) << parts.LogText();
}

}  // namespace

// The game's script class has every method scripts call on "game", whichever
// folder registers it.
TEST_F(GameScriptCreatorsTest, TheGameClassHasEveryMethod) {
    // Names scripts call on "game". With the real classes of the folders above the core bound,
    // every name must resolve as a method of the game's class.
    const char* const kMethods[] = {
        "GetAction",
        "Fight",
        "Map",
        "PlayFullScreenVideo",
        "Fighting",
        "MsgBox",
        "MsgBoxNum",
        "MsgBoxNum2",
        "AcceptKeys",
        "AcceptKeysInConversation",
        "SetAcceptKeysImage",
        "SetDefaultAcceptKeysImage",
        "GetTime",
        "GetDVCharacter",
        "GetString",
        "AutoSave",
        "SetLocation",
        "SetZone",
        "AddCharacterToZone",
        "AddCharacterToZoneInternal",
        "RemoveCharacterFromZone",
        "GetCharacterNPCFromZone",
        "Sleep",
        "PartyClear",
        "PartyAddMember",
        "PartyIsMember",
        "PartyDelMember",
        "PartyGetCount",
        "PartyGetMemberIndex",
        "PartyGetMember",
        "RegisterPerk",
        "GetPerkPrice1",
        "GetPerkPrice2",
        "Rand",
        "RandFloat",
        "RandFloat1",
        "RandFloat2",
        "Sin",
        "Cos",
        "Tan",
        "ASin",
        "ACos",
        "ATan",
        "ATan2",
        "FAbs",
        "Sqrt",
        "FTrunc2",
        "CreateZoneConv",
        "CreateLocationConv",
        "CreateGameConv",
        "CreateMapConv",
        "CAConv",
        "CAConv2",
        "LoadShopMenu",
        "CreateInventoryObject",
        "CloseInventory",
        "ShowConsoleText",
        "ShowConsoleTextId",
        "AddItemToReceivedMenu",
        "AddItemToRemovedMenu",
        "AddItemToReceivedMenuWithNumber",
        "AddItemToRemovedMenuWithNumber",
        "LinkAP",
        "LinkNode",
        "Link3DSpell",
        "LinkCharacterBone",
        "LinkCharacterPosition",
        "CADummy",
        "CALocatedAnimation",
        "CAAnimation",
        "CAAnimationBlended",
        "CAParticles",
        "CreateActionRTAnimation",
        "CALightning",
        "CADrain",
        "CADrainWithTexture",
        "CAScript",
        "CreateQuest",
        "CARiver",
        "GameOver",
        "GameFinished",
        "PlayCredits",
        "StopMusic",
        "CAPlaySound",
        "CAPlayMusic",
        "PlayMusic",
        "EnableVideo",
        "DisableVideo",
        "IsPressedKeyUp",
        "IsPressedKeyDown",
        "IsPressedKeyLeft",
        "IsPressedKeyRight",
        "IsPressedKeyAction",
        "IsPressedKeyCancel",
        "EnableMapFights",
        "CompareNoCase",
        "AnimateMaterialColor",
        "CreateColorGradient",
        "AddToTutorial",
        "ShowTutorial",
        "ShowInGameMessage",
        "FadeOut",
        "FadeIn",
        "LoadGameFromScript",
        "SetMapToMapOffset",
    };
    // The index of CDVGame's script class, used for every lookup in the registry.
    const int32_t index = ombric::ClassData<CDVGame>().index;
    for (const char* method : kMethods) EXPECT_NE(nullptr, ombric::CClassRegistry::FindMethod(index, method)) << method;
    // "difficulty" must be registered as a property, not a method.
    EXPECT_NE(nullptr, ombric::CClassRegistry::FindProperty(index, "difficulty"));
}
