/*
 * Builds the syntax tree of a script, checks its types and turns it into bytecode. Nodes live in
 * CNodeArena blocks, which double in size from 64 KiB up to 2 MiB and go back to a per-thread
 * cache when the arena dies, so the next parse on that thread can reuse them. Each expression
 * computes its type once through EnsureType and ComputeType; an expression left without a type
 * gets one pushed down from its context by STTypeDeducer. Emit then writes code through the node's
 * context into its CProgram, and every failed check throws CCompileError on the node's first line.
 * STFunctionDefinition::Emit uses the declaration and labels that its Declare sets, so Declare
 * must run first; MayEndNormally tells whether control can run off the end of a body.
 */
#include "Tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <typeinfo>

#include <sys/mman.h>

#include "Compiler.h"
#include "framework/Checks.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/StringObject.h"

namespace ombric {

namespace {

// Returns the greatest Depth of the list's items, or 0 for an empty list, so a call without
// arguments gets depth 1. Each item is cast to an expression, so this only suits argument lists.
// Arguments of depths 1 and 3 give 3, and the call built on them gets 4.
std::int32_t Deepest(const STList& list) {
    std::int32_t depth = 0;
    for (const auto& item : list.Items()) depth = std::max(depth, static_cast<const STExpression&>(*item).Depth());
    return depth;
}

}  // namespace

// --- Node memory ----------------------------------------------------------------

namespace {

// Blocks grow with the tree from 64 KiB; from 2 MiB on they are huge blocks:
// mapped on their own, aligned to 2 MiB and advised to be backed by huge pages,
// so that a large tree costs a few page faults rather than one per 4 KiB.
constexpr std::size_t kFirstBlock = 64 * 1024;
// Doubling from kFirstBlock reaches this size after five steps (64, 128, 256, 512, 1024, 2048
// KiB), and AllocateBlock's cap keeps grown blocks at this size from then on.
constexpr std::size_t kHugeBlock = 2 * 1024 * 1024;

// Set when the thread's cache is gone (a tree freed while the thread ends).
thread_local bool blockCacheGone = false;

// Maps twice the block size so that a 2 MiB-aligned 2 MiB range always lies inside the mapping,
// then unmaps the rest; a failed mmap throws std::bad_alloc. If the mapping starts 1.5 MiB past a
// 2 MiB boundary, aligned is 0.5 MiB later, and a 0.5 MiB head and a 1.5 MiB tail are unmapped.
void* MapHugeBlock() {
    // Twice the size, then the ends beyond the aligned block are unmapped.
    const std::size_t span = 2 * kHugeBlock;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // Rounds start up to the next multiple of kHugeBlock; the mask works because kHugeBlock is a
    // power of two. An address that is already aligned stays as it is.
    const std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(std::uintptr_t{kHugeBlock} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    // Head and tail always add up to kHugeBlock. For an aligned start the head is empty and the
    // whole upper 2 MiB is the tail.
    if (const std::uintptr_t tail = start + span - (aligned + kHugeBlock))
        munmap(reinterpret_cast<void*>(aligned + kHugeBlock), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, kHugeBlock, MADV_HUGEPAGE);  // advice only: without huge pages the block still works
    return block;
}

// A block of this size: a huge block for exactly kHugeBlock, else from the heap.
void* NewBlock(std::size_t size) { return size == kHugeBlock ? MapHugeBlock() : ::operator new(size); }

// The size alone decides how the block is released, so every block must be freed with the exact
// size NewBlock gave it. For that reason AllocateBlock never lets a heap block be exactly
// kHugeBlock bytes.
void DeleteBlock(void* memory, std::size_t size) {
    if (size == kHugeBlock)
        munmap(memory, size);
    else
        ::operator delete(memory);
}

// Blocks of finished trees, kept for the next parse on the thread, so that a
// compilation does not map fresh pages for all its nodes: up to a total size
// as they are, and huge blocks beyond it up to a larger size with their pages
// handed back lazily (MADV_FREE: the system takes them only when it needs the
// memory, and until then a later parse reuses them without page faults).
class CBlockCache {
public:
    // Blocks of any size up to 2 MiB are cached as they are while the cache holds at most this
    // many bytes.
    static constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;
    // Beyond kKeptBytes only huge blocks are cached, after MADV_FREE, and only while the total
    // stays within this limit.
    static constexpr std::size_t kLazyBytes = 64 * 1024 * 1024;

    // Thread-local objects are destroyed when the thread ends, and an arena freed after that must
    // not reach this object; the flag sends such arenas to DeleteBlock directly.
    ~CBlockCache() {
        blockCacheGone = true;
        for (const TBlock& block : blocks) DeleteBlock(block.memory, block.size);
    }

    // A kept block of at least this size, else a new one; its size is returned in size.
    void* Take(std::size_t& size) {
        // Scans from the newest block back and takes the first one that is large enough, even if
        // it is larger. The real size is written back through size so the arena can use the whole
        // block.
        for (std::size_t i = blocks.size(); i-- > 0;) {
            if (blocks[i].size < size) continue;
            const TBlock block = blocks[i];
            // Erasing instead of swapping with the last block keeps the order that later scans
            // depend on.
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            kept -= block.size;
            size = block.size;
            return block.memory;
        }
        // No cached block fits, so a fresh one of the requested size is made, and size stays as it
        // was.
        return NewBlock(size);
    }

    // Example: with 7 MiB cached, a 2 MiB huge block makes 9 MiB, more than kKeptBytes, so it is
    // lazy; 9 MiB is within kLazyBytes and MADV_FREE succeeds, so it is kept. A 1 MiB heap block
    // given at that point is deleted, because only huge blocks are kept lazily. Blocks larger than
    // kHugeBlock, which come only from single large requests, are never kept, and a failed madvise
    // deletes the block.
    void Give(void* memory, std::size_t size) {
        const bool lazy = kept + size > kKeptBytes;
        if (size > kHugeBlock ||
            (lazy && (size != kHugeBlock || kept + size > kLazyBytes || madvise(memory, size, MADV_FREE) != 0))) {
            DeleteBlock(memory, size);
            return;
        }
        blocks.push_back(TBlock{memory, size});
        kept += size;
    }

private:
    struct TBlock {
        void* memory;
        std::size_t size;
    };
    // The cached blocks in the order they were given back; Take looks at the end first.
    std::vector<TBlock> blocks;
    // Total bytes of all blocks in blocks; Take and Give keep it equal to that sum.
    std::size_t kept = 0;
};

// One cache per thread, so Take and Give need no lock; a block given back goes to the cache of the
// thread that frees the arena.
thread_local CBlockCache blockCache;

// TakeBlock and GiveBlock fall back to plain allocation once the cache is gone.
void* TakeBlock(std::size_t& size) { return blockCacheGone ? NewBlock(size) : blockCache.Take(size); }

void GiveBlock(void* memory, std::size_t size) {
    if (blockCacheGone)
        DeleteBlock(memory, size);
    else
        blockCache.Give(memory, size);
}

}  // namespace

// Gives the blocks back from last to first, so this arena's first block ends up last in the cache,
// where Take looks first.
CNodeArena::~CNodeArena() {
    for (std::size_t i = blocks.size(); i-- > 0;) GiveBlock(blocks[i].memory, blocks[i].size);
}

// Opens a new block and serves the request from it; whatever was left in the previous block is no
// longer used, because next and left are overwritten. The new size doubles the last block's size,
// capped at kHugeBlock, but is at least size plus alignment so any alignment padding fits.
// Example: after a 512 KiB block, a 100-byte request gets 1 MiB; a 3 MiB request gets a heap block
// of 3 MiB plus the alignment, and the next grown size is capped at 2 MiB again.
void* CNodeArena::AllocateBlock(std::size_t size, std::size_t alignment) {
    const std::size_t grown = blocks.empty() ? kFirstBlock : std::min(kHugeBlock, 2 * blocks.back().size);
    std::size_t bytes = std::max(size + alignment, grown);
    // A large request that adds up to exactly 2 MiB would otherwise be a heap block that
    // DeleteBlock unmaps as if it were huge. The extra byte keeps it a heap block.
    if (bytes == kHugeBlock && grown != kHugeBlock) ++bytes;  // only grown blocks are huge
    // Reserving before taking the block means a throwing push_back cannot lose a block that has
    // already been taken.
    blocks.reserve(blocks.size() + 1);
    void* memory = TakeBlock(bytes);
    blocks.push_back(TBlock{memory, bytes});
    next = static_cast<char*>(memory);
    left = bytes;
    // The retry is served from the fresh block, which was sized for this request.
    return Allocate(size, alignment);
}

// Copies the text into the arena so that views in the tree outlive the lexer's buffer. Empty text
// returns an empty view without using arena memory.
std::string_view CNodeArena::Keep(std::string_view text) {
    if (text.empty()) return {};
    char* copy = static_cast<char*>(Allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

// A visitor sees the node first, before its children, and its Visit result decides whether the
// walk goes into the children; returning false skips the whole subtree.
void STNode::Accept(STVisitor& visitor) {
    if (visitor.Visit(*this)) AcceptChildren(visitor);
}

void STList::AcceptChildren(STVisitor& visitor) {
    for (STNode* item : items) item->Accept(visitor);
}

void STRoot::AcceptChildren(STVisitor& visitor) { list->Accept(visitor); }

// The call is one level deeper than its deepest argument; Make in the parse state refuses
// expressions whose depth exceeds kMaxExpressionDepth.
STFunctionCall::STFunctionCall(std::string_view name, STList* args)
    : STExpression(Deepest(*args) + 1), name(name), args(args) {}

STExpression& STFunctionCall::Arg(std::int32_t index) const { return static_cast<STExpression&>(*args->At(index)); }

void STFunctionCall::AcceptChildren(STVisitor& visitor) { args->Accept(visitor); }

// The access is one level deeper than its object.
STPropertyAccess::STPropertyAccess(STExpression* object, std::string_view name)
    : STExpression(object->Depth() + 1), object(object), name(name) {}

void STPropertyAccess::AcceptChildren(STVisitor& visitor) { object->Accept(visitor); }

// The node kind nkMethodCall lets STTypeDeducer and CLoopExitFinder treat method calls apart from
// other expressions.
STMethodCall::STMethodCall(STExpression* object, std::string_view name, STList* args)
    : STExpression(std::max(object->Depth(), Deepest(*args)) + 1, nkMethodCall), object(object), name(name),
      args(args) {}

STExpression& STMethodCall::Arg(std::int32_t index) const { return static_cast<STExpression&>(*args->At(index)); }

void STMethodCall::AcceptChildren(STVisitor& visitor) {
    object->Accept(visitor);
    args->Accept(visitor);
}

// One level deeper than the operand.
STUnaryExpression::STUnaryExpression(STExpression* operand) : STExpression(operand->Depth() + 1), operand(operand) {}

void STUnaryExpression::AcceptChildren(STVisitor& visitor) { operand->Accept(visitor); }

// One level deeper than the deeper operand: operands of depth 2 and 5 give 6.
STBinaryExpression::STBinaryExpression(STExpression* left, STExpression* right)
    : STExpression(std::max(left->Depth(), right->Depth()) + 1), left(left), right(right) {}

void STBinaryExpression::AcceptChildren(STVisitor& visitor) {
    left->Accept(visitor);
    right->Accept(visitor);
}

// The table is indexed by EArithmeticOperator, in the same order as the opcode tables in
// STArithmetic::EmitCode. Index 5, "^^", is aoPow; the operators after it are the bitwise ones and
// the shifts, which ComputeType allows only on integral types.
const char* STArithmetic::OperatorText(EArithmeticOperator op) {
    static const char* const texts[] = {"+", "-", "*", "/", "%", "^^", "|", "^", "&", "<<", ">>"};
    return texts[op];
}

// The same order as STArithmetic's table, with '=' added to each text.
const char* STCompoundAssignment::OperatorText(EArithmeticOperator op) {
    static const char* const texts[] = {"+=", "-=", "*=", "/=", "%=", "^^=", "|=", "^=", "&=", "<<=", ">>="};
    return texts[op];
}

// The same order as the integer and real opcode tables in STComparison::EmitCode.
const char* STComparison::OperatorText(EOperator op) {
    static const char* const texts[] = {"<", ">", "<=", ">=", "==", "!="};
    return texts[op];
}

// One level deeper than the deepest of the three parts.
STConditional::STConditional(STExpression* condition, STExpression* ifTrue, STExpression* ifFalse)
    : STExpression(std::max({condition->Depth(), ifTrue->Depth(), ifFalse->Depth()}) + 1), condition(condition),
      ifTrue(ifTrue), ifFalse(ifFalse) {}

void STConditional::AcceptChildren(STVisitor& visitor) {
    condition->Accept(visitor);
    ifTrue->Accept(visitor);
    ifFalse->Accept(visitor);
}

// A declaration has one type, and it is copied into every item, so each item carries its own type
// from then on.
STVariableDeclaration::STVariableDeclaration(EKind kind, TypePtr type, STVarItems items)
    : STNode(kind), items(std::move(items)) {
    for (STVarItem& item : this->items) item.type = type;
}

// Visits only the initializers; items without one have nothing to visit.
void STVariableDeclaration::AcceptChildren(STVisitor& visitor) {
    for (STVarItem& item : items)
        if (item.init) item.init->Accept(visitor);
}

STFunctionDefinition::STFunctionDefinition(TypePtr returnType, std::string_view name, STParameters params, STList* body)
    : STNode(nkFunctionDefinition), returnType(returnType), name(name), params(std::move(params)), body(body) {}

void STFunctionDefinition::AcceptChildren(STVisitor& visitor) { body->Accept(visitor); }

// A statement's value is never used, so the expression is marked discarded: STExpression::Emit
// pops it afterwards, and constants emit nothing at all.
STExpressionStatement::STExpressionStatement(STExpression* expression) : STNode(nkStatement), expression(expression) {
    expression->SetValueDiscarded(true);
}

void STExpressionStatement::AcceptChildren(STVisitor& visitor) { expression->Accept(visitor); }

void STGuardedStatement::AcceptChildren(STVisitor& visitor) {
    condition->Accept(visitor);
    body->Accept(visitor);
}

// Visits the condition and the then-branch through the base class, then the else-branch.
void STIfElse::AcceptChildren(STVisitor& visitor) {
    STGuardedStatement::AcceptChildren(visitor);
    otherwise->Accept(visitor);
}

// Visits in the order the parts appear in the source, not in the order they run.
void STFor::AcceptChildren(STVisitor& visitor) {
    init->Accept(visitor);
    condition->Accept(visitor);
    step->Accept(visitor);
    body->Accept(visitor);
}

// A bare return has no value to visit.
void STReturn::AcceptChildren(STVisitor& visitor) {
    if (value) value->Accept(visitor);
}

}  // namespace ombric

// ---------------------------------------------------------------------------
// Checks, types and code of the nodes. Each check names its node: a failure
// is a compile error on the node's line, whose message ends with the locus of
// the check.

namespace ombric {

namespace {

// Quote mark placed around names in error messages.
const char* const kQ = "\"";

// A null type gives an empty name, so a message can still be built for an expression with no type.
std::string TypeName(TypePtr type) { return type ? type->GetName() : std::string(); }

// Joins the pieces with dvcheck::AppendPiece, adds a blank line and the locus, and throws. Without
// a context the source name is empty and the line is -1.
template <class... P>
[[noreturn]] void FailCheck(const STNode& node, const char* locus, const P&... pieces) {
    std::ostringstream out;
    (dvcheck::AppendPiece(out, pieces), ...);
    const STContext* context = node.GetContext();
    throw CCompileError(out.str() + "\n\n" + locus, context ? context->SourceName() : std::string(),
                        context ? node.FirstLine() : -1);
}

}  // namespace

// The checked expression's text becomes the locus. The message pieces are evaluated only when the
// check fails, so a piece may rely on an earlier check having passed.
#define ST_CHECK_AT(node, expr, ...)                                       \
    do {                                                                   \
        if (!(expr)) FailCheck((node), DV_LOCUS_TEXT(#expr), __VA_ARGS__); \
    } while (0)
// Uses *this, so it works only inside node members; free helpers use ST_CHECK_AT with the node
// passed in.
#define ST_CHECK(expr, ...) ST_CHECK_AT(*this, expr, __VA_ARGS__)

namespace {

// The program that all code of the node's compilation is written to.
CProgram& Code(const STNode& node) { return node.Ctx().Program(); }

// The label may be placed later; the program holds the reference until then.
void EmitJump(CProgram& bc, EOpcode opcode, std::int32_t label) {
    bc.EmitOp(opcode);
    bc.EmitLabelRef(label);
}

// True for the basic codes that CTypes counts as arithmetic.
bool IsArithmetic(TypePtr type) { return CTypes::IsArithmeticCode(CTypes::BasicCode(type)); }

// True for the basic codes that CTypes counts as integral.
bool IsIntegral(TypePtr type) { return CTypes::IsIntegralCode(CTypes::BasicCode(type)); }

// The wider of two arithmetic types: bool, int, float.
TypePtr Wider(TypePtr a, TypePtr b) { return CTypes::BasicCode(a) >= CTypes::BasicCode(b) ? a : b; }

// Gives an expression without a type, and the untyped expressions below it,
// the type its context asks for; method calls keep their arguments' types.
class STTypeDeducer : public STVisitor {
public:
    // type is the type given to every untyped expression the walk reaches.
    explicit STTypeDeducer(TypePtr type) : type(type) {}
    // Stops at statements and at expressions that already have a type, so their subtrees keep
    // their own types. A method call takes the type but the walk does not enter it, so its
    // arguments keep theirs. Any other untyped expression takes the type and the walk goes on into
    // its operands.
    bool Visit(STNode& node) override {
        if (node.Kind() != STNode::nkExpression && node.Kind() != STNode::nkMethodCall) return false;
        auto& expression = static_cast<STExpression&>(node);
        if (expression.TypeOf()) return false;
        expression.SetType(type);
        return node.Kind() != STNode::nkMethodCall;
    }

private:
    TypePtr type;
};

// The type of the expression, deduced from the context's type when it has none.
TypePtr TypeOrDeduce(STExpression& expression, TypePtr deduced) {
    // The deducer runs only when EnsureType gives null. Example: c ? x : y with x and y both
    // untyped has no type; passed to an int parameter, the deducer types the conditional and both
    // branches int and leaves the already-typed condition alone.
    if (!expression.EnsureType()) {
        STTypeDeducer deducer(deduced);
        expression.Accept(deducer);
    }
    return expression.TypeOf();
}

// Does the expression name the variable.
class CNameFinder : public STVisitor {
public:
    // name is the variable name the walk looks for.
    explicit CNameFinder(std::string_view name) : name(name) {}
    // Matches the exact dynamic type STVariable, so subclasses of it do not count. Returning
    // !found stops the walk from going deeper once a match is seen.
    bool Visit(STNode& node) override {
        if (typeid(node) == typeid(STVariable) && static_cast<const STVariable&>(node).Name() == name) found = true;
        return !found;
    }
    // Set once any STVariable with the name has been visited.
    bool found = false;

private:
    std::string_view name;
};

// A constant's value converted at compile time to a global's type.
bool ConvertConstant(TypePtr source, TSlot value, TypePtr target, TSlot& out) {
    // The basic code of the source type decides which conversion applies.
    const std::int32_t from = CTypes::BasicCode(source);
    const bool number = from == CType::btBool || from == CType::btInt;
    if (target == CTypes::Boolean && (number || from == CType::btFloat)) {
        out = IntSlot(from == CType::btFloat ? SlotFloat(value) != 0.0f : SlotInt(value) != 0);
        return true;
    }
    if (target == CTypes::Integer && (number || from == CType::btFloat)) {
        out = IntSlot(from == CType::btFloat ? FloatToInt(SlotFloat(value)) : SlotInt(value));
        return true;
    }
    if (target == CTypes::Float && (number || from == CType::btFloat)) {
        out = from == CType::btFloat ? value : FloatSlot(static_cast<float>(SlotInt(value)));
        return true;
    }
    // For non-arithmetic targets the value is stored only if the types match exactly; a string
    // slot is then the interned string object's pointer.
    if (source != target) return false;
    out = value;
    return true;
}

}  // namespace

// --- Lists ------------------------------------------------------------------------

void STList::Emit() {
    // Emits the items in list order.
    for (STNode* item : items) item->Emit();
}

void STRoot::Emit() { list->Emit(); }

// --- Expressions: common --------------------------------------------------------------

void STExpression::Emit() {
    // After the code, an unused value is dropped. Nothing is popped when the value is used, when a
    // constant already emitted nothing (DiscardDone) or when the type is void. A property
    // reference takes two stack slots, so it needs opPopN 2.
    EmitCode();
    if (!IsValueDiscarded() || IsDiscardDone() || TypeOf() == CTypes::Void) return;
    if (CTypes::IsPropertyReference(TypeOf()))
        Code(*this).EmitOp(opPopN, 2);
    else
        Code(*this).EmitOp(opPop);
}

// Types are computed at most once. A null result is cached too, which is how TypeOrDeduce sees
// that an expression needs a type from its context.
TypePtr STExpression::EnsureType() {
    if (!typed) {
        ComputeType();
        typed = true;
    }
    return type;
}

// GetReferenceType is called only for its side effect; its result is discarded.
void STExpression::SetType(TypePtr value) {
    type = value;
    CTypes::GetReferenceType(value);
    typed = true;
}

// Types the expression first, since whether it is referenceable depends on its type (a function
// call is referenceable only if it returns a reference). Then it asks the node to emit an address
// instead of a value.
void STExpression::MakeReference() {
    EnsureType();
    ST_CHECK(IsReferenceable(), "Cannot construct a reference with expression of type '", TypeName(TypeOf()), "'.");
    SetWantsReference(true);
}

// --- Constants -----------------------------------------------------------------------

void STBoolConstant::ComputeType() { SetType(CTypes::Boolean); }

// A discarded constant emits nothing and sets DiscardDone, so STExpression::Emit does not pop a
// value that was never pushed.
void STBoolConstant::EmitCode() {
    if (IsValueDiscarded()) return SetDiscardDone(true);
    Code(*this).EmitOp(Value() ? opOne : opZero);
}

// A bool constant is stored as the int 1 or 0.
TSlot STBoolConstant::ConstantValue() const { return IntSlot(Value()); }

void STIntConstant::ComputeType() { SetType(CTypes::Integer); }

void STIntConstant::EmitCode() {
    if (IsValueDiscarded()) return SetDiscardDone(true);
    Code(*this).EmitOp(opPushInt, Value());
}

TSlot STIntConstant::ConstantValue() const { return IntSlot(Value()); }

void STFloatConstant::ComputeType() { SetType(CTypes::Float); }

void STFloatConstant::EmitCode() {
    if (IsValueDiscarded()) return SetDiscardDone(true);
    // The float is pushed as its bit pattern in the integer operand of opPushFloat.
    Code(*this).EmitOp(opPushFloat, SlotInt(FloatSlot(Value())));
}

TSlot STFloatConstant::ConstantValue() const { return FloatSlot(Value()); }

void STStringConstant::ComputeType() { SetType(CTypes::String); }

void STStringConstant::EmitCode() {
    if (IsValueDiscarded()) return SetDiscardDone(true);
    CProgram& bc = Code(*this);
    // The text is interned, and the code refers to it by the index InternString returns.
    bc.EmitOp(opPushString, bc.InternString(std::string(text)));
}

// Interns the text and uses the string object's pointer as the slot; global initializers store it
// through ConvertConstant.
TSlot STStringConstant::ConstantValue() const {
    CProgram& bc = Code(*this);
    const CObjectInterface* object = bc.GetStringObject(bc.InternString(std::string(text)));
    return PtrSlot(object);
}

void STNullConstant::ComputeType() { SetType(CTypes::Object); }

// Unlike the other constants, null is emitted even when discarded, so STExpression::Emit pops it
// afterwards.
void STNullConstant::EmitCode() { Code(*this).EmitOp(opZero); }

// Null is the zero slot.
TSlot STNullConstant::ConstantValue() const { return 0; }

// --- Variables and calls ---------------------------------------------------------------

void STVariable::ComputeType() {
    // Looks the name up in the context's current scopes and caches the kind and index for
    // EmitCode; an unknown name fails here.
    const STContext::varLoc loc = Ctx().FindVariable(name);
    ST_CHECK(loc.vl != STContext::varLoc::vlUnknown, "Could not locate variable ", kQ, name, kQ);
    foundKind = loc.vl;
    foundIndex = loc.index;
    SetType(loc.type);
}

// The cached location is used unless ComputeType never recorded one or no type was set, in which
// case the name is looked up again.
void STVariable::EmitCode() {
    STContext::varLoc loc{static_cast<STContext::varLoc::EKind>(foundKind), foundIndex, TypeOf(), false};
    if (loc.vl == STContext::varLoc::vlUnknown || !loc.type) {
        loc = Ctx().FindVariable(name);
        ST_CHECK(loc.vl != STContext::varLoc::vlUnknown, "Could not locate variable ", kQ, name, kQ);
    }
    // A reference variable holds the address that is the reference.
    const bool address = WantsReference() && !CTypes::IsReferenceKind(loc.type);
    // Globals and frame slots (locals and arguments) are loaded with different opcodes, each in a
    // value form and an address form.
    if (loc.vl == STContext::varLoc::vlGlobal)
        Code(*this).EmitOp(address ? opGLoadRef : opGLoad, loc.index);
    else
        Code(*this).EmitOp(address ? opLoadRef : opLoad, loc.index);
}

// A variable always has storage to point at.
bool STVariable::IsReferenceable() const { return true; }

// Tells whether a reference to this variable would point into the current frame. A plain local or
// argument does. A reference local does only if it was bound to frame storage (frameReference,
// recorded by STLocalDeclaration). A reference argument points at the caller's storage, and a
// global points at no frame. STReturn uses this to refuse returning references to locals.
bool STVariable::RefersToFrame() {
    const STContext::varLoc loc = Ctx().FindVariable(name);
    switch (loc.vl) {
    case STContext::varLoc::vlLocal: return CTypes::IsReference(loc.type) ? loc.frameReference : true;
    case STContext::varLoc::vlArgument: return !CTypes::IsReference(loc.type);
    default: return false;
    }
}

// Types the arguments first, so their errors come before the function's. The call's type is the
// function's declared return type; the argument count is checked only in EmitCode.
void STFunctionCall::ComputeType() {
    for (const auto& arg : args->Items()) static_cast<STExpression&>(*arg).EnsureType();
    const auto floc = Ctx().FindFunction(name);
    ST_CHECK(floc.first >= 0, "Could not locate function ", kQ, name, kQ);
    SetType(floc.second->GetType());
}

// A call can be referenced only if it returns a reference.
bool STFunctionCall::IsReferenceable() const { return CTypes::IsReference(TypeOf()); }

// A returned reference never points into the callee's frame, because STReturn refuses that.
bool STFunctionCall::RefersToFrame() { return false; }

// Pushes the arguments from last to first, converting each to its parameter type or passing its
// address to a reference parameter. It then zeroes the return register, calls, pops the arguments
// and, for a non-void function, pushes the result from the return register. Example: f(a, b) emits
// b, then a, then opPushInt 0, opStoreA, opCall f, a pop of two and opLoadA.
void STFunctionCall::EmitCode() {
    const auto [index, pFunDecl] = Ctx().FindFunction(name);
    ST_CHECK(index >= 0, "Could not locate function ", kQ, name, kQ);
    ST_CHECK(args->Size() == pFunDecl->GetParamsCount(), "The number of arguments to ", kQ, name, kQ,
             " doesn't match its definition.");
    CProgram& bc = Code(*this);
    // Right to left: argument 0 ends nearest the return address.
    for (std::int32_t i = args->Size() - 1; i >= 0; --i) {
        STExpression& arg = Arg(i);
        const TypePtr par_type = pFunDecl->GetParam(i)->first;
        // An untyped argument takes its parameter's type.
        const TypePtr expr_type = TypeOrDeduce(arg, par_type);
        ST_CHECK(expr_type != CTypes::Void, "Argument no. ", i + 1, "to function ", kQ, name, kQ,
                 " is of type 'void'.");
        // A reference parameter takes the argument's address. The argument must have the
        // parameter's type or its base type, and must be a real reference, not a property.
        if (CTypes::IsReference(par_type)) {
            arg.MakeReference();
            ST_CHECK(expr_type == par_type || expr_type == GetBaseType(par_type),
                     "Could not perform implicit conversion from '", TypeName(expr_type), "' to '", TypeName(par_type),
                     "' in the function call of ", kQ, name, kQ, " (arg. ", i + 1, ").");
            // A property reference is two slots and no address.
            ST_CHECK(CTypes::IsReference(arg.TypeOfRef()), "A property cannot be passed to the reference parameter ",
                     kQ, pFunDecl->GetParam(i)->second, kQ, " of function ", kQ, name, kQ, ".");
            arg.Emit();
        } else {
            // A value parameter gets the argument's value, converted to the parameter's type by
            // the conversion code emitted after it.
            arg.Emit();
            ST_CHECK(Ctx().ImplicitConversion(expr_type, par_type, bc), "Could not perform implicit conversion from '",
                     TypeName(expr_type), "' to '", TypeName(par_type), "' in the function call of ", kQ, name, kQ,
                     " (arg. ", i + 1, ").");
        }
    }
    bc.EmitOp(opPushInt, 0);
    bc.EmitOp(opStoreA);
    bc.EmitOp(opCall, index);
    Ctx().EmitPop(args->Size());
    if (pFunDecl->GetType() != CTypes::Void) bc.EmitOp(opLoadA);
}

// --- Native members --------------------------------------------------------------------

void STPropertyAccess::ComputeType() {
    // The object's base type must be an object kind. The property is looked up in the class and
    // its bases; with no exports at all it counts as not exposed.
    const TypePtr obj_type = GetBaseType(object->EnsureType());
    ST_CHECK(CTypes::Kind(obj_type) == CType::tkObject, "Accessing property ", kQ, name, kQ,
             " on a non-object of type '", TypeName(obj_type), "'.");
    CPPExports* exports = Ctx().Exports();
    const TPropertyDecl* prop_decl =
        exports ? exports->FindPropertyInHierarchy(obj_type->GetName(), std::string(name)).second : nullptr;
    ST_CHECK(prop_decl != 0, "Object of type '", TypeName(obj_type), "' doesn't expose property ", kQ, name, kQ, ".");
    SetType(prop_decl->type);
}

// Marks the expression as a property reference, whose reference form is an object and a property
// link in two slots rather than an address.
void STPropertyAccess::SetType(TypePtr value) {
    STExpression::SetType(value);
    CTypes::GetPropertyReferenceType(value);
    SetPropertyReference();
}

// Pushes the object as a value and then loads the property by its link, or its reference when one
// is wanted. Objects of the plain 'object' type pass the type check but fail here, when the code
// is emitted.
void STPropertyAccess::EmitCode() {
    CProgram& bc = Code(*this);
    object->Emit();
    Ctx().EmitDeref(object->TypeOf());
    const TypePtr obj_type = GetBaseType(object->TypeOf());
    if (!CTypes::IsClass(obj_type))
        throw CScriptInternalError("Accessing properties of 'object' variables is not supported for the moment.");
    bc.EmitOp(WantsReference() ? opELoadRef : opELoad, bc.AddPropertyLink(obj_type->GetName(), std::string(name)));
}

// Types the arguments, finds the method in the class hierarchy and requires the exact parameter
// count unless it has an ellipsis. The declaration is kept for EmitCode, which therefore needs
// this to have run.
void STMethodCall::ComputeType() {
    for (const auto& arg : args->Items()) static_cast<STExpression&>(*arg).EnsureType();
    const TypePtr obj_type = GetBaseType(object->EnsureType());
    ST_CHECK(CTypes::Kind(obj_type) == CType::tkObject, "Accessing method ", kQ, name, kQ, " on a non-object of type '",
             TypeName(obj_type), "'.");
    CPPExports* exports = Ctx().Exports();
    const CFunctionDecl* fun_decl_ =
        exports ? exports->FindMethodInHierarchy(obj_type->GetName(), std::string(name)).second : nullptr;
    ST_CHECK(fun_decl_ != 0, "Object of type '", TypeName(obj_type), "' doesn't expose method ", kQ, name, kQ, ".");
    ST_CHECK(fun_decl_ && (fun_decl_->HasEllipsis() || fun_decl_->GetParamsCount() == args->Size()), "Supplied ",
             args->Size(), " arguments to method ", kQ, TypeName(obj_type), "::", name, kQ, ", should be ",
             fun_decl_->GetParamsCount(), ".");
    declaration = fun_decl_;
    SetType(fun_decl_->GetType());
}

// Unlike function calls, arguments go from first to last, followed by the object. A fixed
// signature converts each argument to its parameter type and calls through a method link. A
// variadic method takes each argument as a plain value, records its base type and is called
// late-bound by name with the result type and the argument types.
void STMethodCall::EmitCode() {
    CProgram& bc = Code(*this);
    const TypePtr obj_type = GetBaseType(object->TypeOf());
    const std::string className = TypeName(obj_type);
    const bool variadic = declaration->HasEllipsis();
    std::vector<TypePtr> argTypes;
    for (std::int32_t i = 0; i < args->Size(); ++i) {
        STExpression& arg = Arg(i);
        const TypePtr arg_type = arg.TypeOf();
        ST_CHECK(arg_type != 0, "The type system could not determine the type of argument #", i + 1,
                 " in method call of ", kQ, className, "::", name, kQ, ".");
        arg.Emit();
        if (!variadic) {
            const TypePtr par_type = declaration->GetParam(i)->first;
            ST_CHECK(Ctx().ImplicitConversion(arg_type, par_type, bc), "Could not perform implicit conversion from '",
                     TypeName(arg_type), "' to '", TypeName(par_type), "' in parameter #", i + 1, " of method call ",
                     kQ, className, "::", name, kQ, ".");
            continue;
        }
        // Late-bound calls take values of known types: one slot each.
        ST_CHECK(arg_type != CTypes::Void, "Argument #", i + 1, " in method call of ", kQ, className, "::", name, kQ,
                 " is of type 'void'.");
        Ctx().EmitDeref(arg_type);
        argTypes.push_back(GetBaseType(arg_type));
    }
    object->Emit();
    Ctx().EmitDeref(object->TypeOf());
    if (!variadic) {
        bc.EmitOp(opECall, bc.AddMethodLink(className, std::string(name)));
        // A method without a declared result leaves one; a dropped call drops it.
        if (declaration->GetType() != CTypes::Void && TypeOf() == CTypes::Void) bc.EmitOp(opPop);
        return;
    }
    ST_CHECK(TypeOf() != 0, "The type system could not determine the result type of method call ", kQ, className,
             "::", name, kQ, ".");
    // The count must fit INT8_MAX, 127 arguments.
    ST_CHECK(args->Size() <= INT8_MAX, "Supplied ", args->Size(), " arguments to method ", kQ, className, "::", name,
             kQ, ", at most ", INT8_MAX, " are allowed.");
    bc.EmitDCall(std::string(name), TypeOf(), argTypes);
}

// --- Unary operators -------------------------------------------------------------------

void STUnaryPlusMinus::ComputeType() {
    // An untyped operand is deduced as int. The result has the operand's base type, so -true has
    // type bool and is emitted as an int negation.
    const TypePtr base = GetBaseType(TypeOrDeduce(Operand(), CTypes::Integer));
    SetType(base);
    ST_CHECK(TypeOf() == CTypes::Boolean || TypeOf() == CTypes::Integer || TypeOf() == CTypes::Float,
             "Cannot apply unary '+'/'-' to value of type '", TypeName(base), "'.");
}

void STUnaryPlusMinus::EmitCode() {
    Operand().Emit();
    Ctx().EmitDeref(Operand().TypeOf());
    // Unary plus emits only the operand.
    if (op == opMinus) Code(*this).EmitOp(TypeOf() == CTypes::Float ? opFNeg : opNeg);
}

// The sign keeps constancy, so -5 can initialize a global.
bool STUnaryPlusMinus::IsConstant() const { return Operand().IsConstant(); }

TSlot STUnaryPlusMinus::ConstantValue() const {
    const TSlot value = Operand().ConstantValue();
    if (op == opPlus) return value;
    // The same negation as the code's: a bool is negated like an int.
    if (TypeOf() == CTypes::Float) return FloatSlot(-SlotFloat(value));
    // Negating through unsigned wraps instead of overflowing: -(-2147483648) stays -2147483648,
    // which is what the int negation at run time gives too.
    return IntSlot(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(SlotInt(value))));
}

void STLogicalNot::ComputeType() {
    // Any operand except void is accepted; its conversion to bool is checked when the code is
    // emitted.
    const TypePtr expr_type = TypeOrDeduce(Operand(), CTypes::Integer);
    ST_CHECK(expr_type != CTypes::Void, "Cannot apply operator '!' to value of type '", TypeName(expr_type), "'.");
    SetType(CTypes::Boolean);
}

void STLogicalNot::EmitCode() {
    STExpression& expr_ = Operand();
    expr_.Emit();
    Ctx().EmitDeref(expr_.TypeOf());
    // The operand is made a testable bool before opLogNot.
    ST_CHECK(Ctx().EmitConversionToBoolWeak(GetBaseType(expr_.TypeOf())),
             "Could not perform implicit conversion from '", TypeName(expr_.TypeOf()), "' to 'bool' ",
             "in operand to logical-not operator.");
    Code(*this).EmitOp(opLogNot);
}

// The operand must be an int with real storage; a property fails as an object member. Prefix ++x
// yields a reference to x, so its result can be referenced, while postfix x++ yields a plain int.
void STIncDec::ComputeType() {
    STExpression& expr_ = Operand();
    expr_.MakeReference();
    ST_CHECK(CTypes::IsReference(expr_.TypeOfRef()), "Operator '", OperatorText(),
             "' is not implemented for variables of objects.");
    const TypePtr type = GetBaseType(expr_.TypeOf());
    ST_CHECK(type == CTypes::Integer, "Operator '", OperatorText(), "' is allowed for integral types only.");
    SetType(postfix ? CTypes::Integer : expr_.TypeOfRef());
}

void STIncDec::EmitCode() {
    // The operand is emitted as an address, as MakeReference in ComputeType asked.
    Operand().Emit();
    if (postfix)
        Code(*this).EmitOp(op == opIncrement ? opRPostInc : opRPostDec);
    else
        Code(*this).EmitOp(op == opIncrement ? opRInc : opRDec);
}

bool STIncDec::IsReferenceable() const { return !postfix; }

// Only the prefix form yields a reference, and it points where its operand does.
bool STIncDec::RefersToFrame() { return !postfix && Operand().RefersToFrame(); }

// The target type comes with the node. Reference targets are refused, and whether the conversion
// exists is checked only when the code is emitted.
void STCast::ComputeType() {
    Operand().EnsureType();
    ST_CHECK(!CTypes::IsReferenceKind(target), "Casts to reference types are not supported for the moment.");
    SetType(target);
}

void STCast::EmitCode() {
    STExpression& expr_ = Operand();
    ST_CHECK(expr_.TypeOf() != 0, "Could not perform explicit conversion from '", TypeName(expr_.TypeOf()), "' to '",
             TypeName(target), "'.");
    expr_.Emit();
    // ExplicitConversion emits the conversion code and fails for pairs it cannot convert.
    ST_CHECK(Ctx().ExplicitConversion(expr_.TypeOf(), target, Code(*this)),
             "Could not perform explicit conversion from '", TypeName(expr_.TypeOf()), "' to '", TypeName(target),
             "'.");
}

// --- Binary operators ------------------------------------------------------------------

void STAssignment::ComputeType() {
    // The left side is made a reference before the right side is typed, so an untyped right side
    // takes the left's base type. The result is the left's reference type, so the assignment
    // itself can be referenced.
    Left().MakeReference();
    TypeOrDeduce(Right(), GetBaseType(Left().TypeOf()));
    SetType(Left().TypeOfRef());
}

// Pushes the destination (an address, or the object and property pair), then the value converted
// to the destination's base type, then stores. opRStore is for plain references and opPRStore for
// property references.
void STAssignment::EmitCode() {
    CProgram& bc = Code(*this);
    const TypePtr dst_type = Left().TypeOf();
    const TypePtr src_type = Right().TypeOf();
    Left().Emit();
    Right().Emit();
    ST_CHECK(Ctx().ImplicitConversion(src_type, GetBaseType(dst_type), bc),
             "Could not perform implicit conversion from '", TypeName(src_type), "' to '", TypeName(dst_type),
             "' in assignment.");
    bc.EmitOp(CTypes::IsReference(Left().TypeOfRef()) ? opRStore : opPRStore);
}

// An assignment refers to wherever its left side does.
bool STAssignment::RefersToFrame() { return Left().RefersToFrame(); }

void STSubscript::ComputeType() {
    // The left side must be an array whose elements have a value.
    const TypePtr array_type = GetBaseType(Left().EnsureType());
    ST_CHECK(CTypes::IsArray(array_type), "Can not apply array subscript operator [] to expression of type '",
             TypeName(array_type), "'.");
    // Elements without a value would leave nothing where the code expects a slot.
    ST_CHECK(array_type->GetElementType() != CTypes::Void,
             "Can not apply array subscript operator [] to expression of type '", TypeName(array_type), "'.");
    Right().EnsureType();
    // Indexing yields the element type.
    SetType(array_type->GetElementType());
}

// Pushes the array and the index as values, converts the index to int and loads the element, or
// its address when a reference is wanted.
void STSubscript::EmitCode() {
    CProgram& bc = Code(*this);
    const TypePtr index_type = Right().TypeOf();
    ST_CHECK(index_type != 0, "Could not perform implicit conversion of '", TypeName(index_type),
             "' to 'int' in an array subscript.");
    Left().Emit();
    Ctx().EmitDeref(Left().TypeOf());
    Right().Emit();
    Ctx().EmitDeref(index_type);
    ST_CHECK(Ctx().ImplicitConversion(GetBaseType(index_type), CTypes::Integer, bc),
             "Could not perform implicit conversion of '", TypeName(index_type), "' to 'int' in an array subscript.");
    bc.EmitOp(WantsReference() ? opCLoadRef : opCLoad);
}

namespace {

// left, then a jump past right that keeps the deciding value: jt for ||, jnt for &&.
void EmitShortCircuit(const STBinaryExpression& node, EOpcode jump, const char* name) {
    // Example for a || b when a is true: a is converted to bool, jt jumps to done and the 1 stays
    // on the stack as the result. When a is false, the 0 is popped and b's converted value is the
    // result. For && the roles swap, with jnt.
    CProgram& bc = Code(node);
    const TypePtr tl = node.Left().TypeOf();
    const TypePtr tr = node.Right().TypeOf();
    const std::int32_t done = bc.NewLabel();
    node.Left().Emit();
    ST_CHECK_AT(node, node.Ctx().ImplicitConversion(tl, CTypes::Boolean, bc),
                "Could not perform implicit conversion from '", TypeName(tl), "' to 'bool' ", "in left operand to ",
                name, ".");
    EmitJump(bc, jump, done);
    bc.EmitOp(opPop);
    node.Right().Emit();
    ST_CHECK_AT(node, node.Ctx().ImplicitConversion(tr, CTypes::Boolean, bc),
                "Could not perform implicit conversion from '", TypeName(tr), "' to 'bool' ", "in right operand to ",
                name, ".");
    bc.PlaceLabel(done);
}

}  // namespace

void STLogicalOr::ComputeType() {
    // Untyped operands are deduced as int; the result is always bool.
    TypeOrDeduce(Left(), CTypes::Integer);
    TypeOrDeduce(Right(), CTypes::Integer);
    SetType(CTypes::Boolean);
}

void STLogicalOr::EmitCode() { EmitShortCircuit(*this, opJt, "logical-or"); }

void STLogicalAnd::ComputeType() {
    // As for ||, untyped operands become int and the result is bool.
    TypeOrDeduce(Left(), CTypes::Integer);
    TypeOrDeduce(Right(), CTypes::Integer);
    SetType(CTypes::Boolean);
}

void STLogicalAnd::EmitCode() { EmitShortCircuit(*this, opJnt, "logical-and"); }

namespace {

// Types both operands; an operand without a type takes the other one's base type.
void TypeOperands(STExpression& left, STExpression& right) {
    // If only one side has a type, the other side takes its base type, as in x + (c ? a : b) with
    // both branches untyped. When both sides are untyped, neither gets one here.
    const TypePtr tl = left.EnsureType();
    const TypePtr tr = right.EnsureType();
    if (!tl && tr) TypeOrDeduce(left, GetBaseType(tr));
    if (tl && !tr) TypeOrDeduce(right, GetBaseType(tl));
}

// Emits an operand as a value of the wider type w of a numeric operation.
void EmitOperand(STExpression& operand, TypePtr wide) {
    // The operand's value, widened with opItoF when the operation runs in float. Passing a null
    // wide type, as the string paths do, skips the widening.
    operand.Emit();
    operand.Ctx().EmitDeref(operand.TypeOf());
    if (wide == CTypes::Float && IsIntegral(GetBaseType(operand.TypeOf()))) Code(operand).EmitOp(opItoF);
}

}  // namespace

// Three cases: +, -, *, /, % and ^^ on arithmetic types give the wider type; + on two strings
// gives string; the bitwise and shift operators on integral types give int. Examples: int + float
// is float, bool & int is int, float << 1 and string - string are refused.
void STArithmetic::ComputeType() {
    TypeOperands(Left(), Right());
    const TypePtr tl = GetBaseType(Left().TypeOf());
    const TypePtr tr = GetBaseType(Right().TypeOf());
    if (op <= aoPow && IsArithmetic(tl) && IsArithmetic(tr)) return SetType(Wider(tl, tr));
    if (op == aoAdd && tl == CTypes::String && tr == CTypes::String) return SetType(CTypes::String);
    if (op > aoPow && IsIntegral(tl) && IsIntegral(tr)) return SetType(CTypes::Integer);
    ST_CHECK(false, "Applying arithmetic operator '", OperatorText(op), "' to the pair of types '", TypeName(tl),
             "' and '", TypeName(tr), "' is not allowed.");
}

// Strings are joined with opStringCat. Numbers are widened to the wider operand type and the
// opcode is picked by op; bitwise operators only get integral operands, so wide is never float for
// them and the six-entry real table suffices.
void STArithmetic::EmitCode() {
    CProgram& bc = Code(*this);
    if (TypeOf() == CTypes::String) {
        EmitOperand(Left(), nullptr);
        EmitOperand(Right(), nullptr);
        bc.EmitOp(opStringCat);
        return;
    }
    const TypePtr wide = Wider(GetBaseType(Left().TypeOf()), GetBaseType(Right().TypeOf()));
    EmitOperand(Left(), wide);
    EmitOperand(Right(), wide);
    static const EOpcode integer[] = {opAdd, opSub, opMul, opDiv, opMod, opPow, opOr, opXor, opAnd, opShl, opShr};
    static const EOpcode real[] = {opFAdd, opFSub, opFMul, opFDiv, opFMod, opFPow};
    bc.EmitOp(wide == CTypes::Float ? real[op] : integer[op]);
}

// The left side must be a plain reference, not a property. The bitwise and shift forms need an int
// on the left and an integral right side; the others take any arithmetic pair. The result is the
// left side's reference type.
void STCompoundAssignment::ComputeType() {
    STExpression& left_ = Left();
    left_.MakeReference();
    ST_CHECK(CTypes::IsReference(left_.TypeOfRef()),
             "Arithmetic assignment operators are not implemented for variables of objects.");
    const TypePtr tl = GetBaseType(left_.TypeOf());
    const TypePtr tr = GetBaseType(Right().EnsureType());
    const bool allowed = op > aoPow ? tl == CTypes::Integer && IsIntegral(tr) : IsArithmetic(tl) && IsArithmetic(tr);
    if (!allowed)
        ST_CHECK(false, "Applying operator '", OperatorText(op), "' to the pair of types '", TypeName(tl), "' and '",
                 TypeName(tr), "' is not allowed.");
    SetType(left_.TypeOfRef());
}

// The right side is converted to the left's type and the operation runs in that type. For a float
// f, f += 1 converts 1 to float and uses opRFAdd; for an int i the int opcode is used.
void STCompoundAssignment::EmitCode() {
    CProgram& bc = Code(*this);
    const TypePtr t1 = GetBaseType(Left().TypeOf());
    Left().Emit();
    Right().Emit();
    ST_CHECK(Ctx().ImplicitConversion(Right().TypeOf(), t1, bc), "Could not perform conversion from '",
             TypeName(Right().TypeOf()), "' to '", TypeName(t1), "'.");
    static const EOpcode integer[] = {opRAdd, opRSub, opRMul, opRDiv, opRMod, opRPow,
                                      opROr,  opRXor, opRAnd, opRShl, opRShr};
    static const EOpcode real[] = {opRFAdd, opRFSub, opRFMul, opRFDiv, opRFMod, opRFPow};
    bc.EmitOp(t1 == CTypes::Float ? real[op] : integer[op]);
}

bool STCompoundAssignment::RefersToFrame() { return Left().RefersToFrame(); }

// Numbers compare with numbers and strings with strings. Objects can only be tested with == and
// !=, and the result is always bool.
void STComparison::ComputeType() {
    TypeOperands(Left(), Right());
    const TypePtr tl = GetBaseType(Left().TypeOf());
    const TypePtr tr = GetBaseType(Right().TypeOf());
    const bool equality = op == opEq || op == opNeq;
    const bool allowed = (IsArithmetic(tl) && IsArithmetic(tr)) || (tl == CTypes::String && tr == CTypes::String) ||
                         (equality && CTypes::IsObjectType(tl) && CTypes::IsObjectType(tr));
    if (!allowed)
        ST_CHECK(false, "Applying comparison operator '", OperatorText(op), "' to the pair of types '", TypeName(tl),
                 "' and '", TypeName(tr), "' is not allowed.");
    SetType(CTypes::Boolean);
}

// Arithmetic pairs are compared in the wider type. Strings go through opStrCmp and the int opcode
// then compares that result with zero: "a" < "b" gives -1 < 0, which is true. Object pairs are
// compared by the int opcode on their slots.
void STComparison::EmitCode() {
    CProgram& bc = Code(*this);
    const TypePtr tl = GetBaseType(Left().TypeOf());
    const TypePtr tr = GetBaseType(Right().TypeOf());
    static const EOpcode integer[] = {ombric::opLt,  ombric::opGt, ombric::opLeq,
                                      ombric::opGeq, ombric::opEq, ombric::opNeq};
    static const EOpcode real[] = {opFLt, opFGt, opFLeq, opFGeq, opFEq, opFNeq};
    if (IsArithmetic(tl) && IsArithmetic(tr)) {
        const TypePtr wide = Wider(tl, tr);
        EmitOperand(Left(), wide);
        EmitOperand(Right(), wide);
        bc.EmitOp(wide == CTypes::Float ? real[op] : integer[op]);
        return;
    }
    EmitOperand(Left(), nullptr);
    EmitOperand(Right(), nullptr);
    if (tl == CTypes::String && tr == CTypes::String) {
        // The texts' order (-1, 0, 1) compared with 0.
        bc.EmitOp(opStrCmp);
        bc.EmitOp(opZero);
    }
    bc.EmitOp(integer[op]);
}

namespace {

// The type of a condition, int when its context has to deduce it; a given
// voidMessage refuses void.
TypePtr TypeCondition(const STNode& node, STExpression& condition, const char* voidMessage) {
    // An untyped condition is deduced as int. While and for pass no message, so void is not
    // refused at this point.
    const TypePtr cond_type = TypeOrDeduce(condition, CTypes::Integer);
    if (voidMessage) ST_CHECK_AT(node, cond_type != CTypes::Void, voidMessage);
    return cond_type;
}

// The condition's code, and what a conditional jump needs to test it.
void EmitCondition(const STNode& node, STExpression& condition, const char* construct) {
    // Leaves the condition as a value a conditional jump can test.
    condition.Emit();
    ST_CHECK_AT(node, node.Ctx().EmitConversionToBoolWeak(condition.TypeOf()),
                "Could not perform implicit conversion from '", TypeName(condition.TypeOf()), "' to 'bool' ",
                "in condition expression of ", construct, ".");
}

}  // namespace

// A branch without a type does not take the other branch's type, so a typed branch beside an
// untyped one fails the equality check. Base types must be equal: c ? 1 : 2.0 is refused, int
// against float.
void STConditional::ComputeType() {
    TypeOrDeduce(*condition, CTypes::Integer);
    // A value without a type takes none from the other value.
    const TypePtr t1 = GetBaseType(ifTrue->EnsureType());
    const TypePtr t2 = GetBaseType(ifFalse->EnsureType());
    // Two untyped values leave the choice untyped: its context deduces it.
    if (!t1 && !t2) return SetType(nullptr);
    ST_CHECK(t1 == t2, "Operands to '?:' must have the same type.");
    SetType(t1);
}

// The condition is checked for void only here, at emit time. opJntPop removes the condition on
// both paths, so exactly one branch value remains.
void STConditional::EmitCode() {
    CProgram& bc = Code(*this);
    TypeCondition(*this, *condition, "The condition expression of '?:' must be non-'void'.");
    EmitCondition(*this, *condition, "'?:' operator");
    const std::int32_t otherwise = bc.NewLabel();
    const std::int32_t end = bc.NewLabel();
    EmitJump(bc, opJntPop, otherwise);
    ifTrue->Emit();
    Ctx().EmitDeref(ifTrue->TypeOf());
    EmitJump(bc, opJmp, end);
    bc.PlaceLabel(otherwise);
    ifFalse->Emit();
    Ctx().EmitDeref(ifFalse->TypeOf());
    bc.PlaceLabel(end);
}

// --- Declarations -------------------------------------------------------------------------

void STGlobalDeclaration::Declare() {
    CProgram& bc = Code(*this);
    for (STVarItem& init : Items()) {
        const TypePtr dst_type = init.type;
        ST_CHECK(!dst_type->IsRef(), "Cannot declare global variable ", kQ, init.name, kQ,
                 " with a reference type. Global references are not allowed.");
        ST_CHECK(dst_type != CTypes::Void, "Cannot declare global variable ", kQ, init.name, kQ, " with type 'void'.");
        TSlot value = 0;
        if (init.init) {
            ST_CHECK(dst_type->IsBasic() || dst_type == CTypes::String, "Cannot initialize global variable ", kQ,
                     init.name, kQ, " that is of other than a fundamental type.");
            ST_CHECK(init.init->IsConstant(), "Cannot initialize global variable ", kQ, init.name, kQ,
                     " with non-constant expression.");
            const TypePtr src_type = init.init->EnsureType();
            const bool is_convertible = ConvertConstant(src_type, init.init->ConstantValue(), dst_type, value);
            ST_CHECK(is_convertible, "The value used in initialization of ", kQ, init.name, kQ,
                     " can not be converted to the variable's type.");
        }
        ST_CHECK(!dst_type->IsArray() || dst_type->GetArraySize() <= CArrayObject::kMaxCount,
                 "Array size must be at most ", CArrayObject::kMaxCount, ".");
        const std::int64_t bytes = bc.GetGlobalBytes() + CProgram::GlobalBytesOf(dst_type);
        ST_CHECK(bytes <= CProgram::kMaxGlobalBytes, "The script's globals would hold ", bytes, " bytes with ", kQ,
                 init.name, kQ, ", more than ", CProgram::kMaxGlobalBytes, ".");
        const TGlobalVar* varPtr = bc.AddGlobalVariable(dst_type, std::string(init.name), value);
        ST_CHECK(varPtr != 0, "Multiple declaration of global variable ", kQ, init.name, kQ);
    }
}

// Each local becomes a stack slot where it is declared: uninitialized strings get an empty
// interned string, other uninitialized locals 0, and initialized ones their initializer's value.
// The name is added to the scope before the initializer is emitted, so the initializer can use it.
void STLocalDeclaration::Emit() {
    CProgram& bc = Code(*this);
    for (STVarItem& init : Items()) {
        const TypePtr type = init.type;
        // A void local would be a slot that no expression accounts for.
        ST_CHECK(type != CTypes::Void, "Cannot declare local variable ", kQ, init.name, kQ, " with type 'void'.");
        ST_CHECK(Ctx().AddSymbolToScope(init.type, init.name), "Multiple declaration of local variable ", kQ, init.name,
                 kQ, ".");
        if (!init.init) {
            ST_CHECK(!init.type->IsRef(), "Reference variable '", TypeName(init.type), " ", init.name,
                     "' must be initialized.");
            if (type == CTypes::String)
                bc.EmitOp(opPushString, bc.InternString(""));
            else
                bc.EmitOp(opPushInt, 0);
            continue;
        }
        STExpression& expr = *init.init;
        // The local is visible in its own initializer: there it holds 0 until
        // the initializer's value is stored.
        CNameFinder self(init.name);
        expr.Accept(self);
        // Example: int n = n + 1; pushes 0 as n's slot, computes 0 + 1 on top and stores it into
        // the slot, so n starts as 1. Without a self-reference, the initializer's value itself
        // becomes the slot.
        if (self.found) bc.EmitOp(opPushInt, 0);
        const TypePtr expr_type = TypeOrDeduce(expr, type);
        // A reference local must be bound to storage of its own type or base type, and a property
        // cannot serve.
        if (type->IsRef()) {
            expr.MakeReference();
            ST_CHECK(expr_type == init.type || expr_type == GetBaseType(init.type), "Could not initialize reference '",
                     TypeName(type), " ", init.name, "' with an expression of type '", TypeName(expr_type), "'.");
            ST_CHECK(CTypes::IsReference(expr.TypeOfRef()), "Could not initialize reference '", TypeName(type), " ",
                     init.name, "' with a property.");
            // Records for the new local whether it points into the frame, which
            // STVariable::RefersToFrame reads later.
            Ctx().SetFrameReference(expr.RefersToFrame());
            expr.Emit();
        } else {
            expr.Emit();
            ST_CHECK(Ctx().ImplicitConversion(expr_type, init.type, bc), "Could not perform implicit conversion from '",
                     TypeName(expr_type), "' to '", TypeName(type), "' in declaration of local variable ", kQ,
                     init.name, kQ, ".");
        }
        if (self.found) bc.EmitOp(opStore, Ctx().FindVariable(init.name).index);
    }
}

// Registers the function and its parameters. AddFunction gives null for a name already defined,
// and a repeated parameter name or a void parameter is refused. The entry and return labels are
// made here for Emit and STReturn.
void STFunctionDefinition::Declare() {
    CProgram& bc = Code(*this);
    CFunctionDecl* pFun = bc.AddFunction(returnType, std::string(name));
    ST_CHECK(pFun != 0, "Multiple definitions of function ", kQ, name, kQ);
    for (const STParameter& init : params) {
        ST_CHECK(pFun->ParamIndex(std::string(init.name)) < 0, "Multiple declaration of formal parameter ", kQ,
                 init.name, kQ, " in function ", kQ, name, kQ, ".");
        // An argument slot that no expression accounts for.
        ST_CHECK(init.type != CTypes::Void, "Cannot declare formal parameter ", kQ, init.name, kQ, " in function ", kQ,
                 name, kQ, " with type 'void'.");
        pFun->AddParam(init.type, std::string(init.name));
    }
    declaration = pFun;
    SetLabels(bc.NewLabel(), bc.NewLabel());
}

// Records where the function's code starts, opens its scope and places the entry label. The body
// follows, and then the return label, where every STReturn jumps after popping the function's
// locals.
void STFunctionDefinition::Emit() {
    CProgram& bc = Code(*this);
    declaration->SetCodeOffset(bc.GetPosition());
    Ctx().BeginFunction(*this, declaration);
    bc.PlaceLabel(entryLabel);
    bc.EmitOp(opPushSF);
    body->Emit();
    // Running off the end would hand the caller whatever the return register
    // holds (a number left by a call, say) as the reference or pointer.
    ST_CHECK(!returnType->IsRef() || !body->MayEndNormally(), "Function ", kQ, name, kQ,
             " returning a reference must return on every path.");
    // Object and array results must be returned on every path, as references must.
    const bool pointer = CTypes::IsObjectType(returnType) || CTypes::IsArray(returnType);
    ST_CHECK(!pointer || !body->MayEndNormally(), "Function ", kQ, name, kQ, " returning '", returnType->GetName(),
             "' must return on every path.");
    Ctx().CloseScope();
    bc.PlaceLabel(returnLabel);
    bc.EmitOp(opPopSF);
    bc.EmitOp(opRet);
}

// --- Statements -----------------------------------------------------------------------------

void STExpressionStatement::Emit() {
    // A statement's expression that has no type becomes void.
    TypeOrDeduce(*expression, CTypes::Void);
    expression->Emit();
}

namespace {

// A branch one scope deeper.
void EmitBranch(STNode& branch) {
    // Locals declared in a branch go out of scope when it ends.
    branch.Ctx().OpenScope();
    branch.Emit();
    branch.Ctx().CloseScope();
}

// A loop: [jmp cond;] loop: body; next: step; cond: condition; jt_pop loop;
// exit:. break goes to exit, continue to next (the condition without a step).
void EmitLoop(const STNode& node, STExpression& condition, STNode& body, STList* step, bool testFirst,
              const char* construct) {
    CProgram& bc = Code(node);
    const std::int32_t loop = bc.NewLabel();
    const std::int32_t cond = bc.NewLabel();
    const std::int32_t exit = bc.NewLabel();
    const std::int32_t next = step ? bc.NewLabel() : cond;
    if (testFirst) EmitJump(bc, opJmp, cond);
    bc.PlaceLabel(loop);
    node.Ctx().EmitLoopBody(body, exit, next);
    if (step) {
        bc.PlaceLabel(next);
        step->Emit();
    }
    bc.PlaceLabel(cond);
    EmitCondition(node, condition, construct);
    EmitJump(bc, opJtPop, loop);
    bc.PlaceLabel(exit);
}

}  // namespace

// opJntPop jumps past the branch when the condition is false and removes it in both cases.
void STIf::Emit() {
    CProgram& bc = Code(*this);
    TypeCondition(*this, Condition(), "The condition expression of if-statement must be non-void.");
    EmitCondition(*this, Condition(), "if-statement");
    const std::int32_t end = bc.NewLabel();
    EmitJump(bc, opJntPop, end);
    EmitBranch(Then());
    bc.PlaceLabel(end);
}

// The then-branch ends with a jump over the else-branch.
void STIfElse::Emit() {
    CProgram& bc = Code(*this);
    TypeCondition(*this, Condition(), "The condition expression of 'if-then-else' statement must be non-void.");
    EmitCondition(*this, Condition(), "if-then-else statement");
    const std::int32_t otherwise = bc.NewLabel();
    const std::int32_t end = bc.NewLabel();
    EmitJump(bc, opJntPop, otherwise);
    EmitBranch(Then());
    EmitJump(bc, opJmp, end);
    bc.PlaceLabel(otherwise);
    EmitBranch(Else());
    bc.PlaceLabel(end);
}

void STWhile::Emit() {
    // A while condition is not refused for void here; EmitCondition still has to convert it to
    // bool.
    TypeCondition(*this, Condition(), nullptr);
    EmitLoop(*this, Condition(), Body(), nullptr, true, "while-loop");
}

void STDoWhile::Emit() {
    TypeCondition(*this, Condition(), "The condition expression in 'do-while' statement must be non-void.");
    EmitLoop(*this, Condition(), Body(), nullptr, false, "do-while-loop");
}

// The init part runs once, before the loop's first jump to the condition.
void STFor::Emit() {
    TypeCondition(*this, *condition, nullptr);
    init->Emit();
    EmitLoop(*this, *condition, *body, step, true, "for-loop");
}

// Inside a void function the value is only typed; otherwise an untyped value takes the return
// type. A returned reference must have the return type or its base type, cannot be a property and
// cannot point into the frame. A non-void value goes into the return register; then the function's
// locals are popped and control jumps to the function's return label.
void STReturn::Emit() {
    CProgram& bc = Code(*this);
    const STFunctionDefinition& function = Ctx().CurrentFunctionNode();
    const TypePtr return_type = function.ReturnType();
    const std::string_view name = function.Name();
    if (value) {
        const TypePtr expr_type = return_type == CTypes::Void ? value->EnsureType() : TypeOrDeduce(*value, return_type);
        if (return_type->IsRef()) {
            value->MakeReference();
            ST_CHECK(expr_type == return_type || expr_type == GetBaseType(return_type),
                     "Could not perform implicit conversion from '", TypeName(expr_type), "' to '",
                     TypeName(return_type), "' in return from function ", kQ, name, kQ, ".");
            ST_CHECK(CTypes::IsReference(value->TypeOfRef()),
                     "A property cannot be returned by reference from function ", kQ, name, kQ, ".");
            // The frame is gone when the caller uses the reference.
            ST_CHECK(!value->RefersToFrame(), "A reference to a local variable cannot be returned from function ", kQ,
                     name, kQ, ".");
            value->Emit();
        } else {
            ST_CHECK(expr_type != 0, "Could not perform implicit conversion from '", TypeName(expr_type), "' to '",
                     TypeName(return_type), "' in return from function ", kQ, name, kQ, ".");
            value->Emit();
            ST_CHECK(Ctx().ImplicitConversion(expr_type, return_type, bc),
                     "Could not perform implicit conversion from '", TypeName(expr_type), "' to '",
                     TypeName(return_type), "' in return from function ", kQ, name, kQ, ".");
        }
        // In a void function the value's code is emitted but nothing is stored.
        if (return_type != CTypes::Void) bc.EmitOp(opStoreA);
    } else {
        // A bare return is allowed only in a void function.
        ST_CHECK(return_type == CTypes::Void, "Return value convertible to '", TypeName(return_type),
                 "' must be provided in function ", kQ, name, kQ, ".");
    }
    Ctx().EmitPopToLevel(0);
    EmitJump(bc, opJmp, function.ReturnLabel());
}

// Outside any loop there is no break label, which is an error. Otherwise locals opened inside the
// loop are popped before jumping to its exit.
void STBreak::Emit() {
    ST_CHECK(!Ctx().BreakLabelStackEmpty(), "No break label defined at this point in program.");
    Ctx().EmitPopToLevel(Ctx().LoopScopeLevel());
    EmitJump(Code(*this), opJmp, Ctx().BreakLabel());
}

// Pops the loop's locals like break, then jumps to the continue label: the step of a for loop, or
// else the condition.
void STContinue::Emit() {
    ST_CHECK(!Ctx().ContinueLabelStackEmpty(), "No continue label defined at this point in program.");
    Ctx().EmitPopToLevel(Ctx().LoopScopeLevel());
    EmitJump(Code(*this), opJmp, Ctx().ContinueLabel());
}

// --- Where control can go ----------------------------------------------------------------

namespace {

// Looks for a break or a continue that leaves the loop whose body it walks:
// it enters statements and blocks, but neither expressions nor nested loops.
class CLoopExitFinder : public STVisitor {
public:
    explicit CLoopExitFinder(const std::type_info& jump) : jump(jump) {}
    // Compares exact dynamic types and does not enter nested loops, whose breaks and continues
    // belong to them. Example: while (1) { if (x) break; } finds the break, so that loop may end.
    bool Visit(STNode& node) override {
        if (found || node.Kind() == STNode::nkExpression || node.Kind() == STNode::nkMethodCall) return false;
        const std::type_info& type = typeid(node);
        found = type == jump;
        return !found && type != typeid(STWhile) && type != typeid(STDoWhile) && type != typeid(STFor);
    }
    bool found = false;

private:
    const std::type_info& jump;
};

// Walks the body of one loop for a Jump statement that would leave it.
template <class Jump>
bool LeavesLoop(STNode& body) {
    CLoopExitFinder finder(typeid(Jump));
    body.Accept(finder);
    return finder.found;
}

// A nonzero bool or int constant: the loop it guards ends only by a break.
bool AlwaysTrue(const STExpression& condition) {
    const TypePtr type = condition.TypeOf();
    return condition.IsConstant() && (type == CTypes::Boolean || type == CTypes::Integer) &&
           SlotInt(condition.ConstantValue()) != 0;
}

}  // namespace

// A single item that cannot end normally makes the whole list unable to; an empty list may end.
bool STList::MayEndNormally() {
    for (STNode* item : items)
        if (!item->MayEndNormally()) return false;
    return true;
}

// An if-else may end normally if either branch can.
bool STIfElse::MayEndNormally() { return Then().MayEndNormally() || Else().MayEndNormally(); }

// A loop ends unless its condition is a nonzero constant and no break leaves it. while (1) without
// a break cannot end, so a function needs no return after it.
bool STWhile::MayEndNormally() { return !AlwaysTrue(Condition()) || LeavesLoop<STBreak>(Body()); }

// Same rule as while: only a constant-true condition without a break keeps the loop from ending.
bool STFor::MayEndNormally() { return !AlwaysTrue(*condition) || LeavesLoop<STBreak>(*body); }

// A break always lets the loop end, and a constant-true condition otherwise never does. Otherwise
// the condition must be reached, which takes the body reaching its end or a continue. Example: do
// { return 1; } while (x); cannot end normally.
bool STDoWhile::MayEndNormally() {
    if (LeavesLoop<STBreak>(Body())) return true;
    if (AlwaysTrue(Condition())) return false;
    // The condition is tested when the body ends or continues.
    return Body().MayEndNormally() || LeavesLoop<STContinue>(Body());
}

#undef ST_CHECK
#undef ST_CHECK_AT

}  // namespace ombric
