// The demo's game on the null device with its scripts made to misbehave: a
// script that does not compile is refused with the compiler's own error,
// scripts whose globals grow past their bounds are refused when they are
// compiled and linked, a call that spends its time in native methods stops
// (a slow native call in straight code does not stop it), a handler, a
// fighter's AI, an ability's action or a particle function that the time
// limit stopped is not called again until a game is started, and copies of
// programs past the machine's bound are refused without ending the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/GameParts.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/screens/ShopMenu.h"
#include "Game/world/Zone.h"
#include "engine3D/core/eng_interface.h"
#include "framework/PrecisionTimer.h"
#include "framework/RecordIO.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/Program.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoShop.h"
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
    // A program of the machine by its name (null when none).
    static ombric::CProgram* Program(const std::string& name) {
        for (ombric::CProgram* program : GetVirtualMachine()->GetPrograms())
            if (program->GetName() == name) return program;
        return nullptr;
    }
    CDVCharacter* Hero() const { return dynamic_cast<CDVCharacter*>(game->hero.Get()); }
    // The hero's fight with the bandit: at his n-th choice (from 0) he
    // chooses ability(n) against the bandit, until the fight ends; his
    // choices.
    int FightTheBandit(const std::function<std::string(int)>& ability) {
        ombric::CProgram* map = game->GetMap() ? game->GetMap()->GetProgram() : nullptr;
        if (!map) return 0;
        GetVirtualMachine()->InvokeByName(map, "StartFight", ombric::CArgsImpl0());
        auto* fight = dynamic_cast<CDVFight*>(game->GetFight());
        CDVCharacter* hero = Hero();
        if (game->state != kGameFight || !fight || !hero) return 0;
        int choices = 0;
        double t = ei.time;
        for (int frame = 0; frame < 20000 && game->state == kGameFight; ++frame) {
            t += 0.05;
            if (fight->choosing && hero->abilityId.empty() && fight->GetTimeline().IsIdle()) {
                hero->abilityId = ability(choices++);
                hero->abilityTarget = 0;
                hero->fightTimeTotal = hero->fightTimeLeft = 1.0f;
                fight->choosing = false;
            }
            Frame(t);
        }
        return choices;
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

// A zone's loop whose every round goes through other programs' native calls
// and takes a quarter of a second of the script clock: through the zones'
// handlers (the same programs each round) or through a fresh copy of the
// bandit's program each round (its "OnCloneCreate" calls a native method).
// The loop is stopped within a few seconds, reported, and the game goes on
// in the world.
TEST_F(DemoScriptGuard, ALoopThroughOtherProgramsNativeCallsStopsWithinSeconds) {
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    const struct {
        std::string what, round;
    } cases[] = {
        {"zones", "game.SetZone(" + quoted(demoworld::kSecondZone) + "); game.SetZone(" +
                      quoted(demoworld::kFirstZone) + "); hero.GetHP();"},
        {"copies", "fight.AddEnemyClone(" + quoted(demofight::kBanditId) + ", 0.0); hero.GetHP();"},
    };
    Append("bandit.sc", "void OnCloneCreate() { person.GetHP(); }\n");
    std::string spins;
    for (const auto& c : cases)
        spins += "int rounds_" + c.what + " = 0;\nvoid Spin_" + c.what + "() { while (rounds_" + c.what +
                 " < 60) { rounds_" + c.what + "++; " + c.round + " } }\n";
    Append(kGate, spins);
    MakeGame();
    game->StartNewGame();
    ASSERT_EQ(kGameWorld, game->state);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rounds = "rounds_" + c.what;
        // Each round a quarter of a second, spent inside its first native call.
        SetScriptClock([this, rounds, base = now] {
            TickScriptClock();
            return base + 0.25 * Global(Gate(), rounds);
        });
        TickScriptClock();
        game->CallProgramFunction(Gate(), "Spin_" + c.what);
        const std::string log = LogText();
        EXPECT_EQ(1u, Occurrences(log, "function 'Spin_" + c.what + "' ran longer than 2 seconds")) << log;
        EXPECT_LE(Global(Gate(), rounds), 12);
        EXPECT_EQ(kGameWorld, game->state);
        EXPECT_NE(nullptr, game->world.zone);
        now += 100.0;
    }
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
    EXPECT_EQ(1u, Occurrences(LogText(), held)) << LogText();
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
    EXPECT_EQ(1u, Occurrences(log, "function 'AI' ran longer than 2 seconds")) << log;
    EXPECT_EQ(1u, Occurrences(log, "'AI' of 'bandit.sc' is not called again")) << log;
}

// A door whose zone takes three seconds of the script clock to load (the
// first read of the clock in a zone that was not current before is three
// seconds later): the door's handler goes on after the load, so the hero
// comes in where its script puts him, and the doors take him back and forth
// again; a loop around AutoSave is still stopped.
TEST_F(DemoScriptGuard, ASlowZoneLoadDoesNotStopTheDoorsScriptButALoopOfSavesStops) {
    Append(kGate, "int autosaves = 0;\nvoid SaveLoop() { while (true) { autosaves++; game.AutoSave(); } }\n");
    MakeGame();
    game->StartNewGame();
    std::string current = game->world.zone ? game->world.zone->GetZoneId() : "";
    SetScriptClock([this, &current] {
        TickScriptClock();
        const std::string zone = game->world.zone ? game->world.zone->GetZoneId() : "";
        if (zone != current) {
            current = zone;
            now += 3.0;
        }
        return now += step;
    });
    step = 0.01;
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    // From a point away from the door (where nothing runs) onto the door.
    const auto through = [&](const std::string& away, const std::string& door, const std::string& zone,
                             const std::string& point) {
        SCOPED_TRACE(door);
        hero->PlaceAtActivePoint(away);
        game->ProcessActivePoints();
        hero->PlaceAtActivePoint(door);
        game->ProcessActivePoints();
        ASSERT_EQ(zone, game->world.zone ? game->world.zone->GetZoneId() : "");
        const TGroundPlace placed = hero->GetGroundPlace();
        hero->PlaceAtActivePoint(point);
        EXPECT_FLOAT_EQ(hero->GetGroundPlace().x, placed.x);
        EXPECT_FLOAT_EQ(hero->GetGroundPlace().y, placed.y);
    };
    const std::string& in = demoworld::kArrivalSuffix;
    through(demoworld::kStartPoint, demoworld::kExitPoint, demoworld::kSecondZone, demoworld::kEntryPoint + in);
    through(demoworld::kGuardSpot, demoworld::kEntryPoint, demoworld::kFirstZone, demoworld::kExitPoint + in);
    through(demoworld::kStartPoint, demoworld::kExitPoint, demoworld::kSecondZone, demoworld::kEntryPoint + in);
    EXPECT_EQ(std::string::npos, LogText().find("ran longer than")) << LogText();

    // Each save a quarter of a second: stopped at the tenth.
    NativeCallsTake(0.25);
    game->CallProgramFunction(Gate(), "SaveLoop");
    EXPECT_NE(std::string::npos,
              LogText().find("Script '" + kGate + "', function 'SaveLoop' ran longer than 2 seconds and was stopped."))
        << LogText();
    EXPECT_GT(Global(Gate(), "autosaves"), 1);
    EXPECT_LE(Global(Gate(), "autosaves"), 11);
}

// "TorchFlame" loops: the first flame is stopped and reported, the function
// is held back (no flame is made from then on), and the new game plays on at
// the gate.
TEST_F(DemoScriptGuard, ALoopingParticleFunctionIsHeldBackAndTheNewGameStarts) {
    Enter("Particles.sc", "void TorchFlame(CParticleScriptable p)", "  flames++;\n  int n = 0;\n  while (true) n++;\n");
    std::string source = ReadFile(Script("Particles.sc").string());
    WriteFile(Script("Particles.sc").string(), "int flames = 0;\n" + source);
    MakeGame();
    NativeCallsTake(0.25);
    game->StartNewGame();
    double t = ei.time;
    for (int frame = 0; frame < 40; ++frame) {
        t += 0.05;
        game->Render();
        Frame(t);
    }
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ(demoworld::kFirstZone, game->world.zone ? game->world.zone->GetZoneId() : "");
    ombric::CProgram* particles = Program("Particles.sc");
    ASSERT_NE(nullptr, particles);
    EXPECT_EQ(1, Global(particles, "flames"));
    const std::string log = LogText();
    EXPECT_EQ(1u, Occurrences(log, "function 'TorchFlame' ran longer than 2 seconds")) << log;
    EXPECT_EQ(1u, Occurrences(log, "'TorchFlame' of 'Particles.sc' is not called again")) << log;
}

// The strike's "Action" loops: it is stopped once and reported, and from then
// on a strike of either side does nothing; the hero chooses again, and his
// swarm ends the fight.
TEST_F(DemoScriptGuard, AStoppedAbilityActionIsHeldBackAndTheFightEnds) {
    Append("fight.sc", "int strikes = 0;\n");
    Enter("strike.sc", "void Action(CDVCharacter a, CDVCharacter t, int v)",
          "  strikes++;\n  int n = 0;\n  while (true) n++;\n");
    MakeGame();
    game->StartNewGame();
    NativeCallsTake(0.1);
    // Three strikes, then the swarm.
    const int choices = FightTheBandit([](int choice) { return choice < 3 ? "STRIKE" : "SWARM"; });
    EXPECT_GT(choices, 3) << "the hero chose again after his strikes";
    EXPECT_NE(kGameFight, game->state) << "the fight ends";
    EXPECT_EQ(1, Global(Program("fight.sc"), "strikes"));
    const std::string log = LogText();
    EXPECT_EQ(1u, Occurrences(log, "function 'Action' ran longer than 2 seconds")) << log;
    EXPECT_EQ(1u, Occurrences(log, "'Action' of 'strike.sc' is not called again")) << log;
}

// Copies of programs count toward the machine's bound. The potion gets a
// script with globals, and the machine's programs are held at their bound:
// a potion the hero buys, a potion of a fight's loot and the bandit's clone
// at a fight's start are not made, each with a message, and the game goes on
// (the fight starts without the bandit).
TEST_F(DemoScriptGuard, CopiesOfProgramsPastTheMachinesBoundAreNotMadeAndTheGameGoesOn) {
    const fs::path table = dir.path / "dv.nei";
    const std::string bytes = ReadFile(table.string());
    std::vector<std::vector<char>> records;
    ReadDataTable("dv.nei", bytes.data(), static_cast<int32_t>(bytes.size()), [&](CRecordReader& reader) {
        TItemRecord record = ReadItemRecord(reader);
        if (record.id == "POTION") record.script = "potion.sc";
        records.push_back(ItemRecordBytes(record));
    });
    const std::vector<char> written = MakeDataTable(records);
    WriteFile(table.string(), std::string(written.begin(), written.end()));
    WriteFile((dir.path / "potion.sc").string(), "int[1000] stock;\n");
    ASSERT_NE(nullptr, ei.dirLoader);
    ei.dirLoader->AddFile((dir.path / "potion.sc").string());
    MakeGame();
    game->StartNewGame();
    ombric::CVirtualMachine* vm = GetVirtualMachine();
    const int64_t bound = vm->GetProgramByteLimit();
    const auto atTheBound = [&] { vm->SetProgramByteLimit(vm->GetProgramBytes()); };
    const std::string refused = "The globals of the scripts would hold more than ";

    // Buying: the potion stays with the merchant, the money with the hero.
    CDVCharacter* hero = Hero();
    auto* merchant = dynamic_cast<CDVCharacter*>(game->GetDVCharacter(demoshop::kMerchant));
    ASSERT_NE(nullptr, hero);
    ASSERT_NE(nullptr, merchant);
    hero->money = 1000;
    atTheBound();
    shop::BuyFrom(*hero, *merchant, merchant->GetItem("POTION"));
    vm->SetProgramByteLimit(bound);
    EXPECT_FALSE(hero->IsItemInInventory("POTION"));
    EXPECT_EQ(1000, hero->money);
    ASSERT_NE(nullptr, merchant->GetItem("POTION"));
    EXPECT_EQ(demoshop::kMerchantPotions, merchant->GetItem("POTION")->GetCount());
    EXPECT_NE(std::string::npos, LogText().find("Script error in a copy of the item POTION")) << LogText();

    // Loot: the bandit's potion is not in it, his money is.
    ombric::CProgram* map = game->GetMap() ? game->GetMap()->GetProgram() : nullptr;
    ASSERT_NE(nullptr, map);
    GetVirtualMachine()->InvokeByName(map, "StartFight", ombric::CArgsImpl0());
    ASSERT_EQ(kGameFight, game->state) << LogText();
    auto* fight = dynamic_cast<CDVFight*>(game->GetFight());
    ASSERT_NE(nullptr, fight);
    CDVCharacter* bandit = fight->Fighter(0);
    ASSERT_NE(nullptr, bandit);
    bandit->AddItem("POTION");
    bandit->money = 7;
    atTheBound();
    const std::unique_ptr<IGameInventory> loot = fight->MakeLoot();
    vm->SetProgramByteLimit(bound);
    auto* lootItems = dynamic_cast<CDVInventoryObject*>(loot.get());
    ASSERT_NE(nullptr, lootItems);
    EXPECT_FALSE(lootItems->IsItemInInventory("POTION"));
    EXPECT_EQ(7, lootItems->GetMoney());
    fight->SetResultEscape();
    double t = ei.time;
    for (int frame = 0; frame < 2000 && game->state == kGameFight; ++frame) Frame(t += 0.05);
    ASSERT_NE(kGameFight, game->state);

    // A fight's start: the fight starts without the bandit.
    atTheBound();
    GetVirtualMachine()->InvokeByName(map, "StartFight", ombric::CArgsImpl0());
    vm->SetProgramByteLimit(bound);
    ASSERT_EQ(kGameFight, game->state) << LogText();
    fight = dynamic_cast<CDVFight*>(game->GetFight());
    ASSERT_NE(nullptr, fight);
    EXPECT_EQ(0, fight->NumEnemies());
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("Script error in fighter " + demofight::kBanditId)) << log;
    EXPECT_GE(Occurrences(log, refused), 3u) << log;
}

}  // namespace
