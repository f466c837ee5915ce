/*
 * Fixture for action tests. SetUp binds the game script class and a TestClock script class, which
 * exposes CAScript, Advance and Fail and has kClassScriptable as its parent. It then runs the core
 * setup, registers the basic and script actions and creates a CDVGame. TearDown undoes these steps
 * in reverse: it empties the timeline, destroys the game, clears pending object references and
 * unbinds both classes. The helpers compile game programs, drive the scenario timeline at a set
 * time and print a prop_map as text for comparison.
 */
#include "ActionFixture.h"

#include <sstream>

#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionScript.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"

namespace akcietest {

namespace {

// Forwards the script call's arguments to CreateActionScript on the global game, ignoring the
// clock it was called on.
int32_t CAScript(TestClock*, int32_t count, ombric::TSlot* args, const ombric::TypePtr* types) {
    return CreateActionScript(gGame, count, args, types);
}

void RegisterTestClock() {
    ombric::CClassExportBuilder<TestClock> builder;
    builder.AddVarMethod(&CAScript, "CAScript", "");
    builder.AddMethod(&TestClock::Advance, "Advance", "");
    builder.AddMethod(&TestClock::Fail, "Fail", "");
    builder.WriteClassInfo("");
    ombric::CClassRegistry::SetParent(ombric::ClassData<TestClock>().index, kClassScriptable);
}

}  // namespace

// Moves the engine clock forward by the given number of seconds through SetTime.
void TestClock::Advance(float seconds) { ei.SetTime(ei.time + seconds); }

void TestClock::Fail() {
    // Time moves by one second before the throw, so a failing call still leaves the clock changed.
    Advance(1.0f);
    throw CRuntimeError("clock failed");
}

void ActionTest::SetUp() {
    BindGameScriptClass();
    BindScriptClass(kClassTestClock, &ombric::ClassData<TestClock>, &RegisterTestClock);
    CoreTest::SetUp();
    RegisterBasicActions();
    RegisterScriptActions();
    game = std::make_unique<CDVGame>();
}

void ActionTest::TearDown() {
    scenar.GetTimeline().Erase();
    game.reset();
    PendingObjectReferences().clear();
    CoreTest::TearDown();
    BindScriptClass(kClassTestClock, nullptr, nullptr);
    BindScriptClass(kClassGame, nullptr, nullptr);
}

ombric::CProgram* ActionTest::GameProgram(int32_t slot, const std::string& source) {
    auto& owned = game->programs[static_cast<size_t>(slot)];
    // Slot 2 compiles under the name "fight.sc" and every other slot as "gameScript.sc". The game
    // keeps ownership, so the returned pointer lives as long as that slot's program.
    owned = CompileProgram(slot == 2 ? "fight.sc" : "gameScript.sc", source, nullptr);
    return owned.get();
}

void ActionTest::AddAndRun(int32_t id, double t) {
    // The time is set before AddAction, so the action is added at time t; Run then updates the
    // timeline at that same t.
    ei.time = t;
    scenar.AddAction(id, 0.0f);
    Run(t);
}

void ActionTest::Run(double t) {
    ei.time = t;
    scenar.GetTimeline().Update(t);
}

std::string Numbered(const std::string& prefix, int number) {
    std::ostringstream out;
    out << prefix << number;
    return out.str();
}

// Writes one "key=kind:value" line per entry in map order, so two states can be compared as plain
// strings.
std::string Dump(const prop_map& state) {
    std::ostringstream out;
    for (const auto& [key, value] : state) {
        out << key << '=';
        switch (value.vt) {
        case CVariant::vtNull: out << "null"; break;
        case CVariant::vtBool: out << "bool:" << value.boolVal; break;
        case CVariant::vtInt: out << "int:" << value.intVal; break;
        case CVariant::vtFloat: out << "float:" << value.floatVal; break;
        case CVariant::vtDouble: out << "double:" << value.doubleVal; break;
        case CVariant::vtString: out << "string:" << value.stringVal; break;
        case CVariant::vtPointer: out << "pointer:" << value.ptrVal; break;
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace akcietest
