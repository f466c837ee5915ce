#pragma once

// The interpreter's decoded forms of a program's code (Interpreter.cpp runs
// them; FrameCode.cpp builds the frame cells).
#include <cstdint>
#include <vector>

#include "Bytecode.h"
#include "Value.h"

namespace ombric {

class CProgram;

// One instruction of the code, or in the frame form one operation.
struct TCell {
    const void* handler;
    TSlot value;          // constant pushes: the slot pushed; string constants: the string; dcall: the argument
                          // count; globals: the link; jumps: the target cell
    std::int32_t a;       // the operand
    std::int32_t target;  // jumps: the cell jumped to; dcall: the result type index
    std::int32_t end;     // the position after the instruction
    std::uint8_t op;
};

// The marks of the frame form's header cells (no opcode has them).
constexpr std::uint8_t kFrameEntry = 0xfd;   // a function's entry
constexpr std::uint8_t kFrameResume = 0xfe;  // where a call returns to
// In the frame starts, the entry header of cell k is kFrameEntryMark - k.
constexpr std::int32_t kFrameEntryMark = -2;

// The cells of the instructions from position 0 on, then the cells that end
// the run (past the end of the code), fail it (a negative position) and carry
// on in the byte loop (positions inside an instruction).
//
// The frame form holds the functions that pass the verifier's flow checks.
// There the stack depth before each instruction is known, so every operand
// is a frame slot at a fixed offset: operations read and write those slots
// directly, pushes of locals and constants become operands of what uses
// them, and neither the stack pointer nor frame slots are checked, only the
// room for the function's deepest stack, once on entry (and on return into
// a caller). A function's cells start with an entry header: a = the bytes of
// its parameters, target = the bytes of its deepest stack above the return
// address, end = its position. A call's cell is followed by a resume header:
// value = the function link, a = the depth at the call; for the callee's
// frame (the slot above that depth) end = the bytes the caller's parameters
// and stack below it need above the bottom slot, target = the bytes the
// caller's deepest stack needs above it.
struct TCellCode {
    std::vector<TCell> cells;
    std::vector<std::int32_t> starts;  // the cell of each code position; -1 inside an instruction
    std::vector<TCell> frames;
    // By code position: the resume header of the call that returns there,
    // the entry header of the function starting there (kFrameEntryMark -
    // its cell), else -1; empty without frame cells.
    std::vector<std::int32_t> frameStarts;
};

// The slot a constant push puts on the stack.
TSlot ConstantSlot(std::uint8_t op, std::int32_t operand);

// The cell of a single instruction run by the handler of its opcode.
TCell PlainCell(const CProgram& program, const void* const (&plain)[256], const TInstruction& in);

// Operand forms of the frame form's operations: two slots, a slot and a
// constant, a constant and a slot. Constants of these forms are the low 32
// bits of the slot, as int and float operations read them.
enum EFrameForm { rSS, rSK, rKS, kFrameForms };
// Forms of the float operations (fadd, fsub, fmul, fdiv) with an int slot
// converted to float as one operand: converted and a slot, converted and a
// constant, a slot and converted, a constant and converted.
enum EConvertedForm { rIS, rIK, rSI, rKI, kConvertedForms };
// Operations on an array element: read it, its reference, write a slot or a constant into it.
enum EElementOp { elLoad, elRef, elStore, elStoreK, kElementOps };

// The frame loop's handlers, for building frame cells. Fields of the cells,
// by handler (slots are offsets from the frame pointer):
struct TFrameLabels {
    const void* plain[256];  // single instructions; a sync cell before them sets the stack pointer
    const void* sync;        // a: the depth
    const void* move;        // a = target
    const void* moveK;       // a = value
    const void* moveRef;     // a = the reference of target
    // a = target <op> end, a constant where the form says
    const void* binary[kFrameForms][256];
    const void* unary[256];  // a = <op> target
    // if (target <op> end) == !jnt jump to the cell of value; [jnt][end is a constant][comparison]
    const void* compareJump[2][2][256];
    // if (target <op> end + a) == !jnt jump to the cell of value (int comparisons); [jnt][comparison]
    const void* compareJumpPlus[2][256];
    // a = (target + value) + end or - end (ints). [sub]
    const void* sumAnd[2];
    // a += target (a slot, or a constant), then as compareJump with a as the first operand;
    // [step by a slot][jnt][end is a constant][comparison]
    const void* stepCompareJump[2][2][2][256];
    const void* truthJump[2];  // [jnt]: if (target != 0) == !jnt jump to the cell of value
    const void* jump;          // to the cell of value
    const void* end;           // the run ends past the code with depth a; op: a jump was taken
    const void* storeA;        // the return register = target
    const void* storeAK;       // the return register = value
    const void* loadA;         // a = the return register
    // The global of the link in value: a = it; a = its reference; it =
    // target; it = the slot in target and end.
    const void* globalLoad;
    const void* globalRef;
    const void* globalStore;
    const void* globalStoreK;
    // The element of the array in the global of the link in value, or in the
    // slot value, at the index slot target plus end: a = it; a = its
    // reference; it = a; it = a constant a. [array in a slot][operation]
    const void* element[2][kElementOps];
    // Calls of a function of this program: value = the callee's entry header,
    // a = the link's index, target = the depth, end = the return position;
    // the plain form runs the call instruction. [the return register cleared first]
    const void* call[2];
    const void* callPlain[2];
    const void* resume;  // on after a call that ran as an instruction
    // popsf, ret; the return register set first from the slot target or the
    // constant value; a = the position after ret. [after a jmp][none, slot, constant]
    const void* ret[2][3];
    // Through the reference in the slot target: a = the value; through the
    // one in a: it = the slot target, the constant value.
    const void* refLoad;
    const void* refStore;
    const void* refStoreK;
    // (target op1 end) op2 value on floats into a. [op1 - opFAdd][op2 - opFAdd]
    const void* floatChain[4][4];
    // a = target <op> end, one of them an int slot converted. [form][op - opFAdd]
    const void* converted[kConvertedForms][4];
    // (float(target) op1 end) op2 value into a. [op1 - opFAdd][op2 - opFAdd]
    const void* convertedChain[4][4];
    // Properties: the descriptor of the link in value (end: the link's index);
    // the object in the slot target, or in the global of the link in the
    // value of the next cell. a = the property; a = its descriptor and a + 1
    // the object (as eload_ref leaves them). [object in a global]
    const void* propertyLoad[2];
    const void* propertyRef[2];
    // prstore, popn 2: the descriptor at a, the object at a + 1, the value in
    // the slot target or the constant value. [value constant]
    const void* propertyStore[2];
    // ecall: value = the method link, a = its index, target = the depth (the
    // object's slot), end = the position after; op = the parameter count,
    // and 128 when a result is pushed; the object in the slot a or the global
    // of the link in value of the next cell; the cell after it holds in value
    // the descriptor the shape was read from. [object in a global]
    const void* methodCall[2];
    // String pieces joined: a = the result; the plain cells of the pieces
    // follow a sync cell, and run when the join falls back. target = pieces,
    // end = the cells to skip.
    const void* concat;
};

// Adds the frame cells of the functions of the program that pass the flow
// checks to the form.
void BuildFrameCode(const CProgram& program, const TFrameLabels& labels, TCellCode& form);

}  // namespace ombric
