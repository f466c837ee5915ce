/*
 * Writes a minimal data set to a temporary folder and a registry file naming the "Default" profile
 * to a separate config folder. It then runs the game program through the shell on the null device
 * until its title screen. Finally it searches the game's log for each font it loaded and for the
 * absence of missing-file messages.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Game/core/Profiles.h"
#include "tests/support/TestFiles.h"
#include "tools/minidata/MiniData.h"

// DORNVALE_PROGRAM is the game program.

namespace {

// The game run on the null device in a minimal data set, past the launcher,
// until its title screen: every font it loads and the loading picture are found.
TEST(MiniData, HoldsEveryFontTheProgramLoads) {
    TempDir data, config;
    std::string error;
    ASSERT_TRUE(WriteMiniData(data.path.string(), error)) << error;
    // The profile folder matches the name stored as "Last Profile" just below.
    std::filesystem::create_directories(data.path / "Profiles" / "Default");
    CRegistryFile registry((config.path / "dornvale" / "registry.cfg").string());
    ASSERT_TRUE(registry.WriteString("Last Profile", "Default"));
    ASSERT_TRUE(registry.WriteDword("Show Dialog", 0));

    const std::string runtime = PrivateRuntimeFolder(config.path);
    // The display variables are removed so no window opens on a display. XDG_RUNTIME_DIR is set
    // only when PrivateRuntimeFolder returns a non-empty path. The output goes to output.txt,
    // which is shown if the exit status check fails.
    const std::string command =
        "cd '" + data.path.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
        config.path.string() + (runtime.empty() ? "" : "' XDG_RUNTIME_DIR='" + runtime) +
        "' DV_EXIT_AT_TITLE=1 DV_D3D_DEVICE=null timeout 120 '" + DORNVALE_PROGRAM + "' -w > output.txt 2>&1";
    const int status = std::system(command.c_str());
    // A run killed by a signal fails here. One stopped by timeout exits with a non-zero status and
    // fails the next check.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(0, WEXITSTATUS(status)) << ReadFile(data.path / "output.txt");

    const std::string log = ReadFile(data.path / "log.txt");
    for (const char* name : {"Dialog", "MenuFont", "BojMenuBig"}) {
        // For "Dialog", this expects ".../fonts/default/Dialog_dvfnt.dds..." under the data
        // folder.
        const std::string loading =
            "Loading font from file: " + (data.path / "fonts/default").string() + "/" + name + "_dvfnt.dds...";
        EXPECT_NE(std::string::npos, log.find(loading)) << name << " in:\n" << log;
    }
    EXPECT_EQ(std::string::npos, log.find("Could not find font file")) << log;
    EXPECT_EQ(std::string::npos, log.find("could not be loaded")) << log;
    EXPECT_EQ(std::string::npos, log.find("The loading picture was not found.")) << log;
}

}  // namespace
