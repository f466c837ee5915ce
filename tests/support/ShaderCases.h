/*
 * Holds a fixed table of shader assembly sources, each paired with the token stream expected for
 * it, for parameterised tests. The table is built once on first use and handed out by const
 * reference. PrintTo lets the test framework name a case by its name field instead of dumping its
 * bytes.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Small shaders, one per instruction group and modifier, with their token streams
// worked out by hand from the token format.
struct ShaderCase {
    // Label shown for the case through PrintTo.
    const char* name;
    // Assembly text with one statement per line. Cases mix comment styles, letter case and line
    // endings to check that the reader accepts each form.
    const char* source;
    // The whole expected stream for the source, in order, as 32-bit words.
    std::vector<uint32_t> tokens;
};

// Found by argument-dependent lookup. Without it, the test framework would print a ShaderCase as
// raw bytes in test names and failure messages.
inline void PrintTo(const ShaderCase& c, std::ostream* os) { *os << c.name; }

// A function-local static is initialised once, even with several threads, and avoids
// initialisation-order trouble across translation units. The returned reference stays valid for
// the whole run.
inline const std::vector<ShaderCase>& ShaderCases() {
    static const std::vector<ShaderCase> cases = {
        {"Ps11TexAndMov",
         "ps_1_1\n"
         "tex t0\n"
         "mov r0, t0\n",
         {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF}},

        {"SyntaxVariantsAndComments",
         "// a comment before the version\n"
         "ps.1.1   // dotted version\n"
         "; a whole-line comment\n"
         "/* a block\n"
         "   comment */ tex t0\n"
         "MOV r0.RGB, T0 ; upper case\r\n",
         {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001, 0x80070000, 0xB0E40000, 0x0000FFFF}},

        {"Ps11DefShiftSaturateCoissue",
         "ps_1_1\n"
         "def c0, 1.0, 0.5, 0, -1\n"
         "tex t0\n"
         "mul_x2 r0.rgb, t0, c0\n"
         "+add_sat r0.a, 1-t0.a, -c0_bias\n",
         {0xFFFF0101, 0x00000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x00000000, 0xBF800000, 0x00000042, 0xB00F0000,
          0x00000005, 0x81070000, 0xB0E40000, 0xA0E40000, 0x40000002, 0x80180000, 0xB6FF0000, 0xA3E40000, 0x0000FFFF}},

        {"Ps11ShiftsAndSignedScale",
         "ps_1_1\n"
         "mad_x4 r0, r1, c0, v0\n"
         "sub_d2 r1, -r0_bx2, v1_bx2\n"
         "dp3_sat r0, r1_bias, c1.b\n"
         "cnd r0, r0.a, r1, c2\n",
         {0xFFFF0101, 0x00000004, 0x820F0000, 0x80E40001, 0xA0E40000, 0x90E40000, 0x00000003,
          0x8F0F0001, 0x85E40000, 0x94E40001, 0x00000008, 0x801F0000, 0x82E40001, 0xA0AA0001,
          0x00000050, 0x800F0000, 0x80FF0000, 0x80E40001, 0xA0E40002, 0x0000FFFF}},

        {"Ps11TextureAddressing",
         "ps_1_1\n"
         "tex t0\n"
         "texm3x3pad t1, t0_bx2\n"
         "texm3x3pad t2, t0_bx2\n"
         "texm3x3spec t3, t0_bx2, c0\n"
         "texkill t0\n"
         "mov r0, t3\n",
         {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000049, 0xB00F0001, 0xB4E40000, 0x00000049, 0xB00F0002, 0xB4E40000,
          0x0000004C, 0xB00F0003, 0xB4E40000, 0xA0E40000, 0x00000041, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40003,
          0x0000FFFF}},

        {"Ps11BumpAndRegisterReads",
         "ps_1_1\n"
         "texcoord t0\n"
         "texbem t1, t0\n"
         "texbeml t2, t0\n"
         "texreg2ar t3, t2\n"
         "lrp r0, t0.a, t3, v0\n"
         "mul r1.rgb, t3, v1.rgb\n",
         {0xFFFF0101, 0x00000040, 0xB00F0000, 0x00000043, 0xB00F0001, 0xB0E40000, 0x00000044, 0xB00F0002,
          0xB0E40000, 0x00000045, 0xB00F0003, 0xB0E40002, 0x00000012, 0x800F0000, 0xB0FF0000, 0xB0E40003,
          0x90E40000, 0x00000005, 0x80070001, 0xB0E40003, 0x90A40001, 0x0000FFFF}},

        {"Ps12And13Additions",
         "ps_1_3\n"
         "tex t0\n"
         "texreg2rgb t1, t0\n"
         "texm3x2pad t2, t0\n"
         "texm3x2depth t3, t0\n"
         "cmp r0, t0, c0, t1\n"
         "dp4 r1, t0, c1\n",
         {0xFFFF0103, 0x00000042, 0xB00F0000, 0x00000052, 0xB00F0001, 0xB0E40000, 0x00000047, 0xB00F0002,
          0xB0E40000, 0x00000054, 0xB00F0003, 0xB0E40000, 0x00000058, 0x800F0000, 0xB0E40000, 0xA0E40000,
          0xB0E40001, 0x00000009, 0x800F0001, 0xB0E40000, 0xA0E40001, 0x0000FFFF}},

        {"Ps14Phases",
         "ps_1_4\n"
         "texld r0, t0\n"
         "texcrd r1.rgb, t1_dw.xyw\n"
         "bem r2.rg, r1, r0\n"
         "phase\n"
         "texld r3, r2\n"
         "texld r4, t2_dz.xyz\n"
         "cmp_x8 r0.rgb, r3, -r1_x2, 1-c0.g\n"
         "+lrp_d4 r0.a, c1.b, v0.a, r3\n",
         {0xFFFF0104, 0x00000042, 0x800F0000, 0xB0E40000, 0x00000040, 0x80070001, 0xBAF40001, 0x00000059,
          0x80030002, 0x80E40001, 0x80E40000, 0x0000FFFD, 0x00000042, 0x800F0003, 0x80E40002, 0x00000042,
          0x800F0004, 0xB9A40002, 0x00000058, 0x83070000, 0x80E40003, 0x88E40001, 0xA6550000, 0x40000012,
          0x8E080000, 0xA0AA0001, 0x90FF0000, 0x80E40003, 0x0000FFFF}},

        {"Ps14DepthAndKill",
         "ps_1_4\n"
         "texkill t0\n"
         "texdepth r5\n"
         "mov_sat r0, r5.r\n",
         {0xFFFF0104, 0x00000041, 0xB00F0000, 0x00000057, 0x800F0005, 0x00000001, 0x801F0000, 0x80000005, 0x0000FFFF}},

        {"Ps20TextureLoadsAndDeclarations",
         "ps_2_0\n"
         "def c0, 0.25, 2, -0.5, 1\n"
         "dcl t0.xy\n"
         "dcl v0\n"
         "dcl_2d s0\n"
         "dcl_cube s1\n"
         "dcl_volume s2\n"
         "texld_pp r0, t0, s0\n"
         "texldp r1, t0, s1\n"
         "texldb r2, t0, s2\n"
         "mad_sat r0, r0, c0.x, -r1.wzyx\n"
         "dp2add r3.x, r0, c0, c0.w\n"
         "mov oC0, r0\n",
         {0xFFFF0200, 0x05000051, 0xA00F0000, 0x3E800000, 0x40000000, 0xBF000000, 0x3F800000, 0x0200001F,
          0x80000000, 0xB0030000, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x90000000, 0xA00F0800,
          0x0200001F, 0x98000000, 0xA00F0801, 0x0200001F, 0xA0000000, 0xA00F0802, 0x03000042, 0x802F0000,
          0xB0E40000, 0xA0E40800, 0x03010042, 0x800F0001, 0xB0E40000, 0xA0E40801, 0x03020042, 0x800F0002,
          0xB0E40000, 0xA0E40802, 0x04000004, 0x801F0000, 0x80E40000, 0xA0000000, 0x811B0001, 0x0400005A,
          0x80010003, 0x80E40000, 0xA0E40000, 0xA0FF0000, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},

        {"Ps20ArithmeticMacrosAndDepth",
         "ps_2_0\n"
         "dcl_centroid t0\n"
         "rcp r0.x, t0.w\n"
         "sincos r1.xy, r0.x, c0, c1\n"
         "nrm_pp r2.xyz, t0\n"
         "m3x3 r3.xyz, t0, c2\n"
         "texkill t0\n"
         "mov oDepth, r0.x\n",
         {0xFFFF0200, 0x0200001F, 0x80000000, 0xB04F0000, 0x02000006, 0x80010000, 0xB0FF0000, 0x04000025, 0x80030001,
          0x80000000, 0xA0E40000, 0xA0E40001, 0x02000024, 0x80270002, 0xB0E40000, 0x03000017, 0x80070003, 0xB0E40000,
          0xA0E40002, 0x01000041, 0xB00F0000, 0x02000001, 0x900F0800, 0x80000000, 0x0000FFFF}},

        {"Vs11TransformLightingAndRelative",
         "vs_1_1\n"
         "def c10, 1, 0, 0, 0\n"
         "dcl_position v0\n"
         "dcl_normal v1\n"
         "dcl_texcoord1 v2\n"
         "m4x4 oPos, v0, c0\n"
         "dp3 r0.x, v1, c4\n"
         "max r0.x, r0.x, c10.y\n"
         "mul oD0, r0.x, c5\n"
         "mov a0.x, c6.x\n"
         "mov oT0.xy, c[a0.x + 7]\n"
         "expp r1, r0.x\n"
         "mov oFog, r1.x\n",
         {0xFFFE0101, 0x00000051, 0xA00F000A, 0x3F800000, 0x00000000, 0x00000000, 0x00000000, 0x0000001F, 0x80000000,
          0x900F0000, 0x0000001F, 0x80000003, 0x900F0001, 0x0000001F, 0x80010005, 0x900F0002, 0x00000014, 0xC00F0000,
          0x90E40000, 0xA0E40000, 0x00000008, 0x80010000, 0x90E40001, 0xA0E40004, 0x0000000B, 0x80010000, 0x80000000,
          0xA055000A, 0x00000005, 0xD00F0000, 0x80000000, 0xA0E40005, 0x00000001, 0xB0010000, 0xA0000006, 0x00000001,
          0xE0030000, 0xA0E42007, 0x0000004E, 0x800F0001, 0x80000000, 0x00000001, 0xC00F0001, 0x80000001, 0x0000FFFF}},

        {"Vs20FlowControl",
         "vs_2_0\n"
         "defi i0, 3, 0, 1, 0\n"
         "defb b0, true\n"
         "dcl_position v0\n"
         "mov r0, c0\n"
         "rep i0\n"
         "  add r0, r0, c1\n"
         "endrep\n"
         "loop aL, i0\n"
         "  add r0, r0, c[aL + 2]\n"
         "endloop\n"
         "if b0\n"
         "  mova a0.y, c3.x\n"
         "  mov r1, c[a0.y + 4]\n"
         "else\n"
         "  call l1\n"
         "endif\n"
         "callnz l1, b0\n"
         "m4x4 oPos, v0, c8\n"
         "ret\n"
         "label l1\n"
         "sgn r2, r0, r1, r3\n"
         "ret\n",
         {0xFFFE0200, 0x05000030, 0xF00F0000, 3,          0,          1,          0,          0x0200002F, 0xE00F0800,
          1,          0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0x800F0000, 0xA0E40000, 0x01000026, 0xF0E40000,
          0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x04000002,
          0x800F0000, 0x80E40000, 0xA0E42002, 0xF0000800, 0x0000001D, 0x01000028, 0xE0E40800, 0x0200002E, 0xB0020000,
          0xA0000003, 0x03000001, 0x800F0001, 0xA0E42004, 0xB0550000, 0x0000002A, 0x01000019, 0xA0E41001, 0x0000002B,
          0x0200001A, 0xA0E41001, 0xE0E40800, 0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40008, 0x0000001C, 0x0100001E,
          0xA0E41001, 0x04000022, 0x800F0002, 0x80E40000, 0x80E40001, 0x80E40003, 0x0000001C, 0x0000FFFF}},
    };
    // The same vector comes back on every call, so case order is stable between runs.
    return cases;
}
