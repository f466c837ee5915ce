/*
 * Tests CProgram's bookkeeping apart from running code. It covers declaring and finding globals
 * and functions, and the arrays that array globals own. It also covers interned string constants
 * shared across programs, lookups in a clone, and typed writes to globals from the application.
 * Further tests check the cached class declaration, the text of global dumps and function
 * listings, label patching, and the code buffer's byte layout and bounds. Each test builds its own
 * CProgram.
 */
#include <functional>

#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/Array.h"

namespace ombric::test {
namespace {

using Program = ScriptTest;

// A second declaration under an existing name returns nullptr and leaves the first one as it was.
// The pointer returned by the first declaration stays valid after later additions.
TEST_F(Program, GlobalsAreDeclaredOncePerName) {
    CProgram program;
    TGlobalVar* count = program.AddGlobalVariable(CTypes::Integer, "count", IntSlot(3));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(program.AddGlobalVariable(CTypes::Float, "count", 0), nullptr);
    program.AddGlobalVariable(CTypes::Float, "speed", FloatSlot(1.5f));
    EXPECT_EQ(program.GetGlobals().size(), 2u);
    EXPECT_EQ(program.FindGlobalVariable("count"), count);
    EXPECT_EQ(program.FindGlobalVariable("Count"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(program.GetStringConstant(count->name), "count");
    EXPECT_EQ(SlotInt(program.GetVariable("count")), 3);
    EXPECT_EQ(SlotFloat(program.GetVariable("speed")), 1.5f);
    program.AddGlobalVariable(CTypes::Integer, "later", 0);
    EXPECT_EQ(program.FindGlobalVariable("count"), count) << "globals never move";
}

// The slot of an array global holds a CIntArrayObject of the declared length, zero-filled, which
// the program counts as owned.
TEST_F(Program, ArrayGlobalsGetArraysOfTheirOwn) {
    CProgram program;
    TGlobalVar* a = program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 3), "a", 0);
    auto* array = SlotPtr<CIntArrayObject>(a->value);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Count(), 3);
    EXPECT_EQ(array->At(2), 0u);
    EXPECT_EQ(program.GetOwnedArrayCount(), 1u);
    // Array sizes 0 and -1 make AddGlobalVariable throw, and no global is added.
    for (std::int32_t size : {0, -1}) {
        EXPECT_THROW(
            program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, size), "bad" + std::to_string(size), 0),
            CScriptRuntimeError);
    }
    EXPECT_EQ(program.GetGlobals().size(), 1u) << "a global whose array could not be made is not added";
}

TEST_F(Program, AssigningOneArrayGlobalToAnotherKeepsOneOwner) {
    // Two owners would free one array twice: the program frees what it made.
    auto program = std::make_unique<CProgram>();
    TypePtr ints = CTypes::GetArrayType(CTypes::Integer, 2);
    TGlobalVar* a = program->AddGlobalVariable(ints, "a", 0);
    TGlobalVar* b = program->AddGlobalVariable(ints, "b", 0);
    a->value = b->value;
    // Copying b's slot into a does not change ownership: both arrays stay owned by the program, so
    // the reset below frees each exactly once.
    EXPECT_EQ(program->GetOwnedArrayCount(), 2u);
    program.reset();  // frees both arrays once each (checked by the sanitizers)
}

TEST_F(Program, FunctionsAndLookups) {
    CProgram program;
    CFunctionDecl* first = program.AddFunction(CTypes::Integer, "Add");
    first->AddParam(CTypes::Integer, "a");
    first->AddParam(CTypes::GetReferenceType(CTypes::Float), "b");
    first->SetCodeOffset(10);
    // A duplicate function name returns nullptr, as globals do.
    EXPECT_EQ(program.AddFunction(CTypes::Void, "Add"), nullptr);
    EXPECT_EQ(program.GetFunctions().size(), 1u);
    CFunctionDecl* second = program.AddFunction(CTypes::Void, "Run");
    second->SetCodeOffset(30);
    EXPECT_EQ(program.FindFunction("Add"), first);
    EXPECT_EQ(program.FindFunction("add"), nullptr);
    EXPECT_EQ(first->ParamIndex("b"), 1);
    EXPECT_EQ(first->ParamIndex("c"), -1);
    // Parameter indices past the last give nullptr.
    EXPECT_EQ(first->GetParam(2), nullptr);

    struct {
        std::int32_t at;
        const CFunctionDecl* function;
    } positions[] = {{0, nullptr}, {9, nullptr}, {10, first}, {29, first}, {30, second}, {1000, second}};
    for (const auto& p : positions) EXPECT_EQ(program.FunctionAt(p.at), p.function) << p.at;

    // Signature format: return type, name, then each parameter as type and name, with references
    // written as "float&".
    EXPECT_EQ(CProgram::GetFunctionSignature(*first), "int Add(int a, float& b)");
    EXPECT_EQ(program.ListFunctionSignatures(), "int Add(int a, float& b)\nvoid Run()\n");
}

// Indices are per program and start at 0, and interning the same text again gives its first index.
// The string object for a text is shared by every program.
TEST_F(Program, StringConstantsAreInternedOnceHereAndProcessWide) {
    CProgram one;
    CProgram two;
    const std::int32_t hello = one.InternString("hello");
    EXPECT_EQ(one.InternString("world"), hello + 1);
    EXPECT_EQ(one.InternString("hello"), hello);
    EXPECT_EQ(two.InternString("hello"), 0);
    EXPECT_EQ(one.GetStringObject(hello), two.GetStringObject(0)) << "one object per text in the process";
    EXPECT_EQ(one.FindStringConstant("world"), hello + 1);
    EXPECT_EQ(one.FindStringConstant("nothing"), -1);
    // An out-of-range index gives an empty text or nullptr.
    EXPECT_EQ(one.GetStringConstant(99), "");
    EXPECT_EQ(one.GetStringObject(-1), nullptr);
    one.InternString("");
    // The list joins every constant, including the empty one, each followed by ", ".
    EXPECT_EQ(one.ListStringConstants(), "hello, world, , ");
}

// Many names: each global, function and constant is found by its name, in the
// program and in a clone; a text is kept up to its first NUL byte.
TEST_F(Program, ManyNamesAreFoundHereAndInAClone) {
    // Two thousand globals and functions. Every seventh is looked up in the original and in its
    // clone.
    CProgram program;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_NE(program.AddGlobalVariable(CTypes::Integer, "g" + n, IntSlot(i)), nullptr);
        ASSERT_NE(program.AddFunction(CTypes::Void, "f" + n), nullptr);
    }
    EXPECT_EQ(program.AddGlobalVariable(CTypes::Integer, "g1999", 0), nullptr);
    EXPECT_EQ(program.AddFunction(CTypes::Void, "f0"), nullptr);
    std::unique_ptr<CProgram> copy = program.Clone();
    for (const CProgram* p : {&program, copy.get()}) {
        for (int i = 0; i < 2000; i += 7) {
            const std::string n = std::to_string(i);
            const TGlobalVar* global = p->FindGlobalVariable("g" + n);
            ASSERT_NE(global, nullptr) << n;
            EXPECT_EQ(SlotInt(global->value), i);
            EXPECT_EQ(p->StringConstantText(global->name), "g" + n);
            ASSERT_NE(p->FindFunction("f" + n), nullptr) << n;
            EXPECT_EQ(p->FindFunction("f" + n)->GetName(), "f" + n);
        }
        EXPECT_EQ(p->FindGlobalVariable("g2000"), nullptr);
        // Functions and globals are looked up separately, so the global name "g0" is no function.
        EXPECT_EQ(p->FindFunction("g0"), nullptr);
        // A global's name field is the string-constant index of its text.
        EXPECT_EQ(p->FindStringConstant("g5"), p->FindGlobalVariable("g5")->name);
    }
    // Text is kept only up to the first NUL. "ab\0cd" is stored as "ab", so interning "ab" or
    // looking up "ab\0x" finds the same index.
    const std::int32_t cut = program.InternString(std::string("ab\0cd", 5));
    EXPECT_EQ(program.StringConstantText(cut), "ab");
    EXPECT_EQ(program.InternString("ab"), cut);
    EXPECT_EQ(program.FindStringConstant(std::string("ab\0x", 4)), cut);
    EXPECT_EQ(program.StringConstantText(-1), "");
}

// The application writes globals by name through typed setters. Object writes are accepted for
// class, object and string globals (a string taking a CStringObject or nullptr). Int writes are
// accepted for int and bool, float writes for float, and other pairings are refused.
TEST_F(Program, ApplicationAccessToGlobals) {
    CProgram program;
    program.SetName("game.sc");
    TypePtr game = CTypes::GetClassType("CDVGame");
    program.AddGlobalVariable(game, "game", 0);
    program.AddGlobalVariable(CTypes::Object, "any", 0);
    program.AddGlobalVariable(CTypes::Integer, "count", 0);
    program.AddGlobalVariable(CTypes::Boolean, "flag", 0);
    program.AddGlobalVariable(CTypes::Float, "speed", 0);
    program.AddGlobalVariable(CTypes::String, "text", 0);
    program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 2), "numbers", 0);

    CObjectInterface native;
    CStringObject string("s");
    program.SetObjectVariable("game", &native);
    program.SetObjectVariable("any", &native);
    program.SetObjectVariable("text", &string);
    program.SetObjectVariable("text", nullptr);
    program.SetIntVariable("count", -4);
    program.SetIntVariable("flag", 9);
    program.SetFloatVariable("speed", 0.25f);
    EXPECT_EQ(SlotPtr<CObjectInterface>(program.GetVariable("game")), &native);
    EXPECT_EQ(SlotInt(program.GetVariable("count")), -4);
    // Writing 9 to a bool global stores 1.
    EXPECT_EQ(SlotInt(program.GetVariable("flag")), 1);
    EXPECT_EQ(SlotFloat(program.GetVariable("speed")), 0.25f);

    // Reading and writing undeclared names give different messages, both as runtime errors.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.GetVariable("hero"); }),
              "Ombric runtime error:\nApplication asked for variable \"hero\" that is not declared within the "
              "script.\n\n");
    const std::string notDeclared =
        "Ombric runtime error:\nApplication tried to write to variable \"hero\" that is not declared within the "
        "script.\n\n";
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.SetObjectVariable("hero", &native); }), notDeclared);
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.SetIntVariable("hero", 1); }), notDeclared);
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.SetFloatVariable("hero", 1); }), notDeclared);

    // Values the global's type cannot hold would be misread by script code.
    struct {
        std::function<void()> write;
        const char* text;
    } refused[] = {
        {[&] { program.SetObjectVariable("numbers", &native); },
         "Application tried to write an object to variable \"numbers\" of type 'int[2]'."},
        {[&] { program.SetObjectVariable("count", &native); },
         "Application tried to write an object to variable \"count\" of type 'int'."},
        {[&] { program.SetObjectVariable("text", &native); },
         "Application tried to write an object to variable \"text\" of type 'string'."},
        {[&] { program.SetIntVariable("game", 1); },
         "Application tried to write an int to variable \"game\" of type 'CDVGame'."},
        {[&] { program.SetIntVariable("speed", 1); },
         "Application tried to write an int to variable \"speed\" of type 'float'."},
        {[&] { program.SetFloatVariable("count", 1); },
         "Application tried to write a float to variable \"count\" of type 'int'."},
    };
    for (const auto& r : refused)
        EXPECT_EQ(ErrorText<CScriptRuntimeError>(r.write), std::string("Ombric runtime error:\n") + r.text + "\n\n");
}

// GetDeclaration describes the program as a class: globals as properties in declaration order and
// functions as methods. The method's code offset reads -1 although Scale's own offset is 0.
TEST_F(Program, DeclarationListsGlobalsAndFunctions) {
    CProgram program;
    program.AddGlobalVariable(CTypes::Integer, "count", 0);
    program.AddGlobalVariable(CTypes::String, "name", 0);
    CFunctionDecl* f = program.AddFunction(CTypes::Float, "Scale");
    f->AddParam(CTypes::Float, "by");
    f->SetCodeOffset(0);
    const CClassDecl* decl = program.GetDeclaration();
    ASSERT_EQ(decl->Properties().size(), 2u);
    EXPECT_EQ(decl->Properties()[1].name, "name");
    EXPECT_EQ(decl->Properties()[1].type, CTypes::String);
    const CFunctionDecl* method = decl->FindMethod("Scale");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(CProgram::GetFunctionSignature(*method), "float Scale(float by)");
    EXPECT_EQ(method->GetCodeOffset(), -1);

    program.AddGlobalVariable(CTypes::Float, "late", 0);
    // The declaration is built once and reused, so a global added later is missing from it.
    // Passing true rebuilds it with three properties.
    EXPECT_EQ(program.GetDeclaration(), decl) << "cached";
    EXPECT_EQ(decl->Properties().size(), 2u);
    EXPECT_EQ(program.GetDeclaration(true)->Properties().size(), 3u);
}

// Each global is written as type, name and value. Bools print as true or false and floats with six
// decimals. Object and class slots print as the raw hex value, strings print quoted with a null
// string as "", and int arrays list their elements in braces. Void and reference globals print no
// value.
TEST_F(Program, GlobalsDump) {
    CProgram program;
    CObjectInterface native;
    CStringObject text("hi");
    program.AddGlobalVariable(CTypes::Boolean, "on", IntSlot(1));
    program.AddGlobalVariable(CTypes::Boolean, "off", 0);
    program.AddGlobalVariable(CTypes::Integer, "count", IntSlot(-3));
    program.AddGlobalVariable(CTypes::Float, "speed", FloatSlot(0.5f));
    program.AddGlobalVariable(CTypes::Object, "any", 0xABCDEF012345ull);
    program.AddGlobalVariable(CTypes::Void, "nothing", 0);
    program.AddGlobalVariable(CTypes::String, "text", PtrSlot(&text));
    program.AddGlobalVariable(CTypes::String, "none", 0);
    program.AddGlobalVariable(CTypes::GetClassType("CDVGame"), "game", 0x10ull);
    TGlobalVar* numbers = program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 3), "numbers", 0);
    SlotPtr<CIntArrayObject>(numbers->value)->At(1) = IntSlot(-8);
    program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Float, 2), "floats", 0);
    program.AddGlobalVariable(CTypes::GetReferenceType(CTypes::Integer), "ref", 0);
    EXPECT_EQ(program.DumpGlobals(),
              "bool on = true\n"
              "bool off = false\n"
              "int count = -3\n"
              "float speed = 0.500000\n"
              "object any = 0xABCDEF012345\n"
              "void nothing (don't know)\n"
              "string text = \"hi\"\n"
              "string none = \"\"\n"
              "CDVGame game = 0x10\n"
              "int[3] numbers = { 0 -8 0 }\n"
              "float[2] floats = { }\n"
              "int& ref = ...\n");
}

// A function's listing runs from its code offset to the next placed function's offset or the end
// of the code. A function without an offset, or a name not declared, gives an empty text.
TEST_F(Program, FunctionListings) {
    CProgram program;
    CFunctionDecl* first = program.AddFunction(CTypes::Void, "First");
    CFunctionDecl* second = program.AddFunction(CTypes::Void, "Second");
    program.AddFunction(CTypes::Void, "Unplaced");
    first->SetCodeOffset(program.GetPosition());
    program.EmitOp(opPushSF);
    program.EmitOp(opPopSF);
    program.EmitOp(opRet);
    second->SetCodeOffset(program.GetPosition());
    program.EmitOp(opPushSF);
    program.EmitOp(opZero);
    program.EmitOp(opPop);
    program.EmitOp(opPopSF);
    program.EmitOp(opRet);
    EXPECT_EQ(program.ListFunction("First"), "    0  pushsf\n    1  popsf\n    2  ret\n");
    EXPECT_EQ(program.ListFunction("Second"), "    3  pushsf\n    4  zero\n    5  pop\n    6  popsf\n    7  ret\n");
    EXPECT_EQ(program.ListFunction("Unplaced"), "");
    EXPECT_EQ(program.ListFunction("Missing"), "");
    // Together the two functions cover all the code, so their listings add up to the whole
    // listing.
    EXPECT_EQ(program.ListAllCode(), program.ListFunction("First") + program.ListFunction("Second"));
}

// EmitLabelRef writes a 4-byte placeholder, and ResolveLabels writes in the absolute position
// where each label was placed. Here one is 1 byte, jnt_pop is 5 bytes at 1 and jmp is 5 bytes at
// 6, so end lands at 11.
TEST_F(Program, LabelsArePatchedIntoJumps) {
    CProgram program;
    const std::int32_t end = program.NewLabel();
    const std::int32_t top = program.NewLabel();
    program.PlaceLabel(top);
    program.EmitOp(opOne);
    program.Emit8(opJntPop);
    program.EmitLabelRef(end);
    program.Emit8(opJmp);
    program.EmitLabelRef(top);
    program.PlaceLabel(end);
    program.EmitOp(opRet);
    program.ResolveLabels();
    EXPECT_EQ(program.ListAllCode(), "    0  one\n    1  jnt_pop 11\n    6  jmp 0\n   11  ret\n");

    // Placing label -1 is an internal error.
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { program.PlaceLabel(-1); }),
              "Ombric internal error: Outputting uninitialized label.\n\n");
    // A label referenced but never placed fails when labels are resolved, not when the reference
    // is emitted.
    CProgram unplaced;
    unplaced.Emit8(opJmp);
    unplaced.EmitLabelRef(unplaced.NewLabel());
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { unplaced.ResolveLabels(); }),
              "Ombric internal error: Reference to a label with no placement given.\n\n");
}

// pushint is 0x03 followed by its operand's four bytes, low byte first.
TEST_F(Program, CodeIsWrittenAtThePosition) {
    CProgram program;
    program.EmitOp(opPushInt, 0x01020304);
    EXPECT_EQ(program.GetCodeSize(), 5);
    const std::uint8_t expected[] = {0x03, 0x04, 0x03, 0x02, 0x01};
    EXPECT_TRUE(std::equal(expected, expected + 5, program.GetCode())) << "operands are little-endian";
    program.Patch32(1, -2);
    EXPECT_EQ(program.Read32(1), -2);
    for (int i = 0; i < 1000; ++i) program.EmitOp(opNop);
    EXPECT_EQ(program.GetCodeSize(), 1005);
    // Writing at position 0 overwrites byte 0 but leaves the size at 1005, the highest position
    // written so far.
    program.SetPosition(0);
    program.EmitOp(opNop);
    EXPECT_EQ(program.GetCodeSize(), 1005) << "code size is the highest position written";
    // A 32-bit read at 1003 or a patch at 1002 would reach past byte 1004. The read fails as a
    // runtime error and the patch as an internal error.
    EXPECT_THROW(program.Read32(1003), CScriptRuntimeError);
    EXPECT_THROW(program.Patch32(1002, 0), CScriptInternalError);
}

}  // namespace
}  // namespace ombric::test
