#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shaderasm/ShaderTokens.h"
#include "platform/wintypes.h"

// A shader token stream decoded into a structured program: what the device needs to
// translate or check a shader without looking at token bits.
namespace shaderasm {

// Register used as an index (a0.x, aL) by a relatively addressed source.
struct RelativeAddress {
    RegType type = RegType::Addr;
    uint32_t index = 0;
    uint8_t component = 0;  // 0 = x ... 3 = w

    bool operator==(const RelativeAddress&) const = default;
};

struct DstParam {
    RegType type = RegType::Temp;
    uint32_t index = 0;
    uint8_t writeMask = 0xF;        // bit 0 = x (red) ... bit 3 = w (alpha)
    bool saturate = false;          // _sat: clamp the result to 0..1
    bool partialPrecision = false;  // _pp
    bool centroid = false;          // _centroid (dcl of an interpolated input)
    int8_t shift = 0;               // result scaled by 2^shift: 1 = _x2, -1 = _d2 (-3..3)

    bool operator==(const DstParam&) const = default;
};

struct SrcParam {
    RegType type = RegType::Temp;
    uint32_t index = 0;                       // with relative addressing: the offset added to the index register
    uint8_t swizzle = tok::kSwizzleIdentity;  // two bits per component, x in the low bits
    SrcMod modifier = SrcMod::None;
    bool relative = false;
    RelativeAddress address;  // used when relative

    // Component of the register read for result component i (0 = x ... 3 = w).
    uint8_t Component(int i) const { return static_cast<uint8_t>((swizzle >> (2 * i)) & 3); }

    bool operator==(const SrcParam&) const = default;
};

// An executable instruction (everything but def, defi, defb and dcl).
struct Instruction {
    Opcode opcode = Opcode::Nop;
    uint32_t control = 0;  // opcode controls: tok::kTexLdProject / tok::kTexLdBias for texld
    bool coissue = false;  // ps 1.x: runs in the same slot as the previous instruction
    bool hasDst = false;
    DstParam dst;
    std::vector<SrcParam> src;

    bool operator==(const Instruction&) const = default;
};

// dcl: an input, texture coordinate or sampler the shader reads.
struct Declaration {
    DstParam reg;                           // v#, t# or s#, with its write mask and modifiers
    DeclUsage usage = DeclUsage::Position;  // vertex inputs
    uint32_t usageIndex = 0;
    TextureType textureType = TextureType::Unknown;  // samplers

    bool operator==(const Declaration&) const = default;
};

// def (four floats into c#), defi (four ints into i#) or defb (one bool into b#).
struct ConstantDef {
    RegType type = RegType::Const;
    uint32_t index = 0;
    uint32_t value[4] = {0, 0, 0, 0};  // raw tokens; defb uses value[0] only

    float Float(int i) const;
    int32_t Int(int i) const { return static_cast<int32_t>(value[i]); }
    bool Bool() const { return value[0] != 0; }

    bool operator==(const ConstantDef&) const = default;
};

struct Program {
    bool pixel = true;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::vector<ConstantDef> constants;     // in stream order
    std::vector<Declaration> declarations;  // in stream order
    std::vector<Instruction> instructions;  // in stream order; ps 1.4 phase marker included
    size_t tokenCount = 0;                  // tokens from the version token to the end token

    // The version as the device caps give it (PixelShaderVersion / VertexShaderVersion).
    uint32_t VersionToken() const { return pixel ? PixelVersionToken(major, minor) : VertexVersionToken(major, minor); }
};

// Decodes and checks a token stream of a version this assembler supports (ps 1.1-1.4,
// ps 2.0, vs 1.1, vs 2.0). Reads at most maxTokens tokens and stops at the end token.
// Fails (E_FAIL, with a reason in *error) on anything malformed or not allowed in the
// stream's version: the same rules the assembler applies to its source.
HRESULT DecodeShader(const uint32_t* tokens, size_t maxTokens, Program& out, std::string* error = nullptr);

// The program as assembly text (one instruction a line; def, then dcl, then the rest)
// which assembles back to the same tokens.
std::string DisassembleShader(const Program& program);

// Assembly name of an instruction in the program's version ("texld", "tex", "m4x4" ...).
const char* InstructionName(const Program& program, const Instruction& instruction);

// Version text such as "ps_1_4".
std::string VersionName(bool pixel, uint32_t major, uint32_t minor);

}  // namespace shaderasm
