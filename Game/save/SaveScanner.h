#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Game/save/RecordTree.h"

// Tokens of the save text, in the order in which a syntax error lists them.
enum ESaveToken : std::int32_t {
    T_END,
    T_INT,
    T_FLOAT,
    T_BOOL, // declared, never scanned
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

// The name of a token in error messages: "T_INT", "'{'", "$end".
const char* SaveTokenName(ESaveToken token);

struct TSaveToken {
    ESaveToken kind = T_END;
    std::string text;                    // identifier and string text
    std::int32_t intValue = 0;           // T_INT
    double realValue = 0;                // T_FLOAT
    std::uint32_t addr = 0;              // T_ADDR
    ombric::TypePtr classType = nullptr; // T_DECL_CLASS
};

// Splits one save text into tokens, longest match first. Throws CSaveParseError
// for a character that starts no token, a bad string or an out of range number.
class CSaveScanner {
public:
    // The text ends at its end or at its first zero byte.
    CSaveScanner(std::string_view text, TSaveClassLookup classes);

    TSaveToken Next();
    int Line() const { return line; }

    // The whole text scans as one identifier: not a number, a type keyword or
    // anything else (whether it names a script class is not asked).
    static bool IsIdentifier(std::string_view text);

private:
    bool Scan(TSaveToken& token);
    void ScanString(TSaveToken& token, bool& ended);
    void Number(TSaveToken& token, std::size_t length, bool real);
    [[noreturn]] void Fail(const std::string& message) const;
    std::size_t NumberLength(std::size_t at, bool& real) const;
    std::size_t IdentLength(std::size_t at) const;

    std::string_view text;
    std::size_t pos = 0;
    int line = 1;
    TSaveClassLookup classes;
};
