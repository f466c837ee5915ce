#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "EngineDisplayFixture.h"
#include "Game/akcie/LavaNode.h"
#include "engine3D/materials/Materials.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

using gltest::Argb;

constexpr Argb kBlack = 0xFF000000;
constexpr Argb kRed = 0xFFE02010;
constexpr Argb kGreen = 0xFF20C040;
// Texels of the 64 wide texture below u = 29 / 64 are red, the rest green.
constexpr int kTexels = 64;
constexpr int kRedTexels = 29;
constexpr const char* kTextureScript =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_CULLMODE 1\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

// A lava quad facing the camera, u from 0 to 1 across, over a texture split
// into a red and a green part along u.
class LavaDisplay : public EngineDisplayTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        StartEngine({{"default0.mtl", "pass {\n}\n"},
                     {"lava.mtl", kTextureScript},
                     {"lava.tga", MakeTga(kTexels, 4, 32, [](int x, int) { return x < kRedTexels ? kRed : kGreen; })}});
        auto* material = new CMaterial;
        material->SetName("lava");
        material->AddTextureFromFile("lava.tga");
        material->SetScriptFile("lava.mtl");
        const uint32_t id = ei.mats->Add(material);  // the node's reference
        lava->SetName("infernoSpell_lava");
        for (const TVertexPosNormColTex& v : {TVertexPosNormColTex{{-kHalf, 0, -kHalf}, {0, -1, 0}, 0, 0, 1},
                                              TVertexPosNormColTex{{kHalf, 0, -kHalf}, {0, -1, 0}, 0, 1, 1},
                                              TVertexPosNormColTex{{kHalf, 0, kHalf}, {0, -1, 0}, 0, 1, 0},
                                              TVertexPosNormColTex{{-kHalf, 0, kHalf}, {0, -1, 0}, 0, 0, 0}})
            lava->AddVertex(v);
        lava->AddFace({{0, 1, 2}});
        lava->AddFace({{0, 2, 3}});
        lava->AddMatGroup(new TMatGroup{2, id, 0, 4});
        ASSERT_EQ(D3D_OK, lava->Create());
        ASSERT_TRUE(lava->vb && lava->ib);
    }

    void TearDown() override {
        lava.reset();
        EngineDisplayTest::TearDown();
    }

    // The colour the texture shows in column x at time t, or 0
    // where the sample lies within half a texel of an edge.
    Argb Expected(int x, double t) const {
        D3DXVECTOR3 left, right;
        const D3DXVECTOR3 a(-kHalf, 0, 0), b(kHalf, 0, 0);
        camera.GetTransformedPoint(&left, &a);
        camera.GetTransformedPoint(&right, &b);
        // Pixel x is sampled at x (the device keeps Direct3D's pixel centres).
        const float column = float(x) / float(kSize) * 2 - 1;
        const float u0 = (column - left.x) / (right.x - left.x);
        // Every vertex of the quad shifts alike: its u0 is 0 or 1.
        const double f = 0.36 * t - std::trunc(0.36 * t);
        const double shift = 0.3 * std::sqrt(3.0) * f * (2 * f - 1) * (f - 1);
        const double u = u0 + shift;
        const double texel = (u - std::floor(u)) * kTexels;
        if (std::fabs(texel - kRedTexels) < 0.5 || texel < 0.5 || texel > kTexels - 0.5) return 0;
        return texel < kRedTexels ? kRed : kGreen;
    }

    // Draws at time t and compares every row's columns with Expected; the
    // number of columns compared.
    int DrawAndCompare(double t) {
        ei.SetTimeBack(t);
        Clear(kBlack);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        lava->SetTmMat(&identity);
        // One texel per sample, from the full-size level.
        for (D3DSAMPLERSTATETYPE state : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
            dev->SetSamplerState(0, state, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        EXPECT_EQ(D3D_OK, lava->SetTransformAndRender(0));
        int compared = 0;
        for (int x = 0; x < int(kSize); ++x) {
            const Argb expected = Expected(x, t);
            if (!expected) continue;
            for (int y = 0; y < int(kSize); ++y) EXPECT_ARGB(expected, Pixel(UINT(x), UINT(y)), 2) << x << ", " << y;
            ++compared;
        }
        return compared;
    }

    static constexpr float kHalf = 200.0f;  // well beyond the view
    // Freed before the engine and the device go.
    std::unique_ptr<CDVLavaNode> lava = std::make_unique<CDVLavaNode>();
};

// At t = 0 the texture lies as modelled; at t = 0.25 / 0.36 the coordinates
// have moved by the wobble's value at a quarter wave (about 0.049), which
// turns the red columns next to the edge green.
TEST_F(LavaDisplay, TextureRipplesWithTheEngineTime) {
    EXPECT_GT(DrawAndCompare(0.0), int(kSize) / 2);
    const auto still = Read();
    const double quarter = 0.25 / 0.36;
    EXPECT_GT(DrawAndCompare(quarter), int(kSize) / 2);
    EXPECT_NE(still, Read()) << "the texture moved";
    int turned = 0;
    for (int x = 0; x < int(kSize); ++x)
        if (Expected(x, 0.0) == kRed && Expected(x, quarter) == kGreen) ++turned;
    EXPECT_GT(turned, 0) << "the test's times must move the edge across a column";
}

}  // namespace
