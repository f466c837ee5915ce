#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/TextTable.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"
#include "tests/support/FileTree.h"

namespace {

// An application in a game folder, with a profile folder "Profiles/P", over
// the program's assembly with the game's parts doubled: the title screen's
// double notes what it is handed ("title:mouse <message> <x>,<y>"), and so do
// the game's screens ("inventory:mouse ...").
class DVAppTest : public FileTree {
protected:
    DVAppTest() {
        std::filesystem::create_directories(Root() + "/Profiles/P");
        app.profileDirectory = [this] { return Root() + "/Profiles/P"; };
    }
    ~DVAppTest() override { ApplyLanguage(savedLanguage); }

    void Post(std::unique_ptr<CMessage> message) {
        gMessageDispatcher.Post(std::move(message));
        gMessageDispatcher.Dispatch();
    }
    // A game with its inventory open, which the game's mouse events reach.
    void OpenInventory() {
        app.game = std::make_unique<CDVGame>();
        app.game->screens.Open(kScreenInventory);
    }
    std::vector<std::string> Handed() { return std::exchange(parts.calls.calls, {}); }

    int savedLanguage = CLocalizedText<std::string>::GetCurrentLanguage();
    gametest::GameParts parts;
    CDVApp app;
};

TEST_F(DVAppTest, MovesAreCoalescedAndAPressKeepsItsPlace) {
    app.state = kAppTitle;
    app.QueueMouseEvent({512, 1, 1});
    app.QueueMouseEvent({512, 2, 2});
    app.QueueMouseEvent({513, 3, 3});
    app.QueueMouseEvent({512, 4, 4});
    app.QueueMouseEvent({512, 5, 5});
    ASSERT_EQ(3u, app.mouseEvents.size());
    app.DispatchMouseEvents();
    EXPECT_EQ((std::vector<std::string>{"title:mouse 512 2,2", "title:mouse 513 3,3", "title:mouse 512 5,5"}),
              Handed());
    EXPECT_TRUE(app.mouseEvents.empty());
    EXPECT_EQ(5, app.mouseX);
    EXPECT_EQ(5, app.mouseY);
}

TEST_F(DVAppTest, MouseEventsGoToTheTitleScreenOrTheGameAndAreDroppedElsewhere) {
    OpenInventory();
    Handed();
    struct Case {
        uint8_t state;
        const char* to;
    };
    for (Case c : {Case{kAppTitle, "title:mouse 516 7,8"}, Case{kAppGame, "inventory:mouse 516 7,8"},
                   Case{kAppInit, ""}, Case{kAppStartGame, ""}}) {
        app.state = c.state;
        app.QueueMouseEvent({516, 7, 8});
        app.DispatchMouseEvents();
        const std::vector<std::string> handed = Handed();
        EXPECT_EQ(c.to, handed.empty() ? std::string() : handed[0]) << int(c.state);
        EXPECT_EQ(7, app.mouseX);
        EXPECT_TRUE(app.mouseEvents.empty());
    }
}

TEST_F(DVAppTest, AppMessagesByName) {
    Post(std::make_unique<CAppMessage>("NewGame", 5, ""));
    EXPECT_EQ(kAppStartGame, app.state);
    EXPECT_EQ(5, app.newGameArgument);

    testing::internal::CaptureStderr();
    Post(std::make_unique<CAppMessage>("Fly", 0, ""));
    Post(std::make_unique<CAppMessage>("delete", 0, "nothing.sav"));
    EXPECT_EQ("unhandled message: Fly\n", testing::internal::GetCapturedStderr());

    Post(std::make_unique<CAppMessage>("Exit", 0, ""));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_QUIT, msg.message);
}

TEST_F(DVAppTest, DeleteRemovesOnlyFilesOfTheProfileFolder) {
    const std::string save = Put("Profiles/P/quick.sav");
    const std::string other = Put("Profiles/Q/quick.sav");
    const std::string data = Put("data/dv.net");
    // Only saves and their pictures: the profile's own settings stay.
    const std::string config = Put("Profiles/P/profile.cfg");
    const std::string picture = Put("Profiles/P/quick.DDS");
    std::filesystem::create_directories(Root() + "/Profiles/P/folder");
    for (const std::string& path : {other, data, Root() + "/Profiles/P/../Q/quick.sav", std::string("data/dv.net"),
                                    Root() + "/Profiles/P/folder", config, Root() + "/Profiles/P/quick"})
        Post(std::make_unique<CAppMessage>("delete", 0, path));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(data));
    EXPECT_TRUE(std::filesystem::exists(config));
    EXPECT_TRUE(std::filesystem::exists(Root() + "/Profiles/P/folder"));
    EXPECT_NE(std::string::npos, parts.LogText().find("error: Refused to delete " + other));

    Post(std::make_unique<CAppMessage>("delete", 0, "Profiles/P/quick.sav"));
    Post(std::make_unique<CAppMessage>("delete", 0, picture));
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(std::filesystem::exists(picture));
}

TEST_F(DVAppTest, OptionWidgetsReceiveTheAddressOfTheirSetting) {
    struct BoxCase {
        const char* name;
        bool* value;
    };
    for (BoxCase c :
         {BoxCase{"shadowType", &app.settings.dynamicShadows}, BoxCase{"alwaysRun", &app.settings.defaultRun},
          BoxCase{"showTutorial", &app.settings.showTutorial}, BoxCase{"lowResTextures", &app.settings.highResolution},
          BoxCase{"other", nullptr}}) {
        bool* slot = nullptr;
        auto message = std::make_unique<CCheckBoxMessage>(c.name);
        message->slot = &slot;
        Post(std::move(message));
        EXPECT_EQ(c.value, slot) << c.name;
    }
    struct BarCase {
        const char* name;
        int* value;
    };
    for (BarCase c :
         {BarCase{"musicVolume", &gSoundManager.streamVolume}, BarCase{"soundVolume", &gSoundManager.sampleVolume},
          BarCase{"speechVolume", &gSoundManager.speechVolume}, BarCase{"shadowType", nullptr}}) {
        int* slot = nullptr;
        auto message = std::make_unique<CTrackBarMessage>(c.name);
        message->slot = &slot;
        Post(std::move(message));
        EXPECT_EQ(c.value, slot) << c.name;
    }
}

TEST_F(DVAppTest, ServesTheToolkitTextsFontsLanguageAndDetail) {
    EXPECT_EQ(&app, gMenuBase);
    app.textTable.texts["MENU_042"] = "Answer";
    EXPECT_EQ("Answer", gMenuBase->GetMenuText(42));
    EXPECT_EQ("ERROR", gMenuBase->GetText("missing"));
    EXPECT_EQ(nullptr, app.GetFont(0));  // no fonts yet

    app.SetLanguage(-1);
    EXPECT_EQ(0, gMenuBase->GetLanguage());
    app.SetLanguage(4);
    EXPECT_EQ(4, gMenuBase->GetLanguage());
    EXPECT_EQ(4, CLocalizedText<std::u16string>::GetCurrentLanguage());

    app.settings.highResolution = false;
    app.SetTextureDetail();
    EXPECT_EQ(1.0, gMenuBase->GetFontDetail());
    EXPECT_EQ(1, app.dirLoader.detailLevel);
    app.settings.highResolution = true;
    app.SetTextureDetail();
    EXPECT_EQ(0.0, gMenuBase->GetTextureDetail());
    EXPECT_EQ(0, app.dirLoader.detailLevel);
}

TEST(DVApp, LeavesTheToolkitAndTheDispatcherWhenDeleted) {
    auto* app = new CDVApp;
    delete app;
    EXPECT_EQ(nullptr, gMenuBase);
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("NewGame", 1, ""));
    gMessageDispatcher.Dispatch();  // no handler left to reach the deleted object
}

}  // namespace

namespace {

TEST(FrameLimiter, SleepsForTheRestOfAHundredthOfASecond) {
    struct Case {
        double seconds;
        int sleep;
    };
    for (Case c : {Case{0.0, 10}, Case{0.0004, 9}, Case{0.003, 7}, Case{0.0099, 0}, Case{0.01, 0}, Case{0.5, 0}})
        EXPECT_EQ(c.sleep, CDVApp::FrameLimiterSleep(c.seconds)) << c.seconds;
}

// The application in a game folder of the core's test data, in a script host,
// over the program's assembly with the game's parts doubled; the title
// screen's double notes its calls. The saved games are a double whose
// "quick.sav" is restored (noted) and any other save is damaged.
class AppGameFlowTest : public coretest::CoreTest {
protected:
    class Saves : public ISaveService {
    public:
        class Save : public ISavedGame {
        public:
            Save(Saves& saves, std::string path) : saves(saves), path(std::move(path)) {}
            void Check() override {}
            void Restore() override {
                saves.restored.push_back(path);
                if (saves.onRestore) saves.onRestore();
            }
            Saves& saves;
            std::string path;
        };
        void QuickSave() override {}
        void SaveNamedByTime() override {}
        void AutoSave() override {}
        void QuickLoad() override {}
        void LoadGameFromScript(const std::string&) override {}
        bool SaveFromMessage(CMessage*) override { return false; }
        std::unique_ptr<ISavedGame> ReadSave(const std::string& path) override {
            if (std::filesystem::path(path).filename() != "quick.sav") throw std::runtime_error("damaged save");
            return std::make_unique<Save>(*this, path);
        }
        std::string ReadSaveName(const std::string&) override { return ""; }
        TListHeader ReadListHeader(const std::string&) override { return {}; }
        std::string TimeText() override { return ""; }
        std::vector<std::string> restored;
        // What the restored game's scripts do.
        std::function<void()> onRestore;
    };

    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        folder.PutScripts(gametest::TScripts());
        folder.PutTables();
        folder.Index();
        std::filesystem::create_directories(folder.dir / "Profiles/P");
        app.profileDirectory = [this] { return folder.dir / "Profiles/P"; };
    }
    void TearDown() override {
        app.DeleteGame();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }
    void Post(std::unique_ptr<CMessage> message) {
        gMessageDispatcher.Post(std::move(message));
        gMessageDispatcher.Dispatch();
    }

    gametest::GameFolder folder;
    gametest::GameParts parts;
    Saves saves;
    CServiceDouble<ISaveService> savesSlot{&TGameEnvironment::saving, &saves};
    CDVApp app;
};

// The main loop: the title screen asks for a new game, whose first frame asks
// to leave; the title screen goes when the game starts and again at each
// frame of play.
TEST_F(AppGameFlowTest, TheMainLoopRunsTheStatesInOrderUntilExit) {
    bool exitPosted = false;
    parts.onTitle = [&](const std::string& call) {
        if (call == "title:frame") gMessageDispatcher.Post(std::make_unique<CAppMessage>("NewGame", 2, ""));
        if (call == "title:delete" && app.state == kAppGame && !exitPosted) {
            gMessageDispatcher.Post(std::make_unique<CAppMessage>("Exit", 0, ""));
            exitPosted = true;
        }
    };
    app.Run();
    EXPECT_TRUE(std::filesystem::exists(folder.dir / "Profiles/P/settings.cfg"))
        << "the first state reads the settings";
    EXPECT_EQ((std::vector<std::string>{"title:build", "title:frame", "title:delete", "title:delete", "title:delete"}),
              parts.calls.calls);
    EXPECT_EQ(2, app.newGameArgument);
    ASSERT_NE(nullptr, app.Game());
    EXPECT_EQ(2, app.Game()->difficulty);
    EXPECT_EQ(kAppEnded, app.state);
}

TEST_F(AppGameFlowTest, AnInactiveApplicationRunsNoFrames) {
    app.active = false;
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("NewGame", 7, ""));
    PostQuitMessage(0);
    app.Run();
    EXPECT_TRUE(parts.calls.calls.empty());
    EXPECT_EQ(0, app.newGameArgument);  // the queue was not dispatched
    EXPECT_EQ(kAppEnded, app.state);
    gMessageDispatcher.Dispatch();
}

// One load at a time: "loadGame" asked for while a load is pending (queued
// behind it) or running (asked for by what the load runs, even dispatched
// there) is ignored, and the log says so once; a load asked for afterwards runs.
TEST_F(AppGameFlowTest, OneLoadRunsAtATime) {
    const auto load = [] {
        gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, "Profiles/P/quick.sav"));
    };
    // The first load's scripts ask for two more, one of them dispatched at once.
    saves.onRestore = [&] {
        if (saves.restored.size() > 1) return;
        load();
        gMessageDispatcher.Dispatch();
        load();
    };
    app.state = kAppTitle;
    for (int i = 0; i < 3; ++i) load();
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(1u, saves.restored.size());
    EXPECT_EQ(kAppGame, app.state);
    const std::string log = parts.LogText();
    EXPECT_NE(std::string::npos,
              log.find("Load of Profiles/P/quick.sav: 4 more loads asked for while it was pending or "
                       "running were ignored."))
        << log;
    EXPECT_EQ(log.find("more loads asked for"), log.rfind("more loads asked for"));

    saves.onRestore = nullptr;
    load();
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(2u, saves.restored.size());
}

// A world map that does not load.
class BrokenMap : public gametest::TestMap {
public:
    BrokenMap() : TestMap("") {}
    void Load() override { throw std::runtime_error("no world map"); }
};

// A game that cannot start or load is shown and the title screen comes back;
// one that can runs in state 4.
TEST_F(AppGameFlowTest, AFailedStartOrLoadReturnsToTheTitleScreen) {
    struct Case {
        const char* what;
        bool fails;
        uint8_t state;
    };
    const Case cases[] = {{"start", true, kAppBuildTitle},
                          {"start", false, kAppGame},
                          {"load", true, kAppBuildTitle},
                          {"load", false, kAppGame}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.what) + (c.fails ? " failing" : " working");
        app.DeleteGame();
        parts.console.clear();
        saves.restored.clear();
        parts.makeMap = [&c]() -> std::unique_ptr<IGameMap> {
            if (c.fails) return std::make_unique<BrokenMap>();
            return std::make_unique<gametest::TestMap>("");
        };
        const std::string path = c.fails ? "Profiles/P/broken.sav" : "Profiles/P/quick.sav";
        testing::internal::CaptureStderr();  // the message box without a window
        app.state = kAppTitle;
        if (std::string(c.what) == "start") {
            Post(std::make_unique<CAppMessage>("NewGame", 3, ""));
            app.StartGameState();
        } else {
            Post(std::make_unique<CAppMessage>("loadGame", 0, path));
        }
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.state, app.state) << name;
        if (c.state == kAppGame) {
            ASSERT_NE(nullptr, app.Game()) << name;
            if (std::string(c.what) == "start") {
                EXPECT_EQ(3, app.Game()->difficulty) << name;
                EXPECT_EQ((std::vector<std::string>{"__InitGame", "__NewGame"}), parts.console) << name;
            } else {
                EXPECT_EQ((std::vector<std::string>{"__InitGame"}), parts.console) << name;
                EXPECT_EQ(std::vector<std::string>{path}, saves.restored) << name;
                EXPECT_TRUE(app.Game()->acceptKeys) << name;
            }
        } else {
            EXPECT_EQ(nullptr, app.Game()) << name;
            EXPECT_EQ(nullptr, gGame) << name;
            EXPECT_NE(std::string::npos, shown.find("error")) << name;
        }
    }
    EXPECT_NE(std::string::npos, parts.LogText().find("error: The game could not start: no world map"));
    EXPECT_NE(std::string::npos,
              parts.LogText().find("error: The saved game Profiles/P/broken.sav could not be loaded: damaged save"));
}

// A world map whose loading (part of the game's start) sets the engine clock
// to 5, and whose new game notes the clock it runs on, sets it to 7 and,
// when told to, throws.
class ClockMap : public gametest::TestMap {
public:
    ClockMap(std::vector<std::string>& steps, bool fails) : TestMap(""), steps(steps), fails(fails) {}
    void Load() override {
        steps.push_back("load");
        ei.SetTimeBack(5.0);
    }
    ombric::CProgram* GetProgram() override {
        steps.push_back("map at " + std::to_string(ei.time));
        if (fails) throw std::runtime_error("no __MapNewGame here");
        ei.SetTimeBack(7.0);
        return nullptr;
    }
    std::vector<std::string>& steps;
    bool fails;
};

// State 3: the game starts, the engine clock goes back to 0, the world map's
// new game runs on that clock and play goes on from what it left; a map script
// that throws returns to the title screen.
TEST_F(AppGameFlowTest, StartingAGameResetsTheClockBeforeTheMapsNewGame) {
    std::vector<std::string> steps;
    bool mapFails = false;
    parts.makeMap = [&] { return std::make_unique<ClockMap>(steps, mapFails); };
    app.CreateGame(2);
    app.StartGameState();
    EXPECT_EQ((std::vector<std::string>{"load", "map at 0.000000"}), steps);
    EXPECT_EQ(7.0, ei.time);
    EXPECT_EQ(kAppGame, app.state);
    ASSERT_NE(nullptr, app.Game());
    EXPECT_EQ(2, app.Game()->difficulty);

    mapFails = true;
    steps.clear();
    app.CreateGame(1);
    testing::internal::CaptureStderr();  // the message box without a window
    app.StartGameState();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("no __MapNewGame here"));
    EXPECT_EQ((std::vector<std::string>{"load", "map at 0.000000"}), steps);
    EXPECT_EQ(kAppBuildTitle, app.state);
    EXPECT_EQ(nullptr, app.Game());
    ei.SetTimeBack(0.0);
}

}  // namespace

namespace {

// The window procedure fed synthetic messages.
class MsgProcTest : public DVAppTest {
protected:
    MsgProcTest() {
        gClientWidth = 1024;
        gClientHeight = 768;
        app.state = kAppTitle;
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, int x = 0, int y = 0) {
        return app.MsgProc(window, message, wParam, MAKELPARAM(WORD(x), WORD(y)));
    }
    std::string Queued() {
        Handed();
        app.DispatchMouseEvents();
        const std::vector<std::string> handed = Handed();
        return handed.empty() ? std::string() : handed.back();
    }

    HWND window = reinterpret_cast<HWND>(uintptr_t(0x10));
};

TEST_F(MsgProcTest, MousePositionsAreScaledFromTheLastClientSize) {
    Send(WM_LBUTTONDOWN, 0, 400, 300);  // no size yet: 1024 x 768
    EXPECT_EQ("title:mouse 513 400,300", Queued());
    EXPECT_EQ(0, Send(WM_SIZE, 0, 800, 600));
    Send(WM_LBUTTONDOWN, 0, 400, 300);
    EXPECT_EQ("title:mouse 513 512,384", Queued());
    Send(WM_SIZE, 0, 0, 0);  // minimised
    Send(WM_MOUSEMOVE, 0, 800, 600);
    EXPECT_EQ("title:mouse 512 1024,768", Queued());
    EXPECT_EQ(800, gClientWidth);
}

TEST_F(MsgProcTest, OnlyTheGamesMouseMessagesAreQueued) {
    struct Case {
        UINT message;
        bool queued;
    };
    for (Case c :
         {Case{WM_MOUSEMOVE, true}, Case{WM_LBUTTONDOWN, true}, Case{WM_LBUTTONUP, true}, Case{WM_LBUTTONDBLCLK, true},
          Case{WM_RBUTTONDOWN, true}, Case{0x0205 /* right up */, false}, Case{0x0207 /* middle down */, false}}) {
        Send(c.message, 0, 10, 20);
        EXPECT_EQ(c.queued, !app.mouseEvents.empty()) << c.message;
        app.mouseEvents.clear();
    }
}

TEST_F(MsgProcTest, WheelFocusActivationAndDestroy) {
    OpenInventory();
    Handed();
    Send(WM_MOUSEWHEEL, WPARAM(uint32_t(120) << 16));
    app.state = kAppGame;
    Send(WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(-120)) << 16));
    EXPECT_EQ((std::vector<std::string>{"title:wheel up", "inventory:wheel down"}), Handed());

    Send(WM_SETFOCUS);
    EXPECT_TRUE(app.focus);
    Send(WM_KILLFOCUS);
    EXPECT_FALSE(app.focus);
    EXPECT_EQ(0, Send(WM_ACTIVATE, 1));
    EXPECT_EQ(0, Send(WM_ACTIVATE, 0));

    // Full-screen activation only for the main window with a device.
    int restored = 0;
    app.restoreDevice = [&](CDVApp&) { ++restored; };
    app.mainWindow = window;
    app.fullscreen = true;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_TRUE(app.active);  // no device yet
    app.hasDevice = true;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(app.active);
    Send(WM_ACTIVATEAPP, 0);
    Send(WM_ACTIVATEAPP, 1);
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_TRUE(app.active);
    EXPECT_EQ(1, restored);
    app.fullscreen = false;  // in a window the game never stops
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_TRUE(app.active);

    EXPECT_EQ(0, Send(WM_DESTROY));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_QUIT, msg.message);
}

}  // namespace
