#include "Game/save/SaveScanner.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <utility>

namespace {

struct TKeyword {
    const char* text;
    ESaveToken token;
};

const TKeyword recordKeywords[] = {
    {"%savegame", T_SAVEGAME},       {"%script", T_SCRIPT},         {"%inventory", T_INVENTORY},
    {"%item", T_ITEM},               {"%character", T_CHARACTER},   {"%location", T_LOCATION},
    {"%sound-channel", T_SOUND_CHANNEL}, {"%zone", T_ZONE},         {"%active", T_ACTIVE},
    {"%item-state", T_ITEM_STATE},   {"%map", T_MAP},               {"%action-area", T_ACTION_AREA},
    {"%random-anim", T_RANDOM_ANIM}, {"%perks", T_PERKS},           {"%temp-perks", T_TEMP_PERKS},
    {"%temp-perk", T_TEMP_PERK},     {"%ability", T_ABILITY},       {"%scenar", T_SCENAR},
    {"%action", T_ACTION},           {"%action-state", T_ACTION_STATE}, {"%quest", T_QUEST},
    {"%conv", T_CONV},               {"%conv-node", T_CONV_NODE},   {"%conv-tran", T_CONV_TRAN},
    {"%conv-vars", T_CONV_VARS},
};

const TKeyword typeKeywords[] = {
    {"void", T_DECL_VOID},     {"bool", T_DECL_BOOL},     {"int", T_DECL_INT},
    {"float", T_DECL_FLOAT},   {"object", T_DECL_OBJECT}, {"string", T_DECL_STRING},
};

const char* const tokenNames[T_TOKEN_COUNT] = {
    "$end",          "T_INT",         "T_FLOAT",      "T_BOOL",        "T_IDENT",        "T_STRING",
    "T_ADDR",        "T_DECL_VOID",   "T_DECL_BOOL",  "T_DECL_INT",    "T_DECL_FLOAT",   "T_DECL_OBJECT",
    "T_DECL_STRING", "T_DECL_CLASS",  "T_SAVEGAME",   "T_SCRIPT",      "T_INVENTORY",    "T_ITEM",
    "T_CHARACTER",   "T_LOCATION",    "T_SOUND_CHANNEL", "T_ZONE",     "T_ACTIVE",       "T_ITEM_STATE",
    "T_MAP",         "T_ACTION_AREA", "T_RANDOM_ANIM", "T_PERKS",      "T_TEMP_PERKS",   "T_TEMP_PERK",
    "T_ABILITY",     "T_SCENAR",      "T_ACTION",     "T_ACTION_STATE", "T_QUEST",       "T_CONV",
    "T_CONV_NODE",   "T_CONV_TRAN",   "T_CONV_VARS",  "'{'",           "'}'",            "'['",
    "']'",
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool IsIdentStart(char c) { return IsLetter(c) || c == '_' || c == '-'; }
constexpr bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

// Reals are read in the C locale whatever the program's locale is.
double ReadReal(const std::string& text, bool& overflow) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    errno = 0;
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    overflow = errno == ERANGE && std::isinf(value);
    return value;
}

} // namespace

const char* SaveTokenName(ESaveToken token) {
    return token >= 0 && token < T_TOKEN_COUNT ? tokenNames[token] : "$undefined";
}

CSaveScanner::CSaveScanner(std::string_view source, TSaveClassLookup classes)
    : text(source.substr(0, source.find('\0'))), classes(std::move(classes)) {}

bool CSaveScanner::IsIdentifier(std::string_view name) {
    // Byte classes: 1 starts a name, 2 continues one.
    static constexpr auto classes = [] {
        std::array<unsigned char, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(
                (IsIdentStart(static_cast<char>(c)) ? 1 : 0) | (IsIdentChar(static_cast<char>(c)) ? 2 : 0));
        return table;
    }();
    if (name.empty() || !(classes[static_cast<unsigned char>(name[0])] & 1)) return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!(classes[static_cast<unsigned char>(name[i])] & 2)) return false;
    // The longest match: a name of digits after an optional "-", with an
    // optional exponent of digits, is a number ("+" and "." are no part of a name).
    std::size_t i = name[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < name.size() && IsDigit(name[i])) ++i;
    if (i > intStart) {
        if (i == name.size()) return false;
        if (name[i] == 'e' || name[i] == 'E') {
            std::size_t j = i + 1;
            if (j < name.size() && name[j] == '-') ++j;
            const std::size_t expStart = j;
            while (j < name.size() && IsDigit(name[j])) ++j;
            if (j > expStart && j == name.size()) return false;
        }
    }
    if (name.size() < 3 || name.size() > 6) return true;
    for (const TKeyword& keyword : typeKeywords)
        if (name[0] == keyword.text[0] && name == keyword.text) return false;
    return true;
}

void CSaveScanner::Fail(const std::string& message) const { throw CSaveParseError(message, line); }

TSaveToken CSaveScanner::Next() {
    TSaveToken token;
    while (!Scan(token)) {
    }
    return token;
}

// Length of the longest number at the position (0 when none); real tells
// whether it is a real.
std::size_t CSaveScanner::NumberLength(std::size_t at, bool& real) const {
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
        return 0;
    }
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

std::size_t CSaveScanner::IdentLength(std::size_t at) const {
    if (at >= text.size() || !IsIdentStart(text[at])) return 0;
    std::size_t i = at + 1;
    while (i < text.size() && IsIdentChar(text[i])) ++i;
    return i - at;
}

void CSaveScanner::Number(TSaveToken& token, std::size_t length, bool real) {
    const std::string_view digits = text.substr(pos, length);
    pos += length;
    if (real) {
        token.kind = T_FLOAT;
        const bool negative = digits.front() == '-';
        if (digits.ends_with("#QNAN")) {
            token.realValue = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        } else if (digits.ends_with("#INF")) {
            token.realValue = negative ? -HUGE_VAL : HUGE_VAL;
        } else {
            bool overflow = false;
            token.realValue = ReadReal(std::string(digits), overflow);
            if (overflow) Fail("Number out of range.");
        }
        return;
    }
    token.kind = T_INT;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token.intValue);
    if (error != std::errc() || end != digits.data() + digits.size()) Fail("Number out of range.");
}

void CSaveScanner::ScanString(TSaveToken& token, bool& ended) {
    std::string value;
    ++pos;
    for (;;) {
        if (pos >= text.size()) {
            ended = true;
            return;
        }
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
        if (pos >= text.size()) {
            ended = true;
            return;
        }
        const char e = text[pos];
        if (IsDigit(e)) {
            std::size_t digits = 0;
            while (pos + digits < text.size() && IsDigit(text[pos + digits])) ++digits;
            std::size_t octal = 0;
            while (octal < 3 && octal < digits && text[pos + octal] <= '7') ++octal;
            if (octal < digits) Fail("Bad escape sequence");
            int byte = 0;
            for (std::size_t k = 0; k < octal; ++k) byte = byte * 8 + (text[pos + k] - '0');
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
        case '\n':
            ++line;
            value += e;
            break;
        default: value += e; break;
        }
    }
    token.kind = T_STRING;
    token.text = value.substr(0, value.find('\0'));
}

// One step: false when something was skipped, true with a token or the end.
bool CSaveScanner::Scan(TSaveToken& token) {
    if (pos >= text.size()) {
        token.kind = T_END;
        return true;
    }
    const char c = text[pos];
    switch (c) {
    case ' ':
    case '\t':
    case '\r': ++pos; return false;
    case '\n':
        ++pos;
        ++line;
        return false;
    case '{': ++pos; token.kind = T_LBRACE; return true;
    case '}': ++pos; token.kind = T_RBRACE; return true;
    case '[': ++pos; token.kind = T_LBRACKET; return true;
    case ']': ++pos; token.kind = T_RBRACKET; return true;
    case '"': {
        bool ended = false;
        ScanString(token, ended);
        if (ended) token.kind = T_END;
        return true;
    }
    case '/':
        if (pos + 1 < text.size() && text[pos + 1] == '/') {
            while (pos < text.size() && text[pos] != '\n') ++pos;
            return false;
        }
        if (pos + 1 < text.size() && text[pos + 1] == '*') {
            const std::size_t end = text.find("*/", pos + 2);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            for (std::size_t i = pos; i < stop; ++i) line += text[i] == '\n';
            pos = stop;
            if (end == std::string_view::npos) {
                token.kind = T_END;
                return true;
            }
            return false;
        }
        break;
    case '%': {
        const TKeyword* best = nullptr;
        std::size_t bestLength = 0;
        for (const TKeyword& keyword : recordKeywords) {
            const std::string_view word(keyword.text);
            if (word.size() > bestLength && text.substr(pos, word.size()) == word) {
                best = &keyword;
                bestLength = word.size();
            }
        }
        if (!best) break;
        pos += bestLength;
        token.kind = best->token;
        return true;
    }
    case '#': {
        std::size_t i = pos + 1;
        while (i < text.size() && IsHex(text[i])) ++i;
        if (i == pos + 1) break;
        const std::string_view digits = text.substr(pos + 1, i - pos - 1);
        pos = i;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), token.addr, 16);
        if (error != std::errc() || end != digits.data() + digits.size()) Fail("Number out of range.");
        token.kind = T_ADDR;
        return true;
    }
    default: break;
    }
    bool real = false;
    const std::size_t number = NumberLength(pos, real);
    const std::size_t ident = IdentLength(pos);
    if (number > 0 && number >= ident) {
        Number(token, number, real);
        return true;
    }
    if (ident > 0) {
        token.text.assign(text.substr(pos, ident));
        pos += ident;
        for (const TKeyword& keyword : typeKeywords) {
            if (token.text == keyword.text) {
                token.kind = keyword.token;
                return true;
            }
        }
        token.classType = classes ? classes(token.text) : nullptr;
        token.kind = token.classType ? T_DECL_CLASS : T_IDENT;
        return true;
    }
    char message[64];
    std::snprintf(message, sizeof message, "Unrecognized character 0x%X.",
                  static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
    Fail(message);
}
