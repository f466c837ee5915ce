/*
 * Decodes a shader token stream into a Program and prints a Program back as assembly text.
 * DecodeShader builds a CDecoder that walks the stream once, from the version token to the end
 * token. The walk skips comment blocks, splits each instruction into its parameter tokens and
 * passes the result to a CRules object, so the order-dependent checks run as they would on source
 * text. The first failure stops the walk and becomes the error text. DisassembleShader prints the
 * constants, then the declarations, then the instructions, using the text helpers in the anonymous
 * namespace.
 */
#include "platform/shaderasm/ShaderProgram.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/shaderasm/ShaderRules.h"

namespace shaderasm {

using namespace detail;

// Reads the stored raw token bits as a float; memcpy avoids the aliasing problems of a pointer
// cast.
float ConstantDef::Float(int i) const {
    float f;
    std::memcpy(&f, &value[i], sizeof f);
    return f;
}

namespace {

// Eight upper-case hex digits for error texts, e.g. 0xFFFF becomes "0x0000FFFF".
std::string Hex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

// Single-use walker over one token array: Run is called once, and rules points at a CRules object
// that lives only inside Run.
class CDecoder {
public:
    CDecoder(const uint32_t* tokens, size_t count) : tokens(tokens), count(count) {}

    HRESULT Run(Program& out, std::string* error);

private:
    // Keeps only the first error, prefixed with failAt, and returns false so callers can return
    // its result directly.
    bool Fail(std::string why) {
        if (error.empty()) error = "token " + std::to_string(failAt) + ": " + why;
        return false;
    }
    // Bounds-checked read that advances pos; running off the array becomes an error instead of a
    // read past its end.
    bool Next(uint32_t& token) {
        if (pos >= count) return Fail("the stream ends inside an instruction");
        token = tokens[pos++];
        return true;
    }
    // Like Next, but the token must have the parameter bit set, which tells operands apart from
    // the next instruction token.
    bool NextParam(uint32_t& token) {
        if (!Next(token)) return false;
        if (!(token & tok::kParamBit)) return Fail("expected a parameter token, found " + Hex(token));
        return true;
    }
    bool ReadDst(DstParam& dst);
    bool ReadSrc(SrcParam& src);
    bool Instruction(uint32_t token, Program& out);

    const uint32_t* tokens;
    size_t count;
    size_t pos = 0;
    // Index of the instruction token being decoded; Run sets it before each instruction so errors
    // point at the instruction, not at one of its parameters.
    size_t failAt = 0;
    std::string error;
    Version version;
    CRules* rules = nullptr;
};

bool CDecoder::ReadDst(DstParam& dst) {
    uint32_t t = 0;
    if (!NextParam(t)) return false;
    // Destinations never take relative addressing here, and any set modifier bits above the low
    // three are rejected before DecodeDst would drop them.
    if (t & (tok::kRelative | 0x0000C000u)) return Fail("destination with reserved or relative-address bits " + Hex(t));
    if (((t & tok::kDstModMask) >> tok::kDstModShift) & ~7u) return Fail("unknown result modifier in " + Hex(t));
    dst = DecodeDst(t);
    return true;
}

bool CDecoder::ReadSrc(SrcParam& src) {
    uint32_t t = 0;
    if (!NextParam(t)) return false;
    if (t & 0x0000C000u) return Fail("source with reserved bits " + Hex(t));
    src = DecodeSrc(t);
    // Version 2 streams carry the index register in an extra token; version 1 streams have none
    // and always index with a0.x.
    if (src.relative) {
        if (version.major >= 2) {
            uint32_t a = 0;
            if (!NextParam(a)) return false;
            src.address = DecodeAddress(a);
            // Re-encoding the decoded source and comparing its address token with the one read
            // rejects any address token with bits that DecodeAddress ignores, so decoding and
            // EncodeSrc stay inverse.
            std::vector<uint32_t> again;
            EncodeSrc(src, version, again);
            if (again.back() != a) return Fail("bad address token " + Hex(a));
        } else {
            src.address = RelativeAddress{};  // a0.x
        }
    }
    return true;
}

bool CDecoder::Instruction(uint32_t t, Program& out) {
    Opcode opcode = static_cast<Opcode>(t & tok::kOpcodeMask);
    uint32_t control = (t & tok::kControlMask) >> tok::kControlShift;
    bool coissue = t & tok::kCoIssue;
    // An instruction token may carry neither the parameter bit nor the predicate or reserved bits
    // named in the message.
    if (t & (tok::kParamBit | tok::kPredicated | 0x20000000u))
        return Fail("instruction token with reserved or predicate bits " + Hex(t));
    // Only version 2 tokens carry an instruction length; version 1 tokens must leave that field
    // zero.
    if (version.major < 2 && (t & tok::kLengthMask)) return Fail("instruction length given in a version 1 shader");
    // Lookup uses opcode, control and version together, so texld, texldp and texldb, or tex in ps
    // 1.1-1.3 against texld in ps 1.4, resolve to different table entries.
    const OpInfo* op = FindOp(opcode, control, version.bit);
    if (!op) return Fail("instruction " + Hex(t) + " is not available in " + version.Name());
    // The ps 1.4 phase marker must be the bare opcode, which is how EncodeInstruction writes it.
    if (opcode == Opcode::Phase && t != static_cast<uint32_t>(Opcode::Phase))
        return Fail("phase token with extra bits " + Hex(t));

    // Parameter tokens consumed from here on are compared with the encoded length at the end.
    size_t start = pos;
    std::string why;
    if (op->kind == OpKind::Dcl || op->kind == OpKind::Def) {
        if (coissue) return Fail("co-issued dcl or def");
    }
    if (op->kind == OpKind::Dcl) {
        uint32_t d = 0;
        Declaration dcl;
        if (!Next(d)) return false;
        // The declaration token may hold only the parameter bit and the usage, usage index and
        // texture type fields.
        if (!(d & tok::kParamBit) ||
            (d & ~(tok::kParamBit | tok::kUsageMask | tok::kUsageIndexMask | tok::kTextureTypeMask)))
            return Fail("bad declaration token " + Hex(d));
        if (!ReadDst(dcl.reg)) return false;
        dcl.usage = static_cast<DeclUsage>(d & tok::kUsageMask);
        dcl.usageIndex = (d & tok::kUsageIndexMask) >> tok::kUsageIndexShift;
        dcl.textureType = static_cast<TextureType>((d & tok::kTextureTypeMask) >> tok::kTextureTypeShift);
        why = rules->Declare(dcl);
        if (why.empty()) out.declarations.push_back(dcl);
    } else if (op->kind == OpKind::Def) {
        DstParam dst;
        if (!ReadDst(dst)) return false;
        RegType expected = opcode == Opcode::DefB   ? RegType::ConstBool
                           : opcode == Opcode::DefI ? RegType::ConstInt
                                                    : RegType::Const;
        // def, defi and defb must write a whole register of the type matching the opcode, with no
        // modifiers, as EncodeConstant produces them.
        if (dst.type != expected || dst.writeMask != 0xF || dst.saturate || dst.partialPrecision || dst.centroid ||
            dst.shift)
            return Fail(std::string(op->name) + " writes a whole constant register of its own type");
        ConstantDef def;
        def.type = dst.type;
        def.index = dst.index;
        // defb carries a single value token; def and defi carry four.
        for (int i = 0; i < (opcode == Opcode::DefB ? 1 : 4); ++i)
            if (!Next(def.value[i])) return false;
        why = rules->Constant(def);
        if (why.empty()) out.constants.push_back(def);
    } else {
        shaderasm::Instruction ins;
        ins.opcode = opcode;
        ins.control = control;
        ins.coissue = coissue;
        ins.hasDst = op->dst;
        if (op->dst && !ReadDst(ins.dst)) return false;
        // The operand count comes from the table entry; an extra operand token is then read as the
        // next instruction token and fails on its parameter bit.
        ins.src.resize(op->numSrc);
        for (SrcParam& s : ins.src)
            if (!ReadSrc(s)) return false;
        why = rules->Check(*op, ins);
        if (why.empty()) out.instructions.push_back(std::move(ins));
    }
    // Rule failures are reported only after all of the instruction's tokens have been read, and
    // the rejected item is not added to out.
    if (!why.empty()) return Fail(why);
    // Example: a version 2 mov with a destination and one plain source consumes two parameter
    // tokens, so its length field must be 2.
    if (version.major >= 2 && ((t & tok::kLengthMask) >> tok::kLengthShift) != pos - start)
        return Fail("instruction length " + std::to_string((t & tok::kLengthMask) >> tok::kLengthShift) +
                    " does not match its " + std::to_string(pos - start) + " parameter tokens");
    return true;
}

HRESULT CDecoder::Run(Program& out, std::string* errorOut) {
    // out is reset first, so after a failure it holds only what decoded before the error.
    out = Program{};
    if (!tokens || count == 0) {
        Fail("no tokens");
    } else if (!VersionFromToken(tokens[0], version)) {
        Fail("unsupported version token " + Hex(tokens[0]));
    } else {
        out.pixel = version.pixel;
        out.major = version.major;
        out.minor = version.minor;
        CRules checks(version);
        rules = &checks;
        // Token 0 is the version token; instructions start at index 1.
        pos = 1;
        bool ended = false;
        while (error.empty()) {
            failAt = pos;
            if (pos >= count) {
                Fail("missing end token");
                break;
            }
            uint32_t t = tokens[pos++];
            if (t == kEndToken) {
                ended = true;
                break;
            }
            // A comment is the comment opcode without the parameter bit; its size field counts the
            // tokens that follow it, which are skipped unread.
            if ((t & tok::kOpcodeMask) == static_cast<uint32_t>(Opcode::Comment) && !(t & tok::kParamBit)) {
                size_t size = (t & tok::kCommentSizeMask) >> tok::kCommentSizeShift;
                // pos never exceeds count here, so count - pos cannot wrap, and comparing this way
                // avoids overflow in pos + size.
                if (size > count - pos)
                    Fail("comment runs past the end of the stream");
                else
                    pos += size;
                continue;
            }
            Instruction(t, out);
        }
        // Block nesting is checked only when the end token was reached without an earlier error.
        if (ended) {
            failAt = pos;
            std::string why = checks.Finish();
            if (!why.empty()) Fail(why);
        }
        // pos has already moved past the end token, so the count includes both the version token
        // and the end token.
        out.tokenCount = pos;
    }
    if (!error.empty()) {
        if (errorOut) *errorOut = error;
        return E_FAIL;
    }
    return S_OK;
}

// ---- text form ----

std::string MaskText(uint8_t mask) {
    // A full mask prints nothing; 0x7 prints ".xyz" and 0x8 prints ".w".
    if (mask == 0xF) return {};
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) s += "xyzw"[i];
    return s;
}

std::string SwizzleText(uint8_t swizzle) {
    if (swizzle == tok::kSwizzleIdentity) return {};
    std::string s;
    // Trailing repeats are dropped, e.g. the swizzle x, y, z, z prints as .xyz and w, w, w, w as
    // .w; the identity swizzle prints nothing.
    for (int i = 0; i < 4; ++i) s += "xyzw"[(swizzle >> (2 * i)) & 3];
    while (s.size() > 1 && s[s.size() - 1] == s[s.size() - 2]) s.pop_back();
    return "." + s;
}

std::string DstText(const DstParam& d, bool pixel) {
    return RegisterName(d.type, d.index, pixel) + MaskText(d.writeMask);
}

std::string SrcText(const SrcParam& s, bool pixel) {
    std::string prefix, suffix;
    switch (s.modifier) {
    case SrcMod::Neg: prefix = "-"; break;
    case SrcMod::Bias: suffix = "_bias"; break;
    case SrcMod::BiasNeg:
        prefix = "-";
        suffix = "_bias";
        break;
    case SrcMod::Sign: suffix = "_bx2"; break;
    case SrcMod::SignNeg:
        prefix = "-";
        suffix = "_bx2";
        break;
    case SrcMod::Comp: prefix = "1-"; break;
    case SrcMod::X2: suffix = "_x2"; break;
    case SrcMod::X2Neg:
        prefix = "-";
        suffix = "_x2";
        break;
    case SrcMod::Dz: suffix = "_dz"; break;
    case SrcMod::Dw: suffix = "_dw"; break;
    case SrcMod::Abs: suffix = "_abs"; break;
    case SrcMod::AbsNeg:
        prefix = "-";
        suffix = "_abs";
        break;
    default: break;
    }
    std::string reg;
    if (s.relative) {
        std::string addr = RegisterName(s.address.type, s.address.index, pixel);
        if (s.address.type == RegType::Addr) addr += std::string(".") + "xyzw"[s.address.component & 3];
        // Relative sources print as the register letter with a bracketed index, e.g. c[a0.x + 5];
        // an aL index gets no component.
        reg = RegisterName(s.type, 0, pixel).substr(0, 1) + "[" + addr;
        if (s.index) reg += " + " + std::to_string(s.index);
        reg += "]";
    } else {
        reg = RegisterName(s.type, s.index, pixel);
    }
    return prefix + reg + suffix + SwizzleText(s.swizzle);
}

// std::to_chars without a precision gives the shortest text that reads back to the same float, so
// def values survive a round trip.
std::string FloatText(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

const char* UsageName(DeclUsage usage) {
    static const char* const names[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                        "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                        "color",    "fog",         "depth",        "sample"};
    auto i = static_cast<size_t>(usage);
    // Usage values past the end of the table print as "usage?".
    return i < std::size(names) ? names[i] : "usage?";
}

std::string ModifierSuffix(const DstParam& d) {
    std::string s;
    static const char* const shifts[] = {"_d8", "_d4", "_d2", "", "_x2", "_x4", "_x8"};
    // A shift of -1 selects "_d2" and 2 selects "_x4"; values outside -3..3 print no shift.
    if (d.shift >= -3 && d.shift <= 3) s += shifts[d.shift + 3];
    if (d.saturate) s += "_sat";
    if (d.partialPrecision) s += "_pp";
    if (d.centroid) s += "_centroid";
    return s;
}

}  // namespace

HRESULT DecodeShader(const uint32_t* tokens, size_t maxTokens, Program& out, std::string* error) {
    return CDecoder(tokens, maxTokens).Run(out, error);
}

std::string VersionName(bool pixel, uint32_t major, uint32_t minor) {
    return std::string(pixel ? "ps_" : "vs_") + std::to_string(major) + "_" + std::to_string(minor);
}

const char* InstructionName(const Program& program, const Instruction& instruction) {
    Version v;
    // Returns "?" when the program's version or its opcode and control pair has no table entry.
    if (!MakeVersion(program.pixel, program.major, program.minor, v)) return "?";
    const OpInfo* op = FindOp(instruction.opcode, instruction.control, v.bit);
    return op ? op->name : "?";
}

std::string DisassembleShader(const Program& p) {
    std::string out = VersionName(p.pixel, p.major, p.minor) + "\n";
    for (const ConstantDef& c : p.constants) {
        std::string reg = RegisterName(c.type, c.index, p.pixel);
        if (c.type == RegType::ConstBool) {
            out += "defb " + reg + ", " + (c.Bool() ? "true" : "false") + "\n";
            continue;
        }
        // defi prints its values as signed integers, def as floats taken from the raw bits.
        out += (c.type == RegType::ConstInt ? "defi " : "def ") + reg;
        for (int i = 0; i < 4; ++i)
            out += ", " + (c.type == RegType::ConstInt ? std::to_string(c.Int(i)) : FloatText(c.value[i]));
        out += "\n";
    }
    for (const Declaration& d : p.declarations) {
        out += "dcl";
        // Vertex declarations print the usage with any non-zero usage index appended, e.g.
        // dcl_texcoord1; pixel declarations print only a sampler's texture type.
        if (!p.pixel) {
            out += std::string("_") + UsageName(d.usage);
            if (d.usageIndex) out += std::to_string(d.usageIndex);
        } else if (d.textureType == TextureType::Tex2D) {
            out += "_2d";
        } else if (d.textureType == TextureType::Cube) {
            out += "_cube";
        } else if (d.textureType == TextureType::Volume) {
            out += "_volume";
        }
        out += ModifierSuffix(d.reg) + " " + DstText(d.reg, p.pixel) + "\n";
    }
    for (const Instruction& ins : p.instructions) {
        // Co-issued instructions get a leading "+", and result modifiers follow the name, e.g.
        // mul_x2_sat.
        std::string line = ins.coissue ? "+" : "";
        line += InstructionName(p, ins);
        if (ins.hasDst) line += ModifierSuffix(ins.dst);
        const char* sep = " ";
        if (ins.hasDst) {
            line += sep + DstText(ins.dst, p.pixel);
            sep = ", ";
        }
        for (const SrcParam& s : ins.src) {
            line += sep + SrcText(s, p.pixel);
            sep = ", ";
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace shaderasm
