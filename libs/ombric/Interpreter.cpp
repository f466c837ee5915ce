// The interpreter loops of the virtual machine. A program's code is decoded
// once into cells (one per instruction, operands and jump targets resolved)
// and run by a loop of computed jumps over the cells; the frequent stack
// sequences of compiled code run as one cell. Positions that are no
// instruction start of that decoding run in the loop over the code bytes.
// Both loops share one set of instruction bodies (InterpreterOps.inc).
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "Array.h"
#include "CellCode.h"
#include "Errors.h"
#include "Program.h"
#include "TypeMap.h"
#include "VirtualMachine.h"

namespace ombric {

static_assert(std::endian::native == std::endian::little, "code operands are read as little-endian words");

namespace {

const std::string kQ = "\"";

inline std::int32_t Load32(const std::uint8_t* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Integer arithmetic wraps.
inline std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t Shl(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31));
}
inline std::int32_t Shr(std::int32_t a, std::int32_t b) { return a >> (b & 31); }

[[noreturn]] void ThrowDivision(std::int32_t a, std::int32_t b) {
    if (b == 0) throw CScriptRuntimeError("Integer division by zero.");
    throw CScriptRuntimeError("Integer overflow: " + std::to_string(a) + " / " + std::to_string(b) + ".");
}

inline std::int32_t Div(std::int32_t a, std::int32_t b) {
    if (b == 0 || (b == -1 && a == INT_MIN)) ThrowDivision(a, b);
    return a / b;
}

inline std::int32_t Mod(std::int32_t a, std::int32_t b) {
    if (b == 0) throw CScriptRuntimeError("Integer remainder by zero.");
    return b == -1 ? 0 : a % b;
}

// Repeated squaring with wrapping products; an exponent of 0 or less gives 1.
inline std::int32_t Pow(std::int32_t a, std::int32_t b) {
    std::uint32_t result = 1;
    std::uint32_t factor = static_cast<std::uint32_t>(a);
    for (; b > 0; b >>= 1) {
        if (b & 1) result *= factor;
        factor *= factor;
    }
    return static_cast<std::int32_t>(result);
}

// The decimal digits of an int into text (room for 11 characters), "-"
// before a negative one; the length. Two digits at a time, from the end.
inline std::int32_t DecimalInto(std::int32_t value, char* text) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint32_t rest = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::int32_t digits = 1;
    for (std::uint32_t bound = 10; digits < 10 && rest >= bound; bound *= 10) ++digits;
    char* const out = text + (value < 0 ? 1 : 0);
    if (value < 0) text[0] = '-';
    char* at = out + digits;
    while (rest >= 100) {
        const std::uint32_t pair = rest % 100;
        rest /= 100;
        at -= 2;
        std::memcpy(at, kPairs + 2 * pair, 2);
    }
    if (rest >= 10)
        std::memcpy(at - 2, kPairs + 2 * rest, 2);
    else
        at[-1] = static_cast<char>('0' + rest);
    return static_cast<std::int32_t>(out - text) + digits;
}

// The decimal text of an int, "-" before a negative one.
struct TDecimal {
    char text[12];
};
inline TDecimal DecimalText(std::int32_t value) {
    TDecimal decimal;
    decimal.text[DecimalInto(value, decimal.text)] = '\0';
    return decimal;
}

// x with 8 significant digits, a trailing "." removed; the length of the text.
std::int32_t FloatTextInto(float x, char (&text)[32]) {
    std::int32_t n = std::snprintf(text, sizeof text, "%.8g", static_cast<double>(x));
    if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
    return n;
}

std::string FloatText(float x) {
    char text[32];
    FloatTextInto(x, text);
    return text;
}

// -1, 0 or 1 by unsigned bytes; null reads as empty.
inline std::int32_t CompareTexts(const CStringObject* s, const CStringObject* t) {
    const int c = std::strcmp(s ? s->GetText() : "", t ? t->GetText() : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

inline CObjectInterface* ObjectSlot(TSlot slot) { return SlotPtr<CObjectInterface>(slot); }

inline CStringObject* StringSlot(TSlot slot) {
    auto* object = SlotPtr<CObjectInterface>(slot);
    if (!object) return nullptr;
    if (&typeid(*object) == &typeid(CStringObject)) return static_cast<CStringObject*>(object);
    return StringOf(object);
}

// A property of the object: an int or float member in place when the object's
// class is the one its descriptor noted, else through the descriptor.
inline TSlot PropertyGet(CVirtualMachine& machine, const interface_property* property, CObjectInterface* object) {
    if (object && property->GetDirectClass() == &typeid(*object)) {
        const char* at = reinterpret_cast<const char*>(object) + property->GetDirectOffset();
        if (property->GetDirectKind() == interface_property::EDirect::int32) {
            std::int32_t value;
            std::memcpy(&value, at, sizeof value);
            return IntSlot(value);
        }
        float value;
        std::memcpy(&value, at, sizeof value);
        return FloatSlot(value);
    }
    return property->Get(machine, object);
}

inline void PropertySet(const interface_property* property, CObjectInterface* object, TSlot value) {
    if (object && property->GetDirectClass() == &typeid(*object)) {
        char* at = reinterpret_cast<char*>(object) + property->GetDirectOffset();
        if (property->GetDirectKind() == interface_property::EDirect::int32) {
            const std::int32_t v = SlotInt(value);
            std::memcpy(at, &v, sizeof v);
        } else {
            const float v = SlotFloat(value);
            std::memcpy(at, &v, sizeof v);
        }
        return;
    }
    property->Set(object, value);
}

inline TSlot SlotRaw(TSlot slot) { return slot; }

inline float FloatAdd(float a, float b) { return a + b; }
inline float FloatSub(float a, float b) { return a - b; }
inline float FloatMul(float a, float b) { return a * b; }
inline float FloatDiv(float a, float b) { return a / b; }

inline TSlot StringValue(const CStringObject* text) { return PtrSlot(static_cast<const CObjectInterface*>(text)); }

// An element slot of the array value: script arrays hold slots.
inline TSlot* ElementSlot(TSlot array, TSlot index) {
    auto* object = SlotPtr<CArrayObject>(array);
    if (!object) throw CScriptRuntimeError("Trying to index a NULL array.");
    const std::int32_t i = SlotInt(index);
    // Arrays of other kinds have no slots and a slot count of 0.
    if (static_cast<std::uint32_t>(i) < object->SlotCount()) return object->SlotData() + i;
    if (!object->HoldsSlots()) throw CScriptRuntimeError("Invalid bytecode: the indexed object is no script array.");
    return object->SlotAt(i);
}

// "Class.member" of a property or method link.
template <class D>
std::string NativeLinkName(const CProgram& program, const TNativeLink<D>* link) {
    return link ? program.GetStringConstant(link->className) + "." + program.GetStringConstant(link->memberName)
                : std::string();
}

[[noreturn]] void ThrowNullPropertyLink(const CProgram& program, std::int32_t link, const char* pattern) {
    std::string text = pattern;
    text.replace(text.find('%'), 1, kQ + NativeLinkName(program, program.GetPropertyLink(link)) + kQ);
    throw CScriptRuntimeError(text);
}

[[noreturn]] void ThrowNullReceiver(const CProgram& program, std::int32_t link, std::int32_t position) {
    const CFunctionDecl* function = program.FunctionAt(position);
    throw CScriptRuntimeError("Trying to access method " + kQ + NativeLinkName(program, program.GetMethodLink(link)) +
                              kQ + " of NULL object in script function " + kQ +
                              (function ? function->GetName() : std::string()) + kQ + ".");
}

[[noreturn]] void ThrowBytecode(const char* what) { throw CScriptRuntimeError(std::string("Invalid bytecode") + what); }

}  // namespace

// The handlers of a loop by opcode byte.
// Eight bytes that are no opcode.
#define OMBRIC_INVALID_ROW \
    &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
#define OMBRIC_OP_TABLE                                                                                             \
    {                                                                                                               \
        &&L_opNop, &&L_opZero, &&L_opOne, &&L_opPushInt, &&L_opPushFloat, &&L_opPushString, &&L_opStringCat,        \
            &&L_invalid, OMBRIC_INVALID_ROW &&L_opLoadA, &&L_opStoreA, &&L_opLoad, &&L_opLoadRef, &&L_opStore,      \
            &&L_opGLoad, &&L_opGLoadRef, &&L_opGStore, &&L_opELoad, &&L_opELoadRef, &&L_opEStore, &&L_invalid,      \
            &&L_invalid, &&L_opPop, &&L_opPopN, &&L_opPushSF, &&L_opPopSF, &&L_opDeref, &&L_opPDeref, &&L_opRStore, \
            &&L_opPRStore, &&L_opCLoad, &&L_opCLoadRef, &&L_invalid, OMBRIC_INVALID_ROW &&L_opItoF, &&L_opFtoI,     \
            &&L_opItoB, &&L_opFtoB, &&L_opStoB, &&L_opItoS, &&L_opFtoS, &&L_invalid, OMBRIC_INVALID_ROW &&L_opAdd,  \
            &&L_opSub, &&L_opMul, &&L_opDiv, &&L_opMod, &&L_opPow, &&L_opRAdd, &&L_opRSub, &&L_opRMul, &&L_opRDiv,  \
            &&L_opRMod, &&L_opRPow, &&L_opNeg, &&L_opLogNot, &&L_invalid, &&L_invalid, &&L_opRInc, &&L_opRDec,      \
            &&L_opRPostInc, &&L_opRPostDec, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,                     \
            OMBRIC_INVALID_ROW &&L_opOr, &&L_opXor, &&L_opAnd, &&L_opROr, &&L_opRXor, &&L_opRAnd, &&L_opShl,        \
            &&L_opShr, &&L_opRShl, &&L_opRShr, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,     \
            &&L_invalid, &&L_opFAdd, &&L_opFSub, &&L_opFMul, &&L_opFDiv, &&L_opFMod, &&L_opFPow, &&L_opRFAdd,       \
            &&L_opRFSub, &&L_opRFMul, &&L_opRFDiv, &&L_opRFMod, &&L_opRFPow, &&L_opFNeg, &&L_invalid, &&L_invalid,  \
            &&L_invalid, &&L_opJmp, &&L_opJt, &&L_opJtPop, &&L_opJnt, &&L_opJntPop, &&L_opJmpRel, &&L_opJtRel,      \
            &&L_opJtPopRel, &&L_opJntRel, &&L_opJntPopRel, &&L_opCall, &&L_opECall, &&L_opDCall, &&L_opRet,         \
            &&L_invalid, &&L_invalid, &&L_opLt, &&L_opGt, &&L_opLeq, &&L_opGeq, &&L_opEq, &&L_opNeq, &&L_opFLt,     \
            &&L_opFGt, &&L_opFLeq, &&L_opFGeq, &&L_opFEq, &&L_opFNeq, &&L_opStrCmp, &&L_invalid, &&L_invalid,       \
            &&L_invalid,                                                                                            \
            OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW          \
                OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW      \
                    OMBRIC_INVALID_ROW OMBRIC_INVALID_ROW                                                           \
    }

// --- What both loops share ---------------------------------------------------------------
// Each loop defines NEXT, OPERAND, POSITION, JUMP, BRANCH, RETURN_OUT and
// DCALL_OPERANDS before it includes the instruction bodies.

// n slots above the bottom one must be occupied; n more must fit.
#define NEED(n) \
    if (sp - base < (n)) goto underflow
#define ROOM(n) \
    if (top - sp < (n)) goto overflow
// The frame slot of the operand, inside the occupied stack.
#define FRAME_SLOT()                                                                                      \
    do {                                                                                                  \
        OPERAND(operand);                                                                                 \
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(fp) +                                  \
                                  static_cast<std::uintptr_t>(static_cast<std::intptr_t>(operand) *       \
                                                              static_cast<std::intptr_t>(sizeof(TSlot))); \
        if (at - reinterpret_cast<std::uintptr_t>(base) >                                                 \
            reinterpret_cast<std::uintptr_t>(sp) - reinterpret_cast<std::uintptr_t>(base))                \
            goto badFrame;                                                                                \
        slot = reinterpret_cast<TSlot*>(at);                                                              \
    } while (0)
// Locals back into the machine before a call that may run scripts, and at
// the end of a run.
#define SAVE_AT(position)               \
    do {                                \
        stackPointer = sp;              \
        framePointer = fp;              \
        program->SetPosition(position); \
        budget = steps;                 \
    } while (0)
#define SAVE() SAVE_AT(POSITION())
// The budget is used up: the host's refill, or the budget error. The stack
// and frame pass through the machine as around any call.
#define REFILL(position)                           \
    do {                                           \
        stackPointer = sp;                         \
        framePointer = fp;                         \
        steps = RefillBudget(program, (position)); \
        sp = stackPointer;                         \
        fp = framePointer;                         \
    } while (0)
// After a native call (returning to the code at site) or a long instruction
// (site -1): a check the host asked for meanwhile (RequestBudgetCheck) is
// made now, as when the budget is used up.
#define SERVE_REQUEST(position, site)                                      \
    do {                                                                   \
        if (checkRequested.load(std::memory_order_relaxed)) {              \
            stackPointer = sp;                                             \
            framePointer = fp;                                             \
            steps = ServeCheckRequest(program, (position), steps, (site)); \
            sp = stackPointer;                                             \
            fp = framePointer;                                             \
        }                                                                  \
    } while (0)
// Two values of type T read off the top as a and b, replaced by the result.
#define BINARY(T, read, write, expr) \
    do {                             \
        NEED(2);                     \
        const T a = read(sp[-1]);    \
        const T b = read(sp[0]);     \
        *--sp = write(expr);         \
        NEXT();                      \
    } while (0)
#define BINARY_INT(expr) BINARY(std::int32_t, SlotInt, IntSlot, expr)
#define BINARY_FLOAT(expr) BINARY(float, SlotFloat, FloatSlot, expr)
#define COMPARE_FLOAT(expr) BINARY(float, SlotFloat, IntSlot, (expr) ? 1 : 0)
// The value at the reference below the top (a) combined with the top (b);
// the reference stays.
#define REF_BINARY(T, read, write, expr)     \
    do {                                     \
        NEED(2);                             \
        TSlot* ref = SlotPtr<TSlot>(sp[-1]); \
        if (!ref) goto nullReference;        \
        const T a = read(*ref);              \
        const T b = read(sp[0]);             \
        *ref = write(expr);                  \
        --sp;                                \
        NEXT();                              \
    } while (0)
#define REF_INT(expr) REF_BINARY(std::int32_t, SlotInt, IntSlot, expr)
#define REF_FLOAT(expr) REF_BINARY(float, SlotFloat, FloatSlot, expr)
#define REF_STEP(delta, keepOld)                \
    do {                                        \
        NEED(1);                                \
        TSlot* ref = SlotPtr<TSlot>(*sp);       \
        if (!ref) goto nullReference;           \
        const std::int32_t old = SlotInt(*ref); \
        *ref = IntSlot(Add(old, delta));        \
        if (keepOld) *sp = IntSlot(old);        \
        NEXT();                                 \
    } while (0)
#define CONDITIONAL_JUMP(relative, popping, when)                                               \
    do {                                                                                        \
        OPERAND(operand);                                                                       \
        NEED(1);                                                                                \
        const bool jump = (*sp != 0) == (when);                                                 \
        if (popping) --sp;                                                                      \
        if (jump) BRANCH(relative ? static_cast<std::int32_t>(POSITION() + operand) : operand); \
        NEXT();                                                                                 \
    } while (0)

// --- The loop over the code bytes --------------------------------------------------------

void CVirtualMachine::RunCode(CProgram* program, std::int32_t start, TSlot* sp, TSlot* fp, std::int64_t steps) {
    static const void* const table[] = OMBRIC_OP_TABLE;
    static_assert(std::size(table) == 256, "one handler for each opcode byte");

    current = program;
    const std::uint8_t* const code = program->GetCode();
    const std::int32_t size = program->GetCodeSize();
    const std::uint8_t* const end = code + size;
    TSlot* const base = stackBase;
    TSlot* const top = stackEnd - 1;  // the last slot a push may occupy
    const std::uint8_t* ip;
    std::int32_t operand;
    std::int32_t target;
    TSlot* slot;

// The next instruction; the run ends at the end of the code.
#define NEXT()                    \
    do {                          \
        if (ip >= end) goto done; \
        goto* table[*ip++];       \
    } while (0)
// The storage of a global by its link index.
#define GLOBAL(index) program->BoundVariable(index)
#define PROPERTY(index) program->BoundProperty(index)
#define METHOD(index) program->BoundMethod(index)
// A 32-bit operand into x.
#define OPERAND(x)                        \
    do {                                  \
        if (end - ip < 4) goto truncated; \
        x = Load32(ip);                   \
        ip += 4;                          \
    } while (0)
#define POSITION() static_cast<std::int32_t>(ip - code)
// Continue at a code position; past the end the run ends.
#define JUMP(position)                             \
    do {                                           \
        target = (position);                       \
        if (--steps < 0) REFILL(POSITION());       \
        if (target < 0) goto badJump;              \
        ip = target >= size ? end : code + target; \
        NEXT();                                    \
    } while (0)
#define BRANCH(position) JUMP(position)
#define RETURN_OUT() goto done
#define CHECK_REQUESTED() SERVE_REQUEST(POSITION(), -1)
#define CHECK_NATIVE_RETURN() SERVE_REQUEST(POSITION(), POSITION())
// The name constant, the result type, the argument count and their types.
#define DCALL_OPERANDS(typeIndex, count, typeIndices)                            \
    do {                                                                         \
        OPERAND(operand);                                                        \
        OPERAND(typeIndex);                                                      \
        if (ip >= end) goto truncated;                                           \
        count = static_cast<std::int8_t>(*ip++);                                 \
        if (count < 0) ThrowBytecode(": dcall with a negative argument count."); \
        if (end - ip < 4 * count) goto truncated;                                \
        typeIndices = ip;                                                        \
        ip += 4 * count;                                                         \
    } while (0)

    if (start < 0) goto badJump;
    ip = start >= size ? end : code + start;
    NEXT();

#include "InterpreterOps.inc"

truncated:
    budget = steps;
    ThrowBytecode(": an instruction runs past the end of the code.");
done:
    SAVE_AT(static_cast<std::int32_t>(ip - code));
}

// --- The decoded form --------------------------------------------------------------------

void TCellCodeDeleter::operator()(TCellCode* cells) const { delete cells; }

namespace {

// The storage of the global of the link a cell keeps (a link slot), else as
// the program binds it (which raises the error of an unbound one).
inline TSlot* CellGlobal(const CProgram& program, TSlot linkSlot, std::int32_t index) {
    const auto* link = SlotPtr<const TVarLink>(linkSlot);
    if (link && link->storage && link->owner) return link->storage;
    return program.BoundVariable(index);
}

// The descriptor of the property or method link a cell keeps, else as the
// program binds it (which raises the error of an unlinked one).
inline const interface_property* CellProperty(const CProgram& program, TSlot linkSlot, std::int32_t index) {
    const auto* link = SlotPtr<const TPropertyLink>(linkSlot);
    if (link && link->descriptor) return link->descriptor;
    return program.BoundProperty(index);
}
inline const interface_method* CellMethod(const CProgram& program, TSlot linkSlot, std::int32_t index) {
    const auto* link = SlotPtr<const TMethodLink>(linkSlot);
    if (link && link->descriptor) return link->descriptor;
    return program.BoundMethod(index);
}

}  // namespace

// Sequences that run as one cell: an operation with its operands pushed by
// load (L) or a constant push (K) or already on the stack (S).
//
// The arithmetic and its form at a reference:
// F(X, opcode, opcode at a reference, name, operand type, read, write, result)
#define OMBRIC_ARITHMETIC(X, F)                                         \
    F(X, opAdd, opRAdd, Add, std::int32_t, SlotInt, IntSlot, Add(a, b)) \
    F(X, opSub, opRSub, Sub, std::int32_t, SlotInt, IntSlot, Sub(a, b)) \
    F(X, opMul, opRMul, Mul, std::int32_t, SlotInt, IntSlot, Mul(a, b)) \
    F(X, opDiv, opRDiv, Div, std::int32_t, SlotInt, IntSlot, Div(a, b)) \
    F(X, opMod, opRMod, Mod, std::int32_t, SlotInt, IntSlot, Mod(a, b)) \
    F(X, opOr, opROr, Or, std::int32_t, SlotInt, IntSlot, a | b)        \
    F(X, opXor, opRXor, Xor, std::int32_t, SlotInt, IntSlot, a ^ b)     \
    F(X, opAnd, opRAnd, And, std::int32_t, SlotInt, IntSlot, a& b)      \
    F(X, opShl, opRShl, Shl, std::int32_t, SlotInt, IntSlot, Shl(a, b)) \
    F(X, opShr, opRShr, Shr, std::int32_t, SlotInt, IntSlot, Shr(a, b)) \
    F(X, opFAdd, opRFAdd, FAdd, float, SlotFloat, FloatSlot, a + b)     \
    F(X, opFSub, opRFSub, FSub, float, SlotFloat, FloatSlot, a - b)     \
    F(X, opFMul, opRFMul, FMul, float, SlotFloat, FloatSlot, a* b)      \
    F(X, opFDiv, opRFDiv, FDiv, float, SlotFloat, FloatSlot, a / b)
// The plain operations. X(opcode, name, operand type, read, write, result)
#define OMBRIC_PLAIN(X, op, refOp, N, ...) X(op, N, __VA_ARGS__)
#define OMBRIC_BINARIES(X) OMBRIC_ARITHMETIC(X, OMBRIC_PLAIN)
// Comparisons followed by jt_pop or jnt_pop. X(opcode, name, type, read, condition)
#define OMBRIC_COMPARES(X)                       \
    X(opLt, Lt, std::int32_t, SlotInt, a < b)    \
    X(opGt, Gt, std::int32_t, SlotInt, a > b)    \
    X(opLeq, Leq, std::int32_t, SlotInt, a <= b) \
    X(opGeq, Geq, std::int32_t, SlotInt, a >= b) \
    X(opEq, Eq, TSlot, SlotRaw, a == b)          \
    X(opNeq, Neq, TSlot, SlotRaw, a != b)        \
    X(opFLt, FLt, float, SlotFloat, a < b)       \
    X(opFGt, FGt, float, SlotFloat, a > b)       \
    X(opFLeq, FLeq, float, SlotFloat, a <= b)    \
    X(opFGeq, FGeq, float, SlotFloat, a >= b)    \
    X(opFEq, FEq, float, SlotFloat, a == b)      \
    X(opFNeq, FNeq, float, SlotFloat, a != b)
// The comparisons of ints, whole slots included.
#define OMBRIC_INT_COMPARES(X)                   \
    X(opLt, Lt, std::int32_t, SlotInt, a < b)    \
    X(opGt, Gt, std::int32_t, SlotInt, a > b)    \
    X(opLeq, Leq, std::int32_t, SlotInt, a <= b) \
    X(opGeq, Geq, std::int32_t, SlotInt, a >= b) \
    X(opEq, Eq, TSlot, SlotRaw, a == b)          \
    X(opNeq, Neq, TSlot, SlotRaw, a != b)
// Operations at a reference, and rstore, followed by pop.
#define OMBRIC_AT_REFERENCE(X, op, refOp, N, ...) X(refOp, R##N, __VA_ARGS__)
#define OMBRIC_REF_OPS(X)                     \
    OMBRIC_ARITHMETIC(X, OMBRIC_AT_REFERENCE) \
    X(opRStore, RStore, TSlot, SlotRaw, SlotRaw, b)
// Float operations that chain: load x, a constant, one of them, a constant,
// one of them (a * x + b and the like). X(opcode, name, function, ...)
#define OMBRIC_FLOAT_CHAIN(X, ...)         \
    X(opFAdd, FAdd, FloatAdd, __VA_ARGS__) \
    X(opFSub, FSub, FloatSub, __VA_ARGS__) \
    X(opFMul, FMul, FloatMul, __VA_ARGS__) \
    X(opFDiv, FDiv, FloatDiv, __VA_ARGS__)
// The same list again, for the second operation of a chain.
#define OMBRIC_FLOAT_CHAIN_SECOND(X, ...)  \
    X(opFAdd, FAdd, FloatAdd, __VA_ARGS__) \
    X(opFSub, FSub, FloatSub, __VA_ARGS__) \
    X(opFMul, FMul, FloatMul, __VA_ARGS__) \
    X(opFDiv, FDiv, FloatDiv, __VA_ARGS__)
// The index forms of array elements. X(name)
#define OMBRIC_INDEX_FORMS(X) X(I) X(IAdd) X(ISub)
// Steps at a reference followed by pop. X(opcode, name, delta, keep the old value)
#define OMBRIC_STEPS(X)              \
    X(opRInc, RInc, 1, false)        \
    X(opRDec, RDec, -1, false)       \
    X(opRPostInc, RPostInc, 1, true) \
    X(opRPostDec, RPostDec, -1, true)

namespace {

// Operand forms of the fused cells.
enum EForm { fLL, fLK, fSL, fSK, fSS, kForms };
// Index forms of array elements: load i; load i, a constant, add or sub.
enum EIndexForm { ixI, ixIAdd, ixISub, kIndexForms };
// What follows an element's index: cload; cload_ref; cload_ref, a constant
// or a load, rstore, pop; cload, rstore, pop (into the reference below);
// cload, jt_pop or jnt_pop.
enum EElementUse { eLoad, eRef, eStoreK, eStoreL, eLoadStore, eJt, eJnt, kElementUses };

// The loop's handlers, by opcode and form, for building cells.
struct TCellLabels {
    const void* plain[256];
    const void* end;
    const void* badJump;
    const void* bail;
    const void* binary[kForms][256];
    const void* binaryStore[kForms][256];  // then rstore, pop
    const void* compare[2][kForms][256];   // [jnt][form][opcode]
    const void* refOp[kForms][256];
    const void* step[kForms][256];                   // fLL: load_ref, step, pop; fSS: step, pop
    const void* stepLoad[256];                       // load_ref, step, pop, load
    const void* element[kIndexForms][kElementUses];  // gload, the index, cload ...
    const void* stepCompare[2][2][2][256];           // [by a load][jnt][the second operand is a load][comparison]
    const void* floatChain[2][4][4];                 // [then rstore, pop][first - opFAdd][second - opFAdd]
    const void* callClear;                           // zero, store_a, call
    const void* ret;                                 // store_a, jmp to popsf, ret
    const void* retLocal;                            // load, store_a, jmp to popsf, ret
    const void* popsfRet;                            // popsf, ret
    const void* popLoadA;                            // pop or popn, load_a
    const void* propertyLoad;                        // gload, eload
    const void* propertyRef;                         // gload, eload_ref
    const void* propertyStorePop;                    // prstore, popn 2
    const void* concat;                              // string pieces joined by string_cat
    const void* loadLoad;                            // load, load (arguments of a call)
    const void* loadItoF;                            // load, itof
    const void* pushTwo;                             // two constants, then a load
    const void* floatPair[4][4];                     // two float operations on the stack
    const void* elementToLocal[kIndexForms];         // load_ref, gload, the index, cload, rstore, pop
    const void* floatChainLocal[4][4];               // load_ref, then a float chain, rstore, pop
    const void* globalMethodCall;                    // gload, ecall
    const void* localMethodCall;                     // load, ecall
};

TCellLabels gCellLabels;

bool IsConstantPush(std::uint8_t op) { return op == opZero || op == opOne || op == opPushInt || op == opPushFloat; }

// 0 for jt_pop, 1 for jnt_pop, -1 for anything else.
int PoppingJumpKind(std::uint8_t op) {
    if (op == opJtPop || op == opJtPopRel) return 0;
    if (op == opJntPop || op == opJntPopRel) return 1;
    return -1;
}

// The handler of the longest sequence at the cells that runs as one cell,
// with the number of its instructions; null when there is none.
// A step at a local and a comparison with a popping jump after it: the step
// by one or a constant keeps its amount in the value of its first cell, the
// step by a local keeps there its sign; the target of the first cell is the
// length of the step.
const void* StepCompareHandler(const TCellLabels& labels, TCell* cells, const std::uint8_t* op, std::int32_t& length) {
    if (op[0] != opLoadRef) return nullptr;
    std::int32_t step = 0;
    bool byLoad = false;
    std::int32_t amount = 0;
    if ((op[1] == opRInc || op[1] == opRPostInc || op[1] == opRDec || op[1] == opRPostDec) && op[2] == opPop) {
        step = 3;
        amount = op[1] == opRInc || op[1] == opRPostInc ? 1 : -1;
    } else if ((op[1] == opLoad || IsConstantPush(op[1])) && (op[2] == opRAdd || op[2] == opRSub) && op[3] == opPop) {
        step = 4;
        byLoad = op[1] == opLoad;
        const std::int32_t sign = op[2] == opRAdd ? 1 : -1;
        amount = byLoad ? sign : Mul(SlotInt(ConstantSlot(op[1], cells[1].a)), sign);
    } else {
        return nullptr;
    }
    const int kind = PoppingJumpKind(op[step + 3]);
    if (op[step] != opLoad || !(op[step + 1] == opLoad || IsConstantPush(op[step + 1])) || kind < 0) return nullptr;
    const void* handler = labels.stepCompare[byLoad][kind == 1][op[step + 1] == opLoad][op[step + 2]];
    if (!handler) return nullptr;
    cells[0].value = IntSlot(amount);
    cells[0].target = step;
    length = step + 4;
    return handler;
}

// Calls and returns: zero, store_a, call; store_a (after a load or not) and a
// jmp to popsf, ret; popsf, ret; pop or popn, load_a after a call.
const void* CallReturnHandler(const TCellLabels& labels, TCell* cells, const std::uint8_t* op, std::int32_t& length) {
    auto returnsAt = [&](std::int32_t jump) {
        if (op[jump] != opJmp && op[jump] != opJmpRel) return false;
        const auto* to = SlotPtr<const TCell>(cells[jump].value);
        return to->op == opPopSF && to[1].op == opRet;
    };
    const bool zero = op[0] == opZero || (op[0] == opPushInt && cells[0].a == 0);
    if (zero && op[1] == opStoreA && op[2] == opCall) {
        length = 3;
        return labels.callClear;
    }
    if (op[0] == opStoreA && returnsAt(1)) {
        length = 2;
        return labels.ret;
    }
    if (op[0] == opLoad && op[1] == opStoreA && returnsAt(2)) {
        length = 3;
        return labels.retLocal;
    }
    if (op[0] == opPopSF && op[1] == opRet) {
        length = 2;
        return labels.popsfRet;
    }
    if ((op[0] == opPop || op[0] == opPopN) && op[1] == opLoadA) {
        cells[0].value = IntSlot(op[0] == opPop ? 1 : cells[0].a);
        length = 2;
        return labels.popLoadA;
    }
    return nullptr;
}

// String pieces joined by string_cat: a piece is load, gload or a string
// constant, the first two maybe followed by itos or ftos; the first piece, then
// each further one with its string_cat. The first cell keeps the piece count.
constexpr std::int32_t kMaxConcatPieces = 16;

const void* ConcatHandler(const TCellLabels& labels, TCell* cells, std::int32_t left, std::int32_t& length) {
    auto piece = [&](std::int32_t at) -> std::int32_t {  // the piece's instructions, 0 for none
        if (at >= left) return 0;
        const std::uint8_t op = cells[at].op;
        if (op == opPushString) return 1;
        if (op != opLoad && op != opGLoad) return 0;
        return at + 1 < left && (cells[at + 1].op == opItoS || cells[at + 1].op == opFtoS) ? 2 : 1;
    };
    std::int32_t at = piece(0);
    if (!at) return nullptr;
    std::int32_t pieces = 1;
    while (pieces < kMaxConcatPieces) {
        const std::int32_t next = piece(at);
        if (!next || at + next >= left || cells[at + next].op != opStringCat) break;
        at += next + 1;
        ++pieces;
    }
    if (pieces < 2) return nullptr;
    cells[0].target = pieces;
    length = at;
    return labels.concat;
}

// n bytes copied; the short pieces of a joined text without a call.
inline void CopyShort(char* to, const char* from, std::int32_t n) {
    if (n > 16) {
        std::memcpy(to, from, static_cast<std::size_t>(n));
    } else if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        for (std::int32_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// String pieces joined, as the fused cells join them (the cells from c on:
// each piece, a conversion after it maybe, and after all but the first its
// string_cat), with their texts copied once into the result. Fewer than two
// pieces that are not null give the one that is (or null), as the single
// string_cat instructions do; any other outcome is a new string. c ends after
// the last string_cat. False when the pieces must run as single instructions
// (a frame slot slotOf refuses, an object that is no string, a text too long).
template <class SlotOf>
bool JoinPieces(CVirtualMachine& machine, const CProgram& program, const TCell*& c, std::int32_t pieces, SlotOf slotOf,
                TSlot& result) {
    const char* texts[kMaxConcatPieces];
    std::int32_t lengths[kMaxConcatPieces];
    char numbers[kMaxConcatPieces][32];   // the texts of converted pieces
    const CStringObject* only = nullptr;  // the one string piece that is not null
    std::int32_t present = 0;
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < pieces; ++k) {
        TSlot value;
        if (c->op == opPushString) {
            const CStringObject* text =
                c->value ? SlotPtr<const CStringObject>(c->value) : program.GetStringObject(c->a);
            if (!text) return false;
            value = StringValue(text);
        } else if (c->op == opLoad) {
            const TSlot* x = slotOf(c->a);
            if (!x) return false;
            value = *x;
        } else {
            value = *CellGlobal(program, c->value, c->a);
        }
        if (c[1].op == opItoS || c[1].op == opFtoS) {
            if (c[1].op == opItoS)
                lengths[k] = DecimalInto(SlotInt(value), numbers[k]);
            else
                lengths[k] = FloatTextInto(SlotFloat(value), numbers[k]);
            texts[k] = numbers[k];
            only = nullptr;
            present += 2;  // a converted piece is always a new string
            ++c;
        } else {
            auto* object = SlotPtr<CObjectInterface>(value);
            if (object && &typeid(*object) != &typeid(CStringObject)) return false;
            const auto* text = static_cast<const CStringObject*>(object);
            texts[k] = text ? text->GetText() : "";
            lengths[k] = text ? text->GetLength() - 1 : 0;
            if (text) {
                only = text;
                ++present;
            }
        }
        total += lengths[k];
        c += k == 0 ? 1 : 2;  // the piece, then its string_cat
    }
    result = 0;
    if (present == 1) {
        result = StringValue(only);
    } else if (present > 1) {
        if (total >= INT32_MAX) return false;
        CStringObject* joined = machine.NewStringUnfilled(static_cast<std::int32_t>(total) + 1);
        char* at = joined->Fill();
        for (std::int32_t k = 0; k < pieces; ++k) {
            CopyShort(at, texts[k], lengths[k]);
            at += lengths[k];
        }
        result = StringValue(joined);
    }
    return true;
}

const void* FusedHandler(const TCellLabels& labels, TCell* cells, std::int32_t left, std::int32_t& length) {
    std::uint8_t op[8];
    for (std::int32_t i = 0; i < 8; ++i) op[i] = i < left ? cells[i].op : 0xff;
    auto found = [&length](const void* handler, std::int32_t n) {
        if (handler) length = n;
        return handler;
    };
    // The form of pushes by load or constant: first and second operand.
    auto pushForm = [](std::uint8_t first, std::uint8_t second) {
        return first == opLoad ? (second == opLoad ? fLL : fLK) : fSS;
    };
    auto singleForm = [](std::uint8_t first) { return first == opLoad ? fSL : IsConstantPush(first) ? fSK : fSS; };
    // A comparison followed by jt_pop or jnt_pop.
    auto compare = [&labels](EForm form, std::uint8_t comparison, std::uint8_t jump) -> const void* {
        const int kind = PoppingJumpKind(jump);
        return kind < 0 ? nullptr : labels.compare[kind == 1][form][comparison];
    };
    const void* handler = nullptr;
    if ((handler = CallReturnHandler(labels, cells, op, length))) return handler;
    if ((handler = ConcatHandler(labels, cells, left, length))) return handler;
    if (op[0] == opGLoad && op[1] == opECall) return found(labels.globalMethodCall, 2);
    if (op[0] == opLoad && op[1] == opECall) return found(labels.localMethodCall, 2);
    if (op[0] == opGLoad && op[1] == opELoad) return found(labels.propertyLoad, 2);
    if (op[0] == opGLoad && op[1] == opELoadRef) return found(labels.propertyRef, 2);
    if (op[0] == opPRStore && op[1] == opPopN && cells[1].a == 2) return found(labels.propertyStorePop, 2);
    if ((handler = StepCompareHandler(labels, cells, op, length))) return handler;
    const bool pair = op[0] == opLoad && (op[1] == opLoad || IsConstantPush(op[1]));
    auto chained = [](std::uint8_t op) { return op >= opFAdd && op <= opFDiv; };
    if (op[0] == opLoad && IsConstantPush(op[1]) && chained(op[2]) && IsConstantPush(op[3]) && chained(op[4])) {
        const bool store = op[5] == opRStore && op[6] == opPop;
        return found(labels.floatChain[store][op[2] - opFAdd][op[4] - opFAdd], store ? 7 : 5);
    }
    if (pair && op[3] == opRStore && op[4] == opPop &&
        (handler = found(labels.binaryStore[pushForm(op[0], op[1])][op[2]], 5)))
        return handler;
    if (op[0] == opLoadRef && (op[1] == opLoad || IsConstantPush(op[1])) && op[3] == opPop &&
        (handler = found(labels.refOp[op[1] == opLoad ? fLL : fLK][op[2]], 4)))
        return handler;
    if (pair && (handler = found(compare(pushForm(op[0], op[1]), op[2], op[3]), 4))) return handler;
    if (op[0] == opGLoad && op[1] == opLoad) {
        // The global's storage as bound now, kept in the index load's cell,
        // whose value is unused: valid while the link still says so.
        const auto* link = SlotPtr<const TVarLink>(cells[0].value);
        if (!link) return nullptr;  // the single instructions raise the error
        cells[1].value = PtrSlot(link->storage);
        EIndexForm index = ixI;
        if (IsConstantPush(op[2]) && (op[3] == opAdd || op[3] == opSub)) index = op[3] == opAdd ? ixIAdd : ixISub;
        const std::int32_t at = index == ixI ? 2 : 4;  // the cload or cload_ref
        if (op[at] == opCLoadRef && op[at + 2] == opRStore && op[at + 3] == opPop &&
            (op[at + 1] == opLoad || IsConstantPush(op[at + 1])))
            return found(labels.element[index][op[at + 1] == opLoad ? eStoreL : eStoreK], at + 4);
        if (op[at] == opCLoad && op[at + 1] == opRStore && op[at + 2] == opPop)
            return found(labels.element[index][eLoadStore], at + 3);
        if (op[at] == opCLoad && PoppingJumpKind(op[at + 1]) >= 0)
            return found(labels.element[index][PoppingJumpKind(op[at + 1]) == 1 ? eJnt : eJt], at + 2);
        if (op[at] == opCLoad || op[at] == opCLoadRef)
            return found(labels.element[index][op[at] == opCLoad ? eLoad : eRef], at + 1);
    }
    if (op[0] == opLoadRef && op[1] == opGLoad && op[2] == opLoad) {
        // An element into a local: the global's storage kept as above.
        if (const auto* link = SlotPtr<const TVarLink>(cells[1].value)) {
            EIndexForm index = ixI;
            if (IsConstantPush(op[3]) && (op[4] == opAdd || op[4] == opSub)) index = op[4] == opAdd ? ixIAdd : ixISub;
            const std::int32_t at = index == ixI ? 3 : 5;  // the cload
            if (op[at] == opCLoad && op[at + 1] == opRStore && op[at + 2] == opPop) {
                cells[2].value = PtrSlot(link->storage);
                return found(labels.elementToLocal[index], at + 3);
            }
        }
    }
    if (op[0] == opLoadRef && op[1] == opLoad && IsConstantPush(op[2]) && chained(op[3]) && IsConstantPush(op[4]) &&
        chained(op[5]) && op[6] == opRStore && op[7] == opPop)
        return found(labels.floatChainLocal[op[3] - opFAdd][op[5] - opFAdd], 8);
    if (op[0] == opLoadRef && op[2] == opPop && op[3] == opLoad && (handler = found(labels.stepLoad[op[1]], 4)))
        return handler;
    if (op[0] == opLoadRef && op[2] == opPop && (handler = found(labels.step[fLL][op[1]], 3))) return handler;
    if (pair && (handler = found(labels.binary[pushForm(op[0], op[1])][op[2]], 3))) return handler;
    const EForm single = singleForm(op[0]);
    if (single != fSS) {
        if (op[2] == opRStore && op[3] == opPop && (handler = found(labels.binaryStore[single][op[1]], 4)))
            return handler;
        if ((handler = found(compare(single, op[1], op[2]), 3))) return handler;
        if (op[2] == opPop && (handler = found(labels.refOp[single][op[1]], 3))) return handler;
        if ((handler = found(labels.binary[single][op[1]], 2))) return handler;
    }
    if ((handler = found(compare(fSS, op[0], op[1]), 2))) return handler;
    if (op[1] == opRStore && op[2] == opPop && (handler = found(labels.binaryStore[fSS][op[0]], 3))) return handler;
    if (op[1] == opPop && (handler = found(labels.refOp[fSS][op[0]], 2))) return handler;
    if (op[1] == opPop && (handler = found(labels.step[fSS][op[0]], 2))) return handler;
    if (op[0] == opLoad && op[1] == opItoF) return found(labels.loadItoF, 2);
    if (IsConstantPush(op[0]) && IsConstantPush(op[1]) && (op[2] == opLoad || op[2] == opGLoad))
        return found(labels.pushTwo, 2);
    if (chained(op[0]) && chained(op[1])) return found(labels.floatPair[op[0] - opFAdd][op[1] - opFAdd], 2);
    if (op[0] == opLoad && op[1] == opLoad) return found(labels.loadLoad, 2);
    return nullptr;
}

// Decodes the code from position 0 until its end or the first instruction
// that does not decode (which then runs in the byte loop); fuses sequences
// when asked.
std::unique_ptr<TCellCode> BuildCellCode(const CProgram& program, const TCellLabels& labels, bool fused) {
    auto made = std::make_unique<TCellCode>();
    std::vector<TCell>& cells = made->cells;
    const std::uint8_t* const code = program.GetCode();
    const std::int32_t size = program.GetCodeSize();
    made->starts.assign(static_cast<std::size_t>(size), -1);
    auto startOf = [&](std::int32_t at) -> std::int32_t& { return made->starts[static_cast<std::size_t>(at)]; };

    for (std::int32_t at = 0; at < size;) {
        TInstruction in;
        startOf(at) = static_cast<std::int32_t>(cells.size());
        if (DecodeInstruction(code, size, at, in) != EDecode::ok) {
            cells.push_back(TCell{labels.bail, 0, at, 0, at, 0xff});
            break;
        }
        cells.push_back(PlainCell(program, labels.plain, in));
        at += in.length;
    }
    const auto instructions = static_cast<std::int32_t>(cells.size());
    const std::int32_t endCell = instructions;
    const std::int32_t badJumpCell = instructions + 1;
    cells.push_back(TCell{labels.end, 0, 0, 0, size, 0xff});
    cells.push_back(TCell{labels.badJump, 0, 0, 0, 0, 0xff});

    std::unordered_map<std::int32_t, std::int32_t> bails;
    for (std::int32_t i = 0; i < instructions; ++i) {
        TCell& cell = cells[static_cast<std::size_t>(i)];
        if (cell.op == 0xff || !IsJump(cell.op)) continue;
        const std::int32_t target =
            IsRelativeJump(cell.op) ? static_cast<std::int32_t>(std::int64_t{cell.end} + cell.a) : cell.a;
        if (target < 0) {
            cell.target = badJumpCell;
        } else if (target >= size) {
            cell.target = endCell;
        } else if (startOf(target) >= 0) {
            cell.target = startOf(target);
        } else {
            const auto [it, added] = bails.emplace(target, static_cast<std::int32_t>(cells.size()));
            if (added) cells.push_back(TCell{labels.bail, 0, target, 0, target, 0xff});
            cells[static_cast<std::size_t>(i)].target = it->second;
        }
    }
    // Jumps keep the address of their target cell too: the cells are all made.
    for (std::int32_t i = 0; i < instructions; ++i) {
        TCell& cell = cells[static_cast<std::size_t>(i)];
        if (cell.op != 0xff && IsJump(cell.op)) cell.value = PtrSlot(&cells[static_cast<std::size_t>(cell.target)]);
    }

    for (std::int32_t i = 0; fused && i < instructions;) {
        std::int32_t length = 1;
        TCell* at = &cells[static_cast<std::size_t>(i)];
        if (const void* handler = FusedHandler(labels, at, instructions - i, length)) at->handler = handler;
        // A call of a function of this program keeps its link, the function's
        // position (in the store_a cell) and its first cell, valid while the
        // link still says so.
        if (at->handler == labels.callClear) {
            const TFuncLink* link = program.GetFunctionLink(at[2].a);
            if (link && link->owner == &program && link->codeOffset >= 0 && link->codeOffset < size &&
                startOf(link->codeOffset) >= 0) {
                at->value = PtrSlot(link);
                at[1].a = link->codeOffset;
                at->target = startOf(link->codeOffset);
            }
        }
        i += length;
    }
    return made;
}

}  // namespace

// --- The loop over the cells -------------------------------------------------------------

// The loop hands out the addresses of its labels: it must exist once, not
// inlined or cloned.
#if defined(__clang__)
#define OMBRIC_ONE_COPY __attribute__((noinline))
#else
#define OMBRIC_ONE_COPY __attribute__((noinline, noclone))
#endif

OMBRIC_ONE_COPY void CVirtualMachine::RunCells(CProgram* program, const TCellCode* form, std::int32_t start) {
    static const void* const table[] = OMBRIC_OP_TABLE;
    static_assert(std::size(table) == 256, "one handler for each opcode byte");

    if (!program) {
        TCellLabels& labels = gCellLabels;
        for (int i = 0; i < 256; ++i) labels.plain[i] = table[i];
        labels.end = &&C_end;
        labels.badJump = &&C_badJump;
        labels.bail = &&C_bail;
// The labels of a family of fused cells in its five operand forms.
#define FORM_LABELS(table, op, N, suffix) \
    table[fLL][op] = &&F_LL_##N##suffix;  \
    table[fLK][op] = &&F_LK_##N##suffix;  \
    table[fSL][op] = &&F_SL_##N##suffix;  \
    table[fSK][op] = &&F_SK_##N##suffix;  \
    table[fSS][op] = &&F_SS_##N##suffix;
#define X(op, N, ...)                    \
    labels.binary[fLL][op] = &&F_LL_##N; \
    labels.binary[fLK][op] = &&F_LK_##N; \
    labels.binary[fSL][op] = &&F_SL_##N; \
    labels.binary[fSK][op] = &&F_SK_##N; \
    FORM_LABELS(labels.binaryStore, op, N, _store)
        OMBRIC_BINARIES(X)
#undef X
#define X(op, N, ...)                          \
    FORM_LABELS(labels.compare[0], op, N, _jt) \
    FORM_LABELS(labels.compare[1], op, N, _jnt)
        OMBRIC_COMPARES(X)
#undef X
#define X(op, N, ...) FORM_LABELS(labels.refOp, op, N, )
        OMBRIC_REF_OPS(X)
#undef X
#undef FORM_LABELS
#define X(op, N, ...)                  \
    labels.step[fLL][op] = &&F_LL_##N; \
    labels.step[fSS][op] = &&F_SS_##N; \
    labels.stepLoad[op] = &&F_LLL_##N;
        OMBRIC_STEPS(X)
#undef X
#define X_SECOND(op2, N2, f2, op1, N1)                                       \
    labels.floatChain[0][op1 - opFAdd][op2 - opFAdd] = &&F_LKK_##N1##N2;     \
    labels.floatChain[1][op1 - opFAdd][op2 - opFAdd] = &&F_LKKS_##N1##N2;    \
    labels.floatChainLocal[op1 - opFAdd][op2 - opFAdd] = &&F_LLKKS_##N1##N2; \
    labels.floatPair[op1 - opFAdd][op2 - opFAdd] = &&F_SS2_##N1##N2;
#define X(op1, N1, ...) OMBRIC_FLOAT_CHAIN_SECOND(X_SECOND, op1, N1)
        OMBRIC_FLOAT_CHAIN(X, _)
#undef X
#undef X_SECOND
#define X(op, N, ...)                                         \
    labels.stepCompare[0][0][0][op] = &&F_StepK_##N##_jt_LK;  \
    labels.stepCompare[0][0][1][op] = &&F_StepK_##N##_jt_LL;  \
    labels.stepCompare[0][1][0][op] = &&F_StepK_##N##_jnt_LK; \
    labels.stepCompare[0][1][1][op] = &&F_StepK_##N##_jnt_LL; \
    labels.stepCompare[1][0][0][op] = &&F_StepL_##N##_jt_LK;  \
    labels.stepCompare[1][0][1][op] = &&F_StepL_##N##_jt_LL;  \
    labels.stepCompare[1][1][0][op] = &&F_StepL_##N##_jnt_LK; \
    labels.stepCompare[1][1][1][op] = &&F_StepL_##N##_jnt_LL;
        OMBRIC_COMPARES(X)
#undef X
#define X(I)                                                        \
    labels.element[ix##I][eLoad] = &&F_##I##_Element;               \
    labels.element[ix##I][eRef] = &&F_##I##_ElementRef;             \
    labels.element[ix##I][eStoreK] = &&F_##I##_ElementStoreK;       \
    labels.element[ix##I][eStoreL] = &&F_##I##_ElementStoreL;       \
    labels.element[ix##I][eLoadStore] = &&F_##I##_ElementLoadStore; \
    labels.element[ix##I][eJt] = &&F_##I##_ElementJt;               \
    labels.element[ix##I][eJnt] = &&F_##I##_ElementJnt;
        OMBRIC_INDEX_FORMS(X)
#undef X
        labels.callClear = &&F_CallClear;
        labels.ret = &&F_Return;
        labels.retLocal = &&F_ReturnLocal;
        labels.popsfRet = &&F_PopSFRet;
        labels.popLoadA = &&F_PopLoadA;
        labels.propertyLoad = &&F_PropertyLoad;
        labels.propertyRef = &&F_PropertyRef;
        labels.propertyStorePop = &&F_PropertyStorePop;
        labels.concat = &&F_Concat;
        labels.loadLoad = &&F_LoadLoad;
        labels.loadItoF = &&F_LoadItoF;
        labels.pushTwo = &&F_PushTwo;
        labels.elementToLocal[ixI] = &&F_I_ElementToLocal;
        labels.elementToLocal[ixIAdd] = &&F_IAdd_ElementToLocal;
        labels.elementToLocal[ixISub] = &&F_ISub_ElementToLocal;
        labels.globalMethodCall = &&F_GlobalMethodCall;
        labels.localMethodCall = &&F_LocalMethodCall;
        return;
    }

    current = program;
    const TCell* const cells = form->cells.data();
    const std::int32_t* const starts = form->starts.data();
    const std::uint8_t* const code = program->GetCode();
    const std::int32_t size = program->GetCodeSize();
    TSlot* const base = stackBase;
    TSlot* const top = stackEnd - 1;  // the last slot a push may occupy
    TSlot* sp = stackPointer;
    TSlot* fp = framePointer;
    std::int64_t steps = budget;  // written back around calls
    const TCell* cell;
    std::int32_t operand;
    std::int32_t target;
    std::int32_t finish = size;  // the position the run ends at
    TSlot* slot;

#define NEXT()                \
    do {                      \
        ++cell;               \
        goto * cell->handler; \
    } while (0)
#define OPERAND(x) x = cell->a
#define POSITION() cell->end
// The storage of a global: through the link the cell keeps while it is bound.
#define GLOBAL(index) CellGlobal(*program, cell->value, index)
#define PROPERTY(index) CellProperty(*program, cell->value, index)
#define METHOD(index) CellMethod(*program, cell->value, index)
// Continue at a code position; past the end the run ends, inside an
// instruction it goes on in the byte loop.
#define JUMP(position)                               \
    do {                                             \
        target = (position);                         \
        if (--steps < 0) REFILL(POSITION());         \
        if (target < 0) goto badJump;                \
        if (target >= size) goto done;               \
        const std::int32_t at = starts[target];      \
        if (at < 0) {                                \
            RunCode(program, target, sp, fp, steps); \
            return;                                  \
        }                                            \
        cell = cells + at;                           \
        goto * cell->handler;                        \
    } while (0)
// The jump of a jump instruction: its target cell.
#define BRANCH(position)                          \
    do {                                          \
        if (--steps < 0) REFILL(POSITION());      \
        cell = SlotPtr<const TCell>(cell->value); \
        goto * cell->handler;                     \
    } while (0)
#define RETURN_OUT()        \
    do {                    \
        finish = cell->end; \
        goto done;          \
    } while (0)
#define CHECK_REQUESTED() SERVE_REQUEST(POSITION(), -1)
#define CHECK_NATIVE_RETURN() SERVE_REQUEST(POSITION(), POSITION())
#define DCALL_OPERANDS(typeIndex, count, typeIndices)                            \
    do {                                                                         \
        operand = cell->a;                                                       \
        typeIndex = cell->target;                                                \
        count = SlotInt(cell->value);                                            \
        if (count < 0) ThrowBytecode(": dcall with a negative argument count."); \
        typeIndices = code + cell->end - 4 * count;                              \
    } while (0)

    if (start < 0) goto badJump;
    if (start >= size) goto done;
    if (starts[start] < 0) {
        RunCode(program, start, sp, fp, steps);
        return;
    }
    cell = cells + starts[start];
    goto * cell->handler;

#include "InterpreterOps.inc"

// A fused cell checks first that every instruction of its sequence would
// pass its checks; when one would not, the sequence runs cell by cell.
#define FALLBACK() goto* table[cell->op]
#define F_NEED(n) \
    if (sp - base < (n)) FALLBACK()
#define F_ROOM(n) \
    if (top - sp < (n)) FALLBACK()
// The frame slot of the operand while the top is at s.
#define F_SLOT(var, operandValue, s)                                                                      \
    TSlot* var;                                                                                           \
    do {                                                                                                  \
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(fp) +                                  \
                                  static_cast<std::uintptr_t>(static_cast<std::intptr_t>(operandValue) *  \
                                                              static_cast<std::intptr_t>(sizeof(TSlot))); \
        if (at - reinterpret_cast<std::uintptr_t>(base) >                                                 \
            reinterpret_cast<std::uintptr_t>(s) - reinterpret_cast<std::uintptr_t>(base))                 \
            FALLBACK();                                                                                   \
        var = reinterpret_cast<TSlot*>(at);                                                               \
    } while (0)
// The same, with the test whether it lies outside added to the flag.
#define F_SLOT_OUTSIDE(var, operandValue, s, outside)                                                     \
    TSlot* const var =                                                                                    \
        reinterpret_cast<TSlot*>(reinterpret_cast<std::uintptr_t>(fp) +                                   \
                                 static_cast<std::uintptr_t>(static_cast<std::intptr_t>(operandValue) *   \
                                                             static_cast<std::intptr_t>(sizeof(TSlot)))); \
    outside |= reinterpret_cast<std::uintptr_t>(var) - reinterpret_cast<std::uintptr_t>(base) >           \
               reinterpret_cast<std::uintptr_t>(s) - reinterpret_cast<std::uintptr_t>(base)
// The reference at the slot, not null.
#define F_REF(var, at)               \
    TSlot* var = SlotPtr<TSlot>(at); \
    if (!var) FALLBACK()
#define F_NEXT(n)             \
    do {                      \
        cell += (n);          \
        goto * cell->handler; \
    } while (0)
#define F_BRANCH(jumpCell)                             \
    do {                                               \
        if (--steps < 0) REFILL(cell->end);            \
        cell = SlotPtr<const TCell>((jumpCell).value); \
        goto * cell->handler;                          \
    } while (0)

// The operand forms: their checks, their pushes, where the operands a and b
// and the result then are, the slot below the operands, how the top moves
// and how many instructions the pushes and the operation take.
#define FORM_CHECK_LL         \
    F_SLOT(x, cell[0].a, sp); \
    F_SLOT(y, cell[1].a, sp); \
    F_ROOM(2)
#define FORM_PUSH_LL \
    sp[1] = *x;      \
    sp[2] = *y
#define FORM_CHECK_LK         \
    F_SLOT(x, cell[0].a, sp); \
    F_ROOM(2)
#define FORM_PUSH_LK \
    sp[1] = *x;      \
    sp[2] = cell[1].value
#define FORM_CHECK_SL         \
    F_NEED(1);                \
    F_SLOT(y, cell[0].a, sp); \
    F_ROOM(1)
#define FORM_PUSH_SL sp[1] = *y
#define FORM_CHECK_SK \
    F_NEED(1);        \
    F_ROOM(1)
#define FORM_PUSH_SK sp[1] = cell[0].value
#define FORM_CHECK_SS F_NEED(2)
#define FORM_PUSH_SS static_cast<void>(0)
// Where the form's operands come from, read without going through the stack.
#define FORM_SOURCE_A_LL (*x)
#define FORM_SOURCE_A_LK (*x)
#define FORM_SOURCE_A_SL sp[0]
#define FORM_SOURCE_A_SK sp[0]
#define FORM_SOURCE_A_SS sp[-1]
#define FORM_SOURCE_B_LL (*y)
#define FORM_SOURCE_B_LK cell[1].value
#define FORM_SOURCE_B_SL (*y)
#define FORM_SOURCE_B_SK cell[0].value
#define FORM_SOURCE_B_SS sp[0]
#define FORM_A_LL sp[1]
#define FORM_A_LK sp[1]
#define FORM_A_SL sp[0]
#define FORM_A_SK sp[0]
#define FORM_A_SS sp[-1]
#define FORM_B_LL sp[2]
#define FORM_B_LK sp[2]
#define FORM_B_SL sp[1]
#define FORM_B_SK sp[1]
#define FORM_B_SS sp[0]
#define FORM_BELOW_LL sp[0]
#define FORM_BELOW_LK sp[0]
#define FORM_BELOW_SL sp[-1]
#define FORM_BELOW_SK sp[-1]
#define FORM_BELOW_SS sp[-2]
#define FORM_MOVE_LL 1
#define FORM_MOVE_LK 1
#define FORM_MOVE_SL 0
#define FORM_MOVE_SK 0
#define FORM_MOVE_SS (-1)
#define FORM_LENGTH_LL 3
#define FORM_LENGTH_LK 3
#define FORM_LENGTH_SL 2
#define FORM_LENGTH_SK 2
#define FORM_LENGTH_SS 1
#define FORM_DEPTH_LL 0
#define FORM_DEPTH_LK 0
#define FORM_DEPTH_SL 1
#define FORM_DEPTH_SK 1
#define FORM_DEPTH_SS 2
// The operands of the form read as a and b; the slots they would be pushed
// to are dead after the sequence except where its result goes.
#define FORM_OPERANDS(F, T, read)        \
    const T a = read(FORM_SOURCE_A_##F); \
    const T b = read(FORM_SOURCE_B_##F)

// The operation, its result left on the stack.
#define FUSED_BINARY_FORM(F, N, T, read, write, expr) \
    F_##F##_##N : {                                   \
        FORM_CHECK_##F;                               \
        FORM_OPERANDS(F, T, read);                    \
        FORM_A_##F = write(expr);                     \
        sp += FORM_MOVE_##F;                          \
        F_NEXT(FORM_LENGTH_##F);                      \
    }
// The operation, then rstore and pop: the result goes to the reference below
// the operands.
#define FUSED_BINARY_STORE_FORM(F, N, T, read, write, expr) \
    F_##F##_##N##_store : {                                 \
        FORM_CHECK_##F;                                     \
        F_NEED(FORM_DEPTH_##F + 1);                         \
        F_REF(ref, FORM_BELOW_##F);                         \
        FORM_OPERANDS(F, T, read);                          \
        *ref = write(expr);                                 \
        sp += FORM_MOVE_##F - 2;                            \
        F_NEXT(FORM_LENGTH_##F + 2);                        \
    }
#define FUSED_BINARY(op, N, T, read, write, expr)        \
    FUSED_BINARY_FORM(LL, N, T, read, write, expr)       \
    FUSED_BINARY_FORM(LK, N, T, read, write, expr)       \
    FUSED_BINARY_FORM(SL, N, T, read, write, expr)       \
    FUSED_BINARY_FORM(SK, N, T, read, write, expr)       \
    FUSED_BINARY_STORE_FORM(LL, N, T, read, write, expr) \
    FUSED_BINARY_STORE_FORM(LK, N, T, read, write, expr) \
    FUSED_BINARY_STORE_FORM(SL, N, T, read, write, expr) \
    FUSED_BINARY_STORE_FORM(SK, N, T, read, write, expr) \
    FUSED_BINARY_STORE_FORM(SS, N, T, read, write, expr)
    OMBRIC_BINARIES(FUSED_BINARY)

// The comparison, then jt_pop (jump when true) or jnt_pop (jump when false).
#define FUSED_COMPARE_FORM(F, N, suffix, T, read, condition, when)  \
    F_##F##_##N##suffix : {                                         \
        FORM_CHECK_##F;                                             \
        FORM_OPERANDS(F, T, read);                                  \
        sp += FORM_MOVE_##F - 1;                                    \
        if ((condition) == (when)) F_BRANCH(cell[FORM_LENGTH_##F]); \
        F_NEXT(FORM_LENGTH_##F + 1);                                \
    }
#define FUSED_COMPARE(op, N, T, read, condition)               \
    FUSED_COMPARE_FORM(LL, N, _jt, T, read, condition, true)   \
    FUSED_COMPARE_FORM(LK, N, _jt, T, read, condition, true)   \
    FUSED_COMPARE_FORM(SL, N, _jt, T, read, condition, true)   \
    FUSED_COMPARE_FORM(SK, N, _jt, T, read, condition, true)   \
    FUSED_COMPARE_FORM(SS, N, _jt, T, read, condition, true)   \
    FUSED_COMPARE_FORM(LL, N, _jnt, T, read, condition, false) \
    FUSED_COMPARE_FORM(LK, N, _jnt, T, read, condition, false) \
    FUSED_COMPARE_FORM(SL, N, _jnt, T, read, condition, false) \
    FUSED_COMPARE_FORM(SK, N, _jnt, T, read, condition, false) \
    FUSED_COMPARE_FORM(SS, N, _jnt, T, read, condition, false)
    OMBRIC_COMPARES(FUSED_COMPARE)

// A step at local l (load_ref l, then rinc or the like, or a constant or
// load x and radd or rsub, then pop), then load a, load b or a constant, a
// comparison and jt_pop or jnt_pop: the test of a counted loop.
#define STEP_CHECK_K
#define STEP_CHECK_L F_SLOT_OUTSIDE(x, cell[1].a, sp, outside)
#define STEP_AMOUNT_K SlotInt(cell[0].value)
#define STEP_AMOUNT_L Mul(SlotInt(*x), SlotInt(cell[0].value))
#define STEP_SECOND_CHECK_LL F_SLOT_OUTSIDE(y, cell[step + 1].a, sp, outside)
#define STEP_SECOND_CHECK_LK
#define STEP_SECOND_LL (*y)
#define STEP_SECOND_LK cell[step + 1].value
#define FUSED_STEP_COMPARE_FORM(S, F, N, suffix, T, read, condition, when) \
    F_Step##S##_##N##suffix##_##F : {                                      \
        const std::int32_t step = cell[0].target;                          \
        bool outside = top - sp < 2;                                       \
        F_SLOT_OUTSIDE(l, cell[0].a, sp, outside);                         \
        STEP_CHECK_##S;                                                    \
        F_SLOT_OUTSIDE(u, cell[step].a, sp, outside);                      \
        STEP_SECOND_CHECK_##F;                                             \
        if (outside) FALLBACK();                                           \
        *l = IntSlot(Add(SlotInt(*l), STEP_AMOUNT_##S));                   \
        const T a = read(*u);                                              \
        const T b = read(STEP_SECOND_##F);                                 \
        if ((condition) == (when)) F_BRANCH(cell[step + 3]);               \
        F_NEXT(step + 4);                                                  \
    }
#define FUSED_STEP_COMPARE(op, N, T, read, condition)                  \
    FUSED_STEP_COMPARE_FORM(K, LL, N, _jt, T, read, condition, true)   \
    FUSED_STEP_COMPARE_FORM(K, LK, N, _jt, T, read, condition, true)   \
    FUSED_STEP_COMPARE_FORM(K, LL, N, _jnt, T, read, condition, false) \
    FUSED_STEP_COMPARE_FORM(K, LK, N, _jnt, T, read, condition, false) \
    FUSED_STEP_COMPARE_FORM(L, LL, N, _jt, T, read, condition, true)   \
    FUSED_STEP_COMPARE_FORM(L, LK, N, _jt, T, read, condition, true)   \
    FUSED_STEP_COMPARE_FORM(L, LL, N, _jnt, T, read, condition, false) \
    FUSED_STEP_COMPARE_FORM(L, LK, N, _jnt, T, read, condition, false)
    OMBRIC_COMPARES(FUSED_STEP_COMPARE)

// The reference on the stack where the operand a of the form would be.
#define FUSED_REF_OP_FORM(F, N, T, read, write, expr) \
    F_##F##_##N : {                                   \
        FORM_CHECK_##F;                               \
        F_REF(ref, FORM_A_##F);                       \
        FORM_PUSH_##F;                                \
        const T a = read(*ref);                       \
        const T b = read(FORM_B_##F);                 \
        static_cast<void>(a);                         \
        *ref = write(expr);                           \
        sp += FORM_MOVE_##F - 1;                      \
        F_NEXT(FORM_LENGTH_##F + 1);                  \
    }
// The operation at a reference, then pop: the reference pushed by
// load_ref l with its value by load x (LL) or a constant (LK), or the
// reference on the stack with the value by load (SL), a constant (SK) or
// on the stack (SS).
#define FUSED_REF_OP(op, N, T, read, write, expr)  \
    F_LL_##N : {                                   \
        F_SLOT(l, cell[0].a, sp);                  \
        F_SLOT(x, cell[1].a, sp + 1);              \
        F_ROOM(2);                                 \
        sp[1] = PtrSlot(l);                        \
        sp[2] = *x;                                \
        const T a = read(*l);                      \
        const T b = read(sp[2]);                   \
        static_cast<void>(a);                      \
        *l = write(expr);                          \
        F_NEXT(4);                                 \
    }                                              \
    F_LK_##N : {                                   \
        F_SLOT(l, cell[0].a, sp);                  \
        F_ROOM(2);                                 \
        sp[1] = PtrSlot(l);                        \
        sp[2] = cell[1].value;                     \
        const T a = read(*l);                      \
        const T b = read(sp[2]);                   \
        static_cast<void>(a);                      \
        *l = write(expr);                          \
        F_NEXT(4);                                 \
    }                                              \
    FUSED_REF_OP_FORM(SL, N, T, read, write, expr) \
    FUSED_REF_OP_FORM(SK, N, T, read, write, expr) \
    FUSED_REF_OP_FORM(SS, N, T, read, write, expr)
    OMBRIC_REF_OPS(FUSED_REF_OP)

// load_ref l, a step, pop, and with load u after it; or a step at the
// reference on the stack, pop.
#define FUSED_STEP(op, N, delta, keepOld)       \
    F_LL_##N : {                                \
        F_SLOT(l, cell[0].a, sp);               \
        F_ROOM(1);                              \
        sp[1] = PtrSlot(l);                     \
        const std::int32_t old = SlotInt(*l);   \
        *l = IntSlot(Add(old, delta));          \
        if (keepOld) sp[1] = IntSlot(old);      \
        F_NEXT(3);                              \
    }                                           \
    F_LLL_##N : {                               \
        F_SLOT(l, cell[0].a, sp);               \
        F_SLOT(u, cell[3].a, sp);               \
        F_ROOM(1);                              \
        *l = IntSlot(Add(SlotInt(*l), delta));  \
        *++sp = *u;                             \
        F_NEXT(4);                              \
    }                                           \
    F_SS_##N : {                                \
        F_NEED(1);                              \
        F_REF(ref, sp[0]);                      \
        const std::int32_t old = SlotInt(*ref); \
        *ref = IntSlot(Add(old, delta));        \
        if (keepOld) sp[0] = IntSlot(old);      \
        --sp;                                   \
        F_NEXT(2);                              \
    }
    OMBRIC_STEPS(FUSED_STEP)

// load x, constant, operation, constant, operation on floats; with rstore,
// pop after it the result goes to the reference below.
#define FUSED_FLOAT_CHAIN(op2, N2, f2, op1, N1, f1)                                                \
    F_LKK_##N1##N2 : {                                                                             \
        F_SLOT(x, cell[0].a, sp);                                                                  \
        F_ROOM(2);                                                                                 \
        sp[1] = *x;                                                                                \
        sp[2] = cell[1].value;                                                                     \
        const float first = f1(SlotFloat(sp[1]), SlotFloat(cell[1].value));                        \
        sp[1] = FloatSlot(first);                                                                  \
        sp[2] = cell[3].value;                                                                     \
        sp[1] = FloatSlot(f2(first, SlotFloat(cell[3].value)));                                    \
        ++sp;                                                                                      \
        F_NEXT(5);                                                                                 \
    }                                                                                              \
    F_LKKS_##N1##N2 : {                                                                            \
        F_NEED(1);                                                                                 \
        F_SLOT(x, cell[0].a, sp);                                                                  \
        F_ROOM(2);                                                                                 \
        F_REF(ref, sp[0]);                                                                         \
        sp[1] = *x;                                                                                \
        sp[2] = cell[1].value;                                                                     \
        const float first = f1(SlotFloat(sp[1]), SlotFloat(cell[1].value));                        \
        sp[1] = FloatSlot(first);                                                                  \
        sp[2] = cell[3].value;                                                                     \
        const TSlot result = FloatSlot(f2(first, SlotFloat(cell[3].value)));                       \
        sp[1] = result;                                                                            \
        *ref = result;                                                                             \
        --sp;                                                                                      \
        F_NEXT(7);                                                                                 \
    }                                                                                              \
    F_SS2_##N1##N2 : {                                                                             \
        F_NEED(3);                                                                                 \
        const float first = f1(SlotFloat(sp[-1]), SlotFloat(sp[0]));                               \
        sp[-2] = FloatSlot(f2(SlotFloat(sp[-2]), first));                                          \
        sp -= 2;                                                                                   \
        F_NEXT(2);                                                                                 \
    }                                                                                              \
    F_LLKKS_##N1##N2 : {                                                                           \
        bool outside = top - sp < 3;                                                               \
        F_SLOT_OUTSIDE(l, cell[0].a, sp, outside);                                                 \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                                                 \
        if (outside) FALLBACK();                                                                   \
        *l = FloatSlot(f2(f1(SlotFloat(*x), SlotFloat(cell[2].value)), SlotFloat(cell[4].value))); \
        F_NEXT(8);                                                                                 \
    }
#define FUSED_FLOAT_FIRST(op1, N1, f1, ...) OMBRIC_FLOAT_CHAIN_SECOND(FUSED_FLOAT_CHAIN, op1, N1, f1)
    OMBRIC_FLOAT_CHAIN(FUSED_FLOAT_FIRST, _)

// An element of a global array: gload g, the index, then cload or cload_ref,
// or cload_ref, a value by constant or load, rstore, pop. The index is
// load i (I), or load i, a constant, add or sub (IAdd, ISub); INDEX_LENGTH
// is its instruction count, INDEX_ROOM the pushes it needs at most.
#define INDEX_LENGTH_I 1
#define INDEX_LENGTH_IAdd 3
#define INDEX_LENGTH_ISub 3
#define INDEX_ROOM_I 2
#define INDEX_ROOM_IAdd 3
#define INDEX_ROOM_ISub 3
#define INDEX_VALUE_I SlotRaw(*x)
#define INDEX_VALUE_IAdd IntSlot(Add(SlotInt(*x), SlotInt(cell[2].value)))
#define INDEX_VALUE_ISub IntSlot(Sub(SlotInt(*x), SlotInt(cell[2].value)))
// The element slot of the array and the index.
#define ELEMENT_OPERANDS(I)                                                                                      \
    const auto* link = SlotPtr<const TVarLink>(cell[0].value);                                                   \
    TSlot* const bound = SlotPtr<TSlot>(cell[1].value);                                                          \
    const TSlot* global =                                                                                        \
        bound && link->storage == bound && link->owner ? bound : CellGlobal(*program, cell[0].value, cell[0].a); \
    TSlot* element = ElementSlot(*global, INDEX_VALUE_##I)
// The element's value decides the jump after it.
#define FUSED_ELEMENT_JUMP(I, N, when)                                       \
    F_##I##_Element##N : {                                                   \
        bool outside = top - sp < INDEX_ROOM_##I;                            \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                           \
        if (outside) FALLBACK();                                             \
        ELEMENT_OPERANDS(I);                                                 \
        if ((*element != 0) == (when)) F_BRANCH(cell[INDEX_LENGTH_##I + 2]); \
        F_NEXT(INDEX_LENGTH_##I + 3);                                        \
    }
#define FUSED_ELEMENT(I)                                              \
    F_##I##_Element : {                                               \
        bool outside = top - sp < INDEX_ROOM_##I;                     \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                    \
        if (outside) FALLBACK();                                      \
        ELEMENT_OPERANDS(I);                                          \
        sp[1] = *element;                                             \
        ++sp;                                                         \
        F_NEXT(INDEX_LENGTH_##I + 2);                                 \
    }                                                                 \
    F_##I##_ElementRef : {                                            \
        bool outside = top - sp < INDEX_ROOM_##I;                     \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                    \
        if (outside) FALLBACK();                                      \
        ELEMENT_OPERANDS(I);                                          \
        sp[1] = PtrSlot(element);                                     \
        ++sp;                                                         \
        F_NEXT(INDEX_LENGTH_##I + 2);                                 \
    }                                                                 \
    F_##I##_ElementStoreK : {                                         \
        bool outside = top - sp < INDEX_ROOM_##I;                     \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                    \
        if (outside) FALLBACK();                                      \
        ELEMENT_OPERANDS(I);                                          \
        *element = cell[INDEX_LENGTH_##I + 2].value;                  \
        F_NEXT(INDEX_LENGTH_##I + 5);                                 \
    }                                                                 \
    F_##I##_ElementStoreL : {                                         \
        bool outside = top - sp < INDEX_ROOM_##I;                     \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                    \
        F_SLOT_OUTSIDE(y, cell[INDEX_LENGTH_##I + 2].a, sp, outside); \
        if (outside) FALLBACK();                                      \
        ELEMENT_OPERANDS(I);                                          \
        *element = *y;                                                \
        F_NEXT(INDEX_LENGTH_##I + 5);                                 \
    }                                                                 \
    F_##I##_ElementLoadStore : {                                      \
        F_NEED(1);                                                    \
        F_REF(ref, sp[0]);                                            \
        bool outside = top - sp < INDEX_ROOM_##I;                     \
        F_SLOT_OUTSIDE(x, cell[1].a, sp, outside);                    \
        if (outside) FALLBACK();                                      \
        ELEMENT_OPERANDS(I);                                          \
        *ref = *element;                                              \
        --sp;                                                         \
        F_NEXT(INDEX_LENGTH_##I + 4);                                 \
    }                                                                 \
    FUSED_ELEMENT_JUMP(I, Jt, true)                                   \
    FUSED_ELEMENT_JUMP(I, Jnt, false)
    OMBRIC_INDEX_FORMS(FUSED_ELEMENT)

// zero, store_a, call of a function of this program: the return register
// cleared, the return address pushed and, when the function starts with
// pushsf, its frame made.
F_CallClear : {
    const auto* cached = SlotPtr<const TFuncLink>(cell[0].value);
    std::int32_t at = cell[0].target;
    if (!cached || cached->owner != program || cached->codeOffset != cell[1].a) {
        const TFuncLink& link = program->BoundFunction(cell[2].a);
        if (link.owner != program || link.codeOffset >= size || (at = starts[link.codeOffset]) < 0) FALLBACK();
    }
    if (top - sp < 2 || steps < 1) FALLBACK();
    returnRegister = 0;
    --steps;
    *++sp = IntSlot(cell[2].end);
    cell = cells + at;
    if (cell->op == opPushSF) {
        ++sp;
        *sp = PtrSlot(fp);
        fp = sp - 1;
        ++cell;
    }
    goto * cell->handler;
}
// The value into the return register, then the jump to popsf and ret: the
// caller's frame back and on at the return address.
#define RETURN_TO(result, depth)                                                  \
    do {                                                                          \
        if (sp - base < (depth) || steps < 1) FALLBACK();                         \
        const std::int32_t back = SlotInt(sp[1 - (depth)]);                       \
        std::int32_t at = -1;                                                     \
        if (back >= 0) {                                                          \
            if (steps < 2 || back >= size || (at = starts[back]) < 0) FALLBACK(); \
        }                                                                         \
        returnRegister = (result);                                                \
        fp = SlotPtr<TSlot>(sp[2 - (depth)]);                                     \
        sp -= (depth);                                                            \
        --steps;                                                                  \
        if (back < 0) {                                                           \
            finish = SlotPtr<const TCell>(cell[jump].value)[1].end;               \
            goto done;                                                            \
        }                                                                         \
        --steps;                                                                  \
        cell = cells + at;                                                        \
        goto * cell->handler;                                                     \
    } while (0)
F_Return : {
    constexpr int jump = 1;
    RETURN_TO(sp[0], 3);
}
F_ReturnLocal : {
    constexpr int jump = 2;
    F_SLOT(x, cell[0].a, sp);
    RETURN_TO(*x, 2);
}
#undef RETURN_TO
// popsf, ret.
F_PopSFRet : {
    if (sp - base < 2) FALLBACK();
    const std::int32_t back = SlotInt(sp[-1]);
    std::int32_t at = -1;
    if (back >= 0 && (steps < 1 || back >= size || (at = starts[back]) < 0)) FALLBACK();
    fp = SlotPtr<TSlot>(sp[0]);
    sp -= 2;
    if (back < 0) {
        finish = cell[1].end;
        goto done;
    }
    --steps;
    cell = cells + at;
    goto * cell->handler;
}
// pop or popn n, load_a: the arguments of a call dropped, its result pushed.
F_PopLoadA : {
    const std::int32_t n = SlotInt(cell->value);
    if (n < 0 || sp - base < n || top - (sp - n) < 1) FALLBACK();
    sp -= n;
    *++sp = returnRegister;
    F_NEXT(2);
}
// gload g or load l, then ecall m: a native method of the object in a global
// or a local, called with the arguments below.
#define METHOD_CALL(objectSlot)                                                          \
    do {                                                                                 \
        CObjectInterface* object = ObjectSlot(objectSlot);                               \
        if (!object || top - sp < 1) FALLBACK();                                         \
        const interface_method* method = CellMethod(*program, cell[1].value, cell[1].a); \
        const std::vector<TypePtr>* params = method->GetParamTypes();                    \
        if (!params) FALLBACK();                                                         \
        const auto count = static_cast<std::int32_t>(params->size());                    \
        if (sp - base < count) FALLBACK();                                               \
        ++cell;                                                                          \
        SAVE_AT(cell->end);                                                              \
        method->Invoke(*this, object, &returnRegister, count, sp - count + 1, nullptr);  \
        current = program;                                                               \
        steps = budget;                                                                  \
        SERVE_REQUEST(cell->end, cell->end);                                             \
        sp -= count;                                                                     \
        if (method->GetReturnType() != CTypes::Void) *++sp = returnRegister;             \
        F_NEXT(1);                                                                       \
    } while (0)
F_GlobalMethodCall:
    METHOD_CALL(*CellGlobal(*program, cell[0].value, cell[0].a));
F_LocalMethodCall : {
    F_SLOT(x, cell[0].a, sp);
    METHOD_CALL(*x);
}
#undef METHOD_CALL
// load x, itof.
F_LoadItoF : {
    F_SLOT(x, cell[0].a, sp);
    F_ROOM(1);
    *++sp = FloatSlot(static_cast<float>(SlotInt(*x)));
    F_NEXT(2);
}
// Two constants.
F_PushTwo : {
    F_ROOM(2);
    sp[1] = cell[0].value;
    sp[2] = cell[1].value;
    sp += 2;
    F_NEXT(2);
}
// load x, load y.
F_LoadLoad : {
    F_SLOT(x, cell[0].a, sp);
    F_SLOT(y, cell[1].a, sp + 1);
    F_ROOM(2);
    sp[1] = *x;
    sp[2] = *y;
    sp += 2;
    F_NEXT(2);
}
// gload g, eload p: the property of the object in a global.
F_PropertyLoad : {
    const TSlot* global = CellGlobal(*program, cell[0].value, cell[0].a);
    CObjectInterface* object = ObjectSlot(*global);
    if (!object || top - sp < 1) FALLBACK();
    const interface_property* property = CellProperty(*program, cell[1].value, cell[1].a);
    sp[1] = PropertyGet(*this, property, object);
    ++sp;
    F_NEXT(2);
}
// gload g, eload_ref p: the property reference of the object in a global.
F_PropertyRef : {
    const TSlot* global = CellGlobal(*program, cell[0].value, cell[0].a);
    if (!*global || top - sp < 2) FALLBACK();
    sp[1] = PtrSlot(CellProperty(*program, cell[1].value, cell[1].a));
    sp[2] = *global;
    sp += 2;
    F_NEXT(2);
}
// prstore, popn 2: the property written, its reference dropped.
F_PropertyStorePop : {
    if (sp - base < 3 || !sp[-2]) FALLBACK();
    PropertySet(SlotPtr<const interface_property>(sp[-2]), ObjectSlot(sp[-1]), sp[0]);
    sp -= 3;
    F_NEXT(2);
}
// String pieces joined: the texts copied once into the result. Fewer than
// two pieces that are not null give the one that is (or null), as the single
// string_cat instructions do; any other outcome is a new string.
F_Concat : {
    if (top - sp < 2) FALLBACK();
    const TCell* c = cell;
    TSlot result;
    auto slotOf = [&](std::int32_t offset) -> const TSlot* {
        const std::uintptr_t at =
            reinterpret_cast<std::uintptr_t>(fp) +
            static_cast<std::uintptr_t>(static_cast<std::intptr_t>(offset) * static_cast<std::intptr_t>(sizeof(TSlot)));
        if (at - reinterpret_cast<std::uintptr_t>(base) >
            reinterpret_cast<std::uintptr_t>(sp) - reinterpret_cast<std::uintptr_t>(base))
            return nullptr;
        return reinterpret_cast<const TSlot*>(at);
    };
    if (!JoinPieces(*this, *program, c, cell[0].target, slotOf, result)) FALLBACK();
    *++sp = result;
    cell = c;
    goto * cell->handler;
}

// load_ref l, an element of a global array (as above), cload, rstore, pop:
// the element into the local.
#define FUSED_ELEMENT_TO_LOCAL(I)                     \
    F_##I##_ElementToLocal : {                        \
        bool outside = top - sp < INDEX_ROOM_##I + 1; \
        F_SLOT_OUTSIDE(l, cell[0].a, sp, outside);    \
        F_SLOT_OUTSIDE(x, cell[2].a, sp, outside);    \
        if (outside) FALLBACK();                      \
        ++cell;                                       \
        ELEMENT_OPERANDS(I);                          \
        *l = *element;                                \
        F_NEXT(INDEX_LENGTH_##I + 4);                 \
    }
    OMBRIC_INDEX_FORMS(FUSED_ELEMENT_TO_LOCAL)
#undef FUSED_ELEMENT_TO_LOCAL

C_end:
    goto done;
C_badJump:
    goto badJump;
C_bail:
    RunCode(program, cell->a, sp, fp, steps);
    return;
done:
    SAVE_AT(finish);

#undef FALLBACK
#undef F_NEED
#undef F_ROOM
#undef F_SLOT
#undef F_REF
#undef F_NEXT
#undef F_BRANCH
#undef FUSED_BINARY_FORM
#undef FUSED_BINARY_STORE_FORM
#undef FUSED_BINARY
#undef FUSED_COMPARE_FORM
#undef FUSED_COMPARE
#undef FORM_OPERANDS
#undef FUSED_REF_OP
#undef FUSED_REF_OP_FORM
#undef FUSED_STEP
#undef FUSED_FLOAT_CHAIN
#undef FUSED_FLOAT_FIRST
#undef FUSED_ELEMENT
#undef FUSED_ELEMENT_JUMP
#undef ELEMENT_OPERANDS
#undef STEP_CHECK_K
#undef STEP_CHECK_L
#undef STEP_AMOUNT_K
#undef STEP_AMOUNT_L
#undef STEP_SECOND_LL
#undef STEP_SECOND_LK
#undef STEP_SECOND_CHECK_LL
#undef STEP_SECOND_CHECK_LK
#undef FUSED_STEP_COMPARE_FORM
#undef FUSED_STEP_COMPARE
#undef INDEX_LENGTH_I
#undef INDEX_LENGTH_IAdd
#undef INDEX_LENGTH_ISub
#undef INDEX_ROOM_I
#undef INDEX_ROOM_IAdd
#undef INDEX_ROOM_ISub
#undef INDEX_VALUE_I
#undef INDEX_VALUE_IAdd
#undef INDEX_VALUE_ISub
}

// --- The loop over the frame cells -------------------------------------------------------

namespace {

TFrameLabels gFrameLabels;

// The constant operand of a frame cell: the low 32 bits of the slot.
template <class T>
T ConstantOf(std::int32_t bits);
template <>
inline std::int32_t ConstantOf<std::int32_t>(std::int32_t bits) {
    return bits;
}
template <>
inline float ConstantOf<float>(std::int32_t bits) {
    return std::bit_cast<float>(bits);
}
template <>
inline TSlot ConstantOf<TSlot>(std::int32_t bits) {
    return IntSlot(bits);
}

// The storage of the global of the link in a frame cell.
inline TSlot* FrameGlobal(const CProgram& program, TSlot linkSlot) {
    const auto* link = SlotPtr<const TVarLink>(linkSlot);
    if (link->storage && link->owner) return link->storage;
    return program.BoundVariable(static_cast<std::int32_t>(link - program.GetVariableLink(0)));
}

// Does the method take count parameters and return a value or not (as result says)?
inline bool MethodHasShape(const interface_method* method, std::int32_t count, bool result) {
    const std::vector<TypePtr>* params = method->GetParamTypes();
    return params && static_cast<std::int32_t>(params->size()) == count &&
           (method->GetReturnType() != CTypes::Void) == result;
}

// The bytes from one stack address to another, signed.
inline std::ptrdiff_t Bytes(const TSlot* from, const TSlot* to) {
    return reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from);
}

// Does the frame of a call made at the resume header (at any address) have
// the caller's parameters and stack below it above the bottom slot, and room
// for the caller's deepest stack?
inline bool ResumeFits(const TCell* header, std::uintptr_t frame, const TSlot* base, const TSlot* top) {
    const auto low = reinterpret_cast<std::uintptr_t>(base);
    const auto high = reinterpret_cast<std::uintptr_t>(top);
    return frame >= low && frame <= high + sizeof(TSlot) && frame % sizeof(TSlot) == low % sizeof(TSlot) &&
           static_cast<std::intptr_t>(frame - low) >= header->end &&
           static_cast<std::intptr_t>(high - frame) >= header->target;
}

}  // namespace

// Operations of the frame form with two operands:
// X(opcode, name, operand type, read, write, result)
#define OMBRIC_FRAME_BINARIES(X)                                                    \
    X(opAdd, Add, std::int32_t, SlotInt, IntSlot, Add(a, b))                        \
    X(opSub, Sub, std::int32_t, SlotInt, IntSlot, Sub(a, b))                        \
    X(opMul, Mul, std::int32_t, SlotInt, IntSlot, Mul(a, b))                        \
    X(opDiv, Div, std::int32_t, SlotInt, IntSlot, Div(a, b))                        \
    X(opMod, Mod, std::int32_t, SlotInt, IntSlot, Mod(a, b))                        \
    X(opPow, Pow, std::int32_t, SlotInt, IntSlot, Pow(a, b))                        \
    X(opOr, Or, std::int32_t, SlotInt, IntSlot, a | b)                              \
    X(opXor, Xor, std::int32_t, SlotInt, IntSlot, a ^ b)                            \
    X(opAnd, And, std::int32_t, SlotInt, IntSlot, a& b)                             \
    X(opShl, Shl, std::int32_t, SlotInt, IntSlot, Shl(a, b))                        \
    X(opShr, Shr, std::int32_t, SlotInt, IntSlot, Shr(a, b))                        \
    X(opLt, Lt, std::int32_t, SlotInt, IntSlot, a < b ? 1 : 0)                      \
    X(opGt, Gt, std::int32_t, SlotInt, IntSlot, a > b ? 1 : 0)                      \
    X(opLeq, Leq, std::int32_t, SlotInt, IntSlot, a <= b ? 1 : 0)                   \
    X(opGeq, Geq, std::int32_t, SlotInt, IntSlot, a >= b ? 1 : 0)                   \
    X(opEq, Eq, TSlot, SlotRaw, IntSlot, a == b ? 1 : 0)                            \
    X(opNeq, Neq, TSlot, SlotRaw, IntSlot, a != b ? 1 : 0)                          \
    X(opFAdd, FAdd, float, SlotFloat, FloatSlot, a + b)                             \
    X(opFSub, FSub, float, SlotFloat, FloatSlot, a - b)                             \
    X(opFMul, FMul, float, SlotFloat, FloatSlot, a* b)                              \
    X(opFDiv, FDiv, float, SlotFloat, FloatSlot, a / b)                             \
    X(opFMod, FMod, float, SlotFloat, FloatSlot, std::fmod(a, b))                   \
    X(opFPow, FPow, float, SlotFloat, FloatSlot,                                    \
      static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)))) \
    X(opFLt, FLt, float, SlotFloat, IntSlot, a < b ? 1 : 0)                         \
    X(opFGt, FGt, float, SlotFloat, IntSlot, a > b ? 1 : 0)                         \
    X(opFLeq, FLeq, float, SlotFloat, IntSlot, a <= b ? 1 : 0)                      \
    X(opFGeq, FGeq, float, SlotFloat, IntSlot, a >= b ? 1 : 0)                      \
    X(opFEq, FEq, float, SlotFloat, IntSlot, a == b ? 1 : 0)                        \
    X(opFNeq, FNeq, float, SlotFloat, IntSlot, a != b ? 1 : 0)
// With one operand: X(opcode, name, result from the slot v)
#define OMBRIC_FRAME_UNARIES(X)                                \
    X(opItoF, ItoF, FloatSlot(static_cast<float>(SlotInt(v)))) \
    X(opFtoI, FtoI, IntSlot(FloatToInt(SlotFloat(v))))         \
    X(opItoB, ItoB, IntSlot(v != 0 ? 1 : 0))                   \
    X(opFtoB, FtoB, IntSlot(SlotFloat(v) != 0.0f ? 1 : 0))     \
    X(opNeg, Neg, IntSlot(Sub(0, SlotInt(v))))                 \
    X(opLogNot, LogNot, IntSlot(v == 0 ? 1 : 0))               \
    X(opFNeg, FNeg, FloatSlot(-SlotFloat(v)))

namespace {

// The code position of the function a frame cell belongs to: the start its
// entry cell holds, found back from the cell (for the budget's refill).
__attribute__((noinline, cold)) std::int32_t FrameFunctionStart(const TCellCode& form, const TCell* cell) {
    const TCell* const first = form.frames.data();
    for (; cell > first; --cell)
        if (!cell->handler && cell->op == kFrameEntry) return cell->end;
    return first->end;
}

}  // namespace

OMBRIC_ONE_COPY void CVirtualMachine::RunFrames(CProgram* program, const TCellCode* form, const TCell* entry) {
    static const void* const table[] = OMBRIC_OP_TABLE;
    static_assert(std::size(table) == 256, "one handler for each opcode byte");

    if (!program) {
        TFrameLabels& labels = gFrameLabels;
        for (int i = 0; i < 256; ++i) labels.plain[i] = table[i];
        labels.sync = &&R_Sync;
        labels.move = &&R_Move;
        labels.moveK = &&R_MoveK;
        labels.moveRef = &&R_MoveRef;
#define X(op, N, ...)                      \
    labels.binary[rSS][op] = &&R_##N##_SS; \
    labels.binary[rSK][op] = &&R_##N##_SK; \
    labels.binary[rKS][op] = &&R_##N##_KS;
        OMBRIC_FRAME_BINARIES(X)
#undef X
#define X(op, N, ...) labels.unary[op] = &&R_##N;
        OMBRIC_FRAME_UNARIES(X)
#undef X
#define X(op, N, ...)                                            \
    labels.compareJump[0][0][op] = &&R_##N##_jt_S;               \
    labels.compareJump[0][1][op] = &&R_##N##_jt_K;               \
    labels.compareJump[1][0][op] = &&R_##N##_jnt_S;              \
    labels.compareJump[1][1][op] = &&R_##N##_jnt_K;              \
    labels.stepCompareJump[0][0][0][op] = &&R_StepK_##N##_jt_S;  \
    labels.stepCompareJump[0][0][1][op] = &&R_StepK_##N##_jt_K;  \
    labels.stepCompareJump[0][1][0][op] = &&R_StepK_##N##_jnt_S; \
    labels.stepCompareJump[0][1][1][op] = &&R_StepK_##N##_jnt_K; \
    labels.stepCompareJump[1][0][0][op] = &&R_StepS_##N##_jt_S;  \
    labels.stepCompareJump[1][0][1][op] = &&R_StepS_##N##_jt_K;  \
    labels.stepCompareJump[1][1][0][op] = &&R_StepS_##N##_jnt_S; \
    labels.stepCompareJump[1][1][1][op] = &&R_StepS_##N##_jnt_K;
        OMBRIC_COMPARES(X)
#undef X
#define X(op, N, ...)                               \
    labels.compareJumpPlus[0][op] = &&R_##N##_jt_P; \
    labels.compareJumpPlus[1][op] = &&R_##N##_jnt_P;
        OMBRIC_INT_COMPARES(X)
#undef X
        labels.sumAnd[0] = &&R_SumAdd;
        labels.sumAnd[1] = &&R_SumSub;
        labels.truthJump[0] = &&R_TruthJt;
        labels.truthJump[1] = &&R_TruthJnt;
        labels.jump = &&R_Jump;
        labels.end = &&R_End;
        labels.storeA = &&R_StoreA;
        labels.storeAK = &&R_StoreAK;
        labels.loadA = &&R_LoadA;
        labels.globalLoad = &&R_GlobalLoad;
        labels.globalRef = &&R_GlobalRef;
        labels.globalStore = &&R_GlobalStore;
        labels.globalStoreK = &&R_GlobalStoreK;
        labels.element[0][elLoad] = &&R_ElementG_Load;
        labels.element[0][elRef] = &&R_ElementG_Ref;
        labels.element[0][elStore] = &&R_ElementG_Store;
        labels.element[0][elStoreK] = &&R_ElementG_StoreK;
        labels.element[1][elLoad] = &&R_ElementS_Load;
        labels.element[1][elRef] = &&R_ElementS_Ref;
        labels.element[1][elStore] = &&R_ElementS_Store;
        labels.element[1][elStoreK] = &&R_ElementS_StoreK;
        labels.call[0] = &&R_Call;
        labels.call[1] = &&R_CallClear;
        labels.callPlain[0] = &&R_CallPlain;
        labels.callPlain[1] = &&R_CallPlainClear;
        labels.resume = &&R_Resume;
        labels.ret[0][0] = &&R_Return;
        labels.ret[0][1] = &&R_ReturnSlot;
        labels.ret[0][2] = &&R_ReturnConstant;
        labels.ret[1][0] = &&R_JumpReturn;
        labels.ret[1][1] = &&R_JumpReturnSlot;
        labels.ret[1][2] = &&R_JumpReturnConstant;
        labels.concat = &&R_Concat;
#define X_SECOND(op2, N2, f2, op1, N1)                                  \
    labels.floatChain[op1 - opFAdd][op2 - opFAdd] = &&R_Chain_##N1##N2; \
    labels.convertedChain[op1 - opFAdd][op2 - opFAdd] = &&R_ChainI_##N1##N2;
#define X(op1, N1, ...) OMBRIC_FLOAT_CHAIN_SECOND(X_SECOND, op1, N1)
        OMBRIC_FLOAT_CHAIN(X, _)
#undef X
#undef X_SECOND
#define X(op, N, ...)                                  \
    labels.converted[rIS][op - opFAdd] = &&R_##N##_IS; \
    labels.converted[rIK][op - opFAdd] = &&R_##N##_IK; \
    labels.converted[rSI][op - opFAdd] = &&R_##N##_SI; \
    labels.converted[rKI][op - opFAdd] = &&R_##N##_KI;
        OMBRIC_FLOAT_CHAIN(X, _)
#undef X
        labels.methodCall[0] = &&R_MethodCallS;
        labels.methodCall[1] = &&R_MethodCallG;
        labels.refLoad = &&R_RefLoad;
        labels.refStore = &&R_RefStore;
        labels.refStoreK = &&R_RefStoreK;
        labels.propertyLoad[0] = &&R_PropertyLoadS;
        labels.propertyLoad[1] = &&R_PropertyLoadG;
        labels.propertyRef[0] = &&R_PropertyRefS;
        labels.propertyRef[1] = &&R_PropertyRefG;
        labels.propertyStore[0] = &&R_PropertyStore;
        labels.propertyStore[1] = &&R_PropertyStoreK;
        return;
    }

    current = program;
    TSlot* const base = stackBase;
    TSlot* const top = stackEnd - 1;  // the last slot a push may occupy
    TSlot* sp = stackPointer;         // up to date before the plain cells only
    TSlot* fp = framePointer;
    std::int64_t steps = budget;  // written back around calls
    const TCell* cell = entry;
    std::int32_t operand;
    std::int32_t target;
    std::int32_t finish;  // the position the run ends at
    TSlot* slot;

// The budget is used up: the host's refill, asked with the running function's
// start, or the budget error.
#define R_REFILL() (steps = RefillBudget(program, FrameFunctionStart(*form, cell)))

// The plain cells: as in the loop over the cells. A jump to a computed
// position goes on in that loop.
#define NEXT()                \
    do {                      \
        ++cell;               \
        goto * cell->handler; \
    } while (0)
#define OPERAND(x) x = cell->a
#define POSITION() cell->end
#define GLOBAL(index) CellGlobal(*program, cell->value, index)
#define PROPERTY(index) CellProperty(*program, cell->value, index)
#define METHOD(index) CellMethod(*program, cell->value, index)
#define JUMP(position)                   \
    do {                                 \
        target = (position);             \
        if (--steps < 0) R_REFILL();     \
        if (target < 0) goto badJump;    \
        SAVE_AT(target);                 \
        RunCells(program, form, target); \
        return;                          \
    } while (0)
#define BRANCH(position)                          \
    do {                                          \
        if (--steps < 0) R_REFILL();              \
        cell = SlotPtr<const TCell>(cell->value); \
        goto * cell->handler;                     \
    } while (0)
#define RETURN_OUT()        \
    do {                    \
        finish = cell->end; \
        goto done;          \
    } while (0)
// A check the host asked for, made as R_REFILL makes the budget's.
#define R_SERVE_REQUEST(site)                                                                   \
    do {                                                                                        \
        if (checkRequested.load(std::memory_order_relaxed))                                     \
            steps = ServeCheckRequest(program, FrameFunctionStart(*form, cell), steps, (site)); \
    } while (0)
#define CHECK_REQUESTED() R_SERVE_REQUEST(-1)
#define CHECK_NATIVE_RETURN() R_SERVE_REQUEST(POSITION())
#define DCALL_OPERANDS(typeIndex, count, typeIndices)                            \
    do {                                                                         \
        operand = cell->a;                                                       \
        typeIndex = cell->target;                                                \
        count = SlotInt(cell->value);                                            \
        if (count < 0) ThrowBytecode(": dcall with a negative argument count."); \
        typeIndices = program->GetCode() + cell->end - 4 * count;                \
    } while (0)

    // The function's entry: pushsf, when the frame has room for its stack
    // (the stack pointer of the machine is always inside the stack).
    if (Bytes(base, sp) < cell->a || Bytes(sp, top) < cell->target) {
        RunCells(program, form, cell->end);
        return;
    }
    sp[1] = PtrSlot(fp);
    fp = sp;
    ++cell;
    goto * cell->handler;

#include "InterpreterOps.inc"

// The frame cells. Slots are offsets from the frame pointer.
#define R_SLOT(offset) fp[static_cast<std::ptrdiff_t>(offset)]
#define R_NEXT(n)             \
    do {                      \
        cell += (n);          \
        goto * cell->handler; \
    } while (0)
#define R_JUMP()                                  \
    do {                                          \
        if (--steps < 0) R_REFILL();              \
        cell = SlotPtr<const TCell>(cell->value); \
        goto * cell->handler;                     \
    } while (0)
// On in the loop over the cells at the position, the stack at sp.
#define R_LEAVE(position)                  \
    do {                                   \
        SAVE_AT(position);                 \
        RunCells(program, form, position); \
        return;                            \
    } while (0)

R_Sync:
    sp = fp + cell->a;
    R_NEXT(1);
R_Move:
    R_SLOT(cell->a) = R_SLOT(cell->target);
    R_NEXT(1);
R_MoveK:
    R_SLOT(cell->a) = cell->value;
    R_NEXT(1);
R_MoveRef:
    R_SLOT(cell->a) = PtrSlot(&R_SLOT(cell->target));
    R_NEXT(1);

#define FRAME_BINARY(op, N, T, read, write, expr) \
    R_##N##_SS : {                                \
        const T a = read(R_SLOT(cell->target));   \
        const T b = read(R_SLOT(cell->end));      \
        R_SLOT(cell->a) = write(expr);            \
        R_NEXT(1);                                \
    }                                             \
    R_##N##_SK : {                                \
        const T a = read(R_SLOT(cell->target));   \
        const T b = ConstantOf<T>(cell->end);     \
        R_SLOT(cell->a) = write(expr);            \
        R_NEXT(1);                                \
    }                                             \
    R_##N##_KS : {                                \
        const T a = ConstantOf<T>(cell->target);  \
        const T b = read(R_SLOT(cell->end));      \
        R_SLOT(cell->a) = write(expr);            \
        R_NEXT(1);                                \
    }
    OMBRIC_FRAME_BINARIES(FRAME_BINARY)
#undef FRAME_BINARY

#define FRAME_UNARY(op, N, expr)              \
    R_##N : {                                 \
        const TSlot v = R_SLOT(cell->target); \
        R_SLOT(cell->a) = expr;               \
        R_NEXT(1);                            \
    }
    OMBRIC_FRAME_UNARIES(FRAME_UNARY)
#undef FRAME_UNARY

// Comparisons that decide a jump: with a slot or a constant second, and
// after a step of the first (by a constant or a slot).
#define FRAME_SECOND_S(T, read) read(R_SLOT(cell->end))
#define FRAME_SECOND_K(T, read) ConstantOf<T>(cell->end)
#define FRAME_STEP_K cell->target
#define FRAME_STEP_S SlotInt(R_SLOT(cell->target))
#define FRAME_COMPARE_JUMP(N, suffix, F, T, read, condition, when) \
    R_##N##suffix##_##F : {                                        \
        const T a = read(R_SLOT(cell->target));                    \
        const T b = FRAME_SECOND_##F(T, read);                     \
        if ((condition) == (when)) R_JUMP();                       \
        R_NEXT(1);                                                 \
    }
#define FRAME_STEP_COMPARE_JUMP(S, N, suffix, F, T, read, condition, when) \
    R_Step##S##_##N##suffix##_##F : {                                      \
        TSlot* const l = &R_SLOT(cell->a);                                 \
        *l = IntSlot(Add(SlotInt(*l), FRAME_STEP_##S));                    \
        const T a = read(*l);                                              \
        const T b = FRAME_SECOND_##F(T, read);                             \
        if ((condition) == (when)) R_JUMP();                               \
        R_NEXT(cell->op);                                                  \
    }
#define FRAME_COMPARE(op, N, T, read, condition)                      \
    FRAME_COMPARE_JUMP(N, _jt, S, T, read, condition, true)           \
    FRAME_COMPARE_JUMP(N, _jt, K, T, read, condition, true)           \
    FRAME_COMPARE_JUMP(N, _jnt, S, T, read, condition, false)         \
    FRAME_COMPARE_JUMP(N, _jnt, K, T, read, condition, false)         \
    FRAME_STEP_COMPARE_JUMP(K, N, _jt, S, T, read, condition, true)   \
    FRAME_STEP_COMPARE_JUMP(K, N, _jt, K, T, read, condition, true)   \
    FRAME_STEP_COMPARE_JUMP(K, N, _jnt, S, T, read, condition, false) \
    FRAME_STEP_COMPARE_JUMP(K, N, _jnt, K, T, read, condition, false) \
    FRAME_STEP_COMPARE_JUMP(S, N, _jt, S, T, read, condition, true)   \
    FRAME_STEP_COMPARE_JUMP(S, N, _jt, K, T, read, condition, true)   \
    FRAME_STEP_COMPARE_JUMP(S, N, _jnt, S, T, read, condition, false) \
    FRAME_STEP_COMPARE_JUMP(S, N, _jnt, K, T, read, condition, false)
    OMBRIC_COMPARES(FRAME_COMPARE)
#undef FRAME_COMPARE
#undef FRAME_STEP_COMPARE_JUMP
#undef FRAME_COMPARE_JUMP
#undef FRAME_STEP_K
#undef FRAME_STEP_S
#undef FRAME_SECOND_S
#undef FRAME_SECOND_K

// Comparisons of ints with a bound of a slot plus a constant.
#define FRAME_COMPARE_PLUS(op, N, T, read, condition)                        \
    R_##N##_jt_P : {                                                         \
        const T a = read(R_SLOT(cell->target));                              \
        const T b = read(IntSlot(Add(SlotInt(R_SLOT(cell->end)), cell->a))); \
        if (condition) R_JUMP();                                             \
        R_NEXT(1);                                                           \
    }                                                                        \
    R_##N##_jnt_P : {                                                        \
        const T a = read(R_SLOT(cell->target));                              \
        const T b = read(IntSlot(Add(SlotInt(R_SLOT(cell->end)), cell->a))); \
        if (!(condition)) R_JUMP();                                          \
        R_NEXT(1);                                                           \
    }
    OMBRIC_INT_COMPARES(FRAME_COMPARE_PLUS)
#undef FRAME_COMPARE_PLUS
R_SumAdd:
    R_SLOT(cell->a) =
        IntSlot(Add(Add(SlotInt(R_SLOT(cell->target)), SlotInt(cell->value)), SlotInt(R_SLOT(cell->end))));
    R_NEXT(1);
R_SumSub:
    R_SLOT(cell->a) =
        IntSlot(Sub(Add(SlotInt(R_SLOT(cell->target)), SlotInt(cell->value)), SlotInt(R_SLOT(cell->end))));
    R_NEXT(1);

R_TruthJt:
    if (R_SLOT(cell->target) != 0) R_JUMP();
    R_NEXT(1);
R_TruthJnt:
    if (R_SLOT(cell->target) == 0) R_JUMP();
    R_NEXT(1);
R_Jump:
    R_JUMP();
R_End:
    sp = fp + cell->a;
    finish = program->GetCodeSize();
    goto done;

R_StoreA:
    returnRegister = R_SLOT(cell->target);
    R_NEXT(1);
R_StoreAK:
    returnRegister = cell->value;
    R_NEXT(1);
R_LoadA:
    R_SLOT(cell->a) = returnRegister;
    R_NEXT(1);

R_GlobalLoad:
    R_SLOT(cell->a) = *FrameGlobal(*program, cell->value);
    R_NEXT(1);
R_GlobalRef:
    R_SLOT(cell->a) = PtrSlot(FrameGlobal(*program, cell->value));
    R_NEXT(1);
R_GlobalStore:
    *FrameGlobal(*program, cell->value) = R_SLOT(cell->target);
    R_NEXT(1);
R_GlobalStoreK : {
    TSlot value;
    std::memcpy(&value, &cell->target, sizeof value);
    *FrameGlobal(*program, cell->value) = value;
    R_NEXT(1);
}

// Elements: the array in a global (G) or a slot (S), at the index slot plus a constant.
#define FRAME_ELEMENT(G, array, cells)                                                                            \
    R_Element##G##_Load : R_SLOT(cell->a) =                                                                       \
                              *ElementSlot(array, IntSlot(Add(SlotInt(R_SLOT(cell->target)), cell->end)));        \
    R_NEXT(cells);                                                                                                \
    R_Element##G##_Ref : R_SLOT(cell->a) =                                                                        \
                             PtrSlot(ElementSlot(array, IntSlot(Add(SlotInt(R_SLOT(cell->target)), cell->end)))); \
    R_NEXT(cells);                                                                                                \
    R_Element##G##_Store : *ElementSlot(array, IntSlot(Add(SlotInt(R_SLOT(cell->target)), cell->end))) =          \
                               R_SLOT(cell->a);                                                                   \
    R_NEXT(cells);                                                                                                \
    R_Element##G##_StoreK : *ElementSlot(array, IntSlot(Add(SlotInt(R_SLOT(cell->target)), cell->end))) =         \
                                IntSlot(cell->a);                                                                 \
    R_NEXT(cells);
    FRAME_ELEMENT(G, *FrameGlobal(*program, cell->value), 1)
    FRAME_ELEMENT(S, R_SLOT(SlotInt(cell->value)), 1)
#undef FRAME_ELEMENT

// A call of a function of this program: the return address and the frame
// made as call and pushsf make them, when the link still leads to the
// function and its frame has room; else the call instruction runs.
#define FRAME_CALL(clear, plain)                                                                           \
    do {                                                                                                   \
        const TCell* const callee = SlotPtr<const TCell>(cell->value);                                     \
        const auto* link = SlotPtr<const TFuncLink>(cell[1].value);                                        \
        TSlot* const frame = fp + cell->target + 1;                                                        \
        if (link->owner != program || link->codeOffset != callee->end || Bytes(base, frame) < callee->a || \
            Bytes(frame, top) < callee->target)                                                            \
            goto plain;                                                                                    \
        if (--steps < 0) R_REFILL();                                                                       \
        if (clear) returnRegister = 0;                                                                     \
        frame[0] = IntSlot(cell->end);                                                                     \
        frame[1] = PtrSlot(fp);                                                                            \
        fp = frame;                                                                                        \
        cell = callee + 1;                                                                                 \
        goto * cell->handler;                                                                              \
    } while (0)
R_Call:
    FRAME_CALL(false, R_CallPlain);
R_CallClear:
    FRAME_CALL(true, R_CallPlainClear);
#undef FRAME_CALL
R_CallPlainClear:
    returnRegister = 0;
    goto R_CallPlain;
R_CallPlain:
    sp = fp + cell->target;
    goto L_opCall;
// After a call that ran as the instruction (of another program): on when
// the stack is as the call left it.
R_Resume:
    if (sp != fp + cell->a || !ResumeFits(cell, reinterpret_cast<std::uintptr_t>(sp + 1), base, top))
        R_LEAVE(cell[-1].end);
    R_NEXT(1);

// popsf, ret: back in a caller of the frame form when the return address
// leads to the resume header of a call whose stack ends below this frame
// (and the caller's frame has room); else on in the loop over the cells at
// the return address. A jmp before counts against the budget with the ret.
#define FRAME_RETURN(afterJump, value)                                                          \
    do {                                                                                        \
        value;                                                                                  \
        TSlot* const frame = fp;                                                                \
        const std::int32_t back = SlotInt(frame[0]);                                            \
        fp = SlotPtr<TSlot>(frame[1]);                                                          \
        sp = frame - 1;                                                                         \
        const std::vector<std::int32_t>& starts = form->frameStarts;                            \
        if (static_cast<std::uint32_t>(back) < starts.size()) {                                 \
            steps -= (afterJump) + 1;                                                           \
            if (steps < 0) R_REFILL();                                                          \
            const std::int32_t at = starts[static_cast<std::uint32_t>(back)];                   \
            if (at >= 0) {                                                                      \
                const TCell* const resume = form->frames.data() + at;                           \
                if (reinterpret_cast<std::uintptr_t>(fp) + sizeof(TSlot) * (resume->a + 1) ==   \
                        reinterpret_cast<std::uintptr_t>(frame) &&                              \
                    Bytes(base, frame) >= resume->end && Bytes(frame, top) >= resume->target) { \
                    cell = resume + 1;                                                          \
                    goto * cell->handler;                                                       \
                }                                                                               \
            }                                                                                   \
            R_LEAVE(back);                                                                      \
        }                                                                                       \
        if ((afterJump) && --steps < 0) R_REFILL();                                             \
        finish = cell->a;                                                                       \
        if (back >= 0) {                                                                        \
            if (--steps < 0) R_REFILL();                                                        \
            finish = program->GetCodeSize();                                                    \
        }                                                                                       \
        goto done;                                                                              \
    } while (0)
R_Return:
    FRAME_RETURN(false, static_cast<void>(0));
R_ReturnSlot:
    FRAME_RETURN(false, returnRegister = R_SLOT(cell->target));
R_ReturnConstant:
    FRAME_RETURN(false, returnRegister = cell->value);
R_JumpReturn:
    FRAME_RETURN(true, static_cast<void>(0));
R_JumpReturnSlot:
    FRAME_RETURN(true, returnRegister = R_SLOT(cell->target));
R_JumpReturnConstant:
    FRAME_RETURN(true, returnRegister = cell->value);
#undef FRAME_RETURN

// ecall of a method of the object in a slot (S) or a global (G), read first
// as load or gload reads it before ecall, when the method is the one the
// cells were made for or has its parameters and result; else the
// instruction runs in the loop over the cells.
#define FRAME_METHOD_CALL(G, object)                                                    \
    R_MethodCall##G : {                                                                 \
        const TSlot objectSlot = object;                                                \
        const interface_method* method = CellMethod(*program, cell->value, cell->a);    \
        const std::int32_t count = cell->op & 127;                                      \
        if (method != SlotPtr<const interface_method>(cell[2].value) &&                 \
            !MethodHasShape(method, count, (cell->op & 128) != 0)) {                    \
            R_SLOT(cell->target) = objectSlot;                                          \
            sp = fp + cell->target;                                                     \
            R_LEAVE(cell->end - 5);                                                     \
        }                                                                               \
        CObjectInterface* const target = ObjectSlot(objectSlot);                        \
        if (!target) ThrowNullReceiver(*program, cell->a, cell->end - 5);               \
        sp = fp + cell->target - 1;                                                     \
        SAVE_AT(cell->end);                                                             \
        method->Invoke(*this, target, &returnRegister, count, sp - count + 1, nullptr); \
        current = program;                                                              \
        steps = budget;                                                                 \
        R_SERVE_REQUEST(cell->end);                                                     \
        if (cell->op & 128) R_SLOT(cell->target - count) = returnRegister;              \
        R_NEXT(3);                                                                      \
    }
    FRAME_METHOD_CALL(S, R_SLOT(cell[1].a))
    FRAME_METHOD_CALL(G, *FrameGlobal(*program, cell[1].value))
#undef FRAME_METHOD_CALL

// Through a reference in a slot.
R_RefLoad : {
    const TSlot* const ref = SlotPtr<const TSlot>(R_SLOT(cell->target));
    if (!ref) goto nullReference;
    R_SLOT(cell->a) = *ref;
    R_NEXT(1);
}
R_RefStore : {
    TSlot* const ref = SlotPtr<TSlot>(R_SLOT(cell->a));
    if (!ref) goto nullReference;
    *ref = R_SLOT(cell->target);
    R_NEXT(1);
}
R_RefStoreK : {
    TSlot* const ref = SlotPtr<TSlot>(R_SLOT(cell->a));
    if (!ref) goto nullReference;
    *ref = cell->value;
    R_NEXT(1);
}

// Two float operations with constants.
#define FRAME_FLOAT_CHAIN(op2, N2, f2, op1, N1, f1)                                            \
    R_Chain_##N1##N2 : {                                                                       \
        const float first = f1(SlotFloat(R_SLOT(cell->target)), ConstantOf<float>(cell->end)); \
        R_SLOT(cell->a) = FloatSlot(f2(first, ConstantOf<float>(SlotInt(cell->value))));       \
        R_NEXT(1);                                                                             \
    }
#define FRAME_FLOAT_FIRST(op1, N1, f1, ...) OMBRIC_FLOAT_CHAIN_SECOND(FRAME_FLOAT_CHAIN, op1, N1, f1)
    OMBRIC_FLOAT_CHAIN(FRAME_FLOAT_FIRST, _)
#undef FRAME_FLOAT_FIRST
#undef FRAME_FLOAT_CHAIN

// Float operations with an int slot converted (float(i) * h and the like),
// alone and as the first of a chain.
#define R_CONVERTED(offset) static_cast<float>(SlotInt(R_SLOT(offset)))
#define FRAME_CONVERTED(op, N, f, ...)                                                                    \
    R_##N##_IS : R_SLOT(cell->a) = FloatSlot(f(R_CONVERTED(cell->target), SlotFloat(R_SLOT(cell->end)))); \
    R_NEXT(1);                                                                                            \
    R_##N##_IK : R_SLOT(cell->a) = FloatSlot(f(R_CONVERTED(cell->target), ConstantOf<float>(cell->end))); \
    R_NEXT(1);                                                                                            \
    R_##N##_SI : R_SLOT(cell->a) = FloatSlot(f(SlotFloat(R_SLOT(cell->target)), R_CONVERTED(cell->end))); \
    R_NEXT(1);                                                                                            \
    R_##N##_KI : R_SLOT(cell->a) = FloatSlot(f(ConstantOf<float>(cell->target), R_CONVERTED(cell->end))); \
    R_NEXT(1);
    OMBRIC_FLOAT_CHAIN(FRAME_CONVERTED, _)
#undef FRAME_CONVERTED
#define FRAME_CONVERTED_CHAIN(op2, N2, f2, op1, N1, f1)                                  \
    R_ChainI_##N1##N2 : {                                                                \
        const float first = f1(R_CONVERTED(cell->target), ConstantOf<float>(cell->end)); \
        R_SLOT(cell->a) = FloatSlot(f2(first, ConstantOf<float>(SlotInt(cell->value)))); \
        R_NEXT(1);                                                                       \
    }
#define FRAME_CONVERTED_FIRST(op1, N1, f1, ...) OMBRIC_FLOAT_CHAIN_SECOND(FRAME_CONVERTED_CHAIN, op1, N1, f1)
    OMBRIC_FLOAT_CHAIN(FRAME_CONVERTED_FIRST, _)
#undef FRAME_CONVERTED_FIRST
#undef FRAME_CONVERTED_CHAIN
#undef R_CONVERTED

// Properties of the object in a slot (S) or a global (G, its link in the
// next cell); the global is read first, as gload reads it before eload.
#define FRAME_PROPERTY(G, object, cells)                                                                      \
    R_PropertyLoad##G : {                                                                                     \
        const TSlot objectSlot = object;                                                                      \
        const interface_property* property = CellProperty(*program, cell->value, cell->end);                  \
        CObjectInterface* target = ObjectSlot(objectSlot);                                                    \
        if (!target) ThrowNullPropertyLink(*program, cell->end, "Trying to read property % of NULL object."); \
        R_SLOT(cell->a) = PropertyGet(*this, property, target);                                               \
        R_NEXT(cells);                                                                                        \
    }                                                                                                         \
    R_PropertyRef##G : {                                                                                      \
        const TSlot objectSlot = object;                                                                      \
        const interface_property* property = CellProperty(*program, cell->value, cell->end);                  \
        if (!objectSlot)                                                                                      \
            ThrowNullPropertyLink(*program, cell->end, "Trying to reference property % of a NULL object.");   \
        R_SLOT(cell->a) = PtrSlot(property);                                                                  \
        R_SLOT(cell->a + 1) = objectSlot;                                                                     \
        R_NEXT(cells);                                                                                        \
    }
    FRAME_PROPERTY(S, R_SLOT(cell->target), 1)
    FRAME_PROPERTY(G, *FrameGlobal(*program, cell[1].value), 2)
#undef FRAME_PROPERTY
#define FRAME_PROPERTY_STORE(value)                                                \
    do {                                                                           \
        const auto* property = SlotPtr<const interface_property>(R_SLOT(cell->a)); \
        if (!property) goto nullReference;                                         \
        PropertySet(property, ObjectSlot(R_SLOT(cell->a + 1)), value);             \
        R_NEXT(1);                                                                 \
    } while (0)
R_PropertyStore:
    FRAME_PROPERTY_STORE(R_SLOT(cell->target));
R_PropertyStoreK:
    FRAME_PROPERTY_STORE(cell->value);
#undef FRAME_PROPERTY_STORE

// String pieces joined; when they cannot be, the sync cell and the plain
// cells after this one run them.
R_Concat : {
    const TCell* c = cell + 2;
    TSlot result;
    if (!JoinPieces(
            *this, *program, c, cell->target, [&](std::int32_t offset) { return &R_SLOT(offset); }, result))
        R_NEXT(1);
    R_SLOT(cell->a) = result;
    R_NEXT(cell->end);
}

done:
    SAVE_AT(finish);

#undef R_SLOT
#undef R_SERVE_REQUEST
#undef R_NEXT
#undef R_JUMP
#undef R_LEAVE
}

// The decoded form of the program's code for the run mode, made on first use.
__attribute__((noinline)) const TCellCode& CVirtualMachine::CellForm(CProgram* program) {
    const bool fused = runMode != ERunMode::cells;
    auto& form = program->cellCode[fused ? 1 : 0];
    if (!form) {
        static std::once_flag labelsTaken;
        std::call_once(labelsTaken, [this] {
            RunCells(nullptr, nullptr, 0);
            RunFrames(nullptr, nullptr, nullptr);
        });
        form.reset(BuildCellCode(*program, gCellLabels, fused).release());
        if (fused) BuildFrameCode(*program, gFrameLabels, *form);
    }
    return *form;
}

#undef NEED
#undef ROOM
#undef FRAME_SLOT
#undef SAVE_AT
#undef SAVE
#undef REFILL
#undef BINARY
#undef BINARY_INT
#undef BINARY_FLOAT
#undef COMPARE_FLOAT
#undef REF_BINARY
#undef REF_INT
#undef REF_FLOAT
#undef REF_STEP
#undef CONDITIONAL_JUMP
#undef OMBRIC_OP_TABLE
#undef OMBRIC_INVALID_ROW
#undef OMBRIC_ARITHMETIC
#undef OMBRIC_PLAIN
#undef OMBRIC_AT_REFERENCE
#undef OMBRIC_BINARIES
#undef OMBRIC_COMPARES
#undef OMBRIC_INT_COMPARES
#undef OMBRIC_FRAME_BINARIES
#undef OMBRIC_FRAME_UNARIES
#undef OMBRIC_REF_OPS
#undef OMBRIC_STEPS
#undef OMBRIC_INDEX_FORMS
#undef OMBRIC_FLOAT_CHAIN
#undef OMBRIC_FLOAT_CHAIN_SECOND
#undef OMBRIC_ONE_COPY

}  // namespace ombric
