/*
 * Holds the per-version instruction table and register files, the token encoding and decoding of
 * operands, and the CRules checker used for both assembled and decoded shaders. FindOp and
 * RegisterCount scan their tables in order and return the first entry whose version mask contains
 * the version's single bit. The Encode and Decode helpers are inverses on the fields they cover;
 * the decoder relies on this to reject address tokens that are not in canonical form. CRules takes
 * one item at a time in stream order: Declare or Constant for dcl and def, Check for every other
 * instruction, then Finish once at the end. Its declared list, phase and texture flags, co-issue
 * state and flow stack carry over between calls.
 */
#include "platform/shaderasm/ShaderRules.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>

namespace shaderasm::detail {

namespace {

constexpr uint32_t kArithAll = kAll;
// Available in ps 2.0 and in every vertex version, but not in ps 1.x.
constexpr uint32_t kNotPs1x = kPs20 | kVsAll;

// One entry per name and version range: tex/texld and texcoord/texcrd share opcodes
// but take different operands in different versions.
constexpr OpInfo kOps[] = {
    {"nop", Opcode::Nop, 0, false, 0, kArithAll, OpKind::Arith},
    {"mov", Opcode::Mov, 0, true, 1, kArithAll, OpKind::Arith},
    {"add", Opcode::Add, 0, true, 2, kArithAll, OpKind::Arith},
    {"sub", Opcode::Sub, 0, true, 2, kArithAll, OpKind::Arith},
    {"mad", Opcode::Mad, 0, true, 3, kArithAll, OpKind::Arith},
    {"mul", Opcode::Mul, 0, true, 2, kArithAll, OpKind::Arith},
    {"rcp", Opcode::Rcp, 0, true, 1, kNotPs1x, OpKind::Arith},
    {"rsq", Opcode::Rsq, 0, true, 1, kNotPs1x, OpKind::Arith},
    {"dp3", Opcode::Dp3, 0, true, 2, kArithAll, OpKind::Arith},
    {"dp4", Opcode::Dp4, 0, true, 2, kAll & ~kPs11, OpKind::Arith},
    {"min", Opcode::Min, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"max", Opcode::Max, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"slt", Opcode::Slt, 0, true, 2, kVsAll, OpKind::Arith},
    {"sge", Opcode::Sge, 0, true, 2, kVsAll, OpKind::Arith},
    {"exp", Opcode::Exp, 0, true, 1, kNotPs1x, OpKind::Arith},
    {"log", Opcode::Log, 0, true, 1, kNotPs1x, OpKind::Arith},
    {"lit", Opcode::Lit, 0, true, 1, kVsAll, OpKind::Arith},
    {"dst", Opcode::Dst, 0, true, 2, kVsAll, OpKind::Arith},
    {"lrp", Opcode::Lrp, 0, true, 3, kPsAll | kVs20, OpKind::Arith},
    {"frc", Opcode::Frc, 0, true, 1, kNotPs1x, OpKind::Arith},
    {"m4x4", Opcode::M4x4, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"m4x3", Opcode::M4x3, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"m3x4", Opcode::M3x4, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"m3x3", Opcode::M3x3, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"m3x2", Opcode::M3x2, 0, true, 2, kNotPs1x, OpKind::Arith},
    {"call", Opcode::Call, 0, false, 1, kVs20, OpKind::Flow},
    {"callnz", Opcode::CallNZ, 0, false, 2, kVs20, OpKind::Flow},
    {"loop", Opcode::Loop, 0, false, 2, kVs20, OpKind::Flow},
    {"ret", Opcode::Ret, 0, false, 0, kVs20, OpKind::Flow},
    {"endloop", Opcode::EndLoop, 0, false, 0, kVs20, OpKind::Flow},
    {"label", Opcode::Label, 0, false, 1, kVs20, OpKind::Flow},
    {"dcl", Opcode::Dcl, 0, true, 0, kPs20 | kVsAll, OpKind::Dcl},
    {"pow", Opcode::Pow, 0, true, 2, kPs20 | kVs20, OpKind::Arith},
    {"crs", Opcode::Crs, 0, true, 2, kPs20 | kVs20, OpKind::Arith},
    {"sgn", Opcode::Sgn, 0, true, 3, kVs20, OpKind::Arith},
    {"abs", Opcode::Abs, 0, true, 1, kPs20 | kVs20, OpKind::Arith},
    {"nrm", Opcode::Nrm, 0, true, 1, kPs20 | kVs20, OpKind::Arith},
    {"sincos", Opcode::SinCos, 0, true, 3, kPs20 | kVs20, OpKind::Arith},
    {"rep", Opcode::Rep, 0, false, 1, kVs20, OpKind::Flow},
    {"endrep", Opcode::EndRep, 0, false, 0, kVs20, OpKind::Flow},
    {"if", Opcode::If, 0, false, 1, kVs20, OpKind::Flow},
    {"else", Opcode::Else, 0, false, 0, kVs20, OpKind::Flow},
    {"endif", Opcode::EndIf, 0, false, 0, kVs20, OpKind::Flow},
    {"mova", Opcode::MovA, 0, true, 1, kVs20, OpKind::Arith},
    {"defb", Opcode::DefB, 0, true, 0, kVs20, OpKind::Def},
    {"defi", Opcode::DefI, 0, true, 0, kVs20, OpKind::Def},
    {"texcoord", Opcode::TexCoord, 0, true, 0, kPs11To13, OpKind::TexOp},
    {"texcrd", Opcode::TexCoord, 0, true, 1, kPs14, OpKind::TexOp},
    {"texkill", Opcode::TexKill, 0, true, 0, kPsAll, OpKind::TexOp},
    {"tex", Opcode::Tex, 0, true, 0, kPs11To13, OpKind::TexOp},
    {"texld", Opcode::Tex, 0, true, 1, kPs14, OpKind::TexOp},
    {"texld", Opcode::Tex, 0, true, 2, kPs20, OpKind::TexOp},
    {"texldp", Opcode::Tex, tok::kTexLdProject, true, 2, kPs20, OpKind::TexOp},
    {"texldb", Opcode::Tex, tok::kTexLdBias, true, 2, kPs20, OpKind::TexOp},
    {"texbem", Opcode::TexBem, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texbeml", Opcode::TexBemL, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texreg2ar", Opcode::TexReg2AR, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texreg2gb", Opcode::TexReg2GB, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texm3x2pad", Opcode::TexM3x2Pad, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texm3x2tex", Opcode::TexM3x2Tex, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texm3x3pad", Opcode::TexM3x3Pad, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texm3x3tex", Opcode::TexM3x3Tex, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"texm3x3spec", Opcode::TexM3x3Spec, 0, true, 2, kPs11To13, OpKind::TexOp},
    {"texm3x3vspec", Opcode::TexM3x3VSpec, 0, true, 1, kPs11To13, OpKind::TexOp},
    {"expp", Opcode::ExpP, 0, true, 1, kVsAll, OpKind::Arith},
    {"logp", Opcode::LogP, 0, true, 1, kVsAll, OpKind::Arith},
    {"cnd", Opcode::Cnd, 0, true, 3, kPs1x, OpKind::Arith},
    {"def", Opcode::Def, 0, true, 0, kAll, OpKind::Def},
    {"texreg2rgb", Opcode::TexReg2RGB, 0, true, 1, kPs12 | kPs13, OpKind::TexOp},
    {"texdp3tex", Opcode::TexDp3Tex, 0, true, 1, kPs12 | kPs13, OpKind::TexOp},
    {"texm3x2depth", Opcode::TexM3x2Depth, 0, true, 1, kPs13, OpKind::TexOp},
    {"texdp3", Opcode::TexDp3, 0, true, 1, kPs12 | kPs13, OpKind::TexOp},
    {"texm3x3", Opcode::TexM3x3, 0, true, 1, kPs12 | kPs13, OpKind::TexOp},
    {"texdepth", Opcode::TexDepth, 0, true, 0, kPs14, OpKind::TexOp},
    {"cmp", Opcode::Cmp, 0, true, 3, kPsAll & ~kPs11, OpKind::Arith},
    {"bem", Opcode::Bem, 0, true, 2, kPs14, OpKind::Arith},
    {"dp2add", Opcode::Dp2Add, 0, true, 3, kPs20, OpKind::Arith},
    {"phase", Opcode::Phase, 0, false, 0, kPs14, OpKind::Phase},
};

// One register file: the register type, the version mask it applies to, and the register count, so
// valid indices run from 0 to count - 1.
struct RegRule {
    RegType type;
    uint32_t versions;
    uint32_t count;
};

// Register files of each version. Constant counts are the most any device of the
// version offers; the device checks its own limits.
constexpr RegRule kRegs[] = {
    {RegType::Temp, kPs11To13, 2},  {RegType::Temp, kPs14, 6},       {RegType::Temp, kPs20 | kVsAll, 12},
    {RegType::Input, kPsAll, 2},    {RegType::Input, kVsAll, 16},    {RegType::Const, kPs1x, 8},
    {RegType::Const, kPs20, 32},    {RegType::Const, kVsAll, 256},   {RegType::Texture, kPs11To13, 4},
    {RegType::Texture, kPs14, 6},   {RegType::Texture, kPs20, 8},    {RegType::Addr, kVsAll, 1},
    {RegType::RastOut, kVsAll, 3},  {RegType::AttrOut, kVsAll, 2},   {RegType::TexCrdOut, kVsAll, 8},
    {RegType::ConstInt, kVs20, 16}, {RegType::ConstBool, kVs20, 16}, {RegType::Loop, kVs20, 1},
    {RegType::Label, kVs20, 16},    {RegType::ColorOut, kPs20, 4},   {RegType::DepthOut, kPs20, 1},
    {RegType::Sampler, kPs20, 16},
};

bool OneOf(RegType type, std::initializer_list<RegType> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// A replicate swizzle has the same two-bit field in all four places, e.g. 0x55 selects y for every
// component.
bool IsReplicate(uint8_t swizzle) { return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF; }

// Two bits per component with x lowest: 0xA4 selects x, y, z, z.
constexpr uint8_t kSwizzleXyz = 0xA4;  // .xyz (w repeats z)
constexpr uint8_t kSwizzleXyw = 0xF4;  // .xyw

std::string ModifierText(SrcMod mod) {
    switch (mod) {
    case SrcMod::Neg: return "negate";
    case SrcMod::Bias: return "_bias";
    case SrcMod::BiasNeg: return "-_bias";
    case SrcMod::Sign: return "_bx2";
    case SrcMod::SignNeg: return "-_bx2";
    case SrcMod::Comp: return "1-";
    case SrcMod::X2: return "_x2";
    case SrcMod::X2Neg: return "-_x2";
    case SrcMod::Dz: return "_dz";
    case SrcMod::Dw: return "_dw";
    case SrcMod::Abs: return "_abs";
    case SrcMod::AbsNeg: return "-_abs";
    // Values without a name print as their number.
    default: return "modifier " + std::to_string(static_cast<int>(mod));
    }
}

// Sources whose register type is fixed by the instruction.
bool FixedSourceType(const OpInfo& op, size_t slot, uint32_t vbit, std::vector<RegType>& types) {
    // Returns true and fills types when the opcode dictates the register type of this source slot;
    // false leaves CheckSrc to apply the version's general source rules.
    switch (op.opcode) {
    case Opcode::Call:
    case Opcode::Label: types = {RegType::Label}; return true;
    case Opcode::CallNZ: types = {slot == 0 ? RegType::Label : RegType::ConstBool}; return true;
    case Opcode::Loop: types = {slot == 0 ? RegType::Loop : RegType::ConstInt}; return true;
    case Opcode::Rep: types = {RegType::ConstInt}; return true;
    case Opcode::If: types = {RegType::ConstBool}; return true;
    case Opcode::Tex:
        // For the ps 2.0 texld family, source 0 is the coordinate in r# or t# and source 1 is the
        // sampler.
        if (vbit == kPs20) {
            if (slot == 1)
                types = {RegType::Sampler};
            else
                types = {RegType::Temp, RegType::Texture};
            return true;
        }
        types = {RegType::Texture, RegType::Temp};  // ps 1.4 texld
        return true;
    case Opcode::TexCoord: types = {RegType::Texture}; return true;
    case Opcode::TexM3x3Spec: types = {slot == 0 ? RegType::Texture : RegType::Const}; return true;
    default:
        // Every other ps 1.1-1.3 texture instruction reads only t# registers.
        if (op.kind == OpKind::TexOp && (vbit & kPs11To13)) {
            types = {RegType::Texture};
            return true;
        }
        return false;
    }
}

}  // namespace

// Same encoding as Program::VersionToken.
uint32_t Version::Token() const { return pixel ? PixelVersionToken(major, minor) : VertexVersionToken(major, minor); }

bool MakeVersion(bool pixel, uint32_t major, uint32_t minor, Version& out) {
    uint32_t bit = 0;
    if (pixel) {
        // Relies on kPs12, kPs13 and kPs14 being the bits directly after kPs11, in that order;
        // e.g. ps_1_3 gives kPs11 << 2.
        if (major == 1 && minor >= 1 && minor <= 4)
            bit = kPs11 << (minor - 1);
        else if (major == 2 && minor == 0)
            bit = kPs20;
    } else {
        if (major == 1 && minor == 1)
            bit = kVs11;
        else if (major == 2 && minor == 0)
            bit = kVs20;
    }
    // Any other pixel or vertex version has no bit and is refused.
    if (!bit) return false;
    out = Version{bit, pixel, major, minor};
    return true;
}

bool VersionFromToken(uint32_t token, Version& out) {
    // The top 16 bits choose pixel or vertex, bits 8-15 hold the major version and bits 0-7 the
    // minor, so a low half of 0x0104 reads as 1.4.
    uint32_t base = token & 0xFFFF0000u;
    if (base != kPixelVersionBase && base != kVertexVersionBase) return false;
    return MakeVersion(base == kPixelVersionBase, (token >> 8) & 0xFF, token & 0xFF, out);
}

// Name lookup for the assembler. A name listed more than once, such as texld, resolves by version
// bit to the entry for that version; returns nullptr when none applies.
const OpInfo* FindOp(std::string_view name, uint32_t versionBit) {
    for (const OpInfo& op : kOps)
        if ((op.versions & versionBit) && name == op.name) return &op;
    return nullptr;
}

// True when the name is an instruction in any version, regardless of the version being assembled.
bool IsOpName(std::string_view name) {
    return std::any_of(std::begin(kOps), std::end(kOps), [&](const OpInfo& op) { return name == op.name; });
}

// Token lookup; control must match exactly, so unknown control bits find no entry.
const OpInfo* FindOp(Opcode opcode, uint32_t control, uint32_t versionBit) {
    for (const OpInfo& op : kOps)
        if ((op.versions & versionBit) && op.opcode == opcode && op.control == control) return &op;
    return nullptr;
}

uint32_t RegisterCount(uint32_t versionBit, RegType type) {
    for (const RegRule& rule : kRegs)
        if (rule.type == type && (rule.versions & versionBit)) return rule.count;
    return 0;
}

std::string RegisterName(RegType type, uint32_t index, bool pixel) {
    std::string n = std::to_string(index);
    switch (type) {
    case RegType::Temp: return "r" + n;
    case RegType::Input: return "v" + n;
    case RegType::Const: return "c" + n;
    // Pixel shaders print this register type as t#, vertex shaders as a#.
    case RegType::Addr: return (pixel ? "t" : "a") + n;
    case RegType::RastOut:
        // The fixed rasterizer outputs have names; any other index prints as oRast#.
        if (index == kRastPosition) return "oPos";
        if (index == kRastFog) return "oFog";
        if (index == kRastPointSize) return "oPts";
        return "oRast" + n;
    case RegType::AttrOut: return "oD" + n;
    case RegType::TexCrdOut: return "oT" + n;
    case RegType::ConstInt: return "i" + n;
    case RegType::ColorOut: return "oC" + n;
    case RegType::DepthOut: return "oDepth";
    case RegType::Sampler: return "s" + n;
    case RegType::ConstBool: return "b" + n;
    case RegType::Loop: return "aL";
    case RegType::Label: return "l" + n;
    }
    // Types not covered by the switch print a descriptive fallback.
    return "register type " + std::to_string(static_cast<int>(type)) + " #" + n;
}

// ---- token encoding ----

uint32_t EncodeDst(const DstParam& dst) {
    // The flags go into the destination-modifier field; the shift is stored as a 4-bit two's
    // complement value, e.g. -1 becomes 0xF and 2 stays 2.
    uint32_t mods = (dst.saturate ? tok::kDstSaturate : 0) | (dst.partialPrecision ? tok::kDstPartialPrecision : 0) |
                    (dst.centroid ? tok::kDstCentroid : 0);
    return tok::kParamBit | tok::RegTypeBits(dst.type) | (dst.index & tok::kRegNumMask) |
           (static_cast<uint32_t>(dst.writeMask & 0xF) << tok::kWriteMaskShift) | (mods << tok::kDstModShift) |
           ((static_cast<uint32_t>(dst.shift) & 0xF) << tok::kShiftShift);
}

DstParam DecodeDst(uint32_t token) {
    DstParam d;
    d.type = tok::RegTypeOf(token);
    d.index = token & tok::kRegNumMask;
    d.writeMask = static_cast<uint8_t>((token & tok::kWriteMaskMask) >> tok::kWriteMaskShift);
    uint32_t mods = (token & tok::kDstModMask) >> tok::kDstModShift;
    d.saturate = mods & tok::kDstSaturate;
    d.partialPrecision = mods & tok::kDstPartialPrecision;
    d.centroid = mods & tok::kDstCentroid;
    uint32_t shift = (token & tok::kShiftMask) >> tok::kShiftShift;
    // Sign-extends the 4-bit shift: 15 gives -1, 13 gives -3, 3 stays 3.
    d.shift = static_cast<int8_t>(shift >= 8 ? static_cast<int>(shift) - 16 : static_cast<int>(shift));
    return d;
}

void EncodeSrc(const SrcParam& src, const Version& version, std::vector<uint32_t>& out) {
    out.push_back(tok::kParamBit | tok::RegTypeBits(src.type) | (src.index & tok::kRegNumMask) |
                  (src.relative ? tok::kRelative : 0) | (static_cast<uint32_t>(src.swizzle) << tok::kSwizzleShift) |
                  (static_cast<uint32_t>(src.modifier) << tok::kSrcModShift));
    // Version 1 streams carry no address token, because the index register is implied.
    if (src.relative && version.major >= 2) {
        uint32_t c = src.address.component & 3;
        // The address token repeats the component in all four swizzle fields, e.g. component 2 (z)
        // gives 0xAA.
        uint32_t replicate = c | (c << 2) | (c << 4) | (c << 6);
        out.push_back(tok::kParamBit | tok::RegTypeBits(src.address.type) | (src.address.index & tok::kRegNumMask) |
                      (replicate << tok::kSwizzleShift));
    }
}

SrcParam DecodeSrc(uint32_t token) {
    SrcParam s;
    s.type = tok::RegTypeOf(token);
    s.index = token & tok::kRegNumMask;
    s.relative = token & tok::kRelative;
    s.swizzle = static_cast<uint8_t>((token & tok::kSwizzleMask) >> tok::kSwizzleShift);
    s.modifier = static_cast<SrcMod>((token & tok::kSrcModMask) >> tok::kSrcModShift);
    return s;
}

RelativeAddress DecodeAddress(uint32_t token) {
    RelativeAddress a;
    a.type = tok::RegTypeOf(token);
    a.index = token & tok::kRegNumMask;
    // Only the low two swizzle bits are read; ReadSrc re-encodes the source to confirm that the
    // other fields repeat them.
    a.component = static_cast<uint8_t>((token >> tok::kSwizzleShift) & 3);
    return a;
}

namespace {
uint32_t InstructionToken(Opcode opcode, uint32_t control, bool coissue, size_t length, const Version& version) {
    uint32_t t = static_cast<uint32_t>(opcode) | ((control << tok::kControlShift) & tok::kControlMask);
    // The length is the number of parameter tokens after the instruction token and is written only
    // for version 2; the mask drops control bits that do not fit the field.
    if (version.major >= 2) t |= (static_cast<uint32_t>(length) << tok::kLengthShift) & tok::kLengthMask;
    if (coissue) t |= tok::kCoIssue;
    return t;
}
}  // namespace

void EncodeInstruction(const Instruction& ins, const Version& version, std::vector<uint32_t>& out) {
    // The phase marker has no operands and no length in any version.
    if (ins.opcode == Opcode::Phase) {
        out.push_back(static_cast<uint32_t>(Opcode::Phase));
        return;
    }
    // The parameters are built first so that the instruction token can carry their count.
    std::vector<uint32_t> params;
    if (ins.hasDst) params.push_back(EncodeDst(ins.dst));
    for (const SrcParam& s : ins.src) EncodeSrc(s, version, params);
    out.push_back(InstructionToken(ins.opcode, ins.control, ins.coissue, params.size(), version));
    out.insert(out.end(), params.begin(), params.end());
}

void EncodeDeclaration(const Declaration& dcl, const Version& version, std::vector<uint32_t>& out) {
    // Two parameters follow: the declaration token (usage, usage index, texture type) and the
    // register.
    out.push_back(InstructionToken(Opcode::Dcl, 0, false, 2, version));
    out.push_back(tok::kParamBit | (static_cast<uint32_t>(dcl.usage) & tok::kUsageMask) |
                  ((dcl.usageIndex << tok::kUsageIndexShift) & tok::kUsageIndexMask) |
                  ((static_cast<uint32_t>(dcl.textureType) << tok::kTextureTypeShift) & tok::kTextureTypeMask));
    out.push_back(EncodeDst(dcl.reg));
}

void EncodeConstant(const ConstantDef& def, const Version& version, std::vector<uint32_t>& out) {
    Opcode opcode = def.type == RegType::ConstBool  ? Opcode::DefB
                    : def.type == RegType::ConstInt ? Opcode::DefI
                                                    : Opcode::Def;
    size_t values = opcode == Opcode::DefB ? 1 : 4;
    // The length counts the destination and value tokens: 5 for def and defi, 2 for defb.
    out.push_back(InstructionToken(opcode, 0, false, 1 + values, version));
    // A default DstParam has a full write mask and no modifiers, which is what the decoder
    // requires of def destinations.
    DstParam dst;
    dst.type = def.type;
    dst.index = def.index;
    out.push_back(EncodeDst(dst));
    out.insert(out.end(), def.value, def.value + values);
}

// ---- rules ----

std::string CRules::Constant(const ConstantDef& def) {
    uint32_t count = RegisterCount(version.bit, def.type);
    std::string name = RegisterName(def.type, def.index, version.pixel);
    // RegisterCount is 0 for a type the version lacks, so constants of such a type fail here too.
    if (def.index >= count) return "register " + Quote(name) + " is not available in " + version.Name();
    // defb values are limited to 0 and 1.
    if (def.type == RegType::ConstBool && def.value[0] > 1) return "defb takes true or false";
    // Float constants reject infinities and NaNs; defi values may be any 32-bit integer.
    if (def.type == RegType::Const)
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(def.Float(i))) return "def values must be finite numbers";
    return {};
}

std::string CRules::Declare(const Declaration& dcl) {
    const DstParam& r = dcl.reg;
    std::string name = RegisterName(r.type, r.index, version.pixel);
    if (r.index >= RegisterCount(version.bit, r.type))
        return "register " + Quote(name) + " is not available in " + version.Name();
    // Partial precision and centroid are checked below, separately for each kind of register.
    if (r.saturate || r.shift != 0) return "dcl takes no _sat or shift modifier";
    if (r.writeMask == 0) return "empty write mask";
    if (version.pixel) {
        if (!OneOf(r.type, {RegType::Texture, RegType::Input, RegType::Sampler}))
            return "only t#, v# and s# registers are declared in " + version.Name();
        if (r.type == RegType::Sampler) {
            if (dcl.textureType != TextureType::Tex2D && dcl.textureType != TextureType::Cube &&
                dcl.textureType != TextureType::Volume)
                return "sampler " + Quote(name) + " needs a texture type (dcl_2d, dcl_cube or dcl_volume)";
            if (r.writeMask != 0xF || r.partialPrecision || r.centroid)
                return "sampler declarations take no write mask or modifier";
        } else if (dcl.textureType != TextureType::Unknown) {
            return "a texture type is declared only for s# registers";
        }
        // Pixel declarations must leave the usage and the usage index at their defaults.
        if (dcl.usage != DeclUsage::Position || dcl.usageIndex != 0) return "pixel shader declarations take no usage";
    } else {
        if (r.type != RegType::Input) return "only v# registers are declared in " + version.Name();
        // Relies on Sample being the highest usage value.
        if (static_cast<uint32_t>(dcl.usage) > static_cast<uint32_t>(DeclUsage::Sample))
            return "unknown declaration usage";
        if (dcl.usageIndex > 15) return "usage index above 15";
        if (dcl.textureType != TextureType::Unknown || r.partialPrecision || r.centroid)
            return "vertex input declarations take no texture type or modifier";
    }
    if (IsDeclared(r.type, r.index)) return "register " + Quote(name) + " is declared twice";
    // The key packs the type above the index; the index was range-checked above against a count of
    // at most 256, so keys of different types cannot collide.
    declared.push_back((static_cast<uint32_t>(r.type) << 16) | r.index);
    return {};
}

bool CRules::IsDeclared(RegType type, uint32_t index) const {
    uint32_t key = (static_cast<uint32_t>(type) << 16) | index;
    // Uses the same key packing as Declare.
    return std::find(declared.begin(), declared.end(), key) != declared.end();
}

std::string CRules::CheckDst(const OpInfo& op, const DstParam& dst) const {
    const uint32_t vbit = version.bit;
    std::string name = RegisterName(dst.type, dst.index, version.pixel);
    if (dst.index >= RegisterCount(vbit, dst.type))
        return "register " + Quote(name) + " is not available in " + version.Name();

    // Which registers the instruction may write.
    bool ok;
    // mova always writes a0, and no other instruction writes a0 except mov in vs_1_1. In ps
    // 1.1-1.3, texture instructions write t# and arithmetic writes r# or t#. In ps 1.4 only
    // texkill may name t#, and texdepth must write r5. In ps 2.0, arithmetic may also write oC#
    // and oDepth, texture loads write only r#, and texkill takes r# or t#. The remaining vertex
    // cases write r# or output registers.
    if (op.opcode == Opcode::MovA)
        ok = dst.type == RegType::Addr;
    else if (dst.type == RegType::Addr && !version.pixel)
        ok = op.opcode == Opcode::Mov && vbit == kVs11;
    else if (vbit & kPs11To13)
        ok = op.kind == OpKind::TexOp ? dst.type == RegType::Texture
                                      : OneOf(dst.type, {RegType::Temp, RegType::Texture});
    else if (vbit == kPs14)
        ok = op.opcode == Opcode::TexKill    ? OneOf(dst.type, {RegType::Temp, RegType::Texture})
             : op.opcode == Opcode::TexDepth ? dst.type == RegType::Temp && dst.index == 5
                                             : dst.type == RegType::Temp;
    else if (vbit == kPs20)
        ok = op.opcode == Opcode::TexKill ? OneOf(dst.type, {RegType::Temp, RegType::Texture})
             : op.kind == OpKind::TexOp   ? dst.type == RegType::Temp
                                          : OneOf(dst.type, {RegType::Temp, RegType::ColorOut, RegType::DepthOut});
    else
        ok = OneOf(dst.type, {RegType::Temp, RegType::RastOut, RegType::AttrOut, RegType::TexCrdOut});
    if (!ok) return Quote(op.name) + " cannot write " + Quote(name);

    // Write masks.
    uint8_t m = dst.writeMask;
    if (m == 0) return "empty write mask";
    // Texture instructions other than texcoord and texcrd always write the whole register.
    bool fullOnly = op.kind == OpKind::TexOp && op.opcode != Opcode::TexCoord;
    // In ps 1.1-1.3 texture instructions, including texcoord, need the full mask; arithmetic takes
    // the full mask, colour only (.rgb, 0x7) or alpha only (.a, 0x8).
    if (vbit & kPs11To13) {
        if (fullOnly || op.opcode == Opcode::TexCoord)
            ok = m == 0xF;
        else
            ok = m == 0xF || m == 0x7 || m == 0x8;
        if (!ok) return version.Name() + " allows only the write masks .rgba, .rgb and .a here";
    } else if (fullOnly && m != 0xF) {
        return Quote(op.name) + " takes no write mask";
    } else if (op.opcode == Opcode::TexCoord && m != 0x7 && m != 0xF) {
        return "texcrd writes .rgb or .rgba";
    } else if (op.opcode == Opcode::SinCos && (m & ~0x3)) {
        return "sincos writes .x, .y or .xy";
    } else if (dst.type == RegType::Addr && vbit == kVs11 && m != 0x1) {
        return "a0 is written as a0.x";
    }

    // Instruction modifiers travel in the destination token.
    bool arithPs1x = (vbit & kPs1x) && op.kind == OpKind::Arith;
    // Only ps 1.x arithmetic takes a result shift: ps 1.4 allows _d8 to _x8 (-3..3), ps 1.1-1.3
    // allows _d2 to _x4 (-1..2), and everywhere else the shift must be 0.
    int minShift = 0, maxShift = 0;
    if (arithPs1x) {
        minShift = vbit == kPs14 ? -3 : -1;
        maxShift = vbit == kPs14 ? 3 : 2;
    }
    if (dst.shift < minShift || dst.shift > maxShift)
        return "instruction modifier _x2/_x4/_x8/_d2/_d4/_d8 not allowed here in " + version.Name();
    // _sat is accepted on ps 1.x arithmetic and on every ps 2.0 instruction except texkill; vertex
    // shaders never take it.
    bool satOk = arithPs1x || (vbit == kPs20 && op.opcode != Opcode::TexKill);
    if (dst.saturate && !satOk) return "_sat not allowed here in " + version.Name();
    if (dst.partialPrecision && !(vbit == kPs20 && op.opcode != Opcode::TexKill))
        return "_pp not allowed here in " + version.Name();
    // Instructions never take _centroid; Declare decides it for dcl.
    if (dst.centroid) return "_centroid is allowed only on dcl";
    return {};
}

std::string CRules::CheckSrc(const OpInfo& op, size_t slot, const SrcParam& src) const {
    const uint32_t vbit = version.bit;
    std::string name = RegisterName(src.type, src.index, version.pixel);
    // A count of zero means the type does not exist in this version.
    uint32_t count = RegisterCount(vbit, src.type);
    if (src.relative) {
        if (version.pixel || src.type != RegType::Const)
            return "relative addressing is allowed only on c# in vertex shaders";
        const RelativeAddress& a = src.address;
        // vs_1_1 needs exactly a0.x; vs_2_0 takes any component of a0, or aL with component x.
        bool addrOk = vbit == kVs11 ? a.type == RegType::Addr && a.index == 0 && a.component == 0
                                    : (a.type == RegType::Addr && a.index == 0) ||
                                          (a.type == RegType::Loop && a.index == 0 && a.component == 0);
        if (!addrOk)
            return vbit == kVs11 ? "vs_1_1 addresses constants only with a0.x"
                                 : "constants are addressed with a0.x/y/z/w or aL";
        // With relative addressing, index is the constant offset, so c[a0.x + 256] fails against a
        // 256-register file.
        if (src.index >= count) return "constant offset " + std::to_string(src.index) + " is out of range";
    } else if (src.index >= count) {
        return "register " + Quote(name) + " is not available in " + version.Name();
    }

    std::vector<RegType> fixed;
    if (FixedSourceType(op, slot, vbit, fixed)) {
        // The first source is reported as operand 2.
        if (std::find(fixed.begin(), fixed.end(), src.type) == fixed.end())
            return Quote(op.name) + " cannot read " + Quote(name) + " as operand " + std::to_string(slot + 2);
    } else {
        bool ok;
        if (vbit & kPs11To13)
            ok = OneOf(src.type, {RegType::Temp, RegType::Const, RegType::Texture, RegType::Input});
        else if (vbit == kPs14)
            ok = OneOf(src.type, {RegType::Temp, RegType::Const, RegType::Input});
        else if (vbit == kPs20)
            ok = OneOf(src.type, {RegType::Temp, RegType::Const, RegType::Texture, RegType::Input});
        else
            ok = OneOf(src.type, {RegType::Temp, RegType::Const, RegType::Input});
        if (!ok) {
            // ps 1.4 arithmetic never reads t#; the message points at texld and texcrd, whose
            // fixed types admit t#.
            if (vbit == kPs14 && src.type == RegType::Texture)
                return "t# registers are read only by texld and texcrd in ps_1_4";
            return Quote(op.name) + " cannot read " + Quote(name);
        }
    }

    // These register types take no source modifier, and they skip the cnd, modifier and swizzle
    // checks below.
    if (OneOf(src.type, {RegType::Sampler, RegType::Label, RegType::ConstBool, RegType::ConstInt, RegType::Loop})) {
        if (src.modifier != SrcMod::None) return Quote(name) + " takes no modifier";
        return {};
    }

    // In ps 1.1-1.3 the cnd condition must be r0 with the all-w swizzle 0xFF (.a).
    if (op.opcode == Opcode::Cnd && slot == 0 && (vbit & kPs11To13) &&
        !(src.type == RegType::Temp && src.index == 0 && src.swizzle == 0xFF))
        return "cnd takes r0.a as its condition in " + version.Name();

    // Source modifiers.
    SrcMod m = src.modifier;
    bool texCoordSrc = vbit == kPs14 && (op.opcode == Opcode::Tex || op.opcode == Opcode::TexCoord);
    bool modOk;
    // ps 1.4 texld and texcrd sources take only _dz or _dw. Other ps 1.x sources take every
    // modifier whose value is at or below Comp, which relies on the SrcMod order, and ps 1.4 adds
    // _x2 and its negation. ps 2.0 and vertex shaders accept only negation.
    if (texCoordSrc)
        modOk = m == SrcMod::None || m == SrcMod::Dz || m == SrcMod::Dw;
    else if (vbit & kPs1x)
        modOk = m <= SrcMod::Comp || (vbit == kPs14 && (m == SrcMod::X2 || m == SrcMod::X2Neg));
    else
        modOk = m == SrcMod::None || m == SrcMod::Neg;
    if (!modOk) return "source modifier " + ModifierText(m) + " not allowed here in " + version.Name();

    // Swizzles. Arithmetic sources of ps 1.x also take .rgb (.xyz).
    uint8_t s = src.swizzle;
    bool swzOk = true;
    // In ps 1.1-1.3, texture instruction sources take no swizzle, while arithmetic sources also
    // take .a, .b and .xyz. ps 1.4 coordinate sources take .xyz or .xyw, and ps 1.4 arithmetic
    // takes any replicate or .xyz. ps 2.0 and vertex shaders take any swizzle.
    if (vbit & kPs11To13)
        swzOk =
            s == tok::kSwizzleIdentity || (op.kind != OpKind::TexOp && (s == 0xFF || s == 0xAA || s == kSwizzleXyz));
    else if (texCoordSrc)
        swzOk = s == tok::kSwizzleIdentity || s == kSwizzleXyz || s == kSwizzleXyw;
    else if (vbit == kPs14)
        swzOk = s == tok::kSwizzleIdentity || IsReplicate(s) || s == kSwizzleXyz;
    if (!swzOk) return "swizzle not allowed here in " + version.Name();
    return {};
}

// Runs only after the operand checks have passed, so its state advances only on accepted
// instructions.
std::string CRules::CheckOrder(const OpInfo& op, const Instruction& ins) {
    const uint32_t vbit = version.bit;
    if (op.kind == OpKind::Phase) {
        if (phaseSeen) return "only one phase marker is allowed";
        if (inputReadBeforePhase) return "v# registers are read only after the phase marker";
        phaseSeen = true;
        // A new phase may start with texture instructions again.
        texAllowed = true;
        // A phase marker cannot start a co-issue pair.
        lastCoissuable = false;
        return {};
    }

    if (vbit & kPs1x) {
        // In ps 1.x the texture instructions form a block ahead of the arithmetic; nop does not
        // close that block.
        if (op.kind == OpKind::TexOp && !texAllowed) return "texture instruction after an arithmetic instruction";
        if (op.kind == OpKind::Arith && op.opcode != Opcode::Nop) texAllowed = false;
    }
    if (vbit == kPs14) {
        if (op.opcode == Opcode::Bem && phaseSeen) return "bem is allowed only before the phase marker";
        if (op.opcode == Opcode::Tex && ins.src[0].type == RegType::Temp && !phaseSeen)
            return "texld reads r# only after the phase marker";
        // Records v# reads before the phase marker, so a later phase marker is rejected, while a
        // shader without a phase marker keeps them.
        if (!phaseSeen)
            for (const SrcParam& s : ins.src)
                if (s.type == RegType::Input) inputReadBeforePhase = true;
    }

    // aL may index constants only with a loop open on the flow stack or after the first label; an
    // open rep block does not count.
    for (const SrcParam& s : ins.src)
        if (s.relative && s.address.type == RegType::Loop && !inSubroutine &&
            std::find(flow.begin(), flow.end(), Opcode::Loop) == flow.end())
            return "aL is used only inside a loop or a subroutine";

    // Inputs are declared before they are read (texkill reads its destination).
    if (vbit & (kPs20 | kVsAll)) {
        // ps 2.0 requires a dcl for every t#, v# and s# it reads, vertex shaders only for v#; ps
        // 1.x reads are not checked.
        auto undeclared = [&](RegType type, uint32_t index) {
            bool needs = version.pixel ? OneOf(type, {RegType::Texture, RegType::Input, RegType::Sampler})
                                       : type == RegType::Input;
            return needs && !IsDeclared(type, index);
        };
        for (const SrcParam& s : ins.src)
            if (undeclared(s.type, s.index))
                return "register " + Quote(RegisterName(s.type, s.index, version.pixel)) + " is read before its dcl";
        if (op.opcode == Opcode::TexKill && undeclared(ins.dst.type, ins.dst.index))
            return "register " + Quote(RegisterName(ins.dst.type, ins.dst.index, version.pixel)) +
                   " is read before its dcl";
    }

    // Co-issue pairs a colour and an alpha instruction.
    if (ins.coissue) {
        if (!(vbit & kPs1x)) return "co-issue (+) is allowed only in ps_1_x";
        // The partner must be a ps 1.x arithmetic instruction with a destination, directly before
        // this one; lastCoissuable is false after any other kind of instruction.
        if (op.kind != OpKind::Arith || !ins.hasDst || !lastCoissuable)
            return "co-issue (+) pairs two arithmetic instructions";
        uint8_t a = lastMask, b = ins.dst.writeMask;
        // One instruction must write exactly .a and the other must leave alpha untouched: masks
        // 0x7 and 0x8 pair, while 0xF and 0x8 do not.
        bool split = (a == 0x8 && !(b & 0x8)) || (b == 0x8 && !(a & 0x8));
        if (!split) return "co-issued instructions write colour (.rgb) and alpha (.a) apart";
        // Clearing the flag stops a third instruction from joining the pair.
        lastCoissuable = false;
    } else {
        lastCoissuable = (vbit & kPs1x) && op.kind == OpKind::Arith && ins.hasDst;
        // For an instruction without a destination, ins.dst keeps its default full mask, but
        // lastCoissuable is already false for it.
        lastMask = ins.dst.writeMask;
    }

    // Static flow-control nesting.
    switch (op.opcode) {
    case Opcode::If:
    case Opcode::Loop:
    case Opcode::Rep: flow.push_back(op.opcode); break;
    case Opcode::Else:
        if (flow.empty() || flow.back() != Opcode::If) return "else without if";
        // else replaces its if on the stack, so a second else or an endloop there fails, while
        // endif accepts either.
        flow.back() = Opcode::Else;
        break;
    case Opcode::EndIf:
        if (flow.empty() || (flow.back() != Opcode::If && flow.back() != Opcode::Else)) return "endif without if";
        flow.pop_back();
        break;
    case Opcode::EndLoop:
        if (flow.empty() || flow.back() != Opcode::Loop) return "endloop without loop";
        flow.pop_back();
        break;
    case Opcode::EndRep:
        if (flow.empty() || flow.back() != Opcode::Rep) return "endrep without rep";
        flow.pop_back();
        break;
    case Opcode::Label:
    case Opcode::Ret:
        // label and ret appear only at top level; after the first label, every later instruction
        // counts as being inside a subroutine.
        if (!flow.empty()) return std::string(op.name) + " inside an if, loop or rep block";
        inSubroutine = inSubroutine || op.opcode == Opcode::Label;
        break;
    default: break;
    }
    return {};
}

std::string CRules::Check(const OpInfo& op, const Instruction& ins) {
    // Rejects an instruction whose operand shape differs from the table entry before CheckSrc
    // walks the sources slot by slot.
    if (op.dst != ins.hasDst || ins.src.size() != op.numSrc)
        return Quote(op.name) + " has the wrong number of operands";
    if (ins.hasDst) {
        std::string e = CheckDst(op, ins.dst);
        if (!e.empty()) return e;
    }
    for (size_t i = 0; i < ins.src.size(); ++i) {
        std::string e = CheckSrc(op, i, ins.src[i]);
        if (!e.empty()) return e;
    }
    // Order and nesting state changes only for instructions whose operands have passed.
    return CheckOrder(op, ins);
}

std::string CRules::Finish() {
    // Called once after the last instruction; any block still open fails.
    if (!flow.empty()) return "if, loop or rep block not closed";
    return {};
}

}  // namespace shaderasm::detail
