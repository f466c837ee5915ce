// The "%script" block of a program: globals of every kind written, read back
// into a freshly compiled program, arrays of other sizes, and the saves and
// references that cannot be restored.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Game/save/ScriptRecords.h"
#include "GameTestSupport.h"
#include "ScriptRecordSupport.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

using namespace ombric;
using savetest::Describe;
using savetest::SetGlobal;

namespace {

// Each test compiles programs from kSource through the fixture's base. A single CDVLoadSave `save`
// is shared by every write and read in a test. The ids that IdOf hands out while writing are
// therefore the ones that Register maps back and Resolve looks up while reading. questA and questB
// are the two quest objects the globals point to.
class ScriptRecordsTest : public coretest::CoreTest {
protected:
    // The globals of the tests; "int kept" only in the reading program.
    static constexpr const char* kSource =
        "bool b; int i; float f; string s; object o; CQuest q;\n"
        "int[5] ia; float[2] fa; string[3] sa; CQuest[2] qa;\n";

    // Names an object by the id of a TestScriptable, or "?" for any other object. Describe can
    // then compare programs by ids, not by addresses, so newA and questA read alike.
    static std::string Label(CObjectInterface* object) {
        auto* scriptable = dynamic_cast<coretest::TestScriptable*>(object);
        return scriptable ? scriptable->id : "?";
    }

    // Makes a script string through the virtual machine. It is cast to CObjectInterface so that
    // PtrSlot receives the interface pointer that script slots hold.
    TSlot Text(const std::string& text) {
        return PtrSlot(static_cast<CObjectInterface*>(GetVirtualMachine()->NewString(text.c_str())));
    }
    static TSlot Object(CObjectInterface* object) { return PtrSlot(object); }

    // Returns the text of one "%script" block written through the fixture's save. Ids given to
    // objects in one call stay in force for the later calls.
    std::string Written(const CProgram* program) {
        save.BeginText();
        WriteScriptBlock(save, program);
        return save.EndText();
    }
    // Reads the block into the program and resolves the references.
    void Read(CProgram* program, const std::string& block) {
        // ReadScriptBlock takes parsed variables, not text, so the block is parsed first.
        const TSaveVariables variables = savetest::ParseScriptBlock(block);
        ReadScriptBlock(save, program, variables);
        // Object references read as "#n" are settled by Resolve against what Register mapped, so
        // the comparisons come after it.
        save.Resolve();
    }

    gametest::GameParts parts;
    CDVLoadSave save;
    coretest::TestScriptable questA{kClassQuest, "A"}, questB{kClassQuest, "B"};
};

// A full round trip. The globals are written, read into another program that has one extra global
// and a stale array element, then written again.
TEST_F(ScriptRecordsTest, EveryKindOfGlobalIsWrittenAndComesBackIntoAFreshProgram) {
    CProgram* saved = Compile("saved.sc", kSource);
    SetGlobal(saved, "b", IntSlot(1));
    SetGlobal(saved, "i", IntSlot(-7));
    // 0.1f is written with nine significant digits, "0.100000001", so the float reads back bit for
    // bit.
    SetGlobal(saved, "f", FloatSlot(0.1f));
    SetGlobal(saved, "s", Text("tab\t quote\" back\\ line\n \xE9"));
    // o and q hold the same object and are both written "#1". Ids go by first appearance: questA
    // gets #1, questB (first seen in qa) gets #2, and null is #0.
    SetGlobal(saved, "o", Object(&questA));
    SetGlobal(saved, "q", Object(&questA));
    // The integer extremes check that the full 32-bit range survives as text.
    const int32_t ints[] = {1, -2, 3, INT32_MAX, INT32_MIN};
    for (int k = 0; k < 5; ++k) SetGlobal(saved, "ia", IntSlot(ints[k]), k);
    SetGlobal(saved, "fa", FloatSlot(1e-7f), 0);
    SetGlobal(saved, "fa", FloatSlot(-3.25f), 1);
    SetGlobal(saved, "sa", Text(""), 0);
    SetGlobal(saved, "sa", Text("a b"), 1);
    SetGlobal(saved, "sa", Text("x\"y"), 2);
    SetGlobal(saved, "qa", Object(&questB), 0);

    const std::string block = Written(saved);
    EXPECT_EQ(block,
              "%script {\n"
              "\tbool b 1\n"
              "\tint i -7\n"
              "\tfloat f 0.100000001\n"
              "\tstring s \"tab\\t quote\\\" back\\\\ line\\n \xE9\"\n"
              "\tobject o #1\n"
              "\tCQuest q #1\n"
              "\tint[5] ia { 1 -2 3 2147483647 -2147483648 }\n"
              "\tfloat[2] fa { 1.00000001e-07 -3.25 }\n"
              "\tstring[3] sa {\n"
              "\t\t\"\"\n"
              "\t\t\"a b\"\n"
              "\t\t\"x\\\"y\"\n"
              "\t}\n"
              "\tCQuest[2] qa { #2 #0 }\n"
              "}\n");

    // The restored objects under the identities of the save; a name the
    // program lost is skipped, a global the save lacks keeps its value.
    coretest::TestScriptable newA(kClassQuest, "A"), newB(kClassQuest, "B");
    // The new doubles are registered under the ids the originals were given, so #1 resolves to
    // newA and #2 to newB. Their labels "A" and "B" make Describe of the fresh program equal that
    // of the saved one.
    save.Register(save.IdOf(&questA), &newA);
    save.Register(save.IdOf(&questB), &newB);
    CProgram* fresh = Compile("fresh.sc", std::string(kSource) + "int kept;\n");
    SetGlobal(fresh, "kept", IntSlot(11));
    // qa[1] is non-null before the read. The expected text has it null, so the saved "#0" must
    // overwrite it.
    SetGlobal(fresh, "qa", Object(&questA), 1);
    std::string withLostName = block;
    // size() - 2 puts the line just before the closing "}\n". The read must skip this global,
    // which the program does not declare.
    withLostName.insert(withLostName.size() - 2, "\tint gone 5\n");
    Read(fresh, withLostName);
    // kept is declared last in fresh's source, so its line comes last. The block does not mention
    // it, so it keeps 11.
    EXPECT_EQ(Describe(*fresh, Label), Describe(*saved, Label) + "kept=11\n");
    // Writing again gives the same ids, because newA and newB sit under the registered ids. The
    // only change is kept's line before the closing brace.
    EXPECT_EQ(Written(fresh), block.substr(0, block.size() - 2) + "\tint kept 11\n}\n");
}

// A saved array of five ints is read into arrays of other sizes that were first filled with 9. The
// 9s that remain show which elements the read left alone: int[3] takes the first three values,
// int[8] the five, and b is not in the block.
TEST_F(ScriptRecordsTest, SavedArraysFillWhatTheArrayOfTheProgramHolds) {
    const std::string five = "%script {\nint[5] a { 1 2 3 4 5 }\n}\n";
    struct TCase {
        const char* declaration;
        const char* wanted;
    } cases[] = {
        {"int[3] a;", "a=[1,2,3]\n"},
        {"int[8] a;", "a=[1,2,3,4,5,9,9,9]\n"},
        {"float[2] b;", "b=[9,9]\n"},  // another name: skipped
    };
    // Each case compiles under its own file name: array1.sc, array2.sc, array3.sc.
    int number = 0;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.declaration);
        CProgram* program = Compile("array" + std::to_string(++number) + ".sc", test.declaration);
        // Each program declares exactly one global, so front() is the array under test.
        auto* array = SlotPtr<CArrayObject>(program->GetGlobals().front().value);
        for (std::uint32_t k = 0; k < array->SlotCount(); ++k)
            array->SlotData()[k] =
                program->GetGlobals().front().type->GetElementType() == CTypes::Float ? FloatSlot(9.0f) : IntSlot(9);
        Read(program, five);
        EXPECT_EQ(Describe(*program, Label), test.wanted);
    }
}

// Each saved shape is refused with a CRuntimeError. The final Describe shows that none of the
// refused reads wrote into the array.
TEST_F(ScriptRecordsTest, ArraysThatDoNotFitAreRefused) {
    CProgram* program = Compile("a.sc", "int[3] a;");
    struct TCase {
        const char* block;
        int size;  // replaces the parsed size when not 0
        const char* message;
    } cases[] = {
        {"float[3] a { 1.5 2.5 3.5 }", 0,
         "Array base type float of saved variable \"a\" is not compatible with int[3]."},
        {"CQuest[3] a { #0 #0 #0 }", 0,
         "Array base type CQuest of saved variable \"a\" is not compatible with int[3]."},
        {"int a 5", 0, "Saved variable \"a\" is not compatible with an array of type int[3]."},
        {"int[2] a { 1 2 3 }", 0, "Saved array \"a\" has the size 2 and 3 elements"},
        {"int[2000000] a { 1 }", 0, "Saved array \"a\" has the size 2000000 and 1 elements"},
        {"int[0] a { }", 0, "Saved array \"a\" has the size 0 and 0 elements"},
        {"int[1] a { 1 }", -5, "Saved array \"a\" has the size -5 and 1 elements"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.block);
        TSaveVariables variables = savetest::ParseScriptBlock(std::string("%script {\n") + test.block + "\n}\n");
        // The size is replaced after parsing, so a negative size reaches ReadScriptBlock directly.
        if (test.size != 0) variables.front().type.arraySize = test.size;
        try {
            ReadScriptBlock(save, program, variables);
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
        }
    }
    // int[3] starts as zeros, and every case left it that way.
    EXPECT_EQ(Describe(*program, Label), "a=[0,0,0]\n");
}

// References that cannot be resolved become null and are logged. n is an int global; the saved
// "CQuest n #8" line leaves it at 0.
TEST_F(ScriptRecordsTest, ReferencesThatCannotBeFoundAgainBecomeNullAndAreLogged) {
    CProgram* program = Compile("r.sc", "CQuest q; CQuest[2] qa; object o; object p; CQuest t; int n;");
    for (const char* name : {"q", "o", "p", "t"}) SetGlobal(program, name, Object(&questA));
    SetGlobal(program, "qa", Object(&questA), 0);
    SetGlobal(program, "qa", Object(&questA), 1);
    coretest::TestScriptable conv(kClassConv, "C");
    int plain = 0;
    // #8 is a script object of the conversation class, which is not a quest. #9 is a plain int,
    // which is not a script object at all. #7 is never registered.
    save.Register(0x8u, &conv);
    save.Register(0x9u, &plain);
    Read(program,
         "%script {\n"
         "CQuest q #7\n"             // nothing under #7
         "CQuest[2] qa { #8 #0 }\n"  // a conversation is no quest
         "object o #8\n"             // any script object is an object
         "object p #9\n"             // not a script object
         "CQuest t \"A\"\n"          // no reference at all
         "CQuest n #8\n"             // an int keeps its value
         "}\n");
    // o accepts the conversation because "object" takes any script object. qa[1] is null because
    // the save held "#0" there.
    EXPECT_EQ(Describe(*program, Label), "q=null\nqa=[null,null]\no=C\np=null\nt=null\nn=0\n");
    const std::string log = parts.LogText();
    for (const char* line : {"variable \"q\" refers to #7, which was not restored; it is null.",
                             "variable \"qa[0]\" of type CQuest refers to a CDVConv; it is null.",
                             "variable \"p\" refers to #9, which was not restored; it is null.",
                             "variable \"t\" of type CQuest holds no reference; it is null."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ScriptRecordsTest, WhatCannotBeWrittenFailsTheSaveOrIsLeftOut) {
    // A null program writes an empty block.
    EXPECT_EQ(Written(nullptr), "%script {\n}\n");

    CProgram* program = Compile("w.sc", "int n;");
    // A global that is an array of arrays is left out of the text without an error.
    program->AddGlobalVariable(CTypes::GetArrayType(CTypes::GetArrayType(CTypes::Integer, 2), 2), "nested", 0);
    EXPECT_EQ(Written(program), "%script {\n\tint n 0\n}\n");

    // A void global makes the write throw CInternalError instead of being skipped.
    program->AddGlobalVariable(CTypes::Void, "v", 0);
    try {
        Written(program);
        ADD_FAILURE() << "no error";
    } catch (const CInternalError& error) {
        EXPECT_NE(std::string(error.what()).find("Save nevie ulo\x9Ei\x9D skriptov\xFA premenn\xFA \"v\" typu void."),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
