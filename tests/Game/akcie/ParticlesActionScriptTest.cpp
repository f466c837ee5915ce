/*
 * Tests that a script can drive a particles action created in native code. The script variable "p"
 * is bound to the action. Before ConfigureCreation it reports id -1. Make then sets user
 * properties, blending, priority and local space, configures creation, and returns the action's
 * id. The test checks each setting on the action and its emitter, schedules that id, and runs
 * until the start batch exists and then past the finish, when the timeline is empty. TearDown
 * unbinds the script class only after the base fixture has torn down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ActionFixture.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ParticleEffects.h"
#include "Game/core/ScenarSupport.h"

namespace {

using akcietest::ActionTest;

class ParticlesActionScriptTest : public ActionTest {
protected:
    void TearDown() override {
        ActionTest::TearDown();
        BindScriptClass(kClassActionParticles, nullptr, nullptr);
    }
};

TEST_F(ParticlesActionScriptTest, ScriptsConfigureAndScheduleTheAction) {
    // A link at the origin, a duration of 2 and the texture "spark.tga". Nothing is configured
    // yet, so the action has no emitter.
    CActionParticles* action = CreateActionParticles(
        std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1)), 2, "spark.tga");
    ombric::CProgram* program = Compile("effect.sc",
                                        "CActionParticles p;\n"
                                        "int Early() { return p.GetActionId(); }\n"
                                        "int Make() {\n"
                                        "  p.SetPropFloat(\"speed\", 1.5); p.SetPropInt(\"n\", 4);\n"
                                        "  p.SetPropBool(\"on\", true); p.SetPropString(\"name\", \"fire\");\n"
                                        "  p.SetBlendType(1); p.SetPriority(3); p.UseLocalSpaceTransform();\n"
                                        "  p.ConfigureCreation(3, 1, 2, 10, 4, 0.5);\n"
                                        "  return p.GetActionId();\n"
                                        "}\n");
    program->SetObjectVariable("p", action);
    // GetActionId answers -1 while no emitter exists, so it also works as a check that
    // ConfigureCreation ran.
    EXPECT_EQ(-1, CallInt(program, "Early")) << "no emitter yet";
    const int32_t id = CallInt(program, "Make");
    EXPECT_EQ(action->id, id);
    EXPECT_TRUE(reported.empty());
    // The script's ConfigureCreation(3, 1, 2, 10, 4, 0.5) passes, in order, the movement function
    // (3, which is checked here to be particleMeteor), the creation function 1, creation type 2,
    // capacity 10, start batch 4 and step 0.5.
    EXPECT_EQ(particleMeteor, action->GetMovementFunc());
    EXPECT_EQ(1, action->GetCreateFunc());
    EXPECT_FLOAT_EQ(0.5f, action->GetCreationTimeDelta());
    EXPECT_DOUBLE_EQ(1.5, action->GetUserProperties().Get("speed").ToDouble());
    EXPECT_EQ(4, action->GetUserProperties().Get("n").ToInt());
    EXPECT_TRUE(action->GetUserProperties().Get("on").ToBool());
    EXPECT_EQ("fire", action->GetUserProperties().Get("name").ToString());
    EXPECT_EQ(1, action->GetBlendType());
    ASSERT_NE(nullptr, action->GetEmitter());
    EXPECT_EQ(3, action->GetEmitter()->GetRenderingLayer());
    EXPECT_TRUE(action->GetEmitter()->LocalSpaceTransform());

    // Scheduled and run: started, then dropped at its finish time.
    AddAndRun(id, 1.0);
    // Creation type 2 adds no particles automatically, so only the start batch of 4 is live.
    EXPECT_EQ(4u, action->GetEmitter()->GetParticleNum());
    // Started at 1.0 with a duration of 2, the action finishes at 3.0, so by 3.5 it has been
    // dropped.
    Run(3.5);
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
}

}  // namespace
