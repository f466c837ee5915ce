// The effect of each instruction group on the stack, with hand-assembled code.
#include <cctype>
#include <climits>
#include <functional>
#include <cmath>
#include <limits>

#include "tests/support/VmTestSupport.h"
#include "libs/ombric/Array.h"

namespace ombric::test {
namespace {

// One instruction of a case. A jump's operand is the index of the target
// instruction in the case; a float push carries its value.
struct TOp {
    EOpcode op;
    // Immediate value, a float's bit pattern, or for jumps the index of the target instruction
    // within the case.
    std::int32_t operand = 0;
    // Selects the encoding size the test assumes: 5 bytes with an operand, 1 byte without one.
    bool hasOperand = false;
    // Marks an operand that must be turned into a byte position, absolute or relative, before
    // emitting.
    bool jump = false;
};

TOp O(EOpcode op) { return {op}; }
TOp O(EOpcode op, std::int32_t operand) { return {op, operand, true}; }
TOp I(std::int32_t value) { return {opPushInt, value, true}; }
TOp F(float value) { return {opPushFloat, std::bit_cast<std::int32_t>(value), true}; }
TOp J(EOpcode op, std::int32_t targetIndex) { return {op, targetIndex, true, true}; }

// Globals of every case program: g int = 10 (link 0), f float = 2.5 (link 1), a int[3] (link 2).
const TOp GR = O(opGLoadRef, 0);
// GR and FR push references to g and f, GL the value of g, AL the value of the array a. Their link
// numbers follow the order in which the test adds and links the globals.
const TOp GL = O(opGLoad, 0);
const TOp FR = O(opGLoadRef, 1);
const TOp AL = O(opGLoad, 2);

struct TCase {
    const char* name;
    std::vector<TOp> code;
    std::vector<TSlot> stack;  // from the bottom up
};

// Names a case in test listings (its bytes would change from run to run).
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

// Shorthands for expected integer and float slots.
TSlot Is(std::int32_t value) { return IntSlot(value); }
TSlot Fs(float value) { return FloatSlot(value); }

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Expected values are traced by hand. In mul wraps, 65536 * 65537 = 2^32 + 65536, which wraps to
// 65536. In pow, 3^21 = 10460353203, and subtracting 2 * 2^32 leaves 1870418611. In int at a
// reference: 10 + 5 - 2 = 13, * 3 = 39, / 4 = 9, % 5 = 4, cubed gives 64. In frame, the local
// starts at 1, adding argument 7 stores 8, and adding 10 through its reference makes 18. That 18
// leaves through the return register after the frame and both pushed words are removed.
const TCase kCases[] = {
    // Constants and the stack itself.
    {"pushes", {O(opNop), O(opZero), O(opOne), I(-5), F(2.5f)}, {Is(0), Is(1), Is(-5), Fs(2.5f)}},
    {"pop", {I(1), I(2), O(opPop)}, {Is(1)}},
    {"popn", {I(1), I(2), I(3), O(opPopN, 2)}, {Is(1)}},
    {"popn 0", {I(1), O(opPopN, 0)}, {Is(1)}},
    {"return register", {I(9), O(opStoreA), O(opLoadA), O(opLoadA)}, {Is(9), Is(9)}},
    // Frames: argument 7 and a fake return address, then a local.
    {"frame",
     {I(7), I(99), O(opPushSF), I(1), O(opLoad, -1), O(opLoad, 2), O(opAdd), O(opStore, 2), O(opLoadRef, 2), I(10),
      O(opRAdd), O(opPop), O(opLoad, 2), O(opStoreA), O(opPop), O(opPopSF), O(opPopN, 2), O(opLoadA)},
     {Is(18)}},
    // Globals and references.
    {"gload gstore", {GL, I(3), O(opGStore, 0), GL}, {Is(10), Is(3)}},
    {"deref", {GR, O(opDeref)}, {Is(10)}},
    {"rstore keeps the reference", {GR, I(4), O(opRStore), O(opDeref), GL}, {Is(4), Is(4)}},
    {"array element",
     {AL, I(1), O(opCLoadRef), I(42), O(opRStore), O(opPop), AL, I(1), O(opCLoad), AL, I(0), O(opCLoad)},
     {Is(42), Is(0)}},
    // Conversions.
    {"itof", {I(-3), O(opItoF)}, {Fs(-3.0f)}},
    {"ftoi truncates", {F(-2.7f), O(opFtoI), F(2.7f), O(opFtoI)}, {Is(-2), Is(2)}},
    {"ftoi of NaN and out of range",
     {F(kNaN), O(opFtoI), F(kInf), O(opFtoI), F(-1e20f), O(opFtoI), F(3e9f), O(opFtoI)},
     {Is(0), Is(INT_MAX), Is(INT_MIN), Is(INT_MAX)}},
    {"itob", {I(5), O(opItoB), I(0), O(opItoB), I(-1), O(opItoB)}, {Is(1), Is(0), Is(1)}},
    {"ftob",
     {F(kNaN), O(opFtoB), F(0.0f), O(opFtoB), F(-0.0f), O(opFtoB), F(0.1f), O(opFtoB)},
     {Is(1), Is(0), Is(0), Is(1)}},
    // Integer arithmetic wraps.
    {"add wraps", {I(INT_MAX), I(1), O(opAdd)}, {Is(INT_MIN)}},
    {"sub wraps", {I(INT_MIN), I(1), O(opSub)}, {Is(INT_MAX)}},
    {"mul wraps", {I(65536), I(65537), O(opMul)}, {Is(65536)}},
    {"div truncates", {I(-7), I(2), O(opDiv), I(7), I(-2), O(opDiv)}, {Is(-3), Is(-3)}},
    {"mod takes the sign of a",
     {I(-7), I(2), O(opMod), I(7), I(-2), O(opMod), I(INT_MIN), I(-1), O(opMod)},
     {Is(-1), Is(1), Is(0)}},
    {"pow",
     {I(2), I(10), O(opPow), I(2), I(31), O(opPow), I(5), I(-1), O(opPow), I(3), I(0), O(opPow), I(3), I(21), O(opPow)},
     {Is(1024), Is(INT_MIN), Is(1), Is(1), Is(1870418611)}},
    {"neg and lognot",
     {I(5), O(opNeg), I(INT_MIN), O(opNeg), I(0), O(opLogNot), I(3), O(opLogNot)},
     {Is(-5), Is(INT_MIN), Is(1), Is(0)}},
    {"int at a reference",
     {GR, I(5), O(opRAdd), I(2), O(opRSub), I(3), O(opRMul), I(4), O(opRDiv), I(5), O(opRMod), I(3), O(opRPow),
      O(opDeref)},
     {Is(64)}},
    {"bits at a reference",
     {GR, I(5), O(opROr), I(6), O(opRAnd), I(7), O(opRXor), I(3), O(opRShl), I(2), O(opRShr), O(opDeref)},
     {Is(2)}},
    {"increments", {GR, O(opRInc), O(opRInc), O(opDeref), GR, O(opRDec), O(opDeref)}, {Is(12), Is(11)}},
    {"post increments leave the old value",
     {GR, O(opRPostInc), GL, GR, O(opRPostDec), GL},
     {Is(10), Is(11), Is(11), Is(10)}},
    // Bits.
    {"bitwise", {I(12), I(10), O(opOr), I(12), I(10), O(opXor), I(12), I(10), O(opAnd)}, {Is(14), Is(6), Is(8)}},
    {"shifts use b & 31",
     {I(1), I(33), O(opShl), I(-16), I(2), O(opShr), I(-1), I(31), O(opShl), I(-1), I(63), O(opShr)},
     {Is(2), Is(-4), Is(INT_MIN), Is(-1)}},
    // Floats.
    {"float arithmetic",
     {F(1.5f), F(2.25f),  O(opFAdd), F(1.5f), F(2.25f),  O(opFSub), F(1.5f),  F(2.0f),   O(opFMul), F(1.0f),
      F(0.0f), O(opFDiv), F(7.5f),   F(2.0f), O(opFMod), F(2.0f),   F(10.0f), O(opFPow), F(0.5f),   O(opFNeg)},
     {Fs(3.75f), Fs(-0.75f), Fs(3.0f), Fs(kInf), Fs(1.5f), Fs(1024.0f), Fs(-0.5f)}},
    {"float at a reference",
     {FR, F(1.0f), O(opRFAdd), F(0.5f), O(opRFSub), F(4.0f), O(opRFMul), F(2.0f), O(opRFDiv), F(4.0f), O(opRFMod),
      F(2.0f), O(opRFPow), O(opDeref)},
     {Fs(4.0f)}},
    // Comparisons.
    {"int comparisons",
     {I(-1), I(1), O(opLt), I(-1), I(1), O(opGt), I(2), I(2), O(opLeq), I(1), I(2), O(opGeq), I(3), I(3), O(opEq), I(3),
      I(3), O(opNeq)},
     {Is(1), Is(0), Is(1), Is(0), Is(1), Is(0)}},
    {"float comparisons",
     {F(1.0f), F(2.0f), O(opFLt), F(1.0f), F(2.0f), O(opFGt), F(2.0f), F(2.0f), O(opFLeq), F(2.0f), F(2.0f), O(opFGeq),
      F(-0.0f), F(0.0f), O(opFEq), F(1.0f), F(1.0f), O(opFNeq)},
     {Is(1), Is(0), Is(1), Is(1), Is(1), Is(0)}},
    {"NaN compares false except f_neq",
     {F(kNaN), F(kNaN), O(opFEq), F(kNaN), F(kNaN), O(opFNeq), F(kNaN), F(1.0f), O(opFLt), F(kNaN), F(1.0f), O(opFGeq)},
     {Is(0), Is(1), Is(0), Is(0)}},
    // Jumps: operands are instruction indices here.
    {"jmp", {J(opJmp, 2), I(100), I(1)}, {Is(1)}},
    {"jt keeps its condition", {I(3), J(opJt, 3), I(100), I(1)}, {Is(3), Is(1)}},
    {"jt falls through on 0", {I(0), J(opJt, 3), I(100), I(1)}, {Is(0), Is(100), Is(1)}},
    {"jt_pop", {I(3), J(opJtPop, 3), I(100), I(1)}, {Is(1)}},
    {"jnt keeps its condition", {I(0), J(opJnt, 3), I(100), I(1)}, {Is(0), Is(1)}},
    {"jnt_pop", {I(5), J(opJntPop, 3), I(100), I(1)}, {Is(100), Is(1)}},
    {"relative jumps",
     {J(opJmpRel, 2), I(100), I(0), J(opJntRel, 5), I(100), I(1), J(opJtPopRel, 8), I(200), I(9)},
     {Is(0), Is(9)}},
    {"relative jumps backwards",
     {J(opJmpRel, 4), I(1), O(opPop), J(opJmpRel, 6), I(0), J(opJntPopRel, 1), I(7)},
     {Is(7)}},
    {"jump past the end ends the run", {I(1), O(opJmp, 1000), I(2)}, {Is(1)}},
    {"ret with a negative address ends the run", {I(1), I(-1), O(opRet), I(2)}, {Is(1)}},
};

class Instructions : public VmTest, public ::testing::WithParamInterface<TCase> {};

// Adds and links the three globals in the order the GR, FR, GL and AL operands assume, then
// assembles the case in two passes and runs it.
TEST_P(Instructions, LeaveTheStackAsExpected) {
    const TCase& c = GetParam();
    CProgram& program = NewProgram("case");
    program.AddGlobalVariable(CTypes::Integer, "g", IntSlot(10));
    program.AddGlobalVariable(CTypes::Float, "f", FloatSlot(2.5f));
    program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 3), "a", 0);
    OwnGlobalLink(program, "g");
    OwnGlobalLink(program, "f");
    OwnGlobalLink(program, "a");
    // The first pass records the byte offset of every instruction; for {I(3), J(opJt, 3), I(100),
    // I(1)} these are 0, 5, 10, 15. This pass must finish before emitting, because forward jumps
    // need the offsets of later instructions.
    std::vector<std::int32_t> positions;
    std::int32_t at = 0;
    for (const TOp& op : c.code) {
        positions.push_back(at);
        at += op.hasOperand ? 5 : 1;
    }
    for (std::size_t i = 0; i < c.code.size(); ++i) {
        const TOp& op = c.code[i];
        if (!op.hasOperand) {
            program.EmitOp(op.op);
        } else if (op.jump) {
            // Absolute jumps take the target's offset; relative ones take it minus the offset just
            // past the jump. In relative jumps backwards, J(opJntPopRel, 1) at offset 21 targets
            // offset 5, so its operand is 5 - 26 = -21. The run goes 0, then 16 (push 0), back to
            // 5 (push 1, pop), then 26 (push 7), leaving only 7.
            const std::int32_t target = positions[static_cast<std::size_t>(op.operand)];
            program.EmitOp(op.op, IsRelativeJump(op.op) ? target - (positions[i] + 5) : target);
        } else {
            program.EmitOp(op.op, op.operand);
        }
    }
    // The slots RunCode returns are compared bottom-up with the case's expected stack.
    EXPECT_EQ(RunCode(program), c.stack);
}

// Test names may hold only letters, digits and underscores, so any other character of a case name
// becomes '_'; "popn 0" becomes popn_0.
INSTANTIATE_TEST_SUITE_P(Groups, Instructions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// String instructions: texts of the values they leave.
struct TStringCase {
    const char* name;
    // Builds the case's code through chained Asm calls.
    std::function<void(Asm&)> code;
    std::vector<std::string> texts;  // from the bottom up
};

class StringInstructions : public VmTest {};

TEST_F(StringInstructions, LeaveTheirTexts) {
    const TStringCase cases[] = {
        {"concatenation", [](Asm& a) { a.Str("ab").Str("cd")(opStringCat); }, {"abcd"}},
        {"itos", [](Asm& a) { a.Int(-42)(opItoS).Int(INT_MIN)(opItoS); }, {"-42", "-2147483648"}},
        {"ftos",
         [](Asm& a) { a.Float(3.0f)(opFtoS).Float(0.5f)(opFtoS).Float(123456789.0f)(opFtoS).Float(-1e20f)(opFtoS); },
         {"3", "0.5", "1.2345679e+08", "-1e+20"}},
    };
    // All string cases run inside one test on the same machine; each case gets its own program and
    // a trace naming it.
    for (const TStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProgram& program = NewProgram(c.name);
        Asm a(program);
        c.code(a);
        std::vector<std::string> texts;
        for (TSlot slot : RunCode(program)) texts.push_back(Text(slot));
        EXPECT_EQ(texts, c.texts);
        // Clears the stack before the next case runs on the same machine.
        vm->ResetStack();
    }
}

// Concatenating with null (opZero) on either side pushes the string operand itself, which is
// expected to be the program's string object 0. Two strings give a new object even when one of
// them is empty.
TEST_F(StringInstructions, ConcatenationWithNullGivesTheOtherObjectItself) {
    CProgram& program = NewProgram("cat");
    Asm(program).Str("xy")(opZero)(opStringCat)(opZero).Str("xy")(opStringCat).Str("xy").Str("")(opStringCat);
    const std::vector<TSlot> stack = RunCode(program);
    ASSERT_EQ(stack.size(), 3u);
    const TSlot constant = PtrSlot(static_cast<CObjectInterface*>(program.GetStringObject(0)));
    EXPECT_EQ(stack[0], constant);
    EXPECT_EQ(stack[1], constant);
    EXPECT_NE(stack[2], constant) << "two strings always give a new one";
    EXPECT_EQ(Text(stack[2]), "xy");
}

// Expected results: "" and null are both false and "a" is true. "" and null compare equal. A byte
// above 0x7F sorts after "z", so bytes compare as unsigned. "ab" sorts after its prefix "a".
TEST_F(StringInstructions, TruthAndComparison) {
    CProgram& program = NewProgram("cmp");
    Asm(program)
        .Str("")(opStoB)(opZero)(opStoB)
        .Str("a")(opStoB)
        .Str("")(opZero)(opStrCmp)
        .Str("a")
        .Str("b")(opStrCmp)
        .Str("b")
        .Str("a")(opStrCmp)
        .Str("\xe9")
        .Str("z")(opStrCmp)
        .Str("ab")
        .Str("a")(opStrCmp);
    EXPECT_EQ(RunCode(program), (std::vector<TSlot>{Is(0), Is(0), Is(1), Is(0), Is(-1), Is(1), Is(1), Is(1)}));
}

}  // namespace
}  // namespace ombric::test
