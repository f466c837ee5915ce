#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/Profiles.h"
#include "tests/support/TestFiles.h"
#include "tools/minidata/MiniData.h"

// DORNVALE_PROGRAM is the game program. Each test runs it on both devices:
// ProgramOn_null without a display, ProgramOn_opengl under one (CTest runs
// that suite with the display tests).

namespace {

// The minimal data set with a registry of its own that skips the launcher.
class TGameFolder {
public:
    explicit TGameFolder(std::string deviceName) : device(std::move(deviceName)) {
        std::string error;
        EXPECT_TRUE(WriteMiniData(data.path.string(), error)) << error;
        std::filesystem::create_directories(Profile());
        CRegistryFile registry((config.path / "dornvale" / "registry.cfg").string());
        EXPECT_TRUE(registry.WriteString("Last Profile", "Default"));
        EXPECT_TRUE(registry.WriteDword("Show Dialog", 0));
    }
    std::filesystem::path Profile() const { return data.path / "Profiles" / "Default"; }
    // The game started there, told to leave at its title screen (or not); its exit status.
    int Run(bool exitAtTitle = true) const {
        std::string environment = "XDG_CONFIG_HOME='" + config.path.string() +
                                  (exitAtTitle ? "' DV_EXIT_AT_TITLE=1" : "'") + " DV_D3D_DEVICE=" + device;
        if (const std::string runtime = PrivateRuntimeFolder(config.path); !runtime.empty())
            environment += " XDG_RUNTIME_DIR='" + runtime + "'";
        if (device == "null") environment = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment;
        const std::string command = "cd '" + data.path.string() + "' && " + environment + " timeout 120 '" +
                                    DORNVALE_PROGRAM + "' -w > output.txt 2>&1";
        return std::system(command.c_str());
    }
    std::string Output() const { return ReadFile(data.path / "output.txt"); }
    std::string Log() const { return ReadFile(data.path / "log.txt"); }

    std::string device;
    TempDir data, config;
};

// Defines the test <name> in both suites; its body sees the device's name.
#define PROGRAM_TEST(name)                           \
    void name(const std::string& device);            \
    TEST(ProgramOn_null, name) { name("null"); }     \
    TEST(ProgramOn_opengl, name) { name("opengl"); } \
    void name(const std::string& device)

// The game started on the minimal data set, told to leave at its title screen.
PROGRAM_TEST(StartsReachesTheTitleScreenAndShutsDownInOrder) {
    const TGameFolder folder(device);
    const int status = folder.Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << folder.Output();

    const std::string log = folder.Log();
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
    // No texture or material is held past its owner.
    EXPECT_EQ(std::string::npos, log.find("has still")) << log;
    EXPECT_EQ(std::string::npos, log.find("referencii")) << log;
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
}

// A log that cannot be written is said on standard error; the game runs.
PROGRAM_TEST(ALogThatCannotBeWrittenIsSaid) {
    const TGameFolder folder(device);
    std::filesystem::create_directory(folder.data.path / "log.txt");
    const int status = folder.Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << folder.Output();
    EXPECT_NE(
        std::string::npos,
        folder.Output().find("dornvale: the log file \"log.txt\" cannot be written; the game runs without a log."))
        << folder.Output();
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
}

// A second game on a profile in use is refused before it touches anything;
// the lock file a finished game leaves blocks nobody.
PROGRAM_TEST(ASecondGameOnAProfileInUseIsRefused) {
    const TGameFolder folder(device);
    const std::string lockPath = (folder.Profile() / "dornvale.lock").string();
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
    ASSERT_EQ(5, ::write(held, "4321\n", 5));
    int status = folder.Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
    EXPECT_NE(std::string::npos, folder.Output().find("is in use by another game (process 4321)")) << folder.Output();
    EXPECT_EQ(std::string::npos, folder.Log().find("GAME INIT")) << folder.Log();
    EXPECT_FALSE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
    ::close(held);

    status = folder.Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << folder.Output();
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
    // Released at the game's end.
    const int after = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(after, 0);
    EXPECT_EQ(0, ::flock(after, LOCK_EX | LOCK_NB));
    ::close(after);
}

// A material script that does not parse ends start-up: the process fails,
// saying on standard error which file and line it was.
PROGRAM_TEST(ADamagedMaterialScriptFailsNamingItsFileAndLine) {
    struct TCase {
        const char* name;
        std::string script;
        std::string error;
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "pass {\n";
    const TCase cases[] = {
        {"a stray character", "pass {\n  TEX = 0 0\n  + junk\n}\n", "line 3: Unrecognized character '+' (0x2B)."},
        {"too deep", deep, "line 66: parser stack overflow"},
        {"bytes", std::string("\x01\x80\xff\n", 4), "line 1: Unrecognized character"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TGameFolder folder(device);
        const std::filesystem::path script = folder.data.path / "Materials" / "DVMenuTransparent.mtl";
        std::string error;
        ASSERT_TRUE(WriteDataFile(script, c.script, error)) << error;
        const int status = folder.Run();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
        const std::string said = "dornvale: " + script.string() + ", " + c.error;
        EXPECT_NE(std::string::npos, folder.Output().find(said)) << folder.Output();
        EXPECT_NE(std::string::npos, folder.Log().find(script.string() + ", " + c.error)) << folder.Log();
    }
}

// A damaged "config.cfg" is logged and read as far as it goes; a game that
// then has nothing to start with says so and fails.
PROGRAM_TEST(ADamagedConfigurationLeavesNothingToStartWith) {
    const TGameFolder folder(device);
    std::string error;
    ASSERT_TRUE(WriteDataFile(folder.data.path / "config.cfg", std::string("\x7f\x00\x13junk\nmore junk\n", 17), error))
        << error;
    const int status = folder.Run(false);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
    EXPECT_NE(std::string::npos, folder.Log().find("config.cfg is damaged: its line 1 is no section, key or comment"))
        << folder.Log();
    EXPECT_NE(std::string::npos, folder.Output().find("dornvale: Runtime Error:\nThe title screen has nothing on it"))
        << folder.Output();
    EXPECT_NE(std::string::npos, folder.Output().find("there is nothing to start a game with")) << folder.Output();
    // It still ended in order.
    EXPECT_NE(std::string::npos, folder.Log().find("delete CDVApp();")) << folder.Log();
}

}  // namespace
