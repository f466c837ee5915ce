/*
 * Translates a decoded Direct3D shader token stream into GLSL text, split into global declarations
 * and a body for main(). TranslateShader decodes the tokens into a Program and gives it, with the
 * draw's input, to a CTranslator. Run indexes the shader's def constants and labels, then emits
 * the main program and each subroutine through EmitRange. EmitRange turns flow control into GLSL
 * blocks and hands each co-issued group to EmitGroup, which asks Compute, or TextureOp for texture
 * instructions, for each instruction's GLSL and Write for the masked store. While emitting, the
 * translator records which uniforms, samplers, outputs and calls were used. Run checks the call
 * graph and only then declares what was recorded, reporting the first failure kept in error_.
 */
#include "platform/gl/ShaderTranslator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <map>
#include <set>
#include <vector>

#include "platform/shaderasm/ShaderProgram.h"

namespace dv::gl {

namespace {

using shaderasm::ConstantDef;
using shaderasm::DstParam;
using shaderasm::Instruction;
using shaderasm::Opcode;
using shaderasm::Program;
using shaderasm::RegType;
using shaderasm::SrcMod;
using shaderasm::SrcParam;

// Range of ps 1.x registers: the caps' PixelShader1xMaxValue. Their constants
// range over -1..1.
constexpr const char* kPs1xMax = "8.0";

// Upper bound on rep and loop iteration counts. A count taken from an integer register is clamped
// into 0..255, so each emitted for loop has a literal bound.
constexpr int kMaxLoopCount = 255;

// Component letters indexed by component number 0..3, used for swizzles, masks and the dvPad
// slots.
const char kComponents[] = "xyzw";

std::string N(uint32_t i) { return std::to_string(i); }

// Shortest round-trip text from std::to_chars, with ".0" appended when it has neither a point nor
// an exponent so GLSL reads a float literal. For example 2.0f gives "2" and then "2.0", 0.5f stays
// "0.5", and 1e20f keeps its exponent form.
std::string FloatText(float f) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
    std::string s(buffer, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// GLSL vec4 constructor of four floats, used to inline def constants into the code.
std::string Vec4(const float v[4]) {
    return "vec4(" + FloatText(v[0]) + ", " + FloatText(v[1]) + ", " + FloatText(v[2]) + ", " + FloatText(v[3]) + ")";
}

// Swizzle text for a write mask, bit 0 = x ... bit 3 = w. For example mask 0x5 gives ".xz". A zero
// mask gives "." alone, so callers skip empty masks first.
std::string MaskText(uint8_t mask) {
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) s += kComponents[i];
    return s;
}

// Helpers every translation carries; the GLSL compiler drops those not called.
const char kHelpers[] = R"(float dvInf() { return uintBitsToFloat(0x7F800000u); }
float dvRcp(float x) { return x == 0.0 ? dvInf() : (x == 1.0 ? 1.0 : 1.0 / x); }
float dvRsq(float x) { x = abs(x); return x == 0.0 ? dvInf() : (x == 1.0 ? 1.0 : inversesqrt(x)); }
float dvLog(float x) { x = abs(x); return x == 0.0 ? -3.402823466e+38 : log2(x); }
float dvPow(float a, float b) {
    a = abs(a);
    if (a == 0.0) return b == 0.0 ? 1.0 : (b > 0.0 ? 0.0 : dvInf());
    return pow(a, b);
}
vec4 dvLogP(float x) {
    x = abs(x);
    if (x == 0.0) return vec4(-3.402823466e+38, 1.0, -3.402823466e+38, 1.0);
    int bits = floatBitsToInt(x);
    float e = float(((bits >> 23) & 0xFF) - 127);
    return vec4(e, intBitsToFloat((bits & 0x007FFFFF) | 0x3F800000), log2(x), 1.0);
}
vec4 dvExpP(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }
vec4 dvLit(vec4 s) {
    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);
    float p = clamp(s.w, -127.9961, 127.9961);
    if (s.x > 0.0) {
        d.y = s.x;
        if (s.y > 0.0) d.z = pow(s.y, p);
    }
    return d;
}
vec4 dvNrm(vec4 v) { return v * dvRsq(dot(v.xyz, v.xyz)); }
vec4 dvDz(vec4 v) { return v / v.z; }
vec4 dvDw(vec4 v) { return v / v.w; }
)";

// The version families the translator distinguishes. The constructor picks one, and it then
// selects register names, clamping and instruction meanings.
enum VersionKind { kPs11To13, kPs14, kPs20, kVs11, kVs20 };

// One translation of one program. It borrows the decoded Program and the draw input, which must
// outlive it, and it accumulates usage state while emitting. The maps and flags are never reset,
// so Run is for a single call.
class CTranslator {
public:
    // A pixel major version 2 is kPs20, another pixel minor 4 is kPs14, and any other pixel
    // version is 1.1–1.3. A vertex major 2 is kVs20 and everything else kVs11, so ps_1_4 gives
    // kPs14 and vs_1_1 gives kVs11.
    CTranslator(const Program& program, const ShaderTranslationInput& input) : p_(program), in_(input) {
        if (p_.pixel)
            version_ = p_.major == 2 ? kPs20 : p_.minor == 4 ? kPs14 : kPs11To13;
        else
            version_ = p_.major == 2 ? kVs20 : kVs11;
    }

    bool Run(ShaderTranslation& out, std::string& error);

private:
    bool Ps1x() const { return version_ == kPs11To13 || version_ == kPs14; }
    // Only the first reason is kept, so a later failure that follows from it does not hide the
    // cause. It always answers false, so callers can write return Fail(...).
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    std::string Name(const Instruction& ins) const { return shaderasm::InstructionName(p_, ins); }

    // Operands.
    std::string Register(const SrcParam& s);
    std::string Source(const SrcParam& s);
    std::string Modified(const std::string& e, SrcMod mod);
    std::string Target(const DstParam& d);
    std::string Write(const DstParam& d, const std::string& value, uint8_t produced);
    std::string Sample(uint32_t sampler, const std::string& coord, const std::string& bias = {});
    std::string Bool(uint32_t index) const;
    std::array<int32_t, 4> Int(uint32_t index) const;
    // Describes a register by numeric type and index for error messages.
    std::string RegisterText(RegType type, uint32_t index) const {
        return "register of type " + N(uint32_t(type)) + " #" + N(index);
    }

    // Instructions.
    bool EmitRange(size_t begin, size_t end, int function, std::string& out);
    bool EmitGroup(size_t begin, size_t end, std::string& out, const std::string& indent);
    bool Compute(const Instruction& ins, const std::string& r, std::string& code, uint8_t& produced, bool& writes);
    bool TextureOp(const Instruction& ins, const std::string& r, std::string& code, bool& writes);
    bool CheckCalls();

    const Program& p_;
    const ShaderTranslationInput& in_;
    VersionKind version_;
    std::string error_;

    // Register index to the shader's def of each kind, pointing into p_.constants and filled at
    // the start of Run. If an index is defined twice, the later def wins.
    std::map<uint32_t, const ConstantDef*> floatDefs_, intDefs_, boolDefs_;
    std::map<uint32_t, size_t> labels_;        // label -> first instruction of its body
    std::map<int, std::set<uint32_t>> calls_;  // function (-1 main, else label) -> labels it calls
    // Samplers actually read while something is bound; only these get uniform declarations.
    std::set<uint32_t> samplers_;
    // Usage flags set while emitting. Run reads them to decide which uniforms, globals and final
    // output assignments to write.
    bool constantsRead_ = false, relative_ = false, bump_ = false, depth_ = false;
    bool fog_ = false, pointSize_ = false;
    // Count of texm3x2pad/texm3x3pad rows waiting in dvPad (0..2). The instruction that consumes
    // them resets it to 0.
    int pads_ = 0;
    // Texture stages of the first and second pad rows. texm3x3vspec takes the eye vector from
    // these stages' w coordinates.
    uint32_t padStage_[2] = {0, 0};
    // Next number for a rep or loop counter, so nested loops get distinct GLSL names.
    int nextLoop_ = 0;
    // Ids of open loop blocks, innermost last. endloop pops the top id to restore aL from the
    // matching saved variable.
    std::vector<int> loops_;
};

// ---- Operands ----

std::string CTranslator::Register(const SrcParam& s) {
    // Temporaries map to the globals r0.. that Run declares. Pixel inputs are the interpolated
    // colours dvColor0/1, and vertex inputs are the v globals that Run fills from attributes.
    switch (s.type) {
    case RegType::Temp: return "r" + N(s.index);
    case RegType::Input: return p_.pixel ? "dvColor" + N(s.index) : "v" + N(s.index);
    case RegType::Const: {
        // Relative reads go through the dvC function that Run emits, which also covers def
        // constants. The address is aL for the loop register, otherwise the selected a0 component;
        // for example c[a0.y + 4] becomes "dvC(a0.y + 4)".
        if (s.relative) {
            relative_ = true;
            std::string address = s.address.type == RegType::Loop
                                      ? std::string("aL")
                                      : std::string("a0.") + kComponents[s.address.component & 3];
            return "dvC(" + address + (s.index ? " + " + N(s.index) : "") + ")";
        }
        // A def constant is inlined as a literal, so it needs no uniform. In ps 1.x it is clamped
        // to -1..1, the range constants have there.
        auto def = floatDefs_.find(s.index);
        if (def != floatDefs_.end()) {
            float v[4];
            for (int i = 0; i < 4; ++i) v[i] = def->second->Float(i);
            if (Ps1x())
                for (float& f : v) f = std::clamp(f, -1.f, 1.f);
            return Vec4(v);
        }
        // Only reads of constants that are not def'd set this flag, which makes Run declare the
        // constant uniform array.
        constantsRead_ = true;
        if (!p_.pixel) return "dvVSConst[" + N(s.index) + "]";
        std::string c = "dvPSConst[" + N(s.index) + "]";
        return Ps1x() ? "clamp(" + c + ", -1.0, 1.0)" : c;
    }
    case RegType::Texture:  // also RegType::Addr, which is never a source
        if (!p_.pixel) break;
        // In ps 1.1–1.3 the texture registers are the writable globals t0..t3, filled by texture
        // instructions. Later pixel versions read the interpolated coordinates directly.
        return version_ == kPs11To13 ? "t" + N(s.index) : "dvTex[" + N(s.index) + "]";
    default: break;
    }
    // Other register types, and texture registers in a vertex shader, fail the translation. The
    // returned text only keeps the string well formed until Run stops.
    Fail(RegisterText(s.type, s.index) + " is not read as a value");
    return "vec4(0.0)";
}

// Each modifier wraps the expression in parentheses so precedence holds when it is combined later.
// For example Sign on "r0" gives "(r0 * 2.0 - 1.0)".
std::string CTranslator::Modified(const std::string& e, SrcMod mod) {
    switch (mod) {
    case SrcMod::None: return e;
    case SrcMod::Neg: return "(-" + e + ")";
    case SrcMod::Bias: return "(" + e + " - 0.5)";
    case SrcMod::BiasNeg: return "(0.5 - " + e + ")";
    case SrcMod::Sign: return "(" + e + " * 2.0 - 1.0)";
    case SrcMod::SignNeg: return "(1.0 - " + e + " * 2.0)";
    case SrcMod::Comp: return "(1.0 - " + e + ")";
    case SrcMod::X2: return "(" + e + " * 2.0)";
    case SrcMod::X2Neg: return "(" + e + " * -2.0)";
    case SrcMod::Dz: return "dvDz(" + e + ")";
    case SrcMod::Dw: return "dvDw(" + e + ")";
    case SrcMod::Abs: return "abs(" + e + ")";
    case SrcMod::AbsNeg: return "(-abs(" + e + "))";
    }
    // An enumerator value not listed fails the translation, but the expression comes back
    // unchanged so emission can continue until the failure is reported.
    Fail("unknown source modifier " + N(uint32_t(mod)));
    return e;
}

std::string CTranslator::Source(const SrcParam& s) {
    std::string e = Register(s);
    // A swizzle other than the identity is spelled out in full, such as ".wwww" for a w replicate.
    // It is appended before the modifier, so the modifier applies to the swizzled value.
    if (s.swizzle != shaderasm::tok::kSwizzleIdentity) {
        e += ".";
        for (int i = 0; i < 4; ++i) e += kComponents[s.Component(i)];
    }
    return Modified(e, s.modifier);
}

// A boolean register becomes the literal from its def, else false, so branches on it are fixed at
// translation time.
std::string CTranslator::Bool(uint32_t index) const {
    auto def = boolDefs_.find(index);
    return def != boolDefs_.end() && def->second->Bool() ? "true" : "false";
}

// Integer and boolean registers hold what the shader defines, else zero.
std::array<int32_t, 4> CTranslator::Int(uint32_t index) const {
    std::array<int32_t, 4> values{};
    auto def = intDefs_.find(index);
    if (def != intDefs_.end())
        for (int i = 0; i < 4; ++i) values[size_t(i)] = def->second->Int(i);
    return values;
}

// Texture registers are written only in ps 1.1–1.3. AttrOut writes the colour outputs directly.
// The fog and point-size outputs set flags so that Run copies oFog and oPts to the stage outputs.
std::string CTranslator::Target(const DstParam& d) {
    switch (d.type) {
    case RegType::Temp: return "r" + N(d.index);
    case RegType::Texture:
        if (version_ == kPs11To13) return "t" + N(d.index);
        break;
    case RegType::ColorOut: return "oC" + N(d.index);
    // Run declares oDepth and copies it to gl_FragDepth only when this flag is set.
    case RegType::DepthOut: depth_ = true; return "oDepth";
    case RegType::RastOut:
        if (d.index == shaderasm::kRastPosition) return "oPos";
        if (d.index == shaderasm::kRastFog) {
            fog_ = true;
            return "oFog";
        }
        if (d.index == shaderasm::kRastPointSize) {
            pointSize_ = true;
            return "oPts";
        }
        break;
    case RegType::AttrOut: return "dvColor" + N(d.index);
    case RegType::TexCrdOut: return "dvTex[" + N(d.index) + "]";
    default: break;
    }
    Fail(RegisterText(d.type, d.index) + " is not written");
    // Name returned after a failure; Run stops on the error, so it is never declared.
    return "dvNowhere";
}

// The result `value` (a vec4) scaled, clamped and written through the mask; only
// the components the instruction produces are written.
std::string CTranslator::Write(const DstParam& d, const std::string& value, uint8_t produced) {
    // Only components that are both requested and produced are written. dp3 into .xyzw writes all
    // four, sincos (produced 0x3) into .xyzw writes only xy, and an empty intersection emits
    // nothing.
    uint8_t mask = d.writeMask & produced;
    if (!mask) return {};
    std::string e = value;
    // Shifts -3..3 index this table after adding 3, so shift 1 (_x2) picks "2.0" and shift -1
    // picks "0.5". The empty middle entry is unused because shift 0 skips scaling.
    static const char* const kShift[] = {"0.125", "0.25", "0.5", "", "2.0", "4.0", "8.0"};
    // The value is scaled first, and then either saturated or, in ps 1.x, clamped to the register
    // range.
    if (d.shift) e = "(" + e + " * " + kShift[std::clamp<int>(d.shift, -3, 3) + 3] + ")";
    if (d.saturate)
        e = "clamp(" + e + ", 0.0, 1.0)";
    else if (Ps1x())
        e = "clamp(" + e + ", -" + kPs1xMax + ", " + kPs1xMax + ")";
    // The vertex address register a0 is an ivec4, so the value becomes integers and only the
    // masked components change. For example, mova of 2.5 gives floor(3.0) = 3, and -1.5 gives
    // floor(-1.0) = -1.
    if (!p_.pixel && d.type == RegType::Addr) {
        // vs_1_1 takes the floor of the value; mova rounds to the nearest integer.
        if (version_ == kVs11) return "a0.x = int(floor((" + e + ").x));\n";
        return "a0" + MaskText(mask) + " = ivec4(floor(" + e + " + 0.5))" + MaskText(mask) + ";\n";
    }
    std::string target = Target(d);
    // A full mask assigns the whole vector. Otherwise both sides take the same swizzle so their
    // sizes match, for example "r0.xy = (v).xy;" for mask 0x3.
    if (mask == 0xF) return target + " = " + e + ";\n";
    return target + MaskText(mask) + " = (" + e + ")" + MaskText(mask) + ";\n";
}

// A texture read of sampler `sampler` at the vec4 `coord`; a sampler with nothing
// bound reads (0, 0, 0, 1).
std::string CTranslator::Sample(uint32_t sampler, const std::string& coord, const std::string& bias) {
    // Indices beyond the 16 entries count as unbound.
    SamplerKind kind = sampler < in_.samplers.size() ? in_.samplers[sampler] : SamplerKind::None;
    if (kind == SamplerKind::None) return "vec4(0.0, 0.0, 0.0, 1.0)";
    samplers_.insert(sampler);
    // 2D textures take .xy, and cube and volume textures take .xyz. Any projection divide is done
    // by the caller in coord.
    std::string c = "(" + coord + ")" + (kind == SamplerKind::Texture2D ? ".xy" : ".xyz");
    // The sampler is recorded so Run declares its uniform. A bias becomes texture()'s third
    // argument.
    return "texture(dvSampler" + N(sampler) + ", " + c + (bias.empty() ? "" : ", " + bias) + ")";
}

// ---- Instructions ----

// Texture loads and texture-address instructions. `r` receives the value written
// to the destination when `writes` stays true.
bool CTranslator::TextureOp(const Instruction& ins, const std::string& r, std::string& c, bool& writes) {
    // For these instructions the destination index is also the texture stage, naming both the
    // sampler and the interpolated coordinates dvTex[m].
    const uint32_t m = ins.dst.index;
    const std::string coords = "dvTex[" + N(m) + "]";
    // Declares dvS<i> inside the instruction's own block from EmitGroup, so names never clash
    // between instructions.
    auto source = [&](size_t i) { c += "vec4 dvS" + N(uint32_t(i)) + " = " + Source(ins.src[i]) + ";\n"; };
    // One row of a texture matrix: the stage's coordinates dotted with the source.
    auto dotCoords = [&] { return "dot(" + coords + ".xyz, dvS0.xyz)"; };
    // Stores a row in dvPad.x, or in .y for any later pad, and never beyond the second slot. It
    // produces no register result.
    auto pad = [&] {
        int slot = std::min(pads_, 1);
        c += std::string("dvPad.") + kComponents[slot] + " = " + dotCoords() + ";\n";
        padStage_[slot] = m;
        pads_ = slot + 1;
        writes = false;
    };
    // The vector of a 3 x 3 texture matrix: the two pads and this row.
    auto normal = [&] {
        source(0);
        // The third component comes from this stage. pads_ is reset so the next matrix starts
        // again at slot x.
        c += "vec3 dvN = vec3(dvPad.xy, " + dotCoords() + ");\n";
        pads_ = 0;
    };
    switch (ins.opcode) {
    case Opcode::Tex:
        if (version_ == kPs11To13) {
            std::string coord = coords;
            // The coordinates are divided by the component that the input marks as projected. For
            // example projected[1] = 4 gives "(dvTex[1] / dvTex[1].w)".
            if (m < in_.projected.size() && in_.projected[m] >= 1 && in_.projected[m] <= 4)
                coord = "(" + coords + " / " + coords + "." + kComponents[in_.projected[m] - 1] + ")";
            c += r + " = " + Sample(m, coord) + ";\n";
        } else if (version_ == kPs14) {
            source(0);
            c += r + " = " + Sample(m, "dvS0") + ";\n";
        } else {
            source(0);
            std::string coord = "dvS0", bias;
            if (ins.control == shaderasm::tok::kTexLdProject) coord = "dvDw(dvS0)";
            if (ins.control == shaderasm::tok::kTexLdBias) bias = "dvS0.w";
            c += r + " = " + Sample(ins.src[1].index, coord, bias) + ";\n";
        }
        return true;
    case Opcode::TexCoord:
        if (version_ == kPs11To13) {
            // ps 1.1–1.3 clamps the coordinates to 0..1 with w = 1; later versions copy the source
            // unchanged.
            c += r + " = vec4(clamp(" + coords + ".xyz, 0.0, 1.0), 1.0);\n";
        } else {
            source(0);
            c += r + " = dvS0;\n";
        }
        return true;
    case Opcode::TexKill: {
        writes = false;
        std::string v = ins.dst.type == RegType::Temp ? "r" + N(m) : coords;
        // ps 1.x always tests xyz. A fragment is discarded when any tested component is negative;
        // for example mask 0x7 gives a lessThan against vec3(0.0).
        uint8_t mask = Ps1x() ? 0x7 : ins.dst.writeMask;
        int n = std::popcount(unsigned(mask));
        if (n == 0) return true;
        if (n == 1)
            c += "if (" + v + MaskText(mask) + " < 0.0) discard;\n";
        else
            c += "if (any(lessThan(" + v + MaskText(mask) + ", vec" + N(uint32_t(n)) + "(0.0)))) discard;\n";
        return true;
    }
    case Opcode::TexBem:
    case Opcode::TexBemL:
        bump_ = true;
        source(0);
        // Offsets stage m's coordinates by the 2x2 matrix of uBumpMatrix[m] applied to the source:
        // u' += s.x*M00 + s.y*M10 and v' += s.x*M01 + s.y*M11. texbeml then scales the sample by
        // s.z times the luminance scale plus offset.
        c += "vec4 dvB = uBumpMatrix[" + N(m) +
             "];\n"
             "vec4 dvC = " +
             coords +
             ";\n"
             "dvC.xy += vec2(dvS0.x * dvB.x + dvS0.y * dvB.z, dvS0.x * dvB.y + dvS0.y * dvB.w);\n";
        c += r + " = " + Sample(m, "dvC") + ";\n";
        if (ins.opcode == Opcode::TexBemL)
            c += r + " *= dvS0.z * uBumpLuminance[" + N(m) + "].x + uBumpLuminance[" + N(m) + "].y;\n";
        return true;
    case Opcode::TexReg2AR:
        source(0);
        // The source's alpha and red become the coordinates; texreg2gb uses green and blue, and
        // texreg2rgb uses all three.
        c += r + " = " + Sample(m, "vec4(dvS0.w, dvS0.x, 0.0, 1.0)") + ";\n";
        return true;
    case Opcode::TexReg2GB:
        source(0);
        c += r + " = " + Sample(m, "vec4(dvS0.y, dvS0.z, 0.0, 1.0)") + ";\n";
        return true;
    case Opcode::TexReg2RGB:
        source(0);
        c += r + " = " + Sample(m, "vec4(dvS0.xyz, 1.0)") + ";\n";
        return true;
    case Opcode::TexM3x2Pad:
    case Opcode::TexM3x3Pad:
        source(0);
        pad();
        return true;
    case Opcode::TexM3x2Tex:
        source(0);
        // The coordinates are the first pad's dot product and this stage's dot product.
        c += r + " = " + Sample(m, "vec4(dvPad.x, " + dotCoords() + ", 0.0, 1.0)") + ";\n";
        pads_ = 0;
        return true;
    case Opcode::TexM3x2Depth:
        source(0);
        depth_ = true;
        writes = false;
        // Depth is the first pad's dot divided by this row's dot, or 1.0 when the divisor is zero.
        // For example 0.5 / 2.0 writes 0.25.
        c += "float dvW = " + dotCoords() + ";\noDepth = vec4(dvW == 0.0 ? 1.0 : dvPad.x / dvW);\n";
        pads_ = 0;
        return true;
    case Opcode::TexM3x3Tex:
        normal();
        c += r + " = " + Sample(m, "vec4(dvN, 1.0)") + ";\n";
        return true;
    case Opcode::TexM3x3:
        normal();
        c += r + " = vec4(dvN, 1.0);\n";
        return true;
    case Opcode::TexM3x3Spec:
    case Opcode::TexM3x3VSpec: {
        // The eye vector comes from the second source for texm3x3spec, or from the w coordinates
        // of the two pad stages and this one for texm3x3vspec. The sample is taken at the
        // reflection 2N(N·E)/(N·N) − E.
        uint32_t s0 = padStage_[0], s1 = padStage_[1];
        normal();
        if (ins.opcode == Opcode::TexM3x3Spec) {
            source(1);
            c += "vec3 dvE = dvS1.xyz;\n";
        } else {
            c += "vec3 dvE = vec3(dvTex[" + N(s0) + "].w, dvTex[" + N(s1) + "].w, " + coords + ".w);\n";
        }
        c += "vec3 dvRefl = 2.0 * dvN * dot(dvN, dvE) / dot(dvN, dvN) - dvE;\n";
        c += r + " = " + Sample(m, "vec4(dvRefl, 1.0)") + ";\n";
        return true;
    }
    case Opcode::TexDp3Tex:
        source(0);
        // texdp3tex samples at (dot, 0); texdp3 replicates the dot into all components.
        c += r + " = " + Sample(m, "vec4(" + dotCoords() + ", 0.0, 0.0, 1.0)") + ";\n";
        return true;
    case Opcode::TexDp3:
        source(0);
        c += r + " = vec4(" + dotCoords() + ");\n";
        return true;
    case Opcode::TexDepth:
        depth_ = true;
        writes = false;
        // Depth is r_m.x / r_m.y, or 1.0 when y is zero; for example (0.3, 0.6) gives 0.5.
        c += "oDepth = vec4(r" + N(m) + ".y == 0.0 ? 1.0 : r" + N(m) + ".x / r" + N(m) + ".y);\n";
        return true;
    default: break;
    }
    return Fail(std::string("'") + Name(ins) + "' is not translated");
}

// Appends code that assigns r for one instruction. It defaults to all four components produced and
// to writing when the instruction has a destination; opcodes narrow these.
bool CTranslator::Compute(const Instruction& ins, const std::string& r, std::string& c, uint8_t& produced,
                          bool& writes) {
    produced = 0xF;
    writes = ins.hasDst;
    switch (ins.opcode) {
    case Opcode::Tex:
    case Opcode::TexCoord:
    case Opcode::TexKill:
    case Opcode::TexBem:
    case Opcode::TexBemL:
    case Opcode::TexReg2AR:
    case Opcode::TexReg2GB:
    case Opcode::TexReg2RGB:
    case Opcode::TexM3x2Pad:
    case Opcode::TexM3x2Tex:
    case Opcode::TexM3x2Depth:
    case Opcode::TexM3x3Pad:
    case Opcode::TexM3x3Tex:
    case Opcode::TexM3x3:
    case Opcode::TexM3x3Spec:
    case Opcode::TexM3x3VSpec:
    case Opcode::TexDp3Tex:
    case Opcode::TexDp3:
    // Texture instructions set writes themselves; pads, texkill and the depth writes clear it.
    case Opcode::TexDepth: return TextureOp(ins, r, c, writes);
    default: break;
    }

    // Arithmetic: the sources first, each read once.
    size_t bound = ins.src.size();
    if (ins.opcode == Opcode::SinCos || ins.opcode == Opcode::Sgn) bound = 1;  // the rest are scratch registers
    // Each source is read once into dvS<i>, so a source used several times in the expression is
    // evaluated, swizzled and modified once.
    for (size_t i = 0; i < bound; ++i) c += "vec4 dvS" + N(uint32_t(i)) + " = " + Source(ins.src[i]) + ";\n";
    // Rows come from consecutive registers starting at src[1]'s index, each dotted with src0 using
    // four or three components. For example m3x3 on c4 reads c4, c5 and c6. The produced mask is
    // (1 << rows) - 1, so m4x3 gives 0x7 and m3x2 gives 0x3.
    auto matrix = [&](int rows, bool four) {
        std::string e = "vec4(";
        for (int k = 0; k < 4; ++k) {
            if (k < rows) {
                SrcParam row = ins.src[1];
                row.index += uint32_t(k);
                c += "vec4 dvM" + N(uint32_t(k)) + " = " + Source(row) + ";\n";
                e += four ? "dot(dvS0, dvM" + N(uint32_t(k)) + ")" : "dot(dvS0.xyz, dvM" + N(uint32_t(k)) + ".xyz)";
            } else {
                e += "0.0";
            }
            e += k < 3 ? ", " : ")";
        }
        produced = uint8_t((1 << rows) - 1);
        return e;
    };
    std::string e;
    switch (ins.opcode) {
    case Opcode::Nop: writes = false; return true;
    case Opcode::Mov:
    case Opcode::MovA: e = "dvS0"; break;
    case Opcode::Add: e = "dvS0 + dvS1"; break;
    case Opcode::Sub: e = "dvS0 - dvS1"; break;
    case Opcode::Mad: e = "dvS0 * dvS1 + dvS2"; break;
    case Opcode::Mul: e = "dvS0 * dvS1"; break;
    // Scalar instructions read w of the swizzled source and replicate the result into every
    // component.
    case Opcode::Rcp: e = "vec4(dvRcp(dvS0.w))"; break;
    case Opcode::Rsq: e = "vec4(dvRsq(dvS0.w))"; break;
    case Opcode::Dp3: e = "vec4(dot(dvS0.xyz, dvS1.xyz))"; break;
    case Opcode::Dp4: e = "vec4(dot(dvS0, dvS1))"; break;
    case Opcode::Min: e = "min(dvS0, dvS1)"; break;
    case Opcode::Max: e = "max(dvS0, dvS1)"; break;
    // Each component becomes 1.0 where the comparison holds and 0.0 otherwise.
    case Opcode::Slt: e = "vec4(lessThan(dvS0, dvS1))"; break;
    case Opcode::Sge: e = "vec4(greaterThanEqual(dvS0, dvS1))"; break;
    case Opcode::Exp: e = "vec4(exp2(dvS0.w))"; break;
    case Opcode::Log: e = "vec4(dvLog(dvS0.w))"; break;
    // vs_1_1 packs exponent and mantissa; later versions give the value alone.
    case Opcode::ExpP: e = version_ == kVs11 ? "dvExpP(dvS0.w)" : "vec4(exp2(dvS0.w))"; break;
    case Opcode::LogP: e = version_ == kVs11 ? "dvLogP(dvS0.w)" : "vec4(dvLog(dvS0.w))"; break;
    case Opcode::Lit: e = "dvLit(dvS0)"; break;
    // Gives (1, s0.y*s1.y, s0.z, s1.w).
    case Opcode::Dst: e = "vec4(1.0, dvS0.y * dvS1.y, dvS0.z, dvS1.w)"; break;
    // Equals s0*s1 + (1 − s0)*s2.
    case Opcode::Lrp: e = "dvS0 * (dvS1 - dvS2) + dvS2"; break;
    case Opcode::Frc: e = "fract(dvS0)"; break;
    case Opcode::M4x4: e = matrix(4, true); break;
    case Opcode::M4x3: e = matrix(3, true); break;
    case Opcode::M3x4: e = matrix(4, false); break;
    case Opcode::M3x3: e = matrix(3, false); break;
    case Opcode::M3x2: e = matrix(2, false); break;
    case Opcode::Pow: e = "vec4(dvPow(dvS0.w, dvS1.w))"; break;
    case Opcode::Crs:
        e = "vec4(cross(dvS0.xyz, dvS1.xyz), 0.0)";
        produced = 0x7;
        break;
    case Opcode::Sgn: e = "sign(dvS0)"; break;
    case Opcode::Abs: e = "abs(dvS0)"; break;
    case Opcode::Nrm: e = "dvNrm(dvS0)"; break;
    case Opcode::SinCos:
        e = "vec4(cos(dvS0.w), sin(dvS0.w), 0.0, 0.0)";
        produced = 0x3;
        break;
    // mix with a bvec selects per component: s1 where the condition holds, s2 elsewhere.
    case Opcode::Cnd: e = "mix(dvS2, dvS1, greaterThan(dvS0, vec4(0.5)))"; break;
    case Opcode::Cmp: e = "mix(dvS2, dvS1, greaterThanEqual(dvS0, vec4(0.0)))"; break;
    case Opcode::Bem: {
        bump_ = true;
        // Adds the destination stage's bump matrix applied to s1.xy onto s0.xy; only x and y are
        // produced.
        std::string b = "uBumpMatrix[" + N(ins.dst.index) + "]";
        e = "vec4(dvS0.x + dvS1.x * " + b + ".x + dvS1.y * " + b + ".z, dvS0.y + dvS1.x * " + b + ".y + dvS1.y * " + b +
            ".w, 0.0, 0.0)";
        produced = 0x3;
        break;
    }
    case Opcode::Dp2Add: e = "vec4(dvS0.x * dvS1.x + dvS0.y * dvS1.y + dvS2.w)"; break;
    default: return Fail(std::string("'") + Name(ins) + "' is not translated");
    }
    c += r + " = " + e + ";\n";
    return true;
}

// Instructions [begin, end) that run together (an instruction and those co-issued
// with it): all read their sources before any writes its result.
bool CTranslator::EmitGroup(size_t begin, size_t end, std::string& out, const std::string& indent) {
    // Each instruction's code goes into its own braced block after its result dvR<k> is declared.
    // All writes are collected separately and emitted after every computation. So in a co-issued
    // pair such as "mov r0.rgb, r1" + "mov r1.a, r0", the second reads r0 as it was before the
    // first writes it.
    std::string computed, written;
    for (size_t k = begin; k < end; ++k) {
        const Instruction& ins = p_.instructions[k];
        std::string r = "dvR" + N(uint32_t(k - begin)), code;
        uint8_t produced = 0xF;
        bool writes = false;
        // Stops at the first instruction that fails.
        if (!Compute(ins, r, code, produced, writes)) return false;
        computed += indent + "vec4 " + r + " = vec4(0.0);\n" + indent + "{\n";
        // Re-indents the code line by line; every emitted line ends in '\n', which this loop
        // needs.
        for (size_t at = 0; at < code.size();) {
            size_t eol = code.find('\n', at);
            computed += indent + "    " + code.substr(at, eol - at + 1);
            at = eol + 1;
        }
        computed += indent + "}\n";
        if (writes) {
            std::string w = Write(ins.dst, r, produced);
            if (!w.empty()) written += indent + w;
        }
    }
    out += indent + "// " + Name(p_.instructions[begin]) + "\n" + indent + "{\n";
    // The computed and written parts already carry the caller's indent, and each gets four more
    // spaces inside the group's block.
    for (const std::string* part : {&computed, &written})
        for (size_t at = 0; at < part->size();) {
            size_t eol = part->find('\n', at);
            out += "    " + part->substr(at, eol - at + 1);
            at = eol + 1;
        }
    out += indent + "}\n";
    // Also fails when an operand helper recorded a failure through Fail without its caller
    // returning false.
    return error_.empty();
}

// Instructions [begin, end) of the main program (function -1) or of a subroutine.
bool CTranslator::EmitRange(size_t begin, size_t end, int function, std::string& out) {
    // Nesting is tracked only by the indent, where each open adds four spaces and each close
    // removes four. An indent that is not empty at the end means an unclosed block.
    std::string indent = "";
    auto open = [&](const std::string& line) {
        out += indent + line + "\n";
        indent += "    ";
    };
    auto close = [&](const std::string& line) {
        if (indent.size() >= 4) indent.resize(indent.size() - 4);
        out += indent + line + "\n";
    };
    for (size_t i = begin; i < end;) {
        const Instruction& ins = p_.instructions[i];
        switch (ins.opcode) {
        case Opcode::Phase:
        case Opcode::Label:  // a subroutine runs on into the next label's code
            ++i;
            continue;
        case Opcode::If:
            open("if (" + Bool(ins.src[0].index) + ") {");
            ++i;
            continue;
        case Opcode::Else:
            // The else closes the if branch and reopens at the same depth.
            close("} else {");
            indent += "    ";
            ++i;
            continue;
        case Opcode::EndIf:
        case Opcode::EndRep:
            close("}");
            ++i;
            continue;
        case Opcode::Rep: {
            // The count is x of the integer register, clamped to 0..255. An undefined register
            // gives 0 iterations.
            int count = std::clamp(Int(ins.src[0].index)[0], 0, kMaxLoopCount);
            std::string n = N(uint32_t(nextLoop_++));
            open("for (int dvRep" + n + " = 0; dvRep" + n + " < " + std::to_string(count) + "; ++dvRep" + n + ") {");
            ++i;
            continue;
        }
        case Opcode::Loop: {
            // The integer register holds count (x), start (y) and step (z). For example (3, 2, 4,
            // 0) runs three times with aL 2, 6, 10. aL is saved before the loop and restored after
            // it, so an enclosing loop keeps its value.
            const std::array<int32_t, 4> v = Int(ins.src[1].index);
            int count = std::clamp(v[0], 0, kMaxLoopCount);
            int id = nextLoop_++;
            loops_.push_back(id);
            std::string n = N(uint32_t(id));
            open("{");
            out += indent + "int dvSaved" + n + " = aL;\n";
            open("for (int dvLoop" + n + " = 0; dvLoop" + n + " < " + std::to_string(count) + "; ++dvLoop" + n + ") {");
            out += indent + "aL = " + std::to_string(v[1]) + " + dvLoop" + n + " * " + std::to_string(v[2]) + ";\n";
            ++i;
            continue;
        }
        case Opcode::EndLoop: {
            // An endloop with no open loop fails.
            if (loops_.empty()) return Fail("endloop without loop");
            std::string n = N(uint32_t(loops_.back()));
            loops_.pop_back();
            close("}");
            out += indent + "aL = dvSaved" + n + ";\n";
            close("}");
            ++i;
            continue;
        }
        case Opcode::Call:
        case Opcode::CallNZ: {
            uint32_t label = ins.src[0].index;
            // Records a call edge for CheckCalls; callnz calls only when its boolean register's
            // def is true.
            calls_[function].insert(label);
            std::string call = "dvL" + N(label) + "();";
            out += indent + (ins.opcode == Opcode::Call ? call : "if (" + Bool(ins.src[1].index) + ") " + call) + "\n";
            ++i;
            continue;
        }
        case Opcode::Ret: return Fail("ret inside a block");
        default: break;
        }
        // The instruction and any co-issued ones after it form one group.
        size_t j = i + 1;
        while (j < end && p_.instructions[j].coissue) ++j;
        if (!EmitGroup(i, j, out, indent)) return false;
        i = j;
    }
    if (!indent.empty()) return Fail("a flow-control block is not closed");
    return true;
}

// Every call names a label, and no subroutine reaches itself.
bool CTranslator::CheckCalls() {
    // Every called label must exist. A depth-first search from main and from every label then
    // marks functions 1 while on the path and 2 when done. Reaching a function still marked 1
    // means a cycle, direct or indirect (l1 → l2 → l1), which GLSL cannot express because it
    // forbids recursion.
    for (const auto& [from, targets] : calls_)
        for (uint32_t label : targets)
            if (!labels_.count(label)) return Fail("call of label l" + N(label) + ", which is not defined");
    std::map<int, int> state;  // 1 while on the path, 2 when done
    // The generic lambda takes itself as a parameter so it can recurse.
    auto visit = [&](auto& self, int f) -> bool {
        if (state[f] == 2) return true;
        if (state[f] == 1) return Fail("subroutine l" + N(uint32_t(f)) + " calls itself");
        state[f] = 1;
        auto it = calls_.find(f);
        if (it != calls_.end())
            for (uint32_t g : it->second)
                if (!self(self, int(g))) return false;
        state[f] = 2;
        return true;
    };
    if (!visit(visit, -1)) return false;
    for (const auto& [label, start] : labels_)
        if (!visit(visit, int(label))) return false;
    return true;
}

bool CTranslator::Run(ShaderTranslation& out, std::string& error) {
    // The decoded program's kind must match the stage the device asked for.
    if (p_.pixel != in_.pixel) {
        error = p_.pixel ? "a pixel shader given as a vertex shader" : "a vertex shader given as a pixel shader";
        return false;
    }
    for (const ConstantDef& c : p_.constants) {
        if (c.type == RegType::Const) floatDefs_[c.index] = &c;
        if (c.type == RegType::ConstInt) intDefs_[c.index] = &c;
        if (c.type == RegType::ConstBool) boolDefs_[c.index] = &c;
    }

    // The main program runs to the first label or ret; each label's body to its ret.
    const auto& list = p_.instructions;
    // mainEnd is the first label or ret, or the end when there is neither.
    size_t mainEnd = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].opcode == Opcode::Label || list[i].opcode == Opcode::Ret) {
            mainEnd = i;
            break;
        }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].opcode == Opcode::Label && !labels_.emplace(list[i].src[0].index, i + 1).second) {
            error = "label l" + N(list[i].src[0].index) + " is defined twice";
            return false;
        }

    std::string mainCode, functions;
    bool ok = EmitRange(0, mainEnd, -1, mainCode);
    // Each body runs to the next ret at or after its start, or to the end of the list.
    for (const auto& [label, start] : labels_) {
        if (!ok) break;
        size_t end = start;
        while (end < list.size() && list[end].opcode != Opcode::Ret) ++end;
        std::string body;
        ok = EmitRange(start, end, int(label), body);
        functions += "void dvL" + N(label) + "() {\n" + body + "}\n";
    }
    // Calls are checked only after every body is emitted, because emitting fills calls_.
    ok = ok && CheckCalls();
    if (!ok) {
        // Failures that recorded no reason get a generic one.
        error = error_.empty() ? "the shader cannot be translated" : error_;
        return false;
    }

    std::string& d = out.declarations;
    std::string& b = out.body;
    d.clear();
    b.clear();
    const bool pixel = p_.pixel;
    // Temporary count is 2 for ps 1.1–1.3, 6 for ps 1.4 and 12 for the other versions.
    uint32_t temps = version_ == kPs11To13 ? 2 : version_ == kPs14 ? 6 : 12;

    if (constantsRead_ || relative_) d += pixel ? "uniform vec4 dvPSConst[32];\n" : "uniform vec4 dvVSConst[256];\n";
    if (bump_) d += "uniform vec4 uBumpMatrix[8];\nuniform vec4 uBumpLuminance[8];\n";
    // Each used sampler is declared with the type of what the input says is bound.
    for (uint32_t s : samplers_) {
        SamplerKind kind = in_.samplers[s];
        const char* type = kind == SamplerKind::Cube     ? "samplerCube"
                           : kind == SamplerKind::Volume ? "sampler3D"
                                                         : "sampler2D";
        d += std::string("uniform ") + type + " dvSampler" + N(s) + ";\n";
    }
    // Registers are globals so subroutines share them, and they are zeroed at the start of main().
    for (uint32_t i = 0; i < temps; ++i) d += "vec4 r" + N(i) + ";\n";
    for (uint32_t i = 0; i < temps; ++i) b += "r" + N(i) + " = vec4(0.0);\n";
    if (pixel) {
        d += "vec4 dvPad;\n";
        b += "dvPad = vec4(0.0);\n";
        if (version_ == kPs11To13)
            for (uint32_t i = 0; i < 4; ++i) {
                d += "vec4 t" + N(i) + ";\n";
                b += "t" + N(i) + " = vec4(0.0);\n";
            }
        // ps 2.x writes oC0..oC3; the stage output takes oC0.
        if (version_ == kPs20)
            for (uint32_t i = 0; i < 4; ++i) {
                d += "vec4 oC" + N(i) + ";\n";
                b += "oC" + N(i) + " = vec4(0.0);\n";
            }
        if (depth_) {
            d += "vec4 oDepth;\n";
            // oDepth starts at the fragment's own depth, so a path that never writes it keeps that
            // depth.
            b += "oDepth = vec4(gl_FragCoord.z);\n";
        }
    } else {
        // Each declared input is bound to its attribute location, and inputs that share a location
        // share one attribute. A usage with no location reads (0, 0, 0, 1).
        std::set<int> locations;
        for (const shaderasm::Declaration& dcl : p_.declarations) {
            if (dcl.reg.type != RegType::Input) continue;
            int location = AttributeLocation(BYTE(dcl.usage), BYTE(dcl.usageIndex));
            if (location < 0) {
                b += "v" + N(dcl.reg.index) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
                continue;
            }
            if (locations.insert(location).second)
                d += "layout(location = " + std::to_string(location) + ") in vec4 dvAttr" + std::to_string(location) +
                     ";\n";
            b += "v" + N(dcl.reg.index) + " = dvAttr" + std::to_string(location) + ";\n";
        }
        for (uint32_t i = 0; i < 16; ++i) d += "vec4 v" + N(i) + ";\n";
        d += "ivec4 a0;\nint aL;\nvec4 oPos;\nvec4 oFog;\nvec4 oPts;\n";
        // Defaults go before the attribute copies: position (0, 0, 0, 1), fog 1 (no fog) and point
        // size 1.
        b = "a0 = ivec4(0);\naL = 0;\noPos = vec4(0.0, 0.0, 0.0, 1.0);\noFog = vec4(1.0);\noPts = vec4(1.0);\n" + b;
        if (relative_) {
            // Indices outside 0..255 read zero, and def'd indices return their literals before the
            // uniform array.
            d += "vec4 dvC(int i) {\n    if (i < 0 || i > 255) return vec4(0.0);\n";
            for (const auto& [index, def] : floatDefs_) {
                float v[4];
                for (int k = 0; k < 4; ++k) v[k] = def->Float(k);
                d += "    if (i == " + N(index) + ") return " + Vec4(v) + ";\n";
            }
            d += "    return dvVSConst[i];\n}\n";
        }
    }
    d += kHelpers;
    // Prototypes let subroutines call one another whatever order they are defined in.
    for (const auto& [label, start] : labels_) d += "void dvL" + N(label) + "();\n";
    d += functions;

    b += mainCode;
    if (pixel) {
        // ps 1.x takes r0 clamped to 0..1 as the output colour, and ps 2.x takes oC0.
        b += Ps1x() ? "dvOut = clamp(r0, 0.0, 1.0);\n" : "dvOut = oC0;\n";
        if (depth_) b += "gl_FragDepth = clamp(oDepth.x, 0.0, 1.0);\n";
    } else {
        // Vertex colours are clamped to 0..1 before they go to the fragment stage.
        b += "dvPosition = oPos;\n"
             "dvColor0 = clamp(dvColor0, 0.0, 1.0);\n"
             "dvColor1 = clamp(dvColor1, 0.0, 1.0);\n";
        if (fog_) b += "dvFog = oFog.x;\n";
        if (pointSize_) b += "dvPointSize = oPts.x;\n";
    }
    return true;
}

}  // namespace

bool TranslateShader(const ShaderTranslationInput& input, ShaderTranslation& out, std::string& error) {
    // A null or empty token list fails before decoding.
    if (!input.tokens || input.tokens->empty()) {
        error = "no shader tokens";
        return false;
    }
    Program program;
    std::string why;
    // Decoding failures are reported with the reason from the decoder.
    if (FAILED(shaderasm::DecodeShader(input.tokens->data(), input.tokens->size(), program, &why))) {
        error = "the shader does not decode: " + why;
        return false;
    }
    // The translator only lives for this call, so its borrowed references outlive it.
    return CTranslator(program, input).Run(out, error);
}

}  // namespace dv::gl
