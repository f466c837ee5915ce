/*
 * Tests the shader assembler, which turns shader text into a token stream or into errors of the
 * form "file(line): error: reason". Each entry of ShaderCases is checked two ways: its source must
 * assemble to its hand-checked tokens, and decoding those tokens, disassembling the program and
 * assembling the text again must give the same tokens. kBadSources pairs bad sources with the line
 * and message fragment the first error must carry. The remaining tests pin down the exact error
 * text, reporting of several faulty lines with a cap, accepted number spellings, modifier and
 * swizzle order, and equal spellings of relative constants.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/shaderasm/ShaderAssembler.h"
#include "platform/shaderasm/ShaderProgram.h"
#include "tests/support/ShaderCases.h"

using namespace shaderasm;

namespace {

// Formats each token as eight uppercase hex digits and a space, e.g. {0xFFFF0101, 0x0000FFFF}
// gives "FFFF0101 0000FFFF ", so a mismatch prints as readable token lists; the 16-byte buffer
// holds the 8 digits, the space and the terminator.
std::string HexList(const std::vector<uint32_t>& tokens) {
    std::string s;
    for (uint32_t t : tokens) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X ", t);
        s += buf;
    }
    return s;
}

class AssembleCase : public testing::TestWithParam<ShaderCase> {};

TEST_P(AssembleCase, GivesTheHandCheckedTokens) {
    const ShaderCase& c = GetParam();
    AssembleResult r = AssembleShader(c.source, "case.sh");
    // The error text is streamed on failure, so a broken case shows the assembler's own message.
    ASSERT_EQ(r.result, S_OK) << r.errors;
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(HexList(r.tokens), HexList(c.tokens));
}

// Works from the tokens alone, so it also covers the decoder and disassembler; the disassembled
// text is streamed with every failure.
TEST_P(AssembleCase, DecodesAndReassemblesFromItsText) {
    const ShaderCase& c = GetParam();
    Program program;
    std::string error;
    ASSERT_EQ(DecodeShader(c.tokens.data(), c.tokens.size(), program, &error), S_OK) << error;
    // tokenCount equal to the whole stream shows the decoder consumed every token up to and
    // including the end.
    EXPECT_EQ(program.tokenCount, c.tokens.size());

    std::string text = DisassembleShader(program);
    AssembleResult again = AssembleShader(text, "disassembled.sh");
    ASSERT_EQ(again.result, S_OK) << again.errors << text;
    EXPECT_EQ(HexList(again.tokens), HexList(c.tokens)) << text;
}

// Each case's name becomes its test name, so the names in ShaderCases must be unique and valid as
// test names.
INSTANTIATE_TEST_SUITE_P(Shaders, AssembleCase, testing::ValuesIn(ShaderCases()),
                         [](const testing::TestParamInfo<ShaderCase>& info) { return std::string(info.param.name); });

// One failing source: the 1-based line the first error must name, and a fragment that must occur
// somewhere in the error text.
struct BadSource {
    const char* source;
    int line;
    const char* message;
};

// Lets the test runner print a case as its quoted source, so control bytes such as \x01 show up
// escaped.
void PrintTo(const BadSource& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.source)); }

class AssembleError : public testing::TestWithParam<BadSource> {};

// On failure the result must be E_FAIL with no tokens at all, not a partial stream.
TEST_P(AssembleError, FailsWithTheLineAndReason) {
    const BadSource& c = GetParam();
    AssembleResult r = AssembleShader(c.source, "bad.psh");
    EXPECT_EQ(r.result, E_FAIL);
    EXPECT_TRUE(r.tokens.empty());
    std::string expected = "bad.psh(" + std::to_string(c.line) + "): error: ";
    ASSERT_EQ(r.errors.rfind(expected, 0), 0u) << r.errors;
    // Only a fragment is matched, so an entry such as "unexpected" or "instruction modifier"
    // accepts any longer message that contains it.
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
}

const BadSource kBadSources[] = {
    // version line
    {"", 1, "missing version line"},
    {"; only a comment\n", 1, "missing version line"},
    {"mov r0, c0\n", 1, "missing version line"},
    {"ps_3_0\n", 1, "unsupported shader version 'ps_3_0'"},
    {"ps_1_1\nmov r0, c0\nps_1_1\n", 3, "version given twice"},
    // instructions and operands
    {"ps_1_1\nfoo r0, c0\n", 2, "unknown instruction 'foo'"},
    {"ps_1_1\nmin r0, r0, c0\n", 2, "'min' is not available in ps_1_1"},
    {"vs_1_1\nmova a0.x, c0\n", 2, "'mova' is not available in vs_1_1"},
    {"ps_1_4\ntex t0\n", 2, "'tex' is not available in ps_1_4"},
    {"ps_1_1\nmov r0, c0, c1\n", 2, "'mov' takes 2 operands, found 3"},
    {"ps_1_1\nmov r0,\n", 2, "empty operand"},
    {"ps_1_1\n#define X 1\n", 2, "preprocessor directives are not supported"},
    {"ps_1_1\nmov r0, c0 \x01\x02\n", 2, "unexpected"},
    // registers
    {"ps_1_1\nmov r2, c0\n", 2, "register 'r2' is not available in ps_1_1"},
    {"ps_1_1\nmov r0, c8\n", 2, "register 'c8' is not available in ps_1_1"},
    {"ps_2_0\nmov r0, c32\n", 2, "register 'c32' is not available in ps_2_0"},
    {"vs_1_1\nmov oT8, c0\n", 2, "register 'oT8' is not available"},
    {"ps_1_1\nmov r0, c99999999999\n", 2, "register number too large"},
    {"ps_1_1\nmov r0, x0\n", 2, "unknown register 'x0'"},
    {"ps_2_0\nmov r0, a0\n", 2, "unknown register 'a0'"},
    {"ps_1_1\nmov r0, c\n", 2, "register 'c' needs a number"},
    {"ps_1_1\ntex r0\n", 2, "'tex' cannot write 'r0'"},
    {"vs_2_0\nmov a0.x, c0\n", 2, "'mov' cannot write 'a0'"},
    {"ps_1_1\ncnd r0, r1.a, c0, c1\n", 2, "cnd takes r0.a as its condition"},
    // write masks and swizzles
    {"ps_1_1\nmov r0.xy, c0\n", 2, "write masks .rgba, .rgb and .a"},
    {"ps_1_4\nmov r0.yx, c0\n", 2, "out of order"},
    {"ps_1_4\nmov r0.xq, c0\n", 2, "bad write mask"},
    {"ps_1_1\nmov r0, c0.xy\n", 2, "swizzle not allowed here in ps_1_1"},
    {"ps_1_4\nmov r0, c0.xyzx\n", 2, "swizzle not allowed here in ps_1_4"},
    {"ps_1_1\nmov r0, c0.q\n", 2, "bad swizzle '.q'"},
    {"ps_2_0\nsincos r0.xyz, c0.x, c1, c2\n", 2, "sincos writes .x, .y or .xy"},
    // modifiers
    {"ps_1_1\nmov_x8 r0, c0\n", 2, "instruction modifier"},
    {"ps_2_0\nmov_x2 r0, c0\n", 2, "instruction modifier"},
    {"ps_1_1\nmov_x2_x4 r0, c0\n", 2, "more than one shift modifier"},
    {"ps_1_1\nmov_foo r0, c0\n", 2, "unknown instruction modifier '_foo'"},
    {"vs_1_1\ndcl_position v0\nmov_sat oPos, v0\n", 3, "_sat not allowed here in vs_1_1"},
    {"ps_1_1\nmov_pp r0, c0\n", 2, "_pp not allowed"},
    {"ps_2_0\nmov_centroid r0, c0\n", 2, "_centroid is allowed only on dcl"},
    {"ps_1_1\ntex_sat t0\n", 2, "_sat not allowed"},
    {"ps_1_1\nmov r0, c0_bx3\n", 2, "unknown source modifier '_bx3'"},
    {"ps_2_0\nmov r0, c0_bias\n", 2, "source modifier _bias not allowed here in ps_2_0"},
    {"ps_1_1\nmov r0, r0_x2\n", 2, "source modifier _x2 not allowed here in ps_1_1"},
    {"ps_1_4\nmov r0, r0_dz\n", 2, "source modifier _dz not allowed"},
    {"ps_1_1\nmov r0, 1-c0_bias\n", 2, "1- cannot be combined"},
    {"ps_1_4\ntexld r0, -t0_dz\n", 2, "cannot be negated"},
    {"ps_1_1\nmov -r0, c0\n", 2, "takes no source modifier"},
    {"nop\n", 1, "missing version line"},
    {"ps_1_1\nnop_sat\n", 2, "takes no instruction modifier"},
    // declarations and definitions
    {"ps_2_0\ndcl t0\nmov r0, t1\n", 3, "register 't1' is read before its dcl"},
    {"ps_2_0\ntexld r0, t0, s0\n", 2, "register 't0' is read before its dcl"},
    {"ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, c0\n", 4, "'texld' cannot read 'c0' as operand 3"},
    {"ps_2_0\ndcl s0\n", 2, "needs a texture type"},
    {"ps_2_0\ndcl t0\ndcl t0\n", 3, "declared twice"},
    {"ps_2_0\ndcl_texcoord0 t0\n", 2, "pixel shader declarations take no usage"},
    {"ps_1_1\ndcl t0\n", 2, "'dcl' is not available in ps_1_1"},
    {"vs_1_1\ndcl v0\n", 2, "needs a usage"},
    {"vs_1_1\ndcl_texcoord16 v0\n", 2, "usage index out of range"},
    {"vs_1_1\ndcl_bogus v0\n", 2, "unknown declaration '_bogus'"},
    {"vs_1_1\nmov oPos, v0\n", 2, "register 'v0' is read before its dcl"},
    {"ps_1_1\ndef c0, 1, 2, x, 4\n", 2, "bad number 'x'"},
    {"ps_1_1\ndef c0, 1, inf, 3, 4\n", 2, "def values must be finite numbers"},
    {"ps_1_1\ndef c0, 1, 2, 3\n", 2, "'def' takes a register and 4 values"},
    {"ps_1_1\ndef r0, 1, 2, 3, 4\n", 2, "'def' defines c# registers"},
    {"ps_1_1\ndef c0.x, 1, 2, 3, 4\n", 2, "'def' takes no write mask"},
    {"vs_2_0\ndefb b0, maybe\n", 2, "defb takes true or false, found 'maybe'"},
    {"vs_2_0\ndefi i0, 1, 2, 3, 4.5\n", 2, "bad integer '4.5'"},
    // ordering, phases, co-issue
    {"ps_1_1\nmov r0, c0\ntex t0\n", 3, "texture instruction after an arithmetic instruction"},
    {"ps_1_4\nphase\nphase\n", 3, "only one phase marker"},
    {"ps_1_4\nmov r0, v0\nphase\n", 3, "v# registers are read only after the phase marker"},
    {"ps_1_4\ntexld r0, r1\n", 2, "texld reads r# only after the phase marker"},
    {"ps_1_4\nadd r0, t0, c0\n", 2, "t# registers are read only by texld and texcrd"},
    {"ps_1_4\nphase\nbem r0.rg, r1, r2\n", 3, "bem is allowed only before the phase marker"},
    {"ps_1_1\nmov r0.rgb, c0\n+mov r0.rgb, c1\n", 3, "write colour (.rgb) and alpha (.a) apart"},
    {"ps_1_1\ntex t0\n+mov r0.a, c1\n", 3, "co-issue (+) pairs two arithmetic instructions"},
    {"ps_2_0\nmov r0.xyz, c0\n+mov r0.w, c1\n", 3, "co-issue (+) is allowed only in ps_1_x"},
    // relative addressing and flow control
    {"vs_1_1\nmov r0, c[a0.y + 1]\n", 2, "vs_1_1 addresses constants only with a0.x"},
    {"vs_2_0\nmov r0, c[a0.x + 300]\n", 2, "constant offset 300 is out of range"},
    {"vs_2_0\nmov r0, c[a0.x + r0]\n", 2, "bad relative address"},
    {"vs_2_0\nmov r0, c[a0.x + 1\n", 2, "missing ']'"},
    {"ps_2_0\nmov r0, c[a0.x]\n", 2, "relative addressing is allowed only on c# in vertex shaders"},
    {"vs_2_0\nmov r[a0.x], c0\n", 2, "relative addressing is not allowed on a destination"},
    {"vs_2_0\nrep i0\nmov r0, c[aL]\nendrep\n", 3, "aL is used only inside a loop"},
    {"vs_2_0\nrep i0\nmov r0, c0\n", 3, "if, loop or rep block not closed"},
    {"vs_2_0\nendif\n", 2, "endif without if"},
    {"vs_2_0\nloop aL, i0\nendrep\n", 3, "endrep without rep"},
    {"vs_2_0\nif b0\nlabel l0\n", 3, "label inside an if, loop or rep block"},
    {"vs_2_0\ncall b0\n", 2, "'call' cannot read 'b0'"},
    {"ps_1_1\n/* not closed\nmov r0, c0\n", 3, "comment not closed"},
};

// No name generator, so these tests are numbered by their place in kBadSources.
INSTANTIATE_TEST_SUITE_P(Sources, AssembleError, testing::ValuesIn(kBadSources));

TEST(Assembler, ErrorTextNamesFileAndLine) {
    // The blank second line still counts, so "foo" on the third line is reported as (3); the whole
    // error string must match, trailing newline included.
    AssembleResult r = AssembleShader("ps_1_1\n\nfoo r0, c0\n", "shaders/water.psh");
    EXPECT_EQ(r.errors, "shaders/water.psh(3): error: unknown instruction 'foo'\n");
}

TEST(Assembler, ReportsEveryFaultyLineAndStopsAtALimit) {
    // The valid mov line between the two bad ones adds nothing, and assembly carries on after each
    // error, so both faulty lines are listed in order.
    AssembleResult r = AssembleShader("ps_1_1\nfoo\nmov r0, c0\nbar r0\n", "x.psh");
    EXPECT_EQ(r.errors,
              "x.psh(2): error: unknown instruction 'foo'\n"
              "x.psh(4): error: unknown instruction 'bar'\n");

    std::string many = "ps_1_1\n";
    // One error per line would be about 43 characters each, around 43000 in all; staying under
    // 4000 shows reporting stops after fewer than a hundred and notes "too many errors".
    for (int i = 0; i < 1000; ++i) many += "foo\n";
    r = AssembleShader(many, "x.psh");
    EXPECT_EQ(r.result, E_FAIL);
    EXPECT_NE(r.errors.find("too many errors"), std::string::npos);
    EXPECT_LT(r.errors.size(), 4000u);
}

TEST(Assembler, NumbersAcceptTheirUsualSpellings) {
    // Covers a leading plus with an f suffix, a fraction with no leading zero, an exponent and a
    // plain zero.
    AssembleResult r = AssembleShader("ps_2_0\ndef c0, +1.5f, -.25, 1e1, 0.0\n", "n.psh");
    ASSERT_EQ(r.result, S_OK) << r.errors;
    // Eight tokens: the four values sit at indices 3 to 6, behind the version, instruction and
    // register tokens and before the end token.
    ASSERT_EQ(r.tokens.size(), 8u);
    EXPECT_EQ(r.tokens[3], 0x3FC00000u);  // 1.5
    EXPECT_EQ(r.tokens[4], 0xBE800000u);  // -0.25
    EXPECT_EQ(r.tokens[5], 0x41200000u);  // 10
    EXPECT_EQ(r.tokens[6], 0x00000000u);
}

TEST(Assembler, SwizzleAndModifierMayComeInEitherOrder) {
    // The _bx2 modifier is placed before the .a selector in a and after it in b; both must
    // assemble to identical tokens.
    AssembleResult a = AssembleShader("ps_1_1\nmov r0.a, r1_bx2.a\n", "a.psh");
    AssembleResult b = AssembleShader("ps_1_1\nmov r0.a, r1.a_bx2\n", "b.psh");
    ASSERT_EQ(a.result, S_OK) << a.errors;
    EXPECT_EQ(a.tokens, b.tokens);
    EXPECT_EQ(a.tokens[3], 0x84FF0001u);
}

TEST(Assembler, RelativeConstantSpellings) {
    // c[a0.x + n], c[n + a0.x] and cN[a0.x] name the same register.
    const char* spellings[] = {"c[a0.x + 5]", "c[5 + a0.x]", "c5[a0.x]", "c[a0 + 5]"};
    // Each spelling, including c[a0 + 5] with no component given, must give the same source token
    // at index 6 of an otherwise identical vs_1_1 program.
    for (const char* s : spellings) {
        AssembleResult r = AssembleShader(std::string("vs_1_1\ndcl_position v0\nmov oPos, ") + s + "\n", "rel.vsh");
        ASSERT_EQ(r.result, S_OK) << s << ": " << r.errors;
        EXPECT_EQ(r.tokens[6], 0xA0E42005u) << s;
    }
}

}  // namespace
