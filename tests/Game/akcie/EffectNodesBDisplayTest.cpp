/*
 * Renders the spell effects through the engine on an OpenGL test device and reads back the pixels
 * of a 128 x 128 target. Each test checks that an effect lights the pixels its geometry covers and
 * leaves a far corner black. The fixture writes stub material scripts under the names the effects
 * load and points the engine at them. At projects world points to pixels through the camera. Each
 * test rebuilds the expected shape from the node's own records (ribbon controls, bolt points, ring
 * positions), so the sampled pixels sit on the drawn geometry instead of on guessed coordinates.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Game/akcie/EffectLightning.h"
#include "Game/akcie/EffectRings.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/EffectStripes.h"
#include "tests/support/TestAssembly.h"
#include "Game/core/GameNodes.h"
#include "Game/world/Link.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

// Width and height of the render target in pixels, and the scale in At's projection to pixels.
constexpr UINT kSide = 128;
constexpr gltest::Argb kBlack = 0xFF000000;

// Unlit vertex colours added to the target: what the effects' own materials do.
constexpr const char* kAdditive =
    "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_SRCBLEND D3DBLEND_ONE\n  RS = D3DRS_DESTBLEND D3DBLEND_ONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_DIFFUSE\n}\n";
// White at the texture factor's alpha, blended over the target.
constexpr const char* kFactor =
    "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TFACTOR\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TFACTOR\n}\n";

// A link fixed at p with no rotation, made fresh on each call because the node takes ownership of
// it.
std::unique_ptr<CDVLink> At(const D3DXVECTOR3& p) {
    return std::make_unique<CDVLinkRotPos>(p, D3DXQUATERNION(0, 0, 0, 1));
}

struct TPixel {
    int x, y;
};

// The engine on the OpenGL device drawing into a 128 x 128 target, a camera
// looking at the origin, game time 10.
class EffectDisplay : public gltest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        WriteFile(data / "default0.mtl", "pass {\n}\n");
        // Every material name in the list gets the additive script, so these effects add their
        // vertex colours onto black.
        for (const char* name : {"diffuseTransparent.mtl", "particle.mtl", "DVAdditive2SidedNolit.mtl"})
            WriteFile(data / name, kAdditive);
        // water.mtl takes the texture-factor script, so the water's two passes show as blended
        // grey.
        WriteFile(data / "water.mtl", kFactor);
        loader.AddDirectory(data.path.string(), true);
        ei.dirLoader = &loader;
        engine = std::make_unique<CEngine3D>(&loader, dev);
        // Draws go into big and bigDepth; PixelAt reads big.
        ASSERT_TRUE(gltest::SetTargets(dev, kSide, kSide, big, bigDepth));
        Look({0, -100, 0});
        ei.SetTimeBack(10);
        // A fixed seed keeps the random ribbon and bolt shapes the same on every run.
        gRandom.Seed(3);
        ClearBig(1);
    }
    void TearDown() override {
        gRandom.Seed(-1);
        // The global engine pointers are cleared before the members they may refer to are
        // destroyed.
        ei.camera = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        big.reset();
        bigDepth.reset();
        DeviceTest::TearDown();
    }
    void Look(const D3DXVECTOR3& from) {
        camera.SetOrigin(from);
        camera.SetTarget(0, 0, 0);
        camera.Go();
    }
    void ClearBig(float z) {
        ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, z, 0));
    }
    // The pixel that a world point falls in.
    TPixel At(const D3DXVECTOR3& p) const {
        D3DXVECTOR3 s;
        camera.GetTransformedPoint(&s, &p);
        // Projected x and y run from -1 to 1. y is flipped so that row 0 is the top, and a point
        // projecting to (0, 0) lands in pixel (64, 64).
        return {int(std::floor((s.x + 1) / 2 * kSide)), int(std::floor((1 - s.y) / 2 * kSide))};
    }
    gltest::Argb PixelAt(TPixel p) {
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < int(kSide) && p.y < int(kSide)) << p.x << ", " << p.y;
        // Reads the whole target, then indexes row y and column x, each row being kSide pixels
        // wide.
        return Read(big.get()).at(size_t(p.y) * kSide + size_t(p.x));
    }
    // Of the target's corners, the one farthest from every pixel given, and that distance.
    std::pair<TPixel, float> FarCorner(const std::vector<TPixel>& drawn) const {
        std::pair<TPixel, float> best{{0, 0}, -1};
        // The corners are inset one pixel from the edge.
        for (TPixel corner : {TPixel{1, 1}, TPixel{int(kSide) - 2, 1}, TPixel{1, int(kSide) - 2},
                              TPixel{int(kSide) - 2, int(kSide) - 2}}) {
            float nearest = std::numeric_limits<float>::max();
            for (TPixel p : drawn)
                nearest = std::min(nearest, std::hypot(float(p.x - corner.x), float(p.y - corner.y)));
            // Keeps the corner whose nearest drawn pixel is farthest away. With an empty list
            // every corner scores the float maximum, so the first corner wins.
            if (nearest > best.second) best = {corner, nearest};
        }
        return best;
    }

    TempDir data;
    CDirLoader loader;
    std::unique_ptr<CEngine3D> engine;
    CCameraTarget camera;
    gltest::Held<IDirect3DSurface9> big, bigDepth;
};

TEST_F(EffectDisplay, StripesDrawTheirRibbon) {
    const D3DXVECTOR3 p0(-30, 0, 0), p1(30, 0, 0);
    CDVEffectStripes node;
    node.Setup(::At(p0), ::At(p1), 1, -1, -1, "pruzky.bmp");
    node.Render(0);

    // The ribbon's centre line from its control records, in the frame of an end-to-end line along x.
    const auto& ribbon = node.Ribbons()[0];
    // Two weights, a and b, both in 0 to 1, cycle with game time shifted by the ribbon's own
    // offset.
    const float phase = float(ei.time) + ribbon.timeOffset;
    const float a = (std::sin(2 * phase) + 1) / 2, b = (std::cos(3 * phase) + 1) / 2;
    auto blend = [&](auto get) {
        const auto& c = ribbon.controls;
        // Each tangent is control 0 lerped towards control 1 by a, scaled by 1 - b, plus control
        // 3.
        return (get(c[0]) + (get(c[1]) - get(c[0])) * a) * (1 - b) + get(c[3]);
    };
    const D3DXVECTOR3 t0 = blend([](const auto& c) { return c.tangent0; });
    const D3DXVECTOR3 t1 = blend([](const auto& c) { return c.tangent1; });
    const D3DXVECTOR3 d(1, 0, 0), s1(0, -1, 0), s2(0, 0, -1);
    // Tangent components are expressed in the frame s1, s2, d, where d is the end-to-end
    // direction; for this line along x they become these world vectors.
    const D3DXVECTOR3 w0 = s1 * t0.x + s2 * t0.y + d * t0.z, w1 = s1 * t1.x + s2 * t1.y + d * t1.z;
    auto curve = [&](int i) {
        const float s = float(i) / 19;
        // A cubic Hermite curve from p0 to p1 with tangents w0 and w1, sampled at s = i / 19, so
        // curve(0) is p0 and curve(19) is p1.
        return p0 * (2 * s * s * s - 3 * s * s + 1) + p1 * (-2 * s * s * s + 3 * s * s) +
               w0 * (s * s * s - 2 * s * s + s) + w1 * (s * s * s - s * s);
    };
    std::vector<TPixel> drawn;
    for (int i = 0; i < 20; ++i) drawn.push_back(At(curve(i)));

    // Midpoints between neighbouring samples lie on the drawn strip. White comes from the ribbon's
    // colour added onto black.
    EXPECT_ARGB(0xFFFFFFFF, PixelAt(At((curve(9) + curve(10)) * 0.5f)), 2) << "the ribbon's middle";
    EXPECT_ARGB(0xFFFFFFFF, PixelAt(At((curve(15) + curve(16)) * 0.5f)), 2) << "near its end";
    const auto [corner, distance] = FarCorner(drawn);
    // The corner must be more than 12 pixels from every sample, or the ribbon's width could reach
    // it.
    ASSERT_GT(distance, 12.0f);
    EXPECT_ARGB(kBlack, PixelAt(corner), 0) << "away from the ribbon";
}

TEST_F(EffectDisplay, LightningDrawsItsBoltAndGlow) {
    const D3DXVECTOR3 a(-30, 0, 0), b(30, 0, 0);
    constexpr gltest::Argb kBlue = 0xFF0000FF;
    CDVEffectLightning node(::At(a), ::At(b), 1, 10, 0.3f, int(kBlue));
    node.Render(0);

    const auto& points = node.Bolts()[0].points;
    std::vector<TPixel> bolt;
    for (const D3DXVECTOR3& p : points) bolt.push_back(At(p));
    // Points 16 and 17 straddle the middle of the bolt.
    EXPECT_ARGB(kBlue, PixelAt(At((points[16] + points[17]) * 0.5f)), 2) << "the bolt's middle";

    // a point of the glow square well away from the bolt
    D3DXVECTOR3 up;
    camera.GetU(&up);
    const float g = CDVEffectLightning::GlowSize(float(ei.time));
    TPixel glow{};
    float clearance = 0;
    // Tries a point 0.7 glow sizes above and below the start, and keeps the one farther from the
    // bolt's pixels, so the sample sees only the glow.
    for (float side : {0.7f, -0.7f}) {
        const TPixel p = At(a + up * (side * g));
        float nearest = std::numeric_limits<float>::max();
        for (TPixel q : bolt) nearest = std::min(nearest, std::hypot(float(p.x - q.x), float(p.y - q.y)));
        if (nearest > clearance) glow = p, clearance = nearest;
    }
    ASSERT_GT(clearance, 9.0f);
    // 0xFF666666 is the colour of every glow vertex, added onto black.
    EXPECT_ARGB(0xFF666666, PixelAt(glow), 2) << "the glow";

    std::vector<TPixel> drawn = bolt;
    // The glow square's four corners join the bolt's pixels before the far corner is picked.
    for (float su : {-1.f, 1.f})
        for (float sr : {-1.f, 1.f}) {
            D3DXVECTOR3 right;
            camera.GetR(&right);
            drawn.push_back(At(a + (up * su + right * sr) * g));
        }
    const auto [corner, distance] = FarCorner(drawn);
    ASSERT_GT(distance, 12.0f);
    EXPECT_ARGB(kBlack, PixelAt(corner), 0) << "away from the bolt and the glow";
}

TEST_F(EffectDisplay, RingsShowTheMovingRingOnly) {
    // The camera is raised so the rings, stacked along z, project to different pixels.
    Look({0, -100, 80});
    const D3DXVECTOR3 from(0, 0, -30), to(0, 0, 30);
    CDVEffectRings node;
    // ring 1 waits 1.6 / 2 = 0.8 s; ring 0 is halfway at 0.8 s
    node.Setup(from, to, 10, 2, 1.6f, 3.2f);
    node.SetStartTime(10);
    ei.SetTimeBack(10.8);
    ASSERT_NEAR(0.5f, node.GetProgress(0), 1e-4f);
    ASSERT_EQ(0.0f, node.GetProgress(1));
    node.Render(0);

    const D3DXVECTOR3 moving = node.GetRingPosition(0), waiting = node.GetRingPosition(1);
    EXPECT_ARGB(0xFFFFFFFF, PixelAt(At(moving)), 2) << "ring 0 at full brightness";
    // the sight line to ring 1 passes ring 0's height outside its square
    const D3DXVECTOR3 eye = camera.CalcOrigin();
    // k scales the segment from the eye to ring 1 down to ring 0's height; crossing is where that
    // line of sight passes ring 0's plane.
    const float k = (moving.z - eye.z) / (waiting.z - eye.z);
    const D3DXVECTOR3 crossing = eye + (waiting - eye) * k;
    // Being more than 12 units from ring 0's centre in x or y puts the crossing outside ring 0's
    // square of half size 10, so ring 0 cannot cover ring 1's pixel.
    ASSERT_GT(std::max(std::fabs(crossing.x - moving.x), std::fabs(crossing.y - moving.y)), 12.0f);
    // A ring at progress 0 has brightness 0, so it adds nothing and its pixel stays black.
    EXPECT_ARGB(kBlack, PixelAt(At(waiting)), 0) << "ring 1 not started: black";
}

TEST_F(EffectDisplay, WaterOfTheAssembledPartsDrawsTwoPassesThroughTheDepth) {
    CTestAssembly assembly;
    // The material goes straight into the store with the factor script and is released at the end
    // of the test.
    auto* material = new CMaterial;
    material->SetScriptFile("water.mtl");
    uint32_t id = ei.mats->Add(material);
    CDVVodaEfekt water;
    const float corner[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
    for (const auto& c : corner)
        water.AddVertex({{c[0], 0, c[1]}, {0, -1, 0}, 0xFFFFFFFF, (c[0] + 20) / 40, (c[1] + 20) / 40});
    water.AddFace({{0, 1, 2}});
    water.AddFace({{2, 1, 3}});
    water.AddMatGroup(new TMatGroup{2, id, 0, 4});
    ASSERT_EQ(0, water.Create());

    ClearBig(0);  // everything nearer than the water: drawn only without the depth test
    water.Render(0);
    // alpha 0xA0 of white over black, then 0x60 over that
    const int first = 0xA0, second = 0x60 + (0xA0 * (255 - 0x60) + 127) / 255;
    const gltest::Argb grey = 0xFF000000u | uint32_t(second) << 16 | uint32_t(second) << 8 | uint32_t(second);
    // Both passes together must give a brighter grey than the first pass alone, so a match shows
    // that both were drawn.
    ASSERT_LT(first, second);
    // the target's alpha is blended too: only the colour is compared
    EXPECT_ARGB(grey, kBlack | PixelAt(At({0, 0, 0})), 3) << "the water's middle";
    EXPECT_ARGB(grey, kBlack | PixelAt(At({15, 0, -15})), 3) << "near a corner";
    // (30, 0, 30) lies outside the square, which spans -20 to 20.
    EXPECT_ARGB(kBlack, PixelAt(At({30, 0, 30})), 0) << "beside the water";
    ei.mats->Release(id);
}

}  // namespace
