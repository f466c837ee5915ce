#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "libs/ombric/Types.h"

namespace ombric {

// Token numbers of the script language. Characters that are tokens of their
// own ('%', '(', ';' ...) are their character code. Some numbers are only
// precedence levels of the grammar and never come from the lexer.
enum ETokenKind : int {
    T_BOOL = 258,
    T_INT,
    T_FLOAT,
    T_STRING,
    T_IDENT,
    T_DECL_VOID,
    T_DECL_BOOL,
    T_DECL_INT,
    T_DECL_FLOAT,
    T_DECL_OBJECT,
    T_DECL_STRING,
    T_DECL_CLASS,
    T_NULL,
    T_IF,
    T_ELSE,
    T_FOR,
    T_DO,
    T_WHILE,
    T_RETURN,
    T_BREAK,
    T_CONTINUE,
    T_XOR_ASSIGN,
    T_OR_ASSIGN,
    T_AND_ASSIGN,
    T_SHR_ASSIGN,
    T_SHL_ASSIGN,
    T_POW_ASSIGN,
    T_MOD_ASSIGN,
    T_DIV_ASSIGN,
    T_MUL_ASSIGN,
    T_SUB_ASSIGN,
    T_ADD_ASSIGN,
    T_ASSIGN,
    T_CONDITION_OP,
    T_LOGICAL_OR,
    T_LOGICAL_AND,
    T_NEQ,
    T_EQ,
    T_GEQ,
    T_GT,
    T_LEQ,
    T_LT,
    T_SHR,
    T_SHL,
    T_POW,
    T_CAST,
    T_LOGICAL_NOT,
    T_NEG,
    T_DEC,
    T_INC,
    T_POST,
    T_PARENTHESIS,
};

// One token and what travels with it.
struct TToken {
    int kind = 0;               // 0 at the end of the source
    std::int32_t line = 1;      // the line the lexer was on when it returned the token
    std::int32_t intValue = 0;  // T_INT; T_BOOL: 1 or 0
    float floatValue = 0.0f;    // T_FLOAT
    // T_IDENT: the word in the source; T_STRING: unescaped and cut at its first
    // NUL, in the lexer until the next token.
    std::string_view text;
    TypePtr type = nullptr;  // T_DECL_CLASS
};

// The lexer of one script source. Names of class types registered in CTypes
// are class-name tokens. Lexical errors raise CSyntaxError with the source
// name and the current line.
class CLexer {
public:
    // The source ends at its first NUL byte.
    CLexer(std::string_view source, std::string sourceName);
    ~CLexer();
    CLexer(const CLexer&) = delete;
    CLexer& operator=(const CLexer&) = delete;

    // Reads the next token into token and returns its kind (0 at the end).
    int Next(TToken& token);

    std::int32_t Line() const;
    const std::string& SourceName() const;

    struct TState;

private:
    int Scan(TToken& token);

    std::unique_ptr<TState> state;
};

}  // namespace ombric
