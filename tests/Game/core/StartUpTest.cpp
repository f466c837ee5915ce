#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game/app/GameAssembly.h"
#include "Game/core/DVApp.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/StartUp.h"
#include "Game/core/TextTable.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/Messages.h"
#include "framework/DirLoader.h"
#include "platform/window/Window.h"
#include "tests/support/FileTree.h"

namespace {

TEST(CommandLine, EachWordLosesItsFirstCharacter) {
    struct Case {
        const char* line;
        bool windowed;
        bool forceLauncher;
    };
    const Case cases[] = {
        {"", false, false},
        {"-w", true, false},
        {"/w", true, false},
        {"xw", true, false},
        {"w", false, false},  // empty once its first character is dropped
        {"-w -profile", true, true},
        {"  \t-profile\n", false, true},
        {"-W", false, false},  // case matters
        {"-window", false, false},
        {"--w", false, false},
        {"-Profile -wx", false, false},
        {"a b -w c", true, false},
    };
    for (const Case& c : cases) {
        TCommandLine read = ReadCommandLine(c.line);
        EXPECT_EQ(c.windowed, read.windowed) << '"' << c.line << '"';
        EXPECT_EQ(c.forceLauncher, read.forceLauncher) << '"' << c.line << '"';
    }
}

TEST(CommandLine, ProgramArgumentsAreWordsAfterTheProgramName) {
    const char* argv[] = {"-w", "-profile"};
    EXPECT_FALSE(ReadCommandLine(1, argv).windowed);  // the first is the program itself
    EXPECT_TRUE(ReadCommandLine(2, argv).forceLauncher);
    const char* quoted[] = {"dornvale", "-w -profile"};
    TCommandLine read = ReadCommandLine(2, quoted);
    EXPECT_TRUE(read.windowed);
    EXPECT_TRUE(read.forceLauncher);
}

class LanguageFileTest : public FileTree {
protected:
    int Read() {
        CDirLoader loader;
        loader.ScanDirectory(Root());
        return ReadLanguageFile(loader);
    }
};

TEST_F(LanguageFileTest, FirstWordNamesTheLanguage) {
    struct Case {
        const char* file;  // null: no file
        int language;
    };
    const Case cases[] = {{nullptr, 0}, {"en", 2}, {" \n de extra words", 3}, {"05\n", 13}, {"EN", -1}, {"", -1}};
    for (const Case& c : cases) {
        std::filesystem::remove(Root() + "/l");
        if (c.file) Put("l", c.file);
        EXPECT_EQ(c.language, Read()) << (c.file ? c.file : "(none)");
    }
    EXPECT_NE(std::string::npos, LogText().find("names the unknown language \"EN\""));
}

}  // namespace

namespace {

// The program's parts as start-up sees them: the program's assembly, which
// the application joins as the program's does (unless the test names a
// missing service), and the test's own steps.
class TestParts : public IProgramParts {
public:
    std::function<void(CDVApp&)> create;
    std::function<void(CDVApp&)> run;
    void Attach(CDVApp& app) override {
        ++attached;
        if (!missing.empty()) throw CInternalError("The game's environment lacks these services: " + missing + ".");
        assembly.environment.host = &app;
        assembly.environment.sound = &app;
        assembly.environment.video = &app;
    }
    void Create(CDVApp& app) override {
        if (create) create(app);
    }
    void Run(CDVApp& app) override {
        if (run)
            run(app);
        else
            app.Run();
    }
    void Detach() override {
        ++detached;
        assembly.environment.host = nullptr;
        assembly.environment.sound = nullptr;
        assembly.environment.video = nullptr;
    }
    CGameAssembly assembly;
    int attached = 0;
    int detached = 0;
    std::string missing;
};

// A game folder with a profile launcher of the test's own.
class StartGameTest : public FileTree {
protected:
    StartGameTest() {
        std::filesystem::create_directories(registryDir.path / "dornvale");
        profiles.registry.path = registryDir / "dornvale/registry.cfg";
        profiles.dialog = [this](CProfiles&) { return exitInLauncher; };
        profiles.displayModes = [] { return CProfiles::TDisplayModes{}; };
    }
    ~StartGameTest() override {
        CEngine3D::SetEngineLog(nullptr, false);
        ApplyLanguage(0);
        // The game's class, bound at start-up, reaches the parts of the assembly that went.
        BindScriptClass(kClassGame, nullptr, nullptr);
        // The main window's end posts WM_QUIT, which the next main loop would take.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    int Start(std::vector<const char*> argv, TestParts& steps) {
        argv.insert(argv.begin(), "dornvale");
        return StartGame(static_cast<int>(argv.size()), argv.data(), profiles, steps);
    }
    // Positions of the texts in the log, npos for those missing.
    std::vector<size_t> Find(const std::vector<std::string>& texts) {
        const std::string log = LogText();
        std::vector<size_t> at;
        for (const std::string& t : texts) at.push_back(log.find(t));
        return at;
    }

    TempDir registryDir;
    CProfiles profiles;
    bool exitInLauncher = false;
};

const std::string kInit = "\nGAME INIT\n---------\n\n";
const std::string kRun = "\nGAME RUN\n--------\n\n";
const std::string kShutDown = "\nGAME SHUT-DOWN\n--------------\n\n";

TEST_F(StartGameTest, RunsThePhasesInOrderAndWritesTheSettings) {
    Put("l", "de");
    bool windowed = false;
    TestParts steps;
    steps.create = [&](CDVApp& app) { windowed = app.windowed; };
    steps.run = [](CDVApp& app) {
        gMessageDispatcher.Post(std::make_unique<CAppMessage>("Exit", 0, ""));
        app.Run();
    };
    EXPECT_EQ(0, Start({"-w"}, steps));
    EXPECT_TRUE(windowed);
    EXPECT_EQ(1, steps.attached);
    EXPECT_EQ(1, steps.detached);
    EXPECT_EQ(nullptr, gApp);
    EXPECT_EQ(3, CLocalizedText<std::string>::GetCurrentLanguage());
    const auto at = Find({"new CDVApp();", kInit, kRun, kShutDown, "Kill game...", "delete CDVApp();"});
    for (size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(std::string::npos, at[i]) << i;
        if (i) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(Root() + "/Profiles/Default/settings.cfg"));
}

TEST_F(StartGameTest, AnExceptionInAPhaseStillRunsShutDown) {
    TestParts steps;
    steps.run = [](CDVApp& app) {
        app.settings.defaultRun = true;
        app.OpenSettings(app.profileDirectory());
        app.settings.defaultRun = true;
        throw std::runtime_error("main loop failed");
    };
    testing::internal::CaptureStderr();
    // A run that failed is no success: the exit code says so, and standard error why.
    EXPECT_EQ(1, Start({}, steps));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("dornvale: main loop failed\n"));
    EXPECT_EQ(nullptr, gApp);
    const auto at = Find({kRun, "error: main loop failed", kShutDown, "Kill game..."});
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NE(std::string::npos, at[i]) << i;
    EXPECT_NE(std::string::npos, ReadFile(Root() + "/Profiles/Default/settings.cfg").find("gameSettings.defaultRun=1"));
}

TEST_F(StartGameTest, PartsMissingAServiceEndStartUpBeforeAnyPhase) {
    TestParts steps;
    steps.missing = "video";
    bool created = false;
    steps.create = [&](CDVApp&) { created = true; };
    EXPECT_EQ(1, Start({}, steps));
    EXPECT_FALSE(created);
    EXPECT_EQ(1, steps.detached);
    EXPECT_EQ(nullptr, gApp);
    EXPECT_NE(std::string::npos, LogText().find("lacks these services: video."));
    EXPECT_EQ(std::string::npos, LogText().find("GAME INIT"));
}

// A script class that no part binds would have no methods in the scripts: the
// program does not start, and says which class it lacks; the player's key
// profile is the one the interface and the game read while it runs.
TEST_F(StartGameTest, AScriptClassNoPartBindsEndsStartUpBeforeAnyPhase) {
    TestParts steps;
    bool created = false;
    const KeyProfile* keys = nullptr;
    steps.create = [&](CDVApp&) {
        created = true;
        keys = &MenuKeys();
    };
    steps.run = [](CDVApp& app) {
        gMessageDispatcher.Post(std::make_unique<CAppMessage>("Exit", 0, ""));
        app.Run();
    };
    EXPECT_EQ(0, Start({}, steps));
    EXPECT_EQ(&profiles, keys);
    EXPECT_EQ(nullptr, gKeyProfile) << "given back at the end";

    TestParts unbound;
    BindScriptClass(kClassConv, nullptr, nullptr);
    created = false;
    unbound.create = [&](CDVApp&) { created = true; };
    EXPECT_EQ(1, Start({}, unbound));
    EXPECT_FALSE(created);
    EXPECT_EQ(1, unbound.detached);
    EXPECT_EQ(nullptr, gApp);
    EXPECT_NE(std::string::npos, LogText().find("cannot start without a part binding the script class CDVConv."))
        << LogText();
    EXPECT_EQ(nullptr, gKeyProfile);
    // Bound again for the tests after.
    const CConversationParts conversations;
    EXPECT_EQ(std::vector<std::string>{}, UnboundScriptClasses());
}

// The program's own run: while the application lives every service of the
// environment is set (the application as host, sound and video); before and
// after, the assembly lacks exactly those three.
TEST_F(StartGameTest, TheProgramsEnvironmentHasEveryServiceWhileTheApplicationLives) {
    CGameAssembly assembly;
    EXPECT_EQ((std::vector<std::string>{"sound", "video", "host"}), MissingServices(assembly.environment));
    std::vector<std::string> missing = {"(the run did not happen)"};
    TProgramOptions options;
    IDirect3DDevice9* device = nullptr;
    options.run = [&](CDVApp& app) {
        device = ei.pd3dDevice;
        missing = MissingServices(*CurrentEnvironment());
        EXPECT_EQ(&assembly.environment, CurrentEnvironment());
        EXPECT_EQ(&app, dynamic_cast<CDVApp*>(&GameHost()));
    };
    const char* argv[] = {"dornvale"};
    // In a window of SDL's dummy video driver: no display library is loaded
    // and unloaded under the test.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::optional<std::string> previous = driver ? std::optional<std::string>(driver) : std::nullopt;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(0, RunGameProgram(1, argv, profiles, assembly, options));
    if (previous)
        setenv("SDL_VIDEODRIVER", previous->c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_TRUE(missing.empty()) << missing.front();
    EXPECT_EQ((std::vector<std::string>{"sound", "video", "host"}), MissingServices(assembly.environment));
    EXPECT_EQ(nullptr, gApp);
    // The engine ran on the application's device and files, both gone with it.
    EXPECT_NE(nullptr, device);
    EXPECT_EQ(nullptr, ei.pd3dDevice);
    EXPECT_EQ(nullptr, ei.dirLoader);
}

// The start-up's error lines are said on standard error as well as logged;
// a missing text table leaves the launcher to run (its texts "ERROR"), a
// damaged one ends the start before it.
TEST_F(StartGameTest, StartUpErrorsAreSaidAndADamagedTextTableEndsTheStart) {
    std::vector<TTextEntry> entries(8);
    for (size_t i = 0; i < entries.size(); ++i) entries[i].id = "PROFDLG_TEXT_" + std::to_string(i);
    const std::string table = TextEntriesToBytes(entries);
    ASSERT_GT(table.size(), 100u);
    struct Case {
        const char* name;
        std::string config, dvnet;  // empty: no such file
        bool launcher;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"an empty folder",
         "",
         "",
         true,
         {"dornvale: DirLoader: config.cfg not found!\n",
          "dornvale: Trying to load text table, but file dv.net not found.\n"}},
        {"a damaged config.cfg",
         "[engine]\nnot a key\n",
         table,
         true,
         {"config.cfg is damaged: its line 2 is no section, key or comment\n"}},
        {"a cut text table",
         "; nothing more\n",
         table.substr(0, 100),
         false,
         {"dornvale: Text table " + Root() + "/dv.net is damaged (data ends inside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Root() + "/config.cfg");
        std::filesystem::remove(Root() + "/dv.net");
        if (!c.config.empty()) Put("config.cfg", c.config);
        if (!c.dvnet.empty()) Put("dv.net", c.dvnet);
        int launched = 0;
        profiles.dialog = [&launched](CProfiles&) {
            ++launched;
            EXPECT_EQ("ERROR", gMenuBase ? gMenuBase->GetText("PROFDLG_RUN_GAME") : "(no texts)");
            return true;
        };
        TestParts steps;
        testing::internal::CaptureStderr();
        const int code = Start({}, steps);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.launcher ? 0 : 1, code);
        EXPECT_EQ(c.launcher ? 1 : 0, launched);
        EXPECT_EQ(c.launcher ? 1 : 0, steps.attached);
        for (const std::string& line : c.said) EXPECT_NE(std::string::npos, said.find(line)) << said;
        // Each is the log's error line too.
        for (const std::string& line : c.said) {
            std::string logged = line.substr(line.find(": ") + 2);
            if (logged.back() == '\n') logged.pop_back();
            EXPECT_NE(std::string::npos, LogText().find(logged)) << LogText();
        }
        EXPECT_EQ(nullptr, gApp);
        EXPECT_EQ(std::string::npos, LogText().find("GAME INIT"));
    }
}

TEST_F(StartGameTest, ExitInTheLauncherEndsBeforeAnyPhase) {
    Put("l", "xx");  // unknown: Slovak
    exitInLauncher = true;
    bool created = false;
    TestParts steps;
    steps.create = [&](CDVApp&) { created = true; };
    EXPECT_EQ(0, Start({"-profile"}, steps));
    EXPECT_FALSE(created);
    EXPECT_EQ(1, steps.detached);
    EXPECT_EQ(nullptr, gApp);
    EXPECT_EQ(0, CLocalizedText<std::string>::GetCurrentLanguage());
    EXPECT_EQ(std::string::npos, LogText().find("GAME INIT"));
    EXPECT_NE(std::string::npos, LogText().find("delete CDVApp();"));
}

}  // namespace

namespace {

TEST(ProgramWideObjects, HoldTheirStartValues) {
    ASSERT_EQ(13u, gAnimationTypeNames.size());  // no name for type 13
    EXPECT_EQ("ANIM_STANDING", gAnimationTypeNames[0]);
    EXPECT_EQ("ANIM_CONVERSATION", gAnimationTypeNames[10]);
    EXPECT_EQ("ANIM_FIGHT_SURRENDER", gAnimationTypeNames[12]);

    const char* grounds[] = {"drevo", "kov", "kamen", "blato", "piesok", "hlina", "trava"};
    for (int i = 0; i < kFootstepPackCount; ++i) {
        EXPECT_EQ(grounds[i], gFootstepPacks[size_t(i)].name) << i;
        EXPECT_FALSE(gFootstepPacks[size_t(i)].loaded) << i;
        EXPECT_EQ(&gFootstepPacks[size_t(i)], FindFootstepPack(grounds[i]));
    }
    EXPECT_EQ(nullptr, FindFootstepPack("Drevo"));
    EXPECT_TRUE(gConvictionThresholds.empty());
    EXPECT_TRUE(gCharacterPortraits.empty());
    EXPECT_TRUE(gInventoryPortraits.empty());
    EXPECT_EQ("Zem", kGroundNodeName);
    EXPECT_EQ("ZemN", kGroundNodeNameN);
}

}  // namespace
