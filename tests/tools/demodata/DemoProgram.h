#pragma once

// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic input, in the data folder with the
// data's registry.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectNodes.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/D3DWindow.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameHooks.h"
#include "Game/core/Profiles.h"
#include "Game/core/StartUp.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"
#include "FrameCompare.h"

constexpr double kFrameSeconds = 0.02;

// Everything the program installs before its main loop.
inline void InstallProgramParts() {
    InstallItemParts();
    InstallCharacterParts();
    InstallWorldParts();
    InstallWorldMap();
    InstallLocations();
    RegisterActionCreators();
    InstallParticleScriptClasses();
    InstallParticlesAction();
    InstallShooterAction();
    InstallSpellAction();
    InstallEffectNodes();
    InstallWaterDrawing();
    InstallFightParts();
    InstallConversationScriptClass();
    InstallDefaultConvHooks();
    RegisterConversationAction();
    InstallConversationScreen();
    InstallMapToMapScreen();
    InstallFightMenu();
    InstallMessageConsole();
    InstallInventoryScreen();
    InstallShopScreen();
    InstallSpellBookScreen();
    InstallPropertiesScreen();
    InstallReceivedItemsScreen();
    InstallInGameScreens();
    InstallSaving();
}

// Runs in the demo data folder with the data's registry, as "make run" does.
class DemoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
        WriteDemoWorld(dir.path);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) previousConfig = config;
        setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
        log = std::make_unique<CLogFile>((dir.path / "log.txt").string(), true);
        gLog = log.get();
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
        InstallProgramParts();
    }
    void TearDown() override {
        if (previousConfig)
            setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        if (!previousFolder.empty()) std::filesystem::current_path(previousFolder, ignored);
        gLog = nullptr;
        log.reset();
    }

    // What the frames pass through: the application's state, then the game's
    // state and zone while a game runs; each change noted once.
    void Note(const CDVApp& app) {
        std::string now = "app " + std::to_string(app.state);
        if (app.state == kAppGame && gGame) {
            now += " game " + std::to_string(gGame->state);
            if (gGame->currentZone) now += " " + gGame->currentZone->GetZoneId();
        }
        if (passed.empty() || passed.back() != now) passed.push_back(now);
    }
    // One pass of the main loop that runs a frame, the engine clock at the
    // frame's fixed time.
    void Frame(CDVApp& app, bool advance = true) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (advance) clock += kFrameSeconds;
        ei.timer.Restart(clock);
        app.RunFrame();
        Note(app);
    }
    // Frames until the condition holds, at most that many.
    template <class Condition>
    bool FramesUntil(CDVApp& app, int most, Condition done) {
        for (int i = 0; i < most && !done(); ++i) Frame(app);
        return done();
    }
    void Click(CDVApp& app, int x, int y) {
        app.QueueMouseEvent({WM_MOUSEMOVE, x, y});
        Frame(app);
        app.QueueMouseEvent({WM_LBUTTONDOWN, x, y});
        app.QueueMouseEvent({WM_LBUTTONUP, x, y});
        Frame(app);
    }
    static uint32_t WindowId(CDVApp& app) { return SDL_GetWindowID(dvinput::SdlWindow(app.GetWindowHandle())); }
    // The window manager's focus, which a bare X server does not give.
    static void Focus(CDVApp& app) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId(app);
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        EXPECT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
    }
    static void Key(CDVApp& app, BYTE code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId(app);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = ScancodeFromKeyCode(code);
        EXPECT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
    }
    std::vector<uint32_t> BackBuffer(CDVApp& app) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(D3D_OK, app.window->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(back && dv::d3d::ReadSurface(back, argb, w, h));
        if (back) back->Release();
        return argb;
    }
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return DifferingPixels(a, b);
    }
    // A subtree hidden, then shown as it was.
    void Show(CSceneNode* root, bool shown) {
        shows.Show(root, shown);
    }

    // The program started as "make run" starts it, windowed; play runs in its
    // main loop's place. The program's exit code.
    int RunProgram(const std::function<void(CDVApp&)>& play) {
        CProfiles profiles;
        profiles.dialog = nullptr;
        TStartUpSteps steps;
        steps.create = [](CDVApp& app) {
            app.Create();
            InstallGame(app);
            InstallTitleScreen(app);
            HookEffectDeviceResources(app);
        };
        steps.run = play;
        const char* argv[] = {"dornvale", "-w"};
        return StartGame(2, argv, profiles, steps);
    }
    // From the title: New Game (the menu's first button), then "hard", the
    // question's third; past the loading picture's fade the hero stands in
    // the first zone.
    void NewGame(CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
        Click(app, 500, 400);
        ASSERT_TRUE(FramesUntil(app, 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
        Click(app, 780, 504);
        ASSERT_TRUE(FramesUntil(app, 20, [&] { return app.state == kAppGame && gGame && gGame->currentZone; }))
            << "app state " << int(app.state);
        for (int i = 0; i < 150; ++i) Frame(app);
        ASSERT_EQ(kGameWorld, gGame->state);
        ASSERT_NE(nullptr, gGame->hero);
    }

    TempDir dir;
    std::filesystem::path previousFolder;
    std::optional<std::string> previousConfig;
    std::unique_ptr<CLogFile> log;
    CSubtreeShow shows;
    double clock = 1.0;
    std::vector<std::string> passed;
};
