#pragma once

#include <cstdint>

namespace ombric {

// Opcode bytes. Bytes not listed are invalid.
enum EOpcode : std::uint8_t {
    opNop = 0x00,
    opZero = 0x01,
    opOne = 0x02,
    opPushInt = 0x03,
    opPushFloat = 0x04,
    opPushString = 0x05,
    opStringCat = 0x06,

    opLoadA = 0x10,
    opStoreA = 0x11,
    opLoad = 0x12,
    opLoadRef = 0x13,
    opStore = 0x14,
    opGLoad = 0x15,
    opGLoadRef = 0x16,
    opGStore = 0x17,
    opELoad = 0x18,
    opELoadRef = 0x19,
    opEStore = 0x1a,
    opPop = 0x1d,
    opPopN = 0x1e,
    opPushSF = 0x1f,
    opPopSF = 0x20,
    opDeref = 0x21,
    opPDeref = 0x22,
    opRStore = 0x23,
    opPRStore = 0x24,
    opCLoad = 0x25,
    opCLoadRef = 0x26,

    opItoF = 0x30,
    opFtoI = 0x31,
    opItoB = 0x32,
    opFtoB = 0x33,
    opStoB = 0x34,
    opItoS = 0x35,
    opFtoS = 0x36,

    opAdd = 0x40,
    opSub = 0x41,
    opMul = 0x42,
    opDiv = 0x43,
    opMod = 0x44,
    opPow = 0x45,
    opRAdd = 0x46,
    opRSub = 0x47,
    opRMul = 0x48,
    opRDiv = 0x49,
    opRMod = 0x4a,
    opRPow = 0x4b,
    opNeg = 0x4c,
    opLogNot = 0x4d,

    opRInc = 0x50,
    opRDec = 0x51,
    opRPostInc = 0x52,
    opRPostDec = 0x53,

    opOr = 0x60,
    opXor = 0x61,
    opAnd = 0x62,
    opROr = 0x63,
    opRXor = 0x64,
    opRAnd = 0x65,
    opShl = 0x66,
    opShr = 0x67,
    opRShl = 0x68,
    opRShr = 0x69,

    opFAdd = 0x70,
    opFSub = 0x71,
    opFMul = 0x72,
    opFDiv = 0x73,
    opFMod = 0x74,
    opFPow = 0x75,
    opRFAdd = 0x76,
    opRFSub = 0x77,
    opRFMul = 0x78,
    opRFDiv = 0x79,
    opRFMod = 0x7a,
    opRFPow = 0x7b,
    opFNeg = 0x7c,

    opJmp = 0x80,
    opJt = 0x81,
    opJtPop = 0x82,
    opJnt = 0x83,
    opJntPop = 0x84,
    opJmpRel = 0x85,
    opJtRel = 0x86,
    opJtPopRel = 0x87,
    opJntRel = 0x88,
    opJntPopRel = 0x89,
    opCall = 0x8a,
    opECall = 0x8b,
    opDCall = 0x8c,
    opRet = 0x8d,

    opLt = 0x90,
    opGt = 0x91,
    opLeq = 0x92,
    opGeq = 0x93,
    opEq = 0x94,
    opNeq = 0x95,
    opFLt = 0x96,
    opFGt = 0x97,
    opFLeq = 0x98,
    opFGeq = 0x99,
    opFEq = 0x9a,
    opFNeq = 0x9b,
    opStrCmp = 0x9c,
};

// What follows the opcode byte.
enum EOperandKind : std::uint8_t {
    okInvalid,  // the byte is no opcode
    okNone,
    okInt,    // 32-bit signed integer
    okFloat,  // 32-bit float bits
    okConst,  // string-constant index
    okFrame,  // slot offset from the frame pointer
    okVar,    // variable-link index
    okProp,   // property-link index
    okMeth,   // method-link index
    okFunc,   // function-link index
    okAbs,    // absolute code position
    okRel,    // displacement from the end of the instruction
    okCount,  // popn: number of slots
    okDCall,  // const, type index, 8-bit count, count type indices
};

struct TOpcodeInfo {
    const char* mnemonic;  // empty for the three push instructions
    EOperandKind operand;
    // Slots taken and left; -1 where it depends on the operand or the frame
    // (popn, pushsf, popsf, call, ecall, dcall, ret).
    std::int8_t pops;
    std::int8_t pushes;
};

const TOpcodeInfo& OpcodeInfo(std::uint8_t opcode);
inline bool IsValidOpcode(std::uint8_t opcode) { return OpcodeInfo(opcode).operand != okInvalid; }
bool IsJump(std::uint8_t opcode);
bool IsRelativeJump(std::uint8_t opcode);

// Reads code from a base with bounds: a read past the end throws
// CScriptRuntimeError "Truncated bytecode".
class CCodeCursor {
public:
    CCodeCursor(const std::uint8_t* base, std::int32_t size, std::int32_t position)
        : base(base), size(size), position(position) {}

    std::uint8_t ReadU8();
    std::int8_t ReadS8();
    std::int32_t ReadS32();

    std::int32_t GetPosition() const { return position; }
    void SetPosition(std::int32_t where) { position = where; }
    bool AtEnd() const { return position >= size; }

private:
    void Need(std::int32_t bytes) const;

    const std::uint8_t* base;
    std::int32_t size;
    std::int32_t position;
};

// One decoded instruction. For dcall, operand is the name constant, typeIndex
// the deduced type, count the argument count and argTypes the position of the
// first argument type index.
struct TInstruction {
    std::int32_t position = 0;
    std::int32_t length = 0;
    std::uint8_t opcode = 0;
    std::int32_t operand = 0;
    std::int32_t typeIndex = -1;
    std::int32_t count = 0;
    std::int32_t argTypes = 0;

    // The jump's target position (absolute, or relative to the next instruction).
    std::int32_t JumpTarget() const;
};

enum class EDecode { ok, invalidOpcode, truncated };

// Decodes the instruction at position.
EDecode DecodeInstruction(const std::uint8_t* code, std::int32_t size, std::int32_t position, TInstruction& out);

}  // namespace ombric
