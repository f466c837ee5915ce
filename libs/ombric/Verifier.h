#pragma once

#include <string>

namespace ombric {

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

}  // namespace ombric
