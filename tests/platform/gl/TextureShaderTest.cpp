// Texture loads and texture-address instructions drawn on the OpenGL device.
//
// Stage 0 holds one texel 0xA0E06020, read as t0 = (0.878, 0.376, 0.125, 0.627);
// grids are GridTexel's 4 x 4 texels, so a coordinate (u, v) picks texel
// (floor(4u), floor(4v)) after wrapping.

#include <bit>

#include "ShaderTestSupport.h"

namespace glshader {
namespace {

constexpr Argb kStage0 = 0xA0E06020;
// +x, -x, +y, -y, +z, -z.
constexpr std::array<Argb, 6> kFaces = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};

DWORD Bits(float f) { return std::bit_cast<DWORD>(f); }

class TextureShaders : public ShaderTest {
protected:
    void TearDown() override {
        for (DWORD s = 0; s < 8; ++s) {
            dev->SetTexture(s, nullptr);
            dev->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
        held.clear();
        ShaderTest::TearDown();
    }
    void Bind(DWORD stage, IDirect3DBaseTexture9* texture) {
        dev->SetTexture(stage, texture);
        held.emplace_back(texture);
        texture->AddRef();
    }
    void Bump(DWORD stage, float m00, float m01, float m10, float m11, float scale = 0, float offset = 0) {
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, Bits(m00));
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, Bits(m01));
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, Bits(m10));
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, Bits(m11));
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, Bits(scale));
        dev->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, Bits(offset));
    }

    std::vector<Held<IUnknown>> held;
};

// Rows t1 = (0.5, 0.5, 0), t2 = (0, 1, 0), t3 = (0.5, 0, 1) give with t0 the dot
// products 0.627, 0.376 and 0.565.
TEST_F(TextureShaders, Ps1xTextureAddressing) {
    Bind(0, Solid(kStage0).get());
    for (DWORD s = 1; s < 4; ++s) Bind(s, Grid().get());
    coords[0] = Fixed(-0.25f, 1.5f, 0.5f, 2.f);
    coords[1] = Fixed(0.5f, 0.5f, 0.f, 0.5f);
    coords[2] = Fixed(0.f, 1.f, 0.f, 0.25f);
    coords[3] = Fixed(0.5f, 0.f, 1.f, -2.f);
    // (u, v) += (0.5 r + 0.5 g, g); luminance 2 b + 0.25 = 0.501.
    Bump(1, 0.5f, 0.f, 0.5f, 1.f, 2.f, 0.25f);
    const std::string tex0 = "tex t0\n";
    RunPixelCases({
        {"ps_1_1\ntexcoord t0\nmov r0, t0\n", 0xFF00FF80},  // clamped to 0..1, alpha 1
        {"ps_1_1\ntexcoord t1\nmov r0, t1\n", 0xFF808000},
        {"ps_1_1\ntexkill t0\nmov r0, v0\n", 0x00000000, 0},  // x < 0
        {"ps_1_1\ntexkill t3\nmov r0, v0\n", 0xFF336699, 0},  // w < 0 does not count
        // (0.5, 0.5) + (0.627, 0.376) = (1.127, 0.876): texel (0, 3).
        {"ps_1_1\n" + tex0 + "texbem t1, t0\nmov r0, t1\n", GridTexel(0, 3), 0},
        {"ps_1_1\n" + tex0 + "texbeml t1, t0\nmov r0, t1\n", 0x80107008},
        {"ps_1_1\n" + tex0 + "texreg2ar t1, t0\nmov r0, t1\n", GridTexel(2, 3), 0},   // (a, r)
        {"ps_1_1\n" + tex0 + "texreg2gb t1, t0\nmov r0, t1\n", GridTexel(1, 0), 0},   // (g, b)
        {"ps_1_2\n" + tex0 + "texreg2rgb t1, t0\nmov r0, t1\n", GridTexel(3, 1), 0},  // (r, g)
        {"ps_1_1\n" + tex0 + "texm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n", GridTexel(2, 1), 0},
        {"ps_1_2\n" + tex0 + "texdp3tex t1, t0\nmov r0, t1\n", GridTexel(2, 0), 0},
        {"ps_1_2\n" + tex0 + "texdp3 t1, t0\nmov r0, t1\n", 0xA0A0A0A0},
        {"ps_1_2\n" + tex0 + "texdp3 t1, t0_bx2\nmov r0, t1\n", 0x41414141},  // 0.5 * 0.757 - 0.5 * 0.247
        {"ps_1_2\n" + tex0 + "texm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3 t3, t0\nmov r0, t3\n", 0xFFA06090},
        {"ps_1_1\n" + tex0 + "texm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3tex t3, t0\nmov r0, t3\n", GridTexel(2, 1),
         0},
    });
}

// The 3 x 3 texture matrix of the test above, read from a cube map.
TEST_F(TextureShaders, CubeAndVolumeReads) {
    Bind(0, Solid(kStage0).get());
    Bind(3, Cube(kFaces).get());
    Bind(4, Volume({0xFF112233, 0xFF445566}).get());
    coords[1] = Fixed(0.5f, 0.5f, 0.f, 0.5f);
    coords[2] = Fixed(0.f, 1.f, 0.f, 0.25f);
    coords[3] = Fixed(0.5f, 0.f, 1.f, -2.f);
    coords[4] = Fixed(0.1f, 0.2f, -0.9f, 1.f);
    coords[5] = Fixed(0.5f, 0.5f, 0.75f, 1.f);
    coords[6] = Fixed(0.5f, 0.5f, 0.25f, 1.f);
    PixelConstants({{0.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}});
    const std::string pads = "ps_1_1\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\n";
    RunPixelCases({
        // n = (0.627, 0.376, 0.565) points along +x.
        {pads + "texm3x3tex t3, t0\nmov r0, t3\n", kFaces[0], 0},
        // Reflected about n: eye c1 = +y gives (0.553, -0.668, 0.498), -y.
        {pads + "texm3x3spec t3, t0, c1\nmov r0, t3\n", kFaces[3], 0},
        // Eye from the rows' w: (0.5, 0.25, -2) gives (-1.560, -0.886, 1.046), -x.
        {pads + "texm3x3vspec t3, t0\nmov r0, t3\n", kFaces[1], 0},
        {"ps_1_4\ntexld r3, t4\nmov r0, r3\n", kFaces[5], 0},
        {"ps_2_0\ndcl t4\ndcl_cube s3\ntexld r0, t4, s3\nmov oC0, r0\n", kFaces[5], 0},
        {"ps_2_0\ndcl t5\ndcl_volume s4\ntexld r0, t5, s4\nmov oC0, r0\n", 0xFF445566, 0},
        {"ps_2_0\ndcl t6\ndcl_volume s4\ntexld r0, t6, s4\nmov oC0, r0\n", 0xFF112233, 0},
        // A sampler with nothing bound reads (0, 0, 0, 1).
        {"ps_2_0\ndcl t4\ndcl_2d s7\ntexld r0, t4, s7\nmov oC0, r0\n", 0xFF000000, 0},
    });
}

// t1 = (0.5, 1.5, 2.5, 4): as it is texel (2, 2); over z (0.2, 0.6) texel (0, 2);
// over w (0.125, 0.375) texel (0, 1).
TEST_F(TextureShaders, ProjectedCoordinates) {
    Bind(1, Grid().get());
    coords[1] = Fixed(0.5f, 1.5f, 2.5f, 4.f);
    struct Case {
        DWORD flags;
        const char* source;
        Argb expected;
    } cases[] = {
        {D3DTTFF_DISABLE, "ps_1_1\ntex t1\nmov r0, t1\n", GridTexel(2, 2)},
        {D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, "ps_1_1\ntex t1\nmov r0, t1\n", GridTexel(0, 2)},
        {D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, "ps_1_1\ntex t1\nmov r0, t1\n", GridTexel(0, 1)},
        // Later versions leave the flag alone and divide where the shader says.
        {D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, "ps_1_4\ntexld r1, t1\nmov r0, r1\n", GridTexel(2, 2)},
        {D3DTTFF_DISABLE, "ps_1_4\ntexld r1, t1_dz.xyz\nmov r0, r1\n", GridTexel(0, 2)},
        {D3DTTFF_DISABLE, "ps_1_4\ntexld r1, t1_dw.xyw\nmov r0, r1\n", GridTexel(0, 1)},
        {D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, "ps_2_0\ndcl t1\ndcl_2d s1\ntexldp r0, t1, s1\nmov oC0, r0\n",
         GridTexel(0, 1)},
    };
    for (const Case& c : cases) {
        dev->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        RunPixelCases({{c.source, c.expected, 0}});
    }
}

// t0 = (-0.25, 1.5, 0.5, 2), t2 = (0.25, 0.25, 0, 1); stage 2's bump matrix adds
// (0.5 r + 0.5 g, g) of its second source.
TEST_F(TextureShaders, Ps14PhasesTexcrdAndBem) {
    Bind(0, Solid(kStage0).get());
    Bind(2, Grid().get());
    coords[0] = Fixed(-0.25f, 1.5f, 0.5f, 2.f);
    coords[2] = Fixed(0.25f, 0.25f, 0.f, 1.f);
    Bump(2, 0.5f, 0.f, 0.5f, 1.f);
    PixelConstants({{0.5f, 0.25f, 1.f, 0.75f}});
    RunPixelCases({
        // texcrd keeps values outside 0..1: (-0.25, 1.5, 0.5) * 0.5.
        {"ps_1_4\ntexcrd r1.rgb, t0\nmul r0.rgb, r1, c0.r\n+mov r0.a, c0.b\n", 0xFF00BF40},
        {"ps_1_4\ntexcrd r0.rgb, t0_dw.xyw\nmov r0.a, c0\n", 0xBF00BFFF},  // (-0.125, 0.75, 1)
        // (0.25, 0.25) + (0.627, 0.376) = (0.877, 0.626): texel (3, 2).
        {"ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t2\nbem r2.rg, r1, r0\nphase\ntexld r2, r2\nmov r0, r2\n",
         GridTexel(3, 2), 0},
        {"ps_1_4\ntexcrd r1.rgb, t0\nphase\ntexkill r1\nmov r0, v0\n", 0x00000000, 0},
        {"ps_1_4\ntexkill t2\nmov r0, v0\n", 0xFF336699, 0},
    });
}

// Level 0 is the grid, the smaller levels 0xFF123456. t0 runs 0..1 over the target
// (half a texel a pixel: level 0) with w = 2; the centre reads (0.5625, 0.5625).
TEST_F(TextureShaders, Ps20TextureLoads) {
    Bind(0, GridWithSmallerLevels(0xFF123456).get());
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    coords[0] = {0.f, 0.f, 1.f, 1.f, 0.f, 2.f};
    const std::string head = "ps_2_0\ndcl t0\ndcl_2d s0\n";
    RunPixelCases({
        {head + "texld r0, t0, s0\nmov oC0, r0\n", GridTexel(2, 2), 0},
        {head + "texldp r0, t0, s0\nmov oC0, r0\n", GridTexel(1, 1), 0},      // (0.281, 0.281)
        {head + "texldb r0, t0, s0\nmov oC0, r0\n", 0xFF123456, 0},           // level 0 + bias 2
        {head + "texld_sat r0, -t0, s0\nmov oC0, r0\n", GridTexel(1, 1), 0},  // (-0.5625) wraps to 0.4375
        {"ps_1_4\ntexld r0, t0\n", GridTexel(2, 2), 0},
    });
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Each shader writes a depth; a green quad drawn after it at z passes the depth test
// (less or equal) only where z does not lie behind that depth.
TEST_F(TextureShaders, DepthOutputs) {
    Bind(0, Solid(kStage0).get());
    coords[1] = Fixed(0.25f, 0.f, 0.f, 1.f);
    coords[2] = Fixed(0.f, 1.f, 0.f, 1.f);
    struct Case {
        const char* source;
        float depth;
    } cases[] = {
        {"ps_2_0\ndef c9, 0.3, 0, 0, 0\ndcl v0\nmov oC0, v0\nmov oDepth, c9.x\n", 0.3f},
        {"ps_1_4\ndef c5, 0.2, 0.8, 0, 0\nmov r5, c5\nphase\ntexdepth r5\nmov r0, v0\n", 0.25f},
        // 0.25 r / g = 0.220 / 0.376.
        {"ps_1_3\ntex t0\ntexm3x2pad t1, t0\ntexm3x2depth t2, t0\nmov r0, v0\n", 0.5833f},
    };
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (const Case& c : cases)
        for (float offset : {-0.05f, 0.05f}) {
            Clear(0);
            Held<IDirect3DPixelShader9> shader = PixelShader(c.source);
            dev->SetPixelShader(shader.get());
            DrawCoordQuad();
            dev->SetPixelShader(nullptr);
            DrawQuad(-0.5f, -0.5f, float(kSize), float(kSize), 0xFF00FF00, c.depth + offset);
            EXPECT_ARGB(offset < 0 ? 0xFF00FF00 : 0xFF336699, Pixel(4, 4), 0) << c.source << " at " << offset;
        }
}

}  // namespace
}  // namespace glshader
