// Readable listings of a program: code, functions, constants and globals.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "Array.h"
#include "Errors.h"
#include "Program.h"
#include "StringObject.h"

namespace ombric {

namespace {

// The format attribute lets GCC and Clang check each call's arguments against its format string,
// as they do for printf.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats in two passes. vsnprintf with a null buffer only measures the length n. A va_list cannot
// be reused once consumed, so the second pass uses a copy made beforehand. The size + 1 passed in
// lets vsnprintf put its NUL in the string's own terminator slot. A negative n, which signals a
// formatting error, yields an empty string.
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// A null type prints as "?", so listings of unbound or unknown operands never dereference null.
std::string TypeName(TypePtr type) { return type ? type->GetName() : std::string("?"); }

}  // namespace

// Picks the text by the opcode's operand kind. For the int, float, string, count and call kinds,
// the mnemonic itself is not printed: only the operand, or the fixed word before it, is shown.
std::string CProgram::ListInstruction(const TInstruction& in) const {
    const TOpcodeInfo& info = OpcodeInfo(in.opcode);
    const std::string mnemonic = info.mnemonic;
    const std::string Q = "\"";
    switch (info.operand) {
    case okNone: return mnemonic;
    case okInt: return Printf("%d (int)", in.operand);
    case okFloat: return Printf("%f (float)", static_cast<double>(SlotFloat(static_cast<std::uint32_t>(in.operand))));
    case okConst: return Q + GetStringConstant(in.operand) + Q + " (string)";
    case okFrame:
        // Operands below 2 are arguments, numbered as -operand - 1. Operand 1 shows arg:-2, 0
        // shows arg:-1 and -3 shows arg:2. Negating in 64 bits keeps INT32_MIN from overflowing.
        // Operands from 2 up are locals counted from 2, so operand 5 shows loc:3.
        if (in.operand < 2)
            return Printf("%s [arg:%d]", mnemonic.c_str(), static_cast<std::int32_t>(-std::int64_t{in.operand} - 1));
        return Printf("%s [loc:%d]", mnemonic.c_str(), in.operand - 2);
    case okVar: {
        // GetVariableLink returns null for an index out of range, so the name and the type then
        // both print as "?".
        const TVarLink* link = GetVariableLink(in.operand);
        return mnemonic + " [" + (link ? LinkName(link->name) : std::string("?")) + "] (" +
               TypeName(link ? link->type : nullptr) + ")";
    }
    case okProp: {
        const TPropertyLink* link = GetPropertyLink(in.operand);
        return mnemonic + " " + Q + (link ? LinkName(link->className) + "." + LinkName(link->memberName) : "?") + Q;
    }
    case okMeth: {
        const TMethodLink* link = GetMethodLink(in.operand);
        return mnemonic + " " + Q + (link ? LinkName(link->className) + "." + LinkName(link->memberName) : "?") + Q;
    }
    case okCount: return Printf("popn %d", in.operand);
    case okAbs: return Printf("%s %d", mnemonic.c_str(), in.operand);
    // Shows the relative offset and, in parentheses, the absolute position computed by JumpTarget.
    case okRel: return Printf("%s +%d (%d)", mnemonic.c_str(), in.operand, in.JumpTarget());
    case okFunc: {
        const TFuncLink* link = GetFunctionLink(in.operand);
        if (!link) return "call ?";
        // Any link whose owner is not this program is marked external. That includes an unbound
        // link, whose owner is null and which shows offset -1.
        return Printf("call %d", link->codeOffset) + (link->owner != this ? " (external)" : "");
    }
    case okDCall: {
        // The result type comes from typeIndex and the method name from the string constant in the
        // operand. The argument type indexes sit in the code itself, starting at argTypes.
        std::string text =
            "dcall " + Q + TypeName(CTypes::FromIndex(in.typeIndex)) + " " + GetStringConstant(in.operand) + "(";
        // Reads one 32-bit type index per argument, in.count times, from this program's own code.
        CCodeCursor cursor(code.data(), GetCodeSize(), in.argTypes);
        for (std::int32_t i = 0; i < in.count; ++i) {
            if (i) text += ", ";
            text += TypeName(CTypes::FromIndex(cursor.ReadS32()));
        }
        return text + ")" + Q;
    }
    // An invalid kind falls through to the bare mnemonic.
    case okInvalid: break;
    }
    return mnemonic;
}

std::string CProgram::ListCode(std::int32_t start, std::int32_t length) const {
    std::string text;
    std::int32_t at = start;
    // The distance from start is computed in 64 bits, so it cannot overflow. An instruction that
    // begins inside the range is listed whole even if it runs past it. For example, with start 10,
    // length 6 and 5-byte instructions, the ones at 10 and 15 are listed, and 20 stops the loop.
    while (static_cast<std::int64_t>(at) - start < length && at < GetCodeSize()) {
        TInstruction in;
        switch (DecodeInstruction(code.data(), GetCodeSize(), at, in)) {
        case EDecode::invalidOpcode:
            throw CScriptRuntimeError(
                Printf("Disassembler: Invalid bytecode: 0x%x\n", code[static_cast<std::size_t>(at)]));
        case EDecode::truncated: throw CScriptRuntimeError(Printf("Disassembler: Truncated instruction at %d\n", at));
        case EDecode::ok: break;
        }
        // Each line starts with the instruction's position, right-aligned in five columns.
        text += Printf("%5d  ", at) + ListInstruction(in) + "\n";
        at += in.length;
    }
    return text;
}

std::string CProgram::ListAllCode() const { return ListCode(0, GetCodeSize()); }

std::string CProgram::ListFunction(const std::string& funName) const {
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i].GetName() != funName) continue;
        const std::int32_t start = functions[i].GetCodeOffset();
        // A function declared without code lists as empty text.
        if (start < 0) return {};
        // Up to the next function in the table that has code.
        std::int32_t end = GetCodeSize();
        // The end is the offset of the next function in table order that has code, not the
        // smallest larger offset. The last function runs to the end of the code.
        for (std::size_t j = i + 1; j < functions.size(); ++j) {
            if (functions[j].GetCodeOffset() >= 0) {
                end = functions[j].GetCodeOffset();
                break;
            }
        }
        return ListCode(start, end - start);
    }
    return {};
}

std::string CProgram::ListFunctionSignatures() const {
    std::string text;
    for (const CFunctionDecl& function : functions) text += GetFunctionSignature(function) + "\n";
    return text;
}

std::string CProgram::ListStringConstants() const {
    std::string text;
    // Every constant, including the last, is followed by ", ".
    for (std::size_t i = 0; i < constants.size(); ++i) text += GetStringConstant(static_cast<std::int32_t>(i)) + ", ";
    return text;
}

std::string CProgram::DumpGlobals() const {
    std::string text;
    for (const TGlobalVar& global : globals) {
        const std::string varName = LinkName(global.name);
        const char* n = varName.c_str();
        TypePtr type = global.type;
        text += TypeName(type);
        if (CTypes::IsBasic(type)) {
            switch (type->GetBasicCode()) {
            case CType::btBool: text += Printf(" %s = %s", n, SlotInt(global.value) ? "true" : "false"); break;
            case CType::btInt: text += Printf(" %s = %d", n, SlotInt(global.value)); break;
            case CType::btFloat: text += Printf(" %s = %f", n, static_cast<double>(SlotFloat(global.value))); break;
            // Object and class values print as the raw slot bits in hexadecimal.
            case CType::btObject: text += Printf(" %s = 0x%" PRIX64, n, global.value); break;
            default: text += Printf(" %s (don't know)", n); break;
            }
        } else if (type == CTypes::String) {
            // A null string shows as "".
            text += Printf(" %s = \"%s\"", n,
                           SlotPtr<CStringObject>(global.value) ? SlotPtr<CStringObject>(global.value)->GetText() : "");
        } else if (CTypes::IsClass(type)) {
            text += Printf(" %s = 0x%" PRIX64, n, global.value);
        } else if (CTypes::IsArray(type)) {
            text += " " + varName + " = { ";
            // Only integer arrays list their elements. For any other array the dynamic_cast or the
            // element-type check fails, leaving empty braces.
            const auto* array = dynamic_cast<const CIntArrayObject*>(SlotPtr<CArrayObject>(global.value));
            if (array && type->GetElementType() == CTypes::Integer)
                for (std::int32_t i = 0; i < array->Count(); ++i) text += Printf("%d ", SlotInt(array->At(i)));
            text += "}";
        } else {
            text += Printf(" %s = ...", n);
        }
        text += "\n";
    }
    return text;
}

}  // namespace ombric
