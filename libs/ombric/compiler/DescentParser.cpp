// A recursive-descent parser for sources without errors. It builds the same
// tree, with the same lines, as the table parser of Grammar.y, and gives up
// (null) at anything unusual: a lexical or syntax error, an error of a node,
// or nesting deep enough that the table parser's stack could fill. The table
// parser then parses the source again and reports what it finds, so errors
// come from one place only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Parser.h"
#include "ParseState.h"

namespace ombric {

namespace {

// Thrown to give the source to the table parser.
struct TGiveUp {};

// Grammar symbols the table parser may hold on its stack while this parser
// descends; well below its 200 entries, whatever the reductions on top.
constexpr std::int32_t kMostHeld = 150;

// An expression and the lines of its grammar symbol, which may be wider than
// the node's own (parentheses, operands).
struct TExpr {
    STExpression* node;
    TLines at;
};

TLines Span(const TLines& first, const TLines& last) { return TLines{first.first_line, last.last_line}; }

// Binding levels of the binary operators, loosest first; 0: not one.
constexpr std::int32_t kAssignLevel = 1;
constexpr std::int32_t kConditionalLevel = 2;

// Binary uses these levels for precedence climbing, and a higher level binds tighter. In a + b *
// c, '+' is 11 and '*' is 12, so b * c is grouped first. Any token not listed gives 0, which ends
// an operator chain.
std::int32_t Level(int kind) {
    switch (kind) {
    case T_ASSIGN:
    case T_ADD_ASSIGN:
    case T_SUB_ASSIGN:
    case T_MUL_ASSIGN:
    case T_DIV_ASSIGN:
    case T_MOD_ASSIGN:
    case T_POW_ASSIGN:
    case T_OR_ASSIGN:
    case T_XOR_ASSIGN:
    case T_AND_ASSIGN:
    case T_SHL_ASSIGN:
    case T_SHR_ASSIGN: return kAssignLevel;
    case '?': return kConditionalLevel;
    case T_LOGICAL_OR: return 3;
    case T_LOGICAL_AND: return 4;
    case '|': return 5;
    case '^': return 6;
    case '&': return 7;
    case T_NEQ:
    case T_EQ: return 8;
    case T_GEQ:
    case T_GT:
    case T_LEQ:
    case T_LT: return 9;
    case T_SHR:
    case T_SHL: return 10;
    case '+':
    case '-': return 11;
    case '*':
    case '/':
    case '%': return 12;
    case T_POW: return 13;
    default: return 0;
    }
}

// The arithmetic operator of a token: '+' ... T_SHR, or of a compound assignment.
EArithmeticOperator Arithmetic(int kind) {
    // Callers pass only arithmetic tokens, shifts or compound assignments. Any other kind falls to
    // the default and comes back as aoShr.
    switch (kind) {
    case '+':
    case T_ADD_ASSIGN: return aoAdd;
    case '-':
    case T_SUB_ASSIGN: return aoSub;
    case '*':
    case T_MUL_ASSIGN: return aoMul;
    case '/':
    case T_DIV_ASSIGN: return aoDiv;
    case '%':
    case T_MOD_ASSIGN: return aoMod;
    case T_POW:
    case T_POW_ASSIGN: return aoPow;
    case '|':
    case T_OR_ASSIGN: return aoOr;
    case '^':
    case T_XOR_ASSIGN: return aoXor;
    case '&':
    case T_AND_ASSIGN: return aoAnd;
    case T_SHL:
    case T_SHL_ASSIGN: return aoShl;
    default: return aoShr;
    }
}

// True for every assignment operator except plain '='.
bool IsCompoundAssignment(int kind) { return Level(kind) == kAssignLevel && kind != T_ASSIGN; }

// Relies on the declaration tokens, from T_DECL_VOID through T_DECL_CLASS, being numbered as one
// contiguous range.
bool StartsType(int kind) { return kind >= T_DECL_VOID && kind <= T_DECL_CLASS; }

// One parser per parse. It reads tokens from the state's lexer into the state's token, so tok
// always holds the one-token lookahead. It counts the symbols the table parser would hold, and
// gives up past kMostHeld. It also records the names each top-level construct uses.
class CDescentParser {
public:
    // Reads the first token at once, so every parsing method starts with its first token already
    // in tok.
    explicit CDescentParser(CParseState& state) : st(state), tok(state.token) { Advance(); }

    // Parses top-level constructs until the lexer returns kind 0, the end of the source. The used
    // names are cleared before each construct, so the callback sees only that construct's
    // variables, functions and locals.
    STList* Constructs(const TConstructSeen& onConstruct) {
        THold hold(*this, 2);
        STList* constructs = st.MakeList();
        while (tok.kind != 0) {
            used.variables.clear();
            used.functions.clear();
            used.locals.clear();
            STNode* construct = TopLevel();
            constructs->Append(construct);
            // The callback gets each construct right after it is parsed and appended, before the
            // next one is read.
            if (onConstruct) onConstruct(*construct, used);
        }
        return constructs;
    }

private:
    // Symbols held while a part is parsed.
    struct THold {
        // Adds the count on entry and throws TGiveUp once the total passes kMostHeld. The
        // destructor takes the count back off as each part returns.
        THold(CDescentParser& parser, std::int32_t count) : parser(parser), count(count) {
            parser.held += count;
            if (parser.held > kMostHeld) throw TGiveUp{};
        }
        ~THold() { parser.held -= count; }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
        CDescentParser& parser;
        std::int32_t count;
    };

    // What the part returns, parsed while the table parser would hold count symbols.
    template <class F>
    auto Holding(std::int32_t count, F part) {
        // The hold lasts exactly as long as the call to part, so nested parts add up their counts
        // only while they are active.
        THold hold(*this, count);
        return part();
    }
    // ( exp ), the parenthesis after held symbols; the expression.
    TExpr Parenthesized(std::int32_t held) {
        // Used where '(' exp ')' is required, as in if, while and do-while. The held count is that
        // of the statement around it.
        Expect('(');
        const TExpr expression = Holding(held, [this] { return Expression(); });
        Expect(')');
        return expression;
    }

    // The lexer overwrites tok in place. Any view into the previous token's text must be kept
    // through st.Keep before this call.
    void Advance() { st.lexer.Next(tok); }
    // One token occupies a single line, so its span starts and ends on that line.
    TLines Here() const { return TLines{tok.line, tok.line}; }
    // The token's lines; the token must be of the kind.
    TLines Expect(int kind) {
        // Any mismatch gives the whole source up to the table parser; no error is reported here.
        if (tok.kind != kind) throw TGiveUp{};
        const TLines at = Here();
        Advance();
        return at;
    }
    // The text of an identifier, kept with the tree.
    std::string_view Name() {
        // The lexer's text may be a view into its reused string-literal buffer or into the source.
        // Keep gives the tree its own lasting copy before Advance moves on.
        if (tok.kind != T_IDENT) throw TGiveUp{};
        const std::string_view name = st.Keep(tok.text);
        Advance();
        return name;
    }

    // --- Types --------------------------------------------------------------
    TypePtr ValueType(TLines& at) {
        // Reads a base type with at most one suffix: '&' for a reference or '[n]' for an array,
        // never both. The span grows to cover the suffix. For example, int[3] becomes an array of
        // 3, while int[0] or int[-1] gives up.
        at = Here();
        TypePtr type = nullptr;
        switch (tok.kind) {
        case T_DECL_VOID: type = CTypes::Void; break;
        case T_DECL_BOOL: type = CTypes::Boolean; break;
        case T_DECL_INT: type = CTypes::Integer; break;
        case T_DECL_FLOAT: type = CTypes::Float; break;
        case T_DECL_OBJECT: type = CTypes::Object; break;
        case T_DECL_STRING: type = CTypes::String; break;
        // For a class type the lexer has already looked the type up and put it in the token.
        case T_DECL_CLASS: type = tok.type; break;
        default: throw TGiveUp{};
        }
        Advance();
        if (tok.kind == '&') {
            at.last_line = Expect('&').last_line;
            return CTypes::GetReferenceType(type);
        }
        if (tok.kind == '[') {
            Advance();
            if (tok.kind != T_INT) throw TGiveUp{};
            const std::int32_t size = tok.intValue;
            Advance();
            at.last_line = Expect(']').last_line;
            if (size < 1) throw TGiveUp{};
            return CTypes::GetArrayType(type, size);
        }
        return type;
    }

    // --- Expressions ----------------------------------------------------------
    TExpr Expression() { return Binary(Unary(), kAssignLevel); }

    // Operators of at least the level after the left operand.
    TExpr Binary(TExpr left, std::int32_t lowest) {
        // Precedence climbing over Level. For a left-associative operator the right operand is
        // parsed with lowest = level + 1, so a - b - c stops at the second '-' and loops to build
        // (a - b) - c. Assignments keep their own level, so a = b = c becomes a = (b = c).
        for (;;) {
            const int kind = tok.kind;
            const std::int32_t level = Level(kind);
            if (level == 0 || level < lowest) return left;
            const TLines op = Here();
            Advance();
            // The middle part of a conditional is a full expression. The last part is parsed above
            // the conditional level, so it stops at '=' or '?'.
            if (level == kConditionalLevel) {
                const TExpr middle = Holding(2, [this] { return Expression(); });
                Expect(':');
                const TExpr last = Holding(4, [this] { return Binary(Unary(), kConditionalLevel + 1); });
                // The conditional node takes the last operand's lines, while its symbol spans from
                // the condition to the last operand.
                left =
                    TExpr{st.Make<STConditional>(last.at, left.node, middle.node, last.node), Span(left.at, last.at)};
                // '?' and ':' do not associate.
                if (tok.kind == '?') throw TGiveUp{};
                // Goes back to the loop, so a lower-level operator such as '=' can still follow
                // the conditional.
                continue;
            }
            // Assignment keeps its level, making it right-associative. Every other operator gets
            // level + 1, making it left-associative.
            const TExpr right = Holding(2, [&] { return Binary(Unary(), level == kAssignLevel ? level : level + 1); });
            left = TExpr{Make(kind, op, left, right), Span(left.at, right.at)};
        }
    }

    // Builds the node for a binary operator. An assignment takes its left operand's lines; every
    // other operator takes the operator's own line.
    STExpression* Make(int kind, const TLines& op, const TExpr& left, const TExpr& right) {
        switch (kind) {
        case T_ASSIGN: return st.Make<STAssignment>(left.at, left.node, right.node);
        case T_LOGICAL_OR: return st.Make<STLogicalOr>(op, left.node, right.node);
        case T_LOGICAL_AND: return st.Make<STLogicalAnd>(op, left.node, right.node);
        case T_LT: return st.Make<STComparison>(op, STComparison::opLt, left.node, right.node);
        case T_GT: return st.Make<STComparison>(op, STComparison::opGt, left.node, right.node);
        case T_LEQ: return st.Make<STComparison>(op, STComparison::opLeq, left.node, right.node);
        case T_GEQ: return st.Make<STComparison>(op, STComparison::opGeq, left.node, right.node);
        case T_EQ: return st.Make<STComparison>(op, STComparison::opEq, left.node, right.node);
        case T_NEQ: return st.Make<STComparison>(op, STComparison::opNeq, left.node, right.node);
        default: break;
        }
        // The compound and plain arithmetic forms share one operator code through Arithmetic. Only
        // the node type tells them apart.
        if (IsCompoundAssignment(kind))
            return st.Make<STCompoundAssignment>(op, Arithmetic(kind), left.node, right.node);
        return st.Make<STArithmetic>(op, Arithmetic(kind), left.node, right.node);
    }

    // Prefix operators, then an operand with its postfix operators.
    TExpr Unary() {
        // Prefix operators recurse, so - -x nests. The innermost operand is a primary with its
        // postfix operators, which makes -a.b mean -(a.b) and -a[i] mean -(a[i]).
        const int kind = tok.kind;
        if (kind != '+' && kind != '-' && kind != T_LOGICAL_NOT && kind != T_INC && kind != T_DEC)
            return Postfix(Primary());
        const TLines op = Here();
        Advance();
        const TExpr operand = Holding(1, [&] { return Unary(); });
        STExpression* node = nullptr;
        switch (kind) {
        case '+': node = st.Make<STUnaryPlusMinus>(op, STUnaryPlusMinus::opPlus, operand.node); break;
        case '-': node = st.Make<STUnaryPlusMinus>(op, STUnaryPlusMinus::opMinus, operand.node); break;
        case T_LOGICAL_NOT: node = st.Make<STLogicalNot>(op, operand.node); break;
        // false marks the prefix form of ++ and --.
        case T_INC: node = st.Make<STIncDec>(op, STIncDec::opIncrement, false, operand.node); break;
        default: node = st.Make<STIncDec>(op, STIncDec::opDecrement, false, operand.node); break;
        }
        return TExpr{node, Span(op, operand.at)};
    }

    // Every identifier is recorded as used, either as a variable or, when '(' follows, as a
    // function. These lists are what the construct callback receives.
    TExpr Primary() {
        const TLines at = Here();
        switch (tok.kind) {
        case T_BOOL: {
            const std::int32_t value = tok.intValue;
            Advance();
            return TExpr{st.Make<STBoolConstant>(at, value), at};
        }
        case T_INT: {
            const std::int32_t value = tok.intValue;
            Advance();
            return TExpr{st.Make<STIntConstant>(at, value), at};
        }
        case T_FLOAT: {
            const float value = tok.floatValue;
            Advance();
            return TExpr{st.Make<STFloatConstant>(at, value), at};
        }
        case T_STRING: {
            // String literal text lives in the lexer's buffer, which the next string literal
            // reuses, so it is kept before advancing.
            const std::string_view text = st.Keep(tok.text);
            Advance();
            return TExpr{st.Make<STStringConstant>(at, text), at};
        }
        case T_NULL: Advance(); return TExpr{st.Make<STNullConstant>(at), at};
        case T_IDENT: {
            const std::string_view name = Name();
            // An identifier followed by '(' is a call; anything else is a variable reference.
            if (tok.kind != '(') {
                used.variables.push_back(name);
                return TExpr{st.Make<STVariable>(at, name), at};
            }
            used.functions.push_back(name);
            Advance();
            STList* args = Holding(4, [&] { return Arguments(); });
            const TLines close = Expect(')');
            return TExpr{st.Make<STFunctionCall>(at, name, args), Span(at, close)};
        }
        case '(': {
            Advance();
            const TExpr inner = Holding(1, [&] { return Expression(); });
            const TLines close = Expect(')');
            // Parentheses create no node. They only widen the span from '(' to ')'.
            return TExpr{inner.node, Span(at, close)};
        }
        // Any other token must begin a type for a cast. ValueType gives up on anything else, and
        // that includes the end of the source.
        default: {
            TLines typeAt{};
            const TypePtr type = ValueType(typeAt);
            return Cast(type, typeAt);
        }
        }
    }

    // type ( exp ), after the type.
    TExpr Cast(TypePtr type, const TLines& typeAt) {
        // Used both from Primary and from Statement, where the type has already been read.
        Expect('(');
        const TExpr operand = Holding(2, [&] { return Expression(); });
        const TLines close = Expect(')');
        return TExpr{st.Make<STCast>(typeAt, type, operand.node), Span(typeAt, close)};
    }

    // Applies postfix operators left to right, so a.b[1]++ becomes an increment of the subscript
    // of the property access. After '.', a following '(' turns the name into a method call instead
    // of a property.
    TExpr Postfix(TExpr object) {
        for (;;) {
            switch (tok.kind) {
            case '.': {
                Advance();
                const TLines nameAt = Here();
                const std::string_view name = Name();
                if (tok.kind != '(') {
                    object = TExpr{st.Make<STPropertyAccess>(object.at, object.node, name), Span(object.at, nameAt)};
                    break;
                }
                Advance();
                STList* args = Holding(6, [&] { return Arguments(); });
                const TLines close = Expect(')');
                object = TExpr{st.Make<STMethodCall>(object.at, object.node, name, args), Span(object.at, close)};
                break;
            }
            case '[': {
                Advance();
                const TExpr index = Holding(2, [&] { return Expression(); });
                const TLines close = Expect(']');
                // The subscript node takes the line of the closing ']', not the line of the
                // object.
                object = TExpr{st.Make<STSubscript>(close, object.node, index.node), Span(object.at, close)};
                break;
            }
            case T_INC:
            case T_DEC: {
                const TLines op = Here();
                const auto which = tok.kind == T_INC ? STIncDec::opIncrement : STIncDec::opDecrement;
                Advance();
                // true marks the postfix form of ++ and --.
                object = TExpr{st.Make<STIncDec>(op, which, true, object.node), Span(object.at, op)};
                break;
            }
            default: return object;
            }
        }
    }

    // The arguments up to the closing parenthesis, which is left.
    STList* Arguments() {
        // Returns an empty list when ')' comes straight away. A trailing comma, as in f(a,), hits
        // ')' as an operand and gives up.
        STList* args = st.MakeList();
        if (tok.kind == ')') return args;
        args->Append(Expression().node);
        while (tok.kind == ',') {
            Advance();
            args->Append(Expression().node);
        }
        return args;
    }

    // --- Statements -------------------------------------------------------------
    STNode* ExpressionStatement() {
        // The statement takes the span of its whole expression.
        const TExpr expression = Expression();
        return st.Make<STExpressionStatement>(expression.at, expression.node);
    }

    // Dispatches on the first token: a keyword statement, an expression statement, a cast
    // expression statement or a local declaration. Each Holding count is the number of symbols the
    // table parser would hold below that part.
    STNode* Statement() {
        const TLines at = Here();
        switch (tok.kind) {
        case T_IF: {
            Advance();
            const TExpr condition = Parenthesized(2);
            STNode* then = Holding(4, [this] { return StatementOrBlock(); });
            // An else binds to the nearest if, because the inner statement takes any else before
            // the outer if sees it.
            if (tok.kind != T_ELSE) return st.Make<STIf>(condition.at, condition.node, then);
            Advance();
            STNode* otherwise = Holding(6, [this] { return StatementOrBlock(); });
            return st.Make<STIfElse>(condition.at, condition.node, then, otherwise);
        }
        case T_FOR: {
            Advance();
            Expect('(');
            // The init and step parts are comma-separated expression statements, not declarations.
            // The condition is required, so for(;;) or for(int i = 0; ...) gives up.
            STList* init = Holding(4, [this] { return ExpressionStatements(); });
            Expect(';');
            const TExpr condition = Holding(4, [this] { return Expression(); });
            Expect(';');
            STList* step = Holding(8, [this] { return ExpressionStatements(); });
            Expect(')');
            STNode* body = Holding(8, [this] { return StatementOrBlock(); });
            return st.Make<STFor>(at, init, condition.node, step, body);
        }
        case T_WHILE: {
            Advance();
            const TExpr condition = Parenthesized(2);
            STNode* body = Holding(4, [this] { return StatementOrBlock(); });
            return st.Make<STWhile>(condition.at, condition.node, body);
        }
        case T_DO: {
            Advance();
            STNode* body = Holding(1, [this] { return StatementOrBlock(); });
            Expect(T_WHILE);
            const TExpr condition = Parenthesized(4);
            Expect(';');
            return st.Make<STDoWhile>(condition.at, body, condition.node);
        }
        case T_RETURN: {
            Advance();
            // A bare return; has no value and takes the keyword's line.
            if (tok.kind == ';') {
                Advance();
                return st.Make<STReturn>(at, nullptr);
            }
            const TExpr value = Holding(1, [&] { return Expression(); });
            Expect(';');
            return st.Make<STReturn>(value.at, value.node);
        }
        case T_BREAK:
            Advance();
            Expect(';');
            return st.Make<STBreak>(at);
        case T_CONTINUE:
            Advance();
            Expect(';');
            return st.Make<STContinue>(at);
        default: break;
        }
        // Anything that does not start with a type keyword or a class name is parsed as an
        // expression statement.
        if (!StartsType(tok.kind)) {
            STNode* statement = ExpressionStatement();
            Expect(';');
            return statement;
        }
        TLines typeAt{};
        const TypePtr type = ValueType(typeAt);
        // A type followed directly by '(' is a cast. For example, int(x) + 1; parses the cast,
        // then its postfix operators, then the binary operators.
        if (tok.kind == '(') {
            // An expression statement that starts with a cast.
            const TExpr expression = Binary(Postfix(Cast(type, typeAt)), kAssignLevel);
            STNode* statement = st.Make<STExpressionStatement>(expression.at, expression.node);
            Expect(';');
            return statement;
        }
        STVarItems items = Declarators();
        Expect(';');
        // Locals are recorded only once the whole declaration, including the ';', has parsed.
        for (const STVarItem& item : items) used.locals.push_back(item.name);
        return st.Make<STLocalDeclaration>(typeAt, type, std::move(items));
    }

    // name [= exp] {, name [= exp]}, after the type.
    STVarItems Declarators() {
        // Each initializer is a full expression. ',' is not an operator in this grammar, so it
        // separates declarators: int a = 1, b; declares a and b.
        THold hold(*this, 5);
        STVarItems items(st.arena.get());
        for (;;) {
            STVarItem item{nullptr, Name(), nullptr};
            if (tok.kind == T_ASSIGN) {
                Advance();
                item.init = Expression().node;
            }
            items.push_back(item);
            if (tok.kind != ',') return items;
            Advance();
        }
    }

    // Needs at least one expression; an empty list gives up.
    STList* ExpressionStatements() {
        STList* list = st.MakeList();
        list->Append(ExpressionStatement());
        while (tok.kind == ',') {
            Advance();
            list->Append(ExpressionStatement());
        }
        return list;
    }

    // A block is returned as the statement list itself, with no node of its own wrapping it.
    STNode* StatementOrBlock() {
        if (tok.kind != '{') return Statement();
        Advance();
        THold hold(*this, 2);
        STList* block = Statements();
        Expect('}');
        return block;
    }

    // Statements up to a closing brace, which is left.
    STList* Statements() {
        // If the source ends before '}', the token of kind 0 reaches Statement and gives up
        // through ValueType, so the loop cannot run forever.
        STList* list = st.MakeList();
        while (tok.kind != '}') list->Append(Statement());
        return list;
    }

    // --- Top level ------------------------------------------------------------------
    STNode* TopLevel() {
        // Every top-level construct starts with a type and a name. Parameters are type-name pairs,
        // and any parameter type ValueType accepts, including references and arrays, is allowed.
        TLines typeAt{};
        const TypePtr type = ValueType(typeAt);
        if (tok.kind != T_IDENT) throw TGiveUp{};
        // A function has '(' after its name; a global declaration does not.
        const std::string_view name = Name();
        // The name has already been read, so GlobalDeclaration receives it as its first
        // declarator.
        if (tok.kind != '(') return GlobalDeclaration(type, typeAt, name);
        Advance();
        THold hold(*this, 7);
        STParameters params(st.arena.get());
        if (tok.kind != ')') {
            for (;;) {
                TLines paramAt{};
                const TypePtr paramType = ValueType(paramAt);
                params.push_back(STParameter{paramType, Name()});
                if (tok.kind != ',') break;
                Advance();
            }
        }
        Expect(')');
        Expect('{');
        STList* body = Statements();
        Expect('}');
        return st.Make<STFunctionDefinition>(typeAt, type, name, std::move(params), body);
    }

    // The first declarator's name was consumed by TopLevel. Each later item starts fresh after a
    // ','.
    STNode* GlobalDeclaration(TypePtr type, const TLines& typeAt, std::string_view first) {
        THold hold(*this, 5);
        STVarItems items(st.arena.get());
        STVarItem item{nullptr, first, nullptr};
        for (;;) {
            if (tok.kind == T_ASSIGN) {
                Advance();
                item.init = Expression().node;
            }
            items.push_back(item);
            if (tok.kind != ',') break;
            Advance();
            item = STVarItem{nullptr, Name(), nullptr};
        }
        Expect(';');
        return st.Make<STGlobalDeclaration>(typeAt, type, std::move(items));
    }

    CParseState& st;
    // Refers to the state's own token, which the lexer fills on each Advance.
    TToken& tok;
    // Symbols the table parser would hold right now, kept by THold and compared with kMostHeld.
    std::int32_t held = 0;
    TUsedNames used;  // by the construct being parsed
};

}  // namespace

// Tries the descent parser first. When it gives up, the table parser parses the same source from
// the start.
std::unique_ptr<STRoot> ParseScript(std::string_view source, const std::string& sourceName, STContext* context) {
    if (std::unique_ptr<STRoot> root = ParseScriptDescent(source, sourceName, context)) return root;
    return ParseScriptTables(source, sourceName, context);
}

// Any exception, whether TGiveUp or a lexical error from the lexer, becomes null, so errors are
// reported only by the table parser. The state's arena moves into the root, so the nodes outlive
// the state.
std::unique_ptr<STRoot> ParseScriptDescent(std::string_view source, const std::string& sourceName, STContext* context,
                                           const TConstructSeen& onConstruct) {
    try {
        CParseState state(source, sourceName, context);
        CDescentParser parser(state);
        STList* constructs = parser.Constructs(onConstruct);
        auto root = std::make_unique<STRoot>(std::move(state.arena), constructs);
        root->SetContext(context);
        return root;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ombric
