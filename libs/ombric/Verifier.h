#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Bytecode.h"

namespace ombric {

class CFunctionDecl;
class CProgram;

// Checks a program's code before it runs: every byte decodes to an opcode with
// all of its operands inside the code; operands index existing constants,
// links and types; jump targets and function offsets fall on instruction
// starts; and, following the flow from each function's start, the stack never
// drops into the caller's slots, frame offsets name an argument of the
// function or a local slot that exists, pushsf/popsf/ret pair up, and paths
// meet with equal depths. Method calls need the program linked.
// Returns the first fault found, or the empty text.
std::string FindBytecodeFault(const CProgram& program);

// Throws CScriptRuntimeError "Bytecode verifier: " + fault when there is one.
void VerifyBytecode(const CProgram& program);

// The stack before an instruction of a function: the slots above the
// function's return address, and whether pushsf has pointed the frame there.
struct TStackState {
    std::int32_t depth = 0;
    bool frameSet = false;
    bool operator==(const TStackState&) const = default;
};

// The checks of FindBytecodeFault, with what they learn: a function that
// passes them has one known stack depth before each instruction it reaches,
// which lets the interpreter run it without checking the stack.
class CCodeFlow {
public:
    // Decodes the code and checks the operands of every instruction.
    explicit CCodeFlow(const CProgram& program);
    CCodeFlow(const CCodeFlow&) = delete;
    CCodeFlow& operator=(const CCodeFlow&) = delete;
    ~CCodeFlow();

    // The first fault of decoding or of an operand; empty when none.
    const std::string& GetCodeFault() const;
    // The instructions by position (up to the first that does not decode).
    const std::map<std::int32_t, TInstruction>& GetInstructions() const;
    // Follows the function's flow from its start: the first fault found, or
    // empty with the state before each instruction the flow reaches. Only
    // meaningful when the code as a whole has no fault.
    std::string Trace(const CFunctionDecl& function, std::map<std::int32_t, TStackState>& states);

private:
    class CImpl;
    CImpl* impl;
};

}  // namespace ombric
