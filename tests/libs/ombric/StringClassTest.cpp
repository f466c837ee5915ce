// The methods of the class "string".
#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

class StringClass : public VmTest {
protected:
    // Calls a string method on a text (null for a null receiver).
    TSlot Call(const char* method, const char* text, std::vector<std::int32_t> args) {
        std::vector<TSlot> slots;
        for (std::int32_t arg : args) slots.push_back(IntSlot(arg));
        CStringObject* receiver = text ? vm->NewString(text) : nullptr;
        TSlot result = 0;
        // Finds the method by name in the string class's method table and invokes it with the
        // machine, the receiver, a result slot that starts at 0, the argument count and the
        // integer slots; the final argument is passed as nullptr.
        ClassData<CStringObject>().methods.Find(method)->Invoke(
            *vm, receiver, &result, static_cast<std::int32_t>(slots.size()), slots.data(), nullptr);
        return result;
    }
};

TEST_F(StringClass, SubstringsFollowTheCountRules) {
    struct TCase {
        const char* method;
        const char* text;
        std::vector<std::int32_t> args;
        const char* result;
    };
    // Clamping rules: a negative Left or Right count takes the whole text, and a count past the
    // end stops there. Mid is empty when its start is negative or at or past the end, and a
    // negative Mid count takes the rest, so Mid(1, -1) of "abc" is "bc". A null receiver gives an
    // empty result.
    const TCase cases[] = {
        {"Left", "abc", {-1}, "abc"},   {"Left", "abc", {2}, "ab"},     {"Left", "abc", {0}, ""},
        {"Left", "abc", {3}, "abc"},    {"Right", "abc", {5}, "abc"},   {"Right", "abc", {1}, "c"},
        {"Right", "abc", {-1}, "abc"},  {"Right", "abc", {0}, ""},      {"Mid", "abcdef", {2, 2}, "cd"},
        {"Mid", "abc", {3, 1}, ""},     {"Mid", "abc", {-1, 2}, ""},    {"Mid", "abc", {1, -1}, "bc"},
        {"Mid", "abc", {0, 10}, "abc"}, {"Mid", "abcdef", {5, 3}, "f"}, {"Left", nullptr, {2}, ""},
        {"Right", nullptr, {-1}, ""},   {"Mid", nullptr, {0, 1}, ""},   {"Left", "", {4}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " of " + (c.text ? c.text : "NULL"));
        const TSlot result = Call(c.method, c.text, c.args);
        // An empty result, even one from a null receiver, is still a new string object on the
        // machine's heap.
        ASSERT_NE(result, 0u) << "a result is always a string object";
        EXPECT_EQ(Text(result), c.result);
        EXPECT_TRUE(vm->GetHeap().IsAllocated(SlotPtr<void>(result)));
    }
    // Mid(3, 1) of "abc" starts at the end, which leaves the result without a raw text pointer.
    EXPECT_EQ(SlotString(Call("Mid", "abc", {3, 1}))->GetRawText(), nullptr) << "an empty result has no text";
    // The script method Length leaves out the terminator, unlike GetLength.
    EXPECT_EQ(Call("Length", "abc", {}), IntSlot(3));
    EXPECT_EQ(Call("Length", "", {}), IntSlot(0));
    EXPECT_EQ(Call("Length", nullptr, {}), IntSlot(0));
}

TEST_F(StringClass, IsClassZeroAndIsCalledFromScripts) {
    EXPECT_EQ(ClassData<CStringObject>().index, 0);
    EXPECT_EQ(ClassData<CStringObject>().type, CTypes::String);
    // Mid's declared signature of two integers returning a string is what a script's method link
    // is checked against.
    const interface_method* mid = ClassData<CStringObject>().methods.Find("Mid");
    EXPECT_EQ(*mid->GetParamTypes(), (std::vector<TypePtr>{CTypes::Integer, CTypes::Integer}));
    EXPECT_EQ(mid->GetReturnType(), CTypes::String);

    // string run(string s) { return s.Mid(1, s.Length() - 2); }
    CProgram& program = NewProgram("strings");
    Asm a(program);
    a.Function("run", CTypes::String, {CTypes::String});
    // For "[inside]", Length gives 8 and 8 - 2 is 6, so Mid(1, 6) skips the first character and
    // returns "inside".
    a(opPushSF).Int(1)(opLoad, -1)(opECall, program.AddMethodLink("string", "Length")).Int(2)(opSub)(opLoad, -1);
    a(opECall, program.AddMethodLink("string", "Mid"))(opStoreA)(opPopSF)(opRet);
    program.Link();
    std::string result;
    vm->RInvoke(&program, program.FindFunction("run"), &result, CArgsImpl1<std::string>("[inside]"));
    EXPECT_EQ(result, "inside");
    Creature creature;
    // Invoking run with no arguments conflicts with its string parameter, so the error lists both
    // signatures.
    EXPECT_EQ(
        ErrorText<CScriptRuntimeError>(
            [&] { vm->Invoke(&program, program.FindFunction("run"), CArgsView(nullptr, nullptr, 0)); }),
        "Ombric runtime error (Invoke):\nInvoke of script function from C++ failed.\n\nFunction is defined in "
        "script as:\n\n\tstring run (string)\n\nThe application expected this signature:\n\n\tstring run ()\n\n\n");
}

}  // namespace
}  // namespace ombric::test
