/*
 * Turns script source into tokens one at a time on demand. Next clears the token, lets Scan skip
 * whitespace, line breaks and comments, then reads an identifier or keyword, a number, a string
 * literal or an operator, and finally stamps the current line. TState holds the cursor, the line
 * count, a string-literal buffer reused for each literal, and a table built once at construction
 * from the registered class types. That table lets most identifiers skip the type lookup. Lexical
 * errors are thrown as CSyntaxError carrying the source name and the current line.
 */
#include "Lexer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "libs/ombric/Errors.h"

namespace ombric {

// The scanner takes the longest token at each point, as the language's
// grammar of tokens says; where two readings are as long, the earlier rule of
// that grammar wins (a keyword before an identifier, an octal escape before a
// bad one).
struct CLexer::TState {
    // Lines are counted from 1. at and end delimit the rest of the source, which is cut at its
    // first NUL.
    std::string sourceName;
    std::int32_t line = 1;
    const char* at = nullptr;
    const char* end = nullptr;
    std::string literal;  // the string literal being read
    // Bit min(length, 63) of the entry of a first character: a class type's
    // name of that start and length may exist. Other words are no class names.
    std::array<std::uint64_t, 256> classNames{};
};

namespace {

// Bit flags, so Scan can test a letter-or-digit with a single AND.
enum ECharClass : std::uint8_t { ccOther = 0, ccDigit = 1, ccLetter = 2, ccSpace = 4 };

// Bytes that are not ASCII letters, digits, '_', space, tab or CR are ccOther. '\n' is not a
// space, because Scan counts a line on it.
constexpr auto kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = '0'; c <= '9'; ++c) classes[c] = ccDigit;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = ccLetter;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = ccLetter;
    classes['_'] = ccLetter;
    classes[' '] = classes['\t'] = classes['\r'] = ccSpace;
    return classes;
}();

// The cast keeps bytes of 0x80 and above in indexes 128–255 instead of going negative.
std::uint8_t Class(char c) { return kClasses[static_cast<unsigned char>(c)]; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The error carries st.line at the moment of the throw. This is why the callers advance line or at
// before they fail.
[[noreturn]] void Fail(const CLexer::TState& st, const std::string& message) {
    throw CSyntaxError(message, st.sourceName, st.line);
}

// The caller passes only a decimal or hexadecimal digit; any other character is treated as
// 'A'-based.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Integer literals are read as unsigned 32-bit numbers and kept bit for bit,
// so 0xFFFFFFFF and 4294967295 are -1 and -2147483648 is the smallest int.
// A literal beyond 32 bits is an error.
std::int32_t IntegerValue(const CLexer::TState& st, const char* digits, const char* end, int base) {
    // The range is checked after every digit, so the 64-bit value never overflows. For example,
    // 4294967296 passes UINT32_MAX at its last digit and fails.
    std::uint64_t value = 0;
    for (const char* c = digits; c != end; ++c) {
        value = value * base + DigitValue(*c);
        if (value > UINT32_MAX) Fail(st, "Integer constant out of range.");
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The decimal text read as a double in the C locale, then rounded to float;
// a value beyond the float range is an infinity.
float FloatValue(const std::string& text) {
    // Parsing in the C locale keeps '.' as the decimal point whatever the process locale is. The
    // locale is made once, and plain strtod is used if making it failed.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const double value = cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
    // Halfway between FLT_MAX and the next power of two: from here on a float is infinite.
    constexpr double overflow = 0x1.ffffffp127;
    // Values at or above this bound return infinity without casting. Smaller values round to the
    // nearest float, so anything between FLT_MAX and the bound becomes FLT_MAX.
    if (value >= overflow) return INFINITY;
    return static_cast<float>(value);
}

// The end of an exponent [eE][+-]?[0-9]+ starting at p, or p when there is none.
const char* Exponent(const char* p, const char* end) {
    // An 'e' with no digits after it, as in 1e or 2e+x, is not an exponent. The number then ends
    // before the 'e'.
    if (p == end || (*p != 'e' && *p != 'E')) return p;
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    if (q == end || !IsDigit(*q)) return p;
    while (q != end && IsDigit(*q)) ++q;
    return q;
}

struct TKeyword {
    std::string_view text;
    int kind;
    std::int32_t value;
};

// Keyword looks entries up by their index here, so reordering this table breaks that lookup.
const TKeyword kKeywords[] = {
    {"true", T_BOOL, 1},
    {"false", T_BOOL, 0},
    {"NULL", T_NULL, 0},
    {"void", T_DECL_VOID, 0},
    {"bool", T_DECL_BOOL, 0},
    {"int", T_DECL_INT, 0},
    {"float", T_DECL_FLOAT, 0},
    {"object", T_DECL_OBJECT, 0},
    {"string", T_DECL_STRING, 0},
    {"if", T_IF, 0},
    {"else", T_ELSE, 0},
    {"for", T_FOR, 0},
    {"do", T_DO, 0},
    {"while", T_WHILE, 0},
    {"return", T_RETURN, 0},
    {"break", T_BREAK, 0},
    {"continue", T_CONTINUE, 0},
};

// The keyword of the word, or null: words of 2 to 8 characters, picked by
// their first character.
const TKeyword* Keyword(std::string_view word) {
    // Narrows to one candidate by the first character and sometimes the second, then compares the
    // whole word. For example, "float" goes 'f','l' to index 6, "for" goes 'f','o' to 11, "false"
    // goes 'f','a' to 1, "bool" to 4 and "break" to 15.
    if (word.size() < 2 || word.size() > 8) return nullptr;
    const auto match = [word](std::size_t k) { return kKeywords[k].text == word ? &kKeywords[k] : nullptr; };
    switch (word[0]) {
    case 't': return match(0);
    case 'f': return word[1] == 'a' ? match(1) : word[1] == 'l' ? match(6) : match(11);
    case 'N': return match(2);
    case 'v': return match(3);
    case 'b': return word[1] == 'o' ? match(4) : match(15);
    case 'i': return word[1] == 'n' ? match(5) : match(9);
    case 'o': return match(7);
    case 's': return match(8);
    case 'e': return match(10);
    case 'd': return match(12);
    case 'w': return match(13);
    case 'r': return match(14);
    case 'c': return match(16);
    default: return nullptr;
    }
}

// Lengths of 63 and more share bit 63, so the table can only rule names out; it never proves a
// match.
std::uint64_t LengthBit(std::size_t length) { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }

// When the filter bit is clear, the word is an identifier with no lookup. Otherwise the word is
// looked up, and only a type of object class becomes T_DECL_CLASS, carrying the type and no text.
// Any other word stays an identifier.
int Identifier(const CLexer::TState& st, TToken& token, std::string_view word) {
    token.text = word;
    if (!(st.classNames[static_cast<unsigned char>(word[0])] & LengthBit(word.size()))) return T_IDENT;
    TypePtr type = CTypes::FindType(std::string(word));
    if (type && type->Class() == CType::tkObject) {
        token.text = {};
        token.type = type;
        return T_DECL_CLASS;
    }
    return T_IDENT;
}

// The kind of an operator at p (at least one character left), and its length.
int Operator(const char* p, const char* end, int& length) {
    // next reads '\0' past the end, so a single operator character at the end of the source is
    // still read as that operator.
    const auto next = [&](int k) { return end - p > k ? p[k] : '\0'; };
    const char c = p[0];
    const char c1 = next(1);
    // Two characters is the default match length. It becomes 3 for ^^=, <<= and >>=, and 1 where
    // the single-character form is returned.
    length = 2;
    switch (c) {
    case '+':
        if (c1 == '=') return T_ADD_ASSIGN;
        if (c1 == '+') return T_INC;
        break;
    case '-':
        if (c1 == '=') return T_SUB_ASSIGN;
        if (c1 == '-') return T_DEC;
        break;
    case '*':
        if (c1 == '=') return T_MUL_ASSIGN;
        break;
    case '/':
        if (c1 == '=') return T_DIV_ASSIGN;
        break;
    case '%':
        if (c1 == '=') return T_MOD_ASSIGN;
        break;
    case '^':
        if (c1 == '^') {
            if (next(2) == '=') {
                length = 3;
                return T_POW_ASSIGN;
            }
            return T_POW;
        }
        if (c1 == '=') return T_XOR_ASSIGN;
        break;
    case '|':
        if (c1 == '=') return T_OR_ASSIGN;
        if (c1 == '|') return T_LOGICAL_OR;
        break;
    case '&':
        if (c1 == '=') return T_AND_ASSIGN;
        if (c1 == '&') return T_LOGICAL_AND;
        break;
    case '<':
        if (c1 == '<') {
            if (next(2) == '=') {
                length = 3;
                return T_SHL_ASSIGN;
            }
            return T_SHL;
        }
        if (c1 == '=') return T_LEQ;
        length = 1;
        return T_LT;
    case '>':
        if (c1 == '>') {
            if (next(2) == '=') {
                length = 3;
                return T_SHR_ASSIGN;
            }
            return T_SHR;
        }
        if (c1 == '=') return T_GEQ;
        length = 1;
        return T_GT;
    case '=':
        if (c1 == '=') return T_EQ;
        length = 1;
        return T_ASSIGN;
    case '!':
        if (c1 == '=') return T_NEQ;
        length = 1;
        return T_LOGICAL_NOT;
    default: break;
    }
    // A single-character token's kind is the character itself. An unknown character gives 0, which
    // Scan reports as an error.
    length = 1;
    switch (c) {
    case '%':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '^':
    case '|':
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}': return c;
    default: return 0;
    }
}

// Operators whose token carries its own kind as its value.
bool CarriesKind(int kind) {
    // For these operators Scan stores the kind in intValue as well as in kind.
    switch (kind) {
    case T_ASSIGN:
    case T_EQ:
    case T_NEQ:
    case T_LT:
    case T_LEQ:
    case T_GT:
    case T_GEQ:
    case T_LOGICAL_NOT:
    case T_LOGICAL_AND:
    case T_LOGICAL_OR:
    case T_SHL:
    case T_SHR:
    case T_POW: return true;
    default: return false;
    }
}

// The rest of a string literal after its opening quote: T_STRING, or 0 when
// the source ends inside it.
int StringLiteral(CLexer::TState& st, TToken& token) {
    // The token's text is a view into st.literal, so it is valid only until the next string
    // literal is read.
    st.literal.clear();
    const char* p = st.at;
    const char* const end = st.end;
    while (p != end) {
        const char c = *p;
        if (c == '"') {
            st.at = p + 1;
            token.text = std::string_view(st.literal.c_str());
            return T_STRING;
        }
        if (c == '\n') {
            st.at = p + 1;
            ++st.line;
            // The line is counted before the error, so the error reports the line after the one
            // that broke.
            Fail(st, "Unterminated string constant.");
        }
        if (c != '\\') {
            const char* run = p;
            while (p != end && *p != '\\' && *p != '\n' && *p != '"') ++p;
            st.literal.append(run, p);
            continue;
        }
        // An escape.
        if (p + 1 == end) {
            ++p;  // a lone backslash at the end
            break;
        }
        const char e = p[1];
        if (IsDigit(e)) {
            const char* digits = p + 1;
            const char* q = digits;
            while (q != end && IsDigit(*q)) ++q;
            const char* octal = digits;
            while (octal != end && octal - digits < 3 && IsOctal(*octal)) ++octal;
            st.at = q;
            // Every consecutive digit is taken, and the whole run must be 1 to 3 octal digits. For
            // example, \8, \19 and \1234 all fail.
            if (octal == digits || octal != q) Fail(st, "Bad escape sequence");
            long value = 0;
            for (const char* d = digits; d != octal; ++d) value = value * 8 + (*d - '0');
            // Three octal digits can reach 511; \400 is 256 and fails.
            if (value > 255) Fail(st, "Octal escape sequence is out of range.");
            st.literal += static_cast<char>(value);
            p = q;
            continue;
        }
        switch (e) {
        case 'n': st.literal += '\n'; break;
        case 't': st.literal += '\t'; break;
        case 'r': st.literal += '\r'; break;
        case 'b': st.literal += '\b'; break;
        case 'f': st.literal += '\f'; break;
        // A backslash before a line break keeps the string going. The newline is kept in the
        // literal and the line is counted.
        case '\n':
            ++st.line;
            st.literal += '\n';
            break;
        default: st.literal += e; break;
        }
        p += 2;
    }
    st.at = p;
    return 0;
}

}  // namespace

// Source text from the first NUL on is ignored. Larger sources are refused with line -1. The
// class-name filter is filled from every type of object class that has a non-empty name.
CLexer::CLexer(std::string_view source, std::string sourceName) : state(std::make_unique<TState>()) {
    state->sourceName = std::move(sourceName);
    source = source.substr(0, source.find('\0'));
    if (source.size() > static_cast<std::size_t>(INT_MAX) - 2)
        throw CCompileError("Script source too large.", state->sourceName, -1);
    state->at = source.data();
    state->end = source.data() + source.size();
    for (std::int32_t i = 0, count = CTypes::Count(); i < count; ++i) {
        const TypePtr type = CTypes::FromIndex(i);
        if (type->Class() != CType::tkObject || type->GetName().empty()) continue;
        state->classNames[static_cast<unsigned char>(type->GetName()[0])] |= LengthBit(type->GetName().size());
    }
}

CLexer::~CLexer() = default;

// Every token field is cleared first, so no value from the previous token leaks through. The line
// is stamped after scanning, so it is the line where the token ends.
int CLexer::Next(TToken& token) {
    token.intValue = 0;
    token.floatValue = 0.0f;
    token.text = {};
    token.type = nullptr;
    token.kind = Scan(token);
    token.line = state->line;
    return token.kind;
}

int CLexer::Scan(TToken& token) {
    TState& st = *state;
    const char* p = st.at;
    const char* const end = st.end;
    for (;;) {
        while (p != end && Class(*p) == ccSpace) ++p;
        if (p == end) {
            st.at = p;
            return 0;
        }
        const char c = *p;
        if (c == '\n') {
            ++st.line;
            ++p;
            continue;
        }
        if ((c == '/' && end - p > 1 && p[1] == '/') || c == '#') {
            while (p != end && *p != '\n') ++p;
            continue;
        }
        if (c == '/' && end - p > 1 && p[1] == '*') {
            p += 2;
            for (;;) {
                if (p == end) {
                    st.at = p;
                    return 0;
                }
                if (*p == '*' && end - p > 1 && p[1] == '/') {
                    p += 2;
                    break;
                }
                if (*p == '\n') ++st.line;
                ++p;
            }
            continue;
        }
        break;
    }

    const char* const start = p;
    const char c = *p;
    const std::uint8_t cls = Class(c);
    // Reads a run of letters, digits and '_'. Keywords are matched before identifiers and class
    // names.
    if (cls == ccLetter) {
        while (p != end && (Class(*p) & (ccLetter | ccDigit))) ++p;
        st.at = p;
        const std::string_view word(start, static_cast<std::size_t>(p - start));
        if (const TKeyword* keyword = Keyword(word)) {
            token.intValue = keyword->value;
            return keyword->kind;
        }
        return Identifier(st, token, word);
    }
    // Works out where three readings would end and takes the longest. 0x1F reads as hex, 1.5e3 and
    // .5 as floats, and 1. as the float "1.". 12e reads as the int 12, leaving e. 0x with no hex
    // digit reads as the int 0.
    if (cls == ccDigit || (c == '.' && end - p > 1 && IsDigit(p[1]))) {
        // The longest of: digits, 0x and hex digits, and the float forms.
        const char* digits = p;
        while (digits != end && IsDigit(*digits)) ++digits;
        const char* hex = start;
        if (c == '0' && end - p > 2 && (p[1] == 'x') && IsHex(p[2])) {
            hex = p + 2;
            while (hex != end && IsHex(*hex)) ++hex;
        }
        const char* real = start;
        if (digits != start && digits != end && *digits == '.') {
            const char* q = digits + 1;
            while (q != end && IsDigit(*q)) ++q;
            real = Exponent(q, end);
        } else if (digits == start) {
            const char* q = start + 1;
            while (q != end && IsDigit(*q)) ++q;
            real = Exponent(q, end);
        } else {
            real = Exponent(digits, end);
            // real == start marks that there is no float form, so the integer reading wins.
            if (real == digits) real = start;
        }
        if (hex > digits && hex >= real) {
            st.at = hex;
            token.intValue = IntegerValue(st, start + 2, hex, 16);
            return T_INT;
        }
        if (real > digits) {
            st.at = real;
            token.floatValue = FloatValue(std::string(start, real));
            return T_FLOAT;
        }
        st.at = digits;
        token.intValue = IntegerValue(st, start, digits, 10);
        return T_INT;
    }
    if (c == '"') {
        st.at = p + 1;
        return StringLiteral(st, token);
    }
    int length = 0;
    const int kind = Operator(p, end, length);
    if (kind == 0) {
        st.at = p + 1;
        char code[16];
        // The error message includes the rejected byte's code in hexadecimal.
        std::snprintf(code, sizeof code, "0x%X.", static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
        Fail(st, std::string("Unrecognized character ") + code);
    }
    st.at = p + length;
    if (CarriesKind(kind)) token.intValue = kind;
    return kind;
}

// The cursor's current line, which can lie past the last token that was read.
std::int32_t CLexer::Line() const { return state->line; }

const std::string& CLexer::SourceName() const { return state->sourceName; }

}  // namespace ombric
