/*
 * Assembles shader assembly text into a vector of 32-bit tokens. Run strips comments and passes
 * each non-empty line to Statement, which requires a version line first: that line creates the
 * CRules object and writes the version token. Each later line becomes an instruction, a dcl or a
 * def, parsed through Register, Dst and Src, checked by the rules and then encoded onto tokens.
 * Errors accumulate as file(line) messages; any error makes the result E_FAIL with that text,
 * otherwise the tokens end with kEndToken.
 */
#include "platform/shaderasm/ShaderAssembler.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/shaderasm/ShaderRules.h"

namespace shaderasm {

using namespace detail;

namespace {

// Error writes this many messages and then a single 'too many errors' line; Statement stops the
// run once the count exceeds it.
constexpr int kMaxErrors = 50;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
// The cast to unsigned char keeps bytes above 127 from reaching std::isalpha as negative values.
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keeps empty pieces and always returns at least one: "dcl__2d" gives "dcl", "", "2d". The pieces
// view into s, so s must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Skips one leading '+', which std::from_chars refuses, and succeeds only when the whole text is
// read and the value fits T, so "12a" and "" both fail.
template <class T>
bool ParseNumber(std::string_view s, T& value) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Component letters of a write mask or swizzle: xyzw or rgba, not mixed.
bool ComponentIndices(std::string_view letters, std::vector<int>& out) {
    // A set matches only if every letter is in it, so "xyg" fails both; repeats are kept ("xx"
    // gives 0, 0), and one to four letters are allowed.
    const std::string lower = Lower(letters);
    const char* sets[] = {"xyzw", "rgba"};
    for (const char* set : sets) {
        out.clear();
        for (char c : lower) {
            const char* p = std::strchr(set, c);
            if (!c || !p) break;
            out.push_back(static_cast<int>(p - set));
        }
        if (out.size() == lower.size()) return !out.empty() && out.size() <= 4;
    }
    return false;
}

struct UsageName {
    const char* name;
    DeclUsage usage;
};
// Dcl compares the letters of a suffix with these names exactly, so dcl_positiont selects
// PositionT rather than Position.
constexpr UsageName kUsages[] = {
    {"position", DeclUsage::Position},
    {"blendweight", DeclUsage::BlendWeight},
    {"blendindices", DeclUsage::BlendIndices},
    {"normal", DeclUsage::Normal},
    {"psize", DeclUsage::PSize},
    {"texcoord", DeclUsage::TexCoord},
    {"tangent", DeclUsage::Tangent},
    {"binormal", DeclUsage::Binormal},
    {"tessfactor", DeclUsage::TessFactor},
    {"positiont", DeclUsage::PositionT},
    {"color", DeclUsage::Color},
    {"fog", DeclUsage::Fog},
    {"depth", DeclUsage::Depth},
    {"sample", DeclUsage::Sample},
};

// Instruction suffixes gathered by InstructionModifier; shift is a signed exponent, _x4 giving 2
// and _d2 giving -1, and haveShift catches a second shift suffix.
struct Modifiers {
    int shift = 0;
    bool haveShift = false;
    bool saturate = false;
    bool partialPrecision = false;
    bool centroid = false;
    bool Any() const { return haveShift || saturate || partialPrecision || centroid; }
};

// Holds the state of one assembly; Run resets only line, so each object assembles one source.
class CAssembler {
public:
    explicit CAssembler(std::string_view file) : file(file) {}

    AssembleResult Run(std::string_view source);

private:
    bool Error(const std::string& text);
    void Statement(std::string_view text);
    bool Version(std::string_view text, bool report);
    bool InstructionModifier(std::string_view part, Modifiers& mods);
    bool Operands(std::string_view text, std::vector<std::string_view>& out);
    bool Register(std::string_view& s, RegType& type, uint32_t& index, bool& relative, RelativeAddress& address);
    bool RelativeIndex(std::string_view inner, uint32_t& offset, RelativeAddress& address, bool& haveAddress);
    bool Dst(std::string_view text, DstParam& dst);
    bool Src(std::string_view text, SrcParam& src);
    bool Dcl(const std::vector<std::string_view>& parts, std::string_view operands);
    bool Def(const OpInfo& op, const std::vector<std::string_view>& operands);
    bool Check(const std::string& why) { return why.empty() || Error(why); }

    std::string file;
    size_t line = 0;
    std::string errors;
    int errorCount = 0;
    // Set when the version line is missing or bad, or errors pass the cap; no more lines are read
    // and Run skips its final checks.
    bool stop = false;
    bool haveVersion = false;
    detail::Version version;
    // Built from the version line and empty before it; Statement only reaches code that uses it
    // after haveVersion is set.
    std::optional<CRules> rules;
    // Version token first, then the tokens of each accepted statement in source order.
    std::vector<uint32_t> tokens;
};

// Always returns false so callers can write return Error(...). Messages past the cap are counted
// but not written, and the count alone decides failure in Run.
bool CAssembler::Error(const std::string& text) {
    if (errorCount < kMaxErrors)
        errors += file + "(" + std::to_string(line) + "): error: " + text + "\n";
    else if (errorCount == kMaxErrors)
        errors += file + "(" + std::to_string(line) + "): error: too many errors\n";
    ++errorCount;
    return false;
}

AssembleResult CAssembler::Run(std::string_view source) {
    bool inBlock = false;
    size_t lineStart = 0;
    line = 0;
    while ((lineStart < source.size() || lineStart == 0) && !stop) {
        size_t end = source.find('\n', lineStart);
        if (end == std::string_view::npos) end = source.size();
        std::string_view raw = source.substr(lineStart, end - lineStart);
        ++line;
        // Comments: // and ; to the end of the line, /* ... */ anywhere.
        std::string text;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (inBlock) {
                if (raw.compare(i, 2, "*/") == 0) {
                    inBlock = false;
                    ++i;
                }
                continue;
            }
            // ';' and '//' end the line only outside a block comment.
            if (raw[i] == ';' || raw.compare(i, 2, "//") == 0) break;
            if (raw.compare(i, 2, "/*") == 0) {
                inBlock = true;
                ++i;
                text += ' ';
                continue;
            }
            text += raw[i] == '\0' ? ' ' : raw[i];
        }
        std::string_view statement = Trim(text);
        if (!statement.empty()) Statement(statement);
        lineStart = end + 1;
    }
    // The end checks run only without an early stop; rules->Finish is consulted only when a
    // version line exists and no comment is left open.
    if (!stop) {
        if (!haveVersion)
            Error("missing version line (such as ps_2_0 or vs_1_1)");
        else if (inBlock)
            Error("comment not closed");
        else
            Check(rules->Finish());
    }

    AssembleResult result;
    if (errorCount) {
        result.result = E_FAIL;
        result.errors = std::move(errors);
    } else {
        tokens.push_back(kEndToken);
        result.result = S_OK;
        result.tokens = std::move(tokens);
    }
    return result;
}

// Accepts exactly six characters in any case: ps or vs, '_' or '.', a digit, the same separator,
// and one last character; "ps_2_x" passes with minor 99 for MakeVersion to judge. With report
// false only the shape is tested.
bool CAssembler::Version(std::string_view text, bool report) {
    std::string v = Lower(text);
    bool pixel;
    if (v.rfind("ps", 0) == 0)
        pixel = true;
    else if (v.rfind("vs", 0) == 0)
        pixel = false;
    else
        return false;
    // ps_1_1 or ps.1.1
    if (v.size() != 6 || (v[2] != '_' && v[2] != '.') || v[4] != v[2] || !IsDigit(v[3])) return false;
    if (!report) return true;
    uint32_t major = static_cast<uint32_t>(v[3] - '0');
    uint32_t minor = IsDigit(v[5]) ? static_cast<uint32_t>(v[5] - '0') : 99;
    if (!MakeVersion(pixel, major, minor, version))
        return Error("unsupported shader version '" + std::string(text) + "'");
    return true;
}

void CAssembler::Statement(std::string_view text) {
    // Stopping waits until the count exceeds kMaxErrors, after Error has written the 'too many
    // errors' line.
    if (errorCount > kMaxErrors) {
        stop = true;
        return;
    }
    if (text.front() == '#') {
        Error("preprocessor directives are not supported");
        return;
    }
    bool coissue = false;
    // A leading '+' marks co-issue; dcl, def and ops refused at the modifier check below reject
    // it.
    if (text.front() == '+') {
        coissue = true;
        text = Trim(text.substr(1));
    }
    size_t space = 0;
    while (space < text.size() && !IsSpace(text[space])) ++space;
    std::string_view mnemonic = text.substr(0, space);
    std::string_view rest = Trim(text.substr(space));

    if (!haveVersion) {
        // Until a version line is seen, any other statement ends the run, since the rules and
        // version used by everything below do not exist yet.
        if (coissue || !Version(mnemonic, false) || !rest.empty()) {
            Error("missing version line (such as ps_2_0 or vs_1_1)");
            stop = true;
            return;
        }
        // A well-shaped but unsupported version was already reported by Version and also ends the
        // run.
        if (!Version(mnemonic, true)) {
            stop = true;
            return;
        }
        haveVersion = true;
        rules.emplace(version);
        tokens.push_back(version.Token());
        return;
    }
    if (Version(mnemonic, false)) {
        Error("version given twice");
        return;
    }

    // The lowered mnemonic splits on '_' into instruction and suffixes: "MUL_SAT_X2" gives "mul",
    // "sat", "x2". The parts view into name.
    std::string name = Lower(mnemonic);
    std::vector<std::string_view> parts = Split(name, '_');
    std::string base(parts[0]);
    // dcl is handled apart because its suffixes name usages and texture types rather than
    // instruction modifiers.
    if (base == "dcl") {
        if (coissue)
            Error("dcl cannot be co-issued");
        else
            Dcl(parts, rest);
        return;
    }

    const OpInfo* op = FindOp(base, version.bit);
    // When FindOp finds nothing for this version, IsOpName chooses between the 'not available' and
    // 'unknown' messages.
    if (!op) {
        if (IsOpName(base))
            Error("instruction '" + base + "' is not available in " + version.Name());
        else
            Error("unknown instruction '" + std::string(mnemonic) + "'");
        return;
    }
    Modifiers mods;
    for (size_t i = 1; i < parts.size(); ++i)
        if (!InstructionModifier(parts[i], mods)) return;

    std::vector<std::string_view> operands;
    if (!Operands(rest, operands)) return;
    // Modifiers are stored on the destination, so ops without one, and Def and Phase ops, refuse
    // them and co-issue alike.
    if ((op->kind == OpKind::Def || op->kind == OpKind::Phase || !op->dst) && (mods.Any() || coissue)) {
        Error("'" + base + "' takes no instruction modifier or co-issue");
        return;
    }
    // def variants are routed before the count check because their operand count depends on the
    // opcode.
    if (op->kind == OpKind::Def) {
        Def(*op, operands);
        return;
    }
    // One destination if the op has one, plus numSrc: an op with a destination and two sources
    // expects 3 operands.
    size_t expected = (op->dst ? 1 : 0) + op->numSrc;
    if (operands.size() != expected) {
        Error("'" + base + "' takes " + std::to_string(expected) + " operand" + (expected == 1 ? "" : "s") +
              ", found " + std::to_string(operands.size()));
        return;
    }

    Instruction ins;
    ins.opcode = op->opcode;
    ins.control = op->control;
    ins.coissue = coissue;
    ins.hasDst = op->dst;
    size_t next = 0;
    // Dst parses only the register and mask, so the statement's modifiers are copied onto it
    // afterwards.
    if (op->dst) {
        if (!Dst(operands[next++], ins.dst)) return;
        ins.dst.shift = static_cast<int8_t>(mods.shift);
        ins.dst.saturate = mods.saturate;
        ins.dst.partialPrecision = mods.partialPrecision;
        ins.dst.centroid = mods.centroid;
    }
    ins.src.resize(op->numSrc);
    for (SrcParam& s : ins.src)
        if (!Src(operands[next++], s)) return;
    if (Check(rules->Check(*op, ins))) EncodeInstruction(ins, version, tokens);
}

// Shift suffixes map to signed exponents and only one is allowed; _sat, _pp and _centroid just set
// flags, so repeating them is harmless.
bool CAssembler::InstructionModifier(std::string_view part, Modifiers& mods) {
    static const std::pair<const char*, int> shifts[] = {{"x2", 1},  {"x4", 2},  {"x8", 3},
                                                         {"d2", -1}, {"d4", -2}, {"d8", -3}};
    for (const auto& [text, shift] : shifts) {
        if (part == text) {
            if (mods.haveShift) return Error("more than one shift modifier");
            mods.haveShift = true;
            mods.shift = shift;
            return true;
        }
    }
    if (part == "sat")
        mods.saturate = true;
    else if (part == "pp")
        mods.partialPrecision = true;
    else if (part == "centroid")
        mods.centroid = true;
    else
        return Error("unknown instruction modifier '_" + std::string(part) + "'");
    return true;
}

// Splits on commas outside brackets only. Empty text gives no operands, while an empty piece, as
// in "r0,,r1" or a trailing comma, is an error.
bool CAssembler::Operands(std::string_view text, std::vector<std::string_view>& out) {
    out.clear();
    if (text.empty()) return true;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '[')
            ++depth;
        else if (i < text.size() && text[i] == ']')
            --depth;
        if (i == text.size() || (text[i] == ',' && depth == 0)) {
            std::string_view op = Trim(text.substr(start, i - start));
            if (op.empty()) return Error("empty operand");
            out.push_back(op);
            start = i + 1;
        }
    }
    return true;
}

// Reads a register name (r0, c[a0.x + 4], oPos, aL ...) from the front of s.
bool CAssembler::Register(std::string_view& s, RegType& type, uint32_t& index, bool& relative,
                          RelativeAddress& address) {
    // The leading letters are the name and the digits after them the number; both leave s even on
    // failure, and any brackets, mask or swizzle stay for the caller.
    size_t n = 0;
    while (n < s.size() && IsAlpha(s[n])) ++n;
    size_t d = n;
    while (d < s.size() && IsDigit(s[d])) ++d;
    std::string name = Lower(s.substr(0, n));
    std::string_view digits = s.substr(n, d - n);
    std::string shown(s.substr(0, d));
    s.remove_prefix(d);

    struct Named {
        const char* name;
        RegType type;
        int fixedIndex;  // -1: numbered
        int pixel;       // 1 pixel only, 0 vertex only, -1 both
    };
    // fixedIndex >= 0 marks a register written without a number, such as oFog as RastOut 1; pixel
    // limits a name to one shader kind.
    static const Named names[] = {
        {"r", RegType::Temp, -1, -1},     {"v", RegType::Input, -1, -1},       {"c", RegType::Const, -1, -1},
        {"t", RegType::Texture, -1, 1},   {"s", RegType::Sampler, -1, 1},      {"a", RegType::Addr, -1, 0},
        {"b", RegType::ConstBool, -1, 0}, {"i", RegType::ConstInt, -1, 0},     {"l", RegType::Label, -1, 0},
        {"al", RegType::Loop, 0, 0},      {"opos", RegType::RastOut, 0, 0},    {"ofog", RegType::RastOut, 1, 0},
        {"opts", RegType::RastOut, 2, 0}, {"od", RegType::AttrOut, -1, 0},     {"ot", RegType::TexCrdOut, -1, 0},
        {"oc", RegType::ColorOut, -1, 1}, {"odepth", RegType::DepthOut, 0, 1},
    };
    const Named* found = nullptr;
    for (const Named& r : names)
        if (name == r.name && (r.pixel < 0 || r.pixel == (version.pixel ? 1 : 0))) found = &r;
    if (!found || name.empty()) return Error("unknown register '" + shown + "'");
    type = found->type;
    relative = false;
    // Registers with a fixed index refuse digits; a following '[' is left in s for the caller to
    // reject.
    if (found->fixedIndex >= 0) {
        if (!digits.empty()) return Error("unknown register '" + shown + "'");
        index = static_cast<uint32_t>(found->fixedIndex);
        return true;
    }
    index = 0;
    bool haveIndex = !digits.empty();
    if (haveIndex && (!ParseNumber(digits, index) || index > tok::kRegNumMask))
        return Error("register number too large in '" + shown + "'");
    // Bracket constants add to the number and an address register makes it relative: c2[a0.x + 1]
    // gives index 3, relative. The sum is checked again.
    if (!s.empty() && s.front() == '[') {
        size_t close = s.find(']');
        if (close == std::string_view::npos) return Error("missing ']' in '" + shown + std::string(s) + "'");
        uint32_t offset = 0;
        bool haveAddress = false;
        if (!RelativeIndex(s.substr(1, close - 1), offset, address, haveAddress)) return false;
        s.remove_prefix(close + 1);
        index += offset;
        relative = haveAddress;
        if (index > tok::kRegNumMask) return Error("register number too large in '" + shown + "'");
        return true;
    }
    if (!haveIndex) return Error("register '" + shown + "' needs a number");
    return true;
}

// Each '+'-separated term is a decimal constant, summed into offset, or the only address register:
// aL, a0, or a0 with one component. Bare a0 takes component 0, as a0.x.
bool CAssembler::RelativeIndex(std::string_view inner, uint32_t& offset, RelativeAddress& address, bool& haveAddress) {
    for (std::string_view term : Split(inner, '+')) {
        term = Trim(term);
        if (term.empty()) return Error("bad relative address '[" + std::string(inner) + "]'");
        if (IsDigit(term.front())) {
            uint32_t n;
            if (!ParseNumber(term, n) || n > tok::kRegNumMask)
                return Error("bad constant offset '" + std::string(term) + "'");
            offset += n;
            continue;
        }
        std::string t = Lower(term);
        std::vector<int> comps;
        RelativeAddress a;
        if (t == "al") {
            a = RelativeAddress{RegType::Loop, 0, 0};
        } else if (t.rfind("a0", 0) == 0 &&
                   (t.size() == 2 || (t[2] == '.' && ComponentIndices(t.substr(3), comps) && comps.size() == 1))) {
            a = RelativeAddress{RegType::Addr, 0, static_cast<uint8_t>(comps.empty() ? 0 : comps[0])};
        } else {
            return Error("bad relative address '[" + std::string(inner) + "]'");
        }
        if (haveAddress) return Error("more than one address register in '[" + std::string(inner) + "]'");
        address = a;
        haveAddress = true;
    }
    return true;
}

bool CAssembler::Dst(std::string_view text, DstParam& dst) {
    std::string_view s = text;
    // A leading '-' or '1' would be a source modifier, which a destination cannot have.
    if (!s.empty() && (s.front() == '-' || s.front() == '1'))
        return Error("destination '" + std::string(text) + "' takes no source modifier");
    bool relative;
    RelativeAddress address;
    if (!Register(s, dst.type, dst.index, relative, address)) return false;
    if (relative) return Error("relative addressing is not allowed on a destination");
    dst.writeMask = 0xF;
    if (!s.empty() && s.front() == '.') {
        std::vector<int> comps;
        if (!ComponentIndices(s.substr(1), comps)) return Error("bad write mask '" + std::string(s) + "'");
        uint8_t mask = 0;
        // Mask letters must rise strictly: .xz gives 1 | 4 = 5, while .zx and .xx are refused.
        for (size_t i = 0; i < comps.size(); ++i) {
            if (i > 0 && comps[i] <= comps[i - 1])
                return Error("write mask components out of order in '" + std::string(s) + "'");
            mask |= static_cast<uint8_t>(1 << comps[i]);
        }
        dst.writeMask = mask;
        s = {};
    }
    if (!s.empty()) return Error("unexpected '" + std::string(s) + "' after destination register");
    return true;
}

bool CAssembler::Src(std::string_view text, SrcParam& src) {
    std::string_view s = text;
    bool negate = false, complement = false;
    if (!s.empty() && s.front() == '-') {
        negate = true;
        s = Trim(s.substr(1));
    }
    // "1-" marks the complement modifier and may follow a '-', which the suffix table later
    // refuses as a combination.
    if (!s.empty() && s.front() == '1') {
        std::string_view after = Trim(s.substr(1));
        if (after.empty() || after.front() != '-') return Error("bad source operand '" + std::string(text) + "'");
        complement = true;
        s = Trim(after.substr(1));
    }
    if (!Register(s, src.type, src.index, src.relative, src.address)) return false;

    std::string suffix;
    bool haveSwizzle = false;
    src.swizzle = tok::kSwizzleIdentity;
    // After the register, one '_suffix' and one '.swizzle' may follow in either order; a second of
    // either is unexpected.
    while (!s.empty()) {
        char lead = s.front();
        size_t n = 1;
        while (n < s.size() && (IsAlpha(s[n]) || IsDigit(s[n]))) ++n;
        std::string word = Lower(s.substr(1, n - 1));
        if (lead == '_' && suffix.empty() && !word.empty()) {
            suffix = word;
        } else if (lead == '.' && !haveSwizzle) {
            std::vector<int> comps;
            if (!ComponentIndices(word, comps)) return Error("bad swizzle '." + word + "'");
            uint8_t swz = 0;
            // Each of four slots takes two bits and a short swizzle repeats its last letter: .xy
            // becomes x, y, y, y, so 0 | 1<<2 | 1<<4 | 1<<6 = 0x54.
            for (int i = 0; i < 4; ++i)
                swz |= static_cast<uint8_t>(comps[std::min<size_t>(i, comps.size() - 1)] << (2 * i));
            src.swizzle = swz;
            haveSwizzle = true;
        } else {
            return Error("unexpected '" + std::string(s) + "' in source operand '" + std::string(text) + "'");
        }
        s.remove_prefix(n);
    }

    static const struct {
        const char* name;
        SrcMod plain;
        SrcMod negated;
    } suffixes[] = {
        {"", SrcMod::None, SrcMod::Neg},        {"bias", SrcMod::Bias, SrcMod::BiasNeg},
        {"bx2", SrcMod::Sign, SrcMod::SignNeg}, {"x2", SrcMod::X2, SrcMod::X2Neg},
        {"abs", SrcMod::Abs, SrcMod::AbsNeg},   {"dz", SrcMod::Dz, SrcMod::None},
        {"db", SrcMod::Dz, SrcMod::None},       {"dw", SrcMod::Dw, SrcMod::None},
        {"da", SrcMod::Dw, SrcMod::None},
    };
    // An empty suffix means no modifier; _dz and _db share one code, as do _dw and _da, and these
    // refuse negation. 1- allows neither negation nor a suffix.
    for (const auto& entry : suffixes) {
        if (suffix != entry.name) continue;
        if (complement) {
            if (negate || !suffix.empty()) return Error("1- cannot be combined with another source modifier");
            src.modifier = SrcMod::Comp;
        } else if (negate) {
            if (entry.negated == SrcMod::None) return Error("_" + suffix + " cannot be negated");
            src.modifier = entry.negated;
        } else {
            src.modifier = entry.plain;
        }
        return true;
    }
    return Error("unknown source modifier '_" + suffix + "'");
}

bool CAssembler::Dcl(const std::vector<std::string_view>& parts, std::string_view operandText) {
    if (!FindOp("dcl", version.bit)) return Error("instruction 'dcl' is not available in " + version.Name());
    Declaration dcl;
    bool haveUsage = false;
    // Suffixes may be one texture type, pp, centroid, or one usage with an optional index up to
    // 15, which only vertex shaders take: dcl_texcoord3 gives TexCoord with index 3.
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        if (p == "2d" || p == "cube" || p == "volume") {
            if (dcl.textureType != TextureType::Unknown) return Error("more than one texture type");
            dcl.textureType = p == "2d" ? TextureType::Tex2D : p == "cube" ? TextureType::Cube : TextureType::Volume;
            continue;
        }
        if (p == "pp") {
            dcl.reg.partialPrecision = true;
            continue;
        }
        if (p == "centroid") {
            dcl.reg.centroid = true;
            continue;
        }
        size_t n = 0;
        while (n < p.size() && IsAlpha(p[n])) ++n;
        std::string_view word = p.substr(0, n), digits = p.substr(n);
        bool known = false;
        for (const UsageName& u : kUsages) {
            if (word == u.name) {
                known = true;
                dcl.usage = u.usage;
            }
        }
        // An unlisted word and a second usage give the same message: dcl_texcoord1_normal fails on
        // normal.
        if (!known || haveUsage) return Error("unknown declaration '_" + std::string(p) + "'");
        if (version.pixel) return Error("pixel shader declarations take no usage");
        if (!digits.empty() && (!ParseNumber(digits, dcl.usageIndex) || dcl.usageIndex > 15))
            return Error("usage index out of range in '_" + std::string(p) + "'");
        haveUsage = true;
    }
    if (!version.pixel && !haveUsage)
        return Error("a vertex input dcl needs a usage (dcl_position, dcl_texcoord0 ...)");
    std::vector<std::string_view> operands;
    if (!Operands(operandText, operands)) return false;
    if (operands.size() != 1) return Error("'dcl' takes 1 operand, found " + std::to_string(operands.size()));
    bool pp = dcl.reg.partialPrecision, centroid = dcl.reg.centroid;
    if (!Dst(operands[0], dcl.reg)) return false;
    dcl.reg.partialPrecision = pp;
    dcl.reg.centroid = centroid;
    if (!Check(rules->Declare(dcl))) return false;
    EncodeDeclaration(dcl, version, tokens);
    return true;
}

// defb takes a register and one value, defi and def a register and four; the register type must
// match the op, with no write mask.
bool CAssembler::Def(const OpInfo& op, const std::vector<std::string_view>& operands) {
    size_t values = op.opcode == Opcode::DefB ? 1 : 4;
    if (operands.size() != 1 + values)
        return Error(std::string("'") + op.name + "' takes a register and " + std::to_string(values) + " value" +
                     (values == 1 ? "" : "s"));
    ConstantDef def;
    DstParam dst;
    if (!Dst(operands[0], dst)) return false;
    RegType expected = op.opcode == Opcode::DefB   ? RegType::ConstBool
                       : op.opcode == Opcode::DefI ? RegType::ConstInt
                                                   : RegType::Const;
    if (dst.type != expected)
        return Error(std::string("'") + op.name + "' defines " +
                     (expected == RegType::Const      ? "c#"
                      : expected == RegType::ConstInt ? "i#"
                                                      : "b#") +
                     " registers");
    if (dst.writeMask != 0xF) return Error(std::string("'") + op.name + "' takes no write mask");
    def.type = dst.type;
    def.index = dst.index;
    for (size_t i = 0; i < values; ++i) {
        std::string_view v = operands[1 + i];
        if (op.opcode == Opcode::DefB) {
            std::string b = Lower(v);
            if (b != "true" && b != "false") return Error("defb takes true or false, found '" + std::string(v) + "'");
            def.value[0] = b == "true" ? 1 : 0;
        } else if (op.opcode == Opcode::DefI) {
            int32_t n;
            if (!ParseNumber(v, n)) return Error("bad integer '" + std::string(v) + "'");
            // Integers are stored by bit pattern, so -1 becomes 0xFFFFFFFF.
            def.value[i] = static_cast<uint32_t>(n);
        } else {
            // A trailing f is dropped so 1.5f reads as 1.5, but not after a letter or alone, so
            // "inf" still parses as infinity.
            if (!v.empty() && (v.back() == 'f' || v.back() == 'F') && v.size() > 1 && !IsAlpha(v[v.size() - 2]))
                v.remove_suffix(1);
            float f;
            if (!ParseNumber(v, f)) return Error("bad number '" + std::string(operands[1 + i]) + "'");
            std::memcpy(&def.value[i], &f, sizeof f);
        }
    }
    if (!Check(rules->Constant(def))) return false;
    EncodeConstant(def, version, tokens);
    return true;
}

}  // namespace

// A fresh CAssembler per call is needed because Run does not reset its state; fileName prefixes
// every error message.
AssembleResult AssembleShader(std::string_view source, std::string_view fileName) {
    return CAssembler(fileName).Run(source);
}

}  // namespace shaderasm
