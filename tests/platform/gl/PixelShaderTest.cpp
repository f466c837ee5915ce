// Pixel shaders drawn on the OpenGL device: each case's centre pixel against the
// value worked out by hand from the inputs each test sets up.
//
// Common inputs: v0 = 0xFF336699 (0.2, 0.4, 0.6, 1), v1 = 0x80CC3300 (0.8, 0.2, 0,
// 0.502); constants c0 = (0.5, 0.25, 1, 0.75), c1 = (-0.5, 2, 0.1, -3),
// c2 = (0.2, 0.4, 0.6, 0.8), c3 = 0.0625, c4 = (2, 4, 0.5, 8), c5 = (-4, 0, 3, 0.25),
// c6 = (0.3, 0, 0.4, 0.25), c7 = (1, 0, 0, 1), c8 = (0, 0.5, 0, 1); stage 0 holds
// one texel 0xA0E06020 (0.878, 0.376, 0.125, 0.627).

#include "ShaderTestSupport.h"

namespace glshader {
namespace {

constexpr Argb kStage0 = 0xA0E06020;

class PixelShaders : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        // PixelConstants writes from register 0 upward, so list position is the register number.
        // c3 repeats 0.0625 in all four components, so any swizzle of it reads 1/16.
        PixelConstants({{0.5f, 0.25f, 1.f, 0.75f},
                        {-0.5f, 2.f, 0.1f, -3.f},
                        {0.2f, 0.4f, 0.6f, 0.8f},
                        {0.0625f, 0.0625f, 0.0625f, 0.0625f},
                        {2.f, 4.f, 0.5f, 8.f},
                        {-4.f, 0.f, 3.f, 0.25f},
                        {0.3f, 0.f, 0.4f, 0.25f},
                        {1.f, 0.f, 0.f, 1.f},
                        {0.f, 0.5f, 0.f, 1.f}});
        // The member keeps the texture alive for the whole test while stage 0 samples it.
        stage0 = Solid(kStage0);
        dev->SetTexture(0, stage0.get());
    }
    void TearDown() override {
        // Every stage is cleared, not only stage 0, and this happens before stage0 is reset, so
        // the device is left pointing at no texture when the fixture's handle releases it.
        for (DWORD s = 0; s < 8; ++s) dev->SetTexture(s, nullptr);
        stage0.reset();
        ShaderTest::TearDown();
    }

    Held<IDirect3DTexture9> stage0;
};

TEST_F(PixelShaders, Ps1xArithmetic) {
    // Each expected byte is the component times 255, rounded. For example mul gives (0.1, 0.1,
    // 0.6, 0.75): 25.5 gives 0x1A, 153 gives 0x99 and 191.25 gives 0xBF, written ARGB as
    // 0xBF1A1A99. In the ps_1_2 cmp case, c1 clamped is (-0.5, 1, 0.1, -1), so r and a take v1
    // (0xCC, 0x80) and g and b take v0 (0x66, 0x99).
    RunPixelCases({
        {"ps_1_1\ntex t0\nmov r0, t0\n", kStage0, 0},
        {"ps_1_1\nmov r0, v0\n", 0xFF336699, 0},
        {"ps_1_1\nnop\nmov r0, v1\n", 0x80CC3300, 0},
        {"ps_1_1\nadd r0, v0, v1\n", 0xFFFF9999},      // (1, 0.6, 0.6, 1.5 -> 1)
        {"ps_1_1\nsub r0, v0, v1\n", 0x7F003399},      // (-0.6 -> 0, 0.2, 0.6, 0.498)
        {"ps_1_1\nmul r0, v0, c0\n", 0xBF1A1A99},      // (0.1, 0.1, 0.6, 0.75)
        {"ps_1_1\nmad r0, v0, c0, v1\n", 0xFFE64D99},  // (0.9, 0.3, 0.6, 1.25 -> 1)
        {"ps_1_1\ndp3 r0, v0, c2\n", 0x8F8F8F8F},      // 0.04 + 0.16 + 0.36 = 0.56
        {"ps_1_2\ndp4 r0, v1, c0\n", 0xD3D3D3D3},      // 0.4 + 0.05 + 0 + 0.376 = 0.826
        {"ps_1_1\nlrp r0, c0, v0, v1\n", 0xDF804099},  // c0 * (v0 - v1) + v1 = (0.5, 0.25, 0.6, 0.875)
        // cnd: r0.a > 0.5 in ps_1_1; per component in ps_1_4.
        {"ps_1_1\nmov r0, c0\ncnd r0, r0.a, v0, v1\n", 0xFF336699},
        {"ps_1_1\nmov r0, c3\ncnd r0, r0.a, v0, v1\n", 0x80CC3300},
        {"ps_1_4\ncnd r0, c0, v0, v1\n", 0xFFCC3399},  // 0.5 is not above 0.5
        // cmp: src0 >= 0, with c1 clamped to (-0.5, 1, 0.1, -1).
        {"ps_1_2\ncmp r0, c1, v0, v1\n", 0x80CC6699},
        {"ps_1_4\ncmp r0, -c1, v0, v1\n", 0xFF333300},  // (0.5, -1, -0.1, 1): v0.r, v1.g, v1.b, v0.a
    });
}

TEST_F(PixelShaders, Ps1xSourceModifiersAndSwizzles) {
    // Out-of-range results clamp only at the output, so v0_bias (-0.3, -0.1, 0.1, 0.5) shows as
    // 0x8000001A. The ps_2_0 swizzle case negates v1.yxww to (-0.2, -0.8, -0.502, -0.502), then
    // adds c0.z = 1 to get (0.8, 0.2, 0.498, 0.498), which is 0x7FCC337F. In the co-issued ps_1_1
    // case, rgb takes v0.a = 1 and alpha takes v1.b = 0, giving 0x00FFFFFF.
    RunPixelCases({
        {"ps_1_1\nmov r0, 1-v0\n", 0x00CC9966},        // (0.8, 0.6, 0.4, 0)
        {"ps_1_1\nmov r0, v0_bias\n", 0x8000001A},     // (-0.3, -0.1, 0.1, 0.5)
        {"ps_1_1\nmov r0, -v0_bias\n", 0x004D1A00},    // (0.3, 0.1, -0.1, -0.5)
        {"ps_1_1\nmov r0, v0_bx2\n", 0xFF000033},      // (-0.6, -0.2, 0.2, 1)
        {"ps_1_1\nmov r0, -v0_bx2\n", 0x00993300},     // (0.6, 0.2, -0.2, -1)
        {"ps_1_1\nadd r0, -v0, c0\n", 0x004D0066},     // (0.3, -0.15, 0.4, -0.25)
        {"ps_1_4\nmov r0, v0_x2\n", 0xFF66CCFF},       // (0.4, 0.8, 1.2, 2)
        {"ps_1_4\nadd r0, -v1_x2, c0\n", 0x000000FF},  // c0 - 2 v1 = (-1.1, -0.15, 1, -0.25)
        {"ps_1_1\nmov r0, v0.b\n", 0x99999999},
        {"ps_1_1\nmov r0.rgb, v0.a\n+mov r0.a, v1.b\n", 0x00FFFFFF},
        {"ps_1_4\nmov r0, v0.g\n", 0x66666666},
        {"ps_2_0\ndcl v0\nmov r0, v0.wzyx\nmov oC0, r0\n", 0x33FF9966},
        {"ps_2_0\ndcl v1\nmov r0, -v1.yxww\nadd r0, r0, c0.z\nmov oC0, r0\n", 0x7FCC337F},
    });
}

TEST_F(PixelShaders, Ps1xResultModifiersRangesAndCoIssue) {
    // In the first co-issue case, r0.b is read as v0.b = 0.6 (alpha 0x99) before the paired mov
    // writes c0 into rgb, giving 0x998040FF. In the ps_1_4 pair, add reads r0.a as v0.a = 1 rather
    // than the new 0.5, so rgb saturates to 0xFF. Unclamped c1 in ps_2_0 gives c1 * c0 = (-0.25,
    // 0.5, 0.1, -2.25), so green is 0x80, whereas the clamped ps_1_1 green is 1 * 0.25 = 0x40.
    RunPixelCases({
        {"ps_1_1\nmul_x2 r0, v0, c0\n", 0xFF3333FF},  // (0.2, 0.2, 1.2, 1.5)
        {"ps_1_1\nmul_x4 r0, v0, c0\n", 0xFF6666FF},  // (0.4, 0.4, 2.4, 3)
        {"ps_1_1\nmov_d2 r0, v0\n", 0x801A334D},      // (0.1, 0.2, 0.3, 0.5)
        {"ps_1_4\nmov_d8 r0, v0\n", 0x20060D13},      // (0.025, 0.05, 0.075, 0.125)
        {"ps_1_4\nmov_x8 r0, c3\n", 0x80808080},
        // _sat on an intermediate: (1, 0.6, 0.6, 1) * c0.
        {"ps_1_1\nadd_sat r1, v0, v1\nmul r0, r1, c0\n", 0xBF802699},
        // Registers hold -8..8: (1, 0.5, 2, 1.5)^2 * 4 = (4, 1, 16 -> 8, 9 -> 8), then * 1/16.
        {"ps_1_1\nmov_x2 r1, c0\nmul_x4 r1, r1, r1\nmul r0, r1, c3\n", 0x80401080},
        // ps_2_0 has no such limit: (4, 1, 16, 9) / 16.
        {"ps_2_0\nadd r1, c0, c0\nmul r1, r1, r1\nadd r1, r1, r1\nadd r1, r1, r1\nmul r0, r1, c3\nmov oC0, r0\n",
         0x8F4010FF},
        // Constants hold -1..1 in ps 1.x: c1 reads as (-0.5, 1, 0.1, -1), def values too.
        {"ps_1_1\nmul r0, c1, c0\n", 0x0000401A},
        {"ps_2_0\nmul r0, c1, c0\nmov oC0, r0\n", 0x0000801A},
        {"ps_1_1\ndef c5, 2, 0.25, 0, 1\nmul r0, c5, c0\n", 0xBF801000},
        // def wins over the device's constant.
        {"ps_1_1\ndef c0, 0.2, 0.4, 0.6, 0.8\nmov r0, c0\n", 0xCC336699},
        {"ps_2_0\ndef c2, 0.5, 0.5, 0.5, 0.5\nmov oC0, c2\n", 0x80808080},
        // Co-issued instructions read their sources before either writes.
        {"ps_1_1\nmov r0, v0\nmov r0.rgb, c0\n+mov r0.a, r0.b\n", 0x998040FF},
        {"ps_1_4\nmov r0, v0\nmov r0.a, c0.r\n+add r0.rgb, r0, r0.a\n", 0x80FFFFFF},
    });
}

TEST_F(PixelShaders, Ps20Arithmetic) {
    // Inputs are declared because ps_2_0 reads v registers only after dcl.
    const std::string head = "ps_2_0\ndcl v0\ndcl v1\n";
    // A ps_2_0 shader sets its colour only through oC0, so every case ends by copying r0 there.
    const std::string out = "mov oC0, r0\n";
    // sincos writes cos 0.5236 ≈ 0.866 (220.8, 0xDD) to x and sin ≈ 0.5 (0x80) to y, and keeps z =
    // 0 and w = 1 from the mov, giving 0xFFDD8000. frc of (1.25, -0.25, 2.5, 0.75) is (0.25, 0.75,
    // 0.5, 0.75), giving 0xBF40BF80. In the last case the second write to oC0 is the one drawn.
    RunPixelCases({
        {head + "rcp r0, c4.x\n" + out, 0x80808080},                        // 1/2
        {head + "rcp r0, c4\n" + out, 0x20202020},                          // no swizzle: w, 1/8
        {head + "rsq r0, c4.y\n" + out, 0x80808080},                        // 1/sqrt(4)
        {head + "rsq r0, c5.x\n" + out, 0x80808080},                        // of |-4|
        {head + "exp r0, -c4.y\n" + out, 0x10101010},                       // 2^-4
        {head + "log r1, c5.x\nmul r0, r1, c3\n" + out, 0x20202020},        // log2 |-4| = 2, / 16
        {head + "pow r0, c4.z, c4.x\n" + out, 0x40404040},                  // 0.5^2
        {head + "pow r0, -c4.z, c4.x\n" + out, 0x40404040},                 // |-0.5|^2
        {head + "nrm r0, c6\n" + out, 0x809900CC},                          // (0.3, 0, 0.4, 0.25) / 0.5
        {head + "crs r0.xyz, c7, c8\nmov r0.w, c7.w\n" + out, 0xFF000080},  // x cross 0.5 y = 0.5 z
        {head + "def c9, 0.52359878, 0, 0, 1\nmov r0, c9\nsincos r0.xy, c9.x, c10, c11\n" + out, 0xFFDD8000},
        {head + "def c9, 1.25, -0.25, 2.5, 0.75\nfrc r0, c9\n" + out, 0xBF40BF80},
        {head + "abs r0, c1\n" + out, 0xFF80FF1A},
        {head + "min r0, c0, c2\n" + out, 0xBF334099},
        {head + "max r0, c0, c2\n" + out, 0xCC8066FF},
        {head + "dp2add r0, c0, c2, c3.x\n" + out, 0x43434343},  // 0.1 + 0.1 + 0.0625
        {head + "cmp r0, c1, v0, v1\n" + out, 0x80CC6699},
        {head + "lrp r0, c0, v0, v1\n" + out, 0xDF804099},
        {head + "mad r0, v0, c0, v1\n" + out, 0xFFE64D99},
        {head + "m3x2 r0.xy, c2, c7\nmov r0.zw, c3\n" + out, 0x10333310},    // (0.2, 0.2)
        {head + "m3x3 r0.xyz, c2, c6\nmov r0.w, c7.w\n" + out, 0xFF4D3333},  // (0.3, 0.2, 0.2)
        {head + "add_sat r1, v0, v1\nmul r0, r1, c0\n" + out, 0xBF802699},
        {head + "mul_pp r0, v0, c0\n" + out, 0xBF1A1A99},
        {head + "mov r0, c3\nmov r0.xz, v0\n" + out, 0x10331099},
        {head + "mov oC0, c3\nmov oC0, v1\n", 0x80CC3300},
    });
}

}  // namespace
}  // namespace glshader
