#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "Game/core/TextTable.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"
#include "tests/support/FileTree.h"

namespace {

// An application in a game folder, with a profile folder "Profiles/P" and a
// record of the mouse events it hands on.
class DVAppTest : public FileTree {
protected:
    DVAppTest() {
        std::filesystem::create_directories(Root() + "/Profiles/P");
        app.profileDirectory = [this] { return Root() + "/Profiles/P"; };
        app.titleMouse = [this](const TMouseEvent& e) { handed.push_back("title " + Text(e)); };
        app.gameMouse = [this](const TMouseEvent& e) { handed.push_back("game " + Text(e)); };
    }
    ~DVAppTest() override { ApplyLanguage(savedLanguage); }

    static std::string Text(const TMouseEvent& e) {
        return std::to_string(e.message) + "@" + std::to_string(e.x) + "," + std::to_string(e.y);
    }
    void Post(CMessage* message) {
        gMessageDispatcher.Post(message);
        gMessageDispatcher.Dispatch();
    }

    int savedLanguage = CLocalizedText<std::string>::GetCurrentLanguage();
    CDVApp app;
    std::vector<std::string> handed;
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
    EXPECT_EQ((std::vector<std::string>{"title 512@2,2", "title 513@3,3", "title 512@5,5"}), handed);
    EXPECT_TRUE(app.mouseEvents.empty());
    EXPECT_EQ(5, app.mouseX);
    EXPECT_EQ(5, app.mouseY);
}

TEST_F(DVAppTest, MouseEventsGoToTheTitleScreenOrTheGameAndAreDroppedElsewhere) {
    struct Case {
        uint8_t state;
        const char* to;
    };
    for (Case c : {Case{kAppTitle, "title 516@7,8"}, Case{kAppGame, "game 516@7,8"}, Case{kAppInit, ""},
                   Case{kAppStartGame, ""}}) {
        handed.clear();
        app.state = c.state;
        app.QueueMouseEvent({516, 7, 8});
        app.DispatchMouseEvents();
        EXPECT_EQ(c.to, handed.empty() ? std::string() : handed[0]) << int(c.state);
        EXPECT_EQ(7, app.mouseX);
        EXPECT_TRUE(app.mouseEvents.empty());
    }
}

TEST_F(DVAppTest, AppMessagesByName) {
    std::string loaded;
    app.gameHooks.loadGame = [&](CDVApp&, const std::string& path) { loaded = path; };
    Post(new CAppMessage("NewGame", 5, ""));
    EXPECT_EQ(kAppStartGame, app.state);
    EXPECT_EQ(5, app.newGameArgument);

    testing::internal::CaptureStderr();
    Post(new CAppMessage("Fly", 0, ""));
    Post(new CAppMessage("loadGame", 0, "x.sav"));
    Post(new CAppMessage("delete", 0, "nothing.sav"));
    EXPECT_EQ("unhandled message: Fly\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("x.sav", loaded);

    Post(new CAppMessage("Exit", 0, ""));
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
        Post(new CAppMessage("delete", 0, path));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(data));
    EXPECT_TRUE(std::filesystem::exists(config));
    EXPECT_TRUE(std::filesystem::exists(Root() + "/Profiles/P/folder"));
    EXPECT_NE(std::string::npos, LogText().find("error: Refused to delete " + other));

    Post(new CAppMessage("delete", 0, "Profiles/P/quick.sav"));
    Post(new CAppMessage("delete", 0, picture));
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(std::filesystem::exists(picture));
}

TEST_F(DVAppTest, OptionWidgetsReceiveTheAddressOfTheirSetting) {
    struct BoxCase {
        const char* name;
        bool* value;
    };
    for (BoxCase c : {BoxCase{"shadowType", &app.settings.dynamicShadows}, BoxCase{"alwaysRun", &app.settings.defaultRun},
                      BoxCase{"showTutorial", &app.settings.showTutorial},
                      BoxCase{"lowResTextures", &app.settings.highResolution}, BoxCase{"other", nullptr}}) {
        bool* slot = nullptr;
        auto* message = new CCheckBoxMessage(c.name);
        message->slot = &slot;
        Post(message);
        EXPECT_EQ(c.value, slot) << c.name;
    }
    struct BarCase {
        const char* name;
        int* value;
    };
    for (BarCase c : {BarCase{"musicVolume", &gSoundManager.streamVolume}, BarCase{"soundVolume", &gSoundManager.sampleVolume},
                      BarCase{"speechVolume", &gSoundManager.speechVolume}, BarCase{"shadowType", nullptr}}) {
        int* slot = nullptr;
        auto* message = new CTrackBarMessage(c.name);
        message->slot = &slot;
        Post(message);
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
    gMessageDispatcher.Post(new CAppMessage("NewGame", 1, ""));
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

// The main loop with every state's work noted.
class MainLoopTest : public DVAppTest {
protected:
    MainLoopTest() {
        auto note = [this](const char* what, std::function<void(CDVApp&)> then) {
            return [this, what, then](CDVApp& a) {
                frames.push_back(what);
                if (then) then(a);
            };
        };
        app.work.init = note("init", app.work.init);
        app.work.buildTitle = note("buildTitle", app.work.buildTitle);
        app.work.title = note("title", [](CDVApp&) { gMessageDispatcher.Post(new CAppMessage("NewGame", 2, "")); });
        app.gameHooks.startNewGame = [](CDVApp&, int) {};
        app.work.startGame = note("startGame", app.work.startGame);
        app.work.game = note("game", [this](CDVApp&) {
            if (!exitPosted) gMessageDispatcher.Post(new CAppMessage("Exit", 0, ""));
            exitPosted = true;
        });
    }
    std::vector<std::string> frames;
    bool exitPosted = false;
};

TEST_F(MainLoopTest, RunsTheStatesInOrderUntilExit) {
    app.Run();
    EXPECT_EQ((std::vector<std::string>{"init", "buildTitle", "title", "startGame", "game", "game"}), frames);
    EXPECT_EQ(2, app.newGameArgument);
    EXPECT_EQ(kAppEnded, app.state);
}

// A game that cannot start or load is shown and the title screen comes back;
// one that can runs in state 4.
TEST_F(DVAppTest, AFailedStartOrLoadReturnsToTheTitleScreen) {
    struct Case {
        const char* what;
        bool hooked;
        bool fails;
        uint8_t state;
    };
    const Case cases[] = {{"start", false, false, kAppBuildTitle},
                          {"start", true, true, kAppBuildTitle},
                          {"start", true, false, kAppGame},
                          {"load", false, false, kAppBuildTitle},
                          {"load", true, true, kAppBuildTitle},
                          {"load", true, false, kAppGame}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.what) + (c.hooked ? c.fails ? " failing" : " working" : " missing");
        int deleted = 0;
        std::string started;
        app.gameHooks = TGameHooks{};
        app.gameHooks.deleteGame = [&](CDVApp&) { ++deleted; };
        if (c.hooked) {
            app.gameHooks.startNewGame = [&](CDVApp&, int argument) {
                if (c.fails) throw std::runtime_error("no world map");
                started = "new " + std::to_string(argument);
            };
            app.gameHooks.loadGame = [&](CDVApp&, const std::string& path) {
                if (c.fails) throw std::runtime_error("damaged save");
                started = "load " + path;
            };
        }
        testing::internal::CaptureStderr();  // the message box without a window
        app.state = kAppTitle;
        if (std::string(c.what) == "start") {
            Post(new CAppMessage("NewGame", 3, ""));
            app.StartGameState();
        } else {
            Post(new CAppMessage("loadGame", 0, "Profiles/P/quick.sav"));
        }
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.state, app.state) << name;
        if (c.state == kAppGame) {
            EXPECT_EQ(0, deleted) << name;
            EXPECT_EQ(std::string(c.what) == "start" ? "new 3" : "load Profiles/P/quick.sav", started) << name;
        } else {
            EXPECT_EQ(1, deleted) << name;
            EXPECT_NE(std::string::npos, shown.find("error")) << name;
        }
    }
    EXPECT_NE(std::string::npos, LogText().find("error: The game could not start: no world map"));
    EXPECT_NE(std::string::npos, LogText().find("error: The saved game Profiles/P/quick.sav could not be loaded: damaged save"));
}

// State 3: the game starts, the engine clock goes back to 0, the world map's
// new game runs on that clock and play goes on from what it left; a map script
// that throws returns to the title screen.
TEST_F(DVAppTest, StartingAGameResetsTheClockBeforeTheMapsNewGame) {
    std::vector<std::string> steps;
    int deleted = 0;
    app.gameHooks.deleteGame = [&](CDVApp&) { ++deleted; };
    app.gameHooks.startNewGame = [&](CDVApp&, int argument) {
        steps.push_back("start " + std::to_string(argument));
        ei.SetTimeBack(5.0);
    };
    bool mapFails = false;
    app.gameHooks.mapNewGame = [&](CDVApp&) {
        steps.push_back("map at " + std::to_string(ei.time));
        if (mapFails) throw std::runtime_error("no __MapNewGame here");
        ei.SetTimeBack(7.0);
    };
    app.CreateGame(2);
    app.StartGameState();
    EXPECT_EQ((std::vector<std::string>{"start 2", "map at 0.000000"}), steps);
    EXPECT_EQ(7.0, ei.time);
    EXPECT_EQ(kAppGame, app.state);
    EXPECT_EQ(0, deleted);

    mapFails = true;
    app.CreateGame(1);
    testing::internal::CaptureStderr();  // the message box without a window
    app.StartGameState();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("no __MapNewGame here"));
    EXPECT_EQ(kAppBuildTitle, app.state);
    EXPECT_EQ(1, deleted);
    ei.SetTimeBack(0.0);
}

TEST_F(MainLoopTest, AnInactiveApplicationRunsNoFrames) {
    app.active = false;
    gMessageDispatcher.Post(new CAppMessage("NewGame", 7, ""));
    PostQuitMessage(0);
    app.Run();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(0, app.newGameArgument);  // the queue was not dispatched
    EXPECT_EQ(kAppEnded, app.state);
    gMessageDispatcher.Dispatch();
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
        app.titleWheel = [this](bool up) { handed.push_back(up ? "title wheel up" : "title wheel down"); };
        app.gameWheel = [this](bool up) { handed.push_back(up ? "game wheel up" : "game wheel down"); };
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, int x = 0, int y = 0) {
        return app.MsgProc(window, message, wParam, MAKELPARAM(WORD(x), WORD(y)));
    }
    std::string Queued() {
        handed.clear();
        app.DispatchMouseEvents();
        return handed.empty() ? std::string() : handed.back();
    }

    HWND window = reinterpret_cast<HWND>(uintptr_t(0x10));
};

TEST_F(MsgProcTest, MousePositionsAreScaledFromTheLastClientSize) {
    Send(WM_LBUTTONDOWN, 0, 400, 300);  // no size yet: 1024 x 768
    EXPECT_EQ("title 513@400,300", Queued());
    EXPECT_EQ(0, Send(WM_SIZE, 0, 800, 600));
    Send(WM_LBUTTONDOWN, 0, 400, 300);
    EXPECT_EQ("title 513@512,384", Queued());
    Send(WM_SIZE, 0, 0, 0);  // minimised
    Send(WM_MOUSEMOVE, 0, 800, 600);
    EXPECT_EQ("title 512@1024,768", Queued());
    EXPECT_EQ(800, gClientWidth);
}

TEST_F(MsgProcTest, OnlyTheGamesMouseMessagesAreQueued) {
    struct Case {
        UINT message;
        bool queued;
    };
    for (Case c : {Case{WM_MOUSEMOVE, true}, Case{WM_LBUTTONDOWN, true}, Case{WM_LBUTTONUP, true},
                   Case{WM_LBUTTONDBLCLK, true}, Case{WM_RBUTTONDOWN, true}, Case{0x0205 /* right up */, false},
                   Case{0x0207 /* middle down */, false}}) {
        Send(c.message, 0, 10, 20);
        EXPECT_EQ(c.queued, !app.mouseEvents.empty()) << c.message;
        app.mouseEvents.clear();
    }
}

TEST_F(MsgProcTest, WheelFocusActivationAndDestroy) {
    Send(WM_MOUSEWHEEL, WPARAM(uint32_t(120) << 16));
    app.state = kAppGame;
    Send(WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(-120)) << 16));
    EXPECT_EQ((std::vector<std::string>{"title wheel up", "game wheel down"}), handed);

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
