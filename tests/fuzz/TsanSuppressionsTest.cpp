#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unwind.h>

#include <mutex>
#include <string>

#include "tests/support/TestFiles.h"

// Built only with ThreadSanitizer; make tsan runs it with the suppressions in
// force for every other test.

namespace {

std::mutex first, second;

// The two locks in the other order, taken inside libgcc's unwinder, whose
// frames then lie under both.
_Unwind_Reason_Code TakeBothTheOtherWay(_Unwind_Context*, void*) {
    std::lock_guard b(second);
    std::lock_guard a(first);
    return _URC_END_OF_STACK;
}

// The sanitizer's exit status after a report.
constexpr int kReported = 66;

// A lock-order inversion between two of the program's locks is reported when
// one order is taken under a system library's call: the suppressions that
// hide the libraries' own locks do not hide it.
TEST(TsanSuppressions, AnInversionOfTheProgramsOwnLocksUnderALibrarysCallIsReported) {
    const TempDir folder;
    const std::string output = folder / "stderr.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) ::_exit(1);
        {
            std::lock_guard a(first);
            std::lock_guard b(second);
        }
        _Unwind_Backtrace(TakeBothTheOtherWay, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(kReported, WEXITSTATUS(status)) << "no report: a suppression hides it\n" << ReadFile(output);
}

}  // namespace
