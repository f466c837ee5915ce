/*
 * Drives the compiler through STContext, which compiles a source under a file name and then either
 * hands over the resulting CProgram or throws a CScriptException. The tests check the empty
 * program, the error text's file and line, which error wins when a source has several, that two
 * contexts share no state, and that a failed compilation gives back all the heap it used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CompilerTestSupport.h"
#include "tests/support/HeapUse.h"

namespace ombric::test {
namespace {

// Adds nothing of its own; the tests use the exports and the Compile helper inherited from
// CompilerTest.
class DriverTest : public CompilerTest {};

TEST_F(DriverTest, EmptySourceGivesAnEmptyProgram) {
    STContext context;
    // No exports are set, and an empty source still compiles; TakeProgram passes ownership of the
    // program to the caller.
    context.Compile("", "empty.sc");
    const std::unique_ptr<CProgram> program = context.TakeProgram();
    EXPECT_EQ(program->GetName(), "empty.sc");
    EXPECT_TRUE(program->GetGlobals().empty());
    EXPECT_TRUE(program->GetFunctions().empty());
    EXPECT_EQ(program->GetCodeSize(), 0);
}

TEST_F(DriverTest, ErrorsNameTheSourceAndTheLine) {
    // Each call uses a fresh context, so nothing from an earlier source carries over; ErrorText
    // returns the text of the CScriptException the compile throws.
    const auto what = [&](const std::string& source) {
        STContext context;
        context.SetExports(exports.get());
        return ErrorText<CScriptException>([&] { context.Compile(source, "fight.sc"); });
    };
    EXPECT_EQ(what("\n\n\n\n\n\nint x"),
              "Ombric compile error (fight.sc, line: 7):\nsyntax error, unexpected $end, expecting ';' or ','\n\n");
    // Checking rfind at position 0 pins only the prefix, because the message goes on to quote the
    // failing expression.
    EXPECT_EQ(what("int x;\nint f() {\n  return y; }")
                  .rfind("Ombric compile error (fight.sc, line: 3):\n"
                         "Could not locate variable \"y\"\n\nExpression '",
                         0),
              0u);
    EXPECT_EQ(what("string s = \"a\x01\";\n@"),
              "Ombric syntax error (fight.sc, line: 2):\nUnrecognized character 0x40.\n\n");
}

// Errors come in the same order however far the compilation got before:
// syntax errors first, then declarations, then code, each first in the source.
TEST_F(DriverTest, TheFirstErrorOfTheEarliestKindIsReported) {
    const auto what = [&](const std::string& source) {
        STContext context;
        context.SetExports(exports.get());
        const std::string text = ErrorText<CScriptException>([&] { context.Compile(source, "order.sc"); });
        // Keeps the header line and the first line of the message, dropping whatever follows.
        return text.substr(0, text.find('\n', text.find('\n') + 1));
    };
    const char* const good = "int g = 1; int F(int a) { return a + g; }\n";
    EXPECT_EQ(what(std::string(good) + "void H() { string s = g; }\nint g = 2;"),
              "Ombric compile error (order.sc, line: 3):\nMultiple declaration of global variable \"g\"");
    EXPECT_EQ(what(std::string(good) + "void H() { string s = g; }\nint F(int b) { return 1 + ; }"),
              "Ombric compile error (order.sc, line: 3):\nsyntax error, unexpected ';'");
    const std::string conversion =
        "Ombric compile error (order.sc, line: 2):\nCould not perform implicit conversion from 'int' to 'string' in "
        "declaration of local variable \"s\".";
    // Two code errors: the one earlier in the source wins.
    EXPECT_EQ(what(std::string(good) + "void H() { string s = g; }\nvoid K() { string t = 1.5; }"), conversion);
    EXPECT_EQ(what(std::string(good) + "void H() { Later(); string s = g; }\nvoid Later() {}"), conversion)
        << "a function that waits for a later one";
}

TEST_F(DriverTest, ContextsCompileIndependentPrograms) {
    const std::string source = "int g = 1; int f() { return g; }";
    // Each call compiles in its own context.
    const auto first = Compile(source);
    const auto second = Compile(source);
    first->SetIntVariable("g", 5);
    EXPECT_EQ(SlotInt(second->GetVariable("g")), 1);
    EXPECT_EQ(first->ListAllCode(), second->ListAllCode());
    // The two programs' globals live in separate storage even though the listings match.
    EXPECT_NE(first->GetVariableLink(0)->storage, second->GetVariableLink(0)->storage);
}

// A failed compilation, or a program nobody took, gives back all it took.
TEST_F(DriverTest, FailedCompilationsLeaveNothingBehind) {
    // The sources fail at different stages; the try block swallows only CScriptException, so any
    // other exception fails the test.
    const char* const sources[] = {
        "int[100] a; string s = \"x\"; int f(int x) { return x; } void g() { f(1, 2); }",
        "int[100] a; void g() { a[0] = 1; } void g() {}",
        "void g(CDVHero o) { o.Act(1, o.Act()); }",
        "void g() { int x = 1; while (x) { string s = \"a\" + s; if (x) break; } return 1; }",
        "int f() { return 1 + ; }",
        "int[3] a; int f() { return a[1]; }",
    };
    for (const char* source : sources) {
        auto compile = [&] {
            STContext context;
            context.SetExports(exports.get());
            try {
                context.Compile(source, "leak.sc");
            } catch (const CScriptException&) {
            }
        };
        compile();  // makes the types the source names
        // The measure covers only the second compile, so types made once by the first are not
        // counted.
        HeapUse heap;
        compile();
        // Zero means that destroying the context at the end of the lambda freed everything the
        // compile allocated.
        EXPECT_EQ(heap.Change(), 0) << source;
    }
}

}  // namespace
}  // namespace ombric::test
