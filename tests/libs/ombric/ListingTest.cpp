/*
 * Checks the disassembler's text for single instructions and short stretches of code. A table
 * pairs each opcode with a sample operand and the listing text expected for it. The fixture fills
 * one program with the string, globals, links and functions that those operands index. Each check
 * emits bytes at the program's position and compares ListCode with a numbered line. Further tests
 * check that the table matches IsValidOpcode over all 256 bytes, relative jump targets, dcall
 * signatures, listing ranges, and failures on invalid or truncated code.
 */
#include <bit>
#include <optional>
#include <set>

#include "tests/support/ScriptTestSupport.h"

namespace ombric::test {
namespace {

// One table row. ListOne emits the opcode byte and then the 32-bit operand only when the operand
// is present.
struct Line {
    std::uint8_t opcode;
    // For load, load_ref and store, negative operands list as arguments (-1 is arg:0, -3 is arg:2,
    // INT32_MIN is arg:2147483647) and operands from 2 up list as locals (2 is loc:0, 5 is loc:3).
    std::optional<std::int32_t> operand;
    const char* text;
};

// Every opcode with a representative operand and its listing text.
const Line kLines[] = {
    {0x00, {}, "nop"},
    {0x01, {}, "zero"},
    {0x02, {}, "one"},
    {0x03, 42, "42 (int)"},
    {0x03, -5, "-5 (int)"},
    {0x04, std::bit_cast<std::int32_t>(2.5f), "2.500000 (float)"},
    {0x05, 0, "\"hello\" (string)"},
    {0x06, {}, "string_cat"},
    {0x10, {}, "load_a"},
    {0x11, {}, "store_a"},
    {0x12, -1, "load [arg:0]"},
    {0x12, 2, "load [loc:0]"},
    {0x13, -3, "load_ref [arg:2]"},
    {0x13, 3, "load_ref [loc:1]"},
    {0x14, 5, "store [loc:3]"},
    {0x14, -2, "store [arg:1]"},
    {0x12, INT32_MIN, "load [arg:2147483647]"},
    {0x15, 0, "gload [gCount] (int)"},
    {0x16, 1, "gload_ref [gName] (string)"},
    {0x17, 0, "gstore [gCount] (int)"},
    {0x18, 0, "eload \"CDVGame.Hp\""},
    {0x19, 0, "eload_ref \"CDVGame.Hp\""},
    {0x1a, 0, "estore \"CDVGame.Hp\""},
    {0x1d, {}, "pop"},
    {0x1e, 3, "popn 3"},
    {0x1f, {}, "pushsf"},
    {0x20, {}, "popsf"},
    {0x21, {}, "deref"},
    {0x22, {}, "deref"},
    {0x23, {}, "rstore"},
    {0x24, {}, "prstore"},
    {0x25, {}, "cload"},
    {0x26, {}, "cload_ref"},
    {0x30, {}, "itof"},
    {0x31, {}, "ftoi"},
    {0x32, {}, "itob"},
    {0x33, {}, "ftob"},
    {0x34, {}, "stob"},
    {0x35, {}, "itos"},
    {0x36, {}, "ftos"},
    {0x40, {}, "add"},
    {0x41, {}, "sub"},
    {0x42, {}, "mul"},
    {0x43, {}, "div"},
    {0x44, {}, "mod"},
    {0x45, {}, "pow"},
    {0x46, {}, "radd"},
    {0x47, {}, "rsub"},
    {0x48, {}, "rmul"},
    {0x49, {}, "rdiv"},
    {0x4a, {}, "rmod"},
    {0x4b, {}, "rpow"},
    {0x4c, {}, "neg"},
    {0x4d, {}, "lognot"},
    {0x50, {}, "rinc"},
    {0x51, {}, "rdec"},
    {0x52, {}, "rpostinc"},
    {0x53, {}, "rpostdec"},
    {0x60, {}, "or"},
    {0x61, {}, "xor"},
    {0x62, {}, "and"},
    {0x63, {}, "ror"},
    {0x64, {}, "rxor"},
    {0x65, {}, "rand"},
    {0x66, {}, "shl"},
    {0x67, {}, "shr"},
    {0x68, {}, "rshl"},
    {0x69, {}, "rshr"},
    {0x70, {}, "fadd"},
    {0x71, {}, "fsub"},
    {0x72, {}, "fmul"},
    {0x73, {}, "fdiv"},
    {0x74, {}, "fmod"},
    {0x75, {}, "fpow"},
    {0x76, {}, "rfadd"},
    {0x77, {}, "rfsub"},
    {0x78, {}, "rfmul"},
    {0x79, {}, "rfdiv"},
    {0x7a, {}, "rfmod"},
    {0x7b, {}, "rfpow"},
    {0x7c, {}, "fneg"},
    {0x80, 100, "jmp 100"},
    {0x81, 7, "jt 7"},
    {0x82, 0, "jt_pop 0"},
    {0x83, 12, "jnt 12"},
    {0x84, 99, "jnt_pop 99"},
    {0x8a, 0, "call 0"},
    {0x8a, 1, "call -1 (external)"},
    {0x8b, 0, "ecall \"CDVGame.Walk\""},
    {0x8d, {}, "ret"},
    {0x90, {}, "lt"},
    {0x91, {}, "gt"},
    {0x92, {}, "leq"},
    {0x93, {}, "geq"},
    {0x94, {}, "eq"},
    {0x95, {}, "neq"},
    {0x96, {}, "f_lt"},
    {0x97, {}, "f_gt"},
    {0x98, {}, "f_leq"},
    {0x99, {}, "f_geq"},
    {0x9a, {}, "f_eq"},
    {0x9b, {}, "f_neq"},
    {0x9c, {}, "strcmp"},
};

// The table's operands are indices into what SetUp creates. String 0 is "hello", globals 0 and 1
// are gCount and gName, link 0 is the property or method link, and function link 0 is Main.
// Function link 1 is Parent, which lists as "call -1 (external)".
class Listing : public ScriptTest {
protected:
    CProgram program;

    void SetUp() override {
        ScriptTest::SetUp();
        // Interned first, so the string operand 0 in the table lists as "hello".
        program.InternString("hello");
        program.AddGlobalVariable(CTypes::Integer, "gCount", 0);
        program.AddGlobalVariable(CTypes::String, "gName", 0);
        OwnGlobalLink(program, "gCount");
        OwnGlobalLink(program, "gName");
        program.AddPropertyLink("CDVGame", "Hp");
        program.AddMethodLink("CDVGame", "Walk");
        // Main's code offset 0 is what "call 0" shows for function link 0.
        program.AddFunction(CTypes::Void, "Main")->SetCodeOffset(0);
        OwnFunctionLink(program, "Main");
        CFunctionDecl parent(CTypes::Void, "Parent");
        ImportedFunctionLink(program, "Parent", &parent);
    }

    // Emits at the current position and lists exactly one instruction from there, so consecutive
    // calls lay the table's instructions out one after another.
    std::string ListOne(const Line& line) {
        const std::int32_t at = program.GetPosition();
        program.Emit8(line.opcode);
        if (line.operand) program.Emit32(*line.operand);
        return program.ListCode(at, 1);
    }
};

// Listing line format: the position right-aligned in five columns, two spaces, the text and a
// newline. For example, 7 gives "    7  pop\n".
std::string Numbered(std::int32_t at, const std::string& text) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d  ", at);
    return number + text + "\n";
}

// The position read before ListOne is where that call emits, so each row is expected at its own
// growing offset.
TEST_F(Listing, EveryInstruction) {
    for (const Line& line : kLines) {
        const std::int32_t at = program.GetPosition();
        EXPECT_EQ(ListOne(line), Numbered(at, line.text)) << "opcode " << int(line.opcode);
    }
}

// A std::set collapses repeated opcodes such as the two 0x03 rows. Adding the dcall and
// relative-jump opcodes tested below, the set must hold exactly the bytes IsValidOpcode accepts.
TEST_F(Listing, TheTableCoversExactlyTheValidOpcodes) {
    std::set<int> listed;
    for (const Line& line : kLines) listed.insert(line.opcode);
    for (int dcallAndRelativeJumps : {0x85, 0x86, 0x87, 0x88, 0x89, 0x8c}) listed.insert(dcallAndRelativeJumps);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(IsValidOpcode(static_cast<std::uint8_t>(byte)), listed.count(byte) == 1) << "byte " << byte;
}

// A relative jump is 5 bytes, and its target is position + 5 + displacement. At 100 with -7 this
// gives 98, and the next jump at 105 gives 103.
TEST_F(Listing, RelativeJumpsShowDisplacementAndTarget) {
    program.SetPosition(100);
    const struct {
        std::uint8_t opcode;
        const char* text;
    } jumps[] = {
        {0x85, "jmp +-7 (98)"},  {0x86, "jt +-7 (103)"},      {0x87, "jt_pop +-7 (108)"},
        {0x88, "jnt +-7 (113)"}, {0x89, "jnt_pop +-7 (118)"},
    };
    for (const auto& jump : jumps) {
        const std::int32_t at = program.GetPosition();
        program.EmitOp(static_cast<EOpcode>(jump.opcode), -7);
        EXPECT_EQ(program.ListCode(at, 1), Numbered(at, jump.text));
    }
    // The five jumps above occupy 100 to 124, so this one sits at 125 and targets 125 + 5 + 12 =
    // 142.
    program.EmitOp(opJmpRel, 12);
    EXPECT_EQ(program.ListCode(125, 1), Numbered(125, "jmp +12 (142)"));
}

// dcall layout: opcode, string index of the name, return type index, an 8-bit argument count, then
// one 32-bit type index per argument. The first is 1 + 4 + 4 + 1 + 3 * 4 = 22 bytes, so Reset
// starts at 22.
TEST_F(Listing, LateBoundCallShowsDeducedSignature) {
    TypePtr character = CTypes::GetClassType("CDVCharacter");
    program.EmitOp(opDCall, program.InternString("Find"));
    program.Emit32(CTypes::Integer->GetIndex());
    program.Emit8(3);
    for (TypePtr arg : {CTypes::Float, CTypes::String, character}) program.Emit32(arg->GetIndex());
    program.EmitOp(opDCall, program.InternString("Reset"));
    program.Emit32(CTypes::Void->GetIndex());
    program.Emit8(0);
    EXPECT_EQ(program.ListAllCode(),
              Numbered(0, "dcall \"int Find(float, string, CDVCharacter)\"") + Numbered(22, "dcall \"void Reset()\""));
}

// The bytes are pushsf at 0, pushint at 1 to 5, pop at 6, popsf at 7 and ret at 8. ListCode's
// second argument is a byte count, and an instruction is listed when it starts inside the range. A
// range of 1..5 therefore shows only pushint, while 1..6 adds pop. A zero or negative count lists
// nothing, and a count past the end stops at the code's end.
TEST_F(Listing, StretchesAndFaults) {
    program.EmitOp(opPushSF);
    program.EmitOp(opPushInt, 1);
    program.EmitOp(opPop);
    program.EmitOp(opPopSF);
    program.EmitOp(opRet);
    EXPECT_EQ(program.ListCode(1, 5), Numbered(1, "1 (int)"));
    EXPECT_EQ(program.ListCode(1, 6), Numbered(1, "1 (int)") + Numbered(6, "pop"));
    EXPECT_EQ(program.ListCode(0, 0), "");
    EXPECT_EQ(program.ListCode(0, -3), "");
    EXPECT_EQ(program.ListCode(8, 100), Numbered(8, "ret"));

    // 0x7f lies between fneg (0x7c) and jmp (0x80) and is no opcode, so listing everything throws.
    program.Emit8(0x7f);
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.ListAllCode(); }),
              "Ombric runtime error:\nDisassembler: Invalid bytecode: 0x7f\n\n\n");
    // pushint followed by only one of its four operand bytes.
    CProgram truncated;
    truncated.Emit8(opPushInt);
    truncated.Emit8(1);
    EXPECT_THROW(truncated.ListAllCode(), CScriptRuntimeError);
}

}  // namespace
}  // namespace ombric::test
