#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/ombric/Types.h"
#include "libs/ombric/Value.h"

namespace ombric {

class CFunctionDecl;
class STContext;
class STExpression;
class STList;
class STNode;

// Expressions nest at most this deep; the parser refuses deeper ones. Statements
// nest only as far as the parser's 200-entry stack allows, so every recursive
// walk over a tree stays within a known depth.
constexpr std::int32_t kMaxExpressionDepth = 1000;

class STVisitor {
public:
    virtual ~STVisitor() = default;
    // Answers whether to descend into the node's children.
    virtual bool Visit(STNode& node) = 0;
};

// Memory for the nodes of one parse and everything they hold (names, lists),
// freed all at once with the tree: no node is destroyed on its own.
class CNodeArena : public std::pmr::memory_resource {
public:
    CNodeArena() = default;
    ~CNodeArena() override;
    CNodeArena(const CNodeArena&) = delete;
    CNodeArena& operator=(const CNodeArena&) = delete;

    void* Allocate(std::size_t size, std::size_t alignment) {
        const std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(next) % alignment) % alignment;
        if (size + skip > left) return AllocateBlock(size, alignment);
        void* memory = next + skip;
        next += skip + size;
        left -= skip + size;
        return memory;
    }

    // A node or a value in the arena; it is never destroyed.
    template <class T, class... A>
    T* New(A&&... args) {
        return ::new (Allocate(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
    }

    // A copy of the text in the arena.
    std::string_view Keep(std::string_view text);

private:
    void* AllocateBlock(std::size_t size, std::size_t alignment);
    void* do_allocate(std::size_t size, std::size_t alignment) override { return Allocate(size, alignment); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct TBlock {
        void* memory;
        std::size_t size;
    };
    std::vector<TBlock> blocks;
    char* next = nullptr;
    std::size_t left = 0;
};

// A vector of a tree, in its arena.
template <class T>
using TNodeVector = std::pmr::vector<T>;

// A node of the syntax tree, made in the tree's arena (CNodeArena::New) and
// freed with it. A node refers to its children; all of them belong to the arena.
class STNode {
public:
    enum EKind : std::int32_t {
        nkRoot = 0,
        nkList = 1,
        nkExpression = 2,
        nkMethodCall = 3,
        nkStatement = 4,
        nkGlobalDeclaration = 5,
        nkFunctionDefinition = 6,
    };

    STNode(const STNode&) = delete;
    STNode& operator=(const STNode&) = delete;

    EKind Kind() const { return kind; }

    // The compilation the node belongs to; null until the compiler sets it.
    STContext* GetContext() const { return context; }
    STContext& Ctx() const { return *context; }
    void SetContext(STContext* owner) { context = owner; }

    // Source lines of the construct (-1 when not set).
    std::int32_t FirstLine() const { return firstLine; }
    std::int32_t LastLine() const { return lastLine; }
    void SetLines(std::int32_t first, std::int32_t last) {
        firstLine = first;
        lastLine = last;
    }

    // Visits this node and, when the visitor answers true, the children in order.
    void Accept(STVisitor& visitor);

    // Appends a compact text of the subtree (see TreeDump.h).
    virtual void Dump(std::string& out, bool lines) const = 0;

    // Checks the node and appends its code to the program of its context.
    virtual void Emit() = 0;

    // May control run off the end of the statement, rather than leave it by
    // return, break or continue or stay in a loop for good? True unless every
    // path is known to jump away. Asked after Emit, once conditions are typed.
    virtual bool MayEndNormally() { return true; }

protected:
    explicit STNode(EKind kind) : kind(kind) {}
    // Nodes are freed with their arena, never one by one.
    ~STNode() = default;
    virtual void AcceptChildren(STVisitor& visitor) {}

private:
    // The context first: an expression's own fields fill the space after the lines.
    STContext* context = nullptr;
    EKind kind;
    std::int32_t firstLine = -1;
    std::int32_t lastLine = -1;
};

// An ordered list of nodes: top-level constructs, statements, arguments.
class STList : public STNode {
public:
    explicit STList(CNodeArena& arena) : STNode(nkList), items(&arena) {}

    void Append(STNode* node) { items.push_back(node); }
    std::int32_t Size() const { return static_cast<std::int32_t>(items.size()); }
    STNode* At(std::int32_t index) const { return items[static_cast<std::size_t>(index)]; }
    const TNodeVector<STNode*>& Items() const { return items; }

    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    TNodeVector<STNode*> items;
};

// The whole source: the list of global declarations and function definitions.
// The root itself lives on the heap and keeps the arena of the other nodes.
class STRoot final : public STNode {
public:
    STRoot(std::unique_ptr<CNodeArena> nodes, STList* list) : STNode(nkRoot), arena(std::move(nodes)), list(list) {}
    ~STRoot() = default;

    STList& List() const { return *list; }

    void Dump(std::string& out, bool lines) const override;
    void Emit() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    std::unique_ptr<CNodeArena> arena;
    STList* list;
};

// ---------------------------------------------------------------------------
// Expressions

class STExpression : public STNode {
public:
    // The value type, null until computed or deduced.
    TypePtr TypeOf() const { return type; }
    // The type of a reference to the value: a property reference for a property.
    TypePtr TypeOfRef() const {
        return propertyReference ? CTypes::GetPropertyReferenceType(type) : CTypes::GetReferenceType(type);
    }

    // The node must leave a reference instead of a value.
    bool WantsReference() const { return wantsReference; }
    void SetWantsReference(bool value) { wantsReference = value; }
    // The statement drops the value.
    bool IsValueDiscarded() const { return valueDiscarded; }
    void SetValueDiscarded(bool value) { valueDiscarded = value; }
    // The node produced nothing that needs dropping.
    bool IsDiscardDone() const { return discardDone; }
    void SetDiscardDone(bool value) { discardDone = value; }

    // Nesting depth of the expression: 1 for a leaf.
    std::int32_t Depth() const { return depth; }

    // EmitCode, then drops a discarded value that the node left.
    void Emit() override;
    // The node's own code.
    virtual void EmitCode() = 0;

    // Computes the type (ComputeType) on the first call; the type, null when
    // it is left to the context to deduce.
    TypePtr EnsureType();
    virtual void ComputeType() = 0;
    // Stores the type and makes its reference type.
    virtual void SetType(TypePtr value);

    // May the node leave a reference to its value.
    virtual bool IsReferenceable() const { return false; }
    // The node leaves a reference; an error when it cannot.
    void MakeReference();
    // The reference the node leaves points into the running function's frame.
    virtual bool RefersToFrame() { return false; }

    // Literals, and unary plus and minus of them.
    virtual bool IsConstant() const { return false; }
    virtual TSlot ConstantValue() const { return 0; }

protected:
    explicit STExpression(std::int32_t depth, EKind kind = nkExpression) : STNode(kind), depth(depth) {}
    // References to the value are property references.
    void SetPropertyReference() { propertyReference = true; }

private:
    std::int32_t depth;
    TypePtr type = nullptr;
    bool typed = false;
    bool propertyReference = false;
    bool wantsReference = false;
    bool valueDiscarded = false;
    bool discardDone = false;
};

// A literal of a basic type: its 32-bit value.
template <class T>
class STValueConstant : public STExpression {
public:
    explicit STValueConstant(T value) : STExpression(1), value(value) {}
    T Value() const { return value; }

private:
    T value;
};

// 1 or 0.
class STBoolConstant : public STValueConstant<std::int32_t> {
public:
    using STValueConstant::STValueConstant;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override { return true; }
    TSlot ConstantValue() const override;
};

class STIntConstant : public STValueConstant<std::int32_t> {
public:
    using STValueConstant::STValueConstant;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override { return true; }
    TSlot ConstantValue() const override;
};

class STFloatConstant : public STValueConstant<float> {
public:
    using STValueConstant::STValueConstant;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override { return true; }
    TSlot ConstantValue() const override;
};

class STStringConstant : public STExpression {
public:
    explicit STStringConstant(std::string_view text) : STExpression(1), text(text) {}
    std::string_view Text() const { return text; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override { return true; }
    TSlot ConstantValue() const override;

private:
    std::string_view text;
};

class STNullConstant : public STExpression {
public:
    STNullConstant() : STExpression(1) {}
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override { return true; }
    TSlot ConstantValue() const override;
};

class STVariable : public STExpression {
public:
    explicit STVariable(std::string_view name) : STExpression(1), name(name) {}
    std::string_view Name() const { return name; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override;
    bool RefersToFrame() override;

private:
    std::string_view name;
    // Where ComputeType found the variable: the code is emitted in the same scope.
    std::int32_t foundKind = 0;
    std::int32_t foundIndex = 0;
};

// A call of a script function: the name and the argument expressions.
class STFunctionCall : public STExpression {
public:
    STFunctionCall(std::string_view name, STList* args);
    std::string_view Name() const { return name; }
    STList& Args() const { return *args; }
    STExpression& Arg(std::int32_t index) const;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override;
    bool RefersToFrame() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    std::string_view name;
    STList* args;
};

// object.name, a property of a native object.
class STPropertyAccess : public STExpression {
public:
    STPropertyAccess(STExpression* object, std::string_view name);
    STExpression& Object() const { return *object; }
    std::string_view Name() const { return name; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    void SetType(TypePtr value) override;
    bool IsReferenceable() const override { return true; }

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STExpression* object;
    std::string_view name;
};

// object.name(arguments), a method of a native object.
class STMethodCall : public STExpression {
public:
    STMethodCall(STExpression* object, std::string_view name, STList* args);
    STExpression& Object() const { return *object; }
    std::string_view Name() const { return name; }
    STList& Args() const { return *args; }
    STExpression& Arg(std::int32_t index) const;
    // The method's declaration, once found.
    const CFunctionDecl* Declaration() const { return declaration; }
    void SetDeclaration(const CFunctionDecl* found) { declaration = found; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STExpression* object;
    std::string_view name;
    STList* args;
    const CFunctionDecl* declaration = nullptr;
};

// Base of the expressions with one operand.
class STUnaryExpression : public STExpression {
public:
    explicit STUnaryExpression(STExpression* operand);
    STExpression& Operand() const { return *operand; }

protected:
    void AcceptChildren(STVisitor& visitor) override;
    void DumpUnary(std::string& out, bool lines, const std::string& head) const;

private:
    STExpression* operand;
};

class STUnaryPlusMinus : public STUnaryExpression {
public:
    enum EOperator : std::int32_t { opPlus = 0, opMinus = 1 };
    STUnaryPlusMinus(EOperator op, STExpression* operand) : STUnaryExpression(operand), op(op) {}
    EOperator Operator() const { return op; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsConstant() const override;
    TSlot ConstantValue() const override;

private:
    EOperator op;
};

class STLogicalNot : public STUnaryExpression {
public:
    using STUnaryExpression::STUnaryExpression;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
};

class STIncDec : public STUnaryExpression {
public:
    enum EOperator : std::int32_t { opIncrement = 0, opDecrement = 1 };
    STIncDec(EOperator op, bool postfix, STExpression* operand)
        : STUnaryExpression(operand), op(op), postfix(postfix) {}
    EOperator Operator() const { return op; }
    bool IsPostfix() const { return postfix; }
    // "++" or "--".
    const char* OperatorText() const { return op == opIncrement ? "++" : "--"; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override;
    bool RefersToFrame() override;

private:
    EOperator op;
    bool postfix;
};

// type(operand)
class STCast : public STUnaryExpression {
public:
    STCast(TypePtr target, STExpression* operand) : STUnaryExpression(operand), target(target) {}
    TypePtr TargetType() const { return target; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;

private:
    TypePtr target;
};

// Base of the expressions with two operands.
class STBinaryExpression : public STExpression {
public:
    STBinaryExpression(STExpression* left, STExpression* right);
    STExpression& Left() const { return *left; }
    STExpression& Right() const { return *right; }

protected:
    void AcceptChildren(STVisitor& visitor) override;
    void DumpBinary(std::string& out, bool lines, const char* head) const;

private:
    STExpression* left;
    STExpression* right;
};

// left = right
class STAssignment : public STBinaryExpression {
public:
    using STBinaryExpression::STBinaryExpression;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override { return true; }
    bool RefersToFrame() override;
};

// left[right]
class STSubscript : public STBinaryExpression {
public:
    using STBinaryExpression::STBinaryExpression;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override { return true; }
};

class STLogicalOr : public STBinaryExpression {
public:
    using STBinaryExpression::STBinaryExpression;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
};

class STLogicalAnd : public STBinaryExpression {
public:
    using STBinaryExpression::STBinaryExpression;
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
};

// Operator indices of the arithmetic operators and of the compound
// assignments, in the same order: + - * / % ^^ | ^ & << >>.
enum EArithmeticOperator : std::int32_t {
    aoAdd = 0,
    aoSub,
    aoMul,
    aoDiv,
    aoMod,
    aoPow,
    aoOr,
    aoXor,
    aoAnd,
    aoShl,
    aoShr,
};

class STArithmetic : public STBinaryExpression {
public:
    STArithmetic(EArithmeticOperator op, STExpression* left, STExpression* right)
        : STBinaryExpression(left, right), op(op) {}
    EArithmeticOperator Operator() const { return op; }
    // The operator as written: "+", "-", ... ">>".
    static const char* OperatorText(EArithmeticOperator op);
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;

private:
    EArithmeticOperator op;
};

class STCompoundAssignment : public STBinaryExpression {
public:
    STCompoundAssignment(EArithmeticOperator op, STExpression* target, STExpression* value)
        : STBinaryExpression(target, value), op(op) {}
    EArithmeticOperator Operator() const { return op; }
    // The operator as written: "+=", "-=", ... ">>=".
    static const char* OperatorText(EArithmeticOperator op);
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;
    bool IsReferenceable() const override { return true; }
    bool RefersToFrame() override;

private:
    EArithmeticOperator op;
};

class STComparison : public STBinaryExpression {
public:
    enum EOperator : std::int32_t { opLt = 0, opGt, opLeq, opGeq, opEq, opNeq };
    STComparison(EOperator op, STExpression* left, STExpression* right) : STBinaryExpression(left, right), op(op) {}
    EOperator Operator() const { return op; }
    // The operator as written: "<", ">", "<=", ">=", "==", "!=".
    static const char* OperatorText(EOperator op);
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;

private:
    EOperator op;
};

// condition ? ifTrue : ifFalse
class STConditional : public STExpression {
public:
    STConditional(STExpression* condition, STExpression* ifTrue, STExpression* ifFalse);
    STExpression& Condition() const { return *condition; }
    STExpression& IfTrue() const { return *ifTrue; }
    STExpression& IfFalse() const { return *ifFalse; }
    void Dump(std::string& out, bool lines) const override;
    void EmitCode() override;
    void ComputeType() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STExpression* condition;
    STExpression* ifTrue;
    STExpression* ifFalse;
};

// ---------------------------------------------------------------------------
// Declarations

// One declared variable: its type, its name and its initializer (or null).
struct STVarItem {
    TypePtr type = nullptr;
    std::string_view name;
    STExpression* init = nullptr;
};
using STVarItems = TNodeVector<STVarItem>;

// The variables of one declaration, all of one type. The initializers are the children.
class STVariableDeclaration : public STNode {
public:
    const STVarItems& Items() const { return items; }
    STVarItems& Items() { return items; }

protected:
    STVariableDeclaration(EKind kind, TypePtr type, STVarItems items);
    void AcceptChildren(STVisitor& visitor) override;
    void DumpItems(std::string& out, bool lines, const char* head) const;

private:
    STVarItems items;
};

class STGlobalDeclaration : public STVariableDeclaration {
public:
    STGlobalDeclaration(TypePtr type, STVarItems items)
        : STVariableDeclaration(nkGlobalDeclaration, type, std::move(items)) {}
    void Dump(std::string& out, bool lines) const override;
    void Emit() override {}
    // Declares and initialises the globals in the program.
    void Declare();
};

class STLocalDeclaration : public STVariableDeclaration {
public:
    STLocalDeclaration(TypePtr type, STVarItems items) : STVariableDeclaration(nkStatement, type, std::move(items)) {}
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
};

struct STParameter {
    TypePtr type = nullptr;
    std::string_view name;
};
using STParameters = TNodeVector<STParameter>;

class STFunctionDefinition : public STNode {
public:
    STFunctionDefinition(TypePtr returnType, std::string_view name, STParameters params, STList* body);

    TypePtr ReturnType() const { return returnType; }
    std::string_view Name() const { return name; }
    const STParameters& Params() const { return params; }
    STList& Body() const { return *body; }

    // Labels of the function's first instruction and of its return code; -1 until declared.
    std::int32_t EntryLabel() const { return entryLabel; }
    std::int32_t ReturnLabel() const { return returnLabel; }
    void SetLabels(std::int32_t entry, std::int32_t exit) {
        entryLabel = entry;
        returnLabel = exit;
    }
    // The function in the program, once declared.
    CFunctionDecl* Declaration() const { return declaration; }

    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    // Adds the function with its parameters to the program and makes its labels.
    void Declare();

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    TypePtr returnType;
    std::string_view name;
    STParameters params;
    STList* body;
    std::int32_t entryLabel = -1;
    std::int32_t returnLabel = -1;
    CFunctionDecl* declaration = nullptr;
};

// ---------------------------------------------------------------------------
// Statements. A branch or a loop body is a statement or an STList (a braced block).

class STExpressionStatement : public STNode {
public:
    // Marks the expression's value as discarded.
    explicit STExpressionStatement(STExpression* expression);
    STExpression& Expression() const { return *expression; }
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STExpression* expression;
};

// A statement with a condition and a body: a branch or a loop. The condition
// is visited first.
class STGuardedStatement : public STNode {
public:
    STGuardedStatement(STExpression* condition, STNode* body) : STNode(nkStatement), condition(condition), body(body) {}
    STExpression& Condition() const { return *condition; }
    STNode& Body() const { return *body; }

protected:
    void AcceptChildren(STVisitor& visitor) override;
    // "(head C B", or "(head B C" with the body first; the caller closes it.
    void DumpGuarded(std::string& out, bool lines, const char* head, bool bodyFirst) const;

private:
    STExpression* condition;
    STNode* body;
};

class STIf : public STGuardedStatement {
public:
    using STGuardedStatement::STGuardedStatement;
    STNode& Then() const { return Body(); }
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
};

class STIfElse : public STGuardedStatement {
public:
    STIfElse(STExpression* condition, STNode* then, STNode* otherwise)
        : STGuardedStatement(condition, then), otherwise(otherwise) {}
    STNode& Then() const { return Body(); }
    STNode& Else() const { return *otherwise; }
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STNode* otherwise;
};

// for (init; condition; step) body; init and step are lists of expression statements.
class STFor : public STNode {
public:
    STFor(STList* init, STExpression* condition, STList* step, STNode* body)
        : STNode(nkStatement), init(init), condition(condition), step(step), body(body) {}
    STList& Init() const { return *init; }
    STExpression& Condition() const { return *condition; }
    STList& Step() const { return *step; }
    STNode& Body() const { return *body; }
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override;

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STList* init;
    STExpression* condition;
    STList* step;
    STNode* body;
};

class STWhile : public STGuardedStatement {
public:
    using STGuardedStatement::STGuardedStatement;
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override;
};

// do body while (condition)
class STDoWhile : public STGuardedStatement {
public:
    STDoWhile(STNode* body, STExpression* condition) : STGuardedStatement(condition, body) {}
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override;
};

class STReturn : public STNode {
public:
    // value may be null.
    explicit STReturn(STExpression* value) : STNode(nkStatement), value(value) {}
    STExpression* Value() const { return value; }
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override { return false; }

protected:
    void AcceptChildren(STVisitor& visitor) override;

private:
    STExpression* value;
};

class STBreak : public STNode {
public:
    STBreak() : STNode(nkStatement) {}
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override { return false; }
};

class STContinue : public STNode {
public:
    STContinue() : STNode(nkStatement) {}
    void Dump(std::string& out, bool lines) const override;
    void Emit() override;
    bool MayEndNormally() override { return false; }
};

}  // namespace ombric
