/*
 * Tests the particle node types: sparks, snow, haste, and script-driven particles. Each test
 * builds a node through its factory, adds particles at a fixed birth time and advances them with
 * MoveParticles, which returns how many particles died in that step. It then checks positions,
 * colours, sizes and lifetimes against worked values. Property values are scaled by kInch into
 * world units, so a radius of 0.5 becomes 0.5 * kInch. Every test seeds the shared gRandom
 * generator, so the random starts and directions repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "tests/support/TestAssembly.h"
#include "CoreFixture.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/akcie/ParticleSparks.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/ScriptHost.h"
#include "Game/akcie/ParticleTypes.h"
#include "Game/world/Link.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/SubtractiveRandom.h"

namespace {

constexpr float kInch = 39.37008f;
// Birth time shared by every particle, so each check time is this value plus the particle's age.
constexpr float kBirth = 100;

class ParticleTypesTest : public ::testing::Test {
protected:
    // A fixed seed makes the random spreads checked below repeat from run to run; TearDown reseeds
    // with -1 so later tests do not inherit this sequence.
    void SetUp() override { gRandom.Seed(7); }
    void TearDown() override { gRandom.Seed(-1); }

    template <class Node>
    static std::unique_ptr<Node> Built(CParticleNode* node, uint32_t capacity = 64) {
        EXPECT_NE(nullptr, node);
        std::unique_ptr<Node> out(static_cast<Node*>(node));
        out->SetMaxParticles(capacity);
        return out;
    }
};

// Builds a property map from name/value pairs, storing each value as a float.
prop_map Props(std::initializer_list<std::pair<const char*, double>> values) {
    prop_map m;
    for (const auto& [k, v] : values) m[k] = float(v);
    return m;
}

// ---- sparks

TEST_F(ParticleTypesTest, SparksDefaultsAreWhiteQuadsFadingOverASecond) {
    auto node = Built<CParticleNodeSparks>(CreateSparksNode(nullptr));
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 10, 20, 30);
    node->SetTmMat(&at);
    auto* p = node->AddParticle(kBirth);
    ASSERT_NE(nullptr, p);
    auto* d = node->GetDynamics();
    // A zero step at birth time evaluates the particle without ageing it, so size, colour and
    // position reflect the defaults and the emitter's translation.
    node->MoveParticles(kBirth, 0);
    EXPECT_FLOAT_EQ(0.2f * kInch, d->Size(*p));
    EXPECT_EQ(0xFFFFFFFFu, d->Colour(*p));
    EXPECT_NEAR(10, p->position.x, 1e-4f);
    EXPECT_NEAR(30, p->position.z, 1e-4f);
    node->MoveParticles(kBirth + 0.5f, 0.5f);
    EXPECT_EQ(0x80808080u, d->Colour(*p)) << "all four channels fade together";
    // At exactly its one-second life the spark is still counted alive; only the step past that
    // removes it.
    EXPECT_EQ(0, node->MoveParticles(kBirth + 1.0f, 0.5f));
    EXPECT_EQ(1, node->MoveParticles(kBirth + 1.01f, 0.01f)) << "dead after its life";
}

TEST_F(ParticleTypesTest, SparksMoveInTheirBoxWithVelocityAndAcceleration) {
    const prop_map props = Props({{"radius", 0.5},
                                  {"velocityX", 1},
                                  {"velocityRandomZ", 2},
                                  {"accelerationZ", -4},
                                  {"life", 10},
                                  {"color", double(0x40FF8000)}});
    // Runs once in world space and once in local space; in world space the start box is offset by
    // the emitter's 1000-unit translation, so that offset is removed before checking the box
    // bounds.
    for (bool local : {false, true}) {
        auto node = Built<CParticleNodeSparks>(CreateSparksNode(&props));
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, 1000, 0, 0);
        node->SetTmMat(&at);
        node->LocalSpaceTransform(local);
        for (int i = 0; i < 20; ++i) {
            auto* p = node->AddParticle(kBirth);
            const D3DXVECTOR3 box = p->start - D3DXVECTOR3(local ? 0.0f : 1000.0f, 0, 0);
            EXPECT_LE(std::fabs(box.x), 0.5f * kInch) << local;
            EXPECT_LE(std::fabs(box.y), 0.5f * kInch) << local;
            EXPECT_LE(std::fabs(box.z), 0.5f * kInch) << local;
            EXPECT_FLOAT_EQ(kInch, p->velocity.x);
            EXPECT_EQ(0, p->velocity.y);
            EXPECT_LE(std::fabs(p->velocity.z), 2 * kInch);
        }
        node->MoveParticles(kBirth + 2, 0);
        const CParticleSparks& p = node->Record(0);
        // Expected position is start + v·t + a·t²/2; at t = 2 the acceleration term is a·4/2 =
        // a·2, which is what is added here.
        const D3DXVECTOR3 want = p.start + p.velocity * 2 + D3DXVECTOR3(0, 0, -4 * kInch) * 2;
        EXPECT_NEAR(want.x, p.position.x, 1e-2f);
        EXPECT_NEAR(want.z, p.position.z, 1e-2f);
        // 0.8 of colour 0x40FF8000 left at age 2 of 10.
        EXPECT_EQ(0x33CC6600u, node->GetDynamics()->Colour(p));
    }
}

// ---- snow

TEST_F(ParticleTypesTest, SnowStartsOnTheRimAndFallsThreeToFiveMetresASecond) {
    // Values of 1, 0 and -3 are all stored as an attracting value of 1, as the check below shows,
    // and each gives flakes on a circle of radius kInch.
    for (double attracting : {1.0, 0.0, -3.0}) {
        const prop_map props = Props({{"attracting", attracting}});
        auto node = Built<CParticleNodeSnow>(CreateSnowNode(&props, -500));
        EXPECT_EQ(1, node->GetCreator()->attracting) << attracting;
        for (int i = 0; i < 30; ++i) {
            auto* p = node->AddParticle(kBirth);
            EXPECT_NEAR(kInch, std::hypot(p->start.x, p->start.y), 1e-3f) << attracting;
            EXPECT_FLOAT_EQ(2 * kInch, p->start.z);
            EXPECT_GE(-p->fallSpeed, 3 * kInch * 0.9999f);
            EXPECT_LE(-p->fallSpeed, 5 * kInch * 1.0001f);
            // A deathAge of -1 marks a flake that has not yet landed, so it has no melt deadline.
            EXPECT_EQ(-1, p->deathAge);
        }
    }
    // With an attracting value above 1, start points fall inside the rim; at least one of 30
    // flakes must land within half the radius.
    const prop_map pulled = Props({{"attracting", 4}});
    auto node = Built<CParticleNodeSnow>(CreateSnowNode(&pulled, 0));
    float nearest = kInch;
    for (int i = 0; i < 30; ++i) {
        auto* p = node->AddParticle(kBirth);
        nearest = std::min(nearest, std::hypot(p->start.x, p->start.y));
    }
    EXPECT_LT(nearest, 0.5f * kInch) << "larger values pull flakes toward the axis";
}

TEST_F(ParticleTypesTest, LandedFlakeLiesAtItsStartUntilMelted) {
    const prop_map props = Props({{"speed", -1}, {"speedVariance", 0}, {"height", 1}, {"meltingTime", 2}});
    auto node = Built<CParticleNodeSnow>(CreateSnowNode(&props, 0));
    // Without a gradient the colour comes from the flake's intensity, which lets the melt fade be
    // read from the alpha byte.
    node->GetDynamics()->gradient = nullptr;
    auto* p = node->AddParticle(kBirth);
    // With zero variance the fall speed is exact; from a height of kInch at 2 * kInch per second,
    // the flake reaches the ground at 0.5 s.
    ASSERT_FLOAT_EQ(-2 * kInch, p->fallSpeed);
    node->MoveParticles(kBirth + 0.25f, 0);
    EXPECT_GT(std::hypot(p->position.x - p->start.x, p->position.y - p->start.y), 1) << "wiggles while falling";
    node->MoveParticles(kBirth + 0.6f, 0);  // lands at 0.5 s
    EXPECT_EQ(0, p->position.z);
    // Landing is recorded at the step that finds the flake down, 0.6 s rather than 0.5 s. deathAge
    // is that time plus the 2 s melting time.
    EXPECT_NEAR(0.6f, p->landingAge, 1e-4f);
    EXPECT_NEAR(2.6f, p->deathAge, 1e-4f);
    EXPECT_EQ(p->start.x, p->position.x);
    EXPECT_EQ(p->start.y, p->position.y);
    node->MoveParticles(kBirth + 1.6f, 0);
    EXPECT_EQ(p->start.x, p->position.x) << "no wiggle once landed";
    // At age 1.6, one of the two melt seconds has passed, so alpha should be about half of 255
    // times the intensity.
    const uint32_t half = node->GetDynamics()->Colour(*p) >> 24;
    EXPECT_NEAR(255 * p->intensity / 2, float(half), 1.0f) << "melting fades the intensity";
    EXPECT_EQ(0, node->MoveParticles(kBirth + 2.6f, 0));
    EXPECT_EQ(1, node->MoveParticles(kBirth + 2.7f, 0));
}

// ---- haste

struct Skeleton {
    // Two bones joined end to end: 10 units up the z axis, then 30 units along x, for a total
    // length of 40.
    Skeleton() {
        root = new CSceneNode;
        for (const auto& [from, to] : {std::pair{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10)},
                                       std::pair{D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(30, 0, 10)}}) {
            auto* bone = new CBoneNode;
            bone->parentJoint = from;
            bone->joint = to;
            root->AddChild(bone);
        }
    }
    // Frees the root and the bones attached to it.
    ~Skeleton() { root->DeleteTree(); }
    CSceneNode* root;
};

TEST_F(ParticleTypesTest, BoneSamplerSpreadsPointsOverTheTotalLength) {
    Skeleton s;
    CBoneSampler sampler;
    sampler.Collect(s.root);
    ASSERT_EQ(2u, sampler.bones.size());
    EXPECT_FLOAT_EQ(40, sampler.bones.back().total);
    struct Case {
        float t;
        D3DXVECTOR3 at;
    };
    // Each t is a fraction of the total length 40. For example, 0.625 gives distance 25, which is
    // 15 units into the second bone, at (15, 0, 10).
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{0.125f, {0, 0, 5}}, Case{0.25f, {0, 0, 10}},
                          Case{0.625f, {15, 0, 10}}, Case{0.999f, {29.96f, 0, 10}}}) {
        D3DXVECTOR3 p;
        ASSERT_TRUE(sampler.Point(c.t, p)) << c.t;
        EXPECT_NEAR(c.at.x, p.x, 1e-3f) << c.t;
        EXPECT_NEAR(c.at.z, p.z, 1e-3f) << c.t;
    }
    // A sampler with no bones cannot produce a point, so Point reports failure.
    CBoneSampler none;
    none.Collect(nullptr);
    D3DXVECTOR3 p;
    EXPECT_FALSE(none.Point(0.5f, p));
}

TEST_F(ParticleTypesTest, HasteNeedsACharacterBoneLink) {
    CDVLinkRotPos fixed;
    // A missing link, or a link that is not attached to a character's bones, yields no haste node
    // from either factory path.
    EXPECT_EQ(nullptr, CreateHasteNode(nullptr, nullptr));
    EXPECT_EQ(nullptr, CreateHasteNode(nullptr, &fixed));
    TParticleTypeSetup setup;
    setup.link = &fixed;
    EXPECT_EQ(nullptr, CreateParticleNodeOfType(particleHaste, setup));
}

TEST_F(ParticleTypesTest, HasteDirections) {
    Skeleton s;
    auto* c = new CParticleCreatorHaste;
    c->sampler.Collect(s.root);
    c->speed = 10;
    c->life = 1;
    auto node = Built<CParticleNodeHaste>(new CParticleNodeHaste(c, new CParticleDynamicsHaste, 0));
    D3DXMATRIX turned;
    D3DXMatrixRotationZ(&turned, std::numbers::pi_v<float> / 2);
    s.root->SetTmMat(&turned);
    c->boneRoot = CSceneNode::HandleOf(s.root);
    // Relative mode rotates the configured direction (0, -10, 0) by the root's 90° turn about z,
    // giving (10, 0, 0).
    auto* r = node->AddParticle(kBirth);
    EXPECT_NEAR(10, r->velocity[0], 1e-4f) << "relative: turned with the bone root";
    EXPECT_NEAR(0, r->velocity[1], 1e-4f);
    c->relative = false;
    auto* p = node->AddParticle(kBirth);
    EXPECT_FLOAT_EQ(-10, p->velocity[1]) << "the configured direction";
    EXPECT_FLOAT_EQ(0, p->start.y) << "a point on a bone";
    // Random directions keep the speed of 10 but are not the configured direction.
    c->randomDirection = true;
    for (int i = 0; i < 5; ++i) {
        p = node->AddParticle(kBirth);
        EXPECT_NEAR(10,
                    std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                              p->velocity[2] * p->velocity[2]),
                    1e-3f);
        EXPECT_NE(-10, p->velocity[1]);
    }
    node->MoveParticles(kBirth + 0.5f, 0);
    // Record 1 is the non-relative particle; after 0.5 s at -10 along y it has moved 5 units down
    // y.
    const CParticleHaste& q = node->Record(1);
    EXPECT_NEAR(q.start.y - 5, q.position.y, 1e-4f);
    // All seven particles added above (one relative, one fixed, five random) die together at age
    // 1.
    EXPECT_EQ(7, node->MoveParticles(kBirth + 1, 0)) << "dead at the end of its life";
}

TEST_F(ParticleTypesTest, TypeNumbersBuildTheirNodes) {
    TParticleTypeSetup setup;
    // Each listed type number builds a node from a default setup, and numbers outside the range
    // give null.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        std::unique_ptr<CParticleNode> node(CreateParticleNodeOfType(type, setup));
        EXPECT_NE(nullptr, node) << type;
    }
    for (int type : {-1, 12}) EXPECT_EQ(nullptr, CreateParticleNodeOfType(type, setup)) << type;
}

// ---- scriptable particles

class ScriptableParticleTest : public coretest::CoreTest {
protected:
    // The program's parts bind the particles' script classes.
    CTestAssembly assembly;

    void SetUp() override {
        CoreTest::SetUp();
        // Big sets size 0.5 and normalises velocity (3, 4) to length 1, giving (0.6, 0.8). It also
        // keeps a script reference to the particle so that Kill can later mark it for death
        // through that reference.
        program = Compile("Particles.sc",
                          "CParticleScriptable kept;\n"
                          "void Big(CParticleScriptable p) { p.size = 0.5; p.vx = 3; p.vy = 4; p.NormalizeVelocity(1); "
                          "p.kamikadze = -5; kept = p; }\n"
                          "void Turn(CParticleScriptable3D p) { p.n2x = 1; p.n2y = 0; p.life = 2; }\n"
                          "void Hack(CParticleScriptable p) { p.hackX = 7; p.hackY = 8; p.hackZ = 9; }\n"
                          "void Kill() { kept.kamikadze = -1; }\n"
                          "void Bad(CParticleScriptable p) { CParticleScriptable none; none.size = 1; }\n");
        gRandom.Seed(3);
    }
    void TearDown() override {
        CoreTest::TearDown();
        // Unbinds both particle script classes after the core teardown, so a later test does not
        // see bindings from this program.
        BindScriptClass(kClassParticleScriptable, nullptr, nullptr);
        BindScriptClass(kClassParticleScriptable3D, nullptr, nullptr);
    }
    template <class Node>
    std::unique_ptr<Node> Make(CParticleNode* built) {
        std::unique_ptr<Node> node(static_cast<Node*>(built));
        node->SetMaxParticles(8);
        node->GetDynamics()->gradient = &gradient;
        return node;
    }
    // A null function name leaves out the "function" entry, which gives a node with no script.
    static prop_map With(const char* function, std::initializer_list<std::pair<const char*, double>> values = {}) {
        prop_map m = Props(values);
        if (function) m["function"] = function;
        return m;
    }

    ombric::CProgram* program = nullptr;
    CDVColorGradient gradient;
};

TEST_F(ScriptableParticleTest, DefaultsWithoutAFunction) {
    const prop_map props = With("Missing");
    auto node = Make<CParticleNodeScriptable>(CreateScriptableNode(&props, program));
    // An unknown function name leaves the creator without a function, so particles use default
    // values.
    EXPECT_EQ(nullptr, node->GetCreator()->function);
    gradient.Add(0, 0xFF000000u)->Add(1, 0xFFFFFFFFu);
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 5, 6, 7);
    node->SetTmMat(&at);
    auto* p = node->AddParticle(kBirth);
    auto* q = node->AddParticle(kBirth);
    // Each new particle takes the next value of a counter, starting at 0.
    EXPECT_EQ(0, p->counter);
    EXPECT_EQ(1, q->counter);
    node->MoveParticles(kBirth + 0.5f, 0);
    auto* d = node->GetDynamics();
    EXPECT_FLOAT_EQ(0.1f * kInch, d->Size(*p));
    EXPECT_NEAR(5, p->position.x, 1e-4f);
    EXPECT_NEAR(7, p->position.z, 1e-4f);
    // With the default life of 1, half a second in reads the gradient at 0.5; both particles then
    // die at age 1.
    EXPECT_EQ(gradient.Get(0.5f), d->Colour(*p)) << "the gradient at age / life";
    EXPECT_NE(gradient.Get(0), d->Colour(*p));
    EXPECT_EQ(2, node->MoveParticles(kBirth + 1, 0));
    EXPECT_FALSE(node->Is3DQuad());
}

TEST_F(ScriptableParticleTest, FunctionValuesPlusEmitterValuesInWorldUnits) {
    const prop_map props = With("Big", {{"size", 0.1}, {"vz", 1}, {"posx", 2}, {"life", 1}, {"rot", 0.5}});
    auto node = Make<CParticleNodeScriptable>(CreateScriptableNode(&props, program));
    ASSERT_NE(nullptr, node->GetCreator()->function);
    auto* p = node->AddParticle(kBirth);
    // Script and emitter values add up: size 0.5 + 0.1 and vz 0 + 1, each scaled by kInch.
    EXPECT_NEAR(0.6f * kInch, p->size, 1e-3f);
    EXPECT_NEAR(0.6f * kInch, p->vx, 1e-3f);
    EXPECT_NEAR(0.8f * kInch, p->vy, 1e-3f);
    EXPECT_NEAR(kInch, p->vz, 1e-3f);
    EXPECT_NEAR(2 * kInch, p->origin[0], 1e-3f);
    EXPECT_FLOAT_EQ(2, p->life);
    EXPECT_FLOAT_EQ(0.5f, p->rot);
    EXPECT_EQ(0, p->kamikadze) << "the function's value is overwritten";
    EXPECT_EQ(0, node->MoveParticles(kBirth + 1, 0));
    // After one second the x position is the emitter's origin, 2 * kInch, plus vx times 1 s.
    EXPECT_NEAR(2 * kInch + 0.6f * kInch, p->position.x, 1e-3f);
    Call(program, "Kill");
    // Setting kamikadze negative through the reference the script kept removes the particle on the
    // next step.
    EXPECT_EQ(1, node->MoveParticles(kBirth + 1.1f, 0)) << "killed through a kept reference";
}

TEST_F(ScriptableParticleTest, GrowShrinkAndTurns) {
    const prop_map props = With(nullptr, {{"growFor", 0.2}, {"reduceFor", 1}, {"life", 4}});
    auto node = Make<CParticleNodeScriptable>(CreateScriptableNode(&props, program));
    auto* p = node->AddParticle(kBirth);
    // One rotation; the cases below show the angle growing linearly as 2π · age / 5.
    p->rotCount = 1;
    auto* d = node->GetDynamics();
    struct Case {
        float age, size, angle;
    };
    const float full = 0.1f * kInch, turn = 2 * std::numbers::pi_v<float>;
    // Size grows from 0 to full over 0.2 s, then shrinks to 0 over the next 1 s. For example, age
    // 0.7 is halfway through the shrink, so the size is full / 2.
    for (const Case& c :
         {Case{0.1f, full / 2, turn * 0.1f / 5}, Case{0.2f, full, turn * 0.2f / 5},
          Case{0.7f, full / 2, turn * 0.7f / 5}, Case{1.2f, 0, turn * 1.2f / 5}, Case{3, 0, turn * 3 / 5}}) {
        // Setting the dynamics time directly evaluates Size and Angle at an age without moving the
        // particle.
        d->time = kBirth + c.age;
        EXPECT_NEAR(c.size, d->Size(*p), 1e-3f) << c.age;
        EXPECT_NEAR(c.angle, d->Angle(*p), 1e-3f) << c.age;
    }
}

TEST_F(ScriptableParticleTest, WithoutAutomaticMovementTheScriptPlacesIt) {
    const prop_map props = With("Hack", {{"autoMovement", 0}});
    auto node = Make<CParticleNodeScriptable>(CreateScriptableNode(&props, program));
    auto* p = node->AddParticle(kBirth);
    // With autoMovement off, age never kills the particle and the position comes from the script's
    // hack values.
    EXPECT_EQ(0, node->MoveParticles(kBirth + 100, 0)) << "never dies of age";
    EXPECT_EQ(D3DXVECTOR3(7, 8, 9), p->position);
}

TEST_F(ScriptableParticleTest, ThreeDQuadTurnsBetweenItsNormals) {
    const prop_map props = With("Turn");
    auto node = Make<CParticleNodeScriptable3D>(CreateScriptable3DNode(&props, program));
    EXPECT_TRUE(node->Is3DQuad());
    auto* p = node->AddParticle(kBirth);
    // The normal turns from (0, -1, 0) to (1, 0, 0), a quarter turn of π/2, spread over the life
    // of 2 s that Turn sets, giving π/4 per second.
    EXPECT_NEAR(std::numbers::pi_v<float> / 4, p->angularSpeed, 1e-4f);
    node->MoveParticles(kBirth + 1, 0);
    // After 1 s the normal is halfway between the two, at (√0.5, -√0.5, 0), and both quad axes
    // stay perpendicular to it.
    EXPECT_NEAR(std::sqrt(0.5f), p->normal.x, 1e-4f);
    EXPECT_NEAR(-std::sqrt(0.5f), p->normal.y, 1e-4f);
    EXPECT_NEAR(0, D3DXVec3Dot(&p->axis1, &p->normal), 1e-4f);
    EXPECT_NEAR(0, D3DXVec3Dot(&p->axis2, &p->normal), 1e-4f);
    const prop_map still = With(nullptr);
    auto same = Make<CParticleNodeScriptable3D>(CreateScriptable3DNode(&still, program));
    auto* s = same->AddParticle(kBirth);
    // With no function there is no second normal, so the quad does not turn and keeps the normal
    // (0, -1, 0).
    EXPECT_EQ(0, s->angularSpeed);
    same->MoveParticles(kBirth + 0.5f, 0);
    EXPECT_EQ(D3DXVECTOR3(0, -1, 0), s->normal);
}

TEST_F(ScriptableParticleTest, ScriptErrorDropsTheParticle) {
    const prop_map props = With("Bad");
    auto node = Make<CParticleNodeScriptable>(CreateScriptableNode(&props, program));
    ASSERT_NE(nullptr, node->GetCreator()->function);
    auto* p = node->AddParticle(kBirth);
    ASSERT_NE(nullptr, p);
    // A script error during creation leaves a negative kamikadze, so the particle is removed on
    // the first step, even at age 0.
    EXPECT_GT(0, p->kamikadze);
    EXPECT_EQ(1, node->MoveParticles(kBirth, 0));
}

}  // namespace
