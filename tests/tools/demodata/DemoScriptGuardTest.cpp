// The demo's game on the null device with its scripts made to misbehave: a
// script that does not compile is refused with the compiler's own error,
// scripts whose globals grow past their bounds are refused when they are
// compiled and linked, a call that spends its time in native methods stops,
// and a handler or a fighter's AI that the time limit stopped is not called
// again until a game is started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/world/Zone.h"
#include "engine3D/core/eng_interface.h"
#include "framework/PrecisionTimer.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/Program.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

const std::string kGate = "vale\\gate\\gate.sc";

// Each read of the script clock is `step` seconds later and ticks: a
// call's native methods take that long each.
class DemoScriptGuard : public DemoGame {
protected:
    void SetUp() override {
        DemoGame::SetUp();
        SetScriptClock([this] {
            TickScriptClock();
            return now += step;
        });
    }
    void TearDown() override {
        SetScriptClock(nullptr);
        for (CPrecisionTimer* timer : {&ei.timer, &ei.timer2}) timer->Hold(false);
        DemoGame::TearDown();
    }
    // From now on each native call takes that many seconds (0: none).
    void NativeCallsTake(double seconds) {
        step = seconds;
        TickScriptClock();
    }
    // A frame of the game at the engine time t, on held timers.
    void Frame(double t) {
        for (CPrecisionTimer* timer : {&ei.timer, &ei.timer2}) {
            timer->Hold(true);
            timer->Restart(t);
        }
        game->Update();
    }
    // A script of the data by its name in the game.
    fs::path Script(std::string name) const {
        std::replace(name.begin(), name.end(), '\\', '/');
        return dir.path / name;
    }
    // Appends the text to the script; the line it starts on.
    int Append(const std::string& file, const std::string& text) {
        std::string source = ReadFile(Script(file).string());
        if (!source.empty() && source.back() != '\n') source += '\n';
        const int line = 1 + static_cast<int>(std::count(source.begin(), source.end(), '\n'));
        WriteFile(Script(file).string(), source + text);
        return line;
    }
    // The line put in at the start of the function's body.
    void Enter(const std::string& file, const std::string& function, const std::string& line) {
        std::string source = ReadFile(Script(file).string());
        const std::string head = function + " {\n";
        const size_t at = source.find(head);
        ASSERT_NE(std::string::npos, at) << source;
        source.insert(at + head.size(), line);
        WriteFile(Script(file).string(), source);
    }
    // The error of loading the game ("no error" when it loads).
    std::string LoadError() {
        try {
            MakeGame();
        } catch (const ombric::CScriptException& error) {
            return error.what();
        } catch (const std::exception& error) {
            return std::string("not a script error: ") + error.what();
        }
        return "no error";
    }
    int32_t Global(ombric::CProgram* program, const std::string& name) const {
        return ombric::SlotInt(program->GetVariable(name));
    }
    ombric::CProgram* Gate() const { return game->world.FindZone(demoworld::kFirstZone)->GetProgram(); }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    double now = 0.0;
    double step = 0.0;
};

// A wrong argument count or a method the class lacks: the compiler's error
// with the script, the line, the message and the check's locus; the table
// that names the script is not damaged. (One load of the data for each: the
// loader keeps a file's length.)
struct TBrokenCall {
    const char* call;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const TBrokenCall& c) { return out << c.call; }

class DemoBrokenScript : public DemoScriptGuard, public ::testing::WithParamInterface<TBrokenCall> {};

TEST_P(DemoBrokenScript, AZoneScriptThatDoesNotCompileIsRefusedWithTheCompilersError) {
    const int line = Append(kGate, "void Broken() {\n  " + std::string(GetParam().call) + "\n}\n") + 1;
    const std::string error = LoadError();
    EXPECT_EQ(0u, error.find("Ombric compile error (" + kGate + ", line: " + std::to_string(line) + "):\n" +
                             GetParam().message))
        << error;
    EXPECT_NE(std::string::npos, error.find("Expression '")) << error;
    EXPECT_EQ(std::string::npos, error.find("damaged")) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DemoBrokenScript,
    ::testing::Values(TBrokenCall{"game.GetDVCharacter(\"HERO\", 1);",
                                  "Supplied 2 arguments to method \"CDVGame::GetDVCharacter\", should be 1."},
                      TBrokenCall{"game.Teleport(\"Z_YARD\");",
                                  "Object of type 'CDVGame' doesn't expose method \"Teleport\"."}));

// A script's globals hold at most 16 MiB: the declaration past it is a
// compile error on its line; one array of the largest size is fine.
TEST_F(DemoScriptGuard, AScriptWhoseGlobalsPassTheirBoundIsRefusedAtItsDeclaration) {
    const int line = Append(kGate, "int[1048576] first;\nint[1048576] second;\nint[1048576] third;\n");
    const std::string error = LoadError();
    EXPECT_EQ(0u, error.find("Ombric compile error (" + kGate + ", line: " + std::to_string(line + 1) + "):\n" +
                             "The script's globals would hold "))
        << error;
    EXPECT_NE(std::string::npos, error.find(" bytes with \"second\", more than 16777216.")) << error;
}

// All the scripts' globals together hold at most 64 MiB: the script that
// would pass it is refused when it is linked, and named.
TEST_F(DemoScriptGuard, ScriptsWhoseGlobalsPassTheirBoundTogetherAreRefusedWhenLinked) {
    for (const char* file : {"Const.sc", "gameScript.sc", "fight.sc", "Particles.sc", "ShortCuts.sc", "vale\\vale.sc",
                             "vale\\gate\\gate.sc", "vale\\yard\\yard.sc", "vale\\hut\\hut.sc"})
        Append(file, "int[1048576] big;\n");
    const std::string error = LoadError();
    EXPECT_EQ(0u, error.find("Ombric runtime error (")) << error;
    EXPECT_NE(std::string::npos, error.find("The globals of the scripts would hold more than 67108864 bytes with the "))
        << error;
}

// A zone event that calls a native method in an endless loop, each call
// taking a quarter of a second: it stops at the first native return past two
// seconds, is reported, and the game goes on in the zone.
TEST_F(DemoScriptGuard, AnEventLoopingOverANativeMethodStopsAfterTwoSeconds) {
    Enter(kGate, "void OnZoneEnter()", "  Save();\n");
    Append(kGate, "int saves = 0;\nvoid Save() { while (true) { saves++; hero.GetHP(); } }\n");
    MakeGame();
    NativeCallsTake(0.25);
    game->StartNewGame();
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ(demoworld::kFirstZone, game->world.zone ? game->world.zone->GetZoneId() : "");
    const std::string log = LogText();
    EXPECT_NE(std::string::npos,
              log.find("Script '" + kGate + "', function 'Save' ran longer than 2 seconds and was stopped."))
        << log;
    EXPECT_GT(Global(Gate(), "saves"), 0);
    EXPECT_LE(Global(Gate(), "saves"), 11);
}

// An active point's handler that the time limit stopped is held back: the
// hero stepping onto the point again runs nothing, and the report says so
// once; a new game calls it again.
TEST_F(DemoScriptGuard, AStoppedHandlerOfAnActivePointIsNotCalledAgainUntilANewGame) {
    Append(kGate, "int ringVisits = 0;\nvoid RING_OnEnter() { ringVisits++; while (true) hero.GetHP(); }\n");
    MakeGame();
    game->StartNewGame();
    CDVCharacter* hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
    ASSERT_NE(nullptr, hero);
    const auto stepOntoRing = [&] {
        hero->PlaceAtActivePoint(demoworld::kStartPoint);
        game->ProcessActivePoints();
        hero->PlaceAtActivePoint("RING");
        game->ProcessActivePoints();
    };
    NativeCallsTake(0.25);
    stepOntoRing();
    stepOntoRing();
    EXPECT_EQ(1, Global(Gate(), "ringVisits"));
    const std::string held = "'RING_OnEnter' of '" + kGate + "' is not called again until a game is started or loaded.";
    EXPECT_EQ(1u, Count(LogText(), held)) << LogText();
    EXPECT_EQ(kGameWorld, game->state);

    NativeCallsTake(0.0);
    game->StartNewGame();
    NativeCallsTake(0.25);
    stepOntoRing();
    EXPECT_EQ(2, Global(Gate(), "ringVisits"));
}

// The bandit's AI loops: it is stopped once and reported, the bandit makes
// no choice from then on, and the hero's blows end the fight.
TEST_F(DemoScriptGuard, AFighterWhoseAIWasStoppedMakesNoChoiceAndTheFightEnds) {
    // The count in the fight script, which outlives the bandit's clone.
    Append("fight.sc", "int aiCalls = 0;\n");
    Enter("bandit.sc", "void AI(CDVFight f)", "  aiCalls++;\n  while (true) person.GetHP();\n");
    MakeGame();
    game->StartNewGame();
    ombric::CProgram* map = game->GetMap() ? game->GetMap()->GetProgram() : nullptr;
    ASSERT_NE(nullptr, map);
    GetVirtualMachine()->InvokeByName(map, "StartFight", ombric::CArgsImpl0());
    ASSERT_EQ(kGameFight, game->state) << LogText();
    // The fight's own calls make few native calls each.
    NativeCallsTake(0.1);
    auto* fight = dynamic_cast<CDVFight*>(game->GetFight());
    ASSERT_NE(nullptr, fight);
    ASSERT_NE(nullptr, fight->Fighter(0));
    CDVCharacter* hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
    ASSERT_NE(nullptr, hero);
    double t = ei.time;
    for (int frame = 0; frame < 20000 && game->state == kGameFight; ++frame) {
        t += 0.05;
        // The hero strikes the bandit whenever he may choose.
        if (fight->choosing && hero->abilityId.empty() && fight->GetTimeline().IsIdle()) {
            hero->abilityId = "STRIKE";
            hero->abilityTarget = 0;
            hero->fightTimeTotal = hero->fightTimeLeft = 1.0f;
            fight->choosing = false;
        }
        Frame(t);
    }
    EXPECT_NE(kGameFight, game->state) << "the fight ends";
    EXPECT_EQ(1, Global(game->GetProgram(2), "aiCalls"));  // fight.sc
    const std::string log = LogText();
    EXPECT_EQ(1u, Count(log, "function 'AI' ran longer than 2 seconds")) << log;
    EXPECT_EQ(1u, Count(log, "'AI' of 'bandit.sc' is not called again")) << log;
}

}  // namespace
