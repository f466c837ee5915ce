%require "3.8"
%define api.pure full
%define api.prefix {proptree_}
%define parse.error custom
%expect 0

%code requires {
#include <string>
struct PropReader;
typedef void* yyscan_t;
}

%code provides {
// The scanner's entry, as the parser calls it.
#define YY_DECL int proptree_lex(PROPTREE_STYPE* yylval, PropReader& reader, yyscan_t yyscanner)
YY_DECL;
}

%code {
#include <cstdlib>
#include <new>

#include "PropReader.h"
#include "PropScanner.h"

// A fixed stack of 200 states: deep nesting is an error, never a deep recursion.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

static void proptree_error(PropReader& reader, yyscan_t scanner, const char* message);
}

%param {PropReader& reader} {yyscan_t scanner}

%union {
    int32_t intVal;
    float floatVal;
    const std::string* text;
}

%token T_BOOL
%token <intVal> T_INT
%token <floatVal> T_FLOAT
%token <text> T_STRING
%token <text> T_IDENT
%token T_ENDL
%token '{' '}' '='

%%

input
    : section_contents
    ;

section_contents
    : %empty                              { reader.OpenSection(); }
    | section_contents item
    ;

item
    : T_ENDL
    | property_def
    | section
    ;

property_def
    : property T_ENDL                     { reader.EndProperty(); }
    ;

property
    : T_IDENT '='                         { reader.BeginProperty(*$1); }
    | property T_INT                      { CVariant v; v = $2; reader.AddValue(v); }
    | property T_FLOAT                    { CVariant v; v = $2; reader.AddValue(v); }
    | property T_STRING                   { reader.AddValue(CVariant(*$2)); }
    | property T_IDENT                    { reader.AddValue(CVariant(*$2)); }
    ;

section
    : T_IDENT '{' section_contents '}'    { reader.CloseSection(*$1); }
    ;

%%

static const char* TokenName(yysymbol_kind_t kind) {
    switch (kind) {
    case YYSYMBOL_YYEOF: return "$end";
    case YYSYMBOL_YYUNDEF: return "$undefined";
    default: return yysymbol_name(kind);
    }
}

// "syntax error, unexpected X", with ", expecting A or B" when fewer than five
// tokens would have been accepted.
static int yyreport_syntax_error(const yypcontext_t* context, PropReader& reader, yyscan_t) {
    std::string message;
    try {
        message = "syntax error";
        yysymbol_kind_t unexpected = yypcontext_token(context);
        if (unexpected != YYSYMBOL_YYEMPTY) {
            message += ", unexpected ";
            message += TokenName(unexpected);
            yysymbol_kind_t expected[4];
            int count = yypcontext_expected_tokens(context, expected, 4);
            for (int i = 0; i < count; ++i) {
                message += i == 0 ? ", expecting " : " or ";
                message += TokenName(expected[i]);
            }
        }
    } catch (const std::bad_alloc&) {
        message = "syntax error; also virtual memory exhausted";
    }
    reader.Fail(message);
    return 0;
}

// The only other error the parser reports is a full stack.
static void proptree_error(PropReader& reader, yyscan_t, const char*) {
    reader.Fail("parser stack overflow");
}
