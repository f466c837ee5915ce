/*
 * Opcode metadata and an instruction decoder for script bytecode. kOpcodes lists every valid
 * opcode with its mnemonic, operand kind and stack effect. At compile time BuildTable spreads this
 * list into a 256-entry table indexed by byte, so OpcodeInfo is a single lookup for any byte, and
 * unlisted bytes read as okInvalid. DecodeInstruction uses the operand kind to find an
 * instruction's length, and reads the operands through CCodeCursor, which reads little-endian and
 * checks bounds. IsJump and IsRelativeJump depend on the jump opcodes being numbered contiguously.
 */
#include "Bytecode.h"

#include <array>

#include "Errors.h"

namespace ombric {

namespace {

// Pairs an opcode byte with its info, so the list can name only the valid bytes.
struct TEntry {
    std::uint8_t opcode;
    TOpcodeInfo info;
};

// Entry order does not matter. If a byte were listed twice, the later entry would win in
// BuildTable. Mnemonics are not unique: jmp, jt and the other jumps appear twice each, told apart
// by okAbs or okRel, and "deref" names both opDeref and opPDeref.
constexpr TEntry kOpcodes[] = {
    {opNop, {"nop", okNone, 0, 0}},
    {opZero, {"zero", okNone, 0, 1}},
    {opOne, {"one", okNone, 0, 1}},
    {opPushInt, {"", okInt, 0, 1}},
    {opPushFloat, {"", okFloat, 0, 1}},
    {opPushString, {"", okConst, 0, 1}},
    {opStringCat, {"string_cat", okNone, 2, 1}},

    {opLoadA, {"load_a", okNone, 0, 1}},
    {opStoreA, {"store_a", okNone, 1, 0}},
    {opLoad, {"load", okFrame, 0, 1}},
    {opLoadRef, {"load_ref", okFrame, 0, 1}},
    {opStore, {"store", okFrame, 1, 0}},
    {opGLoad, {"gload", okVar, 0, 1}},
    {opGLoadRef, {"gload_ref", okVar, 0, 1}},
    {opGStore, {"gstore", okVar, 1, 0}},
    {opELoad, {"eload", okProp, 1, 1}},
    {opELoadRef, {"eload_ref", okProp, 1, 2}},
    {opEStore, {"estore", okProp, 2, 0}},
    {opPop, {"pop", okNone, 1, 0}},
    {opPopN, {"popn", okCount, -1, 0}},
    {opPushSF, {"pushsf", okNone, -1, -1}},
    {opPopSF, {"popsf", okNone, -1, -1}},
    {opDeref, {"deref", okNone, 1, 1}},
    {opPDeref, {"deref", okNone, 2, 1}},
    {opRStore, {"rstore", okNone, 2, 1}},
    {opPRStore, {"prstore", okNone, 3, 2}},
    {opCLoad, {"cload", okNone, 2, 1}},
    {opCLoadRef, {"cload_ref", okNone, 2, 1}},

    {opItoF, {"itof", okNone, 1, 1}},
    {opFtoI, {"ftoi", okNone, 1, 1}},
    {opItoB, {"itob", okNone, 1, 1}},
    {opFtoB, {"ftob", okNone, 1, 1}},
    {opStoB, {"stob", okNone, 1, 1}},
    {opItoS, {"itos", okNone, 1, 1}},
    {opFtoS, {"ftos", okNone, 1, 1}},

    {opAdd, {"add", okNone, 2, 1}},
    {opSub, {"sub", okNone, 2, 1}},
    {opMul, {"mul", okNone, 2, 1}},
    {opDiv, {"div", okNone, 2, 1}},
    {opMod, {"mod", okNone, 2, 1}},
    {opPow, {"pow", okNone, 2, 1}},
    {opRAdd, {"radd", okNone, 2, 1}},
    {opRSub, {"rsub", okNone, 2, 1}},
    {opRMul, {"rmul", okNone, 2, 1}},
    {opRDiv, {"rdiv", okNone, 2, 1}},
    {opRMod, {"rmod", okNone, 2, 1}},
    {opRPow, {"rpow", okNone, 2, 1}},
    {opNeg, {"neg", okNone, 1, 1}},
    {opLogNot, {"lognot", okNone, 1, 1}},

    {opRInc, {"rinc", okNone, 1, 1}},
    {opRDec, {"rdec", okNone, 1, 1}},
    {opRPostInc, {"rpostinc", okNone, 1, 1}},
    {opRPostDec, {"rpostdec", okNone, 1, 1}},

    {opOr, {"or", okNone, 2, 1}},
    {opXor, {"xor", okNone, 2, 1}},
    {opAnd, {"and", okNone, 2, 1}},
    {opROr, {"ror", okNone, 2, 1}},
    {opRXor, {"rxor", okNone, 2, 1}},
    {opRAnd, {"rand", okNone, 2, 1}},
    {opShl, {"shl", okNone, 2, 1}},
    {opShr, {"shr", okNone, 2, 1}},
    {opRShl, {"rshl", okNone, 2, 1}},
    {opRShr, {"rshr", okNone, 2, 1}},

    {opFAdd, {"fadd", okNone, 2, 1}},
    {opFSub, {"fsub", okNone, 2, 1}},
    {opFMul, {"fmul", okNone, 2, 1}},
    {opFDiv, {"fdiv", okNone, 2, 1}},
    {opFMod, {"fmod", okNone, 2, 1}},
    {opFPow, {"fpow", okNone, 2, 1}},
    {opRFAdd, {"rfadd", okNone, 2, 1}},
    {opRFSub, {"rfsub", okNone, 2, 1}},
    {opRFMul, {"rfmul", okNone, 2, 1}},
    {opRFDiv, {"rfdiv", okNone, 2, 1}},
    {opRFMod, {"rfmod", okNone, 2, 1}},
    {opRFPow, {"rfpow", okNone, 2, 1}},
    {opFNeg, {"fneg", okNone, 1, 1}},

    {opJmp, {"jmp", okAbs, 0, 0}},
    {opJt, {"jt", okAbs, 1, 1}},
    {opJtPop, {"jt_pop", okAbs, 1, 0}},
    {opJnt, {"jnt", okAbs, 1, 1}},
    {opJntPop, {"jnt_pop", okAbs, 1, 0}},
    {opJmpRel, {"jmp", okRel, 0, 0}},
    {opJtRel, {"jt", okRel, 1, 1}},
    {opJtPopRel, {"jt_pop", okRel, 1, 0}},
    {opJntRel, {"jnt", okRel, 1, 1}},
    {opJntPopRel, {"jnt_pop", okRel, 1, 0}},
    {opCall, {"call", okFunc, -1, -1}},
    {opECall, {"ecall", okMeth, -1, -1}},
    {opDCall, {"dcall", okDCall, -1, -1}},
    {opRet, {"ret", okNone, -1, -1}},

    {opLt, {"lt", okNone, 2, 1}},
    {opGt, {"gt", okNone, 2, 1}},
    {opLeq, {"leq", okNone, 2, 1}},
    {opGeq, {"geq", okNone, 2, 1}},
    {opEq, {"eq", okNone, 2, 1}},
    {opNeq, {"neq", okNone, 2, 1}},
    {opFLt, {"f_lt", okNone, 2, 1}},
    {opFGt, {"f_gt", okNone, 2, 1}},
    {opFLeq, {"f_leq", okNone, 2, 1}},
    {opFGeq, {"f_geq", okNone, 2, 1}},
    {opFEq, {"f_eq", okNone, 2, 1}},
    {opFNeq, {"f_neq", okNone, 2, 1}},
    {opStrCmp, {"strcmp", okNone, 2, 1}},
};

constexpr std::array<TOpcodeInfo, 256> BuildTable() {
    std::array<TOpcodeInfo, 256> table{};
    // The explicit fill gives unlisted bytes an empty mnemonic instead of a null pointer.
    for (auto& info : table) info = TOpcodeInfo{"", okInvalid, 0, 0};
    for (const auto& entry : kOpcodes) table[entry.opcode] = entry.info;
    return table;
}

constexpr std::array<TOpcodeInfo, 256> kTable = BuildTable();

}  // namespace

// Any uint8_t is 0 to 255, so the lookup needs no range check.
const TOpcodeInfo& OpcodeInfo(std::uint8_t opcode) { return kTable[opcode]; }

// Covers 0x80 to 0x89, the five absolute and five relative jumps. Call (0x8a) and ret fall outside
// the range.
bool IsJump(std::uint8_t opcode) { return opcode >= opJmp && opcode <= opJntPopRel; }

bool IsRelativeJump(std::uint8_t opcode) { return opcode >= opJmpRel && opcode <= opJntPopRel; }

// Written as position > size - bytes instead of position + bytes > size, so the check cannot
// overflow. With size 10 and position 7, Need(4) throws because 7 > 6. A negative position also
// throws.
void CCodeCursor::Need(std::int32_t bytes) const {
    if (position < 0 || position > size - bytes) throw CScriptRuntimeError("Truncated bytecode");
}

std::uint8_t CCodeCursor::ReadU8() {
    Need(1);
    return base[position++];
}

std::int8_t CCodeCursor::ReadS8() { return static_cast<std::int8_t>(ReadU8()); }

std::int32_t CCodeCursor::ReadS32() {
    Need(4);
    const std::uint8_t* p = base + position;
    position += 4;
    // Little-endian. The bytes 01 00 00 80 give 0x80000001, which is -2147483647 as int32_t.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t TInstruction::JumpTarget() const {
    // The sum is taken in uint32_t, so it wraps instead of overflowing. At position 100 with
    // length 5 and operand -10, the target is 95. The result is not checked against the code size.
    if (IsRelativeJump(opcode))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(position + length) +
                                         static_cast<std::uint32_t>(operand));
    return operand;
}

EDecode DecodeInstruction(const std::uint8_t* code, std::int32_t size, std::int32_t position, TInstruction& out) {
    // Resetting out first means a failed decode leaves default fields, apart from position and,
    // when it was read, the opcode.
    out = TInstruction{};
    out.position = position;
    if (position < 0 || position >= size) return EDecode::truncated;
    out.opcode = code[position];
    const TOpcodeInfo& info = OpcodeInfo(out.opcode);
    if (info.operand == okInvalid) return EDecode::invalidOpcode;
    // left counts the opcode byte itself.
    const std::int32_t left = size - position;
    CCodeCursor cursor(code, size, position + 1);
    if (info.operand == okDCall) {
        // The fixed part is 10 bytes: opcode, a 4-byte name, a 4-byte type and a 1-byte count.
        // Checking it first means the cursor reads below never throw.
        if (left < 10) return EDecode::truncated;
        out.operand = cursor.ReadS32();
        out.typeIndex = cursor.ReadS32();
        out.count = cursor.ReadS8();
        out.argTypes = cursor.GetPosition();
        // A count of zero or less means no argument types, so the length stays 10. With left 18
        // and count 2, (18-10)/4 = 2 passes and the length is 18. With count 3, the decode is
        // truncated.
        if (out.count > 0 && (left - 10) / 4 < out.count) return EDecode::truncated;
        out.length = 10 + 4 * (out.count > 0 ? out.count : 0);
    } else if (info.operand != okNone) {
        // Every other operand kind is one 32-bit value after the opcode, 5 bytes in all.
        if (left < 5) return EDecode::truncated;
        out.operand = cursor.ReadS32();
        out.length = 5;
    } else {
        out.length = 1;
    }
    return EDecode::ok;
}

}  // namespace ombric
