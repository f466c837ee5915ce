/*
 * Tests CActionParticles directly on an engine running on the null device. ConfigureCreation
 * builds an unattached emitter from the movement function, creation type, capacity and start
 * batch. The first Update hangs the emitter under a separator at the link's node, applies
 * blending, creates the start batch and sets the finish time. Ending a started action hands its
 * emitter to the scene so it can fade out. Saved state restores an equivalent action. The fixture
 * writes the material and texture files, makes its own scene root the engine's main root, seeds
 * the random source and sets the clock to kNow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleEffects.h"
#include "Game/akcie/ParticleTypes.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/nodes/Physics.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

// The clock time at which tests start their actions. Finish times and birth times are checked as
// offsets from it.
constexpr double kNow = 50;

// A state map as text, one "key=tag:value" per line.
std::string Dump(const prop_map& state) {
    // Each value carries its variant tag, so two states whose values read alike but have different
    // types still dump differently.
    std::string out;
    for (const auto& [key, value] : state)
        out += key + "=" + std::to_string(int(value.vt)) + ":" + value.ToString() + "\n";
    return out;
}

// An engine on the null device whose main root (the scene root without a
// game) is the test's own, and the clock at kNow.
class ParticlesActionTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // Materials and the texture that the emitter's "particles_spark.tga" material is built
        // from.
        Write("default0.mtl", "pass {\n}\n");
        Write("particle.mtl", "pass {\n}\n");
        Write("spark.tga", SolidTga(4, 4, 0xFFFFFFFFu));
        StartEngine();
        root = std::make_unique<CSceneNode>();
        ei.engine->root = root.get();
        // A fixed seed so that particle creation gives the same results on every run.
        gRandom.Seed(7);
        Frame(kNow);
    }
    void TearDown() override {
        // The engine lets go of the root before its children are deleted.
        ei.engine->root = nullptr;
        // Whatever the actions left in the scene.
        while (root->NumChildren() > 0) {
            CSceneNode* child = root->GetChild(0);
            child->BrakeLinkToParent();
            child->DeleteTree();
        }
        root.reset();
        gRandom.Seed(-1);
        MaterialFixture::TearDown();
        // The engine and the device are gone; fixtures that follow start bare.
        ei.pd3dDevice = nullptr;
        ei.mats = nullptr;
    }
    // Sets the clock and resets the world matrix and render counters, as a new frame would.
    static void Frame(double t) {
        ei.SetTimeBack(t);
        ei.world = identityMatrix;
        ei.renderObjNum = 0;
        ei.renderTransparentObjNum = 0;
    }
    static std::unique_ptr<CDVLink> Place(float x, float y, float z) {
        return std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(x, y, z), D3DXQUATERNION(0, 0, 0, 1));
    }
    // A meteor emitter (no parameters, fixed lives) of the given capacity.
    static std::unique_ptr<CActionParticles> Meteor(int32_t creationType, int32_t max, int32_t start,
                                                    float delta = 0.1f, double duration = 2) {
        // The link sits at (1, 2, 3); the first update fixes the emitter there.
        auto action = std::make_unique<CActionParticles>(Place(1, 2, 3), duration, "spark.tga");
        action->ConfigureCreation(particleMeteor, 0, creationType, max, start, delta);
        return action;
    }
    // Sets the first-update flag as the timeline would for an action's first frame, then clears it
    // so that later Update calls run as ordinary frames.
    static void Start(CActionParticles& action, double t) {
        action.firstUpdate = true;
        action.Update(t);
        action.firstUpdate = false;
    }

    std::unique_ptr<CSceneNode> root;
    LogCapture log;
};

TEST_F(ParticlesActionTest, ConfigureCreationBuildsTheEmitter) {
    struct Case {
        int32_t creationType;
        float delta;
        CParticleNode::AutoParticleType type;
        float value;
    };
    // Creation type 0 replaces dead particles, 1 adds them at a regular step and 2 adds none. Type
    // 7 is none of these, so it gets noAutoAdd and leaves the auto-add value at 0.
    const Case cases[] = {
        {0, 0.25f, CParticleNode::replaceDead, 0.25f}, {1, 0.25f, CParticleNode::regularAdd, 0.25f},
        {1, 0.0f, CParticleNode::regularAdd, 0.01f},  // replaced by the engine
        {2, 0.25f, CParticleNode::noAutoAdd, 0.25f},   {7, 0.25f, CParticleNode::noAutoAdd, 0.0f},  // not configured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creationType);
        CActionParticles action(Place(0, 0, 0), 1, "spark.tga");
        action.SetPriority(5);
        action.UseLocalSpaceTransform();
        // The creation function 3 is the value that GetCreateFunc must give back.
        action.ConfigureCreation(particleMeteor, 3, c.creationType, 40, 0, c.delta);
        CParticleNode* node = action.GetEmitter();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.type, node->GetAutoAddType());
        EXPECT_FLOAT_EQ(c.value, node->GetAutoAddValue());
        EXPECT_EQ(40u, node->GetMaxParticles());
        EXPECT_EQ(5, node->GetRenderingLayer());
        EXPECT_TRUE(node->LocalSpaceTransform());
        EXPECT_EQ(nullptr, node->parent) << "not in the scene before the first update";
        ASSERT_NE(0u, node->GetMaterialID());
        // The emitter's material is named from the texture with the "particles_" prefix.
        EXPECT_EQ("particles_spark.tga", ei.mats->Get(node->GetMaterialID())->GetName());
        EXPECT_EQ(action.id, action.GetActionId());
        EXPECT_EQ(3, action.GetCreateFunc());
    }
}

TEST_F(ParticlesActionTest, RefusedConfigurationsLeaveNoEmitterOrNoPool) {
    // Unknown movement functions build no emitter and log the number. GetActionId then logs its
    // own warning and answers -1.
    for (int32_t type : {12, -1}) {
        CActionParticles action(Place(0, 0, 0), 1, "spark.tga");
        action.ConfigureCreation(type, 0, 2, 10, 0, 0.1f);
        EXPECT_EQ(nullptr, action.GetEmitter());
        EXPECT_NE(std::string::npos,
                  log.Text().find("Unknown movementFunction with number " + std::to_string(type) + "."));
        EXPECT_EQ(-1, action.GetActionId());
        EXPECT_NE(std::string::npos, log.Text().find("sa zrejme nezavolala funkcia ConfigureCreation!"));
    }
    // Haste on a link that is no character bone builds nothing.
    CActionParticles haste(Place(0, 0, 0), 1, "spark.tga");
    haste.ConfigureCreation(particleHaste, 0, 2, 10, 0, 0.1f);
    EXPECT_EQ(nullptr, haste.GetEmitter());
    EXPECT_EQ(-1, haste.GetActionId());
    // Snow is built from the user properties.
    CActionParticles snow(Place(0, 0, 0), 1, "spark.tga");
    snow.ConfigureCreation(particleSnow, 0, 2, 10, 0, 0.1f);
    EXPECT_NE(nullptr, snow.GetEmitter());

    // Both a negative capacity and 65535 still build an emitter, but one with capacity 0.
    for (int32_t capacity : {-5, 65535}) {
        auto action = Meteor(2, capacity, 0);
        ASSERT_NE(nullptr, action->GetEmitter());
        EXPECT_EQ(0u, action->GetEmitter()->GetMaxParticles()) << capacity;
    }
}

TEST_F(ParticlesActionTest, FirstUpdateHangsTheEmitterWithItsBatchAndBlending) {
    struct Case {
        int32_t start;
        int32_t blend;
        uint32_t live;
        D3DBLENDOP op;
        D3DBLEND src, dest;
    };
    // Start batch 5 gives 5 live particles, -1 fills the capacity of 20, and -3 and 0 give none.
    // Blend 0 is alpha blending, 1 additive and 2 subtractive; blend 9 falls back to the alpha
    // blending of 0.
    const Case cases[] = {
        {5, 0, 5, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {-1, 1, 20, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
        {-3, 2, 0, D3DBLENDOP_SUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE},
        {0, 9, 0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto action = Meteor(2, 20, c.start, 0.1f, 2);
        action->SetBlendType(c.blend);
        CParticleNode* node = action->GetEmitter();
        Start(*action, kNow);
        ASSERT_NE(nullptr, action->GetSeparator());
        EXPECT_EQ(action->GetSeparator(), node->parent);
        EXPECT_EQ(root.get(), action->GetSeparator()->parent);
        EXPECT_EQ(c.live, node->GetParticleNum());
        EXPECT_EQ(c.op, node->blendOp);
        EXPECT_EQ(c.src, node->srcBlend);
        EXPECT_EQ(c.dest, node->destBlend);
        EXPECT_TRUE(action->hasFinish);
        // Duration 2 counts from the first update at kNow.
        EXPECT_DOUBLE_EQ(kNow + 2, action->finishTime);
        // The link's place, fixed at the first update.
        const D3DXVECTOR3 pos = node->GetPhysics()->GetStaticPos();
        EXPECT_EQ(D3DXVECTOR3(1, 2, 3), pos);
        action->SetBlendType(0);
        // A later ordinary update does not apply blending again.
        action->Update(kNow + 1);
        EXPECT_EQ(c.op, node->blendOp) << "blending is applied at the start only";
    }
}

// A batch of 3 at a step of 0.1 is born at kNow - 0.2, kNow - 0.1 and kNow, oldest first.
TEST_F(ParticlesActionTest, StartBatchIsSpreadBackInTime) {
    auto action = Meteor(2, 10, 3, 0.1f);
    Start(*action, kNow);
    auto& node = static_cast<CParticleNodeMeteor&>(*action->GetEmitter());
    std::vector<float> births;
    node.ForEachLive([&](CParticleMeteor& p) { births.push_back(p.birthTime); });
    ASSERT_EQ(3u, births.size());
    EXPECT_FLOAT_EQ(float(kNow - 0.2), births[0]);
    EXPECT_FLOAT_EQ(float(kNow - 0.1), births[1]);
    EXPECT_FLOAT_EQ(float(kNow), births[2]);

    // A step that is not a number puts the whole batch at now.
    auto odd = Meteor(2, 10, 2, std::numeric_limits<float>::quiet_NaN());
    Start(*odd, kNow);
    static_cast<CParticleNodeMeteor&>(*odd->GetEmitter()).ForEachLive([](CParticleMeteor& p) {
        EXPECT_FLOAT_EQ(float(kNow), p.birthTime);
    });
}

TEST_F(ParticlesActionTest, FollowsTheLinksNodeAndRunsWithoutEndWhenDurationIsZero) {
    auto* holder = new CSceneNode;
    root->AddChild(holder);
    // A scene-node link puts the separator under that node rather than under the main root.
    // Duration 0 gives an action with no finish time.
    CActionParticles action(std::make_unique<CDVLinkSceneNode>(holder), 0, "spark.tga");
    action.ConfigureCreation(particleMeteor, 0, 2, 10, 0, 0.1f);
    Start(action, kNow);
    EXPECT_EQ(holder, action.GetSeparator()->parent);
    EXPECT_FALSE(action.hasFinish);
}

// Creation type 1 adds particles regularly. When the action is destroyed, that adding is turned
// off, the emitter moves to the root to be deleted once empty, and the separator is deleted.
TEST_F(ParticlesActionTest, EndingHandsTheEmitterToTheSceneToFadeOut) {
    auto action = Meteor(1, 20, 4, 0.1f);
    Start(*action, kNow);
    CSceneNodeHandle emitter = action->GetEmitter()->GetHandle();
    CSceneNodeHandle separator = action->GetSeparator()->GetHandle();
    action.reset();
    // Handles turn false once their node is deleted.
    ASSERT_TRUE(emitter);
    EXPECT_FALSE(separator);
    auto* node = static_cast<CParticleNode*>(emitter.Get());
    EXPECT_EQ(root.get(), node->parent);
    EXPECT_EQ(CParticleNode::noAutoAdd, node->GetAutoAddType());
    EXPECT_TRUE(node->IsDeletedOnEmpty());
    EXPECT_EQ(4u, node->GetParticleNum()) << "the last particles live on";
    EXPECT_EQ(1u, root->NumChildren());
}

TEST_F(ParticlesActionTest, EndsCleanlyWithoutEmitterOrSeparator) {
    // Never built: the first update ends the action at once.
    CActionParticles never(Place(0, 0, 0), 5, "spark.tga");
    Start(never, kNow);
    EXPECT_TRUE(never.hasFinish);
    EXPECT_DOUBLE_EQ(kNow, never.finishTime);
    EXPECT_EQ(0u, root->NumChildren());

    // Built but never started: the emitter goes with the action.
    CSceneNodeHandle unstarted;
    {
        auto action = Meteor(2, 10, 0);
        unstarted = action->GetEmitter()->GetHandle();
    }
    EXPECT_FALSE(unstarted);

    // The separator's parent deleted its tree: the emitter was left behind
    // by the separator and goes with the action.
    auto* holder = new CSceneNode;
    root->AddChild(holder);
    auto action = std::make_unique<CActionParticles>(std::make_unique<CDVLinkSceneNode>(holder), 2, "spark.tga");
    action->ConfigureCreation(particleMeteor, 0, 2, 10, 3, 0.1f);
    Start(*action, kNow);
    CSceneNodeHandle emitter = action->GetEmitter()->GetHandle();
    holder->BrakeLinkToParent();
    holder->DeleteTree();
    // The separator went with its parent's tree, and the action sees that through GetSeparator.
    EXPECT_EQ(nullptr, action->GetSeparator());
    action.reset();
    EXPECT_FALSE(emitter);

    // The emitter itself freed under the action.
    auto freed = Meteor(2, 10, 0);
    Start(*freed, kNow);
    CSceneNode* node = freed->GetEmitter();
    node->BrakeLinkToParent();
    node->DeleteTree();
    // The action notices its emitter was deleted and does not touch it again on destruction.
    EXPECT_EQ(nullptr, freed->GetEmitter());
    freed.reset();
    EXPECT_EQ(0u, root->NumChildren());
}

// A second ConfigureCreation before the first update deletes the first emitter and builds a new
// one. After the start it changes nothing.
TEST_F(ParticlesActionTest, SecondConfigurationReplacesAnUnstartedEmitterOnly) {
    auto action = Meteor(2, 10, 0);
    CSceneNodeHandle first = action->GetEmitter()->GetHandle();
    action->ConfigureCreation(particleMeteorDebris, 0, 2, 12, 0, 0.1f);
    EXPECT_FALSE(first);
    ASSERT_NE(nullptr, action->GetEmitter());
    EXPECT_EQ(12u, action->GetEmitter()->GetMaxParticles());
    Start(*action, kNow);
    CParticleNode* running = action->GetEmitter();
    action->ConfigureCreation(particleMeteor, 0, 2, 30, 0, 0.1f);
    EXPECT_EQ(running, action->GetEmitter());
    EXPECT_EQ(12u, running->GetMaxParticles());
}

TEST_F(ParticlesActionTest, SavedStateRoundTrips) {
    // Registers the creator under "particles", the name that saved states are restored by.
    RegisterParticlesAction();
    const TActionFromState* create = FindActionCreator("particles");
    ASSERT_NE(nullptr, create);

    CActionParticles action(Place(1, 2, 3), 4, "spark.tga");
    action.SetPropFloat("speed", 1.5f);
    action.SetPropInt("count", 3);
    action.SetPropBool("on", true);
    action.SetPropString("gradient", "fire");
    action.SetPropFloat("speed", 2.0f);  // replaces
    action.SetBlendType(1);
    action.SetPriority(5);
    action.UseLocalSpaceTransform();
    action.ConfigureCreation(particleDust, 7, 1, 40, 30, 0.05f);
    Start(action, kNow);
    // Set after the start, this is still saved with the usr_ prefix and reaches the restored
    // emitter.
    action.SetPropFloat("late", 9.0f);  // saved, used by the restored emitter
    ASSERT_EQ(30u, action.GetEmitter()->GetParticleNum());

    prop_map saved;
    ASSERT_TRUE(action.SaveState(kNow + 1, saved));
    // The whole duration of 4 is saved, not the time left at kNow + 1.
    EXPECT_DOUBLE_EQ(4, saved.Get("duration").ToDouble()) << "the whole duration";
    EXPECT_EQ("spark.tga", saved.Get("texture").ToString());
    EXPECT_EQ(particleDust, saved.Get("mvFunc").ToInt());
    EXPECT_EQ(7, saved.Get("crFunc").ToInt());
    EXPECT_EQ(1, saved.Get("crType").ToInt());
    EXPECT_FLOAT_EQ(0.05f, float(saved.Get("crTimeD").ToDouble()));
    EXPECT_EQ(40, saved.Get("partsMax").ToInt());
    EXPECT_EQ(30, saved.Get("partsNum").ToInt());
    EXPECT_TRUE(saved.Get("localSpaceTransform").ToBool());
    EXPECT_EQ(1, saved.Get("blendType").ToInt());
    EXPECT_EQ(5, saved.Get("priority").ToInt());
    // User properties are saved under "usr_" plus their name; "speed" keeps its replacing value of
    // 2.0.
    EXPECT_DOUBLE_EQ(2.0, saved.Get("usr_speed").ToDouble());
    EXPECT_EQ("fire", saved.Get("usr_gradient").ToString());
    EXPECT_TRUE(saved.Has("usr_late"));
    EXPECT_TRUE(saved.Has("link-pos-x"));

    std::unique_ptr<CAction> restored = (*create)(saved);
    auto* copy = dynamic_cast<CActionParticles*>(restored.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(Dump(action.GetUserProperties()), Dump(copy->GetUserProperties()));
    ASSERT_NE(nullptr, copy->GetEmitter());
    EXPECT_EQ(1, copy->GetBlendType());
    EXPECT_EQ(5, copy->GetEmitter()->GetRenderingLayer());
    EXPECT_TRUE(copy->GetEmitter()->LocalSpaceTransform());
    auto& dust = static_cast<CParticleNodeDust&>(*copy->GetEmitter());
    // The dust creator takes the "speed" property multiplied by particlefx::inchesPerMetre, so 2.0
    // becomes 2.0 * inchesPerMetre.
    EXPECT_FLOAT_EQ(2.0f * particlefx::inchesPerMetre, dust.GetCreator()->speed);

    // The saved live count is the restored start batch; its end is counted afresh.
    Start(*copy, kNow + 10);
    // partsNum 30 becomes the restored start batch, and the finish is the saved duration 4 counted
    // from the new start: kNow + 10 + 4.
    EXPECT_EQ(30u, copy->GetEmitter()->GetParticleNum());
    EXPECT_DOUBLE_EQ(kNow + 14, copy->finishTime);

    prop_map again;
    ASSERT_TRUE(copy->SaveState(kNow + 10, again));
    // With 30 live again and the same settings, the restored action saves a state identical to the
    // first.
    EXPECT_EQ(Dump(saved), Dump(again));
}

TEST_F(ParticlesActionTest, ActionWithoutEmitterSavesAndRestores) {
    // Never configured: the state saves capacity 0, and the restored action builds no emitter and
    // saves the same state.
    CActionParticles action(Place(0, 0, 0), 3, "spark.tga");
    action.SetPropInt("n", 1);
    prop_map saved;
    ASSERT_TRUE(action.SaveState(kNow, saved));
    EXPECT_EQ(0, saved.Get("partsMax").ToInt());
    std::unique_ptr<CAction> restored = CActionParticles::CreateFromState(saved);
    prop_map again;
    ASSERT_TRUE(restored->SaveState(kNow, again));
    EXPECT_EQ(Dump(saved), Dump(again));
}

}  // namespace
