// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic input: the title screen, New Game,
// the first zone with the hero drawn, a walk to its exit and the second zone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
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

namespace {

namespace fs = std::filesystem;

constexpr BYTE kRightArrow = 205;
constexpr double kFrameSeconds = 0.02;

// Everything the program installs before its main loop.
void InstallProgramParts() {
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
class DemoPlayDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
        WriteDemoWorld(dir.path);
        previousFolder = fs::current_path();
        fs::current_path(dir.path);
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
        if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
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

    void Play(CDVApp& app);

    TempDir dir;
    fs::path previousFolder;
    std::optional<std::string> previousConfig;
    std::unique_ptr<CLogFile> log;
    CSubtreeShow shows;
    double clock = 1.0;
    std::vector<std::string> passed;
};

void DemoPlayDisplay::Play(CDVApp& app) {
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));

    // New Game (the menu's first button), then "hard", the question's third.
    Click(app, 500, 400);
    ASSERT_TRUE(FramesUntil(app, 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    Click(app, 780, 504);
    ASSERT_TRUE(FramesUntil(app, 20, [&] { return app.state == kAppGame && gGame && gGame->currentZone; }))
        << "app state " << int(app.state);
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());

    // Past the loading picture's fade: the hero stands in the first zone and is drawn.
    for (int i = 0; i < 150; ++i) Frame(app);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, gGame->currentZone->GetZoneId());
    ASSERT_NE(nullptr, gGame->hero);
    CSceneNode* heroRoot = gGame->hero->GetModelRoot();
    ASSERT_NE(nullptr, heroRoot);
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    Show(heroRoot, false);
    Frame(app, false);
    const std::vector<uint32_t> hidden = BackBuffer(app);
    Show(heroRoot, true);
    Frame(app, false);
    EXPECT_GT(Differing(shown, hidden), 10u) << "the hero is seen";
    // The torches' flames flicker by a few dozen pixels from one frame to the next.
    EXPECT_LT(Differing(shown, BackBuffer(app)), 200u) << "only the hero made the difference";

    // The exit lies to the right of the start: the arrow held until the zone changes.
    auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero);
    ASSERT_NE(nullptr, hero);
    const D3DXVECTOR3 start = hero->pos;
    Focus(app);
    Frame(app);
    Key(app, kRightArrow, true);
    const bool arrived = FramesUntil(app, 400, [] {
        return gGame && gGame->currentZone && gGame->currentZone->GetZoneId() == demoworld::kSecondZone;
    });
    Key(app, kRightArrow, false);
    Frame(app);
    ASSERT_TRUE(arrived) << "the hero went from " << start.x << "," << start.y << " to " << hero->pos.x << "," << hero->pos.y;
    for (int i = 0; i < 10; ++i) Frame(app);
    EXPECT_EQ(kAppGame, app.state);
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(demoworld::kSecondZone, gGame->currentZone->GetZoneId());
}

TEST_F(DemoPlayDisplay, FromTheTitleThroughNewGameWalksIntoTheSecondZone) {
    CProfiles profiles;
    profiles.dialog = nullptr;
    TStartUpSteps steps;
    steps.create = [](CDVApp& app) {
        app.Create();
        InstallGame(app);
        InstallTitleScreen(app);
        HookEffectDeviceResources(app);
    };
    steps.run = [this](CDVApp& app) { Play(app); };
    const char* argv[] = {"dornvale", "-w"};
    EXPECT_EQ(0, StartGame(2, argv, profiles, steps));
    EXPECT_EQ(nullptr, gApp);

    // The start (state 3) runs within one frame and is not seen between frames.
    const std::string world = "app " + std::to_string(kAppGame) + " game " + std::to_string(kGameWorld) + " ";
    EXPECT_EQ((std::vector<std::string>{"app " + std::to_string(kAppBuildTitle), "app " + std::to_string(kAppTitle),
                                        world + demoworld::kFirstZone, world + demoworld::kSecondZone}),
              passed);
}

}  // namespace
