/*
 * Exercises the particle node base class through a test subclass that keeps its particles in a
 * fixed pool, records each move step and draws each live particle as a camera-facing quad. The
 * fixture writes two material files and a 4x4 texture, starts the engine with a recording device
 * control, places the camera and sets the clock to 100. The tests cover spawning batches back in
 * time, splitting elapsed time into fixed steps, auto-add settings, quad vertices and indices, the
 * vertex count cap for 16-bit indices, self-deletion of an empty node after the render pass, and
 * material reference counting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "tests/support/MaterialTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/ParticleNode.h"

namespace {

// A stand-in for the game's particle templates: a fixed pool of particles
// that live for `life` seconds, each drawn as a camera-facing quad.
class CTestParticles : public CParticleNode {
public:
    struct Particle : CParticle {
        float size = 1;
        float angle = 0;
        bool alive = false;
    };
    struct Step {
        float time, step;
    };

    // The default life of 1e9 seconds keeps particles alive through any test. When deletedInRender
    // is given, the destructor sets it if the node is destroyed while Render is running.
    explicit CTestParticles(double life = 1e9, bool* deletedInRender = nullptr)
        : life(life), deletedInRender(deletedInRender) {}
    ~CTestParticles() override {
        if (deletedInRender && rendering) *deletedInRender = true;
    }

    // AddParticle refuses once particleNum reaches the maximum. Otherwise it reuses the first dead
    // slot, resetting it, stamping its birth time and counting it.
    Particle* AddParticle(double birth) override {
        if (particleNum >= maxParticles) return nullptr;
        for (Particle& p : pool)
            if (!p.alive) {
                p = Particle{};
                p.birthTime = float(birth);
                p.position = {0, 0, 0};
                p.alive = true;
                ++particleNum;
                return &p;
            }
        return nullptr;
    }
    // Changing the capacity replaces the whole pool with dead particles.
    void SetMaxParticles(uint32_t n) override {
        maxParticles = n;
        pool.assign(n, Particle{});
    }
    // Each call is recorded so a test can check the time and step the base class passed. Particles
    // older than life die, and the number that died is returned.
    int MoveParticles(float time, float step) override {
        steps.push_back({time, step});
        int died = 0;
        for (Particle& p : pool)
            if (p.alive && time - p.birthTime > life) {
                p.alive = false;
                --particleNum;
                ++died;
            }
        return died;
    }
    // Preprocess updates, advances particles to the current time, then queues the node at depth 0.
    HRESULT Preprocess() override {
        Update();
        Move();
        ei.AddNodeToRenderQueue(this, 0.0f);
        return 0;
    }
    // The rendering flag brackets the draw so the destructor can tell if the node is deleted
    // during Render. Every quad uses the colour 0xFF102030, which the quad test checks.
    HRESULT Render(int) override {
        rendering = true;
        // The comma expression clears the flag before returning when StartRender declines.
        if (!StartRender(int(particleNum))) return rendering = false, 0;
        for (const Particle& p : pool)
            if (p.alive) RenderParticle(p.position, 0xFF102030, p.size, p.angle, {0, 0}, {1, 1});
        EndRender();
        rendering = false;
        return 0;
    }
    using CParticleNode::EndRender;
    using CParticleNode::Move;
    using CParticleNode::RenderParticle;
    using CParticleNode::RenderParticle3D;
    using CParticleNode::StartRender;

    std::vector<Particle> pool;
    std::vector<Step> steps;
    double life;
    bool* deletedInRender;
    bool rendering = false;
};

class ParticleNodeTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        Write("particle.mtl", "pass {\n  TEX = 0 0\n}\n");
        Write("spark.tga", SolidTga(4, 4, 0xFFFFFF00));
        StartEngine();
        control = Control();
        camera.Go();  // right (1, 0, 0), up (0, 0, 1)
        ei.SetTimeBack(100);
    }
    // OnlyDraw fails the test unless exactly one draw was recorded, and returns the last one.
    const dv::d3d::DrawRecord& OnlyDraw() {
        EXPECT_EQ(1u, control->Draws().size());
        return control->Draws().back();
    }

    dv::d3d::IDeviceControl* control = nullptr;
    CCameraDescent camera;
};

// Births lists the live particles' birth times in pool order.
std::vector<float> Births(const CTestParticles& node) {
    std::vector<float> out;
    for (const auto& p : node.pool)
        if (p.alive) out.push_back(p.birthTime);
    return out;
}

}  // namespace

TEST_F(ParticleNodeTest, NewNodeDefaults) {
    CTestParticles node;
    EXPECT_EQ("particles", node.GetName());
    EXPECT_TRUE(node.IsTransparent());
    EXPECT_EQ(PARTICLE_NODE, node.GetType());
    EXPECT_EQ("PARTICLE_NODE", node.GetTypeInString());
    EXPECT_EQ(D3DBLENDOP_ADD, node.blendOp);
    EXPECT_EQ(D3DBLEND_ONE, node.srcBlend);
    EXPECT_EQ(D3DBLEND_ONE, node.destBlend);
    EXPECT_EQ(0u, node.GetMaterialID());
    node.SetMaxParticles(5);
    node.AddParticleBatch(2, 0);
    // Two particles give 8 vertices and 4 faces: four corners and two triangles each.
    EXPECT_EQ(8, node.GetNVerts());
    EXPECT_EQ(4, node.GetNFaces());
}

TEST_F(ParticleNodeTest, BatchesAreSpreadBackInTime) {
    CTestParticles node;
    node.SetMaxParticles(3);
    // A count of -1 fills the pool to capacity. At time 100 with spacing 0.1, the three births
    // fall at 99.8, 99.9 and 100.0, with the newest at the current time.
    node.AddParticleBatch(-1, 0.1f);
    const std::vector<float> births = Births(node);
    ASSERT_EQ(3u, births.size());
    EXPECT_FLOAT_EQ(99.8f, births[0]);
    EXPECT_FLOAT_EQ(99.9f, births[1]);
    EXPECT_FLOAT_EQ(100.0f, births[2]);
    node.AddParticleBatch(-1, 0.1f);  // full: nothing
    // A count of 0 adds nothing, so the total stays at 3.
    node.AddParticleBatch(0, 0.1f);
    EXPECT_EQ(3u, node.GetParticleNum());
}

TEST_F(ParticleNodeTest, MovesInFixedStepsThenTheRest) {
    struct Case {
        const char* what;
        double step, minimum, elapsed;
        std::vector<CTestParticles::Step> expected;  // times relative to the first move
    };
    const Case cases[] = {
        {"fixed steps and a rest", 0.05, 0.01, 0.12, {{0.05f, 0.05f}, {0.10f, 0.05f}, {0.12f, 0.02f}}},
        {"rest below the minimum", 0.05, 0.03, 0.12, {{0.05f, 0.05f}, {0.10f, 0.05f}}},
        {"no fixed steps", 0, 0, 0.12, {{0.12f, 0.12f}}},  // a zero step does not hang
        {"defaults: one variable step", -1, 0, 0.3, {{0.3f, 0.3f}}},
    };
    for (const Case& c : cases) {
        CTestParticles node;
        // A negative step in a case means ConfigureSteps is never called and the node keeps its
        // defaults.
        if (c.step >= 0) node.ConfigureSteps(c.step, c.minimum);
        node.Move();  // the first move only starts the clock (a zero step)
        node.steps.clear();
        // With step 0.05 and 0.12 elapsed, two fixed steps reach 100.10. The 0.02 rest is moved
        // only if it is at least the minimum: 0.01 passes, 0.03 holds it back.
        ei.SetTimeBack(100 + c.elapsed);
        node.Move();
        ASSERT_EQ(c.expected.size(), node.steps.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(100 + c.expected[i].time, node.steps[i].time, 1e-4) << c.what;
            EXPECT_NEAR(c.expected[i].step, node.steps[i].step, 1e-4) << c.what;
        }
        // The clock is reset so the next case starts from 100 again.
        ei.SetTimeBack(100);
    }
}

TEST_F(ParticleNodeTest, AutoAddSettings) {
    CTestParticles node;
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0.25f);
    EXPECT_EQ(CParticleNode::regularAdd, node.GetAutoAddType());
    EXPECT_EQ(0.25f, node.GetAutoAddValue());
    // A regular-add setting leaves the auto-add mark at -FLT_MAX.
    EXPECT_EQ(-FLT_MAX, node.autoAddMark);
    node.ConfigureAutoAddValue(CParticleNode::regularAdd, 0);  // reported: a step is needed
    // A zero regular-add interval is replaced by 0.01, while replace-dead keeps the zero value.
    EXPECT_EQ(0.01f, node.GetAutoAddValue());
    node.ConfigureAutoAddValue(CParticleNode::replaceDead, 0);
    EXPECT_EQ(0.0f, node.GetAutoAddValue());
}

TEST_F(ParticleNodeTest, QuadsFromTheParticleList) {
    CTestParticles node;
    node.SetMaxParticles(4);
    // The blend given here must appear in the draw's render states, and the device must be back to
    // source alpha over inverse source alpha afterwards.
    node.SetBlend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    node.Create();
    node.AddParticleBatch(2, 0);
    node.pool[0].position = {10, 0, 5};
    node.pool[1].position = {0, 0, 0};
    node.pool[1].size = 2;
    node.pool[1].angle = D3DX_PI / 2;
    device->BeginScene();
    node.Render(0);
    device->EndScene();
    const auto& draw = OnlyDraw();
    EXPECT_EQ(D3DPT_TRIANGLELIST, draw.primitive);
    EXPECT_EQ(4u, draw.primitiveCount);
    EXPECT_EQ(8u, draw.numVertices);
    EXPECT_EQ(0x142u, draw.fvf);
    EXPECT_EQ(D3DBLEND_SRCALPHA, draw.states.Render(D3DRS_SRCBLEND));
    EXPECT_EQ(D3DBLEND_ONE, draw.states.Render(D3DRS_DESTBLEND));
    ExpectMatrixNear(identityMatrix, draw.world);
    // Each quad's four vertices form the triangles 0,1,2 and 0,2,3, offset by 4 per particle.
    EXPECT_EQ((std::vector<UINT>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), draw.indices);

    struct Corner {
        D3DXVECTOR3 pos;
        float u, v;
    };
    // Angle 0, size 1: a = up, b = right; the quad spans two units along each.
    // Angle 90 degrees, size 2: a = -2 right, b = 2 up.
    const Corner expected[8] = {
        {{11, 0, 6}, 1, 0}, {{9, 0, 6}, 0, 0},   {{9, 0, 4}, 0, 1},  {{11, 0, 4}, 1, 1},
        {{-2, 0, 2}, 1, 0}, {{-2, 0, -2}, 0, 0}, {{2, 0, -2}, 0, 1}, {{2, 0, 2}, 1, 1},
    };
    // For example, the first particle at (10, 0, 5) with size 1 has its first corner at position +
    // right + up = (11, 0, 6).
    ASSERT_EQ(8u, draw.VertexCount());
    for (UINT i = 0; i < 8; ++i) {
        const auto& v = draw.Vertex<TVertexPosColTex>(i);
        EXPECT_NEAR(expected[i].pos.x, v.pos.x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].pos.y, v.pos.y, 1e-5f) << i;
        EXPECT_NEAR(expected[i].pos.z, v.pos.z, 1e-5f) << i;
        EXPECT_EQ(expected[i].u, v.u) << i;
        EXPECT_EQ(expected[i].v, v.v) << i;
        EXPECT_EQ(0xFF102030u, v.color) << i;
    }
    // The default blending is back afterwards.
    DWORD value = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), value);
    device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), value);
}

TEST_F(ParticleNodeTest, QuadsSpannedByOwnAxes) {
    CTestParticles node;
    node.SetMaxParticles(1);
    node.Create();
    device->BeginScene();
    ASSERT_TRUE(node.StartRender(1));
    const D3DXVECTOR3 a(0, 1, 0), b(1, 0, 0);
    node.RenderParticle3D({0, 0, 0}, &a, &b, 0xFFFFFFFF, 1, 0, {0, 0}, {1, 1});
    node.RenderParticle3D({5, 5, 5}, &a, &b, 0xFFFFFFFF, 1, 0, {0, 0}, {1, 1});  // beyond the count: dropped
    node.EndRender();
    device->EndScene();
    const auto& draw = OnlyDraw();
    // The one particle StartRender made room for draws as two triangles.
    EXPECT_EQ(2u, draw.primitiveCount);
    const auto& first = draw.Vertex<TVertexPosColTex>(0);
    EXPECT_NEAR(1, first.pos.x, 1e-6f);  // + axisB
    EXPECT_NEAR(1, first.pos.y, 1e-6f);  // + axisA
}

TEST_F(ParticleNodeTest, CountsAreCappedForSixteenBitIndices) {
    CTestParticles node;
    node.SetMaxParticles(20000);
    node.Create();  // reported: only the first 16384 are drawn
    node.AddParticleBatch(-1, 0);
    ASSERT_EQ(20000u, node.GetParticleNum());
    device->BeginScene();
    node.Render(0);
    device->EndScene();
    const auto& draw = OnlyDraw();
    // 16384 particles times 4 corners gives 65536 vertices, so the last index, 65535, still fits
    // in 16 bits.
    EXPECT_EQ(2 * CParticleNode::maxDrawnParticles, draw.primitiveCount);
    EXPECT_EQ(65536u, draw.numVertices);
    ASSERT_FALSE(draw.indices.empty());
    EXPECT_EQ(65535u, draw.indices.back());

    CTestParticles empty;  // no capacity, no buffers, nothing drawn
    empty.Create();
    // Without capacity, Create makes no vertex buffer and StartRender declines.
    EXPECT_EQ(nullptr, empty.pvb);
    EXPECT_FALSE(empty.StartRender(0));
}

TEST_F(ParticleNodeTest, EmptyNodeDeletesItselfAfterTheRenderPass) {
    bool deletedInRender = false;
    auto* root = new CSceneNode;
    // A life of 0.5 seconds means moving the clock to 101 kills every particle on the next move.
    auto* node = new CTestParticles(0.5, &deletedInRender);
    auto* child = new CProbeNode("riding along");
    node->SetMaxParticles(2);
    node->Create();
    node->AddParticleBatch(-1, 0);
    node->DeleteOnEmpty();
    root->AddChild(node);
    node->AddChild(child);
    engine->root = root;

    device->BeginScene();
    engine->PreprocessScene(nullptr, true);
    engine->RenderScene();
    ASSERT_EQ(1u, root->NumChildren());                           // particles left: it stays
    // While particles remain, the root, the particle node and its child are all queued.
    EXPECT_EQ(3u, ei.renderObjNum + ei.renderTransparentObjNum);  // root, particles, child

    ei.SetTimeBack(101);  // all of them die
    engine->PreprocessScene(nullptr, true);
    EXPECT_EQ(0u, node->GetParticleNum());
    engine->RenderScene();
    device->EndScene();
    // The node is deleted after the render pass, not during it, and its child goes with it.
    EXPECT_FALSE(deletedInRender);
    EXPECT_EQ(0u, root->NumChildren());
    // Neither it nor its child stays in the queues; the root does.
    EXPECT_EQ(0u, ei.renderTransparentObjNum);
    ASSERT_EQ(1u, ei.renderObjNum);
    EXPECT_EQ(root, ei.renderQueue[0].node);
    // Once the empty node is gone, nothing it owned is drawn.
    EXPECT_EQ(0ul, engine->NumVerticesRendered());
}

TEST_F(ParticleNodeTest, MaterialReferences) {
    auto a = std::make_unique<CTestParticles>();
    a->CreateMaterial("spark.tga", "particle.mtl");
    const uint32_t id = a->GetMaterialID();
    ASSERT_NE(0u, id);
    // CreateMaterial takes one reference, and the node's sort id matches the registry's.
    EXPECT_EQ(1, ei.mats->GetRefCount(id));  // the node's only
    EXPECT_EQ(int(ei.mats->GetMaterialSortID(int(id))), a->GetMaterialSortID());

    auto b = std::make_unique<CTestParticles>();
    b->CreateMaterial("spark.tga", "particle.mtl");  // an equal material: the same id
    EXPECT_EQ(id, b->GetMaterialID());
    EXPECT_EQ(2, ei.mats->GetRefCount(id));
    auto c = std::make_unique<CTestParticles>();
    c->SetMaterialID(id);
    EXPECT_EQ(3, ei.mats->GetRefCount(id));
    c->SetMaterialID(0);  // gives it back
    EXPECT_EQ(2, ei.mats->GetRefCount(id));

    a.reset();
    EXPECT_EQ(1, ei.mats->GetRefCount(id));
    b.reset();
    // Releasing the last holder frees the material, so looking it up without a reference finds
    // nothing.
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(id));
}
