%require "3.8"
%define api.pure full
%define api.prefix {ombric_}
%define api.token.prefix {TOK_}
%define api.location.type {ombric::TLines}
%define parse.error custom
%locations
// The dangling else, shifted: it belongs to the nearest if.
%expect 1

%code requires {
#include "ParseState.h"
}

%code {
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "Parser.h"

using namespace ombric;

// A fixed stack of 200 states: deep nesting is an error, never a deep recursion.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

#define YYLLOC_DEFAULT(Current, Rhs, N)                                  \
    do {                                                                 \
        if (N) {                                                         \
            (Current).first_line = YYRHSLOC(Rhs, 1).first_line;          \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line;            \
        } else {                                                         \
            (Current).first_line = YYRHSLOC(Rhs, 0).last_line;           \
            (Current).last_line = YYRHSLOC(Rhs, 0).last_line;            \
        }                                                                \
    } while (0)

static int ombric_lex(OMBRIC_STYPE* value, OMBRIC_LTYPE* location, CParseState& state);
static void ombric_error(OMBRIC_LTYPE* location, CParseState& state, const char* message);

// Runs a step that builds part of the tree. An exception is recorded and the
// parse ends; what the parse made is in the arena, freed with it.
#define BUILD(...)                                      \
    do {                                                \
        try {                                           \
            __VA_ARGS__;                                \
        } catch (...) {                                 \
            state.Fail(std::current_exception());       \
            YYABORT;                                    \
        }                                               \
    } while (0)

namespace {

STList* ListOf(CParseState& state, STNode* first) {
    STList* list = state.MakeList();
    list->Append(first);
    return list;
}

STList* Append(STList* list, STNode* item) {
    list->Append(item);
    return list;
}

STVarItems* ItemsOf(CParseState& state, STVarItem* item) {
    auto* items = state.arena->New<STVarItems>(state.arena.get());
    items->push_back(*item);
    return items;
}

STVarItems* Append(STVarItems* items, STVarItem* item) {
    items->push_back(*item);
    return items;
}

STParameters* NoParameters(CParseState& state) {
    return state.arena->New<STParameters>(state.arena.get());
}

STParameters* Append(STParameters* params, TypePtr type, std::string_view name) {
    params->push_back(STParameter{type, name});
    return params;
}

}  // namespace
}

%param {ombric::CParseState& state}

%union {
    std::int32_t intVal;
    float floatVal;
    ombric::TText text;
    ombric::TypePtr type;
    ombric::STNode* node;
    ombric::STExpression* expr;
    ombric::STList* list;
    ombric::STVarItems* items;
    ombric::STVarItem* item;
    ombric::STParameters* params;
}

// Named tokens in the order of their numbers, then the character tokens in
// the order the grammar uses them; syntax errors list expected tokens in this order.
%token <intVal> T_BOOL 258
%token <intVal> T_INT 259
%token <floatVal> T_FLOAT 260
%token <text> T_STRING 261
%token <text> T_IDENT 262
%token T_DECL_VOID 263 T_DECL_BOOL 264 T_DECL_INT 265 T_DECL_FLOAT 266 T_DECL_OBJECT 267 T_DECL_STRING 268
%token <type> T_DECL_CLASS 269
%token T_NULL 270
%token T_IF 271 T_ELSE 272 T_FOR 273 T_DO 274 T_WHILE 275 T_RETURN 276 T_BREAK 277 T_CONTINUE 278
%token T_XOR_ASSIGN 279 T_OR_ASSIGN 280 T_AND_ASSIGN 281 T_SHR_ASSIGN 282 T_SHL_ASSIGN 283 T_POW_ASSIGN 284
%token T_MOD_ASSIGN 285 T_DIV_ASSIGN 286 T_MUL_ASSIGN 287 T_SUB_ASSIGN 288 T_ADD_ASSIGN 289 T_ASSIGN 290
%token T_CONDITION_OP 291 T_LOGICAL_OR 292 T_LOGICAL_AND 293 T_NEQ 294 T_EQ 295 T_GEQ 296 T_GT 297 T_LEQ 298
%token T_LT 299 T_SHR 300 T_SHL 301 T_POW 302 T_CAST 303 T_LOGICAL_NOT 304 T_NEG 305 T_DEC 306 T_INC 307
%token T_POST 308 T_PARENTHESIS 309
%token ';' ',' '+' '-' '*' '/' '%' '|' '^' '&' '(' ')' '?' ':' '[' ']' '.' '{' '}'

// Loosest first.
%right T_XOR_ASSIGN T_OR_ASSIGN T_AND_ASSIGN T_SHR_ASSIGN T_SHL_ASSIGN T_POW_ASSIGN
       T_MOD_ASSIGN T_DIV_ASSIGN T_MUL_ASSIGN T_SUB_ASSIGN T_ADD_ASSIGN T_ASSIGN
%nonassoc '?' ':'
%left T_LOGICAL_OR
%left T_LOGICAL_AND
%left '|'
%left '^'
%left '&'
%left T_NEQ T_EQ
%left T_GEQ T_GT T_LEQ T_LT
%left T_SHR T_SHL
%left '+' '-'
%left '*' '/' '%'
%left T_POW
%right T_LOGICAL_NOT T_NEG T_DEC T_INC
%precedence '.' '['

%type <list> top_level_constructs statement_list block function_call_args function_call_args1 for_statement_list
%type <node> top_level gvar_decl lvar_decl funcdef statement statement_exp statement_or_block
%type <node> return_statement break_statement continue_statement
%type <node> if_then if_then_else for_loop while_loop do_while_loop
%type <expr> exp function_call
%type <items> init_list
%type <item> init_list_item
%type <params> funcdef_args funcdef_args_list
%type <type> value_type value_type_atomic value_type_basic value_type_object value_type_ref value_type_array

%start input

%%

input
    : top_level_constructs                  { state.constructs = $1; }
    ;

top_level_constructs
    : %empty                                { BUILD($$ = state.MakeList()); }
    | top_level_constructs top_level        { BUILD($$ = Append($1, $2)); }
    ;

top_level
    : gvar_decl
    | funcdef
    ;

gvar_decl
    : value_type init_list ';'              { BUILD($$ = state.Make<STGlobalDeclaration>(@1, $1, std::move(*$2))); }
    ;

lvar_decl
    : value_type init_list ';'              { BUILD($$ = state.Make<STLocalDeclaration>(@1, $1, std::move(*$2))); }
    ;

init_list
    : init_list_item                        { BUILD($$ = ItemsOf(state, $1)); }
    | init_list ',' init_list_item          { BUILD($$ = Append($1, $3)); }
    ;

init_list_item
    : T_IDENT                               { BUILD($$ = state.arena->New<STVarItem>(STVarItem{nullptr, $1, nullptr})); }
    | T_IDENT T_ASSIGN exp                  { BUILD($$ = state.arena->New<STVarItem>(STVarItem{nullptr, $1, $3})); }
    ;

exp
    : T_BOOL                                { BUILD($$ = state.Make<STBoolConstant>(@1, $1)); }
    | T_INT                                 { BUILD($$ = state.Make<STIntConstant>(@1, $1)); }
    | T_FLOAT                               { BUILD($$ = state.Make<STFloatConstant>(@1, $1)); }
    | T_STRING                              { BUILD($$ = state.Make<STStringConstant>(@1, std::string_view($1))); }
    | T_NULL                                { BUILD($$ = state.Make<STNullConstant>(@1)); }
    | T_IDENT                               { BUILD($$ = state.Make<STVariable>(@1, std::string_view($1))); }
    | exp '+' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoAdd, $1, $3)); }
    | exp '-' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoSub, $1, $3)); }
    | exp '*' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoMul, $1, $3)); }
    | exp '/' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoDiv, $1, $3)); }
    | exp '%' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoMod, $1, $3)); }
    | exp T_POW exp                         { BUILD($$ = state.Make<STArithmetic>(@2, aoPow, $1, $3)); }
    | exp '|' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoOr, $1, $3)); }
    | exp '^' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoXor, $1, $3)); }
    | exp '&' exp                           { BUILD($$ = state.Make<STArithmetic>(@2, aoAnd, $1, $3)); }
    | exp T_SHL exp                         { BUILD($$ = state.Make<STArithmetic>(@2, aoShl, $1, $3)); }
    | exp T_SHR exp                         { BUILD($$ = state.Make<STArithmetic>(@2, aoShr, $1, $3)); }
    | exp T_ADD_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoAdd, $1, $3)); }
    | exp T_SUB_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoSub, $1, $3)); }
    | exp T_MUL_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoMul, $1, $3)); }
    | exp T_DIV_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoDiv, $1, $3)); }
    | exp T_MOD_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoMod, $1, $3)); }
    | exp T_POW_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoPow, $1, $3)); }
    | exp T_OR_ASSIGN exp                   { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoOr, $1, $3)); }
    | exp T_XOR_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoXor, $1, $3)); }
    | exp T_AND_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoAnd, $1, $3)); }
    | exp T_SHL_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoShl, $1, $3)); }
    | exp T_SHR_ASSIGN exp                  { BUILD($$ = state.Make<STCompoundAssignment>(@2, aoShr, $1, $3)); }
    | exp T_LT exp                          { BUILD($$ = state.Make<STComparison>(@2, STComparison::opLt, $1, $3)); }
    | exp T_GT exp                          { BUILD($$ = state.Make<STComparison>(@2, STComparison::opGt, $1, $3)); }
    | exp T_LEQ exp                         { BUILD($$ = state.Make<STComparison>(@2, STComparison::opLeq, $1, $3)); }
    | exp T_GEQ exp                         { BUILD($$ = state.Make<STComparison>(@2, STComparison::opGeq, $1, $3)); }
    | exp T_EQ exp                          { BUILD($$ = state.Make<STComparison>(@2, STComparison::opEq, $1, $3)); }
    | exp T_NEQ exp                         { BUILD($$ = state.Make<STComparison>(@2, STComparison::opNeq, $1, $3)); }
    | T_LOGICAL_NOT exp                     { BUILD($$ = state.Make<STLogicalNot>(@1, $2)); }
    | exp T_LOGICAL_OR exp                  { BUILD($$ = state.Make<STLogicalOr>(@2, $1, $3)); }
    | exp T_LOGICAL_AND exp                 { BUILD($$ = state.Make<STLogicalAnd>(@2, $1, $3)); }
    | '+' exp %prec T_NEG                   { BUILD($$ = state.Make<STUnaryPlusMinus>(@1, STUnaryPlusMinus::opPlus, $2)); }
    | '-' exp %prec T_NEG                   { BUILD($$ = state.Make<STUnaryPlusMinus>(@1, STUnaryPlusMinus::opMinus, $2)); }
    | T_INC exp                             { BUILD($$ = state.Make<STIncDec>(@1, STIncDec::opIncrement, false, $2)); }
    | T_DEC exp                             { BUILD($$ = state.Make<STIncDec>(@1, STIncDec::opDecrement, false, $2)); }
    | exp T_INC                             { BUILD($$ = state.Make<STIncDec>(@2, STIncDec::opIncrement, true, $1)); }
    | exp T_DEC                             { BUILD($$ = state.Make<STIncDec>(@2, STIncDec::opDecrement, true, $1)); }
    | '(' exp ')'                           { $$ = $2; }
    | exp '?' exp ':' exp                   { BUILD($$ = state.Make<STConditional>(@5, $1, $3, $5)); }
    | exp '[' exp ']'                       { BUILD($$ = state.Make<STSubscript>(@4, $1, $3)); }
    | value_type '(' exp ')'                { BUILD($$ = state.Make<STCast>(@1, $1, $3)); }
    | exp T_ASSIGN exp                      { BUILD($$ = state.Make<STAssignment>(@1, $1, $3)); }
    | function_call
    | exp '.' T_IDENT                       { BUILD($$ = state.Make<STPropertyAccess>(@1, $1, std::string_view($3))); }
    | exp '.' T_IDENT '(' function_call_args ')'
                                            { BUILD($$ = state.Make<STMethodCall>(@1, $1, std::string_view($3), $5)); }
    ;

function_call
    : T_IDENT '(' function_call_args ')'    { BUILD($$ = state.Make<STFunctionCall>(@1, std::string_view($1), $3)); }
    ;

function_call_args
    : %empty                                { BUILD($$ = state.MakeList()); }
    | function_call_args1
    ;

function_call_args1
    : exp                                   { BUILD($$ = ListOf(state, $1)); }
    | function_call_args1 ',' exp           { BUILD($$ = Append($1, $3)); }
    ;

statement
    : statement_exp ';'
    | lvar_decl
    | if_then
    | if_then_else
    | for_loop
    | while_loop
    | do_while_loop
    | return_statement
    | break_statement
    | continue_statement
    ;

statement_exp
    : exp                                   { BUILD($$ = state.Make<STExpressionStatement>(@1, $1)); }
    ;

statement_list
    : %empty                                { BUILD($$ = state.MakeList()); }
    | statement_list statement              { BUILD($$ = Append($1, $2)); }
    ;

block
    : '{' statement_list '}'                { $$ = $2; }
    ;

statement_or_block
    : statement
    | block                                 { $$ = $1; }
    ;

return_statement
    : T_RETURN ';'                          { BUILD($$ = state.Make<STReturn>(@1, nullptr)); }
    | T_RETURN exp ';'                      { BUILD($$ = state.Make<STReturn>(@2, $2)); }
    ;

break_statement
    : T_BREAK ';'                           { BUILD($$ = state.Make<STBreak>(@1)); }
    ;

continue_statement
    : T_CONTINUE ';'                        { BUILD($$ = state.Make<STContinue>(@1)); }
    ;

if_then
    : T_IF '(' exp ')' statement_or_block   { BUILD($$ = state.Make<STIf>(@3, $3, $5)); }
    ;

if_then_else
    : T_IF '(' exp ')' statement_or_block T_ELSE statement_or_block
                                            { BUILD($$ = state.Make<STIfElse>(@3, $3, $5, $7)); }
    ;

for_loop
    : T_FOR '(' for_statement_list ';' exp ';' for_statement_list ')' statement_or_block
                                            { BUILD($$ = state.Make<STFor>(@1, $3, $5, $7, $9)); }
    ;

for_statement_list
    : statement_exp                         { BUILD($$ = ListOf(state, $1)); }
    | for_statement_list ',' statement_exp  { BUILD($$ = Append($1, $3)); }
    ;

while_loop
    : T_WHILE '(' exp ')' statement_or_block
                                            { BUILD($$ = state.Make<STWhile>(@3, $3, $5)); }
    ;

do_while_loop
    : T_DO statement_or_block T_WHILE '(' exp ')' ';'
                                            { BUILD($$ = state.Make<STDoWhile>(@5, $2, $5)); }
    ;

funcdef
    : value_type T_IDENT '(' funcdef_args ')' '{' statement_list '}'
                                            { BUILD($$ = state.Make<STFunctionDefinition>(@1, $1, std::string_view($2),
                                                                                          std::move(*$4), $7)); }
    ;

funcdef_args
    : %empty                                { BUILD($$ = NoParameters(state)); }
    | funcdef_args_list
    ;

funcdef_args_list
    : value_type T_IDENT                    { BUILD($$ = Append(NoParameters(state), $1, $2)); }
    | funcdef_args_list ',' value_type T_IDENT
                                            { BUILD($$ = Append($1, $3, $4)); }
    ;

value_type
    : value_type_atomic
    | value_type_ref
    | value_type_array
    ;

value_type_atomic
    : value_type_basic
    | value_type_object
    ;

value_type_basic
    : T_DECL_VOID                           { $$ = CTypes::Void; }
    | T_DECL_BOOL                           { $$ = CTypes::Boolean; }
    | T_DECL_INT                            { $$ = CTypes::Integer; }
    | T_DECL_FLOAT                          { $$ = CTypes::Float; }
    | T_DECL_OBJECT                         { $$ = CTypes::Object; }
    | T_DECL_STRING                         { $$ = CTypes::String; }
    ;

value_type_object
    : T_DECL_CLASS
    ;

value_type_ref
    : value_type_atomic '&'                 { BUILD($$ = CTypes::GetReferenceType($1)); }
    ;

value_type_array
    : value_type_atomic '[' T_INT ']'       { BUILD(if ($3 < 1) throw CCompileError("Array size must be at least 1.",
                                                                                 state.SourceName(), @3.first_line);
                                                    $$ = CTypes::GetArrayType($1, $3)); }
    ;

%%

namespace {

// The texts that syntax errors show for the grammar's token names.
const std::pair<const char*, const char*> kDisplayTexts[] = {
    {"T_BOOL", "boolean value"},
    {"T_INT", "integer value"},
    {"T_FLOAT", "floating point value"},
    {"T_STRING", "string value"},
    {"T_IDENT", "identifier"},
    {"T_DECL_VOID", "'void'"},
    {"T_DECL_BOOL", "'bool'"},
    {"T_DECL_INT", "'int'"},
    {"T_DECL_FLOAT", "'float'"},
    {"T_DECL_OBJECT", "'object'"},
    {"T_DECL_STRING", "'string'"},
    {"T_DECL_CLASS", "class-name"},
    {"T_NULL", "'NULL'"},
    {"T_IF", "'if'"},
    {"T_ELSE", "'else'"},
    {"T_FOR", "'for'"},
    {"T_DO", "'do'"},
    {"T_WHILE", "'while'"},
    {"T_RETURN", "'return'"},
    {"T_BREAK", "'break'"},
    {"T_CONTINUE", "'continue'"},
    {"T_IS_BOOL", "'b@'"},
    {"T_IS_INT", "'i@'"},
    {"T_IS_FLOAT", "'f@'"},
    {"T_IS_STRING", "'s@'"},
    {"T_IS_OBJECT", "'o@'"},
    {"T_ASSIGN", "'='"},
    {"T_LOGICAL_OR", "'||'"},
    {"T_LOGICAL_AND", "'&&'"},
    {"T_LOGICAL_NOT", "'!'"},
    {"T_POW", "'^^'"},
    {"T_INC", "'++'"},
    {"T_DEC", "'--'"},
    {"T_SHL", "'<<'"},
    {"T_SHR", "'>>'"},
    {"T_ADD_ASSIGN", "'+='"},
    {"T_SUB_ASSIGN", "'-='"},
    {"T_MUL_ASSIGN", "'*='"},
    {"T_DIV_ASSIGN", "'/='"},
    {"T_MOD_ASSIGN", "'%='"},
    {"T_POW_ASSIGN", "'^^='"},
    {"T_AND_ASSIGN", "'&='"},
    {"T_OR_ASSIGN", "'|='"},
    {"T_XOR_ASSIGN", "'^='"},
    {"T_SHL_ASSIGN", "'<<='"},
    {"T_SHR_ASSIGN", "'>>='"},
    {"T_NEQ", "'!='"},
    {"T_EQ", "'=='"},
    {"T_GEQ", "'>='"},
    {"T_GT", "'>'"},
    {"T_LEQ", "'<='"},
    {"T_LT", "'<'"},
    {"T_NEG", "'-'"},
};

const std::string kNoMemoryMessage = "syntax error; also virtual memory exhausted";

const char* SymbolText(yysymbol_kind_t kind) {
    switch (kind) {
    case YYSYMBOL_YYEOF: return "$end";
    case YYSYMBOL_YYUNDEF: return "$undefined";
    default: break;
    }
    const char* name = yysymbol_name(kind);
    for (const auto& [token, text] : kDisplayTexts)
        if (std::strcmp(name, token) == 0) return text;
    return name;
}

}  // namespace

// "syntax error, unexpected X", with ", expecting A or B" when fewer than five
// tokens would have been accepted.
static int yyreport_syntax_error(const yypcontext_t* context, CParseState& state) {
    try {
        std::string message = "syntax error";
        const yysymbol_kind_t unexpected = yypcontext_token(context);
        if (unexpected != YYSYMBOL_YYEMPTY) {
            message += ", unexpected ";
            message += SymbolText(unexpected);
            yysymbol_kind_t expected[4];
            const int count = yypcontext_expected_tokens(context, expected, 4);
            for (int i = 0; i < count; ++i) {
                message += i == 0 ? ", expecting " : " or ";
                message += SymbolText(expected[i]);
            }
        }
        state.Fail(message);
    } catch (const std::bad_alloc&) {
        state.Fail(kNoMemoryMessage);
    }
    return 0;
}

// The only other error the parser reports is a full stack.
static void ombric_error(OMBRIC_LTYPE*, CParseState& state, const char*) {
    state.Fail("parser stack overflow");
}

static int ombric_lex(OMBRIC_STYPE* value, OMBRIC_LTYPE* location, CParseState& state) {
    try {
        TToken& token = state.token;
        const int kind = state.lexer.Next(token);
        location->first_line = location->last_line = token.line;
        switch (kind) {
        case T_BOOL:
        case T_INT: value->intVal = token.intValue; break;
        case T_FLOAT: value->floatVal = token.floatValue; break;
        case T_STRING:
        case T_IDENT: value->text = state.Keep(token.text); break;
        case T_DECL_CLASS: value->type = token.type; break;
        default: break;
        }
        return kind;
    } catch (...) {
        state.Fail(std::current_exception());
        return TOK_OMBRIC_error;
    }
}

namespace ombric {

std::unique_ptr<STRoot> ParseScriptTables(std::string_view source, const std::string& sourceName, STContext* context) {
    CParseState state(source, sourceName, context);
    const int result = ombric_parse(state);
    if (state.error) std::rethrow_exception(state.error);
    if (result != 0 || !state.constructs) throw CCompileError("Unhandled parse exception!");
    auto root = std::make_unique<STRoot>(std::move(state.arena), state.constructs);
    root->SetContext(context);
    return root;
}

}  // namespace ombric
