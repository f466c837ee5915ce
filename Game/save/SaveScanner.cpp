/*
 * Splits save text into tokens, one per call to Next, and counts lines for error messages. Next
 * skips blanks and comments and dispatches on the first byte: names, braces, quoted texts, "%"
 * keywords, "#" references and numbers each have a reader that moves pos past the token and fills
 * it in. Numbers that start with a digit or point take a quick path. Those with an exponent, a
 * leading "-" or the NaN and infinity markers go through NumberOrName, which also decides whether
 * a "-" starts a number or a name. Type words and names the lookup finds as classes become
 * declaration tokens, and errors throw CSaveParseError with the current line.
 */
#include "Game/save/SaveScanner.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <utility>

namespace {

// Pairs a keyword's text with the token it yields.
struct TKeyword {
    std::string_view word;  // without its "%"
    ESaveToken token;
};

const TKeyword recordKeywords[] = {
    {"savegame", T_SAVEGAME},
    {"script", T_SCRIPT},
    {"inventory", T_INVENTORY},
    {"item", T_ITEM},
    {"character", T_CHARACTER},
    {"location", T_LOCATION},
    {"sound-channel", T_SOUND_CHANNEL},
    {"zone", T_ZONE},
    {"active", T_ACTIVE},
    {"item-state", T_ITEM_STATE},
    {"map", T_MAP},
    {"action-area", T_ACTION_AREA},
    {"random-anim", T_RANDOM_ANIM},
    {"perks", T_PERKS},
    {"temp-perks", T_TEMP_PERKS},
    {"temp-perk", T_TEMP_PERK},
    {"ability", T_ABILITY},
    {"scenar", T_SCENAR},
    {"action", T_ACTION},
    {"action-state", T_ACTION_STATE},
    {"quest", T_QUEST},
    {"conv", T_CONV},
    {"conv-node", T_CONV_NODE},
    {"conv-tran", T_CONV_TRAN},
    {"conv-vars", T_CONV_VARS},
};
constexpr std::size_t kKeywords = std::size(recordKeywords);

// The keywords by their first letter ("a" to "z"), longest first, so that the
// first that the text starts with is the longest match.
const auto keywordsByLetter = [] {
    // Each list has one slot more than there are keywords, so a null always ends it, even if every
    // keyword shared one letter.
    std::array<std::array<const TKeyword*, kKeywords + 1>, 26> letters{};
    for (auto& list : letters) {
        std::size_t count = 0;
        for (const TKeyword& keyword : recordKeywords)
            if (keyword.word[0] == 'a' + (&list - letters.data())) list[count++] = &keyword;
        // Two different words of the same length cannot both be prefixes of the same text, so
        // sort's unstable order among them does not matter.
        std::sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count),
                  [](const TKeyword* a, const TKeyword* b) { return a->word.size() > b->word.size(); });
    }
    return letters;
}();

// Indexed by token value, so the entries must follow ESaveToken's order exactly.
const char* const tokenNames[T_TOKEN_COUNT] = {
    "$end",
    "T_INT",
    "T_FLOAT",
    "T_BOOL",
    "T_IDENT",
    "T_STRING",
    "T_ADDR",
    "T_DECL_VOID",
    "T_DECL_BOOL",
    "T_DECL_INT",
    "T_DECL_FLOAT",
    "T_DECL_OBJECT",
    "T_DECL_STRING",
    "T_DECL_CLASS",
    "T_SAVEGAME",
    "T_SCRIPT",
    "T_INVENTORY",
    "T_ITEM",
    "T_CHARACTER",
    "T_LOCATION",
    "T_SOUND_CHANNEL",
    "T_ZONE",
    "T_ACTIVE",
    "T_ITEM_STATE",
    "T_MAP",
    "T_ACTION_AREA",
    "T_RANDOM_ANIM",
    "T_PERKS",
    "T_TEMP_PERKS",
    "T_TEMP_PERK",
    "T_ABILITY",
    "T_SCENAR",
    "T_ACTION",
    "T_ACTION_STATE",
    "T_QUEST",
    "T_CONV",
    "T_CONV_NODE",
    "T_CONV_TRAN",
    "T_CONV_VARS",
    "'{'",
    "'}'",
    "'['",
    "']'",
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reals are read in the C locale whatever the program's locale is. The
// standard library's reading is that of strtod in the C locale; strtod itself
// tells an overflow (which fails) from a result too small (which is kept).
double ReadReal(std::string_view digits, bool& overflow) {
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    overflow = false;
    // When from_chars consumes all the digits, its result stands. Any failure, including a result
    // out of range, goes to strtod_l.
    if (error == std::errc() && end == digits.data() + digits.size()) return value;
    // Created once, on the first fallback, and kept for the rest of the program.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string text(digits);
    errno = 0;
    value = strtod_l(text.c_str(), nullptr, cLocale);
    // ERANGE with a finite result is an underflow and is kept, e.g. "1e-400" reads as zero.
    overflow = errno == ERANGE && std::isinf(value);
    return value;
}

}  // namespace

// Negative or too-large token values get "$undefined" instead of indexing past the table.
const char* SaveTokenName(ESaveToken token) {
    return token >= 0 && token < T_TOKEN_COUNT ? tokenNames[token] : "$undefined";
}

// Only the text before the first zero byte is ever scanned.
CSaveScanner::CSaveScanner(std::string_view source, TSaveClassLookup lookup)
    : text(source.substr(0, source.find('\0'))), classes(std::move(lookup)) {
    // registeredClasses is set only when the lookup holds the plain function FindSaveClass. Only
    // then does Name let the sketch skip lookups.
    const auto* function = classes.target<ombric::TypePtr (*)(const std::string&)>();
    registeredClasses = function && *function == &FindSaveClass;
}

// Fail always throws, so no code after a call to it or to Unrecognized runs.
void CSaveScanner::Fail(const std::string& message) const { throw CSaveParseError(message, line); }

void CSaveScanner::Unrecognized() const {
    char message[64];
    std::snprintf(message, sizeof message, "Unrecognized character 0x%X.",
                  static_cast<unsigned>(static_cast<int>(static_cast<signed char>(text[pos]))));
    Fail(message);
}

void CSaveScanner::Next(TSaveToken& token) {
    // Cleared on every call, so only a T_DECL_CLASS token carries a class.
    token.classType = nullptr;
    const std::size_t size = text.size();
    for (;;) {
        if (pos >= size) {
            token.kind = T_END;
            return;
        }
        const char c = text[pos];
        // "-" is left to NumberOrName, since it may also start a number.
        if (IsSaveByte(c, kSaveNameStart) && c != '-') {
            std::size_t end = pos + 1;
            while (end < size && IsSaveByte(text[end], kSaveNameByte)) ++end;
            Name(token, end - pos);
            return;
        }
        switch (c) {
        case ' ':
        case '\t':
        // Lines are counted on "\n" alone, so "\r\n" counts once.
        case '\r': ++pos; continue;
        case '\n':
            ++pos;
            ++line;
            continue;
        case '{':
            ++pos;
            token.kind = T_LBRACE;
            return;
        case '}':
            ++pos;
            token.kind = T_RBRACE;
            return;
        case '[':
            ++pos;
            token.kind = T_LBRACKET;
            return;
        case ']':
            ++pos;
            token.kind = T_RBRACKET;
            return;
        case '"':
            // A text still open at the end of the source yields T_END.
            if (!String(token)) token.kind = T_END;
            return;
        case '/':
            if (Comment()) continue;
            token.kind = T_END;
            return;
        case '%': Keyword(token); return;
        case '#': Address(token); return;
        default:
            if (IsDigit(c) || c == '.') {
                PlainNumber(token);
                return;
            }
            NumberOrName(token);
            return;
        }
    }
}

// A number from a digit or a point: digits, a point and digits, as an integer
// or a real; the rarer forms (an exponent, the markers) the long way.
void CSaveScanner::PlainNumber(TSaveToken& token) {
    // kTooLarge is 2^31, one past the largest positive int32.
    constexpr std::uint64_t kTooLarge = std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    const std::size_t size = text.size();
    std::size_t i = pos;
    std::uint64_t whole = 0;
    for (; i < size && IsDigit(text[i]); ++i)
        if (whole < kTooLarge) whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
    const bool point = i < size && text[i] == '.';
    if (point) {
        ++i;
        while (i < size && IsDigit(text[i])) ++i;
    }
    const bool alone = point && i == pos + 1;  // "." with no digit
    // An exponent ("1.5e3"), a marker ("1.#INF") or a lone "." takes the long path.
    if (alone || (i < size && (text[i] == 'e' || text[i] == 'E' || text[i] == '#'))) {
        NumberOrName(token);
        return;
    }
    if (point) {
        Number(token, i - pos, true);
        return;
    }
    pos = i;
    // "2147483648" fails here. "-2147483648" starts with "-" and is read by Number through
    // NumberOrName.
    if (whole >= kTooLarge) Fail("Number out of range.");
    token.kind = T_INT;
    token.intValue = static_cast<std::int32_t>(whole);
}

// "//" to the end of the line or "/*" to the next "*/"; false when that is the end.
bool CSaveScanner::Comment() {
    // The newline is left in place for Next to count.
    if (pos + 1 < text.size() && text[pos + 1] == '/') {
        const std::size_t end = text.find('\n', pos + 2);
        pos = end == std::string_view::npos ? text.size() : end;
        return true;
    }
    if (pos + 1 < text.size() && text[pos + 1] == '*') {
        const std::size_t end = text.find("*/", pos + 2);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
        // Counts every newline inside the block comment, so later errors report the right line.
        for (std::size_t i = pos; i < stop; ++i) line += text[i] == '\n';
        pos = stop;
        return end != std::string_view::npos;
    }
    // A "/" that starts no comment throws.
    Unrecognized();
}

// Because each list runs longest first, "%temp-perks" is not read as "%temp-perk" followed by "s".
void CSaveScanner::Keyword(TSaveToken& token) {
    const std::string_view rest = text.substr(pos + 1);
    if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z')
        for (const TKeyword* keyword : keywordsByLetter[static_cast<std::size_t>(rest[0] - 'a')]) {
            if (!keyword) break;
            if (rest.starts_with(keyword->word)) {
                pos += 1 + keyword->word.size();
                token.kind = keyword->token;
                return;
            }
        }
    Unrecognized();
}

void CSaveScanner::Address(TSaveToken& token) {
    std::size_t i = pos + 1;
    while (i < text.size() && IsSaveByte(text[i], kSaveHex)) ++i;
    // A "#" with no hexadecimal digit after it throws as an unrecognized "#".
    if (i == pos + 1) Unrecognized();
    const std::string_view digits = text.substr(pos + 1, i - pos - 1);
    pos = i;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token.addr, 16);
    // More digits than token.addr can hold fail as out of range.
    if (error != std::errc() || end != digits.data() + digits.size()) Fail("Number out of range.");
    token.kind = T_ADDR;
}

bool CSaveScanner::String(TSaveToken& token) {
    const std::size_t start = ++pos;
    // Most strings hold no escape: their text stays where it is.
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            token.kind = T_STRING;
            // With no escapes, the token is a view into the source text and stays valid as long as
            // that text.
            token.text = text.substr(start, i - start);
            pos = i + 1;
            return true;
        }
        // The first backslash restarts the reading from the string's first byte in EscapedString.
        if (c == '\\') return EscapedString(token, start);
        // A raw newline ends the string with an error, since line breaks inside a text must be
        // written as "\n".
        if (c == '\n') {
            pos = i + 1;
            ++line;
            Fail("Unterminated string constant.");
        }
    }
    pos = text.size();
    return false;
}

bool CSaveScanner::EscapedString(TSaveToken& token, std::size_t start) {
    // Escaped texts are built in the member unescaped, so their token.text is valid only until the
    // next escaped string.
    std::string& value = unescaped;
    value.clear();
    for (;;) {
        // Reaching the end of the source inside the string returns false, which Next turns into
        // T_END.
        if (pos >= text.size()) return false;
        const char c = text[pos++];
        if (c == '"') break;
        if (c == '\n') {
            ++line;
            Fail("Unterminated string constant.");
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (pos >= text.size()) return false;
        const char e = text[pos];
        if (IsDigit(e)) {
            std::size_t digits = 0;
            while (pos + digits < text.size() && IsDigit(text[pos + digits])) ++digits;
            std::size_t octal = 0;
            while (octal < 3 && octal < digits && text[pos + octal] <= '7') ++octal;
            // Reads up to three octal digits. A longer run of digits, or an 8 or 9 among them,
            // fails: "\101" gives byte 65, while "\1010" and "\18" throw.
            if (octal < digits) Fail("Bad escape sequence");
            int byte = 0;
            for (std::size_t k = 0; k < octal; ++k) byte = byte * 8 + (text[pos + k] - '0');
            // Three octal digits can reach 511 ("\777"), which does not fit in a byte.
            if (byte > 255) Fail("Octal escape sequence is out of range.");
            pos += octal;
            value += static_cast<char>(byte);
            continue;
        }
        ++pos;
        switch (e) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        // A backslash before a line break keeps the break in the text and counts the line.
        case '\n':
            ++line;
            value += e;
            break;
        // Any other escaped byte stands for itself, so "\"" and "\\" give the quote and backslash
        // that PutSaveString writes.
        default: value += e; break;
        }
    }
    (void)start;
    token.kind = T_STRING;
    // An escaped zero such as "\0" ends the text there.
    token.text = std::string_view(value).substr(0, value.find('\0'));
    return true;
}

// Length of the longest number at the position (0 when none); real tells
// whether it is a real.
std::size_t CSaveScanner::NumberLength(std::size_t at, bool& real) const {
    // Past the end at_ returns a zero byte, which matches none of the tests below and so ends
    // every run.
    auto at_ = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    std::size_t i = at;
    if (at_(i) == '-') ++i;
    const std::size_t intStart = i;
    while (IsDigit(at_(i))) ++i;
    const std::size_t intDigits = i - intStart;
    std::size_t length = 0;
    real = false;
    if (intDigits > 0) length = i - at;
    if (at_(i) == '.') {
        std::size_t j = i + 1;
        const std::size_t fracStart = j;
        while (IsDigit(at_(j))) ++j;
        // A "." with no digit on either side is no number.
        if (intDigits + (j - fracStart) == 0) return 0;
        // The marker form of not-a-number and infinity: "1.#QNAN", "-1.#INF".
        if (intDigits == 1 && at_(intStart) == '1' && j == fracStart && at_(j) == '#') {
            for (std::string_view marker : {std::string_view("#QNAN"), std::string_view("#INF")}) {
                if (text.substr(j, marker.size()) == marker) {
                    real = true;
                    return j + marker.size() - at;
                }
            }
        }
        i = j;
        real = true;
        length = i - at;
    } else if (intDigits == 0) {
        // A "-" with neither digits nor a point after it is no number.
        return 0;
    }
    // An exponent counts only with at least one digit: "2e" is the integer 2 of length 1, while
    // "2e+5" is a real of length 4.
    if (at_(i) == 'e' || at_(i) == 'E') {
        std::size_t j = i + 1;
        if (at_(j) == '+' || at_(j) == '-') ++j;
        const std::size_t expStart = j;
        while (IsDigit(at_(j))) ++j;
        if (j > expStart) {
            real = true;
            length = j - at;
        }
    }
    return length;
}

std::size_t CSaveScanner::NameLength(std::size_t at) const {
    // Returns 0 when the byte at the position cannot start a name, so NumberOrName can weigh the
    // two lengths.
    if (at >= text.size() || !IsSaveByte(text[at], kSaveNameStart)) return 0;
    std::size_t i = at + 1;
    while (i < text.size() && IsSaveByte(text[i], kSaveNameByte)) ++i;
    return i - at;
}

void CSaveScanner::Number(TSaveToken& token, std::size_t length, bool real) {
    const std::string_view digits = text.substr(pos, length);
    pos += length;
    if (real) {
        token.kind = T_FLOAT;
        const bool negative = digits.front() == '-';
        if (digits.ends_with("#QNAN")) {
            // The NaN marker keeps its sign through copysign, mirroring PutReal's "-1.#QNAN".
            token.realValue = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        } else if (digits.ends_with("#INF")) {
            token.realValue = negative ? -HUGE_VAL : HUGE_VAL;
        } else {
            bool overflow = false;
            token.realValue = ReadReal(digits, overflow);
            if (overflow) Fail("Number out of range.");
        }
        return;
    }
    token.kind = T_INT;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token.intValue);
    // from_chars accepts a leading "-", so "-2147483648" fits while "2147483648" throws.
    if (error != std::errc() || end != digits.data() + digits.size()) Fail("Number out of range.");
}

void CSaveScanner::NumberOrName(TSaveToken& token) {
    const char c = text[pos];
    // Digits and "." start only numbers, letters and "_" only names; "-" starts either.
    bool real = false;
    const std::size_t number = IsDigit(c) || c == '.' || c == '-' ? NumberLength(pos, real) : 0;
    const std::size_t name = IsSaveByte(c, kSaveNameStart) ? NameLength(pos) : 0;
    // The longer reading wins and a tie goes to the number. A 3-byte number against a 3-byte name
    // is a number, while a 5-byte name beats it.
    if (number > 0 && number >= name) {
        Number(token, number, real);
        return;
    }
    // A byte that starts neither a number nor a name throws.
    if (name == 0) Unrecognized();
    Name(token, name);
}

void CSaveScanner::Name(TSaveToken& token, std::size_t length) {
    token.text = text.substr(pos, length);
    pos += length;
    // Names shorter than 3 bytes or longer than 6 are never compared with the type words.
    if (length >= 3 && length <= 6)
        for (std::size_t i = 0; i < kSaveTypeWords.size(); ++i)
            if (token.text == kSaveTypeWords[i]) {
                // Assumes kSaveTypeWords follows the order of the T_DECL_ tokens that start at
                // T_DECL_VOID.
                token.kind = static_cast<ESaveToken>(T_DECL_VOID + static_cast<std::int32_t>(i));
                return;
            }
    // An empty lookup skips class tests. With FindSaveClass, a name the sketch rules out is never
    // looked up.
    if (classes && (!registeredClasses || sketch.MayBeClass(token.text)))
        token.classType = classes(std::string(token.text));
    token.kind = token.classType ? T_DECL_CLASS : T_IDENT;
}
