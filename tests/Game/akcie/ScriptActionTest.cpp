/*
 * Tests script actions (CActionScript, made through CreateActionScript as the script's CAScript)
 * and method actions (MakeMethodAction, the script's CAMethod). Once scheduled, each calls its
 * script function or native method once with up to 32 typed arguments. Creation refuses bad names,
 * counts and types by throwing CRuntimeError. Errors during the call are reported without moving
 * game time or stopping the frame's other actions. Actions whose program or object is gone end
 * with only a log line. The function is looked up in the caller's, the world's and then the game's
 * programs. SavedActionTest saves each kind of action, restores it by its type name and requires
 * the restored action to save the same state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionScript.h"
#include "Game/core/GameText.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "libs/ombric/NativeBinding.h"

namespace akcietest {
namespace {

using ombric::CTypes;
using ombric::TSlot;
using ombric::TypePtr;

// One argument of a call: its value, its type, and the parameter it goes to.
struct TArg {
    TSlot value;
    TypePtr type;
    std::string parameter;  // the declared type in the script
};

class ScriptActionTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // The machine that owns the string slots built for arguments.
        machine = GetVirtualMachine();
    }

    // The game program: a function "All" of the arguments' parameters that
    // stores each in a global "g<i>", and a counter of its calls.
    ombric::CProgram* Receiver(const std::vector<TArg>& args) {
        // For an int and a float argument the source is "int calls; int g<0>; float g<1>;"
        // followed by All(int a<0>, float a<1>), which copies each parameter to its global and
        // adds 1 to calls, with <i> as Numbered gives it.
        std::string source = "int calls;\n";
        std::string params, body;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string n = Numbered("", static_cast<int>(i));
            source += args[i].parameter + " g" + n + ";\n";
            params += (i ? ", " : "") + args[i].parameter + " a" + n;
            body += "  g" + n + " = a" + n + ";\n";
        }
        source += "void All(" + params + ") {\n" + body + "  calls = calls + 1;\n}\n";
        // Slot 1 holds the game's own program, the last place where the function lookup searches.
        return GameProgram(1, source);
    }

    // "CAScript"(name, args...) as the game's script method gets it.
    int32_t CAScript(const std::string& function, const std::vector<TArg>& args) {
        // CreateActionScript requires the function's name as the first argument, as a string.
        std::vector<TSlot> values{ombric::NewStringSlot(machine, function.c_str())};
        std::vector<TypePtr> types{CTypes::String};
        for (const TArg& arg : args) {
            values.push_back(arg.value);
            types.push_back(arg.type);
        }
        // The count includes the name, so n arguments give n + 1 slots.
        return CreateActionScript(game.get(), static_cast<int32_t>(values.size()), values.data(), types.data());
    }

    // The table of argument types, cycled through n arguments.
    std::vector<TArg> Arguments(int n) {
        std::vector<TArg> args;
        for (int i = 0; i < n; ++i) {
            // Six types in turn. The bool is true only when i is also a multiple of 4, so i = 2
            // gives false and i = 8 gives true.
            switch (i % 6) {
            case 0: args.push_back({ombric::IntSlot(1000 + i), CTypes::Integer, "int"}); break;
            case 1: args.push_back({ombric::FloatSlot(0.5f * i), CTypes::Float, "float"}); break;
            case 2: args.push_back({ombric::IntSlot(i % 4 == 0), CTypes::Boolean, "bool"}); break;
            case 3:
                args.push_back(
                    {ombric::NewStringSlot(machine, Numbered("text ", i).c_str()), CTypes::String, "string"});
                break;
            // The scenario goes as a value of its own script class type.
            case 4: args.push_back({Ptr(&scenar), GetScriptClassType(kClassScenar), "CDVScenar"}); break;
            // An "object" fits a parameter of a class.
            case 5: args.push_back({Ptr(&zone), CTypes::Object, "CDVZone"}); break;
            }
        }
        return args;
    }

    static TSlot Ptr(ombric::CObjectInterface* object) { return ombric::PtrSlot(object); }

    ombric::CVirtualMachine* machine = nullptr;
    // The zone is an argument object. zoneDouble and location carry the programs for the lookup
    // test.
    coretest::TestScriptable zone{kClassZone};
    gametest::TestZone zoneDouble;
    gametest::TestLocation location{1};
};

TEST_F(ScriptActionTest, AScriptActionCallsItsFunctionWithUpTo32TypedArgumentsOnce) {
    // 0, 1, 6 and 32 arguments; 32 is the most the action takes.
    for (const int n : {0, 1, 6, 32}) {
        SCOPED_TRACE(n);
        const std::vector<TArg> args = Arguments(n);
        ombric::CProgram* program = Receiver(args);
        const int32_t id = CAScript("All", args);
        // Every string is the action's own copy.
        machine->CollectGarbage();
        // Each n schedules at its own time, later than the previous one.
        AddAndRun(id, 1.0 + n);
        EXPECT_TRUE(scenar.GetTimeline().IsIdle()) << "ended and removed in its frame";
        Run(2.0 + n);
        EXPECT_EQ(ombric::SlotInt(program->GetVariable("calls")), 1);
        for (int i = 0; i < n; ++i) {
            const TSlot stored = program->GetVariable(Numbered("g", i));
            // Strings are compared by their text because the action holds its own copies; every
            // other value must come through as the same slot.
            if (args[i].type == CTypes::String)
                EXPECT_EQ(ombric::ScriptObjectToString(ombric::SlotString(stored)), Numbered("text ", i)) << i;
            else
                EXPECT_EQ(stored, args[i].value) << i;
        }
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScriptActionTest, CreationRefusesWhatTheCallCouldNotTake) {
    GameProgram(
        1, "void Two(int count, float scale) {}\nvoid Many(" + [] {
            std::string params;
            for (int i = 0; i < 33; ++i) params += (i ? ", int p" : "int p") + std::to_string(i);
            return params;
        }() + ") {}\n");
    auto ints = [](int n) {
        return std::vector<TArg>(static_cast<size_t>(n), {ombric::IntSlot(1), CTypes::Integer, "int"});
    };
    const TArg one{ombric::IntSlot(1), CTypes::Integer, "int"};
    struct Case {
        const char* label;
        std::function<void()> create;
        std::string text;
    };
    const Case cases[] = {
        {"33 arguments", [&] { CAScript("Many", ints(33)); },
         GameText("CAScript: Akcia typu 'skript' podporuje max. 32 argumentov!\nAk treba viac, kontaktujte tvorcu "
                  "programu!")},
        {"a count that differs", [&] { CAScript("Two", ints(3)); },
         GameText("CAScript: Nesprávny počet argumentov pre funkciu \"Two\".\nPoskytol si 3, ale malo ich byť 2.")},
        {"an int for a float",
         [&] {
             CAScript("Two", {one, one});
         },
         GameText("CAScript error: Nesprávny typ parametra \"scale\" pri volaní funkcie Two. Mal by to byť 'float' "
                  "zatiaľ čo ty si poskytol 'int'.")},
        {"an unknown function", [&] { CAScript("Three", {}); },
         GameText("CActionScript error: Volanie neznamej funkcie: Three")},
        {"no argument", [&] { CreateActionScript(game.get(), 0, nullptr, nullptr); },
         "CreateActionScript error: chybaju argumenty na vytvorenie akcie!"},
        {"no name first",
         [&] {
             TSlot value = ombric::IntSlot(1);
             const TypePtr type = CTypes::Integer;
             CreateActionScript(game.get(), 1, &value, &type);
         },
         "CreateActionScript error: Prvy argument musi byt meno funkcie!"},
        {"33 method arguments",
         [&] {
             const std::vector<TSlot> values(33, ombric::IntSlot(1));
             const std::vector<TypePtr> types(33, CTypes::Integer);
             MakeMethodAction("EraseScenar", &scenar, 33, values.data(), types.data());
         },
         GameText("Akcia typu 'CAMethod' podporuje max. 32 argumentov!\nAk treba viac, kontaktujte tvorcu programu!")},
        {"an unknown method", [&] { MakeMethodAction("Erase", &scenar, 0, nullptr, nullptr); },
         GameText("CAMethod: Neviem nájsť metódu \"Erase\"!")},
    };
    // Each creation must throw CRuntimeError with exactly its case's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.create();
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& error) {
            EXPECT_EQ(error.Message(), c.text);
        }
    }
    // Nothing thrown during creation may leave a registered action behind.
    EXPECT_EQ(CountCreatedActions(), 0u) << "a refused action is not left behind";
}

// A method action's arguments are checked by the binding only when the call is made. A wrong count
// or type is then reported, not thrown. EraseScenar erases the whole timeline, including a marker
// scheduled 100 s later, so the marker is gone and the timeline idle only when the call succeeds.
TEST_F(ScriptActionTest, AMethodActionCallsItsMethodOnceAndTheBindingChecksItsArguments) {
    TestClock clock;
    const TArg two{ombric::FloatSlot(2.0f), CTypes::Float, "float"};
    struct Case {
        const char* label;
        std::string method;
        std::vector<TArg> args;
        std::string error;  // reported; empty when the call is made
    };
    const Case cases[] = {
        {"a call", "EraseScenar", {}, ""},
        {"a count that differs", "Advance", {two, two}, "Passing 2 arguments to \"Advance\", should be 1."},
        {"a type that differs",
         "Advance",
         {{ombric::IntSlot(2), CTypes::Integer, "int"}},
         "Method \"Advance\" awaits arg. 1 of type 'float', whereas you provided 'int'."},
    };
    double t = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reported.clear();
        std::vector<TSlot> values;
        std::vector<TypePtr> types;
        for (const TArg& arg : c.args) {
            values.push_back(arg.value);
            types.push_back(arg.type);
        }
        // EraseScenar is a method of the scenario; Advance is a method of the test clock.
        CDVScriptable* object = c.method == "EraseScenar" ? static_cast<CDVScriptable*>(&scenar) : &clock;
        const int32_t id = RegisterCreatedAction(
            MakeMethodAction(c.method, object, static_cast<int32_t>(values.size()), values.data(), types.data()));
        // Something for "EraseScenar" to erase.
        auto marker = std::make_unique<coretest::TestAction>(nullptr);
        const int32_t markerId = marker->id;
        scenar.GetTimeline().AddActionAt(marker.release(), t + 100.0);
        AddAndRun(id, t);
        const bool erased = scenar.GetTimeline().FindAction(markerId) == nullptr;
        EXPECT_EQ(erased, c.error.empty());
        EXPECT_EQ(scenar.GetTimeline().IsIdle(), c.error.empty());
        // Clears whatever is left, so each case starts with an empty timeline.
        scenar.GetTimeline().Erase();
        if (c.error.empty()) {
            EXPECT_TRUE(reported.empty());
        } else {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_NE(reported[0].find(c.error), std::string::npos) << reported[0];
        }
        t += 1.0;
    }
}

// Advance and Fail are called through both a script and a method action. In every case the clock
// must still read t after the frame, a call that throws must be reported once with "clock failed",
// and another action scheduled for the same frame must still be updated once.
TEST_F(ScriptActionTest, TheCallTakesNoGameTimeEvenWhenItThrows) {
    TestClock clock;
    ombric::CProgram* program = Compile("clock.sc",
                                        "CParticleScriptable clock;\n"
                                        "void Wait(float seconds) { clock.Advance(seconds); }\n"
                                        "void Fail() { clock.Advance(3.0); clock.Fail(); }\n");
    program->SetObjectVariable("clock", &clock);
    const TSlot three = ombric::FloatSlot(3.0f);
    const TypePtr floatType = CTypes::Float;
    auto script = [&](const char* function, int32_t count) {
        auto action = std::make_unique<CActionScript>(function, program);
        // One float argument of 3.0 for Wait, none for Fail.
        action->SetArguments(count, &three, &floatType);
        return RegisterCreatedAction(std::move(action));
    };
    struct Case {
        const char* label;
        std::function<int32_t()> create;
        bool throws;
    };
    const Case cases[] = {
        {"a script", [&] { return script("Wait", 1); }, false},
        {"a throwing script", [&] { return script("Fail", 0); }, true},
        {"a method", [&] { return RegisterCreatedAction(MakeMethodAction("Advance", &clock, 1, &three, &floatType)); },
         false},
        {"a throwing method",
         [&] { return RegisterCreatedAction(MakeMethodAction("Fail", &clock, 0, nullptr, nullptr)); }, true},
    };
    double t = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reported.clear();
        const int32_t id = c.create();
        // A second action in the same frame still runs after a throwing one.
        auto after = std::make_unique<coretest::TestAction>(nullptr, 0.0);
        coretest::TestAction* later = after.get();
        int updates = 0;
        later->onUpdate = [&](coretest::TestAction&, double) { ++updates; };
        // Each case runs at its own time, 10 s after the last.
        ei.time = t;
        scenar.AddAction(id, 0.0f);
        scenar.GetTimeline().AddActionAt(after.release(), t);
        scenar.GetTimeline().Update(t);
        EXPECT_EQ(ei.time, t);
        EXPECT_EQ(updates, 1);
        EXPECT_TRUE(scenar.GetTimeline().IsIdle());
        ASSERT_EQ(reported.size(), c.throws ? 1u : 0u);
        if (c.throws) {
            EXPECT_NE(reported[0].find("clock failed"), std::string::npos) << reported[0];
        }
        t += 10.0;
    }
}

// The program of Talk, the object of a method action and the argument object of Look are deleted
// before the run. Each action must end without a report or a call, but write a log line that names
// its id.
TEST_F(ScriptActionTest, AnActionWhoseProgramOrObjectIsGoneEndsQuietly) {
    auto owned = CompileProgram("conversation.sc", "int calls;\nvoid Talk() { calls = calls + 1; }\n", nullptr);
    const int32_t talk = RegisterCreatedAction(std::make_unique<CActionScript>("Talk", owned.get()));
    auto object = std::make_unique<coretest::TestScriptable>(kClassZone);
    // The method name here is "CAMethod".
    const int32_t erase = RegisterCreatedAction(MakeMethodAction("CAMethod", object.get(), 0, nullptr, nullptr));
    // An argument object deleted before the call.
    auto argument = std::make_unique<coretest::TestScriptable>(kClassZone);
    ombric::CProgram* program = Compile("zone.sc", "int calls;\nvoid Look(CDVZone z) { calls = calls + 1; }\n");
    const TSlot zoneSlot = ombric::PtrSlot(argument.get());
    const TypePtr zoneType = GetScriptClassType(kClassZone);
    auto look = std::make_unique<CActionScript>("Look", program);
    look->SetArguments(1, &zoneSlot, &zoneType);
    const int32_t lookId = RegisterCreatedAction(std::move(look));

    owned.reset();
    object.reset();
    argument.reset();
    for (const int32_t id : {talk, erase, lookId}) scenar.AddAction(id, 0.0f);
    Run(0.0);
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
    EXPECT_EQ(ombric::SlotInt(program->GetVariable("calls")), 0);
    EXPECT_TRUE(reported.empty());
    // The log must contain "action #<id> " once for each of the three actions.
    const std::string log = parts.LogText();
    for (const int32_t id : {talk, erase, lookId})
        EXPECT_NE(log.find("action #" + std::to_string(id) + " "), std::string::npos) << id << log;
}

// The caller's Note adds its argument of 7; the game's Note would add 100, so only the sums show
// which function ran.
TEST_F(ScriptActionTest, CAScriptPrefersTheFunctionOfTheCallingScript) {
    ombric::CProgram* gameProgram = GameProgram(1, "int calls;\nvoid Note(int n) { calls = calls + 100; }\n");
    TestClock clock;
    ombric::CProgram* caller = Compile("caller.sc",
                                       "CParticleScriptable clock;\nint calls;\n"
                                       "void Note(int n) { calls = calls + n; }\n"
                                       "int Make() { return clock.CAScript(\"Note\", 7); }\n");
    caller->SetObjectVariable("clock", &clock);
    AddAndRun(CallInt(caller, "Make"), 1.0);
    EXPECT_EQ(ombric::SlotInt(caller->GetVariable("calls")), 7);
    EXPECT_EQ(ombric::SlotInt(gameProgram->GetVariable("calls")), 0);
    EXPECT_TRUE(reported.empty());
}

// Every program defines Where, returning its mark, except "other.sc". GetProgram shows which
// program a new action chose: the caller's first, then the zone's or the location's in the world
// and in cut scenes, the fight's program in a fight, and the game's in slot 1 otherwise.
TEST_F(ScriptActionTest, TheFunctionIsLookedUpInTheCallersThenTheWorldsThenTheGamesPrograms) {
    auto marked = [](int mark) { return "int Where() { return " + std::to_string(mark) + "; }\n"; };
    ombric::CProgram* caller = Compile("caller.sc", marked(1));
    ombric::CProgram* other = Compile("other.sc", "int Else() { return 0; }\n");
    ombric::CProgram* zoneProgram = Compile("zone.sc", marked(2));
    ombric::CProgram* locationProgram = Compile("location.sc", marked(3));
    ombric::CProgram* fightProgram = GameProgram(2, marked(4));
    ombric::CProgram* gameProgram = GameProgram(1, marked(5));
    zoneDouble.program = zoneProgram;
    location.program = locationProgram;
    game->world.zone = &zoneDouble;
    game->world.location = &location;

    struct Case {
        const char* label;
        ombric::CProgram* preferred;
        int32_t state;
        bool zone, location, fight;
        ombric::CProgram* expected;
    };
    const Case cases[] = {
        {"the caller's", caller, kGameWorld, true, true, true, caller},
        {"a caller without it", other, kGameWorld, true, true, true, zoneProgram},
        {"the zone's in a cut scene", nullptr, kGameRTAnimation, true, true, true, zoneProgram},
        {"the location's", nullptr, kGameWorld, false, true, true, locationProgram},
        {"no world in a fight", nullptr, kGameFight, true, true, true, fightProgram},
        {"the game's", nullptr, kGameMap, true, true, false, gameProgram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        game->state = c.state;
        zoneDouble.program = c.zone ? zoneProgram : nullptr;
        location.program = c.location ? locationProgram : nullptr;
        // The fight program in slot 2 is removed for good here; only the last case sets fight to
        // false.
        if (!c.fight) game->programs[2].reset();
        CActionScript action("Where", c.preferred);
        EXPECT_EQ(action.GetProgram(), c.expected);
    }
    // zoneDouble and location are fixture members, so the game lets go of them before they are
    // destroyed.
    game->world.zone = nullptr;
    game->world.location = nullptr;
}

// --- saved state -----------------------------------------------------------------------

class SavedActionTest : public ScriptActionTest {
protected:
    // Saves the action at now, checks that the saved state's kind restores
    // an action that saves the same state, and gives that state.
    prop_map RoundTrip(CAction& action, double now, const std::function<void()>& resolve = {}) {
        prop_map state;
        EXPECT_TRUE(action.SaveState(now, state));
        // The saved state is restored by the creator registered under the action's type name.
        const TActionFromState* create = FindActionCreator(action.GetTypeName());
        EXPECT_NE(create, nullptr) << action.GetTypeName();
        // The failure is already recorded; without a creator there is nothing to restore.
        if (!create) return state;
        std::unique_ptr<CAction> restored = (*create)(state);
        if (resolve) resolve();
        // What the reader restores from the timeline's own record.
        restored->startTime = action.startTime;
        restored->hasStart = action.hasStart;
        restored->finishTime = action.finishTime;
        restored->hasFinish = action.hasFinish;
        prop_map again;
        EXPECT_TRUE(restored->SaveState(now, again));
        EXPECT_EQ(Dump(again), Dump(state));
        EXPECT_EQ(restored->GetTypeName(), std::string(action.GetTypeName()));
        // The restored action is kept alive until the fixture ends.
        restoredAction = std::move(restored);
        return state;
    }

    std::unique_ptr<CAction> restoredAction;
};

// The world of the saved values: the scenario stands for the game.
class TestWorld : public CScriptWorld {
public:
    // Only the game is known to this world; FindById finds nothing and GetId gives an empty id.
    explicit TestWorld(ombric::CObjectInterface* game) : game(game) {}
    ombric::CObjectInterface* GetGame() override { return game; }
    ombric::CObjectInterface* GetFight() override { return nullptr; }
    ombric::CObjectInterface* GetMap() override { return nullptr; }
    ombric::CObjectInterface* FindById(EScriptClass, const std::string&) override { return nullptr; }
    std::string GetId(EScriptClass, ombric::CObjectInterface*) override { return {}; }
    ombric::CObjectInterface* game;
};

TEST_F(SavedActionTest, ScriptMethodAndDummyActionsComeBackFromTheirState) {
    GameProgram(1, "void Note(int a, float b, bool c, string d, object e, int f, int g, int h, int i, string j) {}\n");
    coretest::TestScenar gameObject(kClassGame);
    TestWorld world(&gameObject);
    SetScriptWorld(&world);
    // Conversations are saved by identity.
    coretest::TestScriptable convObject(kClassConv);

    // The fourth value holds a quote, a newline, a tab and a backslash, so its saved form must
    // escape them to read back the same.
    std::vector<TSlot> values{ombric::IntSlot(-7),          ombric::FloatSlot(2.5f),
                              ombric::IntSlot(1),           ombric::NewStringSlot(machine, "say \"hi\"\n\tnow\\"),
                              ombric::PtrSlot(&convObject), ombric::IntSlot(6),
                              ombric::IntSlot(7),           ombric::IntSlot(8),
                              ombric::IntSlot(9),           ombric::NewStringSlot(machine, "tenth")};
    std::vector<TypePtr> types{CTypes::Integer, CTypes::Float,   CTypes::Boolean, CTypes::String,  CTypes::Object,
                               CTypes::Integer, CTypes::Integer, CTypes::Integer, CTypes::Integer, CTypes::String};
    // The objects saved by identity are those of the old game; here they are the same ones.
    auto resolve = [&] {
        for (TObjectReference& reference : PendingObjectReferences())
            reference.fill(static_cast<ombric::CObjectInterface*>(reference.saved.ptrVal));
        PendingObjectReferences().clear();
    };

    struct Case {
        const char* label;
        std::function<std::unique_ptr<CAction>()> make;
        // Saved type and value keys are numbered from 1, so ten arguments end at "type10" and
        // "val10".
        double started;  // < 0: not scheduled
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"script",
         [&] {
             auto action = std::make_unique<CActionScript>("Note", nullptr);
             action->SetArguments(10, values.data(), types.data());
             return action;
         },
         -1.0,
         {"func", "args", "type1", "val1", "type9", "val9", "type10", "val10"}},
        {"method on the game",
         [&] { return MakeMethodAction("ChangeFinishTime", &gameObject, 10, values.data(), types.data()); },
         -1.0,
         {"interface-type", "interface", "method", "args", "type10", "val10"}},
        {"method by identity",
         [&] { return MakeMethodAction("CAMethod", &convObject, 0, nullptr, nullptr); },
         -1.0,
         {"interface-type", "interface", "method", "args"}},
        {"method whose object is gone",
         [&] {
             // gone is destroyed when the lambda returns, so the action is saved after its object
             // is gone; the state then has no "interface" key to require.
             coretest::TestScriptable gone(kClassConv);
             return MakeMethodAction("CAMethod", &gone, 0, nullptr, nullptr);
         },
         -1.0,
         {"interface-type", "method"}},
        {"dummy waiting", [] { return std::make_unique<CActionDummy>(3.0); }, -1.0, {"wait"}},
        {"dummy started", [] { return std::make_unique<CActionDummy>(3.0); }, 4.0, {"wait"}},
        {"dummy for ever", [] { return std::make_unique<CActionDummy>(-1.0); }, 4.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<CAction> action = c.make();
        // Started cases get an update at their start time, so the dummy's wait counts from 4.
        action->hasStart = c.started >= 0;
        if (c.started >= 0) {
            action->startTime = c.started;
            action->Update(c.started);
        }
        const prop_map state = RoundTrip(*action, 5.0, resolve);
        for (const std::string& key : c.keys) EXPECT_TRUE(state.Has(key)) << key;
        // No key may be the bare prefix "type:".
        EXPECT_FALSE(state.count("type:"));
    }
    SetScriptWorld(nullptr);
}

TEST_F(SavedActionTest, SavedValuesReadBackAsTheyWereGiven) {
    GameProgram(1, "void Say(string text, float scale, CDVConv with) {}\n");
    coretest::TestScriptable convObject(kClassConv);
    const TSlot values[] = {ombric::NewStringSlot(machine, "a \"quoted\"\tline"), ombric::FloatSlot(0.25f),
                            ombric::PtrSlot(&convObject)};
    const TypePtr types[] = {CTypes::String, CTypes::Float, GetScriptClassType(kClassConv)};
    CActionScript action("Say", nullptr);
    action.SetArguments(3, values, types);
    prop_map state;
    ASSERT_TRUE(action.SaveState(0.0, state));
    // The string argument is saved with its quotes and tab escaped by backslashes.
    EXPECT_EQ(Dump(state).find("val1=string:a \\\"quoted\\\"\\tline\n") != std::string::npos, true) << Dump(state);

    TObjectReferences references;
    auto restored = CActionScript::CreateFromState(state, references);
    // Only the conversation, passed by identity, is left as a reference; its slot stays 0 until
    // the reference is filled.
    ASSERT_EQ(references.size(), 1u) << "the conversation by identity waits for the reader";
    EXPECT_EQ(restored->GetArgs().Values()[2], TSlot{0});
    references[0].fill(&convObject);
    const CActionArgs& args = restored->GetArgs();
    EXPECT_EQ(ombric::ScriptObjectToString(ombric::SlotString(args.Values()[0])), "a \"quoted\"\tline");
    EXPECT_EQ(ombric::SlotFloat(args.Values()[1]), 0.25f);
    EXPECT_EQ(args.Values()[2], ombric::PtrSlot(&convObject));
    // A reference resolved after its action went does nothing.
    auto again = CActionScript::CreateFromState(state, references);
    again.reset();
    references[1].fill(&convObject);
}

TEST_F(SavedActionTest, StatesThatCannotBeSavedOrRestoredAreInternalErrors) {
    // A zone is saved by its id, which the game's zones know: one the game
    // does not have is saved without an id, and neither it nor a zone of an
    // id the game does not have restores.
    coretest::TestScriptable zoneObject(kClassZone);
    auto onZone = MakeMethodAction("CAMethod", &zoneObject, 0, nullptr, nullptr);
    prop_map zoneState;
    ASSERT_TRUE(onZone->SaveState(0.0, zoneState));
    ASSERT_EQ(zoneState.Get("interface").vt, CVariant::vtString);
    // The zone is saved with an empty string as its interface.
    EXPECT_EQ(std::string(zoneState.Get("interface").stringVal), "");
    prop_map otherZone = zoneState;
    // A copy of the state that names an id.
    otherZone["interface"] = "zone 1";
    for (const prop_map* unknown : {&zoneState, &otherZone}) {
        TObjectReferences references;
        try {
            CActionMethod::CreateFromState(*unknown, references);
            ADD_FAILURE() << "no error";
        } catch (const CInternalError& error) {
            EXPECT_EQ(error.Message(),
                      GameText("CAMethod: CreateFromState si nevedelo poradiť s nejakým interface-om!"));
        }
    }
    // An argument without a saved form: an array.
    ombric::CProgram* program = Compile("array.sc", "void Keep(int[3] a) {}\n");
    // An array of three ints has no saved form, so saving the arguments throws.
    const TypePtr arrayType = CTypes::GetArrayType(CTypes::Integer, 3);
    const TSlot none = 0;
    CActionScript action("Keep", program);
    action.SetArguments(1, &none, &arrayType);
    prop_map state;
    try {
        action.SaveState(0.0, state);
        ADD_FAILURE() << "no error";
    } catch (const CInternalError& error) {
        EXPECT_EQ(error.Message(), "Could not save state of CAScript's arguments.");
    }
}

}  // namespace
}  // namespace akcietest
