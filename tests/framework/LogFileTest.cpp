/*
 * Tests CLogFile, which writes formatted, raw or verbatim text to a file, truncating or appending,
 * with an indent applied by some calls. The cases check that a log whose file failed to open
 * writes nothing and creates no folders, and how the indent is applied and clamped. They check
 * that each call reaches the file before it returns while text inserted with << appears only when
 * the log is destroyed. Further cases cover reopening, sharing a file, long text, and lines
 * surviving _exit, abort and fork.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tests/support/TestFiles.h"
#include "framework/LogFile.h"

TEST(LogFile, UnopenedLogWritesNothing) {
    TempDir dir;
    // The parent folder does not exist, so opening fails. Every logging method then returns 0
    // instead of 1, and no folder may be created.
    CLogFile log(dir / "missing/dir/log.txt", true);
    EXPECT_EQ(log.Log("x"), 0);
    EXPECT_EQ(log.LogError("x"), 0);
    EXPECT_EQ(log.LogRaw("x"), 0);
    EXPECT_EQ(log.LogText("x", true), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(LogFile, IndentationRules) {
    TempDir dir;
    std::string name = dir / "log.txt";
    {
        CLogFile log(name, true);
        // LogRaw ignores the indent. Log clamps an indent of 150 to 100 and keeps the clamped
        // value. DecIndent, and IncIndent with a negative amount, both stop at 0.
        log.IncIndent(150);
        EXPECT_EQ(log.LogRaw("r\n"), 1);
        EXPECT_EQ(log.GetIndent(), 150);
        EXPECT_EQ(log.Log("a\n"), 1);
        EXPECT_EQ(log.GetIndent(), 100);
        log.SetIndent(3);
        log.DecIndent(5);
        EXPECT_EQ(log.GetIndent(), 0);
        log.IncIndent(2);
        // With indent 2, LogError writes the indent and "error: " before the formatted text, and
        // LogRaw writes no indent. Log indents every call, even one that continues a line, giving
        // "  one  two". LogText never formats, and its flag chooses whether to indent.
        log.LogError("bad %d\n", 3);
        log.LogRaw("raw\n");
        log.Log("one");
        log.Log("two\n");
        log.LogText("%d as it is ", true);
        log.LogText("raw %s\n", false);
        log.IncIndent(-10);
        EXPECT_EQ(log.GetIndent(), 0);
    }
    EXPECT_EQ(ReadFile(name),
              "r\n" + std::string(100, ' ') + "a\n  error: bad 3\nraw\n  one  two\n  %d as it is raw %s\n");
}

// Each call is in the file when it returns, whatever its kind; text inserted
// with << follows at the end.
TEST(LogFile, EachCallReachesTheFileAtOnceAndStreamTextAtEnd) {
    TempDir dir;
    std::string name = dir / "log.txt";
    {
        CLogFile log(name, true);
        log << "inserted";
        log.IncIndent(2);
        log.Log("line %d\n", 1);
        EXPECT_EQ(ReadFile(name), "  line 1\n");
        log.LogError("bad\n");
        EXPECT_EQ(ReadFile(name), "  line 1\n  error: bad\n");
        log.LogRaw("raw\n");
        EXPECT_EQ(ReadFile(name), "  line 1\n  error: bad\nraw\n");
        log.LogText("last\n", false);
        EXPECT_EQ(ReadFile(name), "  line 1\n  error: bad\nraw\nlast\n");
    }
    EXPECT_EQ(ReadFile(name), "  line 1\n  error: bad\nraw\nlast\ninserted");
}

TEST(LogFile, TruncateOrAppend) {
    TempDir dir;
    std::string name = dir / "log.txt";
    WriteFile(name, "old\n");
    {
        // false appends after the existing "old\n"; true truncates first.
        CLogFile log(name, false);
        log.Log("new\n");
    }
    EXPECT_EQ(ReadFile(name), "old\nnew\n");
    {
        CLogFile log(name, true);
        log.Log("fresh\n");
    }
    EXPECT_EQ(ReadFile(name), "fresh\n");
}

TEST(LogFile, ReopeningClosesTheFileOpenBefore) {
    TempDir dir;
    // Counts this process's open descriptors by listing /proc/self/fd, which exists on Linux.
    auto openFiles = [] {
        auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    CLogFile log(dir / "first.txt", true);
    const auto before = openFiles();
    // Ten reopenings, the first truncating, must leave the descriptor count unchanged, so each
    // Open closes the file it held.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(log.Open(dir / "second.txt", i == 0));
    EXPECT_EQ(openFiles(), before);
    // A failed Open still closes the previous file, leaving one descriptor fewer, and the log then
    // writes nothing.
    EXPECT_FALSE(log.Open(dir / "missing/log.txt", true));
    EXPECT_EQ(log.Log("x"), 0);
    EXPECT_EQ(openFiles(), before - 1);
}

TEST(LogFile, TwoLogsOnOneFileKeepEachOthersLines) {
    TempDir dir;
    std::string name = dir / "log.txt";
    WriteFile(name, "stale\n");
    // library opens only at its first Log, which comes after game has truncated "stale". The lines
    // of both logs then land in the file in call order.
    CLogFile library(name, CLogFile::OpenOnFirstWrite{});
    CLogFile game(name, true);
    game.Log("g1\n");
    library.Log("l1\n");
    game.Log("g2\n");
    EXPECT_EQ(ReadFile(name), "g1\nl1\ng2\n");
}

TEST(LogFile, LongTextIsNotCut) {
    TempDir dir;
    std::string name = dir / "log.txt";
    // All 600,000 characters must reach the file, not a truncated prefix.
    std::string big(600000, 'x');
    {
        CLogFile log(name, true);
        log.Log("%s", big.c_str());
        log.Log("%s", "%d%s");  // data text is never a format
    }
    EXPECT_EQ(ReadFile(name), big + "%d%s");
}

// A program that stops abruptly (no exit handlers, a crash) leaves its lines.
TEST(LogFileDeathTest, LinesReachTheFileHoweverTheProgramStops) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child sees the parent's folder
    TempDir dir;
    const std::string atExit = dir / "exit.txt", crash = dir / "crash.txt";
    // _exit skips destructors and exit handlers, and the log is never deleted, so "kept" must
    // already be in the file.
    EXPECT_EXIT(
        {
            auto* log = new CLogFile(atExit, true);  // never closed
            log->Log("kept\n");
            _exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(ReadFile(atExit), "kept\n");
    // abort kills the child with SIGABRT before the log's destructor can run.
    EXPECT_EXIT(
        {
            CLogFile log(crash, true);
            log.Log("before the crash\n");
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(ReadFile(crash), "before the crash\n");
}

TEST(LogFileDeathTest, AForkedChildWritesOnlyItsOwnLines) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string name = dir / "log.txt";
    CLogFile log(name, true);
    log.Log("parent\n");
    // The child is a fork that shares the open log. After it logs and exits, "parent" must appear
    // only once, so the child's exit writes nothing the parent logged.
    EXPECT_EXIT(
        {
            log.Log("child\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(name), "parent\nchild\n");
}
