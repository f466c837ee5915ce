// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic keys: from the first zone through
// its west door onto the world map, along the road and into the forest until
// a random fight starts, the bandit beaten with the strike and the swarm, the
// level-up it earns and its point spent on strength.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameHooks.h"
#include "Game/core/Profiles.h"
#include "Game/core/StartUp.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/save/ProgramParts.h"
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
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 0.02;

BYTE KeyOf(CProfiles::EAction action) { return BYTE(CProfiles::kDefaultKeys[size_t(action)]); }

CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero) : nullptr; }

// Runs in the demo data folder with the data's registry, as "make run" does.
class DemoMapFightDisplay : public ::testing::Test {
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

    std::string LogText() const {
        CLogFile::FlushAll();
        return ReadFile((dir.path / "log.txt").string());
    }
    // The game's states the frames pass through, each change noted once.
    void Note() {
        if (!gGame) return;
        const std::string now = std::to_string(gGame->state);
        if (passed.empty() || passed.back() != now) passed.push_back(now);
    }
    void Frame(CDVApp& app) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        clock += kFrameSeconds;
        ei.timer.Restart(clock);
        app.RunFrame();
        Note();
    }
    bool FramesUntil(CDVApp& app, int most, const std::function<bool()>& done) {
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
    static void Push(SDL_Event& event) { EXPECT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }
    static void Focus(CDVApp& app) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId(app);
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        Push(event);
    }
    static void Key(CDVApp& app, BYTE code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId(app);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = ScancodeFromKeyCode(code);
        Push(event);
    }
    // A key pressed for one frame and let go in the next.
    void Tap(CDVApp& app, CProfiles::EAction action) {
        Key(app, KeyOf(action), true);
        Frame(app);
        Key(app, KeyOf(action), false);
        Frame(app);
    }
    // A key held until the condition holds, at most that many frames.
    bool HoldUntil(CDVApp& app, CProfiles::EAction action, int most, const std::function<bool()>& done) {
        Key(app, KeyOf(action), true);
        const bool reached = FramesUntil(app, most, done);
        Key(app, KeyOf(action), false);
        Frame(app);
        return reached;
    }

    void Play(CDVApp& app);
    void Fight(CDVApp& app);

    TempDir dir;
    fs::path previousFolder;
    std::optional<std::string> previousConfig;
    std::unique_ptr<CLogFile> log;
    double clock = 1.0;
    std::vector<std::string> passed;
    std::vector<std::string> abilitiesUsed;
};

// Chooses abilities for the hero whenever the fight waits for him: the
// strike first, then the swarm; until the fight is over.
void DemoMapFightDisplay::Fight(CDVApp& app) {
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    CDVCharacter* hero = Hero();
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        // Until the hero may choose (his start delay or his last action over).
        FramesUntil(app, 400, [&] {
            return gGame->state != kGameFight || fight->phase >= kPhaseEnding ||
                   (fight->choosing && hero->abilityId.empty() && fight->GetTimeline().IsIdle());
        });
        if (gGame->state != kGameFight || fight->phase >= kPhaseEnding) break;
        const bool spell = !abilitiesUsed.empty() && abilitiesUsed.back() == "STRIKE";
        // The HUD's first button opens the weapon abilities, its second the spells.
        if (spell) Tap(app, CProfiles::kRight);
        Tap(app, CProfiles::kAction);
        Tap(app, CProfiles::kAction);
        auto* hud = dynamic_cast<CFightHud*>(fight->GetMenu());
        ASSERT_TRUE(fight->choosingTarget)
            << "round " << round << " choosing " << fight->choosing << " ability '" << hero->abilityId << "' phase "
            << fight->phase << " left " << hero->fightTimeLeft << " submenu "
            << (hud ? hud->Menu().activeSubMenu : -2) << " focus " << (hud ? hud->Menu().focused : -2) << "\n"
            << LogText();
        Tap(app, CProfiles::kAction);
        ASSERT_FALSE(hero->abilityId.empty()) << "round " << round;
        abilitiesUsed.push_back(hero->abilityId);
        FramesUntil(app, 500, [&] { return gGame->state != kGameFight || hero->abilityId.empty(); });
    }
    // The victory's countdown, then back on the map.
    FramesUntil(app, 400, [] { return gGame->state != kGameFight; });
}

void DemoMapFightDisplay::Play(CDVApp& app) {
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    Click(app, 500, 400);
    ASSERT_TRUE(FramesUntil(app, 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    Click(app, 780, 504);
    ASSERT_TRUE(FramesUntil(app, 20, [&] { return app.state == kAppGame && gGame && gGame->currentZone; }));
    for (int i = 0; i < 150; ++i) Frame(app);
    ASSERT_EQ(kGameWorld, gGame->state);
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    Focus(app);
    Frame(app);

    // West through the door onto the map, at the vale's point on the road.
    ASSERT_TRUE(HoldUntil(app, CProfiles::kLeft, 400, [] { return gGame->state == kGameMap; }))
        << "the hero at " << hero->pos.x << ", " << hero->pos.y << "\n" << LogText();
    auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
    ASSERT_NE(nullptr, map);
    for (int i = 0; i < 10; ++i) Frame(app);
    D3DXVECTOR2 cell = map->WorldToCell(hero->pos.x, hero->pos.y);
    EXPECT_NEAR(demomap::kValeCell, cell.x, 1.0f);
    EXPECT_NEAR(demomap::kRoadRow, cell.y, 1.0f);
    EXPECT_EQ(CDVMapData::TerrainOfColour(kRegionRoad), map->GetTerrain());

    // Ahead into the forest until the fight starts where the hero left the map.
    ASSERT_TRUE(HoldUntil(app, CProfiles::kUp, 500, [] { return gGame->state == kGameFight; }))
        << "the hero at cell " << map->WorldToCell(hero->pos.x, hero->pos.y).x << ", "
        << map->WorldToCell(hero->pos.x, hero->pos.y).y << "\n" << LogText();
    cell = map->WorldToCell(map->savedHeroPosition.x, map->savedHeroPosition.y);
    EXPECT_LT(cell.y, float(demomap::kForestRow)) << "the fight starts in the forest";
    EXPECT_LT(cell.x, float(demomap::kForestEnd));
    EXPECT_EQ(1, map->fightsStarted);

    Fight(app);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(kGameMap, gGame->state) << LogText();
    EXPECT_EQ((std::vector<std::string>{"STRIKE", "SWARM"}), abilitiesUsed);
    EXPECT_EQ(demofight::kFightExperience, hero->GetExperience());
    EXPECT_EQ(2, hero->level);
    EXPECT_EQ(2 * demofight::kFightExperience, hero->GetNextLevelExperience());

    // The level-up's attributes screen: its first plus button raises strength.
    ASSERT_TRUE(gGame->open[kScreenProperties]) << LogText();
    const int32_t strength = hero->GetStrength();
    Tap(app, CProfiles::kAction);
    EXPECT_EQ(strength + 1, hero->GetStrength());
    Tap(app, CProfiles::kCancel);
    EXPECT_FALSE(gGame->open[kScreenProperties]);
    for (int i = 0; i < 10; ++i) Frame(app);
    EXPECT_EQ(kGameMap, gGame->state);
    EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
}

TEST_F(DemoMapFightDisplay, TheDoorLeadsToTheMapWhoseForestStartsAFightWonForALevelUp) {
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
    const std::string world = std::to_string(kGameWorld), map = std::to_string(kGameMap),
                      fight = std::to_string(kGameFight);
    EXPECT_EQ((std::vector<std::string>{world, map, fight, map}), passed);
}

}  // namespace
