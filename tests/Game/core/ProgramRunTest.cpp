#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/core/Profiles.h"
#include "tests/support/TestFiles.h"
#include "tools/minidata/MiniData.h"

// DORNVALE_PROGRAM is the game program; DORNVALE_DEVICE the device it is run
// on ("opengl" under a display, "null" without one), and DORNVALE_SUITE names
// the tests after it.

namespace {

// The game started on the minimal data set, with a registry of its own that
// skips the launcher, told to leave at its title screen.
TEST(DORNVALE_SUITE, StartsReachesTheTitleScreenAndShutsDownInOrder) {
    TempDir data, config;
    std::string error;
    ASSERT_TRUE(WriteMiniData(data.path.string(), error)) << error;
    std::filesystem::create_directories(data.path / "Profiles" / "Default");
    CRegistryFile registry((config.path / "dornvale" / "registry.cfg").string());
    ASSERT_TRUE(registry.WriteString("Last Profile", "Default"));
    ASSERT_TRUE(registry.WriteDword("Show Dialog", 0));

    std::string environment = "XDG_CONFIG_HOME='" + config.path.string() + "' DV_EXIT_AT_TITLE=1 DV_D3D_DEVICE=" +
                              DORNVALE_DEVICE;
    if (std::string(DORNVALE_DEVICE) == "null") environment = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment;
    const std::string command = "cd '" + data.path.string() + "' && " + environment + " timeout 120 '" +
                                DORNVALE_PROGRAM + "' -w > output.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << ReadFile(data.path / "output.txt");

    const std::string log = ReadFile(data.path / "log.txt");
    const std::vector<std::string> phases = {"new CDVApp();",
                                             "Loading text table from",
                                             "\nGAME INIT\n---------\n\n",
                                             "\nGAME RUN\n--------\n\n",
                                             "DVApp::Init() trvalo",
                                             "Title screen reached",
                                             "\nGAME SHUT-DOWN\n--------------\n\n",
                                             "Kill game...",
                                             "Deleting engine...",
                                             "delete CDVApp();"};
    size_t at = 0;
    for (const std::string& phase : phases) {
        const size_t found = log.find(phase, at);
        ASSERT_NE(std::string::npos, found) << "\"" << phase << "\" missing or out of order in:\n" << log;
        at = found + phase.size();
    }
    EXPECT_EQ(std::string::npos, log.find("Could not create window")) << log;
    EXPECT_TRUE(std::filesystem::exists(data.path / "Profiles" / "Default" / "settings.cfg"));
}

}  // namespace
