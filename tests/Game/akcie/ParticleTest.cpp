/*
 * Tests the particle node template over test records, creators and dynamics, then the fixed
 * particle types built by CreateFixedParticleNode. A node's pool hands out records, either the
 * last one freed or the lowest slot never used. Preprocess emits particles by the emission
 * setting, and MoveParticles runs the dynamics over the live records and frees those whose Move
 * returns -1. Render builds one quad per live particle, sorted by depth, in a single draw. The
 * fixture sets engine time 100 and seeds the global generator with 5, so the fixed types' random
 * draws can be replayed from a CSubtractiveRandom given the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Game/akcie/ParticleEffects.h"
#include "Game/akcie/ParticleTemplates.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

constexpr float kInch = 39.37008f;
// Birth time used throughout, matching the engine time SetUp sets.
constexpr double kBirth = 100;

// A particle that dies when told to, or when older than the dynamics' life.
struct TestRecord : CParticle {
    int id = 0;
    bool kill = false;
};

struct TestRecord3D : TestRecord {
    // With the node's third constructor argument set to 1, these axes span the quad in place of
    // the camera's right and up.
    D3DXVECTOR3 axis1{0, 0, 0};
    D3DXVECTOR3 axis2{0, 0, 0};
};

template <class R>
struct CountingCreator {
    void Create(R& r, CParticleNode*, float birth) {
        r.birthTime = birth;
        r.position = {0, 0, 0};
        // Ids start at 1 and count every creation, re-births included, so created tells how many
        // records were ever made.
        r.id = ++created;
    }
    int created = 0;
};

template <class R>
struct LifeDynamics : CParticleDynamicsBase {
    // Move returns -1 to free the record when told to or once the age passes life; 0 keeps it.
    int Move(R& r) { return r.kill || time - r.birthTime > life ? -1 : 0; }
    float Size(const R&) const { return 1; }
    // The id sits in the low bits of an opaque colour, so drawn vertices show which record they
    // came from; id 1 draws as 0xFF000001.
    uint32_t Colour(const R& r) const { return 0xFF000000u | uint32_t(r.id); }
    float Angle(const R&) const { return 0; }
    // Counts dynamics passes, letting tests see whether a frame moved the node at all.
    void BeforeMove() { ++passes; }
    float life = 1e6f;
    int passes = 0;
};

using TestNode = CParticleNodeCD<TestRecord, CountingCreator<TestRecord>, LifeDynamics<TestRecord>>;
using TestNode3D = CParticleNodeCD<TestRecord3D, CountingCreator<TestRecord3D>, LifeDynamics<TestRecord3D>>;

class ParticleTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        StartEngine();
        // The descent camera is started before the first frame; the sorting and quad tests read
        // its axes.
        camera.Go();
        Frame(kBirth);
        gRandom.Seed(5);
    }
    void TearDown() override {
        gRandom.Seed(-1);
        MaterialFixture::TearDown();
    }
    // Engine time t with an empty render queue, as a frame starts.
    static void Frame(double t) {
        // Resetting the world matrix and both render counters lets each Preprocess's queueing be
        // counted from zero.
        ei.SetTimeBack(t);
        ei.world = identityMatrix;
        ei.renderObjNum = 0;
        ei.renderTransparentObjNum = 0;
    }
    static void Preprocess(CParticleNode& node, double t) {
        Frame(t);
        node.Preprocess();
    }

    CCameraDescent camera;
    LogCapture log;
};

std::vector<float> Births(TestNode& node) {
    std::vector<float> out;
    // Birth times come out in the order ForEachLive visits the live records.
    node.ForEachLive([&](TestRecord& r) { out.push_back(r.birthTime); });
    return out;
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// ---- the pool

TEST_F(ParticleTest, SlotsGoToTheLastFreedElseTheLowestUnused) {
    TestNode node;
    node.SetMaxParticles(4);
    // A fresh pool hands out slots 0, 1 and 2 in order.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(&node.Record(uint32_t(i)), node.AddParticle(kBirth));
    node.Record(0).kill = true;
    node.Record(1).kill = true;
    // Two records die, 0 first and then 1, so the free list holds 1 on top.
    EXPECT_EQ(2, node.MoveParticles(float(kBirth), 0));
    EXPECT_EQ(1u, node.GetParticleNum());
    EXPECT_EQ(&node.Record(1), node.AddParticle(kBirth));  // freed last
    EXPECT_EQ(&node.Record(0), node.AddParticle(kBirth));
    EXPECT_EQ(&node.Record(3), node.AddParticle(kBirth));  // never used
    EXPECT_FALSE(node.Record(1).kill) << "a handed-out record is made fresh";
    const std::string before = log.Text();
    // A full pool returns null and writes nothing to the log.
    EXPECT_EQ(nullptr, node.AddParticle(kBirth)) << "full";
    EXPECT_EQ(4u, node.GetParticleNum());
    EXPECT_EQ(before, log.Text()) << "a full pool drops particles silently";
}

TEST_F(ParticleTest, CapacityLimits) {
    struct Case {
        int32_t capacity;
        bool accepted;
    };
    // Only 0 to 65534 are accepted. A rejected capacity leaves the maximum at 0, not at the 2 set
    // just before.
    const Case cases[] = {{-1, false}, {0, true}, {3, true}, {65534, true}, {65535, false}, {1 << 20, false}};
    for (const Case& c : cases) {
        TestNode node;
        node.SetMaxParticles(2);
        EXPECT_EQ(c.accepted, node.SetCapacity(c.capacity)) << c.capacity;
        EXPECT_EQ(c.accepted ? uint32_t(c.capacity) : 0u, node.GetMaxParticles()) << c.capacity;
        // Capacity 0 is accepted but holds no particle.
        if (c.capacity > 0 && c.accepted) {
            EXPECT_NE(nullptr, node.AddParticle(kBirth)) << c.capacity;
        } else {
            EXPECT_EQ(nullptr, node.AddParticle(kBirth)) << c.capacity;
        }
        TestNode direct;
        // uint32_t(-1) is 4294967295, which is rejected like 65535.
        direct.SetMaxParticles(uint32_t(c.capacity));  // a negative count arrives huge
        EXPECT_EQ(c.accepted ? uint32_t(c.capacity) : 0u, direct.GetMaxParticles()) << c.capacity;
    }
}

TEST_F(ParticleTest, AddingWithoutPoolOrCreatorIsReported) {
    const std::string before = log.Text();
    TestNode empty;
    // Three cases return null: capacity 0 does so silently, while a capacity without a pool and a
    // node without a creator each log their own message.
    EXPECT_EQ(nullptr, empty.AddParticle(kBirth));
    EXPECT_EQ(before, log.Text()) << "capacity 0 holds nothing, without a report";

    TestNode unallocated;
    unallocated.maxParticles = 3;  // a capacity without a pool
    EXPECT_EQ(nullptr, unallocated.AddParticle(kBirth));
    EXPECT_NE(log.Text().find("Pridava sa partikel do emitera bez nastaveneho maximalneho poctu particlov."),
              std::string::npos);

    TestNode noCreator(nullptr, new LifeDynamics<TestRecord>, 0);
    noCreator.SetMaxParticles(3);
    EXPECT_EQ(nullptr, noCreator.AddParticle(kBirth));
    EXPECT_EQ(0u, noCreator.GetParticleNum());
    EXPECT_NE(log.Text().find("Pridava sa partikel do emitera bez creatora."), std::string::npos);
}

TEST_F(ParticleTest, FreeListRestartsAtSlotZeroOnceEmpty) {
    TestNode node;
    node.SetMaxParticles(3);
    node.AddParticle(kBirth);
    node.AddParticle(kBirth);
    node.Record(0).kill = true;
    Preprocess(node, kBirth + 0.1);
    node.Record(1).kill = true;
    Preprocess(node, kBirth + 0.2);  // freed 0, then 1: the list would hand out 1 first
    ASSERT_EQ(0u, node.GetParticleNum());
    EXPECT_EQ(0u, ei.renderTransparentObjNum) << "an empty node is not queued";
    // Once the count reaches 0, the pool restarts at slot 0 instead of taking the free list's top,
    // which here would be 1.
    EXPECT_EQ(&node.Record(0), node.AddParticle(kBirth + 0.2));
}

TEST_F(ParticleTest, ReplacingTheDeadKeepsTheCount) {
    TestNode node;
    node.SetMaxParticles(3);
    // Under replaceDead, a dying record is re-created in its slot during the move rather than
    // freed.
    node.ConfigureAutoAddValue(CParticleNode::replaceDead, 0);
    node.GetDynamics()->life = 1;
    // At time 100, a batch of 3 spaced 0.2 apart is born at 99.6, 99.8 and 100.
    node.AddParticleBatch(3, 0.2f);  // born 99.6, 99.8, 100
    // With life 1 at time 100.7, the ages are 1.1, 0.9 and 0.7, so only slot 0 dies. It is
    // replaced rather than counted, so the move reports 0 deaths.
    EXPECT_EQ(0, node.MoveParticles(100.7f, 0.7f));
    EXPECT_EQ(3u, node.GetParticleNum());
    EXPECT_EQ(4, node.GetCreator()->created) << "only the one born at 99.6 died";
    EXPECT_EQ(100.7f, node.Record(0).birthTime) << "re-born in its slot at the current time";
    EXPECT_EQ(4, node.Record(0).id);
}

// ---- emission

TEST_F(ParticleTest, RegularEmissionAddsEveryDueParticle) {
    TestNode node;
    node.SetMaxParticles(100);
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0.25f);
    struct Step {
        double time;
        std::vector<float> born;  // by this frame
    };
    // Particles are due every 0.25 s after the last emission. Each one is born at its own due
    // time, not at the frame's time, and only while that time is strictly before now.
    const Step steps[] = {
        {100.0, {100.0f}},                            // the first one is born now
        {100.1, {100.0f}},                            // none due
        {100.8, {100.0f, 100.25f, 100.5f, 100.75f}},  // several, each in its own past
        {101.0, {100.0f, 100.25f, 100.5f, 100.75f}},  // strictly before now
        {101.01, {100.0f, 100.25f, 100.5f, 100.75f, 101.0f}},
    };
    for (const Step& s : steps) {
        Preprocess(node, s.time);
        EXPECT_EQ(s.born, Births(node)) << s.time;
    }
}

TEST_F(ParticleTest, FullPoolSkipsDueParticlesAndTimesGoOn) {
    TestNode node;
    node.SetMaxParticles(2);
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0.25f);
    // At 100.8, three particles are due after 100.0, but only one slot is left. The skipped ones
    // still move the last emission on, up to 100.75.
    Preprocess(node, 100.0);
    Preprocess(node, 100.8);
    EXPECT_EQ(2u, node.GetParticleNum());
    EXPECT_DOUBLE_EQ(100.75, node.LastEmission());
    node.Record(0).kill = true;
    node.Record(1).kill = true;
    Preprocess(node, 100.9);  // both die after this frame's emission
    Preprocess(node, 101.1);
    EXPECT_EQ(std::vector<float>{101.0f}, Births(node)) << "continues from the last due time";
}

TEST_F(ParticleTest, EmissionEndsAtLargeTimesAndOddSteps) {
    TestNode node;
    node.SetMaxParticles(100);
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0.5f);
    // In double the due times still advance: from t0 to t0 + 2.2, particles are due at t0, +0.5,
    // +1, +1.5 and +2, which makes five.
    const double t0 = 3.0e7;  // a float cannot tell t0 + 0.5 from t0
    Preprocess(node, t0);
    Preprocess(node, t0 + 2.2);
    EXPECT_EQ(5u, node.GetParticleNum());
    EXPECT_DOUBLE_EQ(t0 + 2.0, node.LastEmission());

    // A zero, negative or NaN step emits nothing and returns instead of looping.
    for (float step : {0.0f, -1.0f, NAN}) {
        node.autoAddValue = step;  // past the configuration's check
        Preprocess(node, t0 + 10);
        EXPECT_EQ(5u, node.GetParticleNum()) << step;
    }
}

// ---- the frame

TEST_F(ParticleTest, DisabledNodeEmitsButNeitherMovesNorQueues) {
    TestNode node;
    node.SetMaxParticles(10);
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0.5f);
    node.Enable(false);
    Preprocess(node, 100);
    // While disabled, emission still runs at 100, 100.5 and 101.0, giving three particles, but the
    // dynamics never run and nothing is queued.
    Preprocess(node, 101.2);
    EXPECT_EQ(3u, node.GetParticleNum());
    EXPECT_EQ(0, node.GetDynamics()->passes);
    EXPECT_EQ(0u, ei.renderTransparentObjNum);
    node.Enable(true);
    // At 101.3 nothing is due (the next is 101.5), but enabling the node brings one dynamics pass
    // at the frame's time and one queue entry.
    Preprocess(node, 101.3);
    EXPECT_EQ(1, node.GetDynamics()->passes) << "the per-pass step runs before the move";
    EXPECT_EQ(101.3f, node.GetDynamics()->time);
    EXPECT_EQ(1u, ei.renderTransparentObjNum);
}

TEST_F(ParticleTest, EmptyDeleteOnEmptyNodeGoesInItsRenderPass) {
    CSceneNode root;
    auto* node = new TestNode;
    root.AddChild(node);
    node->SetMaxParticles(2);
    node->Create();
    node->AddParticle(kBirth);
    // Once empty, the node asks to be deleted while rendering. Only after Render(0) and
    // DeletePendingNodes is the handle empty and the root without children.
    node->DeleteOnEmpty();
    const CSceneNodeHandle handle = node->GetHandle();
    node->Record(0).kill = true;
    Preprocess(*node, 100.1);
    EXPECT_EQ(0u, node->GetParticleNum());
    EXPECT_EQ(0u, ei.renderTransparentObjNum) << "the frame its last particle died";
    Preprocess(*node, 100.2);
    EXPECT_EQ(1u, ei.renderTransparentObjNum) << "queued although empty";
    ASSERT_TRUE(handle) << "not removed in the preprocess pass";
    node->Render(0);
    ei.DeletePendingNodes();
    EXPECT_FALSE(handle);
    EXPECT_EQ(0u, root.NumChildren());
}

// ---- sorting and drawing

std::vector<D3DXVECTOR3> QuadCentres(const dv::d3d::DrawRecord& draw) {
    std::vector<D3DXVECTOR3> out;
    // Averages each run of four vertices; a trailing group of fewer than four is ignored.
    for (UINT q = 0; q + 3 < draw.VertexCount(); q += 4) {
        D3DXVECTOR3 sum(0, 0, 0);
        for (UINT i = q; i < q + 4; ++i) sum += draw.Vertex<TVertexPosColTex>(i).pos;
        out.push_back(sum * 0.25f);
    }
    return out;
}

TEST_F(ParticleTest, DrawsNearestFirstInWorldAndLocalSpace) {
    const D3DXVECTOR3 f = camera.GetF();
    const D3DXVECTOR3 r = camera.GetR();
    // Depths are measured along the camera's forward axis. Sorted in the nearest-first order, they
    // give -3, 0, 5, 10 when the sign is +1.
    const float depths[] = {5, -3, 10, 0};
    for (bool local : {false, true}) {
        TestNode node;
        node.SetMaxParticles(8);
        node.LocalSpaceTransform(local);
        // In local space the node turns its third axis onto the camera's right.
        D3DXMATRIX m;
        const D3DXVECTOR3 up = camera.GetU();
        D3DXMatrixRotationAxis(&m, &up, float(std::numbers::pi / 2));
        // The 1000 offset in x shows that world-space particles ignore the node's matrix, while
        // local-space ones are carried by it.
        m._41 = 1000;
        node.SetTmMat(&m);
        node.Create();
        for (float d : depths) node.AddParticle(kBirth)->position = local ? r * d : f * d;
        // the node's world matrix carries r onto the depth axis or its opposite
        D3DXVECTOR3 rotated;
        D3DXVec3TransformNormal(&rotated, &r, &m);
        // Turning 90 degrees about up carries right onto forward or its opposite, and the sign
        // records which, so local depths are compared the same way as world ones.
        const float sign = local ? D3DXVec3Dot(&rotated, &f) : 1.0f;
        ASSERT_NEAR(1.0f, std::fabs(sign), 1e-4f);

        std::vector<float> expected(std::begin(depths), std::end(depths));
        std::sort(expected.begin(), expected.end(), [&](float a, float b) { return a * sign < b * sign; });
        // Sorted(k).first holds each live particle's depth, in ascending order.
        ASSERT_EQ(4u, node.SortLive());
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(expected[k] * sign, node.Sorted(k).first, 1e-3f) << local << " " << k;

        Control()->ClearDraws();
        device->BeginScene();
        node.Render(1);
        // Pass 1 must draw nothing; pass 0 issues a single draw holding one quad per particle, in
        // sorted order.
        EXPECT_TRUE(Control()->Draws().empty()) << "pass 1 draws nothing";
        node.Render(0);
        device->EndScene();
        ASSERT_EQ(1u, Control()->Draws().size());
        const std::vector<D3DXVECTOR3> centres = QuadCentres(Control()->Draws().back());
        ASSERT_EQ(4u, centres.size());
        for (uint32_t k = 0; k < 4; ++k) {
            D3DXVECTOR3 at = local ? r * expected[k] : f * expected[k];
            if (local) D3DXVec3TransformCoord(&at, &at, &m);
            EXPECT_NEAR(at.x, centres[k].x, 1e-3f) << local << " " << k;
            EXPECT_NEAR(at.y, centres[k].y, 1e-3f) << local << " " << k;
            EXPECT_NEAR(at.z, centres[k].z, 1e-3f) << local << " " << k;
        }
    }
}

TEST_F(ParticleTest, ThreeDQuadsUseTheirOwnAxes) {
    for (int flag : {0, 1}) {
        // Flag 0 builds camera-facing quads from the camera's right and up; flag 1 uses each
        // record's own axes.
        TestNode3D node(new CountingCreator<TestRecord3D>, new LifeDynamics<TestRecord3D>, flag);
        node.SetMaxParticles(1);
        node.Create();
        TestRecord3D* p = node.AddParticle(kBirth);
        p->position = {1, 2, 3};
        p->axis1 = {0, 0, 2};
        p->axis2 = {3, 0, 0};
        Control()->ClearDraws();
        device->BeginScene();
        node.Render(0);
        device->EndScene();
        ASSERT_EQ(1u, Control()->Draws().size());
        const auto& draw = Control()->Draws().back();
        ASSERT_EQ(4u, draw.VertexCount());
        const TVertexPosColTex v[4] = {draw.Vertex<TVertexPosColTex>(0), draw.Vertex<TVertexPosColTex>(1),
                                       draw.Vertex<TVertexPosColTex>(2), draw.Vertex<TVertexPosColTex>(3)};
        // Size 1, angle 0: the first corner lies at pos + axisB + axisA.
        const D3DXVECTOR3 spanA = flag ? p->axis1 : camera.GetR();
        const D3DXVECTOR3 spanB = flag ? p->axis2 : camera.GetU();
        const D3DXVECTOR3 corner = p->position + spanA + spanB;
        EXPECT_NEAR(corner.x, v[0].pos.x, 1e-4f) << flag;
        EXPECT_NEAR(corner.y, v[0].pos.y, 1e-4f) << flag;
        EXPECT_NEAR(corner.z, v[0].pos.z, 1e-4f) << flag;
        // The record has id 1, so the colour is 0xFF000001. The first corner takes uv (1, 0) and
        // the third takes (0, 1).
        EXPECT_EQ(0xFF000001u, v[0].color);
        EXPECT_EQ(1.0f, v[0].u);
        EXPECT_EQ(0.0f, v[0].v);
        EXPECT_EQ(0.0f, v[2].u);
        EXPECT_EQ(1.0f, v[2].v);
    }
}

// ---- the fixed types

struct Drawn {
    D3DXVECTOR3 position;
    float size;
    uint32_t colour;
    float angle;
};

template <class Node>
Drawn DrawnOf(CParticleNode& base) {
    // Reads record 0 through the node's own dynamics, the same way the renderer would see it.
    auto& node = static_cast<Node&>(base);
    const auto& r = node.Record(0);
    auto* d = node.GetDynamics();
    return {r.position, d->Size(r), d->Colour(r), d->Angle(r)};
}

// Clamps to [0, 1] and rounds: 0.8 becomes 0.8 × 255 + 0.5 = 204.5, which truncates to 204.
uint32_t Byte(float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255 + 0.5f); }
// Packs the channels as alpha, red, green, blue from the high byte down.
uint32_t Rgba(float r, float g, float b, float a) { return Byte(a) << 24 | Byte(r) << 16 | Byte(g) << 8 | Byte(b); }
uint32_t Mix(const float (&a)[4], const float (&b)[4], float u) {
    float c[4];
    // Mixes each channel linearly: u = 0 gives a, u = 1 gives b.
    for (int i = 0; i < 4; ++i) c[i] = a[i] + u * (b[i] - a[i]);
    return Rgba(c[0], c[1], c[2], c[3]);
}

// One particle born at kBirth under the global generator seeded 5; expected
// values from its age and the generator's draws in order.
struct MotionCase {
    const char* name;
    std::function<std::unique_ptr<CParticleNode>()> make;
    std::function<Drawn(CParticleNode&)> drawn;
    std::function<Drawn(float age, const std::vector<float>& r)> expected;
    std::vector<float> ages;
    // MoveParticles at life + 0.01 must free the particle.
    float life;  // dead just after
};

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<MotionCase> MotionCases() {
    const D3DXVECTOR3 origin(10, 20, 30);
    const D3DXVECTOR3 at(5, 6, 7);
    // A capacity of 4, a translation to (5, 6, 7), and one particle born at kBirth, which takes
    // the node's matrix at its birth.
    auto placed = [at](CParticleNode* node) {
        node->SetMaxParticles(4);
        const D3DXMATRIX m = Translation(at.x, at.y, at.z);
        node->SetTmMat(&m);
        node->AddParticle(kBirth);
        return std::unique_ptr<CParticleNode>(node);
    };
    auto smoke = [origin](uint32_t sequence, uint32_t squared) {
        return [origin, sequence, squared](float a, const std::vector<float>& r) {
            // factor is the speed 2.5 plus a variance between -0.4 and +0.4 from draw 0; h is the
            // age over the life of 8.
            const float factor = 2.5f + (-0.4f + r[0] * 0.8f);
            const float h = a / 8, ang = 0.1f * float(sequence) + 5 * h;
            float x = 1.5f * (1 - h);
            // The alpha term folds above 1. At age 0.5, h = 0.0625 and x = 1.40625, which folds to
            // 0.1875, giving alpha 23.
            if (x > 1) x = 1 - 2 * (x - 1);
            const float k = 1 - std::fabs(std::sin(float(sequence)));
            return Drawn{origin + D3DXVECTOR3(10 * h * h * std::sin(ang), 10 * h * h * std::cos(ang),
                                              5 * std::sin(float(squared) + h) + kInch * h * h * factor),
                         (30 * h * h + 5) * k * k, uint32_t(x * 127.5f) << 24 | 0xFFFFFF,
                         0.375f * a + 0.15f * float(sequence)};
        };
    };
    auto makeSmoke = [origin](uint32_t sequence) {
        // The creator's next sequence is set before the particle is added, so that one particle
        // carries the chosen sequence.
        return [origin, sequence] {
            TFixedParticleSetup setup;
            setup.origin = origin;
            setup.speed = 2.5f;
            setup.speedVariance = 0.4f;
            auto* node = static_cast<CParticleNodeSmoke*>(CreateFixedParticleNode(particleSmoke, setup));
            node->GetCreator()->nextSequence = sequence;
            node->SetMaxParticles(4);
            node->AddParticle(kBirth);
            return std::unique_ptr<CParticleNode>(node);
        };
    };
    auto gridDirection = [](const std::vector<float>& r) {
        D3DXVECTOR3 d(2 * r[0] - 1, 2 * r[1] - 1, 0);
        // A unit direction in xy from draws 0 and 1; z is the cosine of the birth time.
        d /= std::sqrt(d.x * d.x + d.y * d.y);
        d.z = std::cos(float(kBirth));
        return d;
    };
    return {
        {"smoke", makeSmoke(3), DrawnOf<CParticleNodeSmoke>, smoke(3, 9), {0.5f, 3, 7.5f}, 8},
        {"smoke past sequence 65535",
         makeSmoke(70000),
         DrawnOf<CParticleNodeSmoke>,
         smoke(70000, 605032704u),  // 70000 squared wraps in 32 bits
         {1, 6},
         8},
        {"stone skin",
         [placed] {
             auto* node = new CParticleNodeStoneSkin;
             node->GetCreator()->nextSequence = 2;
             auto owned = placed(node);
             // Following its own handle makes the follow matrix the node's own translation.
             node->GetDynamics()->follow = node->GetHandle();
             return owned;
         },
         DrawnOf<CParticleNodeStoneSkin>,
         [at](float a, const std::vector<float>&) {
             const float d = a / 4;
             // With d = age / 4, the particle stays opaque below d = 0.1, then alpha falls as
             // (0.15 - d) × 5100. At age 0.45, d = 0.1125 and alpha is 191, reaching 0 at the life
             // of 0.6.
             return Drawn{at + D3DXVECTOR3(d * 120 * std::cos(2.0f), -5, 120 * d - 10), 10,
                          d < 0.1f ? 0xFF6E5434u : uint32_t((0.15f - d) * 5100) << 24 | 0x6E5434, 0};
         },
         {0.05f, 0.3f, 0.45f, 0.55f},
         0.6f},
        {"dust",
         [origin] {
             TFixedParticleSetup setup;
             setup.origin = origin;
             // The has-flags make the setup's speed, variance and radius replace the dust
             // defaults.
             setup.hasSpeed = setup.hasSpeedVariance = setup.hasRadius = true;
             setup.speed = 2;
             setup.speedVariance = 0.5f;
             setup.radius = 1;
             auto node = std::unique_ptr<CParticleNode>(CreateFixedParticleNode(particleDust, setup));
             node->SetMaxParticles(4);
             node->AddParticle(kBirth);
             return node;
         },
         DrawnOf<CParticleNodeDust>,
         [origin](float a, const std::vector<float>& r) {
             // The rise varies by ±50% through draw 0, draw 1 sets the angle of the start offset,
             // and draw 2 sets its distance.
             const float rise = 2 * kInch * (1 - 0.5f + 2 * 0.5f * r[0]);
             const float ang = 2 * kPi * r[1], dist = r[2] * kInch;
             const float x = 1 - a / 0.9f;
             // The cubic stays positive for x between 0 and 1. At age 0.1, x = 0.889, which gives
             // alpha 23.
             const float alpha = std::min(255.0f, 3 * x * (x - 1) * (x - 1.2f) * 255);
             return Drawn{origin + D3DXVECTOR3(dist * std::cos(ang), dist * std::sin(ang), 0.5f * rise * a * a),
                          (a * 0.9f + 0.15f) * kInch, uint32_t(alpha) << 24 | 0xF9E0AA, 42 * kPi / 32};
         },
         {0.1f, 0.4f, 0.85f},
         0.9f},
        {"meteor",
         [placed] { return placed(new CParticleNodeMeteor); },
         DrawnOf<CParticleNodeMeteor>,
         [at](float a, const std::vector<float>& r) {
             const float c = 3.937008f, v = 59.05512f;
             // Draws 0 to 2 offset the start by up to ±c on each axis, draws 3 to 5 set the
             // velocity within ±v, and draw 6 sets the size.
             const D3DXVECTOR3 start = at + D3DXVECTOR3(-c + 2 * c * r[0], -c + 2 * c * r[1], -c + 2 * c * r[2]);
             const D3DXVECTOR3 vel(-v + 2 * v * r[3], -v + 2 * v * r[4], -v + 2 * v * r[5]);
             static constexpr float k0[4] = {1, 1, 0, 0.8f}, k1[4] = {1, 0, 0, 0.8f}, k2[4] = {0, 0, 0, 0.6f},
                                    k3[4] = {0, 0, 0, 0};
             const float t = a / 0.43333337f;
             // The colour passes through four keys at 0, 0.5, 0.75 and 1 of the life. At age 0.15,
             // t = 0.346 and the green channel falls to about 78 between the first two keys.
             const uint32_t colour = t < 0.5f    ? Mix(k0, k1, 2 * t)
                                     : t < 0.75f ? Mix(k1, k2, 4 * (t - 0.5f))
                                                 : Mix(k2, k3, 4 * (t - 0.75f));
             return Drawn{start + vel * a, 15.748032f * (r[6] + 0.5f), colour, 0};
         },
         {0.05f, 0.15f, 0.3f, 0.4f},
         0.43333337f},
        {"meteor debris",
         [placed] { return placed(new CParticleNodeMeteorDebris); },
         DrawnOf<CParticleNodeMeteorDebris>,
         [at](float a, const std::vector<float>& r) {
             const float s = 137.79527f;
             // xy velocity lies within ±s, while z is upward only, from 0 to 196.85; the colour
             // fades linearly to 0 over 0.4 s.
             const D3DXVECTOR3 vel(-s + 2 * s * r[0], -s + 2 * s * r[1], 196.8504f * r[2]);
             static constexpr float from[4] = {0.8f, 0.5f, 0.1f, 1}, to[4] = {0, 0, 0, 0};
             return Drawn{at + vel * a, 15.748032f * (r[3] + 0.5f), Mix(from, to, a / 0.4f), 0};
         },
         {0.05f, 0.2f, 0.35f},
         0.40000004f},
        {"defence grid",
         [placed] { return placed(new CParticleNodeDGrid); },
         DrawnOf<CParticleNodeDGrid>,
         [at, gridDirection](float a, const std::vector<float>& r) {
             const float x = a / 2;
             uint32_t colour = 0xFFFFFFFF;
             // Size grows as 75x up to x = 0.2 and then shrinks. From x = 0.2, alpha falls as (0.3
             // - x) × 2550, so x = 0.22 (age 0.44) gives 204. Past x = 0.21, red is replaced by
             // (0.25 - x) × 6375, reaching 0 at 0.25.
             if (x >= 0.2f) colour = uint32_t((0.3f - x) * 2550) << 24 | 0xFFFFFF;
             if (x > 0.21f) colour = (colour & 0xFF00FFFF) | (x < 0.25f ? uint32_t((0.25f - x) * 6375) << 16 : 0);
             return Drawn{at + gridDirection(r) * 5, x < 0.2f ? 75 * x : 75 * (0.4f - x), colour, x};
         },
         {0.1f, 0.3f, 0.44f, 0.55f},
         0.6f},
        {"defence blast",
         [placed] { return placed(new CParticleNodeDGridBlast); },
         DrawnOf<CParticleNodeDGridBlast>,
         [at, gridDirection](float a, const std::vector<float>& r) {
             const D3DXVECTOR3 dir = gridDirection(r);
             // The distance levels off once the age passes 0.4, at 1520 × 0.4 / 17 ≈ 35.8. From
             // age 0.1, alpha is 4(0.6 - a)² × 255, so age 0.3 gives 91.
             const float b = std::min(a, 0.4f), d = 1520 * b / (40 * b + 1);
             uint32_t colour = 0xFFFFFFFF;
             if (a >= 0.1f) colour = uint32_t(4 * (0.6f - a) * (0.6f - a) * 255) << 24 | 0xFFFFFF;
             if (a > 0.45f) colour = (colour & 0xFF00FFFF) | (a < 0.55f ? uint32_t((0.55f - a) * 2550) << 16 : 0);
             return Drawn{at + D3DXVECTOR3(d * dir.x, d * dir.y, 10 * dir.z + 15), 75 * a, colour, a};
         },
         {0.05f, 0.3f, 0.47f, 0.58f},
         0.6f},
    };
}

void ExpectColourNear(uint32_t expected, uint32_t actual, const std::string& what) {
    // Each byte may differ by 1, which allows for float rounding between the two computations.
    for (int shift = 0; shift < 32; shift += 8) {
        const int e = int(expected >> shift & 0xFF), a = int(actual >> shift & 0xFF);
        EXPECT_NEAR(e, a, 1) << what << " byte " << shift / 8 << std::hex << " expected " << expected << " got "
                             << actual;
    }
}

TEST_F(ParticleTest, FixedTypesMoveAndDrawByTheirRules) {
    for (const MotionCase& c : MotionCases()) {
        // Reseeding before each make gives every case the same eight draws, replayed in order from
        // the copy.
        gRandom.Seed(5);
        std::unique_ptr<CParticleNode> node = c.make();
        CSubtractiveRandom copy(5);
        std::vector<float> r;
        for (int i = 0; i < 8; ++i) r.push_back(float(copy.RandFloat()));
        for (float age : c.ages) {
            const float now = float(kBirth + age);
            // Ages rise within each case, so each move continues from the previous state.
            ASSERT_EQ(0, node->MoveParticles(now, 0.05f)) << c.name << " at " << age;
            const float a = now - float(kBirth);
            const Drawn got = c.drawn(*node), want = c.expected(a, r);
            const std::string what = std::string(c.name) + " at " + std::to_string(age);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(want.position[i], got.position[i], 2e-3f * (1 + std::fabs(want.position[i]))) << what;
            EXPECT_NEAR(want.size, got.size, 1e-3f * (1 + want.size)) << what;
            EXPECT_NEAR(want.angle, got.angle, 1e-3f) << what;
            ExpectColourNear(want.colour, got.colour, what);
        }
        // Just past its life the particle is freed, the move counts exactly one death, and the
        // pool is empty.
        EXPECT_EQ(1, node->MoveParticles(float(kBirth + c.life + 0.01), 0.05f)) << c.name << " dies";
        EXPECT_EQ(0u, node->GetParticleNum()) << c.name;
    }
}

TEST_F(ParticleTest, SmokeSpeedFromTheSetup) {
    struct Case {
        float speed;
        float used;
    };
    // A speed of 0 falls back to 2.5; any other value, negative included, is used as given.
    for (const Case& c : {Case{0, 2.5f}, Case{1.5f, 1.5f}, Case{-1, -1}}) {
        TFixedParticleSetup setup;
        setup.speed = c.speed;
        std::unique_ptr<CParticleNode> base(CreateFixedParticleNode(particleSmoke, setup));
        auto& node = static_cast<CParticleNodeSmoke&>(*base);
        node.SetMaxParticles(1);
        node.GetCreator()->nextSequence = 0;
        node.AddParticle(kBirth);
        node.MoveParticles(float(kBirth + 8), 0.1f);
        // After 8 s: the rise plus a wobble of at most 5 units.
        EXPECT_NEAR(kInch * c.used, node.Record(0).position.z, 5.01f) << c.speed;
    }
}

TEST_F(ParticleTest, StoneSkinFollowsItsNodeWhileItLives) {
    auto* target = new CSceneNode;
    TFixedParticleSetup setup;
    setup.follow = target;
    std::unique_ptr<CParticleNode> built(CreateFixedParticleNode(particleStoneSkin, setup));
    auto& skin = static_cast<CParticleNodeStoneSkin&>(*built);
    skin.SetMaxParticles(2);
    skin.AddParticle(kBirth);
    // Age 0.2 gives d = 0.05, so x = 6 and z = -4 relative to the followed node.
    const D3DXVECTOR3 local(0.05f * 120, -5, 120 * 0.05f - 10);  // age 0.2, sequence 0
    struct Step {
        const char* what;
        D3DXVECTOR3 offset;
    };
    for (const Step& s : {Step{"at the node", {40, 50, 60}}, Step{"moved with it", {-7, 8, 9}}}) {
        const D3DXMATRIX m = Translation(s.offset.x, s.offset.y, s.offset.z);
        target->SetTmMat(&m);
        // Each move adds the followed node's current translation, so the particle moves with the
        // node.
        skin.MoveParticles(float(kBirth + 0.2), 0.1f);
        const D3DXVECTOR3 p = skin.Record(0).position - s.offset;
        EXPECT_NEAR(local.x, p.x, 1e-3f) << s.what;
        EXPECT_NEAR(local.z, p.z, 1e-3f) << s.what;
    }
    // Deleting the target empties the followed handle, and the next move falls back to the
    // identity.
    delete target;
    skin.MoveParticles(float(kBirth + 0.2), 0.1f);
    EXPECT_NEAR(local.z, skin.Record(0).position.z, 1e-3f) << "the identity once the node is gone";
}

TEST_F(ParticleTest, DustFadesOverTheLastFortyPercent) {
    struct Case {
        float duration, now, fade;
    };
    // Fade is 1 until 60% of the duration has passed, then falls linearly. With duration 2 and
    // first birth 100, x = 1 - (now - 100) / 2; at 101.5, x = 0.25 and the fade is 0.25 / 0.4 =
    // 0.625. A duration of 0 or less never fades.
    const Case cases[] = {
        {2, 100.5f, 1},       // x 0.75: unchanged
        {2, 101.5f, 0.625f},  // x 0.25
        {2, 102.5f, 0},       // past the end
        {0, 105, 1},          // no duration: never fades
        {-1, 105, 1},
    };
    for (const Case& c : cases) {
        CParticleDynamicsDust d;
        d.duration = c.duration;
        d.firstBirth = 100;
        d.time = c.now;
        d.BeforeMove();
        EXPECT_NEAR(c.fade, d.fade, 1e-5f) << c.duration << " " << c.now;
    }

    // The fade counts from the birth of particle 0, the oldest of a start batch.
    TFixedParticleSetup setup;
    setup.actionDuration = 2;
    std::unique_ptr<CParticleNode> base(CreateFixedParticleNode(particleDust, setup));
    auto& node = static_cast<CParticleNodeDust&>(*base);
    node.SetMaxParticles(5);
    // At time 100, the batch is born at 99.8, 99.9 and 100; the first move takes the first birth
    // from slot 0.
    node.AddParticleBatch(3, 0.1f);
    node.MoveParticles(float(kBirth), 0);
    EXPECT_NEAR(99.8f, node.GetDynamics()->firstBirth, 1e-4f);
    // A setup without has-flags keeps the creator's and dynamics' defaults.
    EXPECT_EQ(5 * kInch, node.GetCreator()->speed) << "defaults kept";
    EXPECT_EQ(0.25f, node.GetCreator()->radius);
    EXPECT_EQ(0.9f, node.GetDynamics()->particleLife);
    EXPECT_EQ(0.15f, node.GetDynamics()->startSize);
    EXPECT_EQ(0.9f, node.GetDynamics()->sizeSpeed);

    // A particle life of 0 draws a new particle transparent, not from 0 / 0.
    CParticleDynamicsDust zeroLife;
    zeroLife.particleLife = 0;
    zeroLife.time = 100;
    CParticleDust p;
    p.birthTime = 100;
    // A life of 0 keeps the particle alive, and its alpha comes out as 0.
    EXPECT_EQ(0, zeroLife.Move(p));
    EXPECT_EQ(0x00F9E0AAu, zeroLife.Colour(p));
}

TEST_F(ParticleTest, DefenceGridRingWidensAfterTheFirstSecond) {
    CParticleNodeDGrid node;
    node.SetMaxParticles(4);
    const D3DXMATRIX birthMatrix = Translation(50, 0, 0);
    node.SetTmMat(&birthMatrix);
    node.AddParticle(kBirth + 1.0);
    node.AddParticle(kBirth + 0.95);  // the dynamics' first call sees slot 0 first
    node.AddParticle(kBirth + 1.5);
    const D3DXMATRIX moved = Translation(-80, 0, 0);
    node.SetTmMat(&moved);  // particles keep the matrix of their birth
    // The first birth comes from slot 0 at the dynamics' first call, so it is 101.0, not the
    // earlier 100.95.
    EXPECT_EQ(0, node.MoveParticles(float(kBirth + 1.52), 0.1f));
    auto ring = [&](uint32_t slot, float centre = 50) {
        const D3DXVECTOR3 p = node.Record(slot).position;
        return std::hypot(p.x - centre, p.y);
    };
    EXPECT_NEAR(1.0f, node.GetDynamics()->firstBirth - float(kBirth), 1e-4f);
    EXPECT_NEAR(5, ring(0), 1e-3f);
    EXPECT_NEAR(5, ring(1), 1e-3f) << "born before the first: no spread";
    EXPECT_NEAR(5, ring(2), 1e-3f) << "born 0.5 s after the first";
    node.AddParticle(kBirth + 2.1);
    node.MoveParticles(float(kBirth + 2.3), 0.1f);
    // The ring widens for births more than 1 s after the first: 1.1 s gives 5 × (1 + 15 × 0.1) =
    // 12.5, centred on the matrix in force at that birth.
    EXPECT_NEAR(5 * (15 * 0.1f + 1), ring(3, -80), 1e-3f) << "born 1.1 s after the first";
}

TEST_F(ParticleTest, FixedTypeNumbers) {
    const TFixedParticleSetup setup;
    struct Case {
        int number;
        bool built;
    };
    // Numbers 0 through 6 build a node; -1 and 7 return null.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{4, true},
                          Case{5, true}, Case{6, true}, Case{7, false}}) {
        std::unique_ptr<CParticleNode> node(CreateFixedParticleNode(c.number, setup));
        EXPECT_EQ(c.built, node != nullptr) << c.number;
    }
}

}  // namespace
