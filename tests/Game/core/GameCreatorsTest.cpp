/*
 * Checks that the game's action creators, called from a loaded script, build actions of the right
 * type and either leave them in the created-action list or hand them to the game's timeline. The
 * fixture registers the basic actions after the scripted-game setup. It clears the created-action
 * list before the base teardown. Each case calls a script function by name, takes the action back
 * by the returned id, and drives it with Update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedGame.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/core/GameCreators.h"
#include "Game/core/ScenarSupport.h"

namespace {

class GameCreatorsTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        RegisterBasicActions();
    }
    void TearDown() override {
        // Actions a test did not take out of the list are dropped here, so one test's leftovers
        // cannot change the next test's counts.
        ClearCreatedActions();
        ScriptedGameTest::TearDown();
    }
};

// Each creator called by the script leaves its action in the created-action
// list under the id it returned; run at t = 10 the action finishes as it should.
TEST_F(GameCreatorsTest, ScriptsCreateActionsThatRun) {
    CDVGame& g = Loaded(
        "int Dummy() { return game.CADummy(2.5); }\n"
        "int DummyNow() { return game.CADummy(0.0); }\n"
        "int Forever() { return game.CADummy(-1.0); }\n"
        "int Music() { return game.CAPlayMusic(\"theme\"); }\n");
    struct TCase {
        const char* function;
        const char* typeName;
        bool finishes;
        double finishTime;
    };
    // Worked numbers at Update(10.0): a duration of 2.5 finishes at 12.5, a zero duration finishes
    // at 10.0 itself, and a negative one never sets hasFinish, so its finishTime goes unchecked.
    // The music action finishes at the update time.
    for (const TCase& c : std::vector<TCase>{{"Dummy", "dummy", true, 12.5},
                                             {"DummyNow", "dummy", true, 10.0},
                                             {"Forever", "dummy", false, 0.0},
                                             {"Music", "play-stream", true, 10.0}}) {
        SCOPED_TRACE(c.function);
        const size_t before = CountCreatedActions();
        const int32_t id = CallInt(g.GetGameProgram(), c.function);
        EXPECT_EQ(before + 1, CountCreatedActions()) << "an action nobody scheduled stays in the list";
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        ASSERT_NE(nullptr, action);
        EXPECT_EQ(id, action->id);
        EXPECT_STREQ(c.typeName, action->GetTypeName());
        EXPECT_EQ("", action->GetDescription());
        action->Update(10.0);
        EXPECT_EQ(c.finishes, action->hasFinish);
        if (c.finishes) {
            EXPECT_DOUBLE_EQ(c.finishTime, action->finishTime);
        }
    }
}

TEST_F(GameCreatorsTest, ACreatedActionRunsOnTheGamesTimeline) {
    CDVGame& g = Loaded("void Start() { game.AddAction(game.CADummy(1.0), 0.0); }\n");
    Call(g.GetGameProgram(), "Start");
    EXPECT_EQ(0u, CountCreatedActions()) << "the timeline took it";
    CDVScenarTimeline& timeline = g.GetTimeline();
    timeline.Update(0.5);
    EXPECT_FALSE(timeline.IsIdle());
    timeline.Update(1.5);
    EXPECT_TRUE(timeline.IsIdle());
}

}  // namespace
