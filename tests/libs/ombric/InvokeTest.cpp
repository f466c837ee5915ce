// Calling script functions from native code.
#include <regex>

#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

// int add(int a, int b); float half(float x); string greet(string s, Creature c);
// void nothing(); bool flag(bool b)
class Invoking : public VmTest {
protected:
    // Set in SetUp to the program named "calls"; Fn looks functions up in it, so every test starts
    // with all five functions emitted and linked.
    CProgram* program = nullptr;
    // Passed by address as greet's Creature argument; the script reads its name property through a
    // property link.
    Creature creature;

    void SetUp() override {
        VmTest::SetUp();
        program = &NewProgram("calls");
        Asm a(*program);
        a.Function("add", CTypes::Integer, {CTypes::Integer, CTypes::Integer});
        // Arguments are read at frame offsets -1 and -2, added, and stored in the return register
        // by opStoreA before the frame is popped; add(40, 2) gives 42.
        a(opPushSF)(opLoad, -1)(opLoad, -2)(opAdd)(opStoreA)(opPopSF)(opRet);
        a.Function("half", CTypes::Float, {CTypes::Float});
        // Multiplies the argument by the constant 0.5, so half(5.0) gives 2.5 and half(3.0) gives
        // 1.5.
        a(opPushSF)(opLoad, -1).Float(0.5f)(opFMul)(opStoreA)(opPopSF)(opRet);
        a.Function("greet", CTypes::String, {CTypes::String, ClassData<Creature>().type});
        // The link index must exist before the code that uses it, because opELoad names the
        // property by this index; Link at the end binds it.
        const std::int32_t name = program->AddPropertyLink("Creature", "name");
        // Concatenates the string argument, ", " and the creature's name, so "hello" becomes
        // "hello, " followed by that name.
        a(opPushSF)(opLoad, -1)
            .Str(", ")(opStringCat)(opLoad, -2)(opELoad, name)(opStringCat)(opStoreA)(opPopSF)(opRet);
        a.Function("nothing", CTypes::Void);
        // Pushes and pops a value without opStoreA, so no result is written.
        a(opPushSF).Int(5)(opPop)(opPopSF)(opRet);
        a.Function("flag", CTypes::Boolean, {CTypes::Boolean});
        // Logical not of the argument: flag(true) returns the integer slot 0.
        a(opPushSF)(opLoad, -1)(opLogNot)(opStoreA)(opPopSF)(opRet);
        // Runs after every function and property link is emitted, so the name link used by greet
        // is bound before any test invokes it.
        program->Link();
    }
    const CFunctionDecl* Fn(const char* name) const { return program->FindFunction(name); }
};

TEST_F(Invoking, TypedArgumentPacksReachTheScript) {
    // Each pack turns its native values into slots with script types, which Invoke compares with
    // the declared parameters.
    vm->Invoke(program, Fn("add"), CArgsImpl2<int, int>(40, 2));
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(42));
    // A double argument is accepted for a float parameter because the pack stores it as a Float
    // slot.
    vm->Invoke(program, Fn("half"), CArgsImpl1<double>(5.0));
    EXPECT_EQ(SlotFloat(vm->GetReturnRegister()), 2.5f);
    vm->Invoke(program, Fn("greet"), CArgsImpl2<std::string, Creature*>("hello", &creature));
    EXPECT_EQ(Text(vm->GetReturnRegister()), "hello, rat");
    vm->Invoke(program, Fn("flag"), CArgsImpl1<bool>(true));
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(0));
    // CArgsView takes parallel value and type arrays the caller already holds; the count of 2 must
    // fit both.
    const TSlot values[] = {IntSlot(3), IntSlot(4)};
    const TypePtr types[] = {CTypes::Integer, CTypes::Integer};
    vm->Invoke(program, Fn("add"), CArgsView(values, types, 2));
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(7));
    ExpectMachineAtRest(IntSlot(7));
}

TEST_F(Invoking, ArgumentPacksConvertAndTypeTheirValues) {
    const CArgsImpl1<bool> flag(true);
    // true is stored as the integer slot 1 but typed Boolean.
    EXPECT_EQ(flag.Values()[0], IntSlot(1));
    EXPECT_EQ(flag.Types()[0], CTypes::Boolean);
    const CArgsImpl3<double, std::uint32_t, const char*> mixed(2.5, 0xFFFFFFFFu, "text");
    EXPECT_EQ(mixed.Count(), 3);
    EXPECT_EQ(mixed.Values()[0], FloatSlot(2.5f));
    EXPECT_EQ(mixed.Types()[0], CTypes::Float);
    // 0xFFFFFFFFu is stored as the signed 32-bit -1 and typed Integer.
    EXPECT_EQ(mixed.Values()[1], IntSlot(-1));
    EXPECT_EQ(mixed.Types()[1], CTypes::Integer);
    EXPECT_EQ(Text(mixed.Values()[2]), "text");
    // The C string is copied into a new script string allocated on the machine's heap.
    EXPECT_TRUE(vm->GetHeap().IsAllocated(SlotPtr<void>(mixed.Values()[2]))) << "on the machine's heap";
    EXPECT_EQ(mixed.Types()[2], CTypes::String);
    Hero hero;
    const CArgsImpl1<Hero*> object(&hero);
    // An object pointer is stored as its CObjectInterface base and typed with the class registered
    // for Hero.
    EXPECT_EQ(object.Values()[0], PtrSlot(static_cast<CObjectInterface*>(&hero)));
    EXPECT_EQ(object.Types()[0], ClassData<Hero>().type);
    const CArgsImpl0 none;
    EXPECT_EQ(none.Count(), 0);
    // An empty pack has no value array at all, not an empty one.
    EXPECT_EQ(none.Values(), nullptr);
}

TEST_F(Invoking, NativeValuesBecomeScriptValues) {
    const TSlot text = ToScriptValue<std::string>("made here");
    EXPECT_EQ(Text(text), "made here");
    EXPECT_TRUE(vm->GetHeap().IsAllocated(SlotPtr<void>(text))) << "on the machine's heap";
    EXPECT_NE(ToScriptValue(std::string()), ToScriptValue(std::string())) << "each call makes a new string";
    EXPECT_EQ(ToScriptValue(true), IntSlot(1));
    EXPECT_EQ(ToScriptValue(2.5), FloatSlot(2.5f));
}

TEST_F(Invoking, FailuresHaveTheirExactTextsAndChangeNothing) {
    // Preset to 5 so the final check shows that none of the failing calls wrote the return
    // register.
    vm->SetReturnRegister(IntSlot(5));
    // Types are compared before anything runs: int, float against int, int fails, and the text
    // prints both signatures.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->Invoke(program, Fn("add"), CArgsImpl2<int, float>(1, 2.0f)); }),
              "Ombric runtime error (Invoke):\nInvoke of script function from C++ failed.\n\n"
              "Function is defined in script as:\n\n\tint add (int, int)\n\n"
              "The application expected this signature:\n\n\tint add (int, float)\n\n\n");
    // A count mismatch is reported the same way, with the extra parameter in the expected
    // signature.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->Invoke(program, Fn("nothing"), CArgsImpl1<int>(1)); }),
              "Ombric runtime error (Invoke):\nInvoke of script function from C++ failed.\n\n"
              "Function is defined in script as:\n\n\tvoid nothing ()\n\n"
              "The application expected this signature:\n\n\tvoid nothing (int)\n\n\n");
    // InvokeByName and InvokeFunction put the program name in the header, unlike the signature
    // errors of Invoke.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(program, "missing", CArgsImpl0()); }),
              "Ombric runtime error (calls):\nCould not invoke script function \"missing\".\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeFunction(program, nullptr, CArgsImpl0()); }),
              "Ombric runtime error (calls):\nCould not invoke NULL function.\n\n");
    ExpectMachineAtRest(IntSlot(5));

    // A null program does nothing.
    EXPECT_NO_THROW(vm->InvokeByName(nullptr, "missing", CArgsImpl0()));
    EXPECT_NO_THROW(vm->InvokeFunction(nullptr, nullptr, CArgsImpl0()));
    std::int32_t cell = 9;
    // With a null program RInvoke does nothing, so the destination keeps 9.
    EXPECT_NO_THROW(vm->RInvoke(nullptr, nullptr, &cell, CArgsImpl0()));
    EXPECT_EQ(cell, 9);
}

TEST_F(Invoking, RInvokeCopiesTheResultOfAMatchingType) {
    std::int32_t sum = 0;
    // RInvoke invokes and then copies the return register into the destination when its type fits
    // T: 2 + 3 stores 5.
    vm->RInvoke(program, Fn("add"), &sum, CArgsImpl2<int, int>(2, 3));
    EXPECT_EQ(sum, 5);
    float half = 0;
    vm->RInvoke(program, Fn("half"), &half, CArgsImpl1<float>(3.0f));
    EXPECT_EQ(half, 1.5f);
    std::string text;
    // A const char* argument serves the string parameter; the string result is copied into the
    // std::string.
    vm->RInvoke(program, Fn("greet"), &text, CArgsImpl2<const char*, Creature*>("hi", &creature));
    EXPECT_EQ(text, "hi, rat");
    std::int32_t untouched = 77;
    vm->RInvoke(program, Fn("nothing"), &untouched, CArgsImpl0());
    EXPECT_EQ(untouched, 77) << "a void function leaves the cell";
    // A null destination still runs the function; the result is only left in the return register.
    vm->RInvoke<std::int32_t>(program, Fn("add"), nullptr, CArgsImpl2<int, int>(2, 3));
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(5));
}

TEST_F(Invoking, RInvokeRefusesAResultOfAnotherType) {
    std::int32_t cell = 3;
    const std::string text =
        ErrorText<CScriptRuntimeError>([&] { vm->RInvoke(program, Fn("half"), &cell, CArgsImpl1<float>(1.0f)); });
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex("Ombric runtime error:\nRInvoke: The return type of script fuction\"float half\\(float p0\\)\" "
                   "is not compatible with the destination variable of 'int' type\\.\n\n"
                   "Expression 'pFun->GetType\\(\\) == CTypeMap<T>::TypeOf\\(\\)' failed in "
                   "'libs/ombric/VirtualMachine\\.h', line: [0-9]+\n\n")))
        << text;
    // The refused copy leaves the cell at 3.
    EXPECT_EQ(cell, 3);
    std::string string;
    // An int result into a std::string is refused too.
    EXPECT_THROW(vm->RInvoke(program, Fn("add"), &string, CArgsImpl2<int, int>(1, 1)), CScriptRuntimeError);
}

TEST_F(Invoking, NativeCallersMayPushTheirOwnArguments) {
    // The caller pushes the slots itself; the 38 below is 8 + 30, so the loads at -1 and -2 read
    // the first two pushes, not the -1 on top.
    vm->PushInt(8);
    vm->PushInt(30);
    vm->PushInt(-1);
    // Execute starts at the raw code offset, skipping the signature checks Invoke makes.
    vm->Execute(program, Fn("add")->GetCodeOffset());
    vm->Pop();
    vm->Pop();
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(38));
    ExpectMachineAtRest(IntSlot(38));
}

TEST_F(Invoking, TheStackIsBoundedAtBothEnds) {
    // Popping an empty stack throws underflow.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->Pop(); }), "Ombric runtime error:\nStack underflow.\n\n");
    // kStackSlots - 1 pushes fill the stack; the next push overflows.
    for (std::int32_t i = 0; i < CVirtualMachine::kStackSlots - 1; ++i) vm->PushInt(i);
    EXPECT_EQ(vm->GetStackDepth(), CVirtualMachine::kStackSlots - 1);
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->PushInt(1); }),
              std::string("Ombric runtime error:\n") + CVirtualMachine::kStackOverflowText + "\n\n");
    // A refused push leaves the depth unchanged.
    EXPECT_EQ(vm->GetStackDepth(), CVirtualMachine::kStackSlots - 1) << "nothing moved";
    // With no room for arguments, Invoke throws and leaves the depth unchanged.
    EXPECT_THROW(vm->Invoke(program, Fn("add"), CArgsImpl2<int, int>(1, 2)), CScriptRuntimeError);
    EXPECT_EQ(vm->GetStackDepth(), CVirtualMachine::kStackSlots - 1);
    // The top slot holds the last value pushed, kStackSlots - 2.
    EXPECT_EQ(vm->PopInt(), CVirtualMachine::kStackSlots - 2);
    vm->PushFloat(1.5f);
    EXPECT_EQ(*vm->Peek(0), FloatSlot(1.5f));
    // DumpStack(n) prints slots st0 to stn, top first.
    EXPECT_EQ(vm->DumpStack(1), "st0:\t3FC00000\nst1:\t3FFD\n");
    EXPECT_EQ(vm->PopFloat(), 1.5f);
    vm->PushInt(-2);
    EXPECT_EQ(vm->DumpStack(0), "st0:\tFFFFFFFFFFFFFFFE\n");
    // Reset empties the stack.
    vm->Reset();
    EXPECT_EQ(vm->GetStackDepth(), 0);
    EXPECT_EQ(vm->DumpStack(5), "st0:\t0\n") << "the dump stops at the bottom slot";
}

}  // namespace
}  // namespace ombric::test
