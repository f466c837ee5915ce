/*
 * Tests the spell effect actions (stripes, lightning, gravity, drain, heal, insect swarms and the
 * river) by driving them through their updates the way the timeline does. The fixture builds a
 * test world for them: the engine on stub material files and solid textures, a scene root of its
 * own, a game with characters added per test, the clock at kNow and a seeded generator. Each test
 * calls Start once and then Step at later times. It checks where the action's nodes hang in the
 * scene, when finishTime is set, and that everything is freed with the action. Round-trip tests
 * save a state, restore it through the registered creator and require an identical dump.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EffectRootDoubles.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/EffectDrain.h"
#include "Game/akcie/EffectGravity.h"
#include "Game/akcie/EffectLightning.h"
#include "Game/akcie/EffectRings.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/EffectStripes.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/MaterialTestSupport.h"
#include "tests/support/TestAssembly.h"
#include "tools/meshdata/MeshData.h"

namespace {

// The clock every test starts from; SetUp sets the engine time to it, and finish times are checked
// as kNow plus a duration, e.g. a 3 s stripe ends at 53.
constexpr double kNow = 50;

// Turns a state map into one text line per entry: key, the variant's type number, then its string
// value. Two saved states can then be compared whole by one EXPECT_EQ, a mismatch prints the
// differing lines, and a value saved as another type fails even if it prints the same.
std::string Dump(const prop_map& state) {
    std::string out;
    for (const auto& [key, value] : state)
        out += key + "=" + std::to_string(int(value.vt)) + ":" + value.ToString() + "\n";
    return out;
}

// A fixed link at the given point with the identity quaternion, used as the origin and target ends
// of beams.
std::unique_ptr<CDVLink> At(float x, float y, float z) {
    return std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(x, y, z), D3DXQUATERNION(0, 0, 0, 1));
}

// Runs an action's update at t as the timeline does.
void Step(CAction& action, double t) {
    // The engine clock is set to t before the update, so the action and any node reading the clock
    // see the same time.
    ei.SetTimeBack(t);
    action.Update(t);
    // Cleared after the update so that only the update made by Start counts as the first.
    action.firstUpdate = false;
}

// Start time and first-update flag must be set before the first update runs. Actions that build
// their nodes, hang them or fix finishTime in that update rely on this order.
void Start(CAction& action, double t) {
    action.startTime = t;
    action.hasStart = true;
    action.firstUpdate = true;
    Step(action, t);
}

using akcietest::ArenaFight;
using akcietest::EffectMap;

// The engine on the null device with the effects' files, a main root of the
// test's own (the game's scene root in the world), a bare game of the
// program's parts with the characters the tests add, the clock at kNow and a
// seeded generator.
class SpellEffectsTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // Materials and textures are written before StartEngine so they exist when the engine and
        // the effects look for them; every texture is a 4x4 solid white TGA under each name the
        // effects use.
        Write("default0.mtl", "pass {\n}\n");
        Write("particle.mtl", "pass {\n}\n");
        Write("diffuseTransparent.mtl", "pass {\n}\n");
        Write("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        for (const char* texture : {"pruzky.bmp", "other.bmp", "lightning.bmp", "lightning_glow.bmp",
                                    "healing_part.tga", "insect.dds", "drain.tga"})
            Write(texture, SolidTga(4, 4, 0xFFFFFFFFu));
        StartEngine();
        root = std::make_unique<CSceneNode>();
        // Effects that hang under the engine's root land under this fixture-owned node, which
        // TearDown empties.
        ei.engine->root = root.get();
        assembly = std::make_unique<CTestAssembly>();
        host = std::make_unique<CTestHost>();
        game = std::make_unique<CDVGame>();
        // A fixed seed makes the random particles and placements repeat from run to run.
        gRandom.Seed(7);
        ei.SetTimeBack(kNow);
    }
    void TearDown() override {
        // The engine's root is unhooked first. Then each child left under root is taken off and
        // its tree deleted; GetChild(0) is asked again each time because removal shifts the next
        // child to the front.
        ei.engine->root = nullptr;
        while (root->NumChildren() > 0) {
            CSceneNode* child = root->GetChild(0);
            child->BrakeLinkToParent();
            child->DeleteTree();
        }
        // The scene goes before the game, host and assembly, so nodes still pointing at characters
        // are deleted while those characters exist.
        root.reset();
        game.reset();
        host.reset();
        assembly.reset();
        gRandom.Seed(-1);
        CNodeLoader::DeleteThis();
        MaterialFixture::TearDown();
        // Device and materials pointers are cleared after the fixture's own teardown, so the next
        // test does not start with them set.
        ei.pd3dDevice = nullptr;
        ei.mats = nullptr;
    }

    // The game's list owns the character; the returned reference stays valid when the list grows,
    // because only the unique_ptr moves, until RemoveCharacter erases it.
    CDVCharacter& AddCharacter(const std::string& id, const D3DXVECTOR3& pos) {
        auto made = std::make_unique<CDVCharacter>();
        CDVCharacter& c = *made;
        c.id = id;
        c.pos = pos;
        game->characters.push_back(std::move(made));
        return c;
    }
    void RemoveCharacter(const std::string& id) {
        // Erases every character with that id and skips null entries; references to them dangle
        // afterwards.
        std::erase_if(game->characters, [&](const auto& c) { return c && c->GetCharacterId() == id; });
    }
    static std::unique_ptr<CAction> Restore(const std::string& type, const prop_map& state) {
        // Finds the creator registered under the type name and throws if there is none, so a
        // missing registration fails the test instead of calling through null.
        const TActionFromState* create = FindActionCreator(type);
        if (!create) throw std::runtime_error("no creator for " + type);
        return (*create)(state);
    }

    // Owned by the fixture; the nodes hung below it belong to the scene tree and are deleted in
    // TearDown.
    std::unique_ptr<CSceneNode> root;
    std::unique_ptr<CTestAssembly> assembly;
    std::unique_ptr<CTestHost> host;
    std::unique_ptr<CDVGame> game;
};

// ---- the spell effect actions

TEST_F(SpellEffectsTest, TimedEffectsHangTheirNodeBelowASeparatorForTheirDuration) {
    // Only the gravity case uses this character, as its target.
    CDVCharacter& target = AddCharacter("NPC", {0, 0, 0});
    struct Case {
        const char* what;
        float duration;
        std::function<std::unique_ptr<CAction>(float)> make;
        std::function<CSceneNode*(CAction&)> node;
    };
    // Each case builds its action from a duration and gets at its node. The zero-duration stripes
    // check that a length of 0 still gives a finish at kNow.
    const Case cases[] = {
        {"stripes", 3,
         [&](float d) {
             return std::make_unique<CActionStripes>(d, root.get(), At(0, 0, 0), At(50, 0, 0), 4, 0xFFFF0000,
                                                     0xFF0000FF, "");
         },
         [](CAction& a) { return static_cast<CActionStripes&>(a).GetNode(); }},
        {"lightning", 1.5f,
         [&](float d) {
             return std::make_unique<CActionLightning>(d, root.get(), At(0, 0, 0), At(0, 0, 80), 2, 10, 0.1f,
                                                       int(0xFF8080FFu));
         },
         [](CAction& a) { return static_cast<CActionLightning&>(a).GetNode(); }},
        {"gravity", 2, [&](float d) { return std::make_unique<CActionGravitySpell>(root.get(), &target, d, 3); },
         [](CAction& a) { return static_cast<CActionGravitySpell&>(a).GetNode(); }},
        {"zero stripes", 0,
         [&](float d) {
             return std::make_unique<CActionStripes>(d, root.get(), At(0, 0, 0), At(50, 0, 0), 1, 0, 0, "");
         },
         [](CAction& a) { return static_cast<CActionStripes&>(a).GetNode(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CAction> action = c.make(c.duration);
        CSceneNode* node = c.node(*action);
        ASSERT_NE(nullptr, node);
        // The node exists from construction, but nothing hangs it in the scene until the first
        // update.
        EXPECT_EQ(nullptr, node->parent) << "made out of the scene";
        Start(*action, kNow);
        ASSERT_NE(nullptr, node->parent);
        // The first update puts a separator node between the parent given and the effect's node.
        EXPECT_EQ("ODDELOVAC_NODE", node->parent->GetTypeInString());
        EXPECT_EQ(root.get(), node->parent->parent);
        EXPECT_TRUE(action->hasFinish);
        // finishTime is start plus duration, e.g. lightning at 50 + 1.5 = 51.5.
        EXPECT_DOUBLE_EQ(kNow + c.duration, action->finishTime);
        Step(*action, kNow + 0.5);
        // A later update leaves the finish where the first one put it.
        EXPECT_DOUBLE_EQ(kNow + c.duration, action->finishTime) << "set once";
        EXPECT_EQ(root.get(), node->parent->parent);
        action.reset();
        // Destroying the action takes both the separator and the node out of root, leaving it
        // empty for the next case.
        EXPECT_EQ(0u, root->NumChildren()) << "separator and node gone with the action";
    }
    auto stripes = std::make_unique<CActionStripes>(1, root.get(), At(0, 0, 0), At(1, 0, 0), 1, 0, 0, "");
    // An empty texture name falls back to pruzky.bmp.
    EXPECT_EQ("pruzky.bmp", stripes->GetTexture());
    auto gravity = std::make_unique<CActionGravitySpell>(root.get(), &target, 2, 3);
    // Gravity passes its mode (3) and duration (2) on to the node it makes.
    EXPECT_EQ(3, gravity->GetNode()->mode);
    EXPECT_FLOAT_EQ(2, gravity->GetNode()->duration);
}

// The lightning action owns its node. Whether it never started, hangs under its separator, or had
// that separator deleted with the holder's subtree, destroying it frees the node and leaves no
// separator.
TEST_F(SpellEffectsTest, AnOwnedNodeIsFreedOnceWhereverItHangs) {
    struct Case {
        const char* what;
        bool start;
        // What happens to the scene before the action goes.
        std::function<void(CSceneNode& holder)> meanwhile;
    };
    const Case cases[] = {
        {"never started", false, [](CSceneNode&) {}},
        {"under its separator", true, [](CSceneNode&) {}},
        {"its separator deleted with a foreign subtree", true,
         [](CSceneNode& holder) {
             holder.BrakeLinkToParent();
             holder.DeleteTree();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Owned by root's tree once added; the third case deletes it early.
        auto* holder = new CSceneNode;  // a character's model, say
        root->AddChild(holder);
        // Handles turn false when their node is deleted, so the checks below never touch freed
        // memory.
        CSceneNodeHandle holderHandle = holder->GetHandle();
        auto action = std::make_unique<CActionLightning>(1, holder, At(0, 0, 0), At(0, 0, 10), 1, 1, 0.1f, 0);
        CSceneNodeHandle node = action->GetNode()->GetHandle();
        if (c.start) Start(*action, kNow);
        CSceneNodeHandle separator = CSceneNode::HandleOf(action->GetOwner().Separator());
        // A separator exists only after the first update.
        EXPECT_EQ(c.start, bool(separator));
        c.meanwhile(*holder);
        // Deleting the holder's tree, with the separator in it, must leave the node alive for the
        // action to free.
        ASSERT_TRUE(node) << "the separator never frees the node";
        action.reset();
        EXPECT_FALSE(node);
        EXPECT_FALSE(separator);
        // The holder survives only in the first two cases; it must be empty and is deleted here.
        if (CSceneNode* left = holderHandle.Get()) {
            EXPECT_EQ(0u, left->NumChildren());
            left->BrakeLinkToParent();
            left->DeleteTree();
        }
    }
}

TEST_F(SpellEffectsTest, StripesAndLightningStatesRoundTrip) {
    struct Case {
        const char* type;
        std::function<std::unique_ptr<CAction>()> make;
        std::vector<std::string> keys;
    };
    // Each case lists some keys its saved state must hold, beside its creator's type name.
    const Case cases[] = {
        {"spell-stripes",
         [&] {
             return std::make_unique<CActionStripes>(3, root.get(), At(1, 2, 3), At(4, 5, 6), 7, int(0x80FF4020u),
                                                     int(0xFF00FF01u), "other.bmp");
         },
         {"col0", "col1", "duration", "multiplicity", "origin-pos-x", "target-pos-z", "texture"}},
        {"spell-lightning",
         [&] {
             return std::make_unique<CActionLightning>(3, root.get(), At(1, 2, 3), At(4, 5, 6), 3, 12, 0.25f,
                                                       int(0xFF8040C0u));
         },
         {"color", "duration", "frequency", "multiplicity", "origin-pos-x", "target-pos-z", "thickness"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<CAction> action = c.make();
        EXPECT_STREQ(c.type, action->GetTypeName());
        Start(*action, kNow);
        prop_map saved;
        ASSERT_TRUE(action->SaveState(kNow + 1, saved));
        for (const std::string& key : c.keys) EXPECT_TRUE(saved.Has(key)) << key;
        // Saved one second into a 3 s run, the duration kept is the 2 s remaining.
        EXPECT_DOUBLE_EQ(2.0, saved.Get("duration").ToDouble()) << "the time still to run";

        std::unique_ptr<CAction> restored = Restore(c.type, saved);
        // Saving at its new start time gives back the same remaining 2 s, so both dumps must
        // match.
        restored->startTime = kNow + 5;  // scheduled anew
        prop_map again;
        ASSERT_TRUE(restored->SaveState(kNow + 5, again));
        EXPECT_EQ(Dump(saved), Dump(again)) << "the rest of the time, whole again";
        Start(*restored, kNow + 5);
        // Started at kNow + 5 with 2 s left, it ends at kNow + 7.
        EXPECT_DOUBLE_EQ(kNow + 7, restored->finishTime);
    }
    // Colours to bytes and back; the texture's default.
    auto stripes = std::make_unique<CActionStripes>(1, root.get(), At(0, 0, 0), At(1, 0, 0), 2, int(0x80FF4020u),
                                                    int(0x00000033u), "");
    prop_map state;
    stripes->SaveState(kNow, state);
    // Colours are stored as signed 32-bit ints, so 0x80FF4020 comes back as a negative value and
    // 0x00000033 as 0x33.
    EXPECT_EQ(int32_t(0x80FF4020u), state.Get("col0").ToInt());
    EXPECT_EQ(0x33, state.Get("col1").ToInt());
    EXPECT_EQ(2, state.Get("multiplicity").ToInt());
    // Without a texture key, the restored stripes fall back to the default texture.
    state.erase("texture");
    auto restored = Restore("spell-stripes", state);
    EXPECT_EQ("pruzky.bmp", static_cast<CActionStripes&>(*restored).GetTexture());
}

TEST_F(SpellEffectsTest, VycucavacEndsInTheUpdateAfterItsNodeIsDone) {
    // The caster's position is the point the drain is built around.
    CDVCharacter& caster = AddCharacter("CASTER", {10, 20, 0});
    auto arena = std::make_unique<CSceneNode>();
    game->fight = std::make_unique<ArenaFight>(arena.get());

    // The parent comes from the test double for the arena root. The node is built in the first
    // update and, as checked below, hangs through a separator under the fight's arena node.
    CActionVycucavacSpell action(EffectArenaRoot(), caster, "drain.tga", 4, 4, 0, 15);
    EXPECT_EQ(nullptr, action.GetNode()) << "made in the first update";
    Start(action, kNow);
    CDVEffectVycucavac* node = action.GetNode();
    ASSERT_NE(nullptr, node);
    ASSERT_NE(nullptr, node->parent);
    EXPECT_EQ(arena.get(), node->parent->parent);
    EXPECT_FALSE(action.hasFinish);
    // Even 100 s in, the action stays open while its node runs; it has no fixed duration.
    for (double t : {kNow + 1, kNow + 100}) {
        Step(action, t);
        EXPECT_FALSE(action.hasFinish) << "as long as its node runs";
    }
    // The action finishes in the next update after its node reports kFinished, at that update's
    // time (kNow + 101).
    node->state = CDVEffectVycucavac::kFinished;
    Step(action, kNow + 101);
    EXPECT_TRUE(action.hasFinish);
    EXPECT_DOUBLE_EQ(kNow + 101, action.finishTime);

    // Nothing to play: the action ends in its first update.
    struct Case {
        const char* what;
        int32_t validStart, validEnd;
        bool removeCaster;
    };
    // A valid range with nothing to play and a caster removed before the first update both end the
    // action at its start.
    const Case cases[] = {{"no cell in the range", 20, 30, false}, {"caster gone", 0, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDVCharacter& other = AddCharacter("OTHER", {0, 0, 0});
        CActionVycucavacSpell empty(arena.get(), other, "drain.tga", 4, 4, c.validStart, c.validEnd);
        if (c.removeCaster) RemoveCharacter("OTHER");
        Start(empty, kNow);
        EXPECT_TRUE(empty.hasFinish);
        EXPECT_DOUBLE_EQ(kNow, empty.finishTime);
        if (!c.removeCaster) RemoveCharacter("OTHER");
    }
    // The makers refuse a null caster with CRuntimeError.
    EXPECT_THROW(CreateActionDrainSpell(nullptr, "drain.tga", 4, 4, 0, 15), CRuntimeError);
    EXPECT_THROW(CreateActionGravity(nullptr, 1, 0), CRuntimeError);
}

// ---- heal

TEST_F(SpellEffectsTest, HealHangsRingsAndParticlesForItsDuration) {
    // High enough that no particle reaches the ground.
    CDVCharacter& who = AddCharacter("HERO", {10, 20, 500});
    // A 2 s heal; rings and particles exist from construction but hang nowhere yet.
    CActionHealSpell heal(root.get(), who, 2);
    CDVEffectRings* rings = heal.GetRings();
    CHealParticleNode* particles = heal.GetParticles();
    ASSERT_NE(nullptr, rings);
    ASSERT_NE(nullptr, particles);
    // Five rings. Particles are capped at 1024, added one every 0.004 s, and drawn additively
    // (ONE, ONE).
    EXPECT_EQ(5, rings->Count());
    EXPECT_EQ(1024u, particles->GetMaxParticles());
    EXPECT_EQ(CParticleNode::regularAdd, particles->GetAutoAddType());
    EXPECT_FLOAT_EQ(0.004f, particles->GetAutoAddValue());
    EXPECT_EQ(D3DBLEND_ONE, particles->srcBlend);
    EXPECT_EQ(D3DBLEND_ONE, particles->destBlend);
    EXPECT_EQ(nullptr, rings->parent);

    Start(heal, kNow);
    // Unlike the timed beams, the heal puts no separator between its nodes and the parent.
    EXPECT_EQ(root.get(), rings->parent) << "directly under the parent";
    EXPECT_EQ(root.get(), particles->parent);
    EXPECT_DOUBLE_EQ(kNow, heal.GetStartTime());
    EXPECT_DOUBLE_EQ(kNow + 2, heal.finishTime);
    // Ring 0 starts at the character's position at start time.
    EXPECT_EQ(D3DXVECTOR3(10, 20, 500), rings->GetRingPosition(0)) << "the rings start now";

    // A second of emission: one particle every 4 ms, each falling from the
    // lowest ring within 0.7 m of the centre, none older than 0.8 s.
    for (int frame = 0; frame <= 50; ++frame) {
        // 51 frames 0.02 s apart span one second; each Preprocess emits and moves particles at
        // that time.
        ei.SetTimeBack(kNow + 0.02 * frame);
        ei.world = identityMatrix;
        particles->Preprocess();
    }
    // Particles live 0.8 s, so at one every 0.004 s about 0.8 / 0.004 = 200 are alive by the end.
    EXPECT_NEAR(0.8 / 0.004, double(particles->GetParticleNum()), 3);
    particles->ForEachLive([&](CParticleHealSpell& p) {
        // The 0.7 m radius is converted at 39.37008 units per metre, about 27.56 units around the
        // character's x and y.
        EXPECT_LE(std::hypot(p.startX - 10, p.startY - 20), 0.7f * 39.37008f + 1e-3f);
        EXPECT_GE(p.fallSpeed, 20);
        EXPECT_LT(p.fallSpeed, 140);
        EXPECT_LE(float(kNow + 1) - p.birthTime, 0.8f + 1e-3f);
        EXPECT_LE(p.position.z, p.startZ);
    });
}

TEST_F(SpellEffectsTest, HealParticlesFallAndDarkenWithAge) {
    // Checks the heal particle's fall and fading directly, with intensity 0.7.
    CParticleDynamicsHealSpell dynamics;
    dynamics.intensity = 0.7f;
    CParticleHealSpell p;
    p.birthTime = 10;
    p.startX = 1;
    p.startY = 2;
    p.startZ = 50;
    p.fallSpeed = 40;
    struct Case {
        float age;
        float z;
        bool alive;
        uint32_t grey;
    };
    // The age-0 grey is 0.7 × 255 ≈ 178. Grey falls by 1 − 1.25 × age and reaches 0 at 0.8 s,
    // where the particle dies.
    const float level = 0.7f * 255;
    // z is startZ − fallSpeed × age: at 0.4 s, 50 − 40 × 0.4 = 34; at 0.79 s, 50 − 31.6 = 18.4. z
    // keeps moving past death (17.6 at 0.81 s).
    const Case cases[] = {
        {0, 50, true, uint32_t(level)},
        {0.4f, 34, true, uint32_t(0.5f * level)},
        {0.79f, 18.4f, true, uint32_t((1 - 1.25f * 0.79f) * level)},
        {0.81f, 17.6f, false, 0},
        {1.2f, 2, false, 0},  // past its life
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        dynamics.time = 10 + c.age;
        // Move returns a negative value for a dead particle and a non-negative one while it lives.
        EXPECT_EQ(c.alive, dynamics.Move(p) >= 0);
        EXPECT_NEAR(c.z, p.position.z, 1e-3f);
        const uint32_t colour = dynamics.Colour(p);
        // Alpha is always 0 and red, green and blue carry the same grey.
        EXPECT_EQ(0u, colour >> 24) << "alpha 0";
        EXPECT_NEAR(double(c.grey), double(colour & 0xFF), 1.0);
        EXPECT_EQ(colour & 0xFF, (colour >> 8) & 0xFF);
        EXPECT_EQ(colour & 0xFF, (colour >> 16) & 0xFF);
    }
    // Starting at z 5 and falling 40 per second, it is at 5 − 8 = −3 after 0.2 s, below the
    // ground, so it dies early.
    p.startZ = 5;
    dynamics.time = 10.2f;  // below the ground
    EXPECT_LT(dynamics.Move(p), 0);

    // A heal of no time shows nothing and ends at once.
    CDVCharacter& who = AddCharacter("HERO", {0, 0, 0});
    // A zero-length heal finishes at its start and hangs nothing under root.
    CActionHealSpell none(root.get(), who, 0);
    Start(none, kNow);
    EXPECT_DOUBLE_EQ(kNow, none.finishTime);
    EXPECT_EQ(0u, root->NumChildren());
}

// ---- insects

TEST_F(SpellEffectsTest, SwarmPhasesSwitchAtWholeSeconds) {
    struct Case {
        float floating, attacking;
        double elapsed;
        int phase;
        bool floats;
    };
    // The phase is the whole seconds into the current float-plus-attack cycle. At 4 + 2, 6.2 s
    // wraps to 0.2 s, giving 0; at 2.5 + 2, 3.0 s gives phase 3, not below 2.5, so attacking. A
    // cycle of 0 + 0 stays at phase 0 without floating.
    const Case cases[] = {
        {4, 2, 0.0, 0, true}, {4, 2, 3.99, 3, true},   {4, 2, 4.0, 4, false},    {4, 2, 5.5, 5, false},
        {4, 2, 6.2, 0, true}, {2.5f, 2, 2.9, 2, true}, {2.5f, 2, 3.0, 3, false}, {0, 0, 7.3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floating << "+" << c.attacking << " at " << c.elapsed);
        const int phase = CActionInsects::Phase(c.elapsed, c.floating, c.attacking);
        EXPECT_EQ(c.phase, phase);
        EXPECT_EQ(c.floats, phase < c.floating);
    }
    // The wander direction has unit length at any time.
    for (double t : {0.0, 1.0, 2.5, 100.0}) {
        const D3DXVECTOR3 w = CActionInsects::Wander(t);
        EXPECT_NEAR(1.0f, D3DXVec3Length(&w), 1e-5f) << t;
    }
}

TEST_F(SpellEffectsTest, InsectsCircleTheirCentreAndKeepTheirColour) {
    CParticleCreatorInsects creator;
    // Both colours are red at half alpha, so each created insect's colour is fixed to that value.
    const float c0[4] = {1, 0, 0, 0.5f}, c1[4] = {1, 0, 0, 0.5f};
    std::copy(c0, c0 + 4, creator.colour0);
    std::copy(c1, c1 + 4, creator.colour1);
    CParticleDynamicsInsects dynamics;
    dynamics.scale = 2;
    dynamics.centre = {100, 0, 50};
    dynamics.step = 0.02f;
    dynamics.wander = CActionInsects::Wander(3);

    std::vector<CInsectParticle> swarm(20);
    for (CInsectParticle& p : swarm) {
        creator.Create(p, nullptr, 0);
        EXPECT_EQ(0x80FF0000u, p.colour) << "alpha kept in the record";
        // The record keeps alpha 0x80, while Colour forces alpha to 0xFF for drawing.
        EXPECT_EQ(0xFFFF0000u, dynamics.Colour(p)) << "drawn opaque through the mask";
        for (float v : {p.relative.x, p.relative.y, p.relative.z, p.velocity.x, p.velocity.y, p.velocity.z}) {
            // Created offsets and velocities have each component in [−5, 5).
            EXPECT_GE(v, -5);
            EXPECT_LT(v, 5);
        }
    }
    // An insect at the centre with no velocity checks that the move stays finite there.
    swarm[0].relative = {0, 0, 0};  // at the centre itself
    swarm[0].velocity = {0, 0, 0};
    // Ten seconds of moving: the insects keep near the shell, and are drawn
    // around the centre at the scale.
    for (int step = 0; step < 500; ++step)
        for (CInsectParticle& p : swarm) EXPECT_EQ(0, dynamics.Move(p));
    for (const CInsectParticle& p : swarm) {
        const float d = D3DXVec3Length(&p.relative);
        EXPECT_TRUE(std::isfinite(d));
        // Stays under 12 units from the centre after ten seconds.
        EXPECT_LT(d, 12.0f);
        // Drawn position is centre plus offset times the scale of 2, e.g. an offset of (1, 0, 0)
        // is drawn at (102, 0, 50).
        const D3DXVECTOR3 drawn = p.relative * 2 + D3DXVECTOR3(100, 0, 50);
        EXPECT_NEAR(drawn.x, p.position.x, 1e-3f);
        EXPECT_NEAR(drawn.z, p.position.z, 1e-3f);
    }
}

TEST_F(SpellEffectsTest, SwarmFillsAtOnceAndFollowsTheHead) {
    CDVCharacter& who = AddCharacter("NPC", {5, 5, 0});
    // The head is placed at (5, 5, 70) in world space so the swarm's centre can be checked against
    // it.
    auto* head = new CSceneNode;
    root->AddChild(head);
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 5, 5, 70);
    head->SetTmMat(&at);
    who.headNode = head;

    struct Case {
        float duration;
        double finish;
    };
    // A duration of −1 means endless, with finishTime DBL_MAX.
    for (const Case& c : {Case{6, kNow + 6}, Case{-1, DBL_MAX}}) {
        SCOPED_TRACE(c.duration);
        // Fields in order: duration, floating and attacking seconds, insect count, then further
        // parameters and two colours.
        CActionInsects swarm(who, {c.duration, 4, 2, 30, 1.5f, 3, 0xFF102030, 0xFF102030});
        CInsectParticleNode* node = swarm.GetNode();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(30u, node->GetMaxParticles());
        EXPECT_EQ(D3DBLEND_SRCALPHA, node->srcBlend);
        EXPECT_EQ(D3DBLEND_INVSRCALPHA, node->destBlend);
        Start(swarm, kNow);
        // The whole count (30) is created in the first update instead of building up over time.
        EXPECT_EQ(30u, node->GetParticleNum()) << "filled in the first update";
        ASSERT_NE(nullptr, node->parent);
        EXPECT_EQ(root.get(), node->parent->parent);
        EXPECT_DOUBLE_EQ(c.finish, swarm.finishTime);
        const CParticleDynamicsInsects& dynamics = *node->GetDynamics();
        // Floating phases use an outer radius of 4.
        EXPECT_FLOAT_EQ(4.0f, dynamics.outerRadius);
        Step(swarm, kNow + 4.5);
        // 4.5 s in is phase 4, not below the 4 floating seconds, so the swarm attacks with radii
        // 0.3 and 0.1.
        EXPECT_FLOAT_EQ(0.3f, dynamics.outerRadius) << "attacking";
        EXPECT_FLOAT_EQ(0.1f, dynamics.innerRadius);
        ei.world = identityMatrix;
        node->Preprocess();
        // Preprocess moves the centre to the head node's world position.
        EXPECT_EQ(D3DXVECTOR3(5, 5, 70), dynamics.centre) << "the head's place";
    }
    // Unhooked so the character holds no pointer to the head when TearDown deletes root's
    // children.
    who.headNode = nullptr;
}

TEST_F(SpellEffectsTest, SwarmStatesRoundTrip) {
    CDVCharacter& who = AddCharacter("NPC", {5, 5, 0});
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CActionInsects>()> make;
        // The duration expected in the saved state: what is left, or −1 when endless.
        double savedDuration;
    };
    const Case cases[] = {
        {"character, halfway",
         [&] {
             return std::make_unique<CActionInsects>(
                 who, CActionInsects::TSwarm{12, 4, 2, 40, 0.5f, 0.25f, 0xFF000001u, 0x80000002u});
         },
         6},
        {"place, endless",
         [&] {
             return std::make_unique<CActionInsects>(
                 D3DXVECTOR3(1, 2, 3), CActionInsects::TSwarm{-1, 4, 2, 10, 2, 1, 0x11223344u, 0x55667788u});
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CActionInsects> swarm = c.make();
        Start(*swarm, kNow);
        prop_map saved;
        ASSERT_TRUE(swarm->SaveState(kNow + 6, saved));
        // A 12 s swarm saved 6 s after start keeps 6; the endless one keeps −1.
        EXPECT_DOUBLE_EQ(c.savedDuration, saved.Get("duration").ToDouble());
        std::unique_ptr<CAction> restored = Restore("insects-fx", saved);
        restored->startTime = kNow + 100;  // scheduled anew
        prop_map again;
        ASSERT_TRUE(restored->SaveState(kNow + 100, again));
        EXPECT_EQ(Dump(saved), Dump(again));
        // Its phases start again from 0.
        Start(*restored, kNow + 100);
        // After restoring, the phases start again from 0, so the first update floats with the
        // outer radius of 4.
        EXPECT_FLOAT_EQ(4.0f, static_cast<CActionInsects&>(*restored).GetNode()->GetDynamics()->outerRadius);
    }
    prop_map state;
    CActionInsects(who, {1, 4, 2, 1, 1, 1, 0, 0}).SaveState(kNow, state);
    // A swarm on a character saves the character's id and no position.
    EXPECT_EQ("NPC", state.Get("character").ToString());
    EXPECT_FALSE(state.Has("pos-x"));
    // Restoring with an id that no character has throws a CRuntimeError that names the id.
    state["character"] = std::string("NOBODY");
    try {
        Restore("insects-fx", state);
        ADD_FAILURE() << "an unknown character restored";
    } catch (const CRuntimeError& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("NOBODY"));
    }
}

TEST_F(SpellEffectsTest, CharacterScriptMakesSwarmsThroughItsMaker) {
    CDVCharacter& who = AddCharacter("NPC", {5, 5, 0});
    struct Case {
        int32_t cycles;
        float duration;
    };
    // Whole cycles times (1.5 + 2.5) give the duration: 2 cycles make 8 s, 0 cycles make 0, and −3
    // makes the endless −1.
    for (const Case& c : {Case{-3, -1}, Case{2, 8}, Case{0, 0}}) {
        SCOPED_TRACE(c.cycles);
        const int32_t id = who.CAInsects(c.cycles, 1.5f, 2.5f, 40, 0.5f, 0.25f, 0xFF000001, 0x80000002);
        ASSERT_NE(0, id);
        // The script call returns a non-zero id; taking the action by that id hands it to the
        // test.
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        auto* swarm = dynamic_cast<CActionInsects*>(action.get());
        ASSERT_NE(nullptr, swarm);
        EXPECT_FLOAT_EQ(c.duration, swarm->GetSwarm().duration);
        EXPECT_EQ(&who, swarm->GetCharacter());
        EXPECT_EQ(0x80000002u, swarm->GetSwarm().colour1);
    }
    // A swarm at a point has no character, and this maker gives 4 floating and 2 attacking
    // seconds.
    const int32_t id = CreateActionInsectsAt({1, 2, 3}, 9, 5, 1, 1, 0, 0);
    std::unique_ptr<CAction> action = TakeCreatedAction(id);
    auto& swarm = dynamic_cast<CActionInsects&>(*action);
    EXPECT_FLOAT_EQ(4, swarm.GetSwarm().floating);
    EXPECT_FLOAT_EQ(2, swarm.GetSwarm().attacking);
    EXPECT_EQ(nullptr, swarm.GetCharacter());
}

// ---- river

// A mesh layer: a square with u and v from 0 to 1.
scenefile::TNodeRecord Layer(const std::string& name) {
    // Each vertex gives position, normal, u and v; u runs 0 to 1 along x over a 10 by 10 square
    // made of two triangles.
    const std::vector<meshdata::TMeshVertex> verts = {{{0, 0, 0}, {0, 0, 1}, 0, 0},
                                                      {{10, 0, 0}, {0, 0, 1}, 1, 0},
                                                      {{10, 10, 0}, {0, 0, 1}, 1, 1},
                                                      {{0, 10, 0}, {0, 0, 1}, 0, 1}};
    scenefile::TNodeRecord r;
    r.type = MESH_NODE;
    r.name = name;
    r.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, 0, 0, 4}});
    return r;
}

class RiverTest : public SpellEffectsTest {
protected:
    // A scene file of that many river layers.
    void WriteRiver(const std::string& name, int children) {
        // One material and a root named river, with each layer a mesh child.
        scenefile::TScene scene;
        scene.materials.resize(1);
        scene.root = scenefile::Node(0, "river");
        for (int i = 0; i < children; ++i) scene.root.children.push_back(Layer("layer" + std::to_string(i)));
        ASSERT_TRUE(scenefile::WriteFile(data / name, scenefile::SceneFile(scene)));
    }
    void SetUp() override {
        SpellEffectsTest::SetUp();
        // Every river test gets a three-layer and a one-layer file.
        WriteRiver("river3.tnd", 3);
        WriteRiver("river1.tnd", 1);
        Index();
    }
    // Reads the u of vertex 1, which starts at 1; a missing layer gives −100 so every closeness
    // check on it fails.
    static float U(CDVEffectRiver* layer) { return layer ? layer->verts[1].u : -100; }
};

TEST_F(RiverTest, LayersScrollByTheirSpeedsEachFrame) {
    struct Case {
        int32_t layers;
        unsigned long children;
        bool thirdScrolls;
    };
    // Asked for 2 layers, the action keeps 2 children. Asked for 3, all three scroll. Asked for 1,
    // the three-layer file stays whole but its third layer does not move.
    const Case cases[] = {{2, 2, false}, {3, 3, true}, {1, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        CActionRiver river("river3.tnd", c.layers, {0.5f, 0}, {0.25f, 0}, {1, 0});
        CSceneNode* scene = river.GetScene();
        ASSERT_NE(nullptr, scene);
        EXPECT_EQ(c.children, scene->NumChildren());
        for (unsigned long i = 0; i < scene->NumChildren(); ++i)
            EXPECT_EQ("DORNVALE_RIVER_NODE", scene->GetChild(i)->GetTypeInString());
        Start(river, kNow);
        // With no map state, the scene hangs directly under the engine's root.
        EXPECT_EQ(root.get(), scene->parent);
        EXPECT_FALSE(river.hasFinish) << "never ends by itself";
        for (double t : {kNow + 0.5, kNow + 1.0}) {  // two frames of half a second
            ei.SetTime(t);
            river.Update(t);
        }
        // u drops by speed times elapsed time: 0.5 × 1 s leaves 0.5, and 0.25 × 1 s leaves 0.75.
        EXPECT_NEAR(1 - 0.5f, U(river.GetLayer(0)), 1e-5f);
        EXPECT_NEAR(1 - 0.25f, U(river.GetLayer(1)), 1e-5f);
        if (c.children > 2) {
            // A third layer scrolling at 1 for one second reaches u 0; one that does not scroll
            // stays at 1.
            EXPECT_NEAR(c.thirdScrolls ? 0.0f : 1.0f, U(river.GetLayer(2)), 1e-5f);
        }
    }
    // After loading, the MESH_NODE loader is back to loading plain meshes.
    EXPECT_EQ(MESH_NODE, CNodeLoader::GetLoader(MESH_NODE)->GetType()) << "plain meshes again";
}

TEST_F(RiverTest, RiverStateRoundTripsAndItsSceneIsFreedOnce) {
    for (int32_t layers : {2, 3}) {
        SCOPED_TRACE(layers);
        auto river = std::make_unique<CActionRiver>("river3.tnd", layers, D3DXVECTOR2(0.5f, -1), D3DXVECTOR2(0.25f, 2),
                                                    D3DXVECTOR2(3, 4));
        Start(*river, kNow);
        prop_map saved;
        ASSERT_TRUE(river->SaveState(kNow + 10, saved));
        // The third layer's speeds are saved only when three layers are in use.
        EXPECT_EQ(layers > 2, saved.Has("speed3X"));
        EXPECT_EQ("river3.tnd", saved.Get("tndName").ToString());
        std::unique_ptr<CAction> restored = Restore("river-fx", saved);
        prop_map again;
        // Saved at kNow instead of kNow + 10, the dump must still match, so the river's state does
        // not depend on the time.
        restored->SaveState(kNow, again);
        EXPECT_EQ(Dump(saved), Dump(again));
        auto& restoredRiver = static_cast<CActionRiver&>(*restored);
        EXPECT_FLOAT_EQ(0.25f, restoredRiver.GetLayer(1)->uSpeed);
        EXPECT_FLOAT_EQ(2, restoredRiver.GetLayer(1)->vSpeed);

        // Destroying the river frees its scene and leaves root empty.
        CSceneNodeHandle scene = river->GetScene()->GetHandle();
        river.reset();
        EXPECT_FALSE(scene);
        EXPECT_EQ(0u, root->NumChildren());
    }
    // The scene deleted with its parent's tree before the action goes.
    auto* block = new CSceneNode;
    root->AddChild(block);
    // The river takes the engine's root at its first update, so it hangs under this block.
    ei.engine->root = block;
    {
        CActionRiver river("river3.tnd", 2, {1, 0}, {1, 0}, {0, 0});
        Start(river, kNow);
        // Root is restored before the block is deleted, so the engine never points at a freed
        // node.
        ei.engine->root = root.get();
        block->BrakeLinkToParent();
        block->DeleteTree();
        // After its parent's tree is deleted, the action no longer reports a scene, and a later
        // update has nothing to scroll.
        EXPECT_EQ(nullptr, river.GetScene());
        Step(river, kNow + 1);  // nothing left to scroll
    }
}

TEST_F(RiverTest, ScenesWithoutTwoLayersAreRefused) {
    // A file with one layer and a file that does not exist both throw a CRuntimeError naming the
    // file.
    for (const char* file : {"river1.tnd", "missing.tnd"}) {
        SCOPED_TRACE(file);
        try {
            CActionRiver river(file, 2, {0, 0}, {0, 0}, {0, 0});
            ADD_FAILURE() << "made";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(file));
        }
    }
}

TEST_F(RiverTest, OnTheWorldMapTheRiverHangsUnderTheMap) {
    auto map = std::make_unique<CSceneNode>();
    game->worldMap = std::make_unique<EffectMap>(map.get());
    // In the map state the scene hangs under the world map's node instead of the engine's root.
    game->state = kGameMap;
    {
        CActionRiver river("river3.tnd", 2, {0, 0}, {0, 0}, {0, 0});
        Start(river, kNow);
        EXPECT_EQ(map.get(), river.GetScene()->parent);
    }
    // Destroying the river takes its scene off the map.
    EXPECT_EQ(0u, map->NumChildren());
    // Puts the game back in the world state.
    game->state = kGameWorld;
}

}  // namespace
