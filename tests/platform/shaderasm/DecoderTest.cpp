/*
 * Tests DecodeShader, which turns a token stream into a Program of constants, declarations and
 * instructions and returns E_FAIL with a reason on a bad stream. Most structure tests start from
 * assembler output through Decoded, then check fields such as write masks, shifts, source
 * modifiers, swizzle components and relative addresses. kBadStreams holds hand-built streams, each
 * paired with the fragment its error must contain. The last test truncates and bit-flips every
 * ShaderCases stream and requires each damaged stream either to fail or to decode to a program the
 * assembler rebuilds unchanged.
 */
#include <gtest/gtest.h>

#include "platform/shaderasm/ShaderAssembler.h"
#include "platform/shaderasm/ShaderProgram.h"
#include "tests/support/ShaderCases.h"

using namespace shaderasm;

namespace {

// Uses EXPECT rather than ASSERT because assertions that return cannot be used in a function
// returning a value; on failure the possibly empty Program is still returned, and the callers'
// size ASSERTs stop the test.
Program Decoded(const char* source) {
    AssembleResult r = AssembleShader(source, "t.sh");
    EXPECT_EQ(r.result, S_OK) << r.errors;
    Program p;
    std::string error;
    EXPECT_EQ(DecodeShader(r.tokens.data(), r.tokens.size(), p, &error), S_OK) << error;
    return p;
}

TEST(Decoder, PixelShaderStructure) {
    Program p = Decoded(
        "ps_2_0\n"
        "def c1, 0.25, 2, -0.5, 1\n"
        "dcl_centroid t0.xy\n"
        "dcl_cube s3\n"
        "texldp r0, t0, s3\n"
        "mad_sat_pp r1.xz, -r0.yzxw, c1.w, r0\n");
    EXPECT_TRUE(p.pixel);
    EXPECT_EQ(p.major, 2u);
    EXPECT_EQ(p.minor, 0u);
    // Version 2.0 sits in the low two bytes as 0x0200 under the 0xFFFF prefix that pixel-shader
    // version tokens carry here.
    EXPECT_EQ(p.VersionToken(), 0xFFFF0200u);

    // def yields one constant; Float(i) reads its i-th value, so c1's values 0.25 and -0.5 sit at
    // 0 and 2.
    ASSERT_EQ(p.constants.size(), 1u);
    EXPECT_EQ(p.constants[0].type, RegType::Const);
    EXPECT_EQ(p.constants[0].index, 1u);
    EXPECT_FLOAT_EQ(p.constants[0].Float(0), 0.25f);
    EXPECT_FLOAT_EQ(p.constants[0].Float(2), -0.5f);

    // dcl lines become declarations, not instructions, so only texldp and mad are counted below.
    ASSERT_EQ(p.declarations.size(), 2u);
    EXPECT_EQ(p.declarations[0].reg.type, RegType::Texture);
    // The .xy mask gives bit 0 for x plus bit 1 for y, which is 0x3.
    EXPECT_EQ(p.declarations[0].reg.writeMask, 0x3);
    EXPECT_TRUE(p.declarations[0].reg.centroid);
    EXPECT_EQ(p.declarations[1].reg.type, RegType::Sampler);
    EXPECT_EQ(p.declarations[1].reg.index, 3u);
    EXPECT_EQ(p.declarations[1].textureType, TextureType::Cube);

    ASSERT_EQ(p.instructions.size(), 2u);
    const Instruction& tex = p.instructions[0];
    EXPECT_EQ(tex.opcode, Opcode::Tex);
    // texldp decodes as the Tex opcode with the projective control value, and InstructionName
    // rebuilds the spelling from both.
    EXPECT_EQ(tex.control, tok::kTexLdProject);
    EXPECT_STREQ(InstructionName(p, tex), "texldp");
    ASSERT_EQ(tex.src.size(), 2u);
    EXPECT_EQ(tex.src[1].type, RegType::Sampler);

    const Instruction& mad = p.instructions[1];
    EXPECT_EQ(mad.opcode, Opcode::Mad);
    ASSERT_TRUE(mad.hasDst);
    // The .xz mask sets x (1) and z (4), which is 0x5.
    EXPECT_EQ(mad.dst.writeMask, 0x5);
    EXPECT_TRUE(mad.dst.saturate);
    EXPECT_TRUE(mad.dst.partialPrecision);
    ASSERT_EQ(mad.src.size(), 3u);
    EXPECT_EQ(mad.src[0].modifier, SrcMod::Neg);
    // Component(i) names the source component feeding output i: .yzxw sends y (1) to output 0 and
    // x (0) to output 2, and .w gives 3 to every output.
    EXPECT_EQ(mad.src[0].Component(0), 1);  // y
    EXPECT_EQ(mad.src[0].Component(2), 0);  // x
    EXPECT_EQ(mad.src[1].Component(0), 3);  // w replicated
    EXPECT_EQ(mad.src[1].Component(3), 3);
}

TEST(Decoder, Ps1xModifiersPhaseAndCoissue) {
    Program p = Decoded(
        "ps_1_4\n"
        "texld r0, t0\n"
        "phase\n"
        "mul_x4 r0.rgb, r0_bx2, 1-c0\n"
        "+mov_d2 r0.a, -r0_bias\n");
    // The phase marker counts as an instruction, giving texld, phase, mul and mov.
    ASSERT_EQ(p.instructions.size(), 4u);
    EXPECT_EQ(p.instructions[1].opcode, Opcode::Phase);
    const Instruction& mul = p.instructions[2];
    // Shift is a power of two: _x4 is 2 and _d2 is -1.
    EXPECT_EQ(mul.dst.shift, 2);
    EXPECT_EQ(mul.src[0].modifier, SrcMod::Sign);
    EXPECT_EQ(mul.src[1].modifier, SrcMod::Comp);
    const Instruction& mov = p.instructions[3];
    // The + prefix decodes as the coissue flag on the second instruction of the pair.
    EXPECT_TRUE(mov.coissue);
    EXPECT_EQ(mov.dst.shift, -1);
    EXPECT_EQ(mov.src[0].modifier, SrcMod::BiasNeg);
}

TEST(Decoder, VertexShaderDeclarationsAndRelativeAddressing) {
    Program p = Decoded(
        "vs_2_0\n"
        "defi i2, -1, 2, 3, 4\n"
        "defb b1, true\n"
        "dcl_texcoord3 v5\n"
        "mova a0.z, v5.x\n"
        "mov oT3, c[a0.z + 12]\n"
        "loop aL, i2\n"
        "mov oD1, c[aL]\n"
        "endloop\n");
    // defi and defb become constants in source order, with their integer and bool types.
    ASSERT_EQ(p.constants.size(), 2u);
    EXPECT_EQ(p.constants[0].type, RegType::ConstInt);
    EXPECT_EQ(p.constants[0].Int(0), -1);
    EXPECT_EQ(p.constants[1].type, RegType::ConstBool);
    EXPECT_TRUE(p.constants[1].Bool());

    ASSERT_EQ(p.declarations.size(), 1u);
    EXPECT_EQ(p.declarations[0].usage, DeclUsage::TexCoord);
    EXPECT_EQ(p.declarations[0].usageIndex, 3u);
    // dcl_texcoord3 v5 carries usage TexCoord, usage index 3 and register 5 separately.
    EXPECT_EQ(p.declarations[0].reg.index, 5u);

    // mova, mov, loop, mov and endloop; the def and dcl lines are not instructions.
    ASSERT_EQ(p.instructions.size(), 5u);
    const SrcParam& rel = p.instructions[1].src[0];
    EXPECT_TRUE(rel.relative);
    // c[a0.z + 12] decodes as index 12 addressed through a0, with component 2 meaning z.
    EXPECT_EQ(rel.index, 12u);
    EXPECT_EQ(rel.address.type, RegType::Addr);
    EXPECT_EQ(rel.address.component, 2);
    EXPECT_EQ(p.instructions[1].dst.type, RegType::TexCrdOut);
    // c[aL] inside the loop is addressed through the loop register instead of a0.
    EXPECT_EQ(p.instructions[3].src[0].address.type, RegType::Loop);
    EXPECT_EQ(p.instructions[3].dst.type, RegType::AttrOut);
}

TEST(Decoder, Vs11RelativeAddressHasNoAddressToken) {
    // vs_1_1 has no separate address token, yet the source must still decode as relative through
    // a0, and the second mov must decode intact, so no word was skipped or misread.
    Program p = Decoded("vs_1_1\ndcl_position v0\nmov oPos, c[a0.x + 3]\nmov oD0, c0\n");
    ASSERT_EQ(p.instructions.size(), 2u);
    EXPECT_TRUE(p.instructions[0].src[0].relative);
    EXPECT_EQ(p.instructions[0].src[0].address.type, RegType::Addr);
    EXPECT_EQ(p.instructions[1].dst.type, RegType::AttrOut);
}

TEST(Decoder, SkipsCommentsEvenWhenTheyHoldAnEndToken) {
    // A comment sits between the version and the mov, and one of its payload words equals the end
    // token; the decoder must skip the comment by its length.
    const uint32_t tokens[] = {0xFFFF0101, 0x0002FFFE, 0x0000FFFF, 0x12345678,
                               0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF};
    Program p;
    ASSERT_EQ(DecodeShader(tokens, std::size(tokens), p), S_OK);
    // tokenCount includes the comment and both end-valued words.
    EXPECT_EQ(p.tokenCount, std::size(tokens));
    ASSERT_EQ(p.instructions.size(), 1u);
    EXPECT_EQ(p.instructions[0].opcode, Opcode::Mov);
}

struct BadStream {
    const char* name;
    std::vector<uint32_t> tokens;
    const char* message;
};

// Prints only the case name, keeping failure output short.
void PrintTo(const BadStream& c, std::ostream* os) { *os << c.name; }

class DecodeError : public testing::TestWithParam<BadStream> {};

TEST_P(DecodeError, FailsWithAReason) {
    const BadStream& c = GetParam();
    Program p;
    std::string error;
    // Only the return value and the message fragment are checked, not what p holds after the
    // failure.
    EXPECT_EQ(DecodeShader(c.tokens.data(), c.tokens.size(), p, &error), E_FAIL);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

// Each name is also its test name through the generator below, so names must stay unique.
const BadStream kBadStreams[] = {
    {"Empty", {}, "no tokens"},
    {"UnsupportedVersion", {0xFFFF0300, 0x0000FFFF}, "unsupported version token 0xFFFF0300"},
    {"NotAVersion", {0x00000001, 0x0000FFFF}, "unsupported version"},
    {"NoEndToken", {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000}, "missing end token"},
    {"EndsInsideInstruction", {0xFFFF0101, 0x00000001, 0x800F0000}, "ends inside an instruction"},
    {"UnknownOpcode", {0xFFFF0101, 0x0000007F, 0x0000FFFF}, "not available in ps_1_1"},
    {"OpcodeOfAnotherVersion", {0xFFFF0101, 0x00000006, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "not available in ps_1_1"},
    {"LengthInVersion1", {0xFFFF0101, 0x02000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "length given"},
    {"WrongLength", {0xFFFF0200, 0x03000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "does not match"},
    {"CommentPastTheEnd", {0xFFFF0101, 0x00FFFFFE, 0x0000FFFF}, "comment runs past the end"},
    {"ParameterWithoutTopBit",
     {0xFFFF0101, 0x00000001, 0x000F0000, 0xA0E40000, 0x0000FFFF},
     "expected a parameter token"},
    {"RegisterOutOfRange",
     {0xFFFF0101, 0x00000001, 0x800F0005, 0xA0E40000, 0x0000FFFF},
     "register 'r5' is not available"},
    {"UnknownRegisterType", {0xFFFF0101, 0x00000001, 0x800F1800, 0xA0E40000, 0x0000FFFF}, "not available"},
    {"SourceModifierOfAnotherVersion",
     {0xFFFF0200, 0x02000001, 0x800F0000, 0xA2E40000, 0x0000FFFF},
     "source modifier _bias"},
    {"ReservedInstructionBits", {0xFFFF0101, 0x20000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "reserved"},
    {"PredicatedInstruction", {0xFFFF0200, 0x12000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "predicate"},
    {"RelativeDestination", {0xFFFE0101, 0x00000001, 0x800F2000, 0xA0E40000, 0x0000FFFF}, "relative-address"},
    {"BadAddressToken",
     {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x03000001, 0x800F0000, 0xA0E42000, 0xB0E40000, 0x0000FFFF},
     "bad address token"},
    {"AddressTokenMissing", {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E42000}, "ends inside an instruction"},
    {"SamplerWithoutType", {0xFFFF0200, 0x0200001F, 0x80000000, 0xA00F0800, 0x0000FFFF}, "texture type"},
    {"DefOfWrongRegister", {0xFFFF0101, 0x00000051, 0x800F0000, 0, 0, 0, 0, 0x0000FFFF}, "whole constant"},
    {"DefNotANumber", {0xFFFF0101, 0x00000051, 0xA00F0000, 0, 0x7FC00000, 0, 0, 0x0000FFFF}, "finite"},
    {"DefbNotABool", {0xFFFE0200, 0x0200002F, 0xE00F0800, 7, 0x0000FFFF}, "true or false"},
    {"UnclosedRep", {0xFFFE0200, 0x01000026, 0xF0E40000, 0x0000FFFF}, "not closed"},
    {"PhaseWithBits", {0xFFFF0104, 0x4000FFFD, 0x0000FFFF}, "phase token"},
};

INSTANTIATE_TEST_SUITE_P(Streams, DecodeError, testing::ValuesIn(kBadStreams),
                         [](const testing::TestParamInfo<BadStream>& info) { return std::string(info.param.name); });

// Every truncation of a valid stream fails; every single-bit change either fails or
// gives a program the assembler accepts back unchanged, so the decoder never lets
// through what the assembler would refuse.
TEST(Decoder, DamagedStreamsFailOrRoundTrip) {
    for (const ShaderCase& c : ShaderCases()) {
        SCOPED_TRACE(c.name);
        Program p;
        // Every prefix, from no tokens to one short of the whole stream, must fail; p is reused
        // across attempts.
        for (size_t n = 0; n < c.tokens.size(); ++n)
            EXPECT_EQ(DecodeShader(c.tokens.data(), n, p), E_FAIL) << "length " << n;

        std::vector<uint32_t> damaged = c.tokens;
        for (size_t i = 0; i < damaged.size(); ++i) {
            for (int bit = 0; bit < 32; ++bit) {
                // Flips one bit, tries the stream, then flips it back, so each attempt differs
                // from the valid stream in exactly one bit: 32 attempts per token.
                damaged[i] ^= 1u << bit;
                std::string error;
                // A damaged stream that decodes must disassemble to text the assembler accepts.
                if (SUCCEEDED(DecodeShader(damaged.data(), damaged.size(), p, &error))) {
                    std::string text = DisassembleShader(p);
                    AssembleResult again = AssembleShader(text, "again.sh");
                    Program q;
                    // ASSERT ends the whole test at the first failing flip, naming the token and
                    // bit.
                    ASSERT_EQ(again.result, S_OK) << "token " << i << " bit " << bit << "\n" << again.errors << text;
                    ASSERT_EQ(DecodeShader(again.tokens.data(), again.tokens.size(), q), S_OK);
                    // Decoded parts are compared, not tokens, so a flip that lands on another
                    // encoding of the same program still passes.
                    EXPECT_EQ(q.constants, p.constants) << text;
                    EXPECT_EQ(q.declarations, p.declarations) << text;
                    EXPECT_EQ(q.instructions, p.instructions) << text;
                }
                damaged[i] ^= 1u << bit;
            }
        }
    }
}

}  // namespace
