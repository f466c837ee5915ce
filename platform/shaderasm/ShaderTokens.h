#pragma once

#include <cstdint>

// The Direct3D 9 shader token format: a stream of 32-bit tokens that starts with a
// version token and ends with kEndToken. Each instruction is an instruction token
// followed by its parameter tokens (destination first, then sources).
namespace shaderasm {

enum class Opcode : uint16_t {
    Nop = 0,
    Mov = 1,
    Add = 2,
    Sub = 3,
    Mad = 4,
    Mul = 5,
    Rcp = 6,
    Rsq = 7,
    Dp3 = 8,
    Dp4 = 9,
    Min = 10,
    Max = 11,
    Slt = 12,
    Sge = 13,
    Exp = 14,
    Log = 15,
    Lit = 16,
    Dst = 17,
    Lrp = 18,
    Frc = 19,
    M4x4 = 20,
    M4x3 = 21,
    M3x4 = 22,
    M3x3 = 23,
    M3x2 = 24,
    Call = 25,
    CallNZ = 26,
    Loop = 27,
    Ret = 28,
    EndLoop = 29,
    Label = 30,
    Dcl = 31,
    Pow = 32,
    Crs = 33,
    Sgn = 34,
    Abs = 35,
    Nrm = 36,
    SinCos = 37,
    Rep = 38,
    EndRep = 39,
    If = 40,
    IfC = 41,
    Else = 42,
    EndIf = 43,
    Break = 44,
    BreakC = 45,
    MovA = 46,
    DefB = 47,
    DefI = 48,
    TexCoord = 64,  // texcoord (ps 1.1-1.3), texcrd (ps 1.4)
    TexKill = 65,
    Tex = 66,  // tex (ps 1.1-1.3), texld (ps 1.4, 2.0)
    TexBem = 67,
    TexBemL = 68,
    TexReg2AR = 69,
    TexReg2GB = 70,
    TexM3x2Pad = 71,
    TexM3x2Tex = 72,
    TexM3x3Pad = 73,
    TexM3x3Tex = 74,
    TexM3x3Spec = 76,
    TexM3x3VSpec = 77,
    ExpP = 78,
    LogP = 79,
    Cnd = 80,
    Def = 81,
    TexReg2RGB = 82,
    TexDp3Tex = 83,
    TexM3x2Depth = 84,
    TexDp3 = 85,
    TexM3x3 = 86,
    TexDepth = 87,
    Cmp = 88,
    Bem = 89,
    Dp2Add = 90,
    Phase = 0xFFFD,
    Comment = 0xFFFE,
    End = 0xFFFF,
};

// Register types; the value is split over bits 28-30 (low three bits) and 11-12.
enum class RegType : uint8_t {
    Temp = 0,        // r#
    Input = 1,       // v#
    Const = 2,       // c#
    Addr = 3,        // a0 (vertex shaders)
    Texture = 3,     // t# (pixel shaders)
    RastOut = 4,     // oPos, oFog, oPts
    AttrOut = 5,     // oD#
    TexCrdOut = 6,   // oT#
    ConstInt = 7,    // i#
    ColorOut = 8,    // oC#
    DepthOut = 9,    // oDepth
    Sampler = 10,    // s#
    ConstBool = 14,  // b#
    Loop = 15,       // aL
    Label = 18,      // l#
};

// Numbers of the RastOut registers.
enum : uint32_t { kRastPosition = 0, kRastFog = 1, kRastPointSize = 2 };

enum class SrcMod : uint8_t {
    None = 0,
    Neg = 1,
    Bias = 2,
    BiasNeg = 3,
    Sign = 4,  // _bx2
    SignNeg = 5,
    Comp = 6,  // 1-x
    X2 = 7,
    X2Neg = 8,
    Dz = 9,   // divide by z (ps 1.4 texld/texcrd)
    Dw = 10,  // divide by w
    Abs = 11,
    AbsNeg = 12,
};

enum class DeclUsage : uint8_t {
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};

enum class TextureType : uint8_t { Unknown = 0, Tex2D = 2, Cube = 3, Volume = 4 };

constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kPixelVersionBase = 0xFFFF0000u;
constexpr uint32_t kVertexVersionBase = 0xFFFE0000u;

constexpr uint32_t PixelVersionToken(uint32_t major, uint32_t minor) {
    return kPixelVersionBase | (major << 8) | minor;
}
constexpr uint32_t VertexVersionToken(uint32_t major, uint32_t minor) {
    return kVertexVersionBase | (major << 8) | minor;
}

namespace tok {
// Instruction token.
constexpr uint32_t kOpcodeMask = 0x0000FFFFu;
constexpr uint32_t kControlShift = 16;  // opcode-specific controls, bits 16-23
constexpr uint32_t kControlMask = 0x00FF0000u;
constexpr uint32_t kLengthShift = 24;  // parameter tokens that follow (version 2.0 and later)
constexpr uint32_t kLengthMask = 0x0F000000u;
constexpr uint32_t kPredicated = 0x10000000u;
constexpr uint32_t kCoIssue = 0x40000000u;  // ps 1.x: runs together with the previous instruction
constexpr uint32_t kTexLdProject = 1u;      // texldp control
constexpr uint32_t kTexLdBias = 2u;         // texldb control

// Comment token: opcode kComment, DWORD count of the comment text in bits 16-30.
constexpr uint32_t kCommentSizeShift = 16;
constexpr uint32_t kCommentSizeMask = 0x7FFF0000u;

// Parameter tokens (bit 31 always set).
constexpr uint32_t kParamBit = 0x80000000u;
constexpr uint32_t kRegNumMask = 0x000007FFu;
constexpr uint32_t kRegTypeShift = 28;
constexpr uint32_t kRegTypeMask = 0x70000000u;
constexpr uint32_t kRegTypeShift2 = 8;  // bits 3-4 of the type go to bits 11-12
constexpr uint32_t kRegTypeMask2 = 0x00001800u;
constexpr uint32_t kRelative = 0x00002000u;

// Destination parameter.
constexpr uint32_t kWriteMaskShift = 16;
constexpr uint32_t kWriteMaskMask = 0x000F0000u;
constexpr uint32_t kDstModShift = 20;
constexpr uint32_t kDstModMask = 0x00F00000u;
constexpr uint32_t kDstSaturate = 1u;
constexpr uint32_t kDstPartialPrecision = 2u;
constexpr uint32_t kDstCentroid = 4u;
constexpr uint32_t kShiftShift = 24;  // signed 4-bit scale: 1 = _x2, 0xF = _d2
constexpr uint32_t kShiftMask = 0x0F000000u;

// Source parameter.
constexpr uint32_t kSwizzleShift = 16;  // two bits per component, x first
constexpr uint32_t kSwizzleMask = 0x00FF0000u;
constexpr uint32_t kSwizzleIdentity = 0xE4u;  // .xyzw
constexpr uint32_t kSrcModShift = 24;
constexpr uint32_t kSrcModMask = 0x0F000000u;

// Declaration token (follows a dcl instruction token, before its destination).
constexpr uint32_t kUsageMask = 0x0000001Fu;
constexpr uint32_t kUsageIndexShift = 16;
constexpr uint32_t kUsageIndexMask = 0x000F0000u;
constexpr uint32_t kTextureTypeShift = 27;
constexpr uint32_t kTextureTypeMask = 0x78000000u;

constexpr uint32_t RegTypeBits(RegType type) {
    uint32_t t = static_cast<uint32_t>(type);
    return ((t << kRegTypeShift) & kRegTypeMask) | ((t << kRegTypeShift2) & kRegTypeMask2);
}
constexpr RegType RegTypeOf(uint32_t token) {
    return static_cast<RegType>(((token & kRegTypeMask) >> kRegTypeShift) |
                                ((token & kRegTypeMask2) >> kRegTypeShift2));
}
}  // namespace tok

}  // namespace shaderasm
