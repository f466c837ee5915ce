#pragma once

#include <memory>
#include <string>

#include "CoreFixture.h"
#include "Game/core/DVGame.h"
#include "GameTestSupport.h"
#include "Game/world/PropMap.h"

namespace akcietest {

// A script-visible object whose methods move the engine clock: "Advance"
// adds seconds to it, "Fail" adds a second and throws; and "CAScript", the
// game's creator of script actions. Bound in the place of an unused class of
// the script host's table.
class TestClock : public ombric::CExportedObject<TestClock, CDVScriptable> {
public:
    void Advance(float seconds);
    void Fail();
};
constexpr EScriptClass kClassTestClock = kClassParticleScriptable;

// A fresh script host with the actions' creators and method factory, the
// clock class bound, and a bare game object (no data loaded) whose programs
// the tests fill; a scenario to run actions on, at engine time 0.
class ActionTest : public coretest::CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles a program owned by the game in its slot (1 "gameScript.sc", 2 "fight.sc").
    ombric::CProgram* GameProgram(int32_t slot, const std::string& source);
    // Schedules a created action now and runs one frame at t.
    void AddAndRun(int32_t id, double t);
    void Run(double t);

    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    coretest::TestScenar scenar;
};

// prefix followed by the number in decimal.
std::string Numbered(const std::string& prefix, int number);

// A state map as text, one "key=tag:value" per line, in key order.
std::string Dump(const prop_map& state);

}  // namespace akcietest
