// What the translator accepts compiles on the device; what it cannot express is
// refused with a reason, and the device then draws that stage as fixed function.

#include "platform/d3d/DeviceControl.h"
#include "platform/gl/ShaderTranslator.h"
#include "ShaderTestSupport.h"
#include "tests/support/ShaderCases.h"

namespace glshader {
namespace {

// The version token's upper half is 0xFFFF for a pixel shader and 0xFFFE for a vertex shader, as
// in the hand-built ps30 and vs30 streams below. An empty stream counts as a vertex shader, so
// callers must not rely on this for empty input.
bool IsPixel(const std::vector<DWORD>& tokens) { return !tokens.empty() && (tokens[0] >> 16) == 0xFFFF; }

// Runs the translator directly, with no device, so refusals can be checked by their message.
// `tokens` may be null, and `error` keeps whatever the translator wrote on the last call.
bool Translate(const std::vector<DWORD>* tokens, bool pixel, std::string& error) {
    dv::gl::ShaderTranslationInput input;
    input.pixel = pixel;
    input.tokens = tokens;
    dv::gl::ShaderTranslation out;
    bool ok = dv::gl::TranslateShader(input, out, error);
    // Success and a non-empty body must go together on every call: a refused shader leaves no
    // half-written body, and an accepted one always produces code.
    EXPECT_EQ(ok, !out.body.empty());
    return ok;
}

using Translations = ShaderTest;

TEST_F(Translations, EveryAssembledCaseCompiles) {
    DrawQuad(0xFF000000);  // the device's context is current from here on
    std::vector<std::string> sources;
    for (const ::ShaderCase& c : ShaderCases()) sources.push_back(c.source);
    const std::string vs = "vs_2_0\ndcl_position v0\n";
    // The extra sources cover a subroutine falling through into the next label, dead code after
    // the main ret, rep nested in loop with relative addressing, repeated texcoord0 declarations,
    // a ps_1_1 texture register used as a destination, texkill after a texm3x2 pair, and a second
    // colour output.
    sources.insert(
        sources.end(),
        {
            // A subroutine runs on into the next label; one label is never called.
            vs + "mov oPos, v0\ncall l1\nret\nlabel l1\nadd r0, r0, c1\nlabel l2\nadd r0, r0, c2\nret\nlabel l3\nret\n",
            // Code after the main program's ret is never run.
            vs + "mov oPos, v0\nret\nmov oD0, c0\n",
            vs + "defi i0, 300, -5, 1, 0\nloop aL, i0\nrep i0\nmov oPos, c[aL + 5]\nendrep\nendloop\n",
            vs + "dcl_binormal v1\ndcl_texcoord0 v2\ndcl_texcoord0 v3\nadd oPos, v1, v2\nmov oT7, v3\nmov oPts, c0.x\n",
            "ps_1_1\ntex t0\nadd t1, t0, c0\nmov r0, t1\n",
            "ps_1_3\ntexcoord t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\ntexkill t3\nmov r0, t2\n",
            "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC1, r0\nmov oC0, r0\n",
        });
    for (const std::string& source : sources) {
        std::vector<DWORD> tokens = Assemble(source);
        // Sources the assembler refuses give no tokens and are skipped rather than counted as
        // failures.
        if (tokens.empty()) continue;
        // The stage comes from the version token, so each shader links against fixed-function code
        // of the opposite stage.
        EXPECT_TRUE(CompilesOnTheDevice(IsPixel(tokens), tokens)) << source;
    }
}

TEST(Translator, RefusesWhatItCannotTranslate) {
    std::string error;
    // A null pointer has its own message; an empty vector is refused too, but its wording is left
    // unchecked.
    EXPECT_FALSE(Translate(nullptr, true, error));
    EXPECT_EQ("no shader tokens", error);
    const std::vector<DWORD> none;
    EXPECT_FALSE(Translate(&none, true, error));

    const std::vector<DWORD> pixel = Assemble("ps_2_0\nmov oC0, c0\n");
    const std::vector<DWORD> vertex = Assemble("vs_1_1\nmov oPos, c0\n");
    // The stage requested must match the stage named in the version token, in both directions.
    EXPECT_TRUE(Translate(&pixel, true, error));
    EXPECT_FALSE(Translate(&pixel, false, error));
    EXPECT_EQ("a pixel shader given as a vertex shader", error);
    EXPECT_FALSE(Translate(&vertex, true, error));
    EXPECT_EQ("a vertex shader given as a pixel shader", error);

    // Dropping the last token removes the end marker, so the stream runs out before it terminates.
    std::vector<DWORD> truncated(pixel.begin(), pixel.end() - 1);
    EXPECT_FALSE(Translate(&truncated, true, error));
    EXPECT_NE(std::string::npos, error.find("does not decode")) << error;

    // Each body follows a vs_2_0 prefix that writes oPos. Reasons are matched as substrings, so
    // the indirect l1 → l2 → l1 case accepts any message that contains "calls itself".
    struct Case {
        const char* body;
        const char* reason;
    } cases[] = {
        {"call l4\nret\nlabel l1\nret\n", "call of label l4, which is not defined"},
        {"call l1\nret\nlabel l1\ncall l1\nret\n", "subroutine l1 calls itself"},
        {"call l1\nret\nlabel l1\ncall l2\nret\nlabel l2\ncallnz l1, b0\nret\n", "calls itself"},
        {"ret\nlabel l2\ncall l2\nret\n", "subroutine l2 calls itself"},  // never called, still refused
        {"call l1\nret\nlabel l1\nret\nlabel l1\nret\n", "label l1 is defined twice"},
    };
    for (const Case& c : cases) {
        std::vector<DWORD> tokens = Assemble(std::string("vs_2_0\nmov oPos, c0\n") + c.body);
        if (tokens.empty()) continue;
        EXPECT_FALSE(Translate(&tokens, false, error)) << c.body;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.body << ": " << error;
    }
}

// Every token of every assembled case replaced in turn: the stream is refused or
// translated, never anything else.
TEST(Translator, DamagedStreamsAreRefusedOrTranslated) {
    // Each of these fixed words is written over every position of every case, one at a time,
    // including the version and end tokens.
    const DWORD replacements[] = {0, 0xFFFFFFFF, 0x80000000, 0x0000FFFF, 0xA0E40800, 0x8F0F0001, 0x0100001E};
    size_t translated = 0, refused = 0;
    for (const ::ShaderCase& c : ShaderCases())
        for (size_t i = 0; i < c.tokens.size(); ++i)
            for (DWORD r : replacements) {
                std::vector<DWORD> tokens(c.tokens.begin(), c.tokens.end());
                tokens[i] = r;
                std::string error;
                // The stage is taken from the undamaged stream. A damaged version token therefore
                // also exercises the stage-mismatch refusal.
                if (Translate(&tokens, IsPixel(c.tokens), error)) {
                    ++translated;
                } else {
                    ++refused;
                    // A refusal must always carry a reason.
                    EXPECT_FALSE(error.empty());
                }
            }
    // Both outcomes must occur at least once, so the damage neither breaks every stream nor leaves
    // every stream harmless.
    EXPECT_GT(translated, 0u);
    EXPECT_GT(refused, 0u);
}

// Both devices report ps 2.0 and vs 2.0, take shaders of those versions and refuse
// later ones.
TEST(Translator, DevicesReportTheVersionsThatTranslate) {
    IDirect3DDevice9* null = nullptr;
    D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
    // The null device is created alongside the test's GL device, and `held` releases it when the
    // test ends.
    ASSERT_EQ(D3D_OK, dv::d3d::CreateNullDevice(p, &null));
    Held<IDirect3DDevice9> held(null);
    const std::vector<DWORD> ps20 = Assemble("ps_2_0\nmov oC0, c0\n"), vs20 = Assemble("vs_2_0\nmov oPos, c0\n");
    // A version token of 3.0 followed directly by the end token, with no instructions in between.
    const std::vector<DWORD> ps30 = {0xFFFF0300, 0x0000FFFF}, vs30 = {0xFFFE0300, 0x0000FFFF};
    for (IDirect3DDevice9* device : {gltest::Device(), null}) {
        ASSERT_NE(nullptr, device);
        D3DCAPS9 caps;
        ASSERT_EQ(D3D_OK, device->GetDeviceCaps(&caps));
        EXPECT_EQ(D3DPS_VERSION(2, 0), caps.PixelShaderVersion);
        EXPECT_EQ(D3DVS_VERSION(2, 0), caps.VertexShaderVersion);
        IDirect3DPixelShader9* ps = nullptr;
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(D3D_OK, device->CreatePixelShader(ps20.data(), &ps));
        EXPECT_EQ(D3D_OK, device->CreateVertexShader(vs20.data(), &vs));
        Held<IDirect3DPixelShader9> heldPs(ps);
        Held<IDirect3DVertexShader9> heldVs(vs);
        // Only the 3.0 streams are refused. `ps` and `vs` were already handed to their Held
        // wrappers, so reusing the variables here does not change what those wrappers own.
        EXPECT_EQ(D3DERR_INVALIDCALL, device->CreatePixelShader(ps30.data(), &ps));
        EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexShader(vs30.data(), &vs));
    }
    std::string error;
    // The translator accepts the same 2.0 streams on its own, without any device.
    EXPECT_TRUE(Translate(&ps20, true, error));
    EXPECT_TRUE(Translate(&vs20, false, error));
}

// A vertex shader that calls itself is refused: the quad is transformed and lit by
// the fixed-function stage (no lighting, so its diffuse colour) instead.
TEST_F(Translations, ARefusedVertexShaderDrawsAsFixedFunction) {
    // Position at offset 0 and colour at offset 16 match the layout of `Vertex` below.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &d));
    Held<IDirect3DVertexDeclaration9> declaration(d);
    // The shader assembles, but its subroutine calls itself, so the translator refuses it and the
    // device must fall back to fixed function.
    Held<IDirect3DVertexShader9> shader = VertexShader(
        "vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, c0\ncall l1\nret\nlabel l1\ncall l1\nret\n");
    // With lighting off and stage 0 selecting the diffuse colour, the pixel is the vertex colour
    // 0xFF405060. It is not c0, which the shader writes to oD0, so a matching pixel shows the
    // shader did not run.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    struct Vertex {
        float x, y, z, w;
        D3DCOLOR colour;
    } v[4] = {{-1, 1, 0.5f, 1, 0xFF405060},
              {1, 1, 0.5f, 1, 0xFF405060},
              {-1, -1, 0.5f, 1, 0xFF405060},
              {1, -1, 0.5f, 1, 0xFF405060}};
    dev->SetVertexDeclaration(declaration.get());
    dev->SetVertexShader(shader.get());
    // Drawing twice checks that the fallback also holds on a later draw with the same shader still
    // set, not only on the first.
    for (int draw = 0; draw < 2; ++draw) {
        Clear(0);
        ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)));
        EXPECT_ARGB(0xFF405060, Pixel(4, 4), 0) << draw;
    }
    // Both are reset so later tests start from fixed function.
    dev->SetVertexShader(nullptr);
    dev->SetVertexDeclaration(nullptr);
}

}  // namespace
}  // namespace glshader
