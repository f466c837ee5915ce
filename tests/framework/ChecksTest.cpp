/*
 * Checks the DV_ check macros. DV_LOCUS builds an "Expression ... failed in ..., line: N" text,
 * and DV_RCHECK logs a report chosen by severity and returns the value it checked. DV_TCHECK and
 * DV_TCHECK_E throw a CRuntimeError, or the named type, whose message is the pieces, an optional
 * HRESULT line and the locus. LogCapture sends gLog to a temporary file for the life of one test,
 * so that the log output can be compared as exact text.
 */
#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"

namespace {

// Points the program log at a temporary file for one test.
class LogCapture {
public:
    // dir is declared before log, so it is built first and its directory exists when log opens a
    // file inside it.
    LogCapture() : log(dir / "log.txt", true), saved(gLog) { gLog = &log; }
    // The previous log is restored so that later tests do not write into a directory that has been
    // deleted.
    ~LogCapture() { gLog = saved; }
    std::string Text() { return ReadFile(dir / "log.txt"); }
    TempDir dir;
    CLogFile log;
    CLogFile* saved;
};

std::string LocusAt(const char* expr, int line) {
    // __FILE__ here is this same file, so a test's line is the only part that differs from one
    // locus to the next.
    return std::string("Expression '") + expr + "' failed in '" + __FILE__ + "', line: " + std::to_string(line);
}

}  // namespace

TEST(Checks, LocusIsExpressionFileAndLine) {
    EXPECT_STREQ(__FILE__, "tests/framework/ChecksTest.cpp") << "source paths are relative to the project";
    // The macro must sit on the line right after this one, or the expected line number is wrong.
    const int line = __LINE__ + 1;
    const char* locus = DV_LOCUS(a == b);
    EXPECT_EQ(locus, LocusAt("a == b", line));
}

TEST(Checks, PassingReportCheckIsSilent) {
    LogCapture capture;
    // A non-null dummy pointer that is never dereferenced; a passing check returns it unchanged.
    int* p = reinterpret_cast<int*>(0x10);
    bool evaluated = false;
    auto piece = [&] {
        evaluated = true;
        return "x";
    };
    EXPECT_EQ(DV_RCHECK(1, p, piece()), p);
    EXPECT_TRUE(DV_RCHECK(1, 1 + 1 == 2, piece()));
    // A positive HRESULT counts as passing and is returned as is.
    EXPECT_EQ(DV_RCHECK(1, HRESULT(1), "x"), 1);
    EXPECT_TRUE(evaluated) << "pieces are evaluated even when the check passes";
    EXPECT_EQ(capture.Text(), "");
}

TEST(Checks, ReportTextsBySeverity) {
    struct Case {
        int severity;
        const char* name;
        bool callStack;
        bool critical;
    };
    // Severity 2 logs only the report. 1 adds a call-stack block and 0 adds a critical block as
    // well. Values outside 0 to 2 are named "unknown" and get a call stack.
    const Case cases[] = {
        {2, "Report", false, false}, {1, "Trivial error", true, false}, {0, "Critical error", true, true},
        {3, "unknown", true, false}, {-1, "unknown", true, false},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        // The indent prefixes each logged entry with two spaces, but lines inside a multi-line
        // entry are not indented, as the expected text shows.
        capture.log.IncIndent(2);
        std::string path = "a/b.dds";
        const int line = __LINE__ + 1;
        bool ok = DV_RCHECK(c.severity, false, "file not found: ", path);
        EXPECT_FALSE(ok);
        std::string locus = LocusAt("false", line);
        std::string msg = "file not found: a/b.dds";
        std::string expected = "  " + std::string(c.name) + ": " + msg + "\n  Locus: " + locus + "\n";
        if (c.callStack) expected += "  " + locus + "\n\n" + msg + "\n\nCall stack:\n";
        if (c.critical) expected += "  Critical error:\n" + locus + "\n\n" + msg + "\n\n";
        EXPECT_EQ(capture.Text(), expected) << "severity " << c.severity;
    }
}

TEST(Checks, PiecesFormatLikeStreams) {
    LogCapture capture;
    unsigned count = 4000000000u;
    // The pieces are joined as a stream would print them, so the float shows six significant
    // digits. The unsigned 4000000000 comes out as 4000000000 − 2^32 = −294967296.
    DV_RCHECK(2, static_cast<int*>(nullptr), "n=", 7, " f=", 1.0f / 3.0f, " u=", count, " s=", std::string("s"));
    EXPECT_NE(capture.Text().find("n=7 f=0.333333 u=-294967296 s=s\n"), std::string::npos) << capture.Text();
}

TEST(Checks, DefaultManagerIsCreatedOnceAndKept) {
    LogCapture capture;
    // The first failing check creates the default manager, and the second must reuse the same one.
    DV_RCHECK(2, static_cast<const char*>(nullptr));
    CReportManager* first = CReportCheck<const char*>::GetManager();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Default report manager");
    DV_RCHECK(2, static_cast<const char*>(nullptr));
    EXPECT_EQ(CReportCheck<const char*>::GetManager(), first);
}

TEST(Checks, ThrowingCheckTexts) {
    int line = 0;
    try {
        line = __LINE__ + 1;
        // With no message, the text is two newlines followed by the locus.
        DV_TCHECK(false);
        FAIL();
    } catch (const CRuntimeError& e) {
        EXPECT_EQ(e.Message(), "\n\n" + LocusAt("false", line));
    }
    try {
        int index = 9;
        line = __LINE__ + 1;
        DV_TCHECK_E(CInternalError, index < 3, "PartyGetMember: Index out of range.");
        FAIL();
    } catch (const CInternalError& e) {
        EXPECT_EQ(e.Message(), "PartyGetMember: Index out of range.\n\n" + LocusAt("index < 3", line));
    }
}

TEST(Checks, MacrosInTheExpressionStayAsWritten) {
// The macro is defined only for this test and undefined at its end. The locus must show it by
// name, not by its value 3.
#define DV_TEST_LIMIT 3
    int index = 9;
    const std::string locus = "Expression 'index < DV_TEST_LIMIT' failed in '";
    try {
        DV_TCHECK(index < DV_TEST_LIMIT);
        FAIL();
    } catch (const CRuntimeError& e) {
        EXPECT_TRUE(e.Message().starts_with("\n\n" + locus)) << e.Message();
    }
    try {
        DV_TCHECK_E(CInternalError, index < DV_TEST_LIMIT);
        FAIL();
    } catch (const CInternalError& e) {
        EXPECT_TRUE(e.Message().starts_with("\n\n" + locus)) << e.Message();
    }
    LogCapture capture;
    DV_RCHECK(2, index < DV_TEST_LIMIT);
    EXPECT_NE(capture.Text().find("Locus: " + locus), std::string::npos) << capture.Text();
#undef DV_TEST_LIMIT
}

TEST(Checks, ResultCodeChecks) {
    // A non-negative HRESULT passes and is returned; E_FAIL, E_INVALIDARG and −1 are negative, so
    // they throw.
    EXPECT_EQ(DV_TCHECK(HRESULT(0)), 0);
    EXPECT_EQ(DV_TCHECK(HRESULT(1)), 1);
    for (HRESULT hr : {E_FAIL, E_INVALIDARG, HRESULT(-1)}) {
        int line = 0;
        try {
            line = __LINE__ + 1;
            DV_TCHECK(hr, "Could not create texture for XVid rendering");
            FAIL();
        } catch (const CRuntimeError& e) {
            char code[16];
            // "%8x" pads to a width of eight with spaces, not zeros, and these negative codes fill
            // all eight digits.
            std::snprintf(code, sizeof code, "0x%8x", static_cast<unsigned>(hr));
            EXPECT_EQ(e.Message(), std::string("Could not create texture for XVid rendering\n\nHRESULT = ") + code +
                                       "\n\n" + LocusAt("hr", line));
        }
    }
}
