#include <unistd.h>

#include <filesystem>

#include "GlobalsExpectations.h"

// The engine library's own framework objects.
TEST(PrismelGlobals, FrameworkObjects) {
    ExpectLogOn("log.txt");
    ExpectEmptyDispatcher();
    // Its log shares the game's file and opens it only on its first line.
    auto dir = std::filesystem::temp_directory_path() / ("dv_prismel_globals_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    gLog->Log("first\n");
    EXPECT_TRUE(std::filesystem::exists("log.txt"));
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
}

TEST(PrismelGlobals, FirstDrawsComeFromSeedMinusOne) { ExpectFreshRandom(); }
