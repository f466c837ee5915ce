/*
 * Converts conversation text between UTF-16, Windows-1250 and UTF-8, and moves a conversation's
 * sentences to and from a plain text file. The Windows-1250 pair goes through iconv by way of
 * Convert, and the UTF-8 pair is encoded by hand. CConvTextExport walks the node graph, using each
 * node's mark field as scratch state, and writes an optional <DESC> line and then one "<id speaker
 * sex> sentence" line per node. ImportTexts parses those tags back and overwrites the description
 * and node sentences. Nodes() resets every mark first, so an export can run any number of times.
 */
#include "Game/conversation/ConvText.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Game/conversation/ConvGraph.h"
#include "framework/Checks.h"
#include "platform/files/ospath.h"

// ToCp1250 hands char16_t memory to iconv as raw bytes, and FromCp1250 copies iconv's bytes
// straight into char16_t, so both depend on little-endian layout.
static_assert(std::endian::native == std::endian::little, "16-bit texts are converted as UTF-16LE");

namespace {

// Converts with iconv; each input unit that has no form in the target (or is
// cut off) becomes the replacement.
std::string Convert(const char* to, const char* from, const char* in, size_t inBytes, size_t unit,
                    std::string_view replacement) {
    std::string out;
    // Empty input returns without opening iconv. If iconv cannot open this pair of encodings, the
    // result is empty.
    if (inBytes == 0) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char buffer[1024];
    char* src = const_cast<char*>(in);
    size_t left = inBytes;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        // iconv advances src, left, dst and room itself. Whatever it produced is appended before
        // the error check, so the text before a bad unit is kept.
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // E2BIG only means the 1024-byte buffer is full, and the loop goes round again with an
        // empty buffer. Any other failure, such as a bad unit or a sequence cut off at the end,
        // replaces one unit.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += replacement;
            // The min keeps a cut-off tail shorter than one unit from skipping past the end of the
            // input.
            const size_t skip = std::min(unit, left);
            src += skip;
            left -= skip;
            // Resets iconv's shift state after the skip, so the next unit starts fresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

constexpr char16_t kReplacement = 0xFFFD;

// Only these four characters count as space. No-break and other Unicode spaces are kept.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <class S>
S Collapse(const S& text) {
    S out;
    bool space = false;
    for (auto c : text) {
        // The cast goes through the unsigned type, so a Windows-1250 byte such as 0xA0 becomes 160
        // and not a negative number.
        if (IsSpace(static_cast<char32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(c)))) {
            // A pending space is set only after output exists and is written only before the next
            // non-space character, so leading and trailing space vanish. For example, "  a \n b  "
            // becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string ToCp1250(const std::u16string& text) {
    // A character beyond the first plane is one '?', not one per surrogate.
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a high surrogate (D800-DBFF) followed directly by a low one (DC00-DFFF) counts as a
        // pair and is replaced by one '?'.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        units += pair ? u'?' : text[i];
        i += pair ? 1 : 0;
    }
    // The unit is 2 because the input is char16_t, so a failing character is skipped whole. The
    // byte count is size * 2.
    return Convert("WINDOWS-1250", "UTF-16LE", reinterpret_cast<const char*>(units.data()), units.size() * 2, 2, "?");
}

std::u16string FromCp1250(const std::string& text) {
    // The replacement is '?' in UTF-16LE form: the byte '?' followed by a zero byte.
    static constexpr char question[2] = {'?', 0};
    const std::string bytes =
        Convert("UTF-16LE", "WINDOWS-1250", text.data(), text.size(), 1, std::string_view(question, 2));
    // Every output character of this conversion is two bytes, so size / 2 covers all of it.
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is combined into one code point. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate becomes U+FFFD.
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        // The number of bytes follows the range of the code point. For example, U+010D gives
        // 0xC0|(0x10D>>6) = 0xC4, then 0x80|0x0D = 0x8D.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        int extra;
        char32_t c;
        char32_t min;
        // The high bits of the lead byte give the count of continuation bytes and the smallest
        // code point that may use that length.
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, min = 0x10000;
        } else {
            out += kReplacement;
            continue;
        }
        int taken = 0;
        // The loop stops at a byte that is not a continuation byte without consuming it, so the
        // next character starts at that byte.
        while (taken < extra && p < end && (*p & 0xC0) == 0x80) {
            c = (c << 6) | (*p++ & 0x3F);
            ++taken;
        }
        // Rejects truncated, overlong, out-of-range and surrogate values. For example, C0 80
        // decodes to 0, which is below min 0x80, so it becomes U+FFFD.
        if (taken < extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += kReplacement;
        } else if (c >= 0x10000) {
            // A code point above the first plane is split into a high and low surrogate from its
            // upper and lower 10 bits.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string CollapseSpace(const std::u16string& text) { return Collapse(text); }
std::string CollapseSpace(const std::string& text) { return Collapse(text); }

// Export and import ----------------------------------------------------------

namespace {

// Marks used during export: 0 means not written, kPending means written but its answers are not
// yet expanded, and kDone means expanded.
constexpr int32_t kPending = 2;
constexpr int32_t kDone = 1;

// Sex 1 gives 'F', 2 gives 'I', and every other value gives 'M'.
char SexLetter(int32_t sex) { return sex == 1 ? 'F' : sex == 2 ? 'I' : 'M'; }

// The text of one language, or null when the text does not have it.
const std::u16string* TextIn(const TConvText& text, int language) {
    for (const auto& [lang, value] : text.Entries())
        if (lang == language) return &value;
    return nullptr;
}

bool EqualIn(const TConvText& a, const TConvText& b, int language) {
    const std::u16string* x = TextIn(a, language);
    const std::u16string* y = TextIn(b, language);
    // When the text is missing in both, they count as equal. When only one lacks it, they differ.
    if (!x || !y) return !x && !y;
    return *x == *y;
}

}  // namespace

// Writes the entries in export order: the start node's tree, then each node not
// written yet with its tree; the direct answers of a node come together.
class CConvTextExport {
public:
    // With another conversation, only nodes whose sentence differs from it in
    // that language are written.
    CConvTextExport(CConversation& graph, CConversation* other, int language)
        : graph(graph), other(other), language(language) {}

    void Description(const std::u16string& text) { out += "<DESC>" + ToCp1250(CollapseSpace(text)) + "\n"; }

    // After the start node's tree, every node still unmarked roots its own tree, so nodes the
    // start cannot reach are written too. Each node is written at most once because its mark is
    // set before Entry.
    void Nodes() {
        for (CConvNode& node : graph.nodes) node.mark = 0;
        if (CConvNode* start = graph.FindNode(graph.startNode)) Root(*start);
        for (CConvNode& node : graph.nodes)
            if (node.mark == 0) Root(node);
    }

    std::string out;

private:
    void Root(CConvNode& node) {
        node.mark = kDone;
        Entry(node);
        Subtree(node);
    }

    // The first pass writes every unmarked direct target, so siblings appear together. The second
    // pass descends into them. For example, with A->B, A->C and B->D, the order is A, B, C, D.
    void Subtree(CConvNode& node) {
        for (CConvTran& tran : node.transitions)
            if (tran.target && tran.target->mark == 0) {
                // Marking before writing stops a cycle, or a second path to the same node, from
                // writing it again.
                tran.target->mark = kPending;
                Entry(*tran.target);
            }
        for (CConvTran& tran : node.transitions)
            if (tran.target && tran.target->mark == kPending) {
                // Setting kDone before recursing keeps a deeper path back to this node from
                // expanding it twice.
                tran.target->mark = kDone;
                Subtree(*tran.target);
            }
    }

    void Entry(CConvNode& node) {
        // Dummy nodes are still marked and traversed, but they get no line.
        if (node.dummy || !Changed(node)) return;
        char tag[32];
        std::snprintf(tag, sizeof tag, "<%d ", static_cast<int>(node.id));
        out += tag;
        // The sentence text is taken from the current language, while Changed compares in the
        // exporter's language.
        out += ToCp1250(graph.GetSpeakerName(node.color));
        out += ' ';
        out += SexLetter(graph.GetSex(node.color));
        out += "> ";
        // Read without adding an entry for a language the node lacks.
        if (const std::u16string* text = TextIn(node.sentence, TConvText::GetCurrentLanguage()))
            out += ToCp1250(CollapseSpace(*text));
        out += '\n';
    }

    // A node counts as unchanged only if the other conversation has a node with the same id, the
    // same colour and an equal sentence in that language. A changed colour alone makes it changed.
    bool Changed(const CConvNode& node) const {
        if (!other) return true;
        for (const CConvNode& theirs : other->nodes)
            if (theirs.id == node.id && theirs.color == node.color && EqualIn(theirs.sentence, node.sentence, language))
                return false;
        return true;
    }

    CConversation& graph;
    CConversation* other;
    int language;
};

namespace {

// Files are written whole; one that cannot be written is left as it was.
void WriteText(const std::string& path, const std::string& text) { dvfiles::WriteFileReplacing(path, text); }

}  // namespace

// Without another conversation, every non-dummy node is written. The description is written only
// when the current language has non-empty text for it.
void CConversation::ExportTexts(const std::string& path) {
    CConvTextExport exporter(*this, nullptr, 0);
    if (const std::u16string* text = TextIn(description, TConvText::GetCurrentLanguage()); text && !text->empty())
        exporter.Description(*text);
    exporter.Nodes();
    WriteText(path, exporter.out);
}

// The path goes through Windows-1250, so path characters it lacks become '?'.
void CConversation::ExportTexts(const std::u16string& path) { ExportTexts(ToCp1250(path)); }

void CConversation::ExportChangedTexts(const std::string& path, CConversation& other, int language) {
    CConvTextExport exporter(*this, &other, language);
    // A description that differs is written even when the current language lacks it, as an empty
    // <DESC> line.
    if (!EqualIn(description, other.description, language)) {
        const std::u16string* text = TextIn(description, TConvText::GetCurrentLanguage());
        exporter.Description(text ? *text : std::u16string());
    }
    exporter.Nodes();
    WriteText(path, exporter.out);
}

void CConversation::ImportTexts(const std::string& path) {
    std::string text;
    // An unreadable file leaves the description and sentences unchanged.
    if (!dvfiles::ReadWholeFile(path, text)) return;
    if (!text.empty() && text.back() != '\n') text += '\n';
    // Checks the bounds, so a tag at the end of the text cannot read past it. Only space and tab
    // are skipped inside tags.
    auto blank = [&text](size_t at) { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
    // Any text before the first '<' is ignored.
    size_t pos = text.find('<');
    while (pos != std::string::npos) {
        DV_TCHECK(text[pos] == '<', "Tag must begin with '<'.");
        size_t p = pos + 1;
        while (blank(p)) ++p;
        const char first = p < text.size() ? text[p] : '\0';
        bool isDescription = false;
        int64_t id = 0;
        // A tag that starts with a letter must be DESC, with optional blanks and then '>'. For
        // example, "<DESCX>" fails the check.
        if (std::isalpha(static_cast<unsigned char>(first))) {
            DV_TCHECK_TEXT(CRuntimeError, text.compare(p, 4, "DESC") == 0, "strncmp(tag, \"DESC\", 4) == 0",
                           "Tag must be either numeric or <DESC>.");
            p += 4;
            while (blank(p)) ++p;
            DV_TCHECK_TEXT(CRuntimeError, p < text.size() && text[p] == '>', "tag[0] == '>'",
                           "Could not find closing '>' for <DESC> tag.");
            isDescription = true;
        } else {
            DV_TCHECK_TEXT(CRuntimeError, std::isdigit(static_cast<unsigned char>(first)) != 0, "isdigit(tag[0])",
                           "Expecting digit, but found '", std::string(1, first), "'.");
            while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
                // Clamping at 2^40 keeps a long run of digits from overflowing. The clamped value
                // is above INT32_MAX, so it is treated as no node.
                id = std::min<int64_t>(id * 10 + (text[p] - '0'), int64_t(1) << 40);
                ++p;
            }
            // For a numeric tag, everything after the digits up to '>' is skipped, including the
            // speaker name and sex letter. A newline before '>' fails the check.
            const size_t close = text.find_first_of(">\n", p);
            DV_TCHECK_TEXT(CRuntimeError, close != std::string::npos && text[close] == '>', "tag != NULL",
                           "Could not find closing '>' for a tag.");
            p = close;
        }
        // An entry runs from just after '>' to the next '<' or the end of the file, so a sentence
        // cannot contain '<'. Line breaks inside an entry collapse into single spaces.
        const size_t next = text.find('<', p + 1);
        const std::u16string entry =
            FromCp1250(CollapseSpace(text.substr(p + 1, next == std::string::npos ? std::string::npos : next - p - 1)));
        if (isDescription) {
            description = entry;
        } else {
            // Entries before a bad tag have already been applied when this check fails.
            CConvNode* node = id <= INT32_MAX ? FindNode(static_cast<int>(id)) : nullptr;
            DV_TCHECK_TEXT(CRuntimeError, node != nullptr, "pNode != NULL", "Node id tag <", id,
                           "> does not refer to an existing node.");
            node->sentence = entry;
        }
        pos = next;
    }
}

void CConversation::ImportTexts(const std::u16string& path) { ImportTexts(ToCp1250(path)); }

void CConversation::ClearOtherLanguages() {
    // Only node sentences are cleared. The description keeps all its languages.
    for (CConvNode& node : nodes) node.sentence.ClearOtherLanguages();
}
