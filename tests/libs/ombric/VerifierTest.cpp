/*
 * Checks the bytecode verifier through FindBytecodeFault, which returns an empty string for sound
 * code and otherwise the text of the first fault found, and VerifyBytecode, which throws a
 * CScriptRuntimeError carrying that same text. The fixture rebuilds a small program before each
 * case and every case emits the code of Main(int a, int b), which starts at offset 0 unless a case
 * moves it. In that code negative frame offsets are arguments (-1 is a, -2 is b), 0 and 1 are the
 * return address and the saved frame, and offsets from 2 upward are locals in push order.
 */
#include <functional>

#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/Verifier.h"

namespace ombric::test {
namespace {

// Programs with one function Main(int a, int b) whose code the case writes.
class Verifier : public ScriptTest {
protected:
    // Owns the native class whose property and methods the program's links name; it lives as long
    // as the fixture.
    std::unique_ptr<TestClass> native;
    std::unique_ptr<CProgram> program;
    CFunctionDecl* main = nullptr;

    void SetUp() override {
        ScriptTest::SetUp();
        native = std::make_unique<TestClass>("Native");
        // Take2 has a parameter list of two ints, Nothing returns void, and Any is variadic with
        // no parameter list, which ecall cannot verify.
        native->Property("Hp", CTypes::Integer)
            .Method("Take2", CTypes::Integer, {CTypes::Integer, CTypes::Integer})
            .Method("Nothing", CTypes::Void)
            .VarMethod("Any", nullptr);
        Reset();
    }

    // Gives each case the same tables over empty code: variable link 0 is g, one interned string,
    // property link 0 is Native.Hp, method links 0 to 2 are Take2, Nothing and Any, and function
    // link 0 is Main.
    void Reset() {
        program = std::make_unique<CProgram>();
        program->AddGlobalVariable(CTypes::Integer, "g", 0);
        OwnGlobalLink(*program, "g");
        program->InternString("text");
        program->AddPropertyLink("Native", "Hp");
        program->AddMethodLink("Native", "Take2");
        program->AddMethodLink("Native", "Nothing");
        program->AddMethodLink("Native", "Any");
        main = program->AddFunction(CTypes::Integer, "Main");
        main->AddParam(CTypes::Integer, "a");
        main->AddParam(CTypes::Integer, "b");
        // Offset 0 makes Main's code whatever the case emits first.
        main->SetCodeOffset(0);
        OwnFunctionLink(*program, "Main");
    }

    CProgram& P() { return *program; }
    void Op(EOpcode op) { program->EmitOp(op); }
    void Op(EOpcode op, std::int32_t operand) { program->EmitOp(op, operand); }
    void Prologue() { Op(opPushSF); }
    void Epilogue() {
        Op(opPopSF);
        Op(opRet);
    }
    // Emits a dynamic call: the name string operand, a 4-byte result type index defaulting to int,
    // a 1-byte argument count and a 4-byte int type index per argument; the call's object goes on
    // top of its arguments.
    void DCall(std::int32_t count, TypePtr result = nullptr) {
        Op(opDCall, 0);
        program->Emit32((result ? result : CTypes::Integer)->GetIndex());
        // The count is a single byte, and the verifier reads it signed, so 0xff is -1.
        program->Emit8(static_cast<std::uint8_t>(count));
        for (std::int32_t i = 0; i < count; ++i) program->Emit32(CTypes::Integer->GetIndex());
    }
};

TEST_F(Verifier, SoundCodePasses) {
    // Linking resolves the Take2 and Nothing method links; an ecall through an unlinked method is
    // a fault.
    P().Link();
    // int Main(int a, int b) { int x = a; while (x < b) { int t = x; x = t + 1; } g = x; ... }
    Prologue();
    Op(opLoad, -1);  // x
    Op(opJmp, 0);    // to the condition, patched below
    const std::int32_t body = P().GetPosition();
    Op(opLoad, 2);  // t = x
    Op(opLoadRef, 2);
    Op(opLoad, 3);
    Op(opOne);
    Op(opAdd);
    Op(opRStore);
    // rstore leaves the stored value, which the statement drops.
    Op(opPop);
    Op(opPop);  // end of t's scope
    const std::int32_t condition = P().GetPosition();
    Op(opLoad, 2);
    Op(opLoad, -2);
    Op(opLt);
    // A relative target counts from the end of the 5-byte instruction, so the offset is body minus
    // the position just after it.
    Op(opJtPopRel, body - (P().GetPosition() + 5));
    // The jmp's operand starts at 7: pushsf is byte 0, load with its 4-byte operand takes bytes 1
    // to 5 and the jmp opcode is byte 6.
    P().Patch32(7, condition);
    Op(opLoad, 2);
    Op(opGStore, 0);
    Op(opPushInt, 4);  // Take2(4, x) on a null object
    Op(opLoad, 2);
    Op(opZero);
    // ecall pops the null object and Take2's two arguments and pushes the int result, which the
    // next pop drops.
    Op(opECall, 0);
    Op(opPop);
    Op(opZero);
    Op(opECall, 1);  // void: leaves nothing
    Op(opZero);
    Op(opZero);
    DCall(1);
    // store_a pops the dcall's result, keeping the depth balanced.
    Op(opStoreA);
    Op(opZero);
    Op(opZero);
    // call needs Main's two arguments on the stack; with one fewer it is a fault, and popn 2 drops
    // them after the call.
    Op(opCall, 0);  // Main(0, 0)
    Op(opPopN, 2);
    Op(opLoadA);
    Op(opJnt, 0);
    const std::int32_t patch = P().GetPosition() - 4;
    Op(opPop);
    // Points the jnt at the one-byte pop just emitted, so the taken and the fall-through path both
    // reach it with the tested value still on the stack.
    P().Patch32(patch, P().GetPosition() - 1);
    Op(opOne);
    Op(opStore, 2);  // x = 1
    Op(opPop);       // x
    Epilogue();
    // Sound code gives an empty fault string; the listing is shown only when this fails.
    EXPECT_EQ(FindBytecodeFault(P()), "") << P().ListAllCode();
    EXPECT_NO_THROW(VerifyBytecode(P()));
}

TEST_F(Verifier, FaultyCode) {
    // Each case writes into a fresh program and gives the start of the expected fault; the
    // verifier may add more, such as a position, so only the prefix is compared.
    struct Case {
        const char* label;
        std::function<void()> write;
        const char* fault;
    } cases[] = {
        {"invalid opcode",
         [&] {
             Prologue();
             P().Emit8(0x0f);
         },
         "invalid opcode 0xf at position 1"},
        {"truncated operand",
         [&] {
             Prologue();
             P().Emit8(opPushInt);
             // pushint needs four operand bytes and only one follows.
             P().Emit8(1);
         },
         "truncated instruction at position 1"},
        {"truncated dcall types",
         [&] {
             Prologue();
             Op(opDCall, 0);
             P().Emit32(CTypes::Integer->GetIndex());
             P().Emit8(2);
             // Two argument types are declared but only one is written.
             P().Emit32(CTypes::Integer->GetIndex());
         },
         "truncated instruction at position 1"},
        {"string constant",
         [&] {
             Prologue();
             Op(opPushString, 500);
         },
         "string constant 500 out of range at position 1"},
        {"variable link",
         [&] {
             Prologue();
             Op(opGLoad, 1);
         },
         "variable link 1 out of range at position 1"},
        {"property link",
         [&] {
             Prologue();
             Op(opZero);
             Op(opELoad, -1);
         },
         "property link -1 out of range at position 2"},
        {"method link",
         [&] {
             Prologue();
             Op(opZero);
             Op(opECall, 3);
         },
         "method link 3 out of range at position 2"},
        {"function link",
         [&] {
             Prologue();
             Op(opCall, 1);
         },
         "function link 1 out of range at position 1"},
        {"dcall name",
         [&] {
             Prologue();
             Op(opDCall, 77);
             P().Emit32(CTypes::Integer->GetIndex());
             P().Emit8(0);
         },
         "string constant 77 out of range at position 1"},
        {"dcall type",
         [&] {
             Prologue();
             Op(opDCall, 0);
             P().Emit32(9999);
             P().Emit8(0);
         },
         "type index 9999 out of range at position 1"},
        {"dcall argument type",
         [&] {
             Prologue();
             Op(opDCall, 0);
             P().Emit32(0);
             P().Emit8(1);
             P().Emit32(-1);
         },
         "type index -1 out of range at position 1"},
        {"dcall count",
         [&] {
             Prologue();
             Op(opDCall, 0);
             P().Emit32(0);
             P().Emit8(0xff);
         },
         "negative argument count -1 at position 1"},
        {"popn count",
         [&] {
             Prologue();
             Op(opPopN, -1);
         },
         "negative popn count -1 at position 1"},
        {"jump into an operand",
         [&] {
             Prologue();
             // Target 3 lies inside the jmp's own operand, bytes 2 to 5.
             Op(opJmp, 3);
         },
         "jump target 3 is not an instruction start at position 1"},
        {"jump past the code",
         [&] {
             Prologue();
             Op(opJmp, 600);
         },
         "jump target 600 is not an instruction start"},
        {"relative jump",
         [&] {
             Prologue();
             // From the instruction's end at 6, -2 lands on 4, inside its operand.
             Op(opJmpRel, -2);
         },
         "jump target 4 is not an instruction start"},
        {"function start",
         [&] {
             Prologue();
             Op(opPushInt, 0);
             Epilogue();
             // Offset 3 lies inside pushint's operand, bytes 2 to 5.
             main->SetCodeOffset(3);
         },
         "function Main does not start an instruction at position 3"},
        {"argument 2 of 2",
         [&] {
             Prologue();
             // Argument indexes are -offset - 1, so -3 is argument 2, one past a function with two
             // parameters.
             Op(opLoad, -3);
         },
         "argument 2 of a function with 2 parameters at position 1"},
        {"far argument",
         [&] {
             Prologue();
             // By the same rule INT32_MIN gives argument 2147483647.
             Op(opLoad, INT32_MIN);
         },
         "argument 2147483647 of a function with 2 parameters at position 1"},
        {"return address slot",
         [&] {
             Prologue();
             Op(opLoadRef, 0);
         },
         "frame offset 0 is no argument or local at position 1"},
        {"saved frame slot",
         [&] {
             Prologue();
             Op(opStore, 1);
         },
         "frame offset 1 is no argument or local"},
        {"local not pushed",
         [&] {
             Prologue();
             // Offset 2 is local 0, which exists only once a value has been pushed after pushsf.
             Op(opLoad, 2);
         },
         "local 0 does not exist at position 1"},
        {"store into the popped slot",
         [&] {
             Prologue();
             Op(opZero);
             // store pops its value first, here the only pushed value, so local 0 no longer exists
             // to receive it.
             Op(opStore, 2);
         },
         "local 0 does not exist at position 2"},
        {"frame before pushsf", [&] { Op(opLoad, -1); }, "frame access before pushsf at position 0"},
        {"pop into the frame",
         [&] {
             Prologue();
             // Nothing has been pushed since pushsf, so the pop counts as underflow rather than
             // reaching the frame.
             Op(opPop);
         },
         "stack underflow at position 1"},
        {"popn too far",
         [&] {
             Prologue();
             Op(opZero);
             Op(opPopN, 2);
         },
         "stack underflow at position 2"},
        {"binary on one value",
         [&] {
             Prologue();
             Op(opZero);
             Op(opAdd);
         },
         "stack underflow at position 2"},
        {"popsf with a local",
         [&] {
             Prologue();
             Op(opZero);
             // popsf requires nothing left above the frame; the zero is still there.
             Epilogue();
         },
         "popsf with locals or temporaries left at position 2"},
        {"ret inside the frame",
         [&] {
             Prologue();
             // ret is valid only after popsf has brought the return address back to the top.
             Op(opRet);
         },
         "ret without the return address on top at position 1"},
        {"second pushsf",
         [&] {
             Prologue();
             Op(opPushSF);
         },
         "pushsf not on the return address at position 1"},
        {"call without arguments",
         [&] {
             Prologue();
             Op(opZero);
             Op(opCall, 0);
         },
         "call without its arguments at position 2"},
        {"unlinked method",
         [&] {
             Prologue();
             Op(opZero);
             // Without Link the method link has nothing resolved behind it.
             Op(opECall, 1);
         },
         "unlinked method at position 2"},
        {"ecall of a variadic method",
         [&] {
             P().Link();
             Prologue();
             Op(opZero);
             // Any has no parameter list, so the verifier cannot tell how many arguments this
             // ecall takes.
             Op(opECall, 2);
         },
         "ecall of a method without a parameter list at position 2"},
        {"ecall without its arguments",
         [&] {
             P().Link();
             Prologue();
             Op(opZero);
             // Take2 needs the object and two arguments, and only one value is there.
             Op(opECall, 0);
         },
         "stack underflow at position 2"},
        {"dcall without its arguments",
         [&] {
             Prologue();
             Op(opZero);
             // Two arguments plus the object are needed and only one value is there.
             DCall(2);
         },
         "stack underflow at position 2"},
        {"paths disagree",
         [&] {
             Prologue();
             Op(opOne);
             // Target 8 is the popsf: pushsf is 0, one is 1, jnt_pop spans 2 to 6 and zero is 7,
             // so the jump arrives with one value fewer than the fall-through from 7.
             Op(opJntPop, 8);  // skips the push below
             Op(opZero);
             Epilogue();  // popsf at 8, reached with and without the pushed value
         },
         "stack depth 2 from position 7 differs from 1 at position 8"},
    };
    for (const Case& c : cases) {
        Reset();
        c.write();
        const std::string fault = FindBytecodeFault(P());
        EXPECT_TRUE(fault.starts_with(c.fault)) << c.label << ": " << fault;
        // VerifyBytecode wraps exactly the text FindBytecodeFault returned.
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { VerifyBytecode(P()); }),
                  "Ombric runtime error:\nBytecode verifier: " + fault + ".\n\n")
            << c.label;
    }
}

TEST_F(Verifier, CodeOutsideFunctionsIsOnlyDecoded) {
    // Main begins after the two one-byte pops, and no function start leads to them.
    main->SetCodeOffset(2);
    Op(opPop);  // never reached from a function: its depth is not checked
    Op(opPop);
    Prologue();
    Epilogue();
    EXPECT_EQ(FindBytecodeFault(P()), "");
}

TEST_F(Verifier, FunctionLinksMustLeadToInstructionStarts) {
    Prologue();
    Op(opPushInt, 1);
    Op(opPop);
    Epilogue();
    // Moves function link 0 into pushint's operand, which is reported although Main's declared
    // offset is still 0.
    P().GetFunctionLink(0)->codeOffset = 2;
    EXPECT_EQ(FindBytecodeFault(P()), "function link 0 does not lead to an instruction start at position 2");
}

}  // namespace
}  // namespace ombric::test
