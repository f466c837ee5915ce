/*
 * Pins the exact what() text of each script exception type, built from message, title, location,
 * line and extra text. It also checks that copies keep their location and that these errors can be
 * caught as std::exception. A location stamped through the CExceptionLocation base during rethrow
 * must appear in the caught object's text. The last test covers the text of the throwing check
 * macro, with the failed expression, file and line.
 */
#include "tests/support/ScriptTestSupport.h"

#include "framework/Checks.h"

namespace ombric::test {
namespace {

TEST(ScriptErrors, WhatTexts) {
    CScriptRuntimeError stamped("Division by zero.");
    stamped.SetLocation("gameScript.sc");
    CScriptRuntimeError withExtra("x");
    withExtra.SetExtra("more");
    struct Case {
        const char* label;
        // Held by const reference, so one array can hold every derived type without slicing away
        // its own what() text.
        const CScriptException& error;
        const char* text;
    } cases[] = {
        {"plain", CScriptException("message"), "message\n\n"},
        {"titled", CScriptException("Title: ", "message"), "Title: message\n\n"},
        {"runtime", CScriptRuntimeError("Stack underflow."), "Ombric runtime error:\nStack underflow.\n\n"},
        {"runtime at", CScriptRuntimeError("Bad.", "Invoke"), "Ombric runtime error (Invoke):\nBad.\n\n"},
        {"stamped", stamped, "Ombric runtime error (gameScript.sc):\nDivision by zero.\n\n"},
        {"extra", withExtra, "Ombric runtime error:\nx\n\nmore"},
        {"internal", CScriptInternalError("VM heap full"), "Ombric internal error: VM heap full\n\n"},
        {"compile", CCompileError("Bad thing.", "gameScript.sc", 12),
         "Ombric compile error (gameScript.sc, line: 12):\nBad thing.\n\n"},
        {"compile no line", CCompileError("Unhandled parse exception!"),
         "Ombric compile error ():\nUnhandled parse exception!\n\n"},
        {"compile line only", CCompileError("m", "", 0), "Ombric compile error (line: 0):\nm\n\n"},
        {"compile no line, location", CCompileError("m", "a.sc", -1), "Ombric compile error (a.sc):\nm\n\n"},
        {"syntax", CSyntaxError("unexpected", "fight.sc", 7),
         "Ombric syntax error (fight.sc, line: 7):\nunexpected\n\n"},
    };
    // The label is streamed after the check, so a failing row names itself.
    for (const Case& c : cases) EXPECT_STREQ(c.error.what(), c.text) << c.label;
}

TEST(ScriptErrors, CopiesKeepLocationAndEveryErrorIsAStandardException) {
    CScriptRuntimeError original("m", "P");
    CScriptRuntimeError copy(original);
    EXPECT_EQ(copy.GetLocation(), "P");
    EXPECT_STREQ(copy.what(), original.what());

    // Runs the callable and returns the what() text of anything derived from std::exception, or
    // "not caught" when nothing is thrown.
    auto caught = [](auto&& thrower) {
        try {
            thrower();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("not caught");
    };
    EXPECT_EQ(caught([] { throw CScriptRuntimeError("a"); }), "Ombric runtime error:\na\n\n");
    EXPECT_EQ(caught([] { throw CScriptInternalError("b"); }), "Ombric internal error: b\n\n");
    EXPECT_EQ(caught([] { throw CSyntaxError("c", "s", 1); }), "Ombric syntax error (s, line: 1):\nc\n\n");
}

TEST(ScriptErrors, LocationIsStampedThroughItsOwnBase) {
    // As a running machine does: catch by location, stamp, throw the same object on.
    try {
        try {
            throw CScriptRuntimeError("inner");
        } catch (CExceptionLocation& error) {
            error.SetLocation("outer.sc");
            // A bare throw rethrows the same object, not a copy of its base, so the outer handler
            // for CScriptRuntimeError still matches and sees the location set just above.
            throw;
        }
    } catch (const CScriptRuntimeError& error) {
        EXPECT_STREQ(error.what(), "Ombric runtime error (outer.sc):\ninner\n\n");
    }
}

TEST(ScriptErrors, ThrowingCheckCarriesMessageAndLocus) {
    // The check sits two lines below this one, and the expected text ends with this file's path
    // and that line number.
    const int line = __LINE__ + 2;
    std::string text = ErrorText<CScriptRuntimeError>(
        [] { DV_TCHECK_E(ombric::CScriptRuntimeError, 1 == 2, "Value ", 7, " is wrong."); });
    EXPECT_EQ(text, std::string("Ombric runtime error:\nValue 7 is wrong.\n\nExpression '1 == 2' failed in '") +
                        __FILE__ + "', line: " + std::to_string(line) + "\n\n");
}

}  // namespace
}  // namespace ombric::test
