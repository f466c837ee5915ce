/*
 * Unit tests for the stripes, lightning, healing-ring, river and water effect nodes, run on the
 * engine's null device, which records each draw call with its vertices, render states and
 * transforms. The fixture fixes the camera, the game time and the random seed. Render clears the
 * record and draws one node inside a scene, leaving Draws holding only that node's calls. Most
 * tests rebuild the geometry an effect should emit from its inputs, such as the side vector, the
 * taper or the ring progress curve, and compare it vertex by vertex. The rest check material
 * sharing and the states restored after drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Game/akcie/EffectLightning.h"
#include "Game/akcie/EffectRings.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/EffectStripes.h"
#include "tests/support/TestAssembly.h"
#include "Game/core/GameNodes.h"
#include "Game/world/Link.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/materials/Materials.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

using dv::d3d::DrawCallKind;
using dv::d3d::DrawRecord;

constexpr float kInch = 39.37008f;

// True when no component is NaN or infinite.
bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A link at p with identity rotation, made fresh on each call because the node takes the
// unique_ptr.
std::unique_ptr<CDVLink> At(const D3DXVECTOR3& p) {
    return std::make_unique<CDVLinkRotPos>(p, D3DXQUATERNION(0, 0, 0, 1));
}

// The engine on the null device, a camera 100 units in front of the origin
// looking along +y, game time 100, a seeded generator.
class EffectNodes : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        // the effects' textures, so that their materials differ
        Write("lightning.bmp", SolidTga(2, 2, 0xFF0000FF));
        Write("lightning_glow.bmp", SolidTga(2, 2, 0xFF00FF00));
        Write("healing.tga", SolidTga(2, 2, 0xFFFF0000));
        Write("pruzky.bmp", SolidTga(2, 2, 0xFFFFFFFF));
        Write("other.bmp", SolidTga(2, 2, 0xFF808080));
        StartEngine();
        // The camera sits 100 units down -y and looks at the origin, so the x-z plane faces it.
        camera.SetOrigin(0, -100, 0);
        camera.SetTarget(0, 0, 0);
        camera.Go();
        ei.SetTimeBack(100);
        gRandom.Seed(7);
        // Clears anything recorded before the test body runs.
        Control()->ClearDraws();
    }
    void TearDown() override {
        gRandom.Seed(-1);
        MaterialFixture::TearDown();
    }
    D3DXVECTOR3 Eye() const { return camera.CalcOrigin(); }
    D3DXVECTOR3 Right() {
        D3DXVECTOR3 r;
        camera.GetR(&r);
        return r;
    }
    D3DXVECTOR3 Up() {
        D3DXVECTOR3 u;
        camera.GetU(&u);
        return u;
    }
    // normalise((mid - eye) x dir), the camera's right when that is zero.
    D3DXVECTOR3 Side(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        // For example, ends (0,0,0) and (0,50,0) give toMid (0,125,0), which is parallel to dir,
        // so the cross product is zero and the camera's right is used.
        const D3DXVECTOR3 toMid = (a + b) * 0.5f - Eye(), dir = b - a;
        D3DXVECTOR3 side;
        D3DXVec3Cross(&side, &toMid, &dir);
        const float length = D3DXVec3Length(&side);
        return length > 1e-6f ? side / length : Right();
    }
    const std::vector<DrawRecord>& Draws() { return Control()->Draws(); }
    // Clearing first leaves Draws holding only this node's calls.
    void Render(CSceneNode& node) {
        Control()->ClearDraws();
        device->BeginScene();
        node.Render(0);
        device->EndScene();
    }

    CCameraTarget camera;
};

// Vertex i of a draw, read as position, colour and texture coordinates.
const TVertexPosColTex& V(const DrawRecord& draw, UINT i) { return draw.Vertex<TVertexPosColTex>(i); }

// ---- stripes

TEST_F(EffectNodes, StripesColoursComeFromArgb) {
    struct Case {
        int argb;
        float r, g, b, a;
    };
    // Each channel is its ARGB byte over 255: 0x33 gives 51 / 255 = 0.2, and alpha 0x80 gives 128
    // / 255.
    const Case cases[] = {
        {int(0xFF00FF00u), 0, 1, 0, 1},
        {int(0x80FF0000u), 1, 0, 0, 128 / 255.0f},
        {0x00000033, 0, 0, 0.2f, 0},
    };
    for (const Case& c : cases) {
        const CDVEffectStripes::TRGBA colour = CDVEffectStripes::FromArgb(c.argb);
        EXPECT_FLOAT_EQ(c.r, colour.r) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(c.g, colour.g) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(c.b, colour.b) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(c.a, colour.a) << std::hex << c.argb;
    }
}

TEST_F(EffectNodes, StripesSetupDrawsRibbonsWithinTheirRanges) {
    CDVEffectStripes node;
    node.Setup(At({0, 0, 0}), At({50, 0, 0}), 40, int(0xFFFF0000u), int(0xFF0000FFu), "pruzky.bmp");
    EXPECT_TRUE(node.IsTransparent());
    ASSERT_EQ(40u, node.Ribbons().size());
    for (const auto& ribbon : node.Ribbons()) {
        // Each ribbon's time offset falls in [-6, 6).
        EXPECT_GE(ribbon.timeOffset, -6.0f);
        EXPECT_LT(ribbon.timeOffset, 6.0f);
        for (const auto& c : ribbon.controls) {
            // colours between A (red) and B (blue): the two weights add up to 1
            EXPECT_NEAR(1.0f, c.colour.r + c.colour.b, 1e-5f);
            EXPECT_FLOAT_EQ(0.0f, c.colour.g);
            EXPECT_FLOAT_EQ(1.0f, c.colour.a);
            // Each tangent component stays inside its own random range, and the ranges differ per
            // axis.
            EXPECT_TRUE(c.tangent0.x >= -100 && c.tangent0.x < 100);
            EXPECT_TRUE(c.tangent0.y >= -100 && c.tangent0.y < 80);
            EXPECT_TRUE(c.tangent0.z >= 100 && c.tangent0.z < 400);
            EXPECT_TRUE(c.tangent1.x >= -100 && c.tangent1.x < 100);
            EXPECT_TRUE(c.tangent1.y >= -20 && c.tangent1.y < 200);
            EXPECT_TRUE(c.tangent1.z >= -300 && c.tangent1.z < 300);
        }
    }
}

TEST_F(EffectNodes, StripesDrawCameraFacingRibbonsFromEndToEnd) {
    struct Case {
        const char* what;
        D3DXVECTOR3 p0, p1;
        int count;
    };
    // The lines put the side vector across, along and slanted to the view; the line of sight gives
    // the zero cross product that falls back to the camera's right.
    const Case cases[] = {
        {"across the view", {-50, 0, 0}, {50, 0, 0}, 3},
        {"upright", {0, 0, 0}, {0, 0, 50}, 1},
        {"along the line of sight", {0, 0, 0}, {0, 50, 0}, 2},
        {"slanted", {10, 20, -5}, {-30, 60, 40}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDVEffectStripes node;
        node.Setup(At(c.p0), At(c.p1), c.count, -1, -1, "pruzky.bmp");
        Render(node);
        ASSERT_EQ(size_t(c.count), Draws().size());
        // The ribbon's half width is 3.937008 units along the side vector, so the two vertices of
        // each pair are 2w apart.
        const D3DXVECTOR3 w = Side(c.p0, c.p1) * 3.937008f;
        const float t = float(ei.time);
        for (const DrawRecord& draw : Draws()) {
            EXPECT_EQ(DrawCallKind::PrimitiveUP, draw.call);
            EXPECT_EQ(D3DPT_TRIANGLESTRIP, draw.primitive);
            // 20 vertex pairs make 40 strip vertices and 38 triangles.
            EXPECT_EQ(38u, draw.primitiveCount);
            EXPECT_EQ(fvfVertexPosColTex, draw.fvf);
            ASSERT_EQ(40u, draw.VertexCount());
            // The strip starts exactly at p0 and ends at p1 whatever the random tangents are.
            ExpectVectorNear(c.p0 - w, V(draw, 0).pos, 1e-3f);
            ExpectVectorNear(c.p0 + w, V(draw, 1).pos, 1e-3f);
            ExpectVectorNear(c.p1 - w, V(draw, 38).pos, 1e-3f);
            ExpectVectorNear(c.p1 + w, V(draw, 39).pos, 1e-3f);
            for (UINT i = 0; i < 20; ++i) {
                const TVertexPosColTex &a = V(draw, 2 * i), &b = V(draw, 2 * i + 1);
                ExpectVectorNear(2 * w, b.pos - a.pos, 1e-3f);
                // white colours blended and clamped stay white; the start is transparent
                const uint32_t colour = i == 0 ? 0u : 0xFFFFFFFFu;
                EXPECT_EQ(colour, a.color) << i;
                EXPECT_EQ(colour, b.color) << i;
                // u scrolls by 5 per second of game time and spans 10 along the strip: at time
                // 100, sample 19 has u = 500 + 10.
                EXPECT_NEAR(5 * t + 10 * float(i) / 19, a.u, 1e-3f) << i;
                EXPECT_FLOAT_EQ(a.u, b.u);
                // v is 0 on one edge of the ribbon and 1 on the other.
                EXPECT_EQ(0.0f, a.v);
                EXPECT_EQ(1.0f, b.v);
            }
        }
    }
}

TEST_F(EffectNodes, StripesSetTheirStatesForTheDrawAndRestoreThemAfter) {
    CDVEffectStripes node;
    node.Setup(At({-50, 0, 0}), At({50, 0, 0}), 1, -1, -1, "pruzky.bmp");
    // Fog is switched on directly at the device, so the test can see the node switch it off.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    Render(node);
    ASSERT_EQ(1u, Draws().size());
    const dv::d3d::StateValues& during = Draws()[0].states;
    EXPECT_EQ(0u, during.Render(D3DRS_FOGENABLE));
    EXPECT_EQ(0u, during.Render(D3DRS_LIGHTING));
    EXPECT_EQ(DWORD(D3DBLEND_ONE), during.Render(D3DRS_SRCBLEND));
    EXPECT_EQ(DWORD(D3DBLEND_ONE), during.Render(D3DRS_DESTBLEND));
    EXPECT_EQ(DWORD(D3DCULL_NONE), during.Render(D3DRS_CULLMODE));
    ExpectMatrixNear(identityMatrix, D3DXMATRIX(Draws()[0].world));
    // After the draw the states match the engine's settings in ei and the default blend and cull,
    // not the fog set on the device above.
    EXPECT_EQ(ei.fogEnable, RS(D3DRS_FOGENABLE));
    EXPECT_EQ(ei.lighting, RS(D3DRS_LIGHTING));
    EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), RS(D3DRS_SRCBLEND));
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), RS(D3DRS_DESTBLEND));
    EXPECT_EQ(DWORD(D3DCULL_CW), RS(D3DRS_CULLMODE));
}

TEST_F(EffectNodes, StripesWithCoincidentEndsDrawNothing) {
    CDVEffectStripes node;
    node.Setup(At({5, 5, 5}), At({5, 5, 5}), 3, -1, -1, "pruzky.bmp");
    Render(node);
    // Coincident ends give no direction to draw along.
    EXPECT_TRUE(Draws().empty());
    CDVEffectStripes unset;
    Render(unset);
    EXPECT_TRUE(Draws().empty()) << "no links";
}

// ---- lightning

TEST_F(EffectNodes, LightningPerpendicularPairCrossesTheSmallestComponent) {
    struct Case {
        D3DXVECTOR3 v, n1;  // n1 before normalising
    };
    // The expected n1 is v crossed with the axis of its smallest absolute component, with ties
    // going to the later axis: (1, 2, 3) x (1, 0, 0) = (0, 3, -2).
    const Case cases[] = {
        {{1, 2, 3}, {0, 3, -2}},  // x smallest
        {{3, 1, 2}, {-2, 0, 3}},  // y smallest
        {{2, 3, 1}, {3, -2, 0}},  // z smallest
        {{1, 1, 1}, {1, -1, 0}},  // a tie falls to z
        {{0, 0, -5}, {5, 0, 0}},  // x and y tie below z: y
        {{-4, 0, 0}, {0, 4, 0}},  // y and z tie: z
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 n1, n2, expected;
        CDVEffectLightning::PerpendicularPair(c.v, n1, n2);
        D3DXVec3Normalize(&expected, &c.n1);
        ExpectVectorNear(expected, n1);
        EXPECT_NEAR(1.0f, D3DXVec3Length(&n2), 1e-5f);
        EXPECT_NEAR(0.0f, D3DXVec3Dot(&n1, &c.v), 1e-5f);
        EXPECT_NEAR(0.0f, D3DXVec3Dot(&n2, &c.v), 1e-5f);
        EXPECT_NEAR(0.0f, D3DXVec3Dot(&n1, &n2), 1e-5f);
    }
    D3DXVECTOR3 n1, n2;
    // A zero vector gives two zero vectors instead of NaNs.
    CDVEffectLightning::PerpendicularPair({0, 0, 0}, n1, n2);
    ExpectVectorNear({0, 0, 0}, n1);
    ExpectVectorNear({0, 0, 0}, n2);
}

TEST_F(EffectNodes, LightningBoltsRunFromStartToEndAndTaper) {
    struct Case {
        D3DXVECTOR3 a, b;
        int bolts;
        float halfWidth;
        uint32_t colour;
    };
    const Case cases[] = {
        {{-40, 0, 0}, {40, 0, 0}, 1, 0.2f, 0xFF8080FF},
        {{0, 0, -30}, {10, 20, 30}, 3, 0.05f, 0x40FFFFFF},
        {{0, -20, 0}, {0, 30, 0}, 2, 0.1f, 0xFF00FF00},  // along the line of sight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bolts);
        CDVEffectLightning node(At(c.a), At(c.b), c.bolts, 10, c.halfWidth, int(c.colour));
        Render(node);
        // One strip per bolt, then the glow as the last draw.
        ASSERT_EQ(size_t(c.bolts) + 1, Draws().size()) << "the bolts and the glow";
        // The bolt's half width is halfWidth * kInch along the side vector, so 0.2 gives about
        // 7.87.
        const D3DXVECTOR3 w = Side(c.a, c.b) * (c.halfWidth * kInch);
        for (int k = 0; k < c.bolts; ++k) {
            const DrawRecord& draw = Draws()[size_t(k)];
            EXPECT_EQ(DrawCallKind::PrimitiveUP, draw.call);
            EXPECT_EQ(D3DPT_TRIANGLESTRIP, draw.primitive);
            // 33 points make 66 strip vertices and 64 triangles.
            EXPECT_EQ(64u, draw.primitiveCount);
            ASSERT_EQ(66u, draw.VertexCount());
            ExpectVectorNear(c.a + w, V(draw, 0).pos, 1e-3f);
            ExpectVectorNear(c.a - w, V(draw, 1).pos, 1e-3f);
            ExpectVectorNear(c.b + 0.1f * w, V(draw, 64).pos, 1e-3f);
            ExpectVectorNear(c.b - 0.1f * w, V(draw, 65).pos, 1e-3f);
            const auto& points = node.Bolts()[size_t(k)].points;
            const D3DXVECTOR3 ab = c.b - c.a;
            for (UINT j = 0; j < 33; ++j) {
                const TVertexPosColTex &p = V(draw, 2 * j), &q = V(draw, 2 * j + 1);
                // The width shrinks linearly from full at point 0 to 0.1 at point 32.
                const float taper = 1 - 0.9f * float(j) / 32;
                ExpectVectorNear(points[j], (p.pos + q.pos) * 0.5f, 1e-3f);
                ExpectVectorNear(2 * taper * w, p.pos - q.pos, 1e-3f);
                // The first pair is transparent black; the rest carry the given colour.
                EXPECT_EQ(j == 0 ? 0u : c.colour, p.color) << j;
                EXPECT_EQ(p.color, q.color) << j;
                EXPECT_EQ(0.0f, p.v);
                EXPECT_EQ(1.0f, q.v);
                // the points go forward along the line and stay near it
                const D3DXVECTOR3 from = points[j] - c.a;
                EXPECT_GE(D3DXVec3Dot(&from, &ab), -1e-3f) << j;
                EXPECT_LE(D3DXVec3Dot(&from, &ab), D3DXVec3Dot(&ab, &ab) + 1e-3f) << j;
            }
        }
        // the glow: a camera-facing square at the start point
        const DrawRecord& glow = Draws().back();
        ASSERT_EQ(4u, glow.VertexCount());
        EXPECT_EQ(2u, glow.primitiveCount);
        // A square of half size g around the start, built from the camera's up and right; its
        // vertices run bottom-left, bottom-right, top-left, top-right.
        const float g = CDVEffectLightning::GlowSize(float(ei.time));
        const D3DXVECTOR3 u = Up(), r = Right();
        ExpectVectorNear(c.a + (-u - r) * g, V(glow, 0).pos, 1e-3f);
        ExpectVectorNear(c.a + (r - u) * g, V(glow, 1).pos, 1e-3f);
        ExpectVectorNear(c.a + (u - r) * g, V(glow, 2).pos, 1e-3f);
        ExpectVectorNear(c.a + (u + r) * g, V(glow, 3).pos, 1e-3f);
        for (UINT i = 0; i < 4; ++i) EXPECT_EQ(0xFF666666u, V(glow, i).color);
        EXPECT_EQ(1.0f, V(glow, 3).u);
        EXPECT_EQ(1.0f, V(glow, 3).v);
    }
}

TEST_F(EffectNodes, LightningRegeneratesAtItsRate) {
    struct Case {
        int rate;
        std::vector<double> times;
        std::vector<bool> rebuilt;
    };
    // A rebuild happens once 1 / rate seconds have passed since the last one. With rate 10, 100.11
    // rebuilds (0.11 s after 100) but 100.15 does not (0.04 s after 100.11). A rate of zero or
    // below builds only once.
    const Case cases[] = {
        {10, {100, 100.05, 100.09, 100.11, 100.15, 100.25}, {true, false, false, true, false, true}},
        {1, {100, 100.5, 101.01}, {true, false, true}},
        {0, {100, 101, 200}, {true, false, false}},   // made once
        {-3, {100, 101, 200}, {true, false, false}},  // made once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto end = At({40, 0, 0});
        CDVLink* endLink = end.get();
        CDVEffectLightning node(At({-40, 0, 0}), std::move(end), 1, c.rate, 0.1f, -1);
        std::vector<D3DXVECTOR3> last;
        for (size_t k = 0; k < c.times.size(); ++k) {
            ei.SetTimeBack(c.times[k]);
            // the end moves every frame; between regenerations the bolt keeps its shape
            static_cast<CDVLinkRotPos*>(endLink)->position.z = float(k);
            Render(node);
            std::vector<D3DXVECTOR3> now;
            for (UINT i = 0; i < Draws()[0].VertexCount(); ++i) now.push_back(V(Draws()[0], i).pos);
            // A rebuild changes the vertices; without one they stay equal even though the end
            // moved.
            EXPECT_EQ(c.rebuilt[k], now != last) << c.times[k];
            // LastRegeneration reports the game time of the latest rebuild.
            EXPECT_EQ(c.rebuilt[k], node.LastRegeneration() == c.times[k]) << c.times[k];
            last = now;
        }
    }
}

TEST_F(EffectNodes, LightningWithCoincidentEndsDrawsOnlyTheGlow) {
    CDVEffectLightning node(At({3, 4, 5}), At({3, 4, 5}), 2, 10, 0.2f, -1);
    Render(node);
    ASSERT_EQ(1u, Draws().size());
    EXPECT_EQ(4u, Draws()[0].VertexCount());
    // The glow stays finite even though the bolt's direction is zero.
    for (UINT i = 0; i < 4; ++i) EXPECT_TRUE(Finite(V(Draws()[0], i).pos));
    // once apart, the bolts are made
    CDVEffectLightning apart(At({3, 4, 5}), At({3, 4, 50}), 2, 10, 0.2f, -1);
    Render(apart);
    EXPECT_EQ(3u, Draws().size());
}

TEST_F(EffectNodes, LightningGlowFlickersWithinItsBounds) {
    float low = 1e9f, high = -1e9f;
    // Samples 20 seconds of time, every millisecond, to find the flicker's extremes.
    for (int k = 0; k < 20000; ++k) {
        const float g = CDVEffectLightning::GlowSize(float(k) * 0.001f);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    EXPECT_NEAR(17.95f, low, 0.02f);
    EXPECT_NEAR(21.42f, high, 0.02f);
}

TEST_F(EffectNodes, LightningStatesDuringAndAfterTheDraw) {
    CDVEffectLightning node(At({-40, 0, 0}), At({40, 0, 0}), 1, 10, 0.1f, -1);
    Render(node);
    ASSERT_EQ(2u, Draws().size());
    for (const DrawRecord& draw : Draws()) {
        // Both the bolts and the glow draw additively without writing depth.
        EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.states.Render(D3DRS_SRCBLEND));
        EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.states.Render(D3DRS_DESTBLEND));
        EXPECT_EQ(0u, draw.states.Render(D3DRS_ZWRITEENABLE));
    }
    // The default alpha blend is restored afterwards.
    EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), RS(D3DRS_SRCBLEND));
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), RS(D3DRS_DESTBLEND));
    CDVEffectLightning empty;
    Render(empty);
    EXPECT_TRUE(Draws().empty()) << "a node without links draws nothing";
}

// ---- materials

TEST_F(EffectNodes, OwnMaterialsAreCountedAndFreedOnce) {
    auto first = std::make_unique<CDVEffectLightning>(At({0, 0, 0}), At({1, 0, 0}), 1, 10, 0.1f, -1);
    auto second = std::make_unique<CDVEffectLightning>(At({0, 0, 0}), At({1, 0, 0}), 1, 10, 0.1f, -1);
    const uint32_t bolt = first->BoltMaterial(), glow = first->GlowMaterial();
    ASSERT_NE(0u, bolt);
    ASSERT_NE(0u, glow);
    EXPECT_NE(bolt, glow);
    EXPECT_EQ("lightning spell", ei.mats->GetNoRef(bolt)->GetName());
    EXPECT_EQ("lightning spell, spherical glow", ei.mats->GetNoRef(glow)->GetName());
    // equal materials share one id in the store, one reference per node
    EXPECT_EQ(bolt, second->BoltMaterial());
    EXPECT_EQ(2, ei.mats->GetRefCount(bolt));
    first.reset();
    EXPECT_EQ(1, ei.mats->GetRefCount(bolt));
    EXPECT_NE(nullptr, ei.mats->GetNoRef(bolt)) << "kept for the other node";
    second.reset();
    // Dropping the last reference frees both materials from the store.
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(bolt));
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(glow));

    const uint32_t before = ei.mats->Count();
    {
        CDVEffectRings rings;
        CDVEffectStripes stripes;
        stripes.Setup(At({0, 0, 0}), At({1, 0, 0}), 1, -1, -1, "pruzky.bmp");
        // A second Setup on the same node must give back the material of the first.
        stripes.Setup(At({0, 0, 0}), At({2, 0, 0}), 1, -1, -1, "other.bmp");
        EXPECT_EQ("heal spell rings", ei.mats->GetNoRef(rings.MaterialId())->GetName());
        EXPECT_EQ("stripes spell", ei.mats->GetNoRef(stripes.MaterialId())->GetName());
        EXPECT_EQ(before + 2, ei.mats->Count()) << "a second setup gives the first material back";
    }
    // Destroying both nodes releases their materials.
    EXPECT_EQ(before, ei.mats->Count());
}

// ---- healing rings

TEST_F(EffectNodes, RingsAreSpreadFromStartToEnd) {
    struct Case {
        D3DXVECTOR3 from, to;
        float s;
        int count;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 100}, 47.24409f, 5},
        {{10, -20, 5}, {30, 40, 65}, 2, 3},
        {{1, 2, 3}, {1, 2, 90}, 4, 1},  // one ring sits at the start
        {{1, 2, 3}, {1, 2, 90}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CDVEffectRings node;
        node.Setup(c.from, c.to, c.s, c.count, 0.4f, 2);
        EXPECT_TRUE(node.IsTransparent());
        ASSERT_EQ(size_t(4 * c.count), node.Vertices().size());
        for (int i = 0; i < c.count; ++i) {
            // Ring i sits at fraction i / (count - 1) of the line; a single ring sits at the
            // start, which avoids dividing by zero.
            const float f = c.count > 1 ? float(i) / float(c.count - 1) : 0.0f;
            const D3DXVECTOR3 centre = c.from + (c.to - c.from) * f;
            // Each ring is a square of half size s in the x-y plane, whatever the line's
            // direction.
            const D3DXVECTOR3 corners[4] = {{-c.s, -c.s, 0}, {c.s, -c.s, 0}, {-c.s, c.s, 0}, {c.s, c.s, 0}};
            for (int k = 0; k < 4; ++k) {
                const TVertexPosColTex& v = node.Vertices()[size_t(4 * i + k)];
                ExpectVectorNear(centre + corners[k], v.pos, 1e-4f);
                EXPECT_EQ(float(k & 1), v.u);
                EXPECT_EQ(float(k >> 1), v.v);
            }
        }
    }
}

TEST_F(EffectNodes, RingsProgressWithTheirDelay) {
    struct Case {
        double elapsed;
        int ring;
        float t0, t1;
        float progress;
    };
    // five rings: ring i waits i t0 / 5
    const Case cases[] = {
        {0.0, 0, 0.4f, 2, 0},
        {0.8, 0, 0.4f, 2, 0.5f},  // halfway: sin^2(pi / 4)
        {0.16, 2, 0.4f, 2, 0},    // its delay just over
        {0.16 + 0.8, 2, 0.4f, 2, 0.5f},
        {1.6, 0, 0.4f, 2, 1},  // the end of the travel
        {50, 4, 0.4f, 2, 1},
        {-1, 0, 0.4f, 2, 0},
        {0.39, 2, 1, 1, 0},  // no travel time: still waiting
        {0.41, 2, 1, 1, 1},  // no travel time: at once at the end
    };
    // The expected values fit progress = sin^2(pi / 2 * (elapsed - delay) / (t1 - t0)), held at 0
    // before the delay and at 1 after the travel. With t0 = 0.4 and t1 = 2 the travel takes 1.6 s,
    // so 0.8 s gives sin^2(pi / 4) = 0.5.
    for (const Case& c : cases) {
        CDVEffectRings node;
        node.Setup({0, 0, 10}, {0, 0, 110}, 5, 5, c.t0, c.t1);
        node.SetStartTime(100);
        ei.SetTimeBack(100 + c.elapsed);
        EXPECT_NEAR(c.progress, node.GetProgress(c.ring), 1e-4f) << c.elapsed << " ring " << c.ring;
        // The position runs linearly with progress, from z 10 to z 110.
        ExpectVectorNear({0, 0, 10 + 100 * c.progress}, node.GetRingPosition(c.ring), 1e-2f);
        const float brightness = node.GetRingBrightness(c.ring);
        EXPECT_TRUE(std::isfinite(brightness));
        // Brightness is sqrt(sin(pi * progress)): 0 at both ends and 1 halfway.
        EXPECT_NEAR(std::sqrt(std::max(0.0f, std::sin(std::numbers::pi_v<float> * c.progress))), brightness, 1e-3f);
    }
}

TEST_F(EffectNodes, RingsDrawAtTheirHeightAndBrightness) {
    struct Case {
        double elapsed;
        float z;
        uint32_t colour;
    };
    // ring 0 only: t0 = 0.4, t1 = 2
    const Case cases[] = {
        {0, 0, 0xFF000000},      // waiting: black at the start height
        {0.8, 50, 0xFFFFFFFF},   // halfway: full brightness
        {1.6, 100, 0xFF000000},  // arrived: black at the end height
        {9, 100, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        CDVEffectRings node;
        node.Setup({20, 30, 0}, {20, 30, 100}, 10, 3, 0.4f, 2);
        node.SetStartTime(100);
        ei.SetTimeBack(100 + c.elapsed);
        Render(node);
        // One draw per ring; only ring 0's is checked.
        ASSERT_EQ(3u, Draws().size());
        const DrawRecord& draw = Draws()[0];
        EXPECT_EQ(DrawCallKind::PrimitiveUP, draw.call);
        EXPECT_EQ(D3DPT_TRIANGLESTRIP, draw.primitive);
        EXPECT_EQ(2u, draw.primitiveCount);
        ASSERT_EQ(4u, draw.VertexCount());
        for (UINT k = 0; k < 4; ++k) {
            EXPECT_NEAR(c.z, V(draw, k).pos.z, 1e-3f);
            // Brightness scales only the colour channels; alpha stays 0xFF.
            EXPECT_EQ(c.colour, V(draw, k).color);
        }
        EXPECT_NEAR(10.0f, V(draw, 0).pos.x, 1e-4f) << "the square keeps its place";
        EXPECT_NEAR(20.0f, V(draw, 0).pos.y, 1e-4f);
    }
}

// ---- river and water

// A square of two faces with texture coordinates 0 to 1, one material group.
template <class Mesh>
void MakeSquare(Mesh& mesh, uint32_t material) {
    // A 40 x 40 square in the x-z plane at y = 0, spanning -20 to 20, with its normal pointing -y
    // towards the camera.
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k)
        mesh.AddVertex({{u[k] * 40 - 20, 0, v[k] * 40 - 20}, {0, -1, 0}, 0xFFFFFFFF, u[k], v[k]});
    mesh.AddFace({{0, 1, 2}});
    mesh.AddFace({{2, 1, 3}});
    mesh.AddMatGroup(new TMatGroup{2, material, 0, 4});
}

std::vector<TVertexPosNormColTex> BufferContents(CMeshNode& mesh) {
    std::vector<TVertexPosNormColTex> out(mesh.verts.size());
    void* data = nullptr;
    // Reads the vertex buffer back read-only; the copy happens only when the lock gave data,
    // otherwise out keeps its default values.
    EXPECT_EQ(D3D_OK, mesh.vb->Lock(0, 0, &data, D3DLOCK_READONLY));
    if (data) std::memcpy(out.data(), data, out.size() * sizeof out[0]);
    mesh.vb->Unlock();
    return out;
}

TEST_F(EffectNodes, RiverScrollsItsTextureByTheFrameTime) {
    struct Case {
        float uSpeed, vSpeed;
        double frame;  // 0: the time was set back
        float du, dv;
    };
    const Case cases[] = {
        {0.1f, 0, 1.0, 0.1f, 0},
        {0.1f, 0, 0.25, 0.025f, 0},
        {-0.5f, 2, 0.5, -0.25f, 1},
        {0.1f, 0.3f, 0, 0, 0},
    };
    // Each ScrollUV moves u and v back by speed times the frame time: uSpeed 0.1 over 0.25 s is
    // 0.025 per call, or 0.05 over the two calls.
    for (const Case& c : cases) {
        CDVEffectRiver river;
        EXPECT_EQ(111, river.GetType());
        EXPECT_EQ(-1, river.GetRenderingLayer());
        MakeSquare(river, 0);
        ASSERT_EQ(0, river.Create());
        D3DVERTEXBUFFER_DESC desc{};
        river.vb->GetDesc(&desc);
        EXPECT_TRUE(desc.Usage & D3DUSAGE_DYNAMIC);
        river.uSpeed = c.uSpeed;
        river.vSpeed = c.vSpeed;
        ei.SetTimeBack(100);
        // With SetTimeBack alone there is no frame time, so the zero case must not scroll.
        if (c.frame > 0) ei.SetTime(100 + c.frame);
        river.ScrollUV();
        river.ScrollUV();  // two frames of the same length
        const std::vector<TVertexPosNormColTex> buffer = BufferContents(river);
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(u[k] - 2 * c.du, river.verts[k].u, 1e-5f) << c.uSpeed << " " << c.frame;
            EXPECT_NEAR(v[k] - 2 * c.dv, river.verts[k].v, 1e-5f) << c.vSpeed << " " << c.frame;
            // The buffer must hold the same coordinates as verts, so each scroll also reaches the
            // device.
            EXPECT_EQ(river.verts[k].u, buffer[k].u);
            EXPECT_EQ(river.verts[k].v, buffer[k].v);
            ExpectVectorNear(river.verts[k].pos, buffer[k].pos);
        }
    }
}

TEST_F(EffectNodes, WaterOfTheAssembledPartsDrawsTwoTurningPasses) {
    CTestAssembly assembly;
    CDVVodaEfekt water;
    MakeSquare(water, 0);
    ASSERT_EQ(0, water.Create());
    for (double t : {0.0, 40.0, 1000.0}) {
        SCOPED_TRACE(t);
        ei.SetTimeBack(t);
        Render(water);
        ASSERT_EQ(2u, Draws().size());
        // The two passes turn their texture in opposite directions, at 0.01 and 0.015 radians per
        // second.
        const float angles[2] = {-0.01f * float(t), 0.015f * float(t)};
        // The texture factor is white at alpha 0xA0 for the first pass and 0x60 for the second.
        const DWORD factors[2] = {0xA0FFFFFF, 0x60FFFFFF};
        for (size_t pass = 0; pass < 2; ++pass) {
            const DrawRecord& draw = Draws()[pass];
            EXPECT_EQ(DrawCallKind::IndexedPrimitive, draw.call);
            EXPECT_EQ(D3DPT_TRIANGLELIST, draw.primitive);
            EXPECT_EQ(2u, draw.primitiveCount);
            EXPECT_EQ(4u, draw.numVertices);
            EXPECT_EQ(sizeof(TVertexPosNormColTex), draw.stride);
            EXPECT_EQ(fvfVertexPosNormColTex, draw.fvf);
            // Depth testing is off for both passes.
            EXPECT_EQ(DWORD(D3DZB_FALSE), draw.states.Render(D3DRS_ZENABLE));
            EXPECT_EQ(factors[pass], draw.states.Render(D3DRS_TEXTUREFACTOR));
            EXPECT_EQ(DWORD(D3DTTFF_COUNT2), draw.states.Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS));
            const float c = std::cos(angles[pass]), s = std::sin(angles[pass]);
            // The texture transform is a rotation by the pass angle, scaled by 3.
            const D3DXMATRIX expected(3 * c, 3 * s, 0, 0, -3 * s, 3 * c, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1);
            ExpectMatrixNear(expected, D3DXMATRIX(draw.textureTransforms[0]), 1e-4f);
        }
        // Afterwards depth testing is on again and the texture transform is off.
        EXPECT_EQ(DWORD(D3DZB_TRUE), RS(D3DRS_ZENABLE));
        EXPECT_EQ(DWORD(D3DTTFF_DISABLE), TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS));
    }
}

}  // namespace
