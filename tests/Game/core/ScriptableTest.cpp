/*
 * Tests CAMethod, a script call that makes a method action for the object it is called on: the
 * first argument names the method and the rest become typed arguments. SetUp compiles a small
 * script and binds its globals to the fixture's objects; tests call script functions and then take
 * the actions out of the created-action list by id. Further tests run a method action from the
 * scenario's timeline and check that a handle sees its object go away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CoreFixture.h"
#include "Game/core/GameText.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"

namespace coretest {
namespace {

using ombric::CTypes;

class ScriptableTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Later makes the erase action, then an add action whose arguments are the erase action's
        // id and 0.5, and schedules only the add action at time 0.
        program = Compile("scenario.sc",
                          "CDVScenar s;\n"
                          "CDVZone zone;\n"
                          "CDVCharacter hero;\n"
                          "int NameOnly() { return s.CAMethod(\"EraseScenar\"); }\n"
                          "int NumberFirst() { return s.CAMethod(5, 1.0); }\n"
                          "int OnOthers() { zone.CAMethod(\"Look\", 1); return hero.CAMethod(\"Talk\", \"hi\"); }\n"
                          "void Later() {\n"
                          "  int erase = s.CAMethod(\"EraseScenar\");\n"
                          "  int add = s.CAMethod(\"AddAction\", erase, 0.5);\n"
                          "  s.AddAction(add, 0.0);\n"
                          "}\n");
        // The globals are bound after compiling and before any call, so every script function sees
        // the fixture's objects.
        program->SetObjectVariable("s", &scenar);
        program->SetObjectVariable("zone", &zone);
        program->SetObjectVariable("hero", &hero);
    }
    // The method action of the id, taken out of the created-action list.
    std::unique_ptr<TestMethodAction> Take(int32_t id) {
        // Moves ownership from the list into a pointer of the derived type; releasing the original
        // after the cast keeps the action from being deleted twice.
        std::unique_ptr<CAction> action = TakeCreatedAction(id);
        auto* method = dynamic_cast<TestMethodAction*>(action.get());
        EXPECT_NE(method, nullptr);
        action.release();
        return std::unique_ptr<TestMethodAction>(method);
    }

    ombric::CProgram* program = nullptr;
    TestScenar scenar;
    TestScriptable zone{kClassZone};
    TestScriptable hero{kClassCharacter};
};

TEST_F(ScriptableTest, CAMethodWithANameOnlyMakesAnActionWithoutArguments) {
    const int32_t id = CallInt(program, "NameOnly");
    EXPECT_EQ(CountCreatedActions(), 1u);
    const auto action = Take(id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->id, id);
    EXPECT_EQ(action->method, "EraseScenar");
    EXPECT_EQ(action->object.Get(), &scenar);
    EXPECT_EQ(action->args.Count(), 0);
}

TEST_F(ScriptableTest, CAMethodNeedsAMethodNameFirst) {
    try {
        CallInt(program, "NumberFirst");
        FAIL() << "no error";
    } catch (const CRuntimeError& error) {
        EXPECT_EQ(error.Message(), GameText("CreateActionMethod: Prvý argument musí byť meno metódy!"));
    }
    try {
        // A direct call with zero arguments, where not even a method name is given.
        CDVScriptable::CreateActionMethod(&scenar, 0, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const CRuntimeError& error) {
        EXPECT_EQ(error.Message(), GameText("CreateActionMethod: Musíš dať aspoň jeden argument (meno metódy)!"));
    }
    EXPECT_EQ(CountCreatedActions(), 0u);
}

TEST_F(ScriptableTest, EveryScriptableClassHasCAMethod) {
    const int32_t id = CallInt(program, "OnOthers");
    const auto talk = Take(id);
    // Look is created before Talk, and the test takes its id as one less than Talk's.
    const auto look = Take(id - 1);
    ASSERT_TRUE(talk && look);
    EXPECT_EQ(look->object.Get(), &zone);
    EXPECT_EQ(look->args.Count(), 1);
    EXPECT_EQ(look->args.Types()[0], CTypes::Integer);
    EXPECT_EQ(talk->object.Get(), &hero);
    ASSERT_EQ(talk->args.Count(), 1);
    EXPECT_EQ(talk->args.Types()[0], CTypes::String);
    EXPECT_EQ(ombric::ScriptObjectToString(ombric::SlotString(talk->args.Values()[0])), "hi");
}

TEST_F(ScriptableTest, AMethodActionCallsItsMethodWhenTheTimelineRunsIt) {
    Call(program, "Later");
    EXPECT_EQ(CountCreatedActions(), 1u) << "the erase action waits to be added";
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    ASSERT_EQ(timeline.GetScheduled().size(), 1u);

    // The engine time is set to match the update, so the erase action is added at 2.0 plus its
    // 0.5, which is 2.5.
    ei.time = 2.0;
    timeline.Update(2.0);  // the add action adds the erase action
    ASSERT_EQ(timeline.GetScheduled().size(), 1u);
    EXPECT_EQ(timeline.GetScheduled().front()->startTime, 2.5);
    EXPECT_EQ(CountCreatedActions(), 0u);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScriptableTest, AHandleNoticesThatItsObjectIsGone) {
    auto object = std::make_unique<TestScriptable>(kClassZone);
    const CScriptableHandle handle = object->GetHandle();
    EXPECT_EQ(handle.Get(), object.get());
    const TestScriptable copy(*object);
    // The copy's handle must point at the copy, not at the object it was copied from.
    EXPECT_EQ(copy.GetHandle().Get(), &copy) << "a copy is an object of its own";
    object.reset();
    EXPECT_EQ(handle.Get(), nullptr);
    // A default handle has no object and tests false.
    EXPECT_FALSE(CScriptableHandle());
}

}  // namespace
}  // namespace coretest
