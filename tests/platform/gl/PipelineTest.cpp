/*
 * Tests a Direct3D 9 device's drawing pipeline by drawing small quads, triangles, points and lines
 * into DeviceTest's 8 x 8 target and reading pixels back: texture stages, bump mapping, alpha
 * test, blending, depth, write masks, culling, texel alignment, byte order, lighting, texture
 * transforms, fog and state changes between draws. Most checks are value-parameterised: a table of
 * cases, a PrintTo overload that names a case in failure messages, a TEST_P body and an
 * INSTANTIATE_TEST_SUITE_P. Device state set during a test stays on the device, so each test's
 * later draws inherit every state its earlier steps left, and the order of the calls matters.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d/d3dx9math.h"
#include "platform/d3d/d3dx9shader.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

// Direct3D 9 takes float-valued states as a DWORD holding the float's bit pattern, for example
// point size, fog start, end and density, and the bump-environment matrix. memcpy copies the four
// bytes without breaking aliasing rules and relies on float being four bytes wide.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Shared fixture for every test here: on top of DeviceTest's `dev`, render target and drawing
// helpers it adds three shorthands that tests call before drawing.
class Pipeline : public DeviceTest {
protected:
    // Turns fixed-function lighting off so vertex colours reach the texture stages as given.
    void Unlit() { dev->SetRenderState(D3DRS_LIGHTING, FALSE); }
    // Makes stage 0 output the interpolated diffuse colour and alpha unchanged, so a pixel read
    // back equals the vertex colour when no blending, fog or masking applies.
    void SelectDiffuse() {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    // A quad of pre-lit vertices with positions in clip space (identity matrices).
    void DrawClipQuad(float z, float nz = -1.f) {
        // Corners at x and y of ±1 cover the whole viewport in triangle-strip order (top-left,
        // top-right, bottom-left, bottom-right). z passes straight through as depth, the normal nz
        // (default -1, back toward the viewer) drives lighting, and u, v run 0..1 across the quad.
        LitVertex v[4] = {{-1.f, 1.f, z, 0, 0, nz, 0, 0},
                          {1.f, 1.f, z, 0, 0, nz, 1, 0},
                          {-1.f, -1.f, z, 0, 0, nz, 0, 1},
                          {1.f, -1.f, z, 0, 0, nz, 1, 1}};
        // ASSERT_EQ in a void helper returns only from the helper on failure; the calling test
        // carries on.
        ASSERT_EQ(D3D_OK, dev->SetFVF(kLitFvf));
        ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)));
    }
};

// The quad's 0x80 alpha lands in the target as it is because blending is off.
TEST_F(Pipeline, ClearAndDiffuseQuad) {
    Clear(0xFF102030);
    EXPECT_ARGB(0xFF102030, Pixel(3, 3), 0);
    Unlit();
    SelectDiffuse();
    DrawQuad(0x80405060);
    EXPECT_ARGB(0x80405060, Pixel(0, 0), 0);
    EXPECT_ARGB(0x80405060, Pixel(7, 7), 0);
}

// Texture 0x804080C0, diffuse 0x40808080, texture factor 0x20FF0080, specular 0x00102030.
struct StageCase {
    // Used both by PrintTo and as the instance name in the test suite's name generator.
    const char* name;
    // Colour operation; also used as the alpha operation when alphaOp is 0.
    DWORD op;
    // The same three arguments feed both the colour side and the alpha side of stage 0.
    DWORD arg1, arg2, arg0;
    DWORD alphaOp;  // 0: the same operation as colour
    // Expected colour at the centre pixel, derived per channel from the four inputs listed above
    // the struct.
    Argb expected;
};

// Lets googletest print a failing case by its name instead of as raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// Shorthands for the three arguments most cases use.
constexpr DWORD kTex = D3DTA_TEXTURE, kDif = D3DTA_DIFFUSE, kFac = D3DTA_TFACTOR;

const StageCase kStageCases[] = {
    {"SelectArg1", D3DTOP_SELECTARG1, kTex, kDif, kFac, 0, 0x804080C0},
    {"SelectArg2", D3DTOP_SELECTARG2, kTex, kDif, kFac, 0, 0x40808080},
    {"Modulate", D3DTOP_MODULATE, kTex, kDif, kFac, 0, 0x20204060},
    {"Modulate2x", D3DTOP_MODULATE2X, kTex, kDif, kFac, 0, 0x404081C1},
    {"Modulate4x", D3DTOP_MODULATE4X, kTex, kDif, kFac, 0, 0x8181FFFF},
    {"Add", D3DTOP_ADD, kTex, kDif, kFac, 0, 0xC0C0FFFF},
    {"AddSigned", D3DTOP_ADDSIGNED, kTex, kDif, kFac, 0, 0x414181C1},
    {"AddSigned2x", D3DTOP_ADDSIGNED2X, kTex, kDif, kFac, 0, 0x8181FFFF},
    {"Subtract", D3DTOP_SUBTRACT, kTex, kDif, kFac, 0, 0x40000040},
    {"AddSmooth", D3DTOP_ADDSMOOTH, kTex, kDif, kFac, 0, 0xA0A0C0E0},
    {"BlendDiffuseAlpha", D3DTOP_BLENDDIFFUSEALPHA, kTex, kDif, kFac, 0, 0x50708090},
    {"BlendTextureAlpha", D3DTOP_BLENDTEXTUREALPHA, kTex, kDif, kFac, 0, 0x606080A0},
    {"BlendFactorAlpha", D3DTOP_BLENDFACTORALPHA, kTex, kDif, kFac, 0, 0x48788088},
    {"BlendTextureAlphaPm", D3DTOP_BLENDTEXTUREALPHAPM, kTex, kDif, kFac, 0, 0xA080C0FF},
    {"BlendCurrentAlpha", D3DTOP_BLENDCURRENTALPHA, kTex, kDif, kFac, 0, 0x50708090},
    {"Premodulate", D3DTOP_PREMODULATE, kTex, kDif, kFac, 0, 0x804080C0},
    {"ModulateAlphaAddColor", D3DTOP_MODULATEALPHA_ADDCOLOR, kTex, kDif, kFac, D3DTOP_SELECTARG1, 0x8080C0FF},
    {"ModulateColorAddAlpha", D3DTOP_MODULATECOLOR_ADDALPHA, kTex, kDif, kFac, D3DTOP_SELECTARG1, 0x80A0C0E0},
    {"ModulateInvAlphaAddColor", D3DTOP_MODULATEINVALPHA_ADDCOLOR, kTex, kDif, kFac, D3DTOP_SELECTARG1, 0x8080C0FF},
    {"ModulateInvColorAddAlpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, kTex, kDif, kFac, D3DTOP_SELECTARG1, 0x80E0C0A0},
    {"DotProduct3", D3DTOP_DOTPRODUCT3, kTex, D3DTA_SPECULAR, kFac, D3DTOP_SELECTARG1, 0x1E1E1E1E},
    {"MultiplyAdd", D3DTOP_MULTIPLYADD, kTex, kDif, kFac, 0, 0x40FF40E0},
    {"Lerp", D3DTOP_LERP, kTex, kDif, kFac, 0, 0x484080A0},
    {"Complement", D3DTOP_SELECTARG1, kTex | D3DTA_COMPLEMENT, kDif, kFac, 0, 0x7FBF7F3F},
    {"AlphaReplicate", D3DTOP_SELECTARG1, kDif | D3DTA_ALPHAREPLICATE, kDif, kFac, 0, 0x40404040},
    {"FactorTimesDiffuse", D3DTOP_MODULATE, kFac, kDif, kTex, 0, 0x08800040},
};

// One instance per row of kStageCases, each a single stage-0 configuration.
class TextureStageOperation : public Pipeline, public testing::WithParamInterface<StageCase> {};

// A 1 x 1 texture reads the same colour wherever the quad samples, so only the stage operation
// decides the pixel.
TEST_P(TextureStageOperation, OneStageOnOnePixel) {
    const StageCase& c = GetParam();
    Unlit();
    auto texture = MakeTexture(1, 1, {0x804080C0});
    dev->SetTexture(0, texture.get());
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x20FF0080);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
    // Alpha takes the same three arguments as colour. Colour-only operations such as the
    // MODULATEALPHA_ADDCOLOR family cannot serve as alpha operations, so those rows supply alphaOp
    // instead of reusing op.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp ? c.alphaOp : c.op);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.arg1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.arg2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG0, c.arg0);
    // Diffuse 0x40808080 and specular 0x00102030 as listed above the struct; among the rows, only
    // DotProduct3 reads the specular, through D3DTA_SPECULAR.
    DrawQuad(0x40808080, 0x00102030);
    EXPECT_ARGB(c.expected, Pixel(4, 4));
}

// Names each instance after its case, for example
// Ops/TextureStageOperation.OneStageOnOnePixel/Modulate.
INSTANTIATE_TEST_SUITE_P(Ops, TextureStageOperation, testing::ValuesIn(kStageCases),
                         [](const testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// Runs several stage configurations in a row on one device. Each block changes only the states it
// names, so every step depends on what earlier steps left behind; for example, stage 1's CURRENT
// first arguments set in the second block are still in place for the third.
TEST_F(Pipeline, StageCascade) {
    Unlit();
    auto texture = MakeTexture(1, 1, {0x804080C0});
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x20FF0080);

    // Stage 0 disabled: the diffuse colour, whatever the texture.
    dev->SetTexture(0, texture.get());
    // Disabling stage 0's colour operation turns off the whole cascade, so the diffuse colour is
    // the output.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawQuad(0x40808080);
    EXPECT_ARGB(0x40808080, Pixel(4, 4));

    // The texture into the temporary register; the next stage multiplies it with current (still diffuse).
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Sending stage 0's result to TEMP leaves CURRENT holding the diffuse colour. Stage 1
    // therefore multiplies diffuse by the texture, giving the same 0x20204060 as the Modulate row.
    dev->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEMP);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEMP);
    DrawQuad(0x40808080);
    EXPECT_ARGB(0x20204060, Pixel(4, 4));

    // Two stages through current: texture x diffuse, then + factor.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Stage 0 must write back to CURRENT, or stage 1 would add the factor to diffuse instead of to
    // the product.
    dev->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_ADD);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    DrawQuad(0x40808080);
    // 0x20204060 + 0x20FF0080 per channel gives alpha 0x40; red 0x20 + 0xFF clamps to 0xFF; green
    // 0x40; blue 0xE0. The MultiplyAdd row reaches the same colour in one stage.
    EXPECT_ARGB(0x40FF40E0, Pixel(4, 4));

    // A stage's own constant.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Stage 1's colour operation was disabled just above, so the cascade ends at stage 0 and its
    // constant is the output.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CONSTANT);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_CONSTANT);
    dev->SetTextureStageState(0, D3DTSS_CONSTANT, 0x11223344);
    DrawQuad(0x40808080);
    EXPECT_ARGB(0x11223344, Pixel(4, 4));

    // No texture bound: the texture argument reads as opaque white.
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    DrawQuad(0x40808080);
    // White texture × diffuse leaves the diffuse 0x40808080 unchanged.
    EXPECT_ARGB(0x40808080, Pixel(4, 4));
}

TEST_F(Pipeline, BumpMapOffsetsTheNextStage) {
    Unlit();
    // du = 0x40 / 255 scaled by 0.5 moves the next lookup by one texel of eight.
    auto bump = MakeTexture(1, 1, {0xFF400000});
    // Texel i holds blue i × 0x20 (0x00 to 0xE0), so the blue channel shows which of the eight
    // texels was sampled.
    std::vector<Argb> strip(8);
    for (UINT i = 0; i < 8; ++i) strip[i] = 0xFF000000 | (i * 0x20);
    auto colours = MakeTexture(8, 1, strip);
    dev->SetTexture(0, bump.get());
    dev->SetTexture(1, colours.get());
    // BUMPENVMAP reads the bump texel at stage 0 and offsets stage 1's coordinates through a 2 x 2
    // matrix; only its diagonal is set here, to 0.5 each.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, Bits(0.5f));
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, Bits(0.5f));
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Stage 1 reads coordinate set 0, the same as stage 0, so the offset is added to the quad's
    // own u.
    dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    DrawQuad(0xFFFFFFFF);
    // Pixel 2's centre is at u = 2.5 / 8 = 0.3125; adding about 0.125 gives 0.4375, which is texel
    // 3, blue 0x60.
    EXPECT_ARGB(0xFF000060, Pixel(2, 4));
    // u = 7.5 / 8 + 0.125 = 1.0625 wraps to 0.0625, which is texel 0.
    EXPECT_ARGB(0xFF000000, Pixel(7, 4));  // wraps round
}

struct AlphaTestCase {
    DWORD func, ref;
    // Whether the quad, whose alpha is 0x80, should pass the test.
    bool drawn;
};

// Prints the comparison function and the reference as numbers.
void PrintTo(const AlphaTestCase& c, std::ostream* os) { *os << "func " << c.func << ", ref " << c.ref; }

class AlphaTest : public Pipeline, public testing::WithParamInterface<AlphaTestCase> {};

// The black clear makes a rejected quad read 0xFF000000; a passing quad writes its own 0x80 alpha
// because blending is off.
TEST_P(AlphaTest, ComparesEightBitAlphaWithTheReference) {
    const AlphaTestCase& c = GetParam();
    Clear(0xFF000000);
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
    DrawQuad(0x80FFFFFF);
    EXPECT_ARGB(c.drawn ? 0x80FFFFFF : 0xFF000000, Pixel(4, 4), 0);
}

// Each pair sits on either side of the quad's alpha 0x80. LESS passes against 0x81 but not against
// 0x80; GREATER passes against 0x7F but not against 0x80; EQUAL passes only at 0x80.
INSTANTIATE_TEST_SUITE_P(
    Funcs, AlphaTest,
    testing::Values(AlphaTestCase{D3DCMP_LESS, 0x81, true}, AlphaTestCase{D3DCMP_LESS, 0x80, false},
                    AlphaTestCase{D3DCMP_EQUAL, 0x80, true}, AlphaTestCase{D3DCMP_EQUAL, 0x7F, false},
                    AlphaTestCase{D3DCMP_LESSEQUAL, 0x80, true}, AlphaTestCase{D3DCMP_GREATER, 0x7F, true},
                    AlphaTestCase{D3DCMP_GREATER, 0x80, false}, AlphaTestCase{D3DCMP_NOTEQUAL, 0x80, false},
                    AlphaTestCase{D3DCMP_GREATEREQUAL, 0x81, false}, AlphaTestCase{D3DCMP_NEVER, 0x00, false},
                    AlphaTestCase{D3DCMP_ALWAYS, 0xFF, true}));

// Destination 0x804080C0, source 0x40C04020, blend factor 0x60802 0FF.
struct BlendCase {
    // Passed unchanged as D3DRS_SRCBLEND, D3DRS_DESTBLEND and D3DRS_BLENDOP.
    DWORD src, dest, op;
    Argb expected;
};

// Prints the three enums as numbers.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << "src " << c.src << ", dest " << c.dest << ", op " << c.op; }

class Blending : public Pipeline, public testing::WithParamInterface<BlendCase> {};

TEST_P(Blending, CombinesSourceAndDestination) {
    const BlendCase& c = GetParam();
    // The clear supplies the destination colour and the quad's diffuse supplies the source, so
    // blending combines exactly those two values.
    Clear(0x804080C0);
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev->SetRenderState(D3DRS_DESTBLEND, c.dest);
    dev->SetRenderState(D3DRS_BLENDOP, c.op);
    // Only the BLENDFACTOR row reads this factor.
    dev->SetRenderState(D3DRS_BLENDFACTOR, 0x608020FF);
    DrawQuad(0x40C04020);
    EXPECT_ARGB(c.expected, Pixel(4, 4));
}

// SRCALPHA/INVSRCALPHA: source alpha 0x40 is about 0.251, so red = 0xC0 × 0.251 + 0x40 × 0.749 ≈
// 0x60 and blue = 0x20 × 0.251 + 0xC0 × 0.749 ≈ 0x98. BOTHSRCALPHA sets both factors itself and
// ignores the ZERO destination. SUBTRACT and REVSUBTRACT clamp at zero, so source minus
// destination keeps only red, 0xC0 - 0x40 = 0x80. BLENDFACTOR alpha = 0x40 × 0x60 / 255 ≈ 0x18.
INSTANTIATE_TEST_SUITE_P(Factors, Blending,
                         testing::Values(BlendCase{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x70607098},
                                         BlendCase{D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x70607098},
                                         BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0FFC0E0},
                                         BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00800000},
                                         BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x400040A0},
                                         BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x40404020},
                                         BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x80C080C0},
                                         BlendCase{D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20302018},
                                         BlendCase{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x20302018},
                                         BlendCase{D3DBLEND_BLENDFACTOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x18600820},
                                         BlendCase{D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xA0A0A0D0}));

// With writes off, the near red quad at 0.3 leaves the cleared depth of 1 in place, so the green
// quad at 0.6 still passes; with writes on, the stored 0.3 hides the green quad.
TEST_F(Pipeline, DepthWritesOffLeaveTheBufferAlone) {
    Unlit();
    SelectDiffuse();
    for (bool write : {false, true}) {
        Clear(0xFF000000, 1.f);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, write);
        DrawQuad(0xFFFF0000, 0, 0.3f);
        // Writes are turned back on for the green quad, so only the first draw differs between the
        // two passes.
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawQuad(0xFF00FF00, 0, 0.6f);
        EXPECT_ARGB(write ? 0xFFFF0000 : 0xFF00FF00, Pixel(4, 4), 0) << "depth writes " << write;
    }
    // Depth testing off: the far quad covers the near one.
    Clear(0xFF000000, 1.f);
    // ZWRITEENABLE is still TRUE from the loop, so this red quad does store 0.3; only turning the
    // depth test off lets the farther green quad through.
    DrawQuad(0xFFFF0000, 0, 0.3f);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawQuad(0xFF00FF00, 0, 0.6f);
    EXPECT_ARGB(0xFF00FF00, Pixel(4, 4), 0);
}

// A clear writes every channel and the depth; the draws after it keep the
// write masks they had before.
TEST_F(Pipeline, WriteMasksHoldAfterAClear) {
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Red and green only; blue and alpha are kept.
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawQuad(0xFF808080, 0, 0.5f);
    Clear(0xFF000010);
    EXPECT_ARGB(0xFF000010, Pixel(3, 3), 0);
    DrawQuad(0xFF808080, 0, 0.5f);
    // Only red and green take the quad's 0x80; blue 0x10 and alpha 0xFF stay from the clear.
    EXPECT_ARGB(0xFF808010, Pixel(3, 3), 0);
    // Behind the last quad, but that one left the depth alone.
    DrawQuad(0xFF406080, 0, 0.75f);
    // Red 0x40 and green 0x60 come from the new quad; blue 0x10 stays. The quad passes because
    // depth still holds the clear value.
    EXPECT_ARGB(0xFF406010, Pixel(3, 3), 0);
}

// Vertices and indices given from memory for thousands of draws, some with
// long vertex lists whose last vertices the indices name, and a present among
// them: each draw shows its own vertices.
TEST_F(Pipeline, ManyDrawsFromMemoryAcrossAPresent) {
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Multiplies the draw number and keeps the low 24 bits, with alpha forced to 0xFF, so nearby
    // draws get different colours and a pixel shows which draw last covered it.
    auto colour = [](int draw) { return Argb(0xFF000000u | (uint32_t(draw) * 0x9E3779u & 0xFFFFFFu)); };
    constexpr int kPixels = int(kSize * kSize), kDraws = 3000;  // 3000 x 128 bytes of vertices
    for (int draw = 0; draw < kDraws; ++draw) {
        // Draw d covers pixel d mod 64, row by row. Since 3000 = 46 × 64 + 56, pixels 0..55 are
        // drawn 47 times and pixels 56..63 are drawn 46 times.
        const float x = float(draw % kPixels % kSize), y = float(draw % kPixels / kSize);
        // The scene ends, is presented and begins again halfway through, so draws on both sides of
        // the present must reach the target that is read at the end.
        if (draw == kDraws / 2) {
            dev->EndScene();
            ASSERT_EQ(D3D_OK, dev->Present(nullptr, nullptr, nullptr, nullptr));
            dev->BeginScene();
        }
        // Every seventh draw goes through DrawIndexedPrimitiveUP with a vertex range of 0..3999,
        // although its indices name only 3996..3999.
        if (draw % 7 == 0) {
            // The quad's corners at the end of a long list of vertices.
            std::vector<TLVertex> many(4000, TLVertex{0, 0, 0.5f, 1.f, 0, 0, 0, 0});
            const Argb c = colour(draw);
            // Corners half a pixel either side of (x, y) make the two triangles cover only that
            // pixel's centre; the unused vertices at the origin are never indexed.
            many[3996] = {x - 0.5f, y - 0.5f, 0.5f, 1.f, c, 0, 0, 0};
            many[3997] = {x + 0.5f, y - 0.5f, 0.5f, 1.f, c, 0, 0, 0};
            many[3998] = {x - 0.5f, y + 0.5f, 0.5f, 1.f, c, 0, 0, 0};
            many[3999] = {x + 0.5f, y + 0.5f, 0.5f, 1.f, c, 0, 0, 0};
            const uint16_t indices[6] = {3996, 3997, 3998, 3997, 3999, 3998};
            ASSERT_EQ(D3D_OK, dev->SetFVF(kTLFvf));
            ASSERT_EQ(D3D_OK, dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4000, 2, indices, D3DFMT_INDEX16,
                                                          many.data(), sizeof(TLVertex)));
        } else {
            DrawQuad(x, y, x + 1, y + 1, colour(draw));
        }
    }
    const std::vector<Argb> pixels = Read();
    for (int pixel = 0; pixel < kPixels; ++pixel) {
        // 3000 mod 64 = 56, so the last draw, 2999, lands on pixel 55, and 2936 is the last draw
        // on pixel 56. The formula gives 2936 + (p - 56 + 64) mod 64: p = 55 gives 2999, p = 56
        // gives 2936.
        const int last = kDraws - kPixels + (pixel - kDraws % kPixels + kPixels) % kPixels;
        EXPECT_ARGB(colour(last), pixels[size_t(pixel)], 0) << "pixel " << pixel;
    }
}

TEST_F(Pipeline, DepthRangeOfTheViewport) {
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With COLORVERTEX off, lighting takes its colours from the material.
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    // Clip-space z 0.2 in a viewport of depths 0.5..1 lands at 0.6.
    Clear(0xFF000000, 1.f);
    D3DVIEWPORT9 vp = {0, 0, kSize, kSize, 0.5f, 1.f};
    dev->SetViewport(&vp);
    D3DMATERIAL9 m{};
    m.Emissive = {0.f, 0.f, 1.f, 1.f};
    m.Diffuse = {0.f, 0.f, 0.f, 1.f};
    // Blue emissive with black diffuse makes the lit quad plain blue whatever lights are set.
    dev->SetMaterial(&m);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    DrawClipQuad(0.2f);
    EXPECT_ARGB(0xFF0000FF, Pixel(4, 4), 0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Unlit quads use their depths as given; with ZFUNC LESS against the stored 0.6, the top half
    // turns green and the bottom half stays blue.
    DrawQuad(0, 0, kSize, kSize / 2, 0xFF00FF00, 0.55f);      // nearer than 0.6: drawn
    DrawQuad(0, kSize / 2, kSize, kSize, 0xFFFF0000, 0.65f);  // farther: hidden
    EXPECT_ARGB(0xFF00FF00, Pixel(4, 2), 0);
    EXPECT_ARGB(0xFF0000FF, Pixel(4, 6), 0);
    // Depths below 0 are clipped away, as are those past w.
    Clear(0xFF000000, 1.f);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    DrawClipQuad(-0.1f);
    DrawClipQuad(1.1f);
    // Both quads are clipped, so the clear colour remains.
    EXPECT_ARGB(0xFF000000, Pixel(4, 4), 0);
}

struct CullCase {
    bool clockwise;  // on the screen
    // Passed as D3DRS_CULLMODE.
    DWORD mode;
    // Whether the triangle should survive culling.
    bool drawn;
};

// Prints the winding and the cull mode as a number.
void PrintTo(const CullCase& c, std::ostream* os) {
    *os << (c.clockwise ? "clockwise" : "counter-clockwise") << ", mode " << c.mode;
}

class Culling : public Pipeline, public testing::WithParamInterface<CullCase> {};

// Draws one triangle twice, pre-transformed and then through the transforms. Both use the same
// vertex order and expect the same result.
TEST_P(Culling, ByWindingOnTheScreen) {
    const CullCase& c = GetParam();
    Unlit();
    SelectDiffuse();
    dev->SetRenderState(D3DRS_CULLMODE, c.mode);
    // Pre-transformed, in screen coordinates (y down).
    Clear(0xFF000000);
    // a, b and d are the target's top-left, top-right and bottom-left corners; a→b→d turns
    // clockwise on a y-down screen.
    TLVertex a = {-0.5f, -0.5f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0}, b = {7.5f, -0.5f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0},
             d = {-0.5f, 7.5f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0};
    // Swapping the last two vertices reverses the winding.
    TLVertex screen[3] = {a, c.clockwise ? b : d, c.clockwise ? d : b};
    dev->SetFVF(kTLFvf);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screen, sizeof(TLVertex));
    // Pixel (1, 1) lies inside the triangle, which covers the top-left half of the target.
    EXPECT_ARGB(c.drawn ? 0xFFFFFFFF : 0xFF000000, Pixel(1, 1), 0) << "pre-transformed";
    // Through the projection: clip-space y points up, so the turn on the screen is the other way.
    Clear(0xFF000000);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    // White ambient light and a white ambient material make the transformed triangle white, like
    // the pre-transformed one.
    dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    D3DMATERIAL9 m{};
    m.Ambient = {1.f, 1.f, 1.f, 1.f};
    m.Diffuse = {0.f, 0.f, 0.f, 1.f};
    dev->SetMaterial(&m);
    LitVertex p = {-1.f, 1.f, 0.5f, 0, 0, -1, 0, 0}, q = {1.f, 1.f, 0.5f, 0, 0, -1, 0, 0},
              r = {-1.f, -1.f, 0.5f, 0, 0, -1, 0, 0};
    LitVertex clip[3] = {p, c.clockwise ? q : r, c.clockwise ? r : q};
    dev->SetFVF(kLitFvf);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clip, sizeof(LitVertex));
    EXPECT_ARGB(c.drawn ? 0xFFFFFFFF : 0xFF000000, Pixel(1, 1), 0) << "transformed";
}

// CCW removes counter-clockwise triangles and CW removes clockwise ones; NONE draws both.
INSTANTIATE_TEST_SUITE_P(Modes, Culling,
                         testing::Values(CullCase{true, D3DCULL_CCW, true}, CullCase{false, D3DCULL_CCW, false},
                                         CullCase{true, D3DCULL_CW, false}, CullCase{false, D3DCULL_CW, true},
                                         CullCase{true, D3DCULL_NONE, true}, CullCase{false, D3DCULL_NONE, true}));

// Every texel is distinct, so a pixel matches its texel under both point and linear filtering only
// if texel centres land exactly on pixel centres; any offset would make linear filtering mix
// neighbours.
TEST_F(Pipeline, PreTransformedQuadsMapTexelsExactly) {
    Unlit();
    std::vector<Argb> texels(kSize * kSize);
    // i × 0x030507 stays below 2^24 for all 64 texels, so the OR keeps alpha at 0xFF.
    for (UINT i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000 | (i * 0x030507);
    auto texture = MakeTexture(kSize, kSize, texels);
    dev->SetTexture(0, texture.get());
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        DrawQuad(0xFFFFFFFF);
        std::vector<Argb> got = Read();
        for (UINT i = 0; i < texels.size(); ++i)
            EXPECT_ARGB(texels[i], got[i], 0) << "filter " << filter << " texel " << i;
    }
}

TEST_F(Pipeline, ColoursKeepTheirByteOrder) {
    Unlit();
    SelectDiffuse();
    Clear(0x11223344);
    D3DLOCKED_RECT locked;
    // A8R8G8B8 is stored as a little-endian 32-bit value, so blue comes first in memory and alpha
    // last.
    ASSERT_EQ(D3D_OK, target->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    const BYTE* p = static_cast<const BYTE*>(locked.pBits);
    EXPECT_EQ(0x44, p[0]);
    EXPECT_EQ(0x33, p[1]);
    EXPECT_EQ(0x22, p[2]);
    EXPECT_EQ(0x11, p[3]);
    target->UnlockRect();
    DrawQuad(0xFF102030);
    ASSERT_EQ(D3D_OK, target->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    // Row 4 starts 4 × Pitch bytes in, and pixel 4 is 16 bytes into it at four bytes per pixel.
    p = static_cast<const BYTE*>(locked.pBits) + 4 * locked.Pitch + 16;
    EXPECT_EQ(0x30, p[0]);
    EXPECT_EQ(0x20, p[1]);
    EXPECT_EQ(0x10, p[2]);
    EXPECT_EQ(0xFF, p[3]);
    target->UnlockRect();
    // Texture bytes as the processor writes them: blue, green, red, alpha.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    // Held owns the texture's reference from here on.
    Held<IDirect3DTexture9> texture(t);
    ASSERT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
    const BYTE bytes[4] = {0x0A, 0x0B, 0x0C, 0xFF};
    // Writes the bytes blue 0x0A, green 0x0B, red 0x0C, alpha 0xFF, which must read back as
    // 0xFF0C0B0A.
    std::memcpy(locked.pBits, bytes, 4);
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawQuad(0xFF000000);
    EXPECT_ARGB(0xFF0C0B0A, Pixel(4, 4), 0);
}

// A quad facing the camera at z = 0.5, lit through identity matrices.
struct LightCase {
    const char* name;
    // Copied by SetLight for each case.
    D3DLIGHT9 light;
    // Colour expected at the centre pixel.
    Argb expected;
};

void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

// Sets only the fields the cases vary; the other members stay zero from value-initialisation.
// Falloff is fixed at 1, which makes the spot penumbra fade linearly between the cones.
D3DLIGHT9 Light(D3DLIGHTTYPE type, D3DCOLORVALUE diffuse, D3DVECTOR position, D3DVECTOR direction, float range,
                float a0, float a1, float a2, float theta = 0.5f, float phi = 1.f) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = diffuse;
    l.Position = position;
    l.Direction = direction;
    l.Range = range;
    l.Attenuation0 = a0;
    l.Attenuation1 = a1;
    l.Attenuation2 = a2;
    l.Theta = theta;
    l.Phi = phi;
    l.Falloff = 1.f;
    return l;
}

// Each channel is converted as value × 255: 0.4 × 255 = 102 = 0x66. For the penumbra, 0.4384 ×
// 0.8189 ≈ 0.359, so red 0.6 × 0.359 × 255 ≈ 55 = 0x37 and green 0.4 × 0.359 × 255 ≈ 0x25.
const LightCase kLightCases[] = {
    // N.L = 0.8: (0.5, 0.25, 1.0) x 0.8.
    {"Directional", Light(D3DLIGHT_DIRECTIONAL, {0.5f, 0.25f, 1.f, 1.f}, {}, {0.f, -0.6f, 0.8f}, 0, 0, 0, 0),
     0xFF6633CC},
    // Lit at the corners, the same at all four: d = sqrt(6) from the light, so the attenuation is
    // 1 / (0.5 + 0.25 d + 0.125 d^2) = 0.5369 and N.L = 2 / d = 0.8165; 0.4384 of (0.6, 0.3, 0.9).
    {"PointAttenuated",
     Light(D3DLIGHT_POINT, {0.6f, 0.3f, 0.9f, 1.f}, {0.f, 0.f, -1.5f}, {}, 10.f, 0.5f, 0.25f, 0.125f), 0xFF432265},
    // The same light with a range short of the corners lights nothing.
    {"PointOutOfRange",
     Light(D3DLIGHT_POINT, {0.6f, 0.3f, 0.9f, 1.f}, {0.f, 0.f, -1.5f}, {}, 2.4f, 0.5f, 0.25f, 0.125f), 0xFF000000},
    // A spot straight at the quad whose inner cone (cos 0.7 = 0.765) holds the corners (cos 0.8165):
    // lit as the point light.
    {"SpotInnerCone",
     Light(D3DLIGHT_SPOT, {0.6f, 0.3f, 0.9f, 1.f}, {0.f, 0.f, -1.5f}, {0.f, 0.f, 1.f}, 10.f, 0.5f, 0.25f, 0.125f, 1.4f,
           2.f),
     0xFF432265},
    // Between the cones (cos 0.5 = 0.8776, cos 1.0 = 0.5403): (0.8165 - 0.5403) / (0.8776 - 0.5403) = 0.8189 more.
    {"SpotPenumbra",
     Light(D3DLIGHT_SPOT, {0.6f, 0.4f, 0.9f, 1.f}, {0.f, 0.f, -1.5f}, {0.f, 0.f, 1.f}, 10.f, 0.5f, 0.25f, 0.125f, 1.f,
           2.f),
     0xFF372552},
};

class Lighting : public Pipeline, public testing::WithParamInterface<LightCase> {};

TEST_P(Lighting, DiffuseFromOneLight) {
    const LightCase& c = GetParam();
    Clear(0xFF000000);
    // Stage 0 passes its second argument, here the lit vertex colour.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DMATERIAL9 m{};
    // With a white material diffuse, the pixel is the light's diffuse × N·L × attenuation × spot
    // factor.
    m.Diffuse = {1.f, 1.f, 1.f, 1.f};
    dev->SetMaterial(&m);
    dev->SetLight(0, &c.light);
    dev->LightEnable(0, TRUE);
    DrawClipQuad(0.5f);
    EXPECT_ARGB(c.expected, Pixel(4, 4));
}

INSTANTIATE_TEST_SUITE_P(Lights, Lighting, testing::ValuesIn(kLightCases),
                         [](const testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

TEST_F(Pipeline, ReflectionVectorThroughATextureTransformPicksACubeFace) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    Held<IDirect3DCubeTexture9> held(cube);
    // Colours indexed in D3DCUBEMAP_FACES order, so faces[...] names the colour expected from each
    // face.
    const Argb faces[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    for (UINT f = 0; f < 6; ++f) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(f), 0, &locked, nullptr, 0));
        // The one-texel face holds exactly one colour.
        std::memcpy(locked.pBits, &faces[f], 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
    dev->SetTexture(0, cube);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Coordinates come from the camera-space reflection vector instead of the vertices' u, v.
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // Looking along +z at a face whose normal is -z: the reflection goes back along -z.
    DrawClipQuad(0.5f);
    EXPECT_ARGB(faces[D3DCUBEMAP_FACE_NEGATIVE_Z], Pixel(4, 4), 0);
    // A transform that turns -z into +x.
    D3DMATRIX turn = {{{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}}};
    dev->SetTransform(D3DTS_TEXTURE0, &turn);
    // COUNT3 passes all three transformed components to the cube lookup.
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    DrawClipQuad(0.5f);
    EXPECT_ARGB(faces[D3DCUBEMAP_FACE_POSITIVE_X], Pixel(4, 4), 0);
}

TEST_F(Pipeline, TextureTransformOfTwoCoordinatesTakesTheThirdRowAsTranslation) {
    Unlit();
    std::vector<Argb> texels = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
    auto texture = MakeTexture(4, 1, texels);
    dev->SetTexture(0, texture.get());
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // With two coordinates, (u, v, 1) is transformed, so the third row's 0.25 is added to u. Pixel
    // 0's u of 0.0625 becomes 0.3125, texel 1; pixel 7's 0.9375 becomes 1.1875, which wraps to
    // texel 0.
    D3DMATRIX shift = {{{1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1}}};
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    DrawQuad(0xFFFFFFFF);
    EXPECT_ARGB(0xFF000020, Pixel(0, 0), 0);
    EXPECT_ARGB(0xFF000010, Pixel(7, 0), 0);
}

// Two draws of one program with a setter called between them: the second shows the change.
struct ChangeCase {
    const char* name;
    // Runs once before the first draw.
    void (*setup)(IDirect3DDevice9* dev);
    // The only call between the two draws.
    void (*change)(IDirect3DDevice9* dev);
    Argb before, after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

using Vec4f = std::array<float, 4>;

// Row-major with the offset in the fourth row, as in Direct3D's row-vector convention. Moving by 4
// along x shifts a -1..1 quad to 3..5, outside the viewport.
D3DMATRIX Translation(float x) { return {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1}}}; }

// Only turns lighting off; the texture reaches the pixel through stage 0's existing state.
void Textured(IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_LIGHTING, FALSE); }

// The light points along +z against the quad's -z normal, so N·L = 1 and the lit colour is the
// emissive plus the light's diffuse.
void LitBy(IDirect3DDevice9* dev, D3DCOLORVALUE emissive, D3DCOLORVALUE lightDiffuse) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DMATERIAL9 m{};
    m.Diffuse = {1.f, 1.f, 1.f, 1.f};
    m.Emissive = emissive;
    dev->SetMaterial(&m);
    D3DLIGHT9 l = Light(D3DLIGHT_DIRECTIONAL, lightDiffuse, {}, {0.f, 0.f, 1.f}, 0, 0, 0, 0);
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
}

// Unlit, with stage 0 outputting one argument for both colour and alpha.
void Selecting(IDirect3DDevice9* dev, DWORD argument) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, argument);
}

// Binds the shader assembled from `source`; the device holds it while it is bound.
void BindShader(IDirect3DDevice9* dev, const char* source) {
    LPD3DXBUFFER code = nullptr;
    ASSERT_EQ(D3D_OK, D3DXAssembleShader(source, UINT(std::strlen(source)), nullptr, nullptr, 0, &code, nullptr));
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    // Chooses the shader kind from the first character of the source: 'p' for ps_ programs,
    // anything else builds a vertex shader.
    if (source[0] == 'p') {
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, dev->CreatePixelShader(tokens, &shader));
        dev->SetPixelShader(shader);
        // Drops this function's reference right after binding.
        if (shader) shader->Release();
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, dev->CreateVertexShader(tokens, &shader));
        dev->SetVertexShader(shader);
        if (shader) shader->Release();
    }
    code->Release();
}

// Writes register c0 only, of the pixel or the vertex shader.
void ShaderConstant(IDirect3DDevice9* dev, bool pixel, Vec4f value) {
    if (pixel)
        dev->SetPixelShaderConstantF(0, value.data(), 1);
    else
        dev->SetVertexShaderConstantF(0, value.data(), 1);
}

// The quad samples texel 2 of 0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040 at the pixel read (u = 5 / 8).
const ChangeCase kChangeCases[] = {
    {"WorldMovesTheQuadAway", Textured,
     [](IDirect3DDevice9* dev) {
         // A quad spanning -1..1 in x moves to 3..5, so nothing covers the pixel.
         D3DMATRIX m = Translation(4.f);
         dev->SetTransform(D3DTS_WORLD, &m);
     },
     0xFF000030, 0xFF000000},
    {"ProjectionMovesTheQuadAway", Textured,
     [](IDirect3DDevice9* dev) {
         D3DMATRIX m = Translation(4.f);
         dev->SetTransform(D3DTS_PROJECTION, &m);
     },
     0xFF000030, 0xFF000000},
    // Turned half round with the camera, the quad shows its other side, and the light turns with it.
    {"ViewTurnsTheLightsWithTheQuad",
     [](IDirect3DDevice9* dev) {
         LitBy(dev, {}, {0.5f, 0.25f, 1.f, 1.f});
         dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
     },
     [](IDirect3DDevice9* dev) {
         // Turns half round about y and shifts z by 1, so x → -x and z → 1 - z. The quad stays at
         // z = 0.5 and its normal becomes +z; the light turns the same way, so N·L stays 1.
         D3DMATRIX m = {{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1}}};
         dev->SetTransform(D3DTS_VIEW, &m);
     },
     0xFF8040FF, 0xFF8040FF},
    // Stretched along z, the quad's normal shrinks to half (normals are not renormalised).
    {"WorldStretchShrinksTheNormal",
     [](IDirect3DDevice9* dev) {
         LitBy(dev, {}, {0.5f, 0.25f, 1.f, 1.f});
     },
     [](IDirect3DDevice9* dev) {
         // z is doubled and shifted by -0.5, keeping the quad at 0.5. The normal's z is halved, so
         // N·L = 0.5 and (0.5, 0.25, 1) becomes 0x40, 0x20, 0x80.
         D3DMATRIX m = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -0.5f, 1}}};
         dev->SetTransform(D3DTS_WORLD, &m);
     },
     0xFF8040FF, 0xFF402080},
    {"Material",
     [](IDirect3DDevice9* dev) {
         // The light is black, so only the emissive shows: 0.25 × 255 ≈ 0x40, 0.5 → 0x80, 0.75 →
         // 0xBF.
         LitBy(dev, {0.25f, 0.5f, 0.75f, 1.f}, {});
     },
     [](IDirect3DDevice9* dev) {
         D3DMATERIAL9 m{};
         m.Diffuse = {1.f, 1.f, 1.f, 1.f};
         m.Emissive = {0.75f, 0.5f, 0.25f, 1.f};
         dev->SetMaterial(&m);
     },
     0xFF4080BF, 0xFFBF8040},
    {"Light",
     [](IDirect3DDevice9* dev) {
         LitBy(dev, {}, {0.5f, 0.25f, 1.f, 1.f});
     },
     [](IDirect3DDevice9* dev) {
         D3DLIGHT9 l = Light(D3DLIGHT_DIRECTIONAL, {1.f, 0.5f, 0.25f, 1.f}, {}, {0.f, 0.f, 1.f}, 0, 0, 0, 0);
         dev->SetLight(0, &l);
     },
     0xFF8040FF, 0xFFFF8040},
    {"TextureFactor",
     [](IDirect3DDevice9* dev) {
         Selecting(dev, D3DTA_TFACTOR);
         dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204060);
     },
     [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF604020); }, 0xFF204060, 0xFF604020},
    {"StageConstant",
     [](IDirect3DDevice9* dev) {
         Selecting(dev, D3DTA_CONSTANT);
         dev->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFF102030);
     },
     [](IDirect3DDevice9* dev) { dev->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFF302010); }, 0xFF102030, 0xFF302010},
    {"TextureTransform",
     [](IDirect3DDevice9* dev) {
         Textured(dev);
         // COUNT2 with an identity texture matrix leaves u as it is, so texel 2 first; the shift
         // then moves u from 0.6875 to 0.9375, which is texel 3.
         dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
     },
     [](IDirect3DDevice9* dev) {
         D3DMATRIX shift = {{{1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1}}};
         dev->SetTransform(D3DTS_TEXTURE0, &shift);
     },
     0xFF000030, 0xFF000040},
    {"PixelShaderConstant",
     [](IDirect3DDevice9* dev) {
         // The program copies c0 to the output colour.
         BindShader(dev, "ps_1_1\nmov r0, c0\n");
         ShaderConstant(dev, true, {0.25f, 0.5f, 0.75f, 1.f});
     },
     [](IDirect3DDevice9* dev) {
         ShaderConstant(dev, true, {0.75f, 0.5f, 0.25f, 1.f});
     },
     0xFF4080BF, 0xFFBF8040},
    {"VertexShaderConstant",
     [](IDirect3DDevice9* dev) {
         // The program passes the position through and writes c0 as the diffuse colour, which
         // stage 0 then selects.
         BindShader(dev, "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n");
         dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
         ShaderConstant(dev, false, {0.25f, 0.5f, 0.75f, 1.f});
     },
     [](IDirect3DDevice9* dev) {
         ShaderConstant(dev, false, {0.75f, 0.5f, 0.25f, 1.f});
     },
     0xFF4080BF, 0xFFBF8040},
};

class StateChange : public Pipeline, public testing::WithParamInterface<ChangeCase> {};

TEST_P(StateChange, ReachesTheNextDrawOfTheSameProgram) {
    const ChangeCase& c = GetParam();
    auto texture = MakeTexture(4, 1, {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040});
    dev->SetTexture(0, texture.get());
    // Clears before each draw so a quad that misses the pixel reads as black; pixel 5's centre is
    // at u = 0.6875, which is texel 2.
    auto drawn = [&] {
        Clear(0xFF000000);
        DrawClipQuad(0.5f);
        return Pixel(5, 4);
    };
    // Runs setup, then draws; change is the only call between the two reads.
    c.setup(dev);
    EXPECT_ARGB(c.before, drawn());
    c.change(dev);
    EXPECT_ARGB(c.after, drawn());
}

INSTANTIATE_TEST_SUITE_P(Setters, StateChange, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Two draws from a vertex buffer with nothing but one change between them (no
// clear, which would set every state afresh): the second draw shows the change.
struct BufferChangeCase {
    const char* name;
    // Receives the bound buffer, which it may rebind or rewrite.
    void (*change)(IDirect3DDevice9* dev, IDirect3DVertexBuffer9* vertices);
    // Expected colour after the second draw.
    Argb after;
};

// Two quads over the whole target: the first one 0xFF102030, the second 0xFF403020.
constexpr Argb kFirstQuad = 0xFF102030, kSecondQuad = 0xFF403020;
constexpr float kEdge = 8 - 0.5f;  // the far pixel edge of DeviceTest's 8 x 8 target

// Quad q occupies vertices 4q..4q+3 in triangle-strip order; its corners run from -0.5 to kEdge,
// covering every pixel centre. Lock(0, 0) locks the whole buffer.
void FillQuads(IDirect3DVertexBuffer9* vertices, Argb first, Argb second) {
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, vertices->Lock(0, 0, &data, 0));
    const float e = kEdge;
    auto* v = static_cast<TLVertex*>(data);
    Argb colours[2] = {first, second};
    for (int q = 0; q < 2; ++q) {
        v[4 * q + 0] = {-0.5f, -0.5f, 0.5f, 1.f, colours[q], 0, 0.f, 0.f};
        v[4 * q + 1] = {e, -0.5f, 0.5f, 1.f, colours[q], 0, 1.f, 0.f};
        v[4 * q + 2] = {-0.5f, e, 0.5f, 1.f, colours[q], 0, 0.f, 1.f};
        v[4 * q + 3] = {e, e, 0.5f, 1.f, colours[q], 0, 1.f, 1.f};
    }
    vertices->Unlock();
}

const BufferChangeCase kBufferChangeCases[] = {
    {"NothingRedrawsTheSame", [](IDirect3DDevice9*, IDirect3DVertexBuffer9*) {}, kFirstQuad},
    {"BlendingAddsTheSecondDraw",
     [](IDirect3DDevice9* dev, IDirect3DVertexBuffer9*) {
         dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
         // ONE + ONE adds the quad to itself: 0x10 + 0x10 = 0x20 and so on, with alpha clamped at
         // 0xFF.
         dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
     },
     0xFF204060},
    {"ColourMaskKeepsBlueAndAlpha",
     [](IDirect3DDevice9* dev, IDirect3DVertexBuffer9* vertices) {
         dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN);
         // Also switches to the second quad, so red and green come from 0xFF403020 while blue 0x30
         // stays from the first draw.
         dev->SetStreamSource(0, vertices, 4 * sizeof(TLVertex), sizeof(TLVertex));
     },
     0xFF403030},
    {"StageTakesTheFactor",
     [](IDirect3DDevice9* dev, IDirect3DVertexBuffer9*) {
         dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF605040);
         // Replaces the diffuse argument that SelectDiffuse gave stage 0.
         dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
     },
     0xFF605040},
    {"StreamOffsetPicksTheSecondQuad",
     [](IDirect3DDevice9* dev, IDirect3DVertexBuffer9* vertices) {
         // A byte offset of four vertices starts the draw at the second quad.
         dev->SetStreamSource(0, vertices, 4 * sizeof(TLVertex), sizeof(TLVertex));
     },
     kSecondQuad},
    {"RewrittenVerticesAreDrawn",
     [](IDirect3DDevice9*, IDirect3DVertexBuffer9* vertices) { FillQuads(vertices, 0xFF0000FF, kSecondQuad); },
     0xFF0000FF},
    {"FormatWithoutColourDrawsWhite",
     [](IDirect3DDevice9* dev, IDirect3DVertexBuffer9*) { dev->SetFVF(D3DFVF_XYZRHW); }, 0xFFFFFFFF},
};

class BufferStateChange : public Pipeline, public testing::WithParamInterface<BufferChangeCase> {};

TEST_P(BufferStateChange, ReachesTheNextDraw) {
    const BufferChangeCase& c = GetParam();
    IDirect3DVertexBuffer9* created = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf, D3DPOOL_MANAGED,
                                              &created, nullptr));
    Held<IDirect3DVertexBuffer9> vertices(created);
    FillQuads(vertices.get(), kFirstQuad, kSecondQuad);
    SelectDiffuse();
    ASSERT_EQ(D3D_OK, dev->SetFVF(kTLFvf));
    ASSERT_EQ(D3D_OK, dev->SetStreamSource(0, vertices.get(), 0, sizeof(TLVertex)));
    // The first draw sets the baseline; the second draw repeats the same call after the change.
    ASSERT_EQ(D3D_OK, dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    EXPECT_ARGB(kFirstQuad, Pixel(3, 3));
    c.change(dev, vertices.get());
    ASSERT_EQ(D3D_OK, dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    EXPECT_ARGB(c.after, Pixel(3, 3));
    // Unbinds the stream before `vertices` releases the buffer at the end of scope.
    dev->SetStreamSource(0, nullptr, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Setters, BufferStateChange, testing::ValuesIn(kBufferChangeCases),
                         [](const testing::TestParamInfo<BufferChangeCase>& info) {
                             return std::string(info.param.name);
                         });

struct FogCase {
    const char* name;
    // Chooses pixel (table) fog with pre-transformed vertices over vertex fog with a lit
    // clip-space quad.
    bool table;
    DWORD mode;
    float start, end, density;
    Argb expected;
};

void PrintTo(const FogCase& c, std::ostream* os) { *os << c.name; }

class Fog : public Pipeline, public testing::WithParamInterface<FogCase> {};

TEST_P(Fog, BlendsTowardsTheFogColour) {
    const FogCase& c = GetParam();
    Clear(0xFF000000);
    SelectDiffuse();
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    // Only the state for the chosen path is set; the other stays as the device had it.
    dev->SetRenderState(c.table ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, c.mode);
    dev->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
    dev->SetRenderState(D3DRS_FOGEND, Bits(c.end));
    dev->SetRenderState(D3DRS_FOGDENSITY, Bits(c.density));
    if (c.table) {
        // Pre-transformed at 1/w = 0.5: two units from the eye.
        Unlit();
        // 7.5, the far pixel edge, so the quad covers the whole target.
        float e = float(kSize) - 0.5f;
        TLVertex v[4] = {{-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0, 0},
                         {e, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0, 0},
                         {-0.5f, e, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0, 0},
                         {e, e, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0, 0}};
        dev->SetFVF(kTLFvf);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
    } else {
        // Lit white by the material, half a unit from the eye.
        D3DMATERIAL9 m{};
        m.Emissive = {1.f, 1.f, 1.f, 1.f};
        m.Diffuse = {0.f, 0.f, 0.f, 1.f};
        dev->SetMaterial(&m);
        DrawClipQuad(0.5f);
    }
    // Fog colour is black, so each colour channel is 255 × f; alpha is left at 0xFF.
    EXPECT_ARGB(c.expected, Pixel(4, 4));
}

// VertexLinear at distance 0.5: f = (2 - 0.5) / 2 = 0.75, ≈ 0xBF. VertexExp: e^(-0.5 × 0.5) ≈
// 0.779, ≈ 0xC7. TableLinear at w = 2: (8 - 2) / 8 = 0.75. TableExp2: e^-(0.25 × 2)² = e^-0.25,
// the same 0xC7.
INSTANTIATE_TEST_SUITE_P(Modes, Fog,
                         testing::Values(FogCase{"VertexLinear", false, D3DFOG_LINEAR, 0.f, 2.f, 1.f, 0xFFBFBFBF},
                                         FogCase{"VertexExp", false, D3DFOG_EXP, 0.f, 1.f, 0.5f, 0xFFC7C7C7},
                                         FogCase{"TableLinear", true, D3DFOG_LINEAR, 0.f, 8.f, 1.f, 0xFFBFBFBF},
                                         FogCase{"TableExp2", true, D3DFOG_EXP2, 0.f, 1.f, 0.25f, 0xFFC7C7C7}),
                         [](const testing::TestParamInfo<FogCase>& info) { return std::string(info.param.name); });

TEST_F(Pipeline, PointsAndLines) {
    Clear(0xFF000000);
    Unlit();
    SelectDiffuse();
    // A size-3 point centred at (4, 4) spans 2.5..5.5, which covers pixel centres 3, 4 and 5 but
    // not 2 or 6.
    dev->SetRenderState(D3DRS_POINTSIZE, Bits(3.f));
    TLVertex point = {4.f, 4.f, 0.5f, 1.f, 0xFFFFFFFF, 0, 0, 0};
    dev->SetFVF(kTLFvf);
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point));
    EXPECT_ARGB(0xFFFFFFFF, Pixel(3, 3), 0);
    EXPECT_ARGB(0xFFFFFFFF, Pixel(5, 5), 0);
    EXPECT_ARGB(0xFF000000, Pixel(6, 4), 0);
    EXPECT_ARGB(0xFF000000, Pixel(2, 4), 0);
    Clear(0xFF000000);
    // A green line along y = 1 from x = 1 to 6 must light row 1 and leave rows 0 and 2 black.
    TLVertex line[2] = {{1.f, 1.f, 0.5f, 1.f, 0xFF00FF00, 0, 0, 0}, {6.f, 1.f, 0.5f, 1.f, 0xFF00FF00, 0, 0, 0}};
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TLVertex)));
    EXPECT_ARGB(0xFF00FF00, Pixel(3, 1), 0);
    EXPECT_ARGB(0xFF000000, Pixel(3, 2), 0);
    EXPECT_ARGB(0xFF000000, Pixel(3, 0), 0);
}

}  // namespace
