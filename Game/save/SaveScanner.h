#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/save/RecordTree.h"

// Tokens of the save text, in the order in which a syntax error lists them.
enum ESaveToken : std::int32_t {
    T_END,
    T_INT,
    T_FLOAT,
    T_BOOL,  // declared, never scanned
    T_IDENT,
    T_STRING,
    T_ADDR,
    T_DECL_VOID,
    T_DECL_BOOL,
    T_DECL_INT,
    T_DECL_FLOAT,
    T_DECL_OBJECT,
    T_DECL_STRING,
    T_DECL_CLASS,
    T_SAVEGAME,
    T_SCRIPT,
    T_INVENTORY,
    T_ITEM,
    T_CHARACTER,
    T_LOCATION,
    T_SOUND_CHANNEL,
    T_ZONE,
    T_ACTIVE,
    T_ITEM_STATE,
    T_MAP,
    T_ACTION_AREA,
    T_RANDOM_ANIM,
    T_PERKS,
    T_TEMP_PERKS,
    T_TEMP_PERK,
    T_ABILITY,
    T_SCENAR,
    T_ACTION,
    T_ACTION_STATE,
    T_QUEST,
    T_CONV,
    T_CONV_NODE,
    T_CONV_TRAN,
    T_CONV_VARS,
    T_LBRACE,
    T_RBRACE,
    T_LBRACKET,
    T_RBRACKET,
    T_TOKEN_COUNT
};

// Classes of the bytes of a save text.
enum : unsigned char {
    kSaveNameStart = 1,  // a letter, "_" or "-"
    kSaveNameByte = 2,   // that or a digit
    kSaveDigit = 4,
    kSaveHex = 8,
};
inline constexpr std::array<unsigned char, 256> kSaveByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool digit = c >= '0' && c <= '9';
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
        const bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        classes[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>((start ? kSaveNameStart : 0) | (start || digit ? kSaveNameByte : 0) |
                                       (digit ? kSaveDigit : 0) | (hex ? kSaveHex : 0));
    }
    return classes;
}();
constexpr bool IsSaveByte(char c, unsigned char classes) {
    return (kSaveByteClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

// The name of a token in error messages: "T_INT", "'{'", "$end".
const char* SaveTokenName(ESaveToken token);

struct TSaveToken {
    ESaveToken kind = T_END;
    // Identifier and string text: in the scanned text, or for a string with
    // escapes in the scanner, until the scanner's next token.
    std::string_view text;
    std::int32_t intValue = 0;            // T_INT
    double realValue = 0;                 // T_FLOAT
    std::uint32_t addr = 0;               // T_ADDR
    ombric::TypePtr classType = nullptr;  // T_DECL_CLASS
};

// Splits one save text into tokens, longest match first. Throws CSaveParseError
// for a character that starts no token, a bad string or an out of range number.
class CSaveScanner {
public:
    // The text ends at its end or at its first zero byte.
    CSaveScanner(std::string_view text, TSaveClassLookup classes);

    TSaveToken Next() {
        TSaveToken token;
        Next(token);
        return token;
    }
    void Next(TSaveToken& token);
    int Line() const { return line; }

    // The whole text scans as one identifier: not a number, a type keyword or
    // anything else (whether it names a script class is not asked).
    static constexpr bool IsIdentifier(std::string_view text);

private:
    // The next token from an unrecognized character on: a number or a name.
    void NumberOrName(TSaveToken& token);
    void PlainNumber(TSaveToken& token);
    void Name(TSaveToken& token, std::size_t length);
    void Keyword(TSaveToken& token);
    void Address(TSaveToken& token);
    // False when the text ends inside the string.
    bool String(TSaveToken& token);
    bool EscapedString(TSaveToken& token, std::size_t start);
    // False when the text ends inside the comment.
    bool Comment();
    void Number(TSaveToken& token, std::size_t length, bool real);
    [[noreturn]] void Unrecognized() const;
    [[noreturn]] void Fail(const std::string& message) const;
    std::size_t NumberLength(std::size_t at, bool& real) const;
    std::size_t NameLength(std::size_t at) const;

    std::string_view text;
    std::size_t pos = 0;
    int line = 1;
    TSaveClassLookup classes;
    // The lookup is the registered classes': names the sketch rules out are not looked up.
    bool registeredClasses = false;
    CSaveClassSketch sketch;
    // The text of the last string with escapes.
    std::string unescaped;
};

// The type keywords, in the order of their tokens from T_DECL_VOID on.
inline constexpr std::array<std::string_view, 6> kSaveTypeWords = {"void", "bool", "int", "float", "object", "string"};

constexpr bool CSaveScanner::IsIdentifier(std::string_view name) {
    if (name.empty() || !IsSaveByte(name[0], kSaveNameStart)) return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!IsSaveByte(name[i], kSaveNameByte)) return false;
    // The longest match: a name of digits after an optional "-", with an
    // optional exponent of digits, is a number ("+" and "." are no part of a name).
    if (name[0] == '-' && name.size() > 1 && IsSaveByte(name[1], kSaveDigit)) {
        std::size_t i = 1;
        while (i < name.size() && IsSaveByte(name[i], kSaveDigit)) ++i;
        if (i == name.size()) return false;
        if (name[i] == 'e' || name[i] == 'E') {
            std::size_t j = i + 1;
            if (j < name.size() && name[j] == '-') ++j;
            const std::size_t expStart = j;
            while (j < name.size() && IsSaveByte(name[j], kSaveDigit)) ++j;
            if (j > expStart && j == name.size()) return false;
        }
    }
    if (name.size() < 3 || name.size() > 6) return true;
    for (const std::string_view keyword : kSaveTypeWords)
        if (name == keyword) return false;
    return true;
}
