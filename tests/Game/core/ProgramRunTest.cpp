#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/Profiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XServer.h"
#include "tools/minidata/MiniData.h"

#include <X11/Xlib.h>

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
    // A title screen with an Exit button, on which the game stays until it is ended.
    void GiveTheTitleAButton() const {
        const std::string fields =
            "  textureName = \"loading\"\n  pos = 0 0\n  stringId = 3\n  textPos = 0 0\n  texturePos = 0 0\n"
            "  fontScale = 100 100\n  fontId = 0\n";
        WriteFile((data.path / "menu" / "default" / "menu.mnu").string(),
                  "fileName = menu.mnu\nmenuName = mainMenu\nthis {\n  name = \"mainMenu\"\n" + fields +
                      "}\ndynamicObject {\n  type = \"class menu::CButton\"\n  name = \"exit\"\n" + fields +
                      "  messageType = \"class CAppMessage\"\n  messageText = \"Exit\"\n  messageNumber = 0\n}\n");
    }
    // The game started there, told to leave at its title screen (or not); its exit status.
    int Run(bool exitAtTitle = true) const { return std::system(Command(exitAtTitle, config.path).c_str()); }
    // The game started in the background with the registry of that
    // configuration folder, staying at its title until it is ended; its process.
    pid_t Start(const std::filesystem::path& configFolder, const std::string& output = "output.txt",
                const std::string& display = "") const {
        std::string command = Command(false, configFolder, output);
        if (!display.empty()) command = "DISPLAY=" + display + " && export DISPLAY && " + command;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // The log holds the text while the game started in the background still runs.
    bool LogShowsWhileRunning(pid_t game, const std::string& text) const {
        for (int i = 0; i < 1200; ++i) {  // two minutes
            if (Log().find(text) != std::string::npos) return ::waitpid(game, nullptr, WNOHANG) == 0;
            if (::waitpid(game, nullptr, WNOHANG) != 0) return false;
            ::usleep(100000);
        }
        return false;
    }
    std::string Command(bool exitAtTitle, const std::filesystem::path& configFolder,
                        const std::string& output = "output.txt") const {
        std::string environment = "XDG_CONFIG_HOME='" + configFolder.string() +
                                  (exitAtTitle ? "' DV_EXIT_AT_TITLE=1" : "'") + " DV_D3D_DEVICE=" + device;
        if (const std::string runtime = PrivateRuntimeFolder(configFolder); !runtime.empty())
            environment += " XDG_RUNTIME_DIR='" + runtime + "'";
        if (device == "null") environment = "-u DISPLAY -u WAYLAND_DISPLAY " + environment;
        // timeout in the foreground passes a signal to the game alone, not to
        // the processes the game started (the sanitizers' symbolizer).
        return "cd '" + data.path.string() + "' && exec env " + environment + " timeout --foreground 120 '" +
               DORNVALE_PROGRAM + "' -w > " + output + " 2>&1";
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

// A second game in a data folder where a game runs is refused, on another
// profile too, naming the folder: the running game's log (written as it goes)
// stays whole, the second profile untouched. The first game ends on its
// signal as Exit ends it.
PROGRAM_TEST(ASecondGameInADataFolderInUseIsRefused) {
    const TGameFolder folder(device);
    const TempDir otherConfig;
    const std::filesystem::path other = folder.data.path / "Profiles" / "Other";
    std::filesystem::create_directories(other);
    CRegistryFile registry((otherConfig.path / "dornvale" / "registry.cfg").string());
    ASSERT_TRUE(registry.WriteString("Last Profile", "Other"));
    ASSERT_TRUE(registry.WriteDword("Show Dialog", 0));

    folder.GiveTheTitleAButton();
    const pid_t first = folder.Start(folder.config.path, "first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(folder.LogShowsWhileRunning(first, "DVApp::Init() trvalo")) << folder.Log();
    const std::string running = folder.Log();

    const int status = std::system(folder.Command(true, otherConfig.path).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
    const std::string said = "dornvale: The data folder " + std::filesystem::canonical(folder.data.path).string() +
                             " is in use by another game (process ";
    EXPECT_NE(std::string::npos, folder.Output().find(said)) << folder.Output();
    EXPECT_TRUE(folder.Log().starts_with(running)) << folder.Log();
    EXPECT_FALSE(std::filesystem::exists(other / "settings.cfg"));

    ASSERT_EQ(0, ::kill(first, SIGTERM));
    int firstStatus = 0;
    ASSERT_EQ(first, ::waitpid(first, &firstStatus, 0));
    ASSERT_TRUE(WIFEXITED(firstStatus)) << firstStatus;
    EXPECT_EQ(0, WEXITSTATUS(firstStatus)) << ReadFile(folder.data.path / "first.txt");
    EXPECT_NE(std::string::npos, folder.Log().find("Kill game...")) << folder.Log();
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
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
// then has nothing to start with says so and fails, told to leave at its
// title screen or not.
PROGRAM_TEST(ADamagedConfigurationLeavesNothingToStartWith) {
    for (const bool exitAtTitle : {false, true}) {
        SCOPED_TRACE(exitAtTitle ? "leaving at the title" : "staying");
        const TGameFolder folder(device);
        std::string error;
        ASSERT_TRUE(
            WriteDataFile(folder.data.path / "config.cfg", std::string("\x7f\x00\x13junk\nmore junk\n", 17), error))
            << error;
        const int status = folder.Run(exitAtTitle);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
        EXPECT_NE(std::string::npos,
                  folder.Log().find("config.cfg is damaged: its line 1 is no section, key or comment"))
            << folder.Log();
        EXPECT_NE(std::string::npos,
                  folder.Output().find("dornvale: Runtime Error:\nThe title screen has nothing on it"))
            << folder.Output();
        EXPECT_NE(std::string::npos, folder.Output().find("there is nothing to start a game with")) << folder.Output();
        // It still ended in order.
        EXPECT_NE(std::string::npos, folder.Log().find("delete CDVApp();")) << folder.Log();
    }
}

// A first start in a folder without the game's data (empty, or another
// program's) shows the launcher in a font of its own, says on standard error
// what is missing and, unattended, goes on without a click to end with the
// title's message; a cut text table ends the start before the launcher.
PROGRAM_TEST(AFolderWithoutTheDataSaysWhatIsMissingAndEnds) {
    const std::vector<std::string> missing = {"dornvale: DirLoader: config.cfg not found!\n",
                                              "dornvale: Trying to load text table, but file dv.net not found.\n",
                                              "dornvale: Runtime Error:\nThe title screen has nothing on it"};
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool launcher;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"an empty folder", [](const std::filesystem::path&) {}, true, missing},
        {"another program's folder",
         [](const std::filesystem::path& folder) {
             std::string error;
             EXPECT_TRUE(WriteDataFile(folder / "notes.txt", "shopping list\n", error)) << error;
             std::filesystem::create_directories(folder / "photos");
             EXPECT_TRUE(WriteDataFile(folder / "photos" / "cat.png", "not a picture", error)) << error;
             EXPECT_TRUE(WriteDataFile(folder / "setup.ini", "[main]\nkey=value\n", error)) << error;
         },
         true, missing},
        {"a cut text table", {}, false, {"/dv.net is damaged (data ends inside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGameFolder folder(device);
        // A first start: no profile named, so the launcher shows.
        std::filesystem::remove(folder.config.path / "dornvale" / "registry.cfg");
        if (c.make) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.data.path))
                std::filesystem::remove_all(entry.path());
            c.make(folder.data.path);
        } else {
            const std::filesystem::path table = folder.data.path / "dv.net";
            ASSERT_GT(std::filesystem::file_size(table), 100u);
            std::filesystem::resize_file(table, 100);
        }
        const int status = folder.Run(true);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
        for (const std::string& line : c.said)
            EXPECT_NE(std::string::npos, folder.Output().find(line)) << folder.Output();
        const std::string log = folder.Log();
        // On a display the launcher was drawn, with captions.
        const bool drawn =
            log.find("The data has no font \"Dialog\": the launcher's is made from") != std::string::npos;
        EXPECT_EQ(c.launcher && device == "opengl", drawn) << log;
        EXPECT_EQ(std::string::npos, log.find("The launcher has no font")) << log;
        EXPECT_EQ(c.launcher, log.find("GAME INIT") != std::string::npos) << log;
    }
}

// Temporary files that saves killed mid-write left in the profile folder
// (".sav." and six letters or digits) are gone once the game has started on
// the profile; other files stay.
PROGRAM_TEST(TemporariesOfKilledSavesAreRemovedWhenTheProfileStarts) {
    const TGameFolder folder(device);
    std::string error;
    for (const char* name : {"autosave.sav.a1B2c3", "quick.sav.XyZ789", "quick.sav", "notes.sav.old"})
        ASSERT_TRUE(WriteDataFile(folder.Profile() / name, "left", error)) << error;
    const int status = folder.Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << folder.Output();
    EXPECT_FALSE(std::filesystem::exists(folder.Profile() / "autosave.sav.a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(folder.Profile() / "quick.sav.XyZ789"));
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "quick.sav"));
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "notes.sav.old"));
}

// The game's main window destroyed by another client (as an X error or a
// window manager may): the game ends as Exit ends it, its log whole and its
// settings written.
TEST(ProgramOn_opengl, AWindowDestroyedUnderTheGameEndsItAsExitDoes) {
    const TGameFolder folder("opengl");
    folder.GiveTheTitleAButton();
    const pid_t game = folder.Start(folder.config.path);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(folder.LogShowsWhileRunning(game, "DVApp::Init() trvalo")) << folder.Log();
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window main = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && a.width == 1024 &&
                a.height == 768)
                main = children[i];
        }
        XFree(children);
    }
    ASSERT_NE(0u, main) << "the game's window";
    XDestroyWindow(x, main);
    XSync(x, False);
    XCloseDisplay(x);
    int status = 0;
    ASSERT_EQ(game, ::waitpid(game, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << folder.Output();
    EXPECT_NE(std::string::npos, folder.Log().find("delete CDVApp();")) << folder.Log();
    EXPECT_TRUE(std::filesystem::exists(folder.Profile() / "settings.cfg"));
}

// The display's server gone: the game ends with status 1, and its log, whole
// up to then, ends with the reason.
TEST(ProgramOn_opengl, ALostDisplayEndsTheGameWithItsReasonInTheLog) {
    const TGameFolder folder("opengl");
    folder.GiveTheTitleAButton();
    CXServer server(1024, 768);
    ASSERT_FALSE(server.Display().empty()) << "no X server";
    const pid_t game = folder.Start(folder.config.path, "output.txt", server.Display());
    ASSERT_GT(game, 0);
    ASSERT_TRUE(folder.LogShowsWhileRunning(game, "DVApp::Init() trvalo")) << folder.Log();
    server.Stop();
    int status = 0;
    ASSERT_EQ(game, ::waitpid(game, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(1, WEXITSTATUS(status)) << folder.Output();
    EXPECT_TRUE(folder.Log().ends_with("error: The connection to the display was lost.\n")) << folder.Log();
}

}  // namespace
