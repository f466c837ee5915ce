// The interpreter loop of the virtual machine: one computed jump per opcode
// over the code as it is, operands read in place, the stack, frame pointer and
// position kept in locals and written back around calls that can re-enter it.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Array.h"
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
inline std::int32_t Shr(std::int32_t a, std::int32_t b) {
    return a >> (b & 31);
}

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

// Truncation toward zero; NaN gives 0, values out of range saturate.
inline std::int32_t FloatToInt(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return INT_MAX;
    if (x < -2147483648.0f) return INT_MIN;
    return static_cast<std::int32_t>(x);
}

std::string FloatText(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.8g", static_cast<double>(x));
    const std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '.') text[n - 1] = '\0';
    return text;
}

// -1, 0 or 1 by unsigned bytes; null reads as empty.
inline std::int32_t CompareTexts(const CStringObject* s, const CStringObject* t) {
    const int c = std::strcmp(s ? s->GetText() : "", t ? t->GetText() : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

inline CObjectInterface* ObjectSlot(TSlot slot) {
    return SlotPtr<CObjectInterface>(slot);
}

inline CStringObject* StringSlot(TSlot slot) {
    return StringOf(SlotPtr<CObjectInterface>(slot));
}

inline TSlot StringValue(const CStringObject* text) {
    return PtrSlot(static_cast<const CObjectInterface*>(text));
}

// An element slot of the array value: script arrays hold slots.
TSlot* ElementSlot(TSlot array, TSlot index) {
    auto* object = SlotPtr<CArrayObject>(array);
    if (!object) throw CScriptRuntimeError("Trying to index a NULL array.");
    auto* slots = typeid(*object) == typeid(CIntArrayObject) ? static_cast<CIntArrayObject*>(object) : nullptr;
    if (!slots) throw CScriptRuntimeError("Invalid bytecode: the indexed object is no script array.");
    return &slots->At(SlotInt(index));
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

[[noreturn]] void ThrowBytecode(const char* what) {
    throw CScriptRuntimeError(std::string("Invalid bytecode") + what);
}

}  // namespace

void CVirtualMachine::Run(CProgram* program, std::int32_t start) {
    static const void* const table[256] = {
        &&L_opNop, &&L_opZero, &&L_opOne, &&L_opPushInt, &&L_opPushFloat, &&L_opPushString, &&L_opStringCat, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opLoadA, &&L_opStoreA, &&L_opLoad, &&L_opLoadRef, &&L_opStore, &&L_opGLoad, &&L_opGLoadRef, &&L_opGStore,
        &&L_opELoad, &&L_opELoadRef, &&L_opEStore, &&L_invalid, &&L_invalid, &&L_opPop, &&L_opPopN, &&L_opPushSF,
        &&L_opPopSF, &&L_opDeref, &&L_opPDeref, &&L_opRStore, &&L_opPRStore, &&L_opCLoad, &&L_opCLoadRef, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opItoF, &&L_opFtoI, &&L_opItoB, &&L_opFtoB, &&L_opStoB, &&L_opItoS, &&L_opFtoS, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opAdd, &&L_opSub, &&L_opMul, &&L_opDiv, &&L_opMod, &&L_opPow, &&L_opRAdd, &&L_opRSub,
        &&L_opRMul, &&L_opRDiv, &&L_opRMod, &&L_opRPow, &&L_opNeg, &&L_opLogNot, &&L_invalid, &&L_invalid,
        &&L_opRInc, &&L_opRDec, &&L_opRPostInc, &&L_opRPostDec, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opOr, &&L_opXor, &&L_opAnd, &&L_opROr, &&L_opRXor, &&L_opRAnd, &&L_opShl, &&L_opShr,
        &&L_opRShl, &&L_opRShr, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opFAdd, &&L_opFSub, &&L_opFMul, &&L_opFDiv, &&L_opFMod, &&L_opFPow, &&L_opRFAdd, &&L_opRFSub,
        &&L_opRFMul, &&L_opRFDiv, &&L_opRFMod, &&L_opRFPow, &&L_opFNeg, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_opJmp, &&L_opJt, &&L_opJtPop, &&L_opJnt, &&L_opJntPop, &&L_opJmpRel, &&L_opJtRel, &&L_opJtPopRel,
        &&L_opJntRel, &&L_opJntPopRel, &&L_opCall, &&L_opECall, &&L_opDCall, &&L_opRet, &&L_invalid, &&L_invalid,
        &&L_opLt, &&L_opGt, &&L_opLeq, &&L_opGeq, &&L_opEq, &&L_opNeq, &&L_opFLt, &&L_opFGt,
        &&L_opFLeq, &&L_opFGeq, &&L_opFEq, &&L_opFNeq, &&L_opStrCmp, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
        &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
    };

    current = program;
    const std::uint8_t* const code = program->GetCode();
    const std::int32_t size = program->GetCodeSize();
    const std::uint8_t* const end = code + size;
    TSlot* const base = stackBase;
    TSlot* const top = stackEnd - 1;  // the last slot a push may occupy
    TSlot* sp = stackPointer;
    TSlot* fp = framePointer;
    std::int64_t steps = budget;  // written back around calls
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
// A 32-bit operand into x.
#define OPERAND(x)                        \
    do {                                  \
        if (end - ip < 4) goto truncated; \
        x = Load32(ip);                   \
        ip += 4;                          \
    } while (0)
// n slots above the bottom one must be occupied; n more must fit.
#define NEED(n) \
    if (sp - base < (n)) goto underflow
#define ROOM(n) \
    if (top - sp < (n)) goto overflow
// Continue at a code position; past the end the run ends.
#define JUMP(position)                             \
    do {                                           \
        target = (position);                       \
        if (--steps < 0) goto exhausted;           \
        if (target < 0) goto badJump;              \
        ip = target >= size ? end : code + target; \
        NEXT();                                    \
    } while (0)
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
// Locals back into the machine before a call that may run scripts.
#define SAVE()                                                      \
    do {                                                            \
        stackPointer = sp;                                          \
        framePointer = fp;                                          \
        program->SetPosition(static_cast<std::int32_t>(ip - code)); \
        budget = steps;                                             \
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
#define CONDITIONAL_JUMP(relative, popping, when)                                        \
    do {                                                                                 \
        OPERAND(operand);                                                                \
        NEED(1);                                                                         \
        const bool jump = (*sp != 0) == (when);                                          \
        if (popping) --sp;                                                               \
        if (jump)                                                                        \
            JUMP(relative ? static_cast<std::int32_t>((ip - code) + operand) : operand); \
        NEXT();                                                                          \
    } while (0)

    if (start < 0) goto badJump;
    ip = start >= size ? end : code + start;
    NEXT();

L_opNop:
    NEXT();
L_opZero:
    ROOM(1);
    *++sp = 0;
    NEXT();
L_opOne:
    ROOM(1);
    *++sp = IntSlot(1);
    NEXT();
L_opPushInt:
    OPERAND(operand);
    ROOM(1);
    *++sp = IntSlot(operand);
    NEXT();
L_opPushFloat:
    OPERAND(operand);
    ROOM(1);
    *++sp = static_cast<std::uint32_t>(operand);
    NEXT();
L_opPushString: {
    OPERAND(operand);
    const CStringObject* text = program->GetStringObject(operand);
    if (!text) ThrowBytecode(": no string constant of that index.");
    ROOM(1);
    *++sp = StringValue(text);
    NEXT();
}
L_opStringCat: {
    NEED(2);
    const CStringObject* a = StringSlot(sp[-1]);
    const CStringObject* b = StringSlot(sp[0]);
    const CStringObject* r = !a ? b : !b ? a : NewStringConcat(a, b);
    *--sp = StringValue(r);
    NEXT();
}

L_opLoadA:
    ROOM(1);
    *++sp = returnRegister;
    NEXT();
L_opStoreA:
    NEED(1);
    returnRegister = *sp--;
    NEXT();
L_opLoad:
    FRAME_SLOT();
    ROOM(1);
    ++sp;
    *sp = *slot;
    NEXT();
L_opLoadRef:
    FRAME_SLOT();
    ROOM(1);
    *++sp = PtrSlot(slot);
    NEXT();
L_opStore:
    NEED(1);
    FRAME_SLOT();
    *slot = *sp--;
    NEXT();
L_opGLoad:
    OPERAND(operand);
    slot = program->BoundVariable(operand);
    ROOM(1);
    *++sp = *slot;
    NEXT();
L_opGLoadRef:
    OPERAND(operand);
    slot = program->BoundVariable(operand);
    ROOM(1);
    *++sp = PtrSlot(slot);
    NEXT();
L_opGStore:
    OPERAND(operand);
    slot = program->BoundVariable(operand);
    NEED(1);
    *slot = *sp--;
    NEXT();
L_opELoad: {
    OPERAND(operand);
    const interface_property* property = program->BoundProperty(operand);
    NEED(1);
    CObjectInterface* object = ObjectSlot(*sp);
    if (!object) ThrowNullPropertyLink(*program, operand, "Trying to read property % of NULL object.");
    *sp = property->Get(*this, object);
    NEXT();
}
L_opELoadRef: {
    OPERAND(operand);
    const interface_property* property = program->BoundProperty(operand);
    NEED(1);
    if (!*sp) ThrowNullPropertyLink(*program, operand, "Trying to reference property % of a NULL object.");
    ROOM(1);
    sp[1] = sp[0];
    sp[0] = PtrSlot(property);
    ++sp;
    NEXT();
}
L_opEStore: {
    OPERAND(operand);
    const interface_property* property = program->BoundProperty(operand);
    NEED(2);
    CObjectInterface* object = ObjectSlot(sp[0]);
    if (!object) ThrowNullPropertyLink(*program, operand, "Trying to write to property % of NULL object.");
    property->Set(object, sp[-1]);
    sp -= 2;
    NEXT();
}
L_opPop:
    NEED(1);
    --sp;
    NEXT();
L_opPopN:
    OPERAND(operand);
    if (operand < 0) ThrowBytecode(": popn with a negative count.");
    NEED(operand);
    sp -= operand;
    NEXT();
L_opPushSF:
    ROOM(1);
    ++sp;
    *sp = PtrSlot(fp);
    fp = sp - 1;
    NEXT();
L_opPopSF:
    NEED(1);
    fp = SlotPtr<TSlot>(*sp--);
    NEXT();
L_opDeref:
    NEED(1);
    slot = SlotPtr<TSlot>(*sp);
    if (!slot) goto nullReference;
    *sp = *slot;
    NEXT();
L_opPDeref: {
    NEED(2);
    const auto* property = SlotPtr<const interface_property>(sp[-1]);
    if (!property) goto nullReference;
    CObjectInterface* object = ObjectSlot(sp[0]);
    *--sp = property->Get(*this, object);
    NEXT();
}
L_opRStore:
    NEED(2);
    slot = SlotPtr<TSlot>(sp[-1]);
    if (!slot) goto nullReference;
    *slot = *sp--;
    NEXT();
L_opPRStore: {
    NEED(3);
    const auto* property = SlotPtr<const interface_property>(sp[-2]);
    if (!property) goto nullReference;
    property->Set(ObjectSlot(sp[-1]), sp[0]);
    --sp;
    NEXT();
}
L_opCLoad:
    NEED(2);
    sp[-1] = *ElementSlot(sp[-1], sp[0]);
    --sp;
    NEXT();
L_opCLoadRef:
    NEED(2);
    sp[-1] = PtrSlot(ElementSlot(sp[-1], sp[0]));
    --sp;
    NEXT();

L_opItoF:
    NEED(1);
    *sp = FloatSlot(static_cast<float>(SlotInt(*sp)));
    NEXT();
L_opFtoI:
    NEED(1);
    *sp = IntSlot(FloatToInt(SlotFloat(*sp)));
    NEXT();
L_opItoB:
    NEED(1);
    *sp = IntSlot(*sp != 0 ? 1 : 0);
    NEXT();
L_opFtoB:
    NEED(1);
    *sp = IntSlot(SlotFloat(*sp) != 0.0f ? 1 : 0);
    NEXT();
L_opStoB: {
    NEED(1);
    const CStringObject* text = StringSlot(*sp);
    *sp = IntSlot(text && text->GetText()[0] != '\0' ? 1 : 0);
    NEXT();
}
L_opItoS:
    NEED(1);
    *sp = StringValue(NewString(std::to_string(SlotInt(*sp)).c_str()));
    NEXT();
L_opFtoS:
    NEED(1);
    *sp = StringValue(NewString(FloatText(SlotFloat(*sp)).c_str()));
    NEXT();

L_opAdd:
    BINARY_INT(Add(a, b));
L_opSub:
    BINARY_INT(Sub(a, b));
L_opMul:
    BINARY_INT(Mul(a, b));
L_opDiv:
    BINARY_INT(Div(a, b));
L_opMod:
    BINARY_INT(Mod(a, b));
L_opPow:
    BINARY_INT(Pow(a, b));
L_opRAdd:
    REF_INT(Add(a, b));
L_opRSub:
    REF_INT(Sub(a, b));
L_opRMul:
    REF_INT(Mul(a, b));
L_opRDiv:
    REF_INT(Div(a, b));
L_opRMod:
    REF_INT(Mod(a, b));
L_opRPow:
    REF_INT(Pow(a, b));
L_opNeg:
    NEED(1);
    *sp = IntSlot(Sub(0, SlotInt(*sp)));
    NEXT();
L_opLogNot:
    NEED(1);
    *sp = IntSlot(*sp == 0 ? 1 : 0);
    NEXT();

L_opRInc:
    REF_STEP(1, false);
L_opRDec:
    REF_STEP(-1, false);
L_opRPostInc:
    REF_STEP(1, true);
L_opRPostDec:
    REF_STEP(-1, true);

L_opOr:
    BINARY_INT(a | b);
L_opXor:
    BINARY_INT(a ^ b);
L_opAnd:
    BINARY_INT(a & b);
L_opROr:
    REF_INT(a | b);
L_opRXor:
    REF_INT(a ^ b);
L_opRAnd:
    REF_INT(a & b);
L_opShl:
    BINARY_INT(Shl(a, b));
L_opShr:
    BINARY_INT(Shr(a, b));
L_opRShl:
    REF_INT(Shl(a, b));
L_opRShr:
    REF_INT(Shr(a, b));

L_opFAdd:
    BINARY_FLOAT(a + b);
L_opFSub:
    BINARY_FLOAT(a - b);
L_opFMul:
    BINARY_FLOAT(a * b);
L_opFDiv:
    BINARY_FLOAT(a / b);
L_opFMod:
    BINARY_FLOAT(std::fmod(a, b));
L_opFPow:
    BINARY_FLOAT(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))));
L_opRFAdd:
    REF_FLOAT(a + b);
L_opRFSub:
    REF_FLOAT(a - b);
L_opRFMul:
    REF_FLOAT(a * b);
L_opRFDiv:
    REF_FLOAT(a / b);
L_opRFMod:
    REF_FLOAT(std::fmod(a, b));
L_opRFPow:
    REF_FLOAT(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))));
L_opFNeg:
    NEED(1);
    *sp = FloatSlot(-SlotFloat(*sp));
    NEXT();

L_opJmp:
    OPERAND(operand);
    JUMP(operand);
L_opJt:
    CONDITIONAL_JUMP(false, false, true);
L_opJtPop:
    CONDITIONAL_JUMP(false, true, true);
L_opJnt:
    CONDITIONAL_JUMP(false, false, false);
L_opJntPop:
    CONDITIONAL_JUMP(false, true, false);
L_opJmpRel:
    OPERAND(operand);
    JUMP(static_cast<std::int32_t>((ip - code) + operand));
L_opJtRel:
    CONDITIONAL_JUMP(true, false, true);
L_opJtPopRel:
    CONDITIONAL_JUMP(true, true, true);
L_opJntRel:
    CONDITIONAL_JUMP(true, false, false);
L_opJntPopRel:
    CONDITIONAL_JUMP(true, true, false);

L_opCall: {
    OPERAND(operand);
    const TFuncLink& link = program->BoundFunction(operand);
    ROOM(1);
    if (link.owner == program) {
        *++sp = IntSlot(static_cast<std::int32_t>(ip - code));
        JUMP(link.codeOffset);
    }
    // Another program's function runs as a nested run.
    *++sp = IntSlot(-1);
    SAVE();
    Execute(link.owner, link.codeOffset);
    current = program;
    steps = budget;
    sp = stackPointer;
    fp = framePointer;
    NEXT();
}
L_opECall: {
    OPERAND(operand);
    const interface_method* method = program->BoundMethod(operand);
    const std::vector<TypePtr>* params = method->GetParamTypes();
    if (!params) ThrowBytecode(": ecall of a method without a parameter list.");
    const auto count = static_cast<std::int32_t>(params->size());
    NEED(count + 1);
    CObjectInterface* object = ObjectSlot(*sp);
    if (!object) ThrowNullReceiver(*program, operand, static_cast<std::int32_t>(ip - code) - 5);
    --sp;
    SAVE();
    method->Invoke(*this, object, &returnRegister, count, sp - count + 1, nullptr);
    current = program;
    steps = budget;
    sp -= count;
    if (method->GetReturnType() != CTypes::Void) *++sp = returnRegister;
    NEXT();
}
L_opDCall: {
    std::int32_t typeIndex;
    OPERAND(operand);
    OPERAND(typeIndex);
    if (ip >= end) goto truncated;
    const std::int32_t count = static_cast<std::int8_t>(*ip++);
    if (count < 0) ThrowBytecode(": dcall with a negative argument count.");
    if (end - ip < 4 * count) goto truncated;
    const std::uint8_t* typeIndices = ip;
    ip += 4 * count;

    const CStringObject* nameObject = program->GetStringObject(operand);
    const TypePtr deduced = CTypes::FromIndex(typeIndex);
    if (!nameObject || !deduced) ThrowBytecode(": dcall operand out of range.");
    const char* name = nameObject->GetText();
    NEED(count + 1);
    CObjectInterface* object = ObjectSlot(*sp);
    if (!object) throw CScriptRuntimeError("Trying to access method " + kQ + name + kQ + " of a NULL object.");
    const interface_method* method = object->FindMethod(name);
    if (!method) throw CScriptRuntimeError("The object does not expose method " + kQ + name + kQ + ".");
    const TypePtr returned = method->GetReturnType();
    // A call whose value is dropped (deduced void) takes any result.
    if (returned != deduced && deduced != CTypes::Void && !(deduced == CTypes::Integer && returned == CTypes::Boolean))
        throw CScriptRuntimeError("The return value type '" + (returned ? returned->GetName() : std::string()) +
                                  "' of " + kQ + name + kQ + " differs from the deduced '" + deduced->GetName() +
                                  "'.");
    method->CheckArgCount(count);
    TypePtr types[128];
    for (std::int32_t i = 0; i < count; ++i)
        if (!(types[i] = CTypes::FromIndex(Load32(typeIndices + 4 * i))))
            ThrowBytecode(": dcall argument type out of range.");
    method->CheckArgTypes(count, types);
    --sp;
    SAVE();
    method->Invoke(*this, object, &returnRegister, count, sp - count + 1, types);
    current = program;
    steps = budget;
    sp -= count;
    if (deduced != CTypes::Void) *++sp = returnRegister;
    NEXT();
}
L_opRet:
    NEED(1);
    target = SlotInt(*sp--);
    if (target < 0) goto done;
    JUMP(target);

L_opLt:
    BINARY_INT(a < b ? 1 : 0);
L_opGt:
    BINARY_INT(a > b ? 1 : 0);
L_opLeq:
    BINARY_INT(a <= b ? 1 : 0);
L_opGeq:
    BINARY_INT(a >= b ? 1 : 0);
// Whole slots: object values are compared as pointers.
L_opEq:
    NEED(2);
    sp[-1] = IntSlot(sp[-1] == sp[0] ? 1 : 0);
    --sp;
    NEXT();
L_opNeq:
    NEED(2);
    sp[-1] = IntSlot(sp[-1] != sp[0] ? 1 : 0);
    --sp;
    NEXT();
L_opFLt:
    COMPARE_FLOAT(a < b);
L_opFGt:
    COMPARE_FLOAT(a > b);
L_opFLeq:
    COMPARE_FLOAT(a <= b);
L_opFGeq:
    COMPARE_FLOAT(a >= b);
L_opFEq:
    COMPARE_FLOAT(a == b);
L_opFNeq:
    COMPARE_FLOAT(a != b);
L_opStrCmp: {
    NEED(2);
    const std::int32_t c = CompareTexts(StringSlot(sp[-1]), StringSlot(sp[0]));
    *--sp = IntSlot(c);
    NEXT();
}

done:
    stackPointer = sp;
    framePointer = fp;
    program->SetPosition(static_cast<std::int32_t>(ip - code));
    budget = steps;
    return;

L_invalid:
    throw CScriptRuntimeError("Invalid bytecode");
overflow:
    throw CScriptRuntimeError(kStackOverflowText);
underflow:
    throw CScriptRuntimeError("Stack underflow.");
truncated:
    ThrowBytecode(": an instruction runs past the end of the code.");
badJump:
    ThrowBytecode(": jump to a negative position.");
badFrame:
    ThrowBytecode(": frame slot outside the stack.");
nullReference:
    ThrowBytecode(": NULL reference.");
exhausted:
    budget = 0;
    throw CScriptRuntimeError(kBudgetText);

#undef NEXT
#undef OPERAND
#undef NEED
#undef ROOM
#undef JUMP
#undef FRAME_SLOT
#undef SAVE
#undef BINARY
#undef BINARY_INT
#undef BINARY_FLOAT
#undef COMPARE_FLOAT
#undef REF_BINARY
#undef REF_INT
#undef REF_FLOAT
#undef REF_STEP
#undef CONDITIONAL_JUMP
}

}  // namespace ombric
