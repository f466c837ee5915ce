#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "Game/akcie/AnimSpriteNode.h"
#include "Game/akcie/EffectGravity.h"
#include "Game/akcie/QuadNode.h"
#include "Game/akcie/WeaponTrail.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/MaterialTestSupport.h"
#include "tests/support/TestFiles.h"
#include "EngineDisplayFixture.h"

namespace {

using gltest::Argb;

constexpr Argb kBlack = 0xFF000000;
// Unlit vertex colours, both sides drawn.
constexpr const char* kVertexColourScript =
    "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_CULLMODE 1\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_DIFFUSE\n}\n";
// The texture as it is.
constexpr const char* kTextureScript =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_CULLMODE 1\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

// The effect scripts and textures on the engine's display fixture.
class EffectNodeDisplay : public EngineDisplayTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        StartEngine({{"default0.mtl", "pass {\n}\n"},
                     {"quad.mtl", kVertexColourScript},
                     {"colorTransparent.mtl", kVertexColourScript},
                     {"spriteSimple.mtl", kTextureScript},
                     {"spriteXFade.mtl", kTextureScript},
                     {"diffuseNoLit.mtl", kTextureScript},
                     {"ziara_socha.tga", SolidTga(64, 64, kSprite)}});
    }

    // Where a world point is on the 8 x 8 target, in pixels; pixel (x, y) is
    // sampled at its centre (x, y).
    D3DXVECTOR2 ScreenOf(const D3DXVECTOR3& p) const {
        D3DXVECTOR3 s;
        camera.GetTransformedPoint(&s, &p);
        return {(s.x + 1) * 0.5f * kSize, (1 - s.y) * 0.5f * kSize};
    }
    // The projected x (-1 to 1) of the centre of pixel column x.
    static float ColumnX(int x) { return float(x) / float(kSize) * 2 - 1; }
    // Pixels well inside and well outside a screen rectangle.
    void ExpectRectangle(const D3DXVECTOR2& low, const D3DXVECTOR2& high, Argb inside, Argb outside, int tolerance) {
        int in = 0, out = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                const float fx = float(x), fy = float(y), m = 0.1f;
                if (fx > low.x + m && fx < high.x - m && fy > low.y + m && fy < high.y - m) {
                    EXPECT_ARGB(inside, Pixel(UINT(x), UINT(y)), tolerance) << x << ", " << y << " inside";
                    ++in;
                } else if (fx < low.x - m || fx > high.x + m || fy < low.y - m || fy > high.y + m) {
                    EXPECT_ARGB(outside, Pixel(UINT(x), UINT(y)), 0) << x << ", " << y << " outside";
                    ++out;
                }
            }
        EXPECT_GT(in, 0);
        EXPECT_GT(out, 0);
    }

    static constexpr Argb kSprite = 0xFF30A0F0;
};

TEST_F(EffectNodeDisplay, QuadCoversItsProjectedCornersOnly) {
    auto* material = new CMaterial;
    material->SetScriptFile("quad.mtl");
    uint32_t id = ei.mats->Add(material);
    CDVQuadNode quad(false, id);
    const D3DXVECTOR3 corners[4] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    for (int i = 0; i < 4; ++i) quad.vertices[size_t(i)] = {corners[i].x, corners[i].y, corners[i].z, 0xFF40C020, 0, 0};
    Clear(kBlack);
    ASSERT_EQ(D3D_OK, quad.Render(0));
    const D3DXVECTOR2 a = ScreenOf(corners[0]), b = ScreenOf(corners[2]);
    ExpectRectangle({a.x, b.y}, {b.x, a.y}, 0xFF40C020, kBlack, 1);
    ei.mats->Release(id);
}

TEST_F(EffectNodeDisplay, WeaponTrailAddsItsColourGradeBetweenTwoBladePositions) {
    CDVWeaponTrail trail;
    trail.boxMin = {-1, -1, -15};
    trail.boxMax = {1, 1, 15};
    trail.InitEffect("trail");
    D3DXMATRIX m;
    for (float x : {-18.0f, 18.0f}) {
        D3DXMatrixTranslation(&m, x, 0, 0);
        trail.SetTmMat(&m);
        Clear(kBlack);
        trail.Render(0);
    }
    // The newest segment (white) on the right, the one before on the left.
    const std::array<float, 4> white{255, 255, 255, 255}, older{213.1f, 178.7f, 178.7f, 255};
    D3DXVECTOR3 left, right;
    const D3DXVECTOR3 leftPoint(-18, 0, 0), rightPoint(18, 0, 0);
    camera.GetTransformedPoint(&left, &leftPoint);
    camera.GetTransformedPoint(&right, &rightPoint);
    const int row = kSize / 2;
    for (int x = 0; x < int(kSize); ++x) {
        const float f = (ColumnX(x) - left.x) / (right.x - left.x);
        if (f < 0 || f > 1) {
            EXPECT_ARGB(kBlack, Pixel(UINT(x), row), 0) << "column " << x << " beside the trail";
            continue;
        }
        Argb expected = 0;
        for (int k = 0; k < 4; ++k)
            expected |= Argb(std::lround(older[size_t(k)] + (white[size_t(k)] - older[size_t(k)]) * f))
                        << (k == 3 ? 24 : 16 - 8 * k);
        EXPECT_ARGB(expected, Pixel(UINT(x), row), 3) << "column " << x;
    }
    ASSERT_GT(ScreenOf({0, 0, 15}).y, 0.5f);
    EXPECT_ARGB(kBlack, Pixel(kSize / 2, 0), 0) << "above the blade";
}

TEST_F(EffectNodeDisplay, SpriteFacesTheCameraAtItsSizeTenUnitsNearer) {
    CDVAnimsprajtNode node;
    node.SetName("ziara_socha");
    node.SetupByName();
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0, 0, 0);
    node.SetTmMat(&m);
    Clear(kBlack);
    node.Render(0);
    // 20 units either side of the point 10 units nearer the camera.
    const D3DXVECTOR3 at(0, -10, 0);
    const D3DXVECTOR2 a = ScreenOf(at + D3DXVECTOR3(-20, 0, -20)), b = ScreenOf(at + D3DXVECTOR3(20, 0, 20));
    ExpectRectangle({a.x, b.y}, {b.x, a.y}, kSprite, kBlack, 2);
}

// Gravity works on the 1024 x 768 back buffer.
class GravityDisplay : public EffectNodeDisplay {
protected:
    void SetUp() override {
        EffectNodeDisplay::SetUp();
        IDirect3DSurface9* b = nullptr;
        ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &b));
        back.reset(b);
        D3DSURFACE_DESC desc;
        b->GetDesc(&desc);
        ASSERT_EQ(1024u, desc.Width);
        ASSERT_EQ(768u, desc.Height);
        ASSERT_EQ(D3D_OK, dev->SetRenderTarget(0, b));
        ASSERT_EQ(D3D_OK, dev->SetDepthStencilSurface(nullptr));
        // The warp moves with the engine clock: hold it at each time the test sets.
        ei.timer.Hold(true);
    }
    void TearDown() override {
        ei.timer.Hold(false);
        back.reset();
        EffectNodeDisplay::TearDown();
    }
    void Fill(int left, int top, int right, int bottom, Argb colour) {
        const D3DRECT r{left, top, right, bottom};
        ASSERT_EQ(D3D_OK, dev->Clear(1, &r, D3DCLEAR_TARGET, colour, 1, 0));
    }
    Argb BackPixel(const std::vector<Argb>& pixels, int x, int y) const { return pixels[size_t(y) * 1024 + size_t(x)]; }

    gltest::Held<IDirect3DSurface9> back;
};

// The centre target projected by the test camera lands at the screen centre.
class CentreGravity : public CDVEffectGravity {
protected:
    bool TargetPosition(D3DXVECTOR3& out) override {
        out = {0, 0, 0};
        return true;
    }
};

// Where the drawn grid shows the rest-grid point of (x, y): the texture coordinate
// under the pixel centre through the drawn triangles; none outside them.
std::optional<D3DXVECTOR2> SourceOf(const CDVEffectGravity& node, float x, float y) {
    for (size_t t = 0; t < node.indices.size(); t += 3) {
        const auto &a = node.drawn[node.indices[t]], &b = node.drawn[node.indices[t + 1]],
                   &c = node.drawn[node.indices[t + 2]];
        const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        if (std::fabs(d) < 1e-6f) continue;
        const float l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
        const float l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
        const float l2 = 1 - l0 - l1;
        if (l0 < 0 || l1 < 0 || l2 < 0) continue;
        return D3DXVECTOR2(l0 * a.u + l1 * b.u + l2 * c.u, l0 * a.v + l1 * b.v + l2 * c.v);
    }
    return std::nullopt;
}

TEST_F(GravityDisplay, WarpDrawsTheCopiedSquareBackThroughTheGrid) {
    constexpr Argb kOutside = 0xFF102030, kRing = 0xFFC02020, kCore = 0xFF20C020;
    // In the square (384, 256)-(640, 512): a green core 48 pixels across in a red ring.
    const int cx = 512, cy = 384;
    for (float mode : {7.0f, 1.0f}) {
        CentreGravity node;
        node.SetParameters(nullptr, 1, mode);
        Fill(0, 0, 1024, 768, kOutside);
        Fill(cx - 128, cy - 128, cx + 128, cy + 128, kRing);
        Fill(cx - 24, cy - 24, cx + 24, cy + 24, kCore);
        ei.SetTimeBack(10);
        ei.ResetTimer();
        node.Render(0);  // t = 0: the grid at rest
        ei.SetTimeBack(10.5);
        ei.ResetTimer();
        Fill(0, 0, 1024, 768, kOutside);
        Fill(cx - 128, cy - 128, cx + 128, cy + 128, kRing);
        Fill(cx - 24, cy - 24, cx + 24, cy + 24, kCore);
        node.Render(0);
        const std::vector<Argb> pixels = Read(back.get());
        EXPECT_EQ(384, node.square.left);
        EXPECT_EQ(256, node.square.top);
        int checked = 0;
        for (int y = cy - 60; y <= cy + 60; y += 4)
            for (int x = cx - 60; x <= cx + 60; x += 4) {
                const auto source = SourceOf(node, float(x), float(y));
                ASSERT_TRUE(source) << x << ", " << y;
                // The source pixel in the square, away from the core's edge.
                const float sx = source->x * 256 - 128, sy = source->y * 256 - 128;
                const float edge = std::max(std::fabs(sx), std::fabs(sy));
                if (std::fabs(edge - 24) < 2) continue;
                EXPECT_ARGB(edge < 24 ? kCore : kRing, BackPixel(pixels, x, y), 1)
                    << "mode " << mode << " at " << x << ", " << y;
                ++checked;
            }
        EXPECT_GT(checked, 500);
        EXPECT_ARGB(kOutside, BackPixel(pixels, 100, 100), 0) << "outside the square";
        if (mode == 1) {
            // Swelling: a pixel just outside the core at rest shows the core now.
            EXPECT_ARGB(kCore, BackPixel(pixels, cx + 28, cy), 1);
        }
    }
}

}  // namespace
