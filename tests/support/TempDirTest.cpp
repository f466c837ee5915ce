/*
 * Checks with a forked child that TempDir::ExitRemovingOwn deletes only folders made by the
 * exiting process. The child makes a folder, sends its path through a pipe and exits with code 7.
 * The parent then confirms the exit code, that the child's folder is gone and that its own file
 * survives.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/TestFiles.h"

// A child that ends with _Exit removes the folders it made, never its parent's.
TEST(TempDirTest, AChildEndingAtOnceRemovesItsOwnFoldersOnly) {
    // Made before fork, so the child inherits this entry too, but tagged with the parent's pid.
    TempDir parents;
    WriteFile(parents / "kept.txt", "kept");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        TempDir own;
        WriteFile(own / "made.txt", "made");
        std::filesystem::current_path(own.path);  // a child may end inside it
        const std::string path = own.path.string();
        if (::write(pipeEnds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) std::_Exit(2);
        TempDir::ExitRemovingOwn(7);
    }
    ::close(pipeEnds[1]);
    std::string childs;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        childs.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    ASSERT_FALSE(childs.empty());
    EXPECT_FALSE(std::filesystem::exists(childs)) << childs;
    EXPECT_EQ(ReadFile(parents / "kept.txt"), "kept");
}
