/*
 * Tests the game object end to end: loading its scripts and data tables, moving between states,
 * opening and closing screens by key or message, routing the mouse, running the shop, fades and
 * tutorial messages, and reading damaged tables. The GameTest fixture writes scripts and tables
 * into a folder. It binds the game's script class, and GameParts records what the game does:
 * console lines, log text, calls and screen flags. Most tests either build a bare CDVGame or load
 * one through Loaded(). They then drive it with Update, Render, HandleMouse or posted messages and
 * check the recorded effects. A few tests call free helpers directly without a fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/gui/Window.h"
#include "framework/Exceptions.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

using namespace gametest;

// Key codes fed through parts.pressed; kMenuKey also skips animations and advances tutorial
// messages, kCancelKey skips an animation.
constexpr int kMenuKey = 1, kCancelKey = 157;

// Fixture shared by every TEST_F here; each test gets a fresh folder of scripts and tables and at
// most one game held in `game`.
class GameTest : public coretest::CoreTest {
protected:
    // The game script class is bound before the base set-up runs, and the scripts and tables are
    // written after it, so every test starts from a complete folder it may then change.
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        folder.PutScripts(scripts);
        folder.PutTables();
    }
    // The game is destroyed before the base fixture tears down, and the script class binding is
    // removed last so the next test binds it afresh.
    void TearDown() override {
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }

    // A loaded game (the folder indexed first).
    CDVGame& Loaded() {
        // Indexing must come before construction and Load, because Load reads the files through
        // the index; a test that rewrites files must call this afterwards.
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        return *game;
    }
    void CloseScreens() {
        // Closes every screen by index, used where a test needs a known set of open screens.
        for (int i = 0; i < kGameScreenCount; ++i) game->screens.Close(EGameScreen(i));
    }
    // Dispatches a game message.
    void Send(const std::string& name) {
        // Posting and then dispatching at once makes the message's effect visible on return, so a
        // check can follow directly.
        gMessageDispatcher.Post(std::make_unique<CGameMessage>(name));
        gMessageDispatcher.Dispatch();
    }

    // Script sources written by SetUp; a test that appends to them must call folder.PutScripts
    // again before loading.
    TScripts scripts;
    GameFolder folder;
    GameParts parts;
    std::unique_ptr<CDVGame> game;
};

// --- the object and its loading ----------------------------------------------------

TEST_F(GameTest, ConstructedButNeverLoadedLeavesNoRegistrationBehind) {
    // Construction alone registers the object as gGame and makes every screen except the
    // conversation screen, which appears only after LoadConv.
    game = std::make_unique<CDVGame>();
    EXPECT_EQ(game.get(), gGame);
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ(-1.0, game->savedWorldClock);
    for (int i = 0; i < kGameScreenCount; ++i)
        EXPECT_EQ(i != kScreenConversation, game->GetScreen(EGameScreen(i)) != nullptr) << i;
    game.reset();
    // Destruction clears the global pointer; the message dispatched next proves the game's message
    // handler went too, since no part records a call.
    EXPECT_EQ(nullptr, gGame);
    parts.calls.calls.clear();
    gMessageDispatcher.Post(std::make_unique<CGameMessage>("LoadInventory"));
    gMessageDispatcher.Dispatch();  // a dangling registration would crash here
    EXPECT_TRUE(parts.calls.calls.empty());
}

TEST_F(GameTest, NewGameLoadsTheChainAndTablesAndCallsTheEventsInOrder) {
    // A map source with the new-game hook lets the console show whether the map event runs after
    // the game's own events.
    parts.mapSource = "void __MapNewGame() { game.ShowConsoleText(\"__MapNewGame\"); }\n";
    folder.Index();
    // Starting at difficulty 2 must leave the world state, an empty party and one frame to skip.
    ASSERT_TRUE(StartGame(game, 2));
    EXPECT_EQ(2, game->difficulty);
    EXPECT_EQ((std::vector<std::string>{"__InitGame", "__NewGame", "__MapNewGame"}), parts.console);
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ(0, game->numParty);
    EXPECT_EQ(1, game->frameSkip) << "the first frame draws nothing";

    EXPECT_EQ(2u, game->NumLocations());
    EXPECT_EQ(2u, game->NumCharacters());
    ASSERT_NE(nullptr, game->hero);
    EXPECT_EQ("HERO", game->hero->GetCharacterId());
    for (int i = 0; i < 5; ++i) EXPECT_NE(nullptr, game->GetProgram(i)) << i;
    // Program 4 returning 43 shows the shortcut script sees both the fight script and the
    // constants reached through game.
    EXPECT_EQ(43, CallInt(game->GetProgram(4), "Answer")) << "ShortCuts sees fight, and Const through game";
    EXPECT_NE(nullptr, game->GetColorGradient("__default_gradient__"));
    EXPECT_TRUE(parts.screens[kScreenInventory]->initialised);
    // The byte count the next load expects is stored in the settings and must equal what this load
    // read.
    EXPECT_EQ(gLoadedBytes.load(), parts.settings.loadedBytes) << "the next load expects what this one read";

    const std::string log = parts.LogText();
    size_t at = 0;
    // Each line is searched from where the previous one was found, so the lines must appear in the
    // log in this order; a missing or misplaced line fails with the whole log shown.
    for (const char* line : {"DVGame::Load() :", "constScript", "gejmSkript", "fajtSkript", "particleScript",
                             "shortcutScript", "lokacie", "fajtInit", "Loading NPC characters...", "Loading items...:",
                             "inventory->Load() trvalo", "DVGame::Load() trvalo", "Bytes loaded:"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << " after byte " << at << " of\n" << log;
        at = found;
    }
}

TEST_F(GameTest, ItemTemplatesByIdTheLaterRecordWins) {
    // The table holds two item templates with the same id SWORD; the tag 3 shows the later record
    // replaced the earlier one.
    CDVGame& g = Loaded();
    EXPECT_EQ(2u, g.NumItemTemplates());
    std::unique_ptr<IGameItem> sword = g.CreateItem("SWORD");
    ASSERT_NE(nullptr, sword);
    EXPECT_EQ(3, static_cast<TestItem&>(*sword).tag);
    // Unknown ids return null and leave a log line rather than throwing.
    EXPECT_EQ(nullptr, g.CreateItem("AXE"));
    EXPECT_EQ(nullptr, g.GetDVCharacter("NOBODY"));
    EXPECT_NE(std::string::npos, parts.LogText().find("item with id AXE not found!"));
    EXPECT_NE(std::string::npos, parts.LogText().find("game.GetDVCharacter(NOBODY): character not found"));
}

TEST_F(GameTest, MissingFilesAreErrorsNamingThem) {
    // Each case pairs a removed file with text its load error must contain.
    struct Case {
        const char* removed;
        const char* text;
    };
    const Case cases[] = {
        {"Const.sc", "Nepodarilo sa naloadovat Const.sc."},
        {"fight.sc", "Nepodarilo sa naloadovat fight script."},
        {"ShortCuts.sc", "Nepodarilo sa naloadovat ShortCuts.sc"},
        {"dv.nez", "Nenasiel som subor s lokaciami a zonami!"},
        {"dv.nec", "dv.nec"},
        {"dv.nei", "dv.nei"},
    };
    for (const Case& c : cases) {
        // Every file is written back before one is removed, so each case lacks exactly one file
        // and the folder is indexed again to match.
        folder.PutScripts(scripts);
        folder.PutTables();
        std::filesystem::remove(folder.dir / c.removed);
        folder.Index();
        game = std::make_unique<CDVGame>();
        try {
            game->Load();
            // Reaching this line means Load did not throw for a missing file.
            ADD_FAILURE() << c.removed << " missing loaded";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, error.Message().find(c.text)) << error.Message();
        }
        game.reset();
    }
}

TEST_F(GameTest, DamagedTableSendsTheGameBackToTheTitleScreen) {
    // Dropping the last byte leaves a table one byte short of its records.
    std::string table = Bytes(MakeDataTable({NamedRecord("HERO")}));
    table.pop_back();
    folder.Put("dv.nec", table);
    folder.Index();
    // A damaged table makes StartGame fail, leave no game and no gGame behind, and ask for exit
    // once, going back to the title screen.
    EXPECT_FALSE(StartGame(game, 1));
    EXPECT_EQ(nullptr, game);
    EXPECT_EQ(nullptr, gGame);
    EXPECT_EQ(1, parts.exits);
    EXPECT_NE(std::string::npos, parts.LogText().find("Data table dv.nec is damaged")) << parts.LogText();
}

TEST_F(GameTest, ScriptErrorOfAnEventIsReportedAndTheGameGoesOn) {
    // Dividing by the result of Zero() makes the error happen only when the event runs, not when
    // the script compiles.
    scripts.game += "int Zero() { return 0; }\nvoid __TryLevelUp() { int x = 1 / Zero(); }\n";
    folder.PutScripts(scripts);
    CDVGame& g = Loaded();
    // The runtime error is reported once and shown on the console as the same text, and the call
    // returns normally.
    g.CallGameFunction("__TryLevelUp");
    ASSERT_EQ(1u, reported.size());
    EXPECT_NE(std::string::npos, reported[0].find("__TryLevelUp")) << reported[0];
    EXPECT_EQ((std::vector<std::string>{reported[0]}), parts.console) << "shown on the console";
    // A missing event function reports nothing.
    g.CallGameFunction("__NoSuchFunction");
    EXPECT_EQ(1u, reported.size()) << "a function the script lacks is skipped";

    // An action of the game's scenario that fails during a frame.
    auto* action = new coretest::TestAction(nullptr);
    // An exception from a timeline action during Update is caught and shown on the console as the
    // second line, and a later Update still runs.
    action->onUpdate = [](coretest::TestAction&, double) { throw CRuntimeError("the action failed"); };
    g.GetTimeline().AddActionAt(action, 0.0);
    g.Update();
    ASSERT_EQ(2u, parts.console.size());
    EXPECT_NE(std::string::npos, parts.console[1].find("the action failed")) << parts.console[1];
    g.Update();  // the game goes on
}

TEST_F(GameTest, PerksRegisteredByScript) {
    // RegisterPerk's last two prices and description type are read back through GetPerk and
    // GetPerkPrice2; an unknown perk's price is 0.
    scripts.game += "void Perks() { game.RegisterPerk(\"STRONG\", 1.0, true, 10.0, 20.0, 2); }\n";
    folder.PutScripts(scripts);
    CDVGame& g = Loaded();
    Call(g.GetGameProgram(), "Perks");
    const TPerk* perk = g.GetPerk("STRONG");
    ASSERT_NE(nullptr, perk);
    EXPECT_EQ(2, perk->popisType);
    EXPECT_FLOAT_EQ(20.0f, g.GetPerkPrice2("STRONG"));
    EXPECT_FLOAT_EQ(0.0f, g.GetPerkPrice1("WEAK"));
    EXPECT_NE(std::string::npos, parts.LogText().find("registered perk: STRONG"));
}

TEST_F(GameTest, ScriptsSeeTheGameWithItsBasesMembers) {
    // The script reads game.difficulty after the C++ side changes it, so the property is live
    // rather than copied at load.
    scripts.game += "int Difficulty() { return game.difficulty; }\n";
    folder.PutScripts(scripts);
    CDVGame& g = Loaded();
    g.difficulty = 2;
    EXPECT_EQ(2, CallInt(g.GetGameProgram(), "Difficulty"));
    EXPECT_NE(nullptr, g.FindProperty("difficulty"));
    // Lookups reach members of the scenario base and of the scriptable base, and the type equals
    // the bound game class.
    EXPECT_NE(nullptr, g.FindMethod("AddAction")) << "a method of the scenario";
    EXPECT_NE(nullptr, g.FindMethod("CAMethod")) << "a method of every scriptable object";
    EXPECT_EQ(GetScriptClassType(kClassGame), g.GetType());
}

TEST_F(GameTest, MenuHooksRunOnlyWithTutorialsOn) {
    // The hook takes a help flag: false when the inventory opens, true when F1 is pressed while it
    // is open.
    scripts.game +=
        "void __LoadInventory(bool help) { if (help) { game.ShowConsoleText(\"inventory help\"); } "
        "else { game.ShowConsoleText(\"inventory\"); } }\n";
    folder.PutScripts(scripts);
    CDVGame& g = Loaded();
    g.LoadInventory();
    parts.pressed = {59};  // F1
    g.Update();
    EXPECT_EQ((std::vector<std::string>{"inventory", "inventory help"}), parts.console);
    g.CloseInventory();
    // With tutorials off neither call reaches the script, so the console keeps its two lines.
    parts.settings.showTutorial = false;
    g.LoadInventory();
    g.Update();
    EXPECT_EQ(2u, parts.console.size());
}

TEST_F(GameTest, F11SwitchesTheTextureResolutionOutsideScreens) {
    game = std::make_unique<CDVGame>();
    // The key stays in parts.pressed across all three Update calls; the flag staying false after
    // the first switch shows the later calls, under a screen or in a fight, switch nothing.
    parts.pressed = {87};
    game->Update();
    EXPECT_FALSE(parts.settings.highResolution);
    // One texture detail change counts the single switch made outside any screen.
    EXPECT_EQ(1, parts.textureDetails);
    game->screens.Open(kScreenInventory);
    game->Update();
    EXPECT_FALSE(parts.settings.highResolution) << "not with a screen open";
    game->screens.Close(kScreenInventory);
    game->state = kGameFight;
    game->Update();
    EXPECT_FALSE(parts.settings.highResolution) << "not in a fight";
}

// --- states ------------------------------------------------------------------------

struct TestAnimation : IGameRTAnimation {
    // Reports running until the test sets `over`, which lets a test end the animation on the next
    // Render.
    bool Update() override { return !over; }
    // Nothing is loaded, so ending frees nothing.
    void End() override {}
    bool over = false;
};

TEST_F(GameTest, StateTransitions) {
    using Event = std::function<void(CDVGame&, GameParts&)>;
    // Action id 7 is only passed through; these events are composed by each case in turn.
    const Event startAnimation = [](CDVGame& g, GameParts&) {
        g.StartRTAnimation(std::make_unique<TestAnimation>(), 7);
    };
    const Event animationEnds = [](CDVGame& g, GameParts&) {
        // Ending is seen during Render, which moves the game to the animation's return state.
        static_cast<TestAnimation*>(g.rtAnimation.get())->over = true;
        g.Render();
    };
    const Event skipKey = [](CDVGame& g, GameParts& p) {
        p.pressed = {kCancelKey};
        g.Update();
    };
    const Event fightEnds = [](CDVGame& g, GameParts& p) {
        p.fight->goesOn = false;
        g.Update();
    };
    // Each case sets a start state and the state kept before a fight, runs its events in order and
    // expects one final state.
    struct Case {
        const char* name;
        int32_t state;
        int32_t stateBeforeFight;
        std::vector<Event> events;
        int32_t next;
    };
    const Case cases[] = {
        {"animation from the world", kGameWorld, 0, {startAnimation}, kGameRTAnimation},
        {"its end goes back", kGameWorld, 0, {startAnimation, animationEnds}, kGameWorld},
        {"its skip goes back", kGameMap, 0, {startAnimation, skipKey}, kGameMap},
        {"one animation after another", kGameMap, 0, {startAnimation, startAnimation, animationEnds}, kGameMap},
        {"an animation in state 5 returns to the world",
         kGameRTAnimation,
         0,
         {startAnimation, animationEnds},
         kGameWorld},
        {"game over", kGameMap, 0, {[](CDVGame& g, GameParts&) { g.GameOver(); }}, kGameOver},
        {"game finished", kGameFight, 0, {[](CDVGame& g, GameParts&) { g.GameFinished(); }}, kGameOver},
        {"fight ends into the map", kGameFight, kGameMap, {fightEnds}, kGameMap},
        {"fight ends into the world", kGameFight, kGameWorld, {fightEnds}, kGameWorld},
        {"a fight that goes on", kGameFight, kGameWorld, {[](CDVGame& g, GameParts&) { g.Update(); }}, kGameFight},
        {"an unknown state stays", 3, 0, {[](CDVGame& g, GameParts&) { g.Update(); }}, 3},
    };
    for (const Case& c : cases) {
        // A new game per case keeps states from leaking between cases; pressed keys are cleared
        // for the same reason.
        game = std::make_unique<CDVGame>();
        game->state = c.state;
        game->stateBeforeFight = c.stateBeforeFight;
        for (const Event& event : c.events) event(*game, parts);
        EXPECT_EQ(c.next, game->state) << c.name;
        game.reset();
        parts.pressed.clear();
    }
    game = std::make_unique<CDVGame>();
    game->state = kGameOver;
    // The LoadGame message takes the game out of the game-over state into the world.
    Send("LoadGame");
    EXPECT_EQ(kGameWorld, game->state) << "a loaded game";
    // An unknown state is left unchanged by Update but logs a switch error.
    game->state = 3;
    game->Update();
    EXPECT_NE(std::string::npos, parts.LogText().find("game action switch error"));
}

TEST_F(GameTest, WorldIsDrawnOnlyWithACurrentZone) {
    TestZone zone;
    game = std::make_unique<CDVGame>();
    // RenderWorld returns 1 when there is no current zone and draws nothing; with a zone it
    // returns 0 after scrolling it once.
    EXPECT_EQ(1, game->RenderWorld());
    game->world.zone = &zone;
    EXPECT_EQ(0, game->RenderWorld());
    EXPECT_EQ(1, zone.scrolls);
}

TEST_F(GameTest, TheWorldFrameUpdatesTheSoundsAndAZoneChangeStopsTheVideosOnce) {
    TestZone first, second;
    TestLocation location(1);
    game = std::make_unique<CDVGame>();
    game->world.location = &location;
    // The location and zone are locals, so the test clears them before the game outlives them.
    game->world.SetZone(&first);
    // Sounds are updated by UpdateWorldState each call, never by drawing.
    game->RenderWorld();
    EXPECT_EQ(0, location.soundUpdates) << "not in the drawing";
    game->UpdateWorldState();
    game->UpdateWorldState();
    EXPECT_EQ(2, location.soundUpdates);
    // Setting the current zone again stops nothing; changing the zone stops the old zone's videos
    // once, and clearing the zone stops the last one's.
    game->world.SetZone(&first);
    EXPECT_TRUE(first.videos.empty()) << "the zone stays current";
    game->world.SetZone(&second);
    game->world.SetZone(&second);
    EXPECT_EQ(first.videos, std::vector<std::string>{"disable all"});
    EXPECT_TRUE(second.videos.empty());
    game->world.SetZone(nullptr);
    EXPECT_EQ(second.videos, std::vector<std::string>{"disable all"});
    game->world.location = nullptr;
}

TEST_F(GameTest, ScriptsStartAndStopTheCurrentZonesVideos) {
    // The script enables one looping and one plain video and then disables the first.
    scripts.game +=
        "int Play() { game.EnableVideo(\"voda.avi\", true); game.EnableVideo(\"ohen.avi\", false); "
        "game.DisableVideo(\"voda.avi\"); return 1; }\n";
    folder.PutScripts(scripts);
    Loaded();
    TestZone zone;
    // With no current zone the video calls do nothing, yet the function still returns 1.
    EXPECT_EQ(1, CallInt(game->GetProgram(1), "Play")) << "without a zone nothing happens";
    game->world.SetZone(&zone);
    EXPECT_EQ(1, CallInt(game->GetProgram(1), "Play"));
    // With a zone, each call reaches it in order, the loop flag shown as "loop".
    EXPECT_EQ(zone.videos, (std::vector<std::string>{"enable voda.avi loop", "enable ohen.avi", "disable voda.avi"}));
    game->world.SetZone(nullptr);
}

TEST_F(GameTest, EndOfAFightByHowItEnded) {
    // Each case sets how the fight ended and whether loot and a zone script exist, then expects
    // the state, whether the loot shop opened, and how many zone, location and map handlers ran.
    struct Case {
        const char* name;
        bool defeated, escaped, noResult, withLoot, inZone;
        int32_t stateBefore, state;
        bool shop;
        int zoneEnds, locationEnds, mapReturns;
    };
    const Case cases[] = {
        {"lost", true, false, false, true, true, kGameWorld, kGameOver, false, 0, 0, 0},
        {"fled", false, true, false, true, true, kGameWorld, kGameWorld, false, 1, 0, 0},
        {"won with loot", false, false, false, true, true, kGameWorld, kGameWorld, true, 1, 0, 0},
        {"won without loot", false, false, false, false, false, kGameWorld, kGameWorld, false, 0, 1, 0},
        {"won on the map", false, false, false, false, true, kGameMap, kGameMap, false, 0, 0, 1},
        // No loot of enemies that were not there, and the way back as after any end.
        {"without a result", false, false, true, true, true, kGameWorld, kGameWorld, false, 1, 0, 0},
        {"without a result on the map", false, false, true, true, true, kGameMap, kGameMap, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Both scripts count OnFightEnd calls in `ended`, so a count of 1 shows which handler ran.
        ombric::CProgram* zoneScript = Compile("zone.sc", "int ended = 0;\nvoid OnFightEnd() { ended = ended + 1; }\n");
        ombric::CProgram* locationScript =
            Compile("location.sc", "int ended = 0;\nvoid OnFightEnd() { ended = ended + 1; }\n");
        TestZone zone;
        // Without a zone program a won fight in the world falls back to the location's handler, as
        // the "won without loot" case expects.
        zone.program = c.inZone ? zoneScript : nullptr;
        TestLocation location(0);
        location.program = locationScript;
        game = std::make_unique<CDVGame>();
        game->world.zone = &zone;
        game->world.location = &location;
        game->state = kGameFight;
        game->stateBeforeFight = c.stateBefore;
        parts.fight->goesOn = false;
        parts.fight->heroDefeated = c.defeated;
        parts.fight->escaped = c.escaped;
        // A fight without a result opens no loot shop even with loot present, but returns the same
        // way as any other end.
        parts.fight->noResult = c.noResult;
        if (c.withLoot) parts.fight->loot = std::make_unique<TestInventory>("lebka", 10, 0.0f);
        parts.calls.calls.clear();
        game->Update();
        EXPECT_EQ(c.state, game->state) << c.name;
        EXPECT_EQ(c.shop, game->IsScreenOpen(kScreenShop)) << c.name;
        EXPECT_EQ(c.shop, game->loot != nullptr) << c.name;
        if (c.shop) {
            EXPECT_FALSE(parts.screens[kScreenShop]->buyAndSell) << "take-only for loot";
        }
        // Whatever the result, the fight is cleared exactly once.
        EXPECT_EQ(1, std::count(parts.calls.calls.begin(), parts.calls.calls.end(), "fight:clear")) << c.name;
        EXPECT_EQ(c.zoneEnds, zoneScript->GetVariable("ended")) << c.name;
        EXPECT_EQ(c.locationEnds, locationScript->GetVariable("ended")) << c.name;
        EXPECT_EQ(c.mapReturns, static_cast<TestMap*>(game->GetMap())->returns) << c.name;
        game.reset();
        programs.clear();
    }
}

TEST_F(GameTest, SkippedAnimationFinishesItsActionAndCrossFades) {
    game = std::make_unique<CDVGame>();
    // The Menu key during an animation skips it: the action id is reset to -1, the animation
    // freed, and a cross-fade from a captured frame starts.
    game->StartRTAnimation(std::make_unique<TestAnimation>(), 1);
    parts.pressed = {kMenuKey};
    game->Update();
    EXPECT_EQ(-1, game->rtAnimationActionId);
    EXPECT_EQ(nullptr, game->rtAnimation);
    EXPECT_TRUE(game->fade.toColour);
    EXPECT_TRUE(game->captureRequest);
}

TEST_F(GameTest, NewGameSkipsDrawingOneFrame) {
    game = std::make_unique<CDVGame>();
    // With one frame to skip, the first Render only consumes it, so the finished animation is not
    // seen until the second.
    game->frameSkip = 1;
    game->state = kGameRTAnimation;
    auto animation = std::make_unique<TestAnimation>();
    animation->over = true;
    game->rtAnimation = std::move(animation);
    game->Render();
    EXPECT_EQ(0, game->frameSkip);
    EXPECT_EQ(kGameRTAnimation, game->state) << "the skipped frame ran nothing";
    game->Render();
    EXPECT_EQ(game->returnState, game->state);
}

// --- screens, messages and the mouse -----------------------------------------------------

TEST_F(GameTest, ScreensOpenAndCloseByMessage) {
    // Each case gives a way to open a screen and the message that closes it; a single game runs
    // all cases, so the shop opened twice is initialised once.
    struct Case {
        EGameScreen screen;
        std::function<void(CDVGame&)> open;
        const char* close;
    };
    const Case cases[] = {
        {kScreenInGameMenu,
         [](CDVGame& g) {
             CGameMessage m("LoadInGameMenu");
             g.HandleMessage(&m);
         },
         "ResumeGame"},
        {kScreenInventory,
         [](CDVGame& g) {
             CGameMessage m("LoadInventory");
             g.HandleMessage(&m);
         },
         "CloseInventory"},
        {kScreenShop, [](CDVGame& g) { g.LoadShopMenu(nullptr); }, "CloseShopMenu"},
        {kScreenShop, [](CDVGame& g) { g.LoadShopMenu(nullptr); }, "TakeAll"},
        {kScreenProperties, [](CDVGame& g) { g.LoadCharacterMenu(false); }, "ClosePropertiesMenu"},
        {kScreenSpellBook, [](CDVGame& g) { g.LoadSpellBook(); }, "CloseSpellBook"},
        {kScreenMapToMap, [](CDVGame& g) { g.LoadMapToMap(); }, "CloseMapToMap"},
    };
    game = std::make_unique<CDVGame>();
    for (const Case& c : cases) {
        c.open(*game);
        EXPECT_TRUE(game->IsScreenOpen(c.screen)) << c.close;
        EXPECT_TRUE(game->GetScreen(c.screen)->initialised) << c.close;
        // The cursor is shown while a screen is open and hidden again after it closes.
        EXPECT_TRUE(parts.cursor.back()) << c.close;
        Send(c.close);
        EXPECT_FALSE(game->IsScreenOpen(c.screen)) << c.close;
        EXPECT_FALSE(parts.cursor.back()) << c.close;
    }
    EXPECT_EQ(1, parts.screens[kScreenShop]->inits) << "each screen is initialised once";
    // TakeAll closes the shop like CloseShopMenu, but also makes the shop take all, which happens
    // once.
    EXPECT_EQ(1, std::count(parts.calls.calls.begin(), parts.calls.calls.end(), "shop:take all"));
    Send("NoSuchMessage");
    EXPECT_NE(std::string::npos, parts.LogText().find("unhandled game message: NoSuchMessage"));
}

TEST_F(GameTest, SpellBookStaysClosedWhileTheCharacterScreenLevelsUp) {
    game = std::make_unique<CDVGame>();
    // A character screen opened for level-up blocks the spell book; opened without level-up it
    // does not.
    game->LoadCharacterMenu(true);
    game->LoadSpellBook();
    EXPECT_FALSE(game->IsScreenOpen(kScreenSpellBook)) << "level-up";
    Send("ClosePropertiesMenu");
    game->LoadCharacterMenu(false);
    game->LoadSpellBook();
    EXPECT_TRUE(game->IsScreenOpen(kScreenSpellBook)) << "the screen without level-up";
    Send("CloseSpellBook");
    Send("ClosePropertiesMenu");
    // Once the level-up screen has been closed, the spell book opens again.
    game->LoadSpellBook();
    EXPECT_TRUE(game->IsScreenOpen(kScreenSpellBook)) << "closed after a level-up";
}

TEST_F(GameTest, SpellDescriptionShowsTheTextBelowTheBookAndHidesAgain) {
    game = std::make_unique<CDVGame>();
    CWindow* description = game->GetSpellDescription();
    ASSERT_NE(nullptr, description);
    EXPECT_FALSE(description->visible);
    for (const char* text : {"Heals a friend.", "Calls a swarm."}) {
        // Each ShowSpellDesc replaces the window's single text, places it at the asserted position
        // and sizes it to the text height plus 35.
        gMessageDispatcher.Post(std::make_unique<CAbilityMessage>("ShowSpellDesc", text, true));
        gMessageDispatcher.Dispatch();
        EXPECT_TRUE(description->visible);
        EXPECT_EQ(525, description->GetPosition().x);
        EXPECT_EQ(593, description->GetPosition().y);
        ASSERT_EQ(1u, description->statics.size()) << "the text replaces the one before";
        EXPECT_EQ(text, description->statics[0]->text.GetText());
        EXPECT_EQ(description->statics[0]->text.GetHeight() + 35, description->height);
    }
    // CloseSpellDesc hides the window; its text argument is empty and unused by the checks.
    gMessageDispatcher.Post(std::make_unique<CAbilityMessage>("CloseSpellDesc", "", false));
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(description->visible);
}

TEST_F(GameTest, KeysOpenScreensOnlyWithNoneOpen) {
    game = std::make_unique<CDVGame>();
    // The Menu key opens the in-game menu, after which the character key opens nothing.
    parts.pressed = {kMenuKey};
    game->Update();
    EXPECT_TRUE(game->IsScreenOpen(kScreenInGameMenu));
    parts.pressed = {gProfiles.keys[CProfiles::kCharacterMenu]};
    game->Update();
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties)) << "the menu is open";
    parts.pressed = {gProfiles.keys[CProfiles::kMap]};
    game->Update();
    EXPECT_TRUE(game->IsScreenOpen(kScreenMapToMap));
    parts.pressed.clear();
    // The map screen stays open only while its key is held; releasing it closes the screen.
    parts.released = {gProfiles.keys[CProfiles::kMap]};
    game->Update();
    EXPECT_FALSE(game->IsScreenOpen(kScreenMapToMap)) << "only while the key is down";
}

TEST_F(GameTest, MouseGoesToTheScreenOnTopOrByState) {
    // Each case lists a state and the screens opened, in order, and the one receiver whose
    // recorded call must start with "<receiver>:mouse 513".
    struct Case {
        int32_t state;
        std::vector<EGameScreen> open;
        const char* receiver;  // "" for none
    };
    const Case cases[] = {
        {kGameWorld, {}, ""},
        {kGameFight, {}, "fight"},
        {kGameOver, {}, "gameover"},
        {kGameFight, {kScreenInventory}, "inventory"},
        {kGameWorld, {kScreenShop}, "shop"},
        {kGameWorld, {kScreenShop, kScreenInventory}, "inventory"},
        {kGameWorld, {kScreenShop, kScreenProperties}, "properties"},
        {kGameWorld, {kScreenSpellBook, kScreenShop}, "spellbook"},
        {kGameWorld, {kScreenInGameMenu, kScreenProperties}, "menu"},
        {kGameMap, {kScreenConversation}, "conversation"},
    };
    game = std::make_unique<CDVGame>();
    // LoadConv creates the conversation screen so a case can open it; it is closed at once to
    // start from no screens.
    game->LoadConv();
    CloseScreens();
    for (const Case& c : cases) {
        game->state = c.state;
        CloseScreens();
        for (EGameScreen screen : c.open) game->screens.Open(screen);
        parts.calls.calls.clear();
        game->HandleMouse(513, 10, 20);
        // An empty receiver means no part may record any call.
        if (*c.receiver == '\0') {
            EXPECT_TRUE(parts.calls.calls.empty()) << c.state;
        } else {
            ASSERT_EQ(1u, parts.calls.calls.size()) << c.receiver;
            EXPECT_EQ(0u, parts.calls.calls[0].rfind(std::string(c.receiver) + ":mouse 513", 0))
                << parts.calls.calls[0];
        }
    }
    CloseScreens();
    // While a message is shown, event 512 leaves it but 516 dismisses it, and neither reaches a
    // screen.
    game->messageShown = true;
    parts.calls.calls.clear();
    game->HandleMouse(512, 1, 1);
    EXPECT_TRUE(game->messageShown) << "a move does not dismiss a message";
    game->HandleMouse(516, 1, 1);
    EXPECT_FALSE(game->messageShown);
    EXPECT_TRUE(parts.calls.calls.empty());
}

TEST_F(GameTest, TutorialMessagesShowInTurnAndTheLastOneHides) {
    game = std::make_unique<CDVGame>();
    // With nothing queued, showing a message does nothing.
    game->ShowInGameMessage();
    EXPECT_FALSE(game->messageShown) << "an empty queue shows nothing";
    // The arguments give the text, position, whether the use icon and the keys picture are wanted,
    // the arrow and the last value that selects the picture; the three entries show them in turn.
    game->AddToTutorial("first", 10, 20, true, 30, 40, 0, 1);
    game->AddToTutorial("second", 0, 0, false, 0, 0, 0, 2);
    game->AddToTutorial("third", 0, 0, false, 0, 0, 0, 0);
    game->ShowInGameMessage();
    ASSERT_TRUE(game->messageShown);
    EXPECT_EQ("first", game->messageText);
    EXPECT_TRUE(game->messageWantsUseIcon);
    EXPECT_FALSE(game->messageWantsKeysPicture);
    EXPECT_TRUE(game->tutorialArrowShown);
    // The window at the message's place with its text (the arrow needs a
    // material store: the demo's display test shows it).
    ASSERT_NE(nullptr, game->messageWindow);
    const CExtensibleMenu& window = *game->messageWindow;
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(10, window.GetPosition().x);
    EXPECT_EQ(20, window.GetPosition().y);
    ASSERT_EQ(1u, window.statics.size());
    EXPECT_EQ("first", window.statics[0]->text.GetText());

    // A click moves to the next entry, replacing the window's one text and its icon and arrow
    // flags.
    game->HandleMouse(513, 1, 1);
    EXPECT_EQ("second", game->messageText) << "a click shows the next message";
    EXPECT_FALSE(game->messageWantsUseIcon);
    EXPECT_TRUE(game->messageWantsKeysPicture);
    EXPECT_FALSE(game->tutorialArrowShown);
    ASSERT_EQ(1u, window.statics.size()) << "the window holds the new text alone";
    EXPECT_EQ("second", window.statics[0]->text.GetText());

    parts.pressed = {kMenuKey};
    game->Update();
    EXPECT_EQ("third", game->messageText) << "so does the Menu key";
    // Dismissing the last entry hides the window and empties the queue, and no screen saw any of
    // the clicks.
    game->HandleMouse(516, 1, 1);
    EXPECT_FALSE(game->messageShown);
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(game->tutorialQueue.empty());
    EXPECT_TRUE(parts.calls.calls.empty()) << "no screen saw the clicks";
}

TEST_F(GameTest, SleepDarkensForFourSecondsAndGivesTheKeysBack) {
    // The expected alpha ramps from 0 to 1 over the first second, holds, falls over the last
    // second of four and stays 0 after, e.g. 0.5 s gives 0.5 and 3.5 s gives 0.5.
    const struct {
        float elapsed, alpha;
    } kAlpha[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}, {3.5f, 0.5f}, {4.5f, 0.0f}};
    for (const auto& c : kAlpha) EXPECT_FLOAT_EQ(c.alpha, CDVGame::SleepAlpha(c.elapsed)) << c.elapsed;

    for (const bool enableKeys : {true, false}) {
        game.reset();
        // Sleep disables keys at once in both cases; the flag decides only whether they come back
        // when the sleep ends.
        Loaded().Sleep(enableKeys);
        EXPECT_FALSE(game->acceptKeys);
        EXPECT_TRUE(game->KeysDisabled());
        // At 1.5 s per frame two frames reach 3 s, still under four, and the third reaches 4.5 s
        // and ends the sleep.
        ei.timeDelta = 1.5;
        for (int frame = 0; frame < 2; ++frame) game->Render2D();
        EXPECT_TRUE(game->sleep.running) << "3 s of 4";
        game->Render2D();
        EXPECT_FALSE(game->sleep.running);
        EXPECT_EQ(enableKeys, game->acceptKeys);
        ei.timeDelta = 0.0;
    }
    EXPECT_EQ("...zzzZZZzzz...", parts.console.back());
}

TEST_F(GameTest, GameOverKeepsTheEngineTimeAndOverheadTextsAreClearedByState) {
    game = std::make_unique<CDVGame>();
    ei.time = 12.5;
    // Game over stores the engine time at the moment it is called.
    game->GameOver();
    EXPECT_EQ(12.5, game->gameOverTime);
    ei.time = 0.0;

    auto* map = dynamic_cast<TestMap*>(game->GetMap());
    ASSERT_NE(nullptr, map);
    // Overhead texts are cleared in the fight during a fight, on the map in the map state, and in
    // neither for the world.
    for (const int32_t state : {kGameFight, kGameMap, kGameWorld}) {
        parts.calls.calls.clear();
        map->textClears = 0;
        game->state = state;
        game->ClearOverheadTexts();
        EXPECT_EQ(state == kGameFight, parts.calls.calls == std::vector<std::string>{"fight:clear texts"}) << state;
        EXPECT_EQ(state == kGameMap ? 1 : 0, map->textClears) << state;
    }
}

TEST_F(GameTest, WheelIsIgnoredUnderTheSpellBook) {
    game = std::make_unique<CDVGame>();
    game->state = kGameFight;
    // With the spell book open the wheel reaches no part; once closed, a fight receives it as
    // "wheel down" for false.
    game->screens.Open(kScreenSpellBook);
    game->HandleMouseWheel(true);
    EXPECT_TRUE(parts.calls.calls.empty());
    game->screens.Close(kScreenSpellBook);
    game->HandleMouseWheel(false);
    EXPECT_EQ((std::vector<std::string>{"fight:wheel down"}), parts.calls.calls);
}

// --- the shop ------------------------------------------------------------------------

TEST_F(GameTest, ShopShowsTheTradersMoneyAndTakesItBackOnClose) {
    CDVGame& g = Loaded();
    // The trader holds 50 money; opening the shop with a trader gives buy-and-sell controls and
    // adds a MONEY stack of that count to its items.
    TestInventory trader("TRADER", 50, 1.5f);
    g.LoadShopMenu(&trader);
    EXPECT_TRUE(parts.screens[kScreenShop]->buyAndSell);
    ASSERT_EQ(1u, trader.items.size());
    EXPECT_EQ("MONEY", trader.items[0]->GetItemId());
    EXPECT_EQ(50, dynamic_cast<TestItem&>(*trader.items[0]).count) << "the stack shows the trader's money";
    // Closing removes the stack it added and detaches the trader from the shop screen.
    g.CloseShopMenu();
    EXPECT_TRUE(trader.items.empty());
    EXPECT_EQ(nullptr, parts.screens[kScreenShop]->trader);
}

TEST_F(GameTest, ShopClosingLeavesAMoneyStackTakenMeanwhileAlone) {
    CDVGame& g = Loaded();
    TestInventory trader("TRADER", 50, 1.0f);
    g.LoadShopMenu(&trader);
    ASSERT_EQ(1u, trader.items.size());
    // The hero takes the money stack; a stack of the trader's own comes in,
    // likely where the freed one was.
    trader.items.clear();
    trader.AddItemObject(std::make_unique<TestItem>("MONEY", 7));
    g.CloseShopMenu();
    ASSERT_EQ(1u, trader.items.size()) << "only the stack the shop added goes";
    EXPECT_EQ(7, dynamic_cast<TestItem&>(*trader.items[0]).tag);
}

TEST_F(GameTest, ShopWithoutTraderOrMoneyTemplate) {
    game = std::make_unique<CDVGame>();  // not loaded: no item templates at all
    // With no trader the shop is take-only; with a trader but no MONEY template no stack is added.
    game->LoadShopMenu(nullptr);
    EXPECT_FALSE(parts.screens[kScreenShop]->buyAndSell) << "take-only controls";
    game->CloseShopMenu();
    TestInventory trader("TRADER", 50, 1.0f);
    game->LoadShopMenu(&trader);
    EXPECT_TRUE(trader.items.empty()) << "no MONEY template, no money display";
    game->CloseShopMenu();
}

TEST_F(GameTest, LootIsFreedOnceWhenItsShopCloses) {
    game = std::make_unique<CDVGame>();
    int freed = 0;
    // The loot counts its own destruction in `freed`.
    game->loot = std::make_unique<TestInventory>("lebka", 0, 0.0f, &freed);
    game->LoadShopMenu(game->loot.get());
    // Closing the shop that shows the loot frees it once and clears game->loot; a second close and
    // the game's destruction free nothing more.
    Send("CloseShopMenu");
    EXPECT_EQ(1, freed);
    EXPECT_EQ(nullptr, game->loot);
    Send("CloseShopMenu");
    game.reset();
    EXPECT_EQ(1, freed);
}

// --- the 2D layer ------------------------------------------------------------------------

TEST_F(GameTest, FadesRunByTheEngineClock) {
    game = std::make_unique<CDVGame>();
    // FadeIn asks for a frame capture, and the fade's start is set by the first Render2D, at 10 s
    // here.
    ei.time = 10.0;
    game->FadeIn(2.0f);
    EXPECT_TRUE(game->captureRequest);
    game->Render2D();  // the first frame starts the clock
    EXPECT_FLOAT_EQ(10.0f, game->fade.start);
    EXPECT_EQ(0xFF808080u, FadeFactor(game->fade, 0.5f, true)) << "half way to opaque black";
    game->FadeIn(1.0f);
    // A second FadeIn while one runs keeps the first duration of 2 s.
    EXPECT_FLOAT_EQ(2.0f, game->fade.duration) << "a running fade-in is not restarted";
    game->screens.Open(kScreenInventory);
    // At 12.5 s the fade is past its 2 s, yet with a modal screen open it is not ended; it ends on
    // the first Render2D without the screen.
    ei.time = 12.5;
    game->Render2D();
    EXPECT_TRUE(game->fade.toColour) << "a modal screen holds the drawing, not the clock";
    game->screens.Close(kScreenInventory);
    game->Render2D();
    EXPECT_FALSE(game->fade.toColour) << "over after its duration";

    // A fade-out runs from black; a quarter of the way gives 0x40 in each colour channel.
    game->FadeOut(4.0f);
    EXPECT_TRUE(game->fade.fromColour);
    game->Render2D();
    EXPECT_EQ(0xFF404040u, FadeFactor(game->fade, 0.25f, false)) << "a quarter of the way from black";
    ei.time = 15.0;
    game->FadeIn(1.0f);
    EXPECT_TRUE(game->fade.toColour);
    // Starting a fade-out ends a running fade-in.
    game->FadeOut(1.0f);
    EXPECT_FALSE(game->fade.toColour) << "a fade-out stops a fade-in";
    // For a cross-fade the colour stays white and the alpha falls, half way giving 0x80.
    EXPECT_EQ(0x80FFFFFFu, FadeFactor(CDVGame::TFade{1, 1, 1, 0}, 0.5f, true)) << "a cross-fade's alpha falls";
    ei.time = 0.0;
}

TEST(FrozenFrame, BlurGrowsAfterASecondUpToItsLimit) {
    struct Case {
        float weight;
        double frozenFor;
        double frameTime;
        float next;
    };
    // The cases fit a weight that stays 0 until frozen past a second, then grows by 0.1 per second
    // of frame time up to 0.4, e.g. 0.2 + 0.5 × 0.1 = 0.25, and 0.35 + 1.0 × 0.1 is held at 0.4.
    const Case cases[] = {
        {0.0f, 0.5, 0.1, 0.0f},  {0.0f, 1.0, 0.1, 0.0f},  {0.0f, 1.5, 1.0, 0.1f},
        {0.2f, 3.0, 0.5, 0.25f}, {0.35f, 9.0, 1.0, 0.4f}, {0.4f, 9.0, 0.1, 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.next, NextBlurWeight(c.weight, c.frozenFor, c.frameTime), 1e-6f) << c.frozenFor;
    // Chosen components at times 0 and 1 differ, so the offsets move with time while keeping the
    // asserted sizes.
    const auto at0 = BlurOffsets(0.0);
    EXPECT_FLOAT_EQ(2.0f, at0[0].first);
    EXPECT_FLOAT_EQ(-2.0f, at0[1].first);
    EXPECT_FLOAT_EQ(0.0f, at0[3].second);
    const auto at1 = BlurOffsets(1.0);
    EXPECT_FLOAT_EQ(2.0f, at1[0].second);
    EXPECT_NEAR(1.0f, at1[2].first, 1e-6f);
    EXPECT_NEAR(-std::sqrt(2.0f), at1[3].second, 1e-6f);
}

// --- data tables -----------------------------------------------------------------------

TEST(DataTable, DamagedTablesNameTheirFile) {
    const std::vector<char> table = MakeDataTable({LocationRecord(7), LocationRecord(8)});
    // Two records make a 12-byte table, and reading it gives their tags in order.
    ASSERT_EQ(12u, table.size());
    const auto read = [&](const std::vector<char>& bytes) {
        std::vector<uint32_t> tags;
        ReadDataTable("dv.nez", bytes.data(), int32_t(bytes.size()),
                      [&](CRecordReader& r) { tags.push_back(r.U32("tag")); });
        return tags;
    };
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), read(table));
    // Every shorter length must fail with a message starting with the damaged-table text naming
    // the file, including lengths that end on a whole four-byte word.
    for (const size_t length : {0u, 2u, 4u, 7u, 8u, 11u}) {
        try {
            std::vector<uint32_t> tags;
            ReadDataTable("dv.nez", table.data(), int32_t(length),
                          [&](CRecordReader& r) { tags.push_back(r.U32("tag")); });
            ADD_FAILURE() << "a table of " << length << " bytes was read";
        } catch (const CRuntimeError& error) {
            EXPECT_EQ(0u, error.Message().rfind("Data table dv.nez is damaged", 0)) << error.Message();
        }
    }
    // One trailing byte after the last record is also damage.
    std::vector<char> longer = table;
    longer.push_back(0);
    EXPECT_THROW(read(longer), CRuntimeError) << "bytes after the last record";
    // A null buffer with length -1 fails as a missing table.
    EXPECT_THROW(ReadDataTable("dv.nez", nullptr, -1, nullptr), CRuntimeError) << "missing";
    // Four bytes of 0xFF read as a negative count and must fail rather than loop or allocate.
    const std::vector<char> negative = {char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
    EXPECT_THROW(read(negative), CRuntimeError) << "a negative count";
}

}  // namespace
