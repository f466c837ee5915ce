// Vertex shaders drawn on the OpenGL device. Each shader writes oD0, which the
// first texture stage passes on as it is, unless a case reads its outputs with a
// pixel shader.
//
// Every vertex has v1 = (0.5, 0.25, 2, 4) (texcoord0), v2 = 0xFF336699 (color0,
// (0.2, 0.4, 0.6, 1)) and v3 = (0, 0.6, 0.8) (normal); v0 is the clip-space corner.

#include "ShaderTestSupport.h"

namespace glshader {
namespace {

// Layout is 16 + 16 + 4 + 12 = 48 bytes, giving offsets 0, 16, 32 and 36 to match kElements.
struct ShaderVertex {
    float position[4];
    float texcoord[4];
    D3DCOLOR colour;
    float normal[3];
};

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    D3DDECL_END(),
};

// The registers are declared in the order of kElements: v0 position, v1 texcoord, v2 colour, v3
// normal.
const std::string kInputs = "dcl_position v0\ndcl_texcoord v1\ndcl_color v2\ndcl_normal v3\n";
// Both prefixes copy the clip-space corner to oPos so the quad fills the target; each case appends
// its own instructions.
const std::string kVs11 = "vs_1_1\n" + kInputs + "mov oPos, v0\n";
const std::string kVs20 = "vs_2_0\n" + kInputs + "mov oPos, v0\n";

class VertexShaders : public ShaderTest {
protected:
    // If the declaration cannot be created, the ASSERT returns from SetUp before any state is set.
    void SetUp() override {
        ShaderTest::SetUp();
        IDirect3DVertexDeclaration9* d = nullptr;
        ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(kElements, &d));
        declaration.reset(d);
        // Lighting is off and stage 0 selects the diffuse colour for both colour and alpha, so oD0
        // reaches the target unchanged.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // With s = pi / 6, sincos gives cos 0.866 → 0xDD and sin 0.5 → 0x80, as in the
        // Vs20Arithmetic case.
        const float s = 0.52359878f;  // pi / 6
        // Registers are loaded from c0 upward, one per entry, so c2-c5 are zeros that keep later
        // indices aligned. Nothing above c28 is set here.
        VertexConstants({
            {0.5f, 0.25f, 1.f, 0.75f},     // c0
            {0.1f, 0.2f, 0.3f, 0.4f},      // c1
            {0.f, 0.f, 0.f, 0.f},          // c2
            {0.f, 0.f, 0.f, 0.f},          // c3
            {0.f, 0.f, 0.f, 0.f},          // c4
            {0.f, 0.f, 0.f, 0.f},          // c5
            {2.f, 4.f, 0.5f, 8.f},         // c6
            {1.5f, -0.5f, -1.25f, 0.f},    // c7: addresses
            {0.1f, 0.1f, 0.1f, 0.1f},      // c8
            {0.2f, 0.2f, 0.2f, 0.2f},      // c9
            {0.3f, 0.3f, 0.3f, 0.3f},      // c10
            {0.4f, 0.4f, 0.4f, 0.4f},      // c11
            {2.5f, 12.f, 0.f, 0.f},        // c12
            {0.125f, 1.f, 0.125f, 0.5f},   // c13
            {0.25f, 0.5f, 0.25f, 1.f},     // c14
            {0.5f, 0.25f, 0.f, 2.f},       // c15
            {9.f, 0.5f, 0.25f, 9.f},       // c16
            {9.f, 0.8f, 9.f, 0.4f},        // c17
            {1.25f, -0.25f, 2.5f, 0.75f},  // c18
            {-0.5f, 0.25f, 0.f, 2.f},      // c19
            {0.5f, 0.f, 0.f, 0.1f},        // c20-c23: a matrix
            {0.f, 0.5f, 0.1f, 0.f},       {0.f, 0.f, 0.25f, 0.f},
            {0.2f, 0.f, 0.f, 0.125f},     {1.f, 0.f, 0.f, 0.f},  // c24
            {0.25f, 0.25f, 0.25f, 0.25f},                        // c25
            {0.5f, 0.5f, 0.5f, 0.5f},                            // c26
            {0.3f, 0.f, 0.4f, 0.25f},                            // c27
            {s, 0.f, 0.f, 0.f},                                  // c28
        });
    }
    // The shaders and the declaration are unset before the base teardown, so the declaration is
    // released while no longer bound.
    void TearDown() override {
        dev->SetVertexShader(nullptr);
        dev->SetPixelShader(nullptr);
        dev->SetVertexDeclaration(nullptr);
        declaration.reset();
        ShaderTest::TearDown();
    }

    // The four corners form a triangle strip covering clip space. A point list draws only the
    // first vertex, which is moved to the centre (0, 0).
    void Draw(D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP) {
        const float corners[4][2] = {{-1.f, 1.f}, {1.f, 1.f}, {-1.f, -1.f}, {1.f, -1.f}};
        ShaderVertex v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = {{corners[i][0], corners[i][1], 0.5f, 1.f}, {0.5f, 0.25f, 2.f, 4.f}, 0xFF336699, {0.f, 0.6f, 0.8f}};
        if (type == D3DPT_POINTLIST) v[0].position[0] = v[0].position[1] = 0.f;
        ASSERT_EQ(D3D_OK, dev->SetVertexDeclaration(declaration.get()));
        ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(type, type == D3DPT_POINTLIST ? 1 : 2, v, sizeof(ShaderVertex)));
    }

    // Each case drawn with its vertex shader (and the pixel shader, if any).
    void RunVertexCases(const std::vector<ShaderCase>& cases, const std::string& pixel = {}) {
        // With no pixel source, `ps` holds null, and setting it leaves the pixel stage
        // fixed-function.
        Held<IDirect3DPixelShader9> ps = pixel.empty() ? nullptr : PixelShader(pixel);
        dev->SetPixelShader(ps.get());
        // Each case's vertex shader is set alone and drawn on a target cleared to 0, so only oD0
        // (or the pixel shader's reading of it) decides the pixel.
        RunCases(cases, true, [this] { Draw(); });
        dev->SetPixelShader(nullptr);
    }

    Held<IDirect3DVertexDeclaration9> declaration;
};

// Components map x → R, y → G, z → B and w → A, and values above 1 clamp to 0xFF. For example, slt
// of v2 = (0.2, 0.4, 0.6, 1) against c0 = (0.5, 0.25, 1, 0.75) gives (1, 0, 1, 0), which is
// 0x00FF00FF.
TEST_F(VertexShaders, Vs11Arithmetic) {
    RunVertexCases({
        {kVs11 + "mov oD0, v2\n", 0xFF336699, 0},
        {kVs11 + "add oD0, v2, c1\n", 0xFF4D99E6},      // (0.3, 0.6, 0.9, 1.4)
        {kVs11 + "mul oD0, v2, c0\n", 0xBF1A1A99},      // (0.1, 0.1, 0.6, 0.75)
        {kVs11 + "mad oD0, v2, c0, c1\n", 0xFF334DE6},  // (0.2, 0.3, 0.9, 1.15)
        {kVs11 + "sub oD0, c0, c1\n", 0x59660DB3},      // (0.4, 0.05, 0.7, 0.35)
        {kVs11 + "dp3 oD0, v3, c0\n", 0xF2F2F2F2},      // 0.15 + 0.8
        {kVs11 + "dp4 oD0, v2, c1\n", 0xADADADAD},      // 0.02 + 0.08 + 0.18 + 0.4
        {kVs11 + "min oD0, v2, c0\n", 0xBF334099},
        {kVs11 + "max oD0, v2, c0\n", 0xFF8066FF},
        {kVs11 + "slt oD0, v2, c0\n", 0x00FF00FF},
        {kVs11 + "sge oD0, v2, c0\n", 0xFF00FF00},
        {kVs11 + "rcp oD0, c6.x\n", 0x80808080},
        {kVs11 + "rcp oD0, c6\n", 0x20202020},  // no swizzle: w, 1/8
        {kVs11 + "rsq oD0, c6.y\n", 0x80808080},
        {kVs11 + "exp oD0, -c6.x\n", 0x40404040},
        {kVs11 + "log r0, c6.y\nmul oD0, r0, c1.x\n", 0x33333333},  // 2 * 0.1
        // 2^2.5: (2^2, 0.5, 5.657, 1) * (0.125, 1, 0.125, 0.5).
        {kVs11 + "expp r0, c12.x\nmul oD0, r0, c13\n", 0x808080B4},
        // log2 12: (3, 1.5, 3.585, 1) * (0.25, 0.5, 0.25, 1).
        {kVs11 + "logp r0, c12.y\nmul oD0, r0, c14\n", 0xFFBFBFE5},
        {kVs11 + "lit oD0, c15\n", 0xFFFF8010},       // (1, 0.5, 0.25^2, 1)
        {kVs11 + "lit oD0, c19\n", 0xFFFF0000},       // x <= 0: (1, 0, 0, 1)
        {kVs11 + "dst oD0, c16, c17\n", 0x66FF6640},  // (1, 0.5 * 0.8, 0.25, 0.4)
        {kVs11 + "frc r0.xy, c18\nmov r0.zw, c0\nmov oD0, r0\n", 0xBF40BFFF},
    });
}

// c20-c23 with v1 = (0.5, 0.25, 2, 4): four-component products (0.65, 0.325, 0.5,
// 0.6), three-component ones (0.25, 0.325, 0.5, 0.1).
TEST_F(VertexShaders, MatricesAndRelativeAddressing) {
    // For example, v1 · c20 = 0.5 × 0.5 + 4 × 0.1 = 0.65 → 0xA6. Relative addressing: a0.x = 1
    // plus 19 gives c20, and 1 plus 8 gives c9 = 0.2 → 0x33. 1 plus 255 is c256, past the last
    // register, so it reads zero. mova's 2 plus 8 gives c10 = 0.3 → 0x4D, and a0.z = -1 plus 10
    // gives c9.
    RunVertexCases({
        {kVs11 + "m4x4 oD0, v1, c20\n", 0x99A65380},
        {kVs11 + "m4x3 r0.xyz, v1, c20\nmov r0.w, c0.w\nmov oD0, r0\n", 0xBFA65380},
        {kVs11 + "m3x4 oD0, v1, c20\n", 0x1A405380},
        {kVs11 + "m3x3 r0.xyz, v1, c20\nmov r0.w, c0.w\nmov oD0, r0\n", 0xBF405380},
        {kVs11 + "m3x2 r0.xy, v1, c20\nmov r0.zw, c0\nmov oD0, r0\n", 0xBF4053FF},
        {kVs11 + "mov a0.x, c7.x\nm4x4 oD0, v1, c[a0.x + 19]\n", 0x99A65380},
        // vs_1_1 takes the floor: 1.5 -> 1, -0.5 -> -1.
        {kVs11 + "mov a0.x, c7.x\nmov oD0, c[a0.x + 8]\n", 0x33333333},
        {kVs11 + "mov a0.x, c7.y\nmov oD0, c[a0.x + 10]\n", 0x33333333},
        {kVs11 + "def c9, 0.6, 0.6, 0.6, 0.6\nmov a0.x, c7.x\nmov oD0, c[a0.x + 8]\n", 0x99999999},
        {kVs11 + "mov a0.x, c7.x\nmov oD0, c[a0.x + 255]\n", 0x00000000, 0},  // past the last: zero
        // mova rounds: 1.5 -> 2, -1.25 -> -1.
        {kVs20 + "mova a0.x, c7.x\nmov oD0, c[a0.x + 8]\n", 0x4D4D4D4D},
        {kVs20 + "mova a0.yz, c7.xxz\nmov oD0, c[a0.z + 10]\n", 0x33333333},
    });
}

// nrm divides all four components by the xyz length: c27 has length 0.5, giving (0.6, 0, 0.8, 0.5)
// → 0x809900CC. For sgn, c18 gives (1, -1, 1, 1); × 0.25 + 0.5 that is (0.75, 0.25, 0.75, 0.75) →
// 0xBFBF40BF.
TEST_F(VertexShaders, Vs20Arithmetic) {
    RunVertexCases({
        {kVs20 + "lrp oD0, c0, v2, c1\n", 0xD9264099},  // (0.15, 0.25, 0.6, 0.85)
        {kVs20 + "pow oD0, c6.z, c6.x\n", 0x40404040},
        {kVs20 + "crs r0.xyz, v3, c24\nmov r0.w, c0.w\nmov oD0, r0\n", 0xBF00CC00},  // (0, 0.8, -0.6)
        {kVs20 + "sgn r0, c18, r1, r2\nmad oD0, r0, c25, c26\n", 0xBFBF40BF},        // (1, -1, 1, 1)
        {kVs20 + "abs r0, c18\nmul oD0, r0, c26\n", 0x609F20FF},
        {kVs20 + "nrm oD0, c27\n", 0x809900CC},
        {kVs20 + "sincos r0.xy, c28.x, c29, c30\nmov r0.zw, c0\nmov oD0, r0\n", 0xBFDD80FF},
        {kVs20 + "frc oD0, c18\n", 0xBF40BF80},
        // vs_2_0's expp and logp give the value in every component.
        {kVs20 + "expp r0, c12.x\nmul oD0, r0, c13\n", 0xFFB4FFB4},
        {kVs20 + "logp r0, c12.y\nmul oD0, r0, c14\n", 0xFFE5FFE5},
    });
}

// rep three times gives 0.25 + 3 × 0.1 = 0.55 → 0x8C. In the if case, b0 selects c8 and b1 false
// adds c11, giving 0.5 → 0x80. Registers start from c27.y = 0.
TEST_F(VertexShaders, Vs20FlowControl) {
    const std::string flags = "defb b0, true\ndefb b1, false\n";
    RunVertexCases({
        {kVs20 + "defi i0, 3, 0, 0, 0\nmov r0, c25\nrep i0\nadd r0, r0, c8\nendrep\nmov oD0, r0\n", 0x8C8C8C8C},
        // aL from 8 in steps of 2: c8 + c10.
        {kVs20 + "defi i1, 2, 8, 2, 0\nmov r0, c27.y\nloop aL, i1\nadd r0, r0, c[aL]\nendloop\nmov oD0, r0\n",
         0x66666666},
        // An inner loop's aL ends with it: (c11 + c8) + (c11 + c10), / 4.
        {kVs20 + "defi i1, 2, 8, 2, 0\ndefi i2, 1, 11, 0, 0\nmov r0, c27.y\nloop aL, i1\nloop aL, i2\n"
                 "add r0, r0, c[aL]\nendloop\nadd r0, r0, c[aL]\nendloop\nmul oD0, r0, c25\n",
         0x4D4D4D4D},
        {kVs20 + flags +
             "if b0\nmov r0, c8\nelse\nmov r0, c9\nendif\nif b1\nadd r0, r0, c10\nelse\n"
             "add r0, r0, c11\nendif\nmov oD0, r0\n",
         0x80808080},
        {kVs20 + "if b2\nmov oD0, c8\nelse\nmov oD0, c11\nendif\n", 0x66666666},  // b2 is false
        // Subroutines share the registers and outputs: c8 + (c9 + c8).
        {"vs_2_0\n" + kInputs + flags +
             "mov r0, c27.y\ncall l3\ncall l1\ncallnz l2, b0\ncallnz l1, b1\nmov oD0, r0\nret\n"
             "label l1\nadd r0, r0, c8\nret\nlabel l2\nadd r0, r0, c9\ncall l1\nret\n"
             "label l3\nmov oPos, v0\nret\n",
         0x66666666},
        {kVs20 + "defi i1, 2, 8, 2, 0\nmov r0, c27.y\nloop aL, i1\ncall l1\nendloop\nmov oD0, r0\nret\n"
                 "label l1\nadd r0, r0, c[aL]\nret\n",
         0x66666666},
    });
}

// Pixel constant c0 = 0.25 is read only by the last case, which scales v0.
TEST_F(VertexShaders, OutputsReachThePixelStage) {
    PixelConstants({{0.25f, 0.25f, 0.25f, 0.25f}});
    RunVertexCases({{kVs11 + "mov oD1, c1\n", 0x661A334D}}, "ps_2_0\ndcl v1\nmov oC0, v1\n");
    RunVertexCases({{kVs11 + "mov oT3, c0\n", 0xBF8040FF}}, "ps_2_0\ndcl t3\nmov oC0, t3\n");
    // Unwritten components keep (0, 0, 0, 1).
    RunVertexCases({{kVs11 + "mov oT5.xy, c1\n", 0xFF1A3300}}, "ps_2_0\ndcl t5\nmov oC0, t5\n");
    // Colours leave the vertex stage clamped to 0..1: (1, 1, 0.5, 1) / 4.
    RunVertexCases({{kVs11 + "mov oD0, c6\n", 0x40404020}}, "ps_2_0\ndcl v0\nmul r0, v0, c0\nmov oC0, r0\n");
}

TEST_F(VertexShaders, FogAndPointSize) {
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
    // A quarter of the colour, three quarters of the fog: (0.05, 0.85, 0.15).
    RunVertexCases({{kVs11 + "mov oD0, v2\nmov oFog, c14.x\n", 0xFF0DD926}});
    // Fog is switched off so the point cases below see the plain vertex colour.
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);

    // One point at the centre, 5 pixels wide from oPts, else 1.
    for (bool sized : {true, false}) {
        Clear(0);
        // c40 is defined inside the shader, since SetUp loads constants only up to c28.
        Held<IDirect3DVertexShader9> shader =
            VertexShader(kVs11 + "def c40, 5, 0, 0, 0\nmov oD0, v2\n" + (sized ? "mov oPts, c40.x\n" : ""));
        dev->SetVertexShader(shader.get());
        Draw(D3DPT_POINTLIST);
        dev->SetVertexShader(nullptr);
        EXPECT_ARGB(0xFF336699, Pixel(4, 4), 0);
        // Two columns left of the sampled pixel lies inside a 5-wide point but outside a 1-wide
        // one. Three columns left lies outside both.
        EXPECT_ARGB(sized ? 0xFF336699 : 0, Pixel(2, 4), 0) << sized;
        EXPECT_ARGB(0, Pixel(1, 4), 0);
    }
}

}  // namespace
}  // namespace glshader
