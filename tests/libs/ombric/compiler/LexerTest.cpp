/*
 * Checks that CLexer turns source text into the expected tokens, line numbers and syntax errors.
 * Scan runs a CLexer over a string until Next returns zero and joins the Describe text of each
 * token with single spaces, optionally adding its line, so each case compares one readable string.
 * Error cases pass through ErrorAt and ErrorText and expect either "line: message" or the full
 * formatted message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "libs/ombric/compiler/Lexer.h"
#include "FrontEndTest.h"

namespace ombric::test {
namespace {

// Tokens as "kind(value)@line" words; operators and keywords as written.
std::string Describe(const TToken& token) {
    // Built once. Gives the written spelling of keywords and multi-character operators; literal
    // kinds are handled by the switch before this lookup.
    static const std::map<int, std::string> names = {
        {T_DECL_VOID, "void"},
        {T_DECL_BOOL, "bool"},
        {T_DECL_INT, "int"},
        {T_DECL_FLOAT, "float"},
        {T_DECL_OBJECT, "object"},
        {T_DECL_STRING, "string"},
        {T_NULL, "NULL"},
        {T_IF, "if"},
        {T_ELSE, "else"},
        {T_FOR, "for"},
        {T_DO, "do"},
        {T_WHILE, "while"},
        {T_RETURN, "return"},
        {T_BREAK, "break"},
        {T_CONTINUE, "continue"},
        {T_XOR_ASSIGN, "^="},
        {T_OR_ASSIGN, "|="},
        {T_AND_ASSIGN, "&="},
        {T_SHR_ASSIGN, ">>="},
        {T_SHL_ASSIGN, "<<="},
        {T_POW_ASSIGN, "^^="},
        {T_MOD_ASSIGN, "%="},
        {T_DIV_ASSIGN, "/="},
        {T_MUL_ASSIGN, "*="},
        {T_SUB_ASSIGN, "-="},
        {T_ADD_ASSIGN, "+="},
        {T_ASSIGN, "="},
        {T_LOGICAL_OR, "||"},
        {T_LOGICAL_AND, "&&"},
        {T_NEQ, "!="},
        {T_EQ, "=="},
        {T_GEQ, ">="},
        {T_GT, ">"},
        {T_LEQ, "<="},
        {T_LT, "<"},
        {T_SHR, ">>"},
        {T_SHL, "<<"},
        {T_POW, "^^"},
        {T_LOGICAL_NOT, "!"},
        {T_DEC, "--"},
        {T_INC, "++"},
    };
    switch (token.kind) {
    case T_BOOL: return "bool(" + std::to_string(token.intValue) + ")";
    case T_INT: return "int(" + std::to_string(token.intValue) + ")";
    case T_FLOAT: {
        char text[32];
        // %g keeps short forms, so 1e5 prints as 100000, and a value beyond the float range prints
        // as inf.
        std::snprintf(text, sizeof text, "%g", token.floatValue);
        return std::string("float(") + text + ")";
    }
    case T_STRING: {
        std::string text;
        for (unsigned char c : token.text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            // Only printable ASCII from 0x20 to 0x7E is kept; any other byte becomes an uppercase
            // \xHH escape, so a tab reads \x09 and a newline \x0A.
            text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        return "str(" + text + ")";
    }
    case T_IDENT: return "id(" + std::string(token.text) + ")";
    case T_DECL_CLASS: return "class(" + token.type->GetName() + ")";
    default: break;
    }
    auto named = names.find(token.kind);
    if (named != names.end()) return named->second;
    // Unnamed kinds from 1 to 255 are single-character tokens whose kind is the character itself,
    // so '+' prints as +; anything else prints as ? followed by the number.
    if (token.kind > 0 && token.kind < 256) return std::string(1, static_cast<char>(token.kind));
    std::string unknown = "?";
    unknown += std::to_string(token.kind);
    return unknown;
}

std::string Scan(const std::string& source, bool lines = false) {
    CLexer lexer(source, "test.sc");
    TToken token;
    std::string out;
    while (lexer.Next(token) != 0) {
        if (!out.empty()) out += ' ';
        out += Describe(token);
        if (lines) {
            out += '@';
            out += std::to_string(token.line);
        }
    }
    return out;
}

using LexerTest = FrontEndTest;

TEST_F(LexerTest, SourcesScanIntoTokens) {
    // Operators are taken longest first, so "a+++b" gives ++ then +, while a blank splits "+ ="
    // into two tokens.
    const TCase cases[] = {
        {"a+=b", "id(a) += id(b)"},
        {"a+ =b", "id(a) + = id(b)"},
        {"x^^=2 x^^2 x^2", "id(x) ^^= int(2) id(x) ^^ int(2) id(x) ^ int(2)"},
        {"a>>=b>>c>d>=e", "id(a) >>= id(b) >> id(c) > id(d) >= id(e)"},
        {"= == != < <= > >= ! && || << >> ^^ ++ --", "= == != < <= > >= ! && || << >> ^^ ++ --"},
        {"+= -= *= /= %= ^^= |= ^= &= <<= >>=", "+= -= *= /= %= ^^= |= ^= &= <<= >>="},
        {"%&*+-/^|(),.:;?[]{}", "% & * + - / ^ | ( ) , . : ; ? [ ] { }"},
        {"a+++b", "id(a) ++ + id(b)"},
        {"true false NULL void bool int float object string", "bool(1) bool(0) NULL void bool int float object string"},
        {"if else for do while return break continue", "if else for do while return break continue"},
        {"iff truex _x9 Int NULLx", "id(iff) id(truex) id(_x9) id(Int) id(NULLx)"},
        // Registered class names are type names; "string" stays the keyword.
        {"CDVHero CDVHeroes string", "class(CDVHero) id(CDVHeroes) string"},
        {"0 42 010 2147483647", "int(0) int(42) int(10) int(2147483647)"},
        {"2147483648 4294967295", "int(-2147483648) int(-1)"},
        {"0x1F 0xff 0x7fffffff 0xFFFFFFFF 0x00000000000A", "int(31) int(255) int(2147483647) int(-1) int(10)"},
        {"0x 0X1F 0xg", "int(0) id(x) int(0) id(X1F) int(0) id(xg)"},
        {"1.5f 12.34.5", "float(1.5) id(f) float(12.34) float(0.5)"},
        {"1. .5 1e5 1.e2 2.5E-1 3e+2", "float(1) float(0.5) float(100000) float(100) float(0.25) float(300)"},
        {"1.5e 1e+ 7e", "float(1.5) id(e) int(1) id(e) + int(7) id(e)"},
        {"1e39 1e-50", "float(inf) float(0)"},
        {"a.b.5", "id(a) . id(b) float(0.5)"},
        {R"("plain" "" "tab\tnl\ncr\rbs\bff\f")", "str(plain) str() str(tab\\x09nl\\x0Acr\\x0Dbs\\x08ff\\x0C)"},
        {R"("\x41\101\7\377" "\"q\\" "\a\z")", "str(x41A\\x07\\xFF) str(\"q\\) str(az)"},
        {R"("ab\0cd" "\012")", "str(ab) str(\\x0A)"},
        {"\"caf\xE9 #//\"", "str(caf\\xE9 #//)"},
        // Comments and blanks.
        {"a // one\nb # two\nc /* three\n*/ d", "id(a) id(b) id(c) id(d)"},
        {"a/**/b /* ** / * */ c", "id(a) id(b) id(c)"},
        {"a\t\r\n b", "id(a) id(b)"},
        // The end of the source: a NUL, or an unterminated literal or comment.
        {std::string("a\0b", 3), "id(a)"},
        {"a \"open", "id(a)"},
        {"a \"open\\", "id(a)"},
        {"a /* open", "id(a)"},
        {"", ""},
    };
    // Integers above 2147483647, up to 4294967295, wrap to 32-bit negatives: 2147483648 reads as
    // -2147483648 and 0xFFFFFFFF as -1. "010" is decimal 10, and a number stops at the first
    // character it cannot take, so "1.5f" is a float followed by the identifier f.
    for (const TCase& c : cases) EXPECT_EQ(Scan(c.source), c.expected) << c.source;
}

TEST_F(LexerTest, TokensCarryTheirLine) {
    EXPECT_EQ(Scan("a\nb /* x\ny\n*/ c\r\n# d\n// e\n\"s\"", true), "id(a)@1 id(b)@2 id(c)@4 str(s)@7");
    // A line break escaped inside a literal still counts.
    EXPECT_EQ(Scan("\"a\\\nb\" c", true), "str(a\\x0Ab)@2 id(c)@2");
}

TEST_F(LexerTest, BadSourcesRaiseSyntaxErrors) {
    const TCase cases[] = {
        {"b@", "1: Unrecognized character 0x40."},
        {"a\n$", "2: Unrecognized character 0x24."},
        {"'c'", "1: Unrecognized character 0x27."},
        {"~a", "1: Unrecognized character 0x7E."},
        {"`", "1: Unrecognized character 0x60."},
        {"\v", "1: Unrecognized character 0xB."},
        {"\f", "1: Unrecognized character 0xC."},
        {"\x01", "1: Unrecognized character 0x1."},
        {"caf\xE9", "1: Unrecognized character 0xFFFFFFE9."},
        {"x\n\"ab\ncd\"", "3: Unterminated string constant."},
        {R"("\400")", "1: Octal escape sequence is out of range."},
        {R"("\8")", "1: Bad escape sequence"},
        {R"("\09")", "1: Bad escape sequence"},
        {R"("\1234")", "1: Bad escape sequence"},
        {"4294967296", "1: Integer constant out of range."},
        {"99999999999999999999999", "1: Integer constant out of range."},
        {"\n0x100000000", "2: Integer constant out of range."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorAt<CSyntaxError>([&] { Scan(c.source); }, "test.sc"), c.expected) << c.source;
}

// The full text has a header with the source name and line, then the message, then a blank line.
TEST_F(LexerTest, SyntaxErrorTextNamesSourceAndLine) {
    EXPECT_EQ(ErrorText<CSyntaxError>([] { Scan("x\n@"); }),
              "Ombric syntax error (test.sc, line: 2):\nUnrecognized character 0x40.\n\n");
}

}  // namespace
}  // namespace ombric::test
