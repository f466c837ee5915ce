/*
 * Decodes a program's whole code into a map of instructions keyed by position, checks every
 * operand against the program's tables and against instruction starts, then follows each
 * function's control flow to prove one stack state before every instruction it reaches. The CImpl
 * constructor does the decoding and operand checks once and keeps the first fault. Trace reuses
 * the decoded map for each function. Trace only makes sense when that fault is empty, because Step
 * reads links through operands that CheckOperands bounded. FindBytecodeFault runs the checks in
 * that order, then tests the function link offsets.
 */
#include "Verifier.h"

#include <cstdio>
#include <map>
#include <vector>

#include "Errors.h"
#include "Program.h"

namespace ombric {

using TState = TStackState;

class CCodeFlow::CImpl {
public:
    // Operands are checked only after the whole code decodes, because jump targets are tested
    // against the full set of instruction starts. The loop stops at the first bad operand, so
    // codeFault keeps the earliest one in position order.
    explicit CImpl(const CProgram& program) : program(program), code(program.GetCode()), size(program.GetCodeSize()) {
        if (Decode())
            for (const auto& [at, in] : instructions)
                if (!CheckOperands(in)) break;
        codeFault = fault;
    }

    // Each call starts from an empty fault and an empty map, so one map can be reused across
    // functions. The returned text is whatever fault Flow left, empty on success.
    std::string Trace(const CFunctionDecl& function, std::map<std::int32_t, TState>& seen) {
        fault.clear();
        seen.clear();
        const std::int32_t offset = function.GetCodeOffset();
        if (!IsStart(offset)) return Fault("function " + function.GetName() + " does not start an instruction", offset);
        Flow(function, seen);
        return fault;
    }

    bool IsStart(std::int32_t at) const { return instructions.count(at) != 0; }

    const std::map<std::int32_t, TInstruction>& Instructions() const { return instructions; }
    const std::string& CodeFault() const { return codeFault; }

private:
    // Every fault text ends with its position, e.g. "truncated instruction at position 12". The
    // field keeps only the latest one.
    std::string Fault(const std::string& what, std::int32_t at) {
        fault = what + " at position " + std::to_string(at);
        return fault;
    }

    bool Fail(const std::string& what, std::int32_t at) {
        Fault(what, at);
        return false;
    }

    // Each instruction starts where the previous one ended, beginning at 0. On a fault, decoding
    // stops and the map keeps only the instructions decoded before it.
    bool Decode() {
        for (std::int32_t at = 0; at < size;) {
            TInstruction in;
            switch (DecodeInstruction(code, size, at, in)) {
            case EDecode::invalidOpcode: {
                char text[32];
                std::snprintf(text, sizeof text, "invalid opcode 0x%x", code[at]);
                return Fail(text, at);
            }
            case EDecode::truncated: return Fail("truncated instruction", at);
            case EDecode::ok: break;
            }
            instructions[at] = in;
            at += in.length;
        }
        return true;
    }

    static bool InRange(std::int32_t index, std::int32_t count) { return index >= 0 && index < count; }

    // A dcall needs its result type and each of its count argument types to exist. Those argument
    // types are read as 32-bit indices starting at argTypes.
    bool CheckOperands(const TInstruction& in) {
        const TOpcodeInfo& info = OpcodeInfo(in.opcode);
        const std::string operand = std::to_string(in.operand);
        // Operands that index a table of the program.
        struct TTable {
            EOperandKind kind;
            const char* name;
            std::int32_t count;
        } const tables[] = {
            {okConst, "string constant", program.GetStringConstantCount()},
            {okDCall, "string constant", program.GetStringConstantCount()},
            {okVar, "variable link", program.GetVariableLinkCount()},
            {okProp, "property link", program.GetPropertyLinkCount()},
            {okMeth, "method link", program.GetMethodLinkCount()},
            {okFunc, "function link", program.GetFunctionLinkCount()},
        };
        for (const TTable& table : tables)
            if (info.operand == table.kind && !InRange(in.operand, table.count))
                return Fail(std::string(table.name) + " " + operand + " out of range", in.position);
        switch (info.operand) {
        case okCount:
            if (in.operand < 0) return Fail("negative popn count " + operand, in.position);
            break;
        case okAbs:
        case okRel:
            if (!IsStart(in.JumpTarget()))
                return Fail("jump target " + std::to_string(in.JumpTarget()) + " is not an instruction start",
                            in.position);
            break;
        case okDCall: {
            if (!CTypes::FromIndex(in.typeIndex))
                return Fail("type index " + std::to_string(in.typeIndex) + " out of range", in.position);
            if (in.count < 0) return Fail("negative argument count " + std::to_string(in.count), in.position);
            CCodeCursor cursor(code, size, in.argTypes);
            for (std::int32_t i = 0; i < in.count; ++i) {
                const std::int32_t type = cursor.ReadS32();
                if (!CTypes::FromIndex(type))
                    return Fail("type index " + std::to_string(type) + " out of range", in.position);
            }
            break;
        }
        default: break;
        }
        return true;
    }

    // Stack effect of one instruction; false on a fault.
    bool Step(const TInstruction& in, const CFunctionDecl& function, TState& state) {
        const TOpcodeInfo& info = OpcodeInfo(in.opcode);
        // After pushsf, the slot it pushed sits at depth 1 and only popsf may remove it, so
        // ordinary pops must leave at least one slot. Before pushsf, pops may reach depth 0 but
        // never below it.
        const std::int32_t floor = state.frameSet ? 1 : 0;
        // For example, at depth 3 with the frame set, popping 3 would leave 0, below the floor of
        // 1, and fails. Popping 2 and pushing 1 leaves depth 2.
        auto take = [&](std::int32_t pops, std::int32_t pushes) {
            if (state.depth - pops < floor) return Fail("stack underflow", in.position);
            state.depth += pushes - pops;
            return true;
        };
        switch (in.opcode) {
        case opPushSF:
            if (state.frameSet || state.depth != 0) return Fail("pushsf not on the return address", in.position);
            state = TState{1, true};
            return true;
        case opPopSF:
            if (!state.frameSet || state.depth != 1) return Fail("popsf with locals or temporaries left", in.position);
            state = TState{0, false};
            return true;
        case opRet:
            if (state.frameSet || state.depth != 0) return Fail("ret without the return address on top", in.position);
            return true;
        case opPopN: return take(in.operand, 0);
        case opCall: {
            const TFuncLink* link = program.GetFunctionLink(in.operand);
            if (!link->declaration) return Fail("function link without a declaration", in.position);
            const std::int32_t args = link->declaration->GetParamsCount();
            // A call only checks that its arguments lie above the floor and leaves the depth
            // unchanged, so the arguments stay counted until later instructions pop them.
            if (state.depth - args < floor) return Fail("call without its arguments", in.position);
            return true;
        }
        case opECall: {
            const TMethodLink* link = program.GetMethodLink(in.operand);
            if (!link->descriptor) return Fail("unlinked method", in.position);
            const std::vector<TypePtr>* params = link->descriptor->GetParamTypes();
            if (!params) return Fail("ecall of a method without a parameter list", in.position);
            TypePtr result = link->descriptor->GetReturnType();
            // An ecall pops its arguments plus one more slot and pushes a result unless the return
            // type is Void or null. For example, two parameters and an int result take depth 5 to
            // 3.
            return take(static_cast<std::int32_t>(params->size()) + 1, result && result != CTypes::Void ? 1 : 0);
        }
        case opDCall: return take(in.count + 1, CTypes::FromIndex(in.typeIndex) == CTypes::Void ? 0 : 1);
        default: break;
        }
        // Frame operands are checked before the generic stack effect. Negative offsets name
        // arguments, offsets 0 and 1 are refused, and an offset k of 2 or more names local k - 2.
        if (info.operand == okFrame) {
            if (!state.frameSet) return Fail("frame access before pushsf", in.position);
            const std::int32_t offset = in.operand;
            if (offset < 0) {
                // The value is widened to 64 bits so that negating INT32_MIN cannot overflow.
                // Offset -1 gives argument 0, and -3 gives argument 2.
                const std::int64_t argument = -std::int64_t{offset} - 1;
                if (argument >= function.GetParamsCount())
                    return Fail("argument " + std::to_string(argument) + " of a function with " +
                                    std::to_string(function.GetParamsCount()) + " parameters",
                                in.position);
            } else if (offset < 2) {
                return Fail("frame offset " + std::to_string(offset) + " is no argument or local", in.position);
            } else if (offset > state.depth - (in.opcode == opStore ? 1 : 0)) {
                // Offset k needs a depth of at least k, and a store needs k + 1 because its value
                // occupies the top. For example, at depth 2 a load of offset 2 passes but a store
                // to it fails.
                return Fail("local " + std::to_string(offset - 2) + " does not exist", in.position);
            }
        }
        return take(info.pops, info.pushes);
    }

    bool Flow(const CFunctionDecl& function, std::map<std::int32_t, TState>& seen) {
        std::vector<std::pair<std::int32_t, TState>> work{{function.GetCodeOffset(), TState{}}};
        auto reach = [&](std::int32_t at, const TState& state, std::int32_t from) {
            // Falling through past the last instruction ends the path without a fault.
            if (at >= size) return true;  // the run ends at the end of the code
            // A position is queued only the first time it is reached, so each instruction is
            // stepped at most once. Any later arrival must bring exactly the same depth and frame
            // flag.
            auto [it, added] = seen.emplace(at, state);
            if (added) {
                work.emplace_back(at, state);
                return true;
            }
            if (it->second == state) return true;
            return Fail("stack depth " + std::to_string(state.depth) + " from position " + std::to_string(from) +
                            " differs from " + std::to_string(it->second.depth),
                        at);
        };
        // The start is recorded as well, so a jump back to it must also bring the empty state.
        seen.emplace(function.GetCodeOffset(), TState{});
        while (!work.empty()) {
            auto [at, state] = work.back();
            work.pop_back();
            // This lookup cannot miss: every queued position is either a jump target checked by
            // CheckOperands or the end of a decoded instruction inside the code.
            const TInstruction& in = instructions.at(at);
            if (!Step(in, function, state)) return false;
            if (in.opcode == opRet) continue;
            // A ret ends the path, and jmp and jmprel continue only at their target. Conditional
            // jumps both jump and fall through.
            if (IsJump(in.opcode)) {
                if (!reach(in.JumpTarget(), state, at)) return false;
                if (in.opcode == opJmp || in.opcode == opJmpRel) continue;
            }
            if (!reach(at + in.length, state, at)) return false;
        }
        return true;
    }

    const CProgram& program;
    const std::uint8_t* code;
    std::int32_t size;
    std::map<std::int32_t, TInstruction> instructions;
    std::string fault;
    std::string codeFault;
};

CCodeFlow::CCodeFlow(const CProgram& program) : impl(new CImpl(program)) {}

CCodeFlow::~CCodeFlow() { delete impl; }

const std::string& CCodeFlow::GetCodeFault() const { return impl->CodeFault(); }

const std::map<std::int32_t, TInstruction>& CCodeFlow::GetInstructions() const { return impl->Instructions(); }

std::string CCodeFlow::Trace(const CFunctionDecl& function, std::map<std::int32_t, TStackState>& states) {
    return impl->Trace(function, states);
}

// Decode and operand faults come first, since tracing relies on those checks. Next comes each
// function's flow in GetFunctions order, then the function links; the first fault found is
// returned.
std::string FindBytecodeFault(const CProgram& program) {
    CCodeFlow flow(program);
    if (!flow.GetCodeFault().empty()) return flow.GetCodeFault();
    std::map<std::int32_t, TStackState> states;
    for (const CFunctionDecl& function : program.GetFunctions()) {
        if (function.GetCodeOffset() < 0) continue;
        std::string fault = flow.Trace(function, states);
        if (!fault.empty()) return fault;
    }
    for (std::int32_t i = 0; i < program.GetFunctionLinkCount(); ++i) {
        const TFuncLink* link = program.GetFunctionLink(i);
        // Only links owned by this program with a non-negative offset are checked, and they must
        // land on a decoded instruction start.
        if (link->owner == &program && link->codeOffset >= 0 && !flow.GetInstructions().count(link->codeOffset))
            return "function link " + std::to_string(i) + " does not lead to an instruction start at position " +
                   std::to_string(link->codeOffset);
    }
    return {};
}

void VerifyBytecode(const CProgram& program) {
    const std::string fault = FindBytecodeFault(program);
    if (!fault.empty()) throw CScriptRuntimeError("Bytecode verifier: " + fault + ".");
}

}  // namespace ombric
