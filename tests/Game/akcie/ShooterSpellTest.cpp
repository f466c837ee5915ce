/*
 * Tests a shooter action, a spell action and a lava node against an engine on a null device, using
 * scene, animation and material files written into a temporary directory at set-up. A shooter
 * hangs its model on a link, then flies it toward a target. A spell stands its model at a
 * character, plays animations and fades material colours. Schedule rewinds the clock to kStart,
 * adds the action to the scenario timeline and runs its first update. Each later Step moves the
 * engine clock and updates the timeline, and tests check positions, states and whether the action
 * is still scheduled, by id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EffectRootDoubles.h"
#include "ActionFixture.h"
#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/LavaNode.h"
#include "Game/characters/Character.h"
#include "Game/core/ScenarSupport.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/DirLoader.h"
#include "libs/ombric/Errors.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/meshdata/MeshData.h"

namespace {

using akcietest::ActionTest;

// Time of an action's first update; every later Step lands on kStart plus a whole number of
// frames.
constexpr double kStart = 1.0;
// One frame of 0.25 s; the flight test sums each frame's move over this length.
constexpr double kFrame = 0.25;

// A node of the scene writer at a position.
scenefile::TNodeRecord NodeAt(uint32_t type, const std::string& name, const D3DXVECTOR3& pos,
                              std::vector<scenefile::TNodeRecord> children = {}) {
    // The children go into the record through scenefile::Node; only the position is set
    // afterwards, and the rotation stays as Node made it.
    scenefile::TNodeRecord node = scenefile::Node(type, name, std::move(children));
    node.transform.pos = pos;
    return node;
}

// A quad mesh of one material, in the xz plane, u and v from 0 to 1.
scenefile::TNodeRecord Quad(const std::string& name) {
    // The vertices span x and z from -10 to 10 at y = 0, with normals along -y.
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, name);
    std::vector<meshdata::TMeshVertex> verts(4);
    // Vertex 0 is filled field by field (its u and v left as constructed); the others take
    // position, normal, u and v at once.
    verts[0].pos = {-10, 0, -10};
    verts[1] = {{10, 0, -10}, {0, -1, 0}, 1, 0};
    verts[2] = {{10, 0, 10}, {0, -1, 0}, 1, 1};
    verts[3] = {{-10, 0, 10}, {0, -1, 0}, 0, 1};
    verts[0].normal = {0, -1, 0};
    // The triangles (0, 1, 2) and (0, 2, 3) together cover the square.
    node.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, 0, 0, 4}});
    return node;
}

// The scene files, animations and material scripts of the tests on an engine
// over the null device, a script host with both script classes, a bare game
// and a scenario.
class ShooterSpellTest : public ActionTest {
protected:
    // The base set-up runs first; every file is written before the loader scans the directory, and
    // the engine is built over that loader and a null device.
    void SetUp() override {
        ActionTest::SetUp();
        // A single node "arrow" under the scene root, which spin.ani animates.
        WriteScene("arrow.tnd", {{}, {}, {}, scenefile::Node(0, "scene", {NodeAt(0, "arrow", {0, 0, 0})})});
        // A root with two children: the shooter keeps such a root as its model, the spell refuses
        // it.
        WriteScene("pair.tnd",
                   {{}, {}, {}, scenefile::Node(0, "scene", {scenefile::Node(0, "a"), scenefile::Node(0, "b")})});
        scenefile::TMaterialRecord lavaMaterial;
        // The colour fades and the material lookup in SpellColorTest find the material by this
        // exact name; default0.mtl is written below.
        lavaMaterial.name = "lava (mtl=default0)";
        lavaMaterial.diffuse[0] = 0.5f;
        // Loaded within a spell, the mesh "infernoSpell_lava" becomes a CDVLavaNode; loaded alone
        // it stays a plain mesh.
        WriteScene("inferno.tnd",
                   {{lavaMaterial},
                    {},
                    {},
                    scenefile::Node(0, "scene", {scenefile::Node(0, "effect", {Quad("infernoSpell_lava")})})});
        // One child "ball", which both spell animations move.
        WriteScene("fireball.tnd", {{}, {}, {}, scenefile::Node(0, "scene", {scenefile::Node(0, "ball")})});
        // The tests read these frame counts as durations: 45 frames is 1.5 s, 15 is 0.5 s, 60 is 2
        // s.
        WriteAnimation("cast.ani", "ball", 45);
        WriteAnimation("burst.ani", "ball", 15);
        WriteAnimation("spin.ani", "arrow", 60);
        WriteFile(data / "default0.mtl", "pass {\n}\n");
        WriteFile(data / "configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        // The directory is added recursively, after all files above exist.
        loader.AddDirectory(data.path.string(), true);
        ei.dirLoader = &loader;
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(&loader, device);
        D3DXMatrixIdentity(&ei.world);
        // A root is made only when the engine did not make one.
        if (!engine->root) engine->root = new CSceneNode;
    }

    // The scene tree is deleted while the engine still exists, the device pointer is cleared
    // before the device is released, and the node loader is torn down last.
    void TearDown() override {
        ActionTest::TearDown();
        BindScriptClass(kClassAction3DShooter, nullptr, nullptr);
        BindScriptClass(kClassAction3DSpell, nullptr, nullptr);
        if (engine && engine->root) {
            engine->root->DeleteTree();
            engine->root = nullptr;
        }
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        ei.dirLoader = nullptr;
        CNodeLoader::DeleteThis();
    }

    void WriteScene(const std::string& name, const scenefile::TScene& scene) {
        // A fatal assertion in a helper only leaves the helper; the calling test goes on after a
        // failed write.
        ASSERT_TRUE(scenefile::WriteFile(data / name, scenefile::SceneFile(scene)));
    }

    // An animation of one node moving along x over the frames.
    void WriteAnimation(const std::string& name, const std::string& nodeName, uint32_t frames) {
        // Three sampled keys at x = 0, 1 and 2 with no rotation; the duration comes from the frame
        // count set here, not from the number of keys.
        auto* anim = new CAnimNode(nodeName);
        anim->SetNumFrames(frames);
        auto* keys = new CControler_RotPos_Sampled;
        for (int k = 0; k < 3; ++k) {
            TRotPosData key{nullRotation, D3DXVECTOR3(float(k), 0, 0)};
            keys->AddData(key);
        }
        anim->SetControler(keys);
        // A zero returned by SaveToFile counts as failure; the node tree is freed either way.
        ASSERT_NE(0u, anim->SaveToFile(data / name));
        anim->DeleteTree();
    }

    // One frame at t: the engine clock moves there (its frame time with it).
    void Step(double t) {
        // The engine clock moves first, so the timeline's update sees the new frame time.
        ei.SetTime(t);
        scenar.GetTimeline().Update(t);
    }
    void Schedule(CAction& action) {
        // The clock is rewound so the first Step lands at kStart whatever ran before; that Step
        // gives the action its first update (models attached, animations started).
        ei.SetTimeBack(kStart);
        scenar.AddAction(action.id, 0.0f);
        Step(kStart);
    }
    // By id, because an ended action is deleted and a pointer to it can no longer be used.
    bool Scheduled(int32_t id) { return scenar.GetTimeline().FindAction(id) != nullptr; }

    static std::unique_ptr<CDVLink> Place(const D3DXVECTOR3& pos) {
        // Callers release the pointer when the action should own the link, or pass .get() to keep
        // it.
        return std::make_unique<CDVLinkRotPos>(pos, nullRotation);
    }
    // The created action, still in the created-action list until scheduled.
    CAction3DShooter* Shooter(const D3DXVECTOR3& from, const std::string& file = "arrow.tnd") {
        return CreateAction3DShooter(Place(from).release(), file);
    }

    TempDir data;
    CDirLoader loader;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

// The node plays an animation (its transform comes from an animation container).
bool Playing(CSceneNode* node) {
    // A node with a plain transform has no animation container, so the cast yields null and the
    // node counts as not playing.
    auto* container = dynamic_cast<CAnimContainer*>(node->GetPhysics());
    return container && container->GetAssignedAnimation();
}

void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const std::string& what) {
    // Tolerance 1e-3 per component; the label says which check failed.
    EXPECT_NEAR(expected.x, actual.x, 1e-3f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-3f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-3f) << what;
}

// --- shooter ------------------------------------------------------------------

struct TFlightCase {
    const char* name;
    bool accelerated;
    // The test takes 40 world units per metre, as the launch speeds of 40 for 1 m/s and 400 for 10
    // m/s show.
    float durationOrSpeed;  // Fly: seconds; FlyAccelerated: metres per second
    float acceleration;     // metres per second squared
    float expectedSpeed;    // world units per second at launch
};

class ShooterFlight : public ShooterSpellTest, public ::testing::WithParamInterface<TFlightCase> {};

// From (10, 20, 0) along +x to (410, 20, 0), frames of 0.25 s: the distance
// flown after n frames is the sum of the speeds before each frame, computed
// here from the launch speed and acceleration; past the target the model
// rests exactly on it and the action keeps running.
TEST_P(ShooterFlight, FollowsItsPathAndStopsOnTheTarget) {
    const TFlightCase& c = GetParam();
    const D3DXVECTOR3 from(10, 20, 0), to(410, 20, 0);
    CAction3DShooter* shooter = Shooter(from);
    Schedule(*shooter);
    ASSERT_NE(nullptr, shooter->GetModel());
    ExpectVectorNear(from, shooter->GetModel()->GetPhysics()->GetStaticPos(), "hangs on its place");

    auto target = std::make_unique<CDVLinkRotPos>(to, nullRotation);
    if (c.accelerated)
        shooter->FlyAccelerated(target.release(), c.durationOrSpeed, c.acceleration, false);
    else
        shooter->Fly(target.release(), c.durationOrSpeed, false);
    // The state is checked right after launching, before any frame has run.
    ASSERT_EQ(CAction3DShooter::kFlying, shooter->GetFlightState());
    EXPECT_FLOAT_EQ(c.expectedSpeed, shooter->GetSpeed());
    // Launching moves the separator from its link to the engine root.
    EXPECT_EQ(engine->root, shooter->GetSeparator()->parent) << "flies in world space";

    // Acceleration in world units: "Accelerated" gives 2 x 40 = 80 per second squared, so frame n
    // moves (40 + 80 x 0.25 (n - 1)) x 0.25 = 10 + 5 (n - 1). After 11 frames that is 385, after
    // 12 it is 450, so the model arrives in frame 12.
    const float acceleration = c.accelerated ? c.acceleration * 40.0f : 0.0f;
    float expected = 0.0f;
    bool arrived = false;
    for (int n = 1; n <= 60 && !arrived; ++n) {
        // Frame n moves by the speed before it: v0 + a (n - 1) dt.
        expected += (c.expectedSpeed + acceleration * kFrame * (n - 1)) * kFrame;
        // Strictly past: with 200 per second each frame moves 50, so frame 8 reaches exactly 400
        // and still reports flying; frame 9 arrives.
        arrived = expected > 400.0f;
        Step(kStart + n * kFrame);
        // Once past, the model sits on the target, not beyond it.
        const D3DXVECTOR3 at = arrived ? to : from + D3DXVECTOR3(expected, 0, 0);
        ExpectVectorNear(at, shooter->GetModel()->GetPhysics()->GetStaticPos(), "frame " + std::to_string(n));
        EXPECT_EQ(arrived ? CAction3DShooter::kArrived : CAction3DShooter::kFlying, shooter->GetFlightState());
    }
    ASSERT_TRUE(arrived);
    // The last flag was false, so an arrived shooter rests and stays scheduled.
    Step(kStart + 70 * kFrame);
    EXPECT_TRUE(Scheduled(shooter->id)) << "rests at the target until it is ended";
    ExpectVectorNear(to, shooter->GetModel()->GetPhysics()->GetStaticPos(), "at rest");
}

INSTANTIATE_TEST_SUITE_P(Paths, ShooterFlight,
                         ::testing::Values(TFlightCase{"TwoSecondsOver400", false, 2.0f, 0.0f, 200.0f},
                                           TFlightCase{"Accelerated", true, 1.0f, 2.0f, 40.0f},
                                           TFlightCase{"OneMetrePerSecond", true, 1.0f, 0.0f, 40.0f},
                                           TFlightCase{"Braking", true, 10.0f, -4.0f, 400.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// 100 units in 1 s is 25 per frame: frame 4 reaches exactly 100 and stays, frame 5 would reach
// 125, and with the flag true the action ends there.
TEST_F(ShooterSpellTest, ShooterFinishingInTheTargetEndsWithoutTheLastMove) {
    CAction3DShooter* shooter = Shooter({0, 0, 0});
    const int32_t id = shooter->id;  // the action is deleted when it ends
    Schedule(*shooter);
    // A handle, because the model is freed with the action and a raw pointer would dangle.
    const CSceneNodeHandle model = shooter->GetModel()->GetHandle();
    shooter->Fly(Place({0, 100, 0}).release(), 1.0f, true);
    for (int n = 1; n <= 4; ++n) Step(kStart + n * kFrame);
    ExpectVectorNear({0, 100, 0}, model.Get()->GetPhysics()->GetStaticPos(), "on the target, not past it");
    EXPECT_TRUE(Scheduled(id));
    Step(kStart + 5 * kFrame);  // would pass the target
    EXPECT_FALSE(Scheduled(id));
    EXPECT_EQ(nullptr, model.Get()) << "the model went with the action";
    // The separator went too: the root is left with no children.
    EXPECT_EQ(0u, engine->root->NumChildren());
}

TEST_F(ShooterSpellTest, ShooterHangsOnTheLinkNodeAndLaunchesFromItsWorldPlace) {
    auto* holder = new CSceneNode;
    // The holder sits at (5, 6, 7), so the model's world place starts there.
    holder->GetPhysics()->SetStaticPos({5, 6, 7});
    engine->root->AddChild(holder);
    auto* shooter = CreateAction3DShooter(new CDVLinkSceneNode(holder), "arrow.tnd");
    Schedule(*shooter);
    CSceneNode* model = shooter->GetModel();
    ASSERT_NE(nullptr, shooter->GetSeparator());
    EXPECT_EQ(holder, shooter->GetSeparator()->parent);
    EXPECT_EQ(shooter->GetSeparator(), model->parent);
    // The scene is updated before launching; the launch then starts from (5, 6, 7).
    engine->UpdateScene(nullptr, false);

    shooter->Fly(Place({5, 6, 107}).release(), 1.0f, false);
    EXPECT_EQ(model, shooter->GetModel()) << "the same node flies";
    EXPECT_EQ(engine->root, shooter->GetSeparator()->parent);
    EXPECT_EQ(0u, holder->NumChildren());
    ExpectVectorNear({5, 6, 7}, shooter->GetStartPosition(), "start");
    ExpectVectorNear({5, 6, 7}, model->GetPhysics()->GetStaticPos(), "world place kept");
    // From (5, 6, 7) to (5, 6, 107): direction +z over a distance of 100.
    ExpectVectorNear({0, 0, 1}, shooter->GetDirection(), "direction");
    EXPECT_FLOAT_EQ(100.0f, shooter->GetDistance());
}

TEST_F(ShooterSpellTest, ShooterLaunchedBeforeItsFirstUpdateStartsAtTheLink) {
    CAction3DShooter* shooter = Shooter({1, 2, 3});
    // Flying before its first update, the shooter starts at the link's place.
    shooter->Fly(Place({1, 2, 43}).release(), 2.0f, false);
    EXPECT_EQ(CAction3DShooter::kFlying, shooter->GetFlightState());
    ExpectVectorNear({1, 2, 3}, shooter->GetStartPosition(), "the link's place");
    CSceneNode* separator = shooter->GetSeparator();
    Schedule(*shooter);
    // The first update leaves the launched separator under the root with just the model.
    EXPECT_EQ(separator, shooter->GetSeparator()) << "not attached again";
    EXPECT_EQ(engine->root, separator->parent);
    EXPECT_EQ(1u, separator->NumChildren());
}

TEST_F(ShooterSpellTest, ShooterRefusesFlightsWithoutDistanceOrDuration) {
    CAction3DShooter* shooter = Shooter({1, 2, 3});
    Schedule(*shooter);
    auto samePlace = Place({1, 2, 3});
    // A target on the start point gives zero distance and is refused, as is a zero duration below;
    // .get() keeps each target with its unique_ptr.
    shooter->Fly(samePlace.get(), 1.0f, true);
    shooter->FlyAccelerated(samePlace.get(), 1.0f, 0.0f, true);
    shooter->Fly(Place({1, 2, 50}).get(), 0.0f, true);
    EXPECT_EQ(CAction3DShooter::kAttached, shooter->GetFlightState());
    EXPECT_EQ(nullptr, samePlace->GetOwner()) << "a refused target stays the caller's";
    samePlace->SetOwner(this);
    // The refused calls leave the shooter attached and still scheduled; its speed stays a finite
    // number.
    Step(kStart + kFrame);
    EXPECT_TRUE(Scheduled(shooter->id));
    EXPECT_TRUE(std::isfinite(shooter->GetSpeed()));
}

TEST_F(ShooterSpellTest, ShooterWithoutAModelEndsInItsFirstUpdate) {
    // A scene file that does not exist gives no model.
    CAction3DShooter* missing = Shooter({0, 0, 0}, "missing.tnd");
    EXPECT_EQ(nullptr, missing->GetModel());
    const int32_t missingId = missing->id;
    // The first update, inside Schedule, ends the action with no model.
    Schedule(*missing);
    EXPECT_FALSE(Scheduled(missingId));
    // A root of two children stays the model.
    CAction3DShooter* pair = Shooter({0, 0, 0}, "pair.tnd");
    ASSERT_NE(nullptr, pair->GetModel());
    EXPECT_EQ("scene", pair->GetModel()->GetName());
    EXPECT_EQ(2u, pair->GetModel()->NumChildren());
}

// The model is freed when the action goes, whether it still hangs under its
// separator or the separator went with the subtree it hung in.
TEST_F(ShooterSpellTest, ShooterFreesItsModelOnceWhereverItHangs) {
    // Each pass builds its own holder and shooter; the second deletes the holder while the shooter
    // still hangs in it.
    for (const bool deleteHolder : {false, true}) {
        SCOPED_TRACE(deleteHolder ? "holder deleted" : "still hanging");
        auto* holder = new CSceneNode;
        engine->root->AddChild(holder);
        auto* shooter = CreateAction3DShooter(new CDVLinkSceneNode(holder), "arrow.tnd");
        Schedule(*shooter);
        const CSceneNodeHandle model = shooter->GetModel()->GetHandle();
        const CSceneNodeHandle separator = shooter->GetSeparator()->GetHandle();
        if (deleteHolder) {
            // Deleting the holder takes the separator with it, but the model is only detached.
            holder->DeleteTree();
            EXPECT_EQ(nullptr, separator.Get());
            ASSERT_NE(nullptr, model.Get()) << "the separator let go of it";
            EXPECT_EQ(nullptr, model.Get()->parent);
        }
        const int32_t id = shooter->id;
        // FinishNow ends the action in the next update, which frees the model wherever it is.
        shooter->FinishNow();
        Step(kStart + kFrame);
        EXPECT_FALSE(Scheduled(id));
        EXPECT_EQ(nullptr, model.Get());
        EXPECT_EQ(nullptr, separator.Get());
        if (!deleteHolder) {
            // Without the holder deleted, ending the action took the separator off the holder.
            EXPECT_EQ(0u, holder->NumChildren());
            holder->DeleteTree();
        }
    }
}

TEST_F(ShooterSpellTest, ShooterPlaysAnAnimationOnItsModel) {
    CAction3DShooter* shooter = Shooter({0, 0, 0});
    Schedule(*shooter);
    // The returned value is the animation's length: 60 frames, 2 s.
    EXPECT_FLOAT_EQ(2.0f, shooter->SetObjectAnimation("spin.ani", 0.0f, true));
    EXPECT_TRUE(Playing(shooter->GetModel()));
    // A missing animation file returns 0.
    EXPECT_FLOAT_EQ(0.0f, shooter->SetObjectAnimation("missing.ani", 0.0f, true));
    // Launching gives the model a plain transform: the animation stops.
    shooter->Fly(Place({0, 0, 10}).release(), 1.0f, false);
    EXPECT_FALSE(Playing(shooter->GetModel()));
}

// Scripts hold the object; once the action is gone their calls fail as
// script errors.
TEST_F(ShooterSpellTest, ScriptsReachingAFreedActionGetAScriptError) {
    // The shooter and spell are bound to script variables before they are scheduled.
    CAction3DShooter* shooter = Shooter({0, 0, 0});
    auto* character = new CDVCharacter;
    CAction3DSpell* spell = CreateAction3DSpell(character, "fireball.tnd", "cast.ani", false, true);
    ombric::CProgram* program = Compile("fight.sc",
                                        "CAction3DShooter s;\nCAction3DSpell k;\n"
                                        "int Shooter() { s.FinishNow(); return s.GetActionId(); }\n"
                                        "int Spell() { k.FinishNow(); return k.GetActionId(); }\n");
    program->SetObjectVariable("s", shooter);
    program->SetObjectVariable("k", spell);
    // Before scheduling, the calls work: FinishNow only marks the action, and the id comes back.
    EXPECT_EQ(shooter->id, CallInt(program, "Shooter"));
    EXPECT_EQ(spell->id, CallInt(program, "Spell"));
    Schedule(*shooter);
    scenar.AddAction(spell->id, 0.0f);
    // Both actions were marked to finish, so one update removes them and leaves the timeline idle.
    Step(kStart + kFrame);
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
    // The script objects now stand for freed actions, and each call raises a script runtime error.
    EXPECT_THROW(CallInt(program, "Shooter"), ombric::CScriptRuntimeError);
    EXPECT_THROW(CallInt(program, "Spell"), ombric::CScriptRuntimeError);
    // This fixture owns no character, so the one made here is deleted by hand once the spell is
    // gone.
    delete character;
}

// --- spell --------------------------------------------------------------------

class SpellTest : public ShooterSpellTest {
protected:
    void SetUp() override {
        ShooterSpellTest::SetUp();
        // A character at (100, 200, 0) with heading 0.5; spells are placed at it.
        character = std::make_unique<CDVCharacter>();
        character->pos = {100, 200, 0};
        character->heading = 0.5f;
        // In the world state, spells hang under the engine root.
        game->state = kGameWorld;
    }
    void TearDown() override {
        // The base tear-down runs first, so the character outlives the actions' clean-up.
        ShooterSpellTest::TearDown();
        character.reset();
    }
    CAction3DSpell* Spell(const std::string& file, const std::string& anim, bool finishAfter, bool loop) {
        return CreateAction3DSpell(character.get(), file, anim, finishAfter, loop);
    }

    std::unique_ptr<CDVCharacter> character;
};

struct TSpellTiming {
    const char* name;
    bool finishAfter;
    bool loop;
    // The expected outcome: true when the spell gets an end time and leaves the timeline.
    bool ends;
};

class SpellTiming : public SpellTest, public ::testing::WithParamInterface<TSpellTiming> {};

// "cast.ani" has 45 frames: 1.5 s. A looping animation never ends the spell.
TEST_P(SpellTiming, EndsWithItsAnimationOnlyWhenAsked) {
    const TSpellTiming& c = GetParam();
    CAction3DSpell* spell = Spell("fireball.tnd", "cast.ani", c.finishAfter, c.loop);
    EXPECT_FLOAT_EQ(1.5f, spell->GetAnimationDuration());
    // The animation waits for the first update; Schedule runs that update.
    EXPECT_TRUE(spell->AnimationPending());
    Schedule(*spell);
    EXPECT_FALSE(spell->AnimationPending());
    EXPECT_TRUE(Playing(spell->GetModel()->GetChild(0))) << "started on the single child";
    // Only finishAfter without loop sets an end, at the start plus 1.5 s.
    EXPECT_EQ(c.ends, spell->hasFinish);
    if (c.ends) {
        EXPECT_DOUBLE_EQ(kStart + 1.5, spell->finishTime);
    }
    const int32_t id = spell->id;
    // At exactly the end time the spell is removed, when it has an end.
    Step(kStart + 1.5);
    EXPECT_EQ(!c.ends, Scheduled(id));
}

INSTANTIATE_TEST_SUITE_P(Flags, SpellTiming,
                         ::testing::Values(TSpellTiming{"FinishAfter", true, false, true},
                                           TSpellTiming{"Plain", false, false, false},
                                           TSpellTiming{"Looping", false, true, false},
                                           TSpellTiming{"LoopingBeatsFinishAfter", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpellTest, FurtherAnimationsStartInTheNextUpdateAndSetTheEnd) {
    // A looping spell has no end until a new animation sets one.
    CAction3DSpell* spell = Spell("fireball.tnd", "cast.ani", false, true);
    Schedule(*spell);
    Step(kStart + kFrame);
    // An effect linked to the model's root hangs after its own child.
    spell->GetModel()->AddChild(new CSceneNode);
    // The looping cast animation is removed by hand before the new one is set.
    spell->GetModel()->GetChild(0)->RemoveAnimations();
    spell->SetNewAnimation("burst.ani", true, false, 0.2f);
    // burst.ani has 15 frames: 0.5 s, known as soon as it is set.
    EXPECT_FLOAT_EQ(0.5f, spell->GetAnimationDuration());
    EXPECT_FALSE(spell->hasFinish) << "nothing before the next update";
    Step(kStart + 2 * kFrame);
    EXPECT_TRUE(spell->hasFinish);
    // The end counts from the update that started the animation: 1.0 + 0.5 + 0.5 = 2.0.
    EXPECT_DOUBLE_EQ(kStart + 2 * kFrame + 0.5, spell->finishTime);
    EXPECT_TRUE(Playing(spell->GetModel()->GetChild(0)));
    const int32_t id = spell->id;
    Step(kStart + 2 * kFrame + 0.5);
    EXPECT_FALSE(Scheduled(id));
}

TEST_F(SpellTest, StandsAtTheCharacterUnderTheRootOfTheGameState) {
    auto* arena = new CSceneNode;
    // In the fight state, spells hang under this arena node.
    game->fight = std::make_unique<akcietest::ArenaFight>(arena);
    struct TCase {
        int32_t state;
        CSceneNode* root;
    };
    // World hangs under the engine root, fight under the arena, and any other state, 8 here, under
    // nothing.
    for (const TCase& c : {TCase{kGameWorld, engine->root}, TCase{kGameFight, arena}, TCase{8, nullptr}}) {
        SCOPED_TRACE(c.state);
        game->state = c.state;
        CAction3DSpell* spell = Spell("fireball.tnd", "cast.ani", false, true);
        Schedule(*spell);
        ASSERT_NE(nullptr, spell->GetSeparator());
        EXPECT_EQ(c.root, spell->GetSeparator()->parent);
        CPhysics* physics = spell->GetModel()->GetPhysics();
        ExpectVectorNear({100, 200, 0}, physics->GetStaticPos(), "the character's place");
        D3DXQUATERNION expected;
        const D3DXVECTOR3 axis(0, 0, 1);
        // The expected rotation is the heading 0.5 about the z axis.
        D3DXQuaternionRotationAxis(&expected, &axis, 0.5f);
        const D3DXQUATERNION rot = physics->GetStaticRot();
        // q and -q are the same rotation, so the absolute dot product is compared with 1.
        EXPECT_NEAR(1.0f, std::fabs(D3DXQuaternionDot(&expected, &rot)), 1e-5f);
        const CSceneNodeHandle model = spell->GetModel()->GetHandle();
        spell->FinishNow();
        // Finishing frees the model and leaves both roots empty before the next case.
        Step(kStart + kFrame);
        EXPECT_EQ(nullptr, model.Get());
        EXPECT_EQ(0u, engine->root->NumChildren());
        EXPECT_EQ(0u, arena->NumChildren());
    }
    arena->DeleteTree();
}

TEST_F(SpellTest, SceneOfSeveralObjectsIsReportedAndEndsTheSpell) {
    CAction3DSpell* spell = Spell("pair.tnd", "cast.ani", true, false);
    // A scene of two objects gives no model.
    EXPECT_EQ(nullptr, spell->GetModel());
    const int32_t spellId = spell->id;
    Schedule(*spell);
    EXPECT_FALSE(Scheduled(spellId));
    // Nor does a spell whose character is gone stay.
    CAction3DSpell* orphan = Spell("fireball.tnd", "cast.ani", false, true);
    // The character is destroyed before the orphan's first update.
    character.reset();
    const int32_t orphanId = orphan->id;
    // Added directly, without rewinding the clock, so its first update is the Step below.
    scenar.AddAction(orphanId, 0.0f);
    Step(kStart + kFrame);
    EXPECT_FALSE(Scheduled(orphanId));
}

TEST_F(SpellTest, LavaNodeAndPlainBoneRootsLoadOnlyWithinASpell) {
    // The game's own kind of skeleton root.
    struct CGameRoot : CBoneRootNode {
        CSceneNode* CreateNew() override { return new CGameRoot; }
    };
    // This local bone-root loader has to be back in place after the spell has loaded its scene.
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new CGameRoot);
    CAction3DSpell* spell = Spell("inferno.tnd", "cast.ani", false, true);
    ASSERT_NE(nullptr, spell->GetModel());
    // The model is named after the scene file.
    EXPECT_EQ("inferno.tnd", spell->GetModel()->GetName());
    CSceneNode* lava = nullptr;
    spell->GetModel()->CollectNodesByName("infernoSpell_lava", &lava, 1, true);
    ASSERT_NE(nullptr, lava);
    auto* lavaNode = dynamic_cast<CDVLavaNode*>(lava);
    ASSERT_NE(nullptr, lavaNode);
    // The lava node made its vertex and index buffers while loading.
    EXPECT_TRUE(lavaNode->vb && lavaNode->ib) << "device resources made";
    EXPECT_NE(nullptr, dynamic_cast<CGameRoot*>(CNodeLoader::GetLoader(BONE_ROOT_NODE)))
        << "the game's bone roots are back";

    // The same scene outside a spell loads a plain mesh.
    CSceneNode* root = nullptr;
    CNodeLoader::LoadSceneFromFile(&root, "inferno.tnd");
    ASSERT_NE(nullptr, root);
    CSceneNode* plain = nullptr;
    root->CollectNodesByName("infernoSpell_lava", &plain, 1, true);
    EXPECT_EQ(nullptr, dynamic_cast<CDVLavaNode*>(plain));
    root->DeleteTree();
    // A plain bone-root loader goes back, so the local type does not outlive this test.
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new CBoneRootNode);
}

// --- lava node ------------------------------------------------------------------

// Each coordinate moves by 0.3 sqrt(3) x (2x - 1)(x - 1) of the fraction x
// of its wave: 2 u0 + 0.36 t and 2 v0 + 0.24 t.
TEST(LavaRipple, ShiftsCoordinatesByTheWobbleOfTheirWave) {
    // Zero at x = 0, 0.5 and 1.
    const auto wobble = [](double x) { return 0.3 * std::sqrt(3.0) * x * (2 * x - 1) * (x - 1); };
    struct TCase {
        float u0, v0;
        double t;
    };
    // For (0.3, 0.7) at t = 2.5: fu = 0.6 + 0.9 = 1.5, fraction 0.5, so u stays 0.3; fv = 1.4 +
    // 0.6 = 2.0, fraction 0, so v stays 0.7. For u0 = 1 at t = 0.25 / 0.36, fu = 2.25 with
    // fraction 0.25.
    for (const TCase& c : {TCase{0, 0, 0}, TCase{0.125f, 0.1f, 0}, TCase{0.3f, 0.7f, 2.5}, TCase{1, 1, 0.25 / 0.36},
                           TCase{-0.2f, 0.4f, 10}, TCase{0.5f, 0.25f, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.u0 << ", " << c.v0 << " at " << c.t);
        float u = 0, v = 0;
        CDVLavaNode::Ripple(c.u0, c.v0, c.t, u, v);
        // The fraction is the value minus its truncation; for (-0.2, 0.4) at t = 10, fu = -0.4 +
        // 3.6 = 3.2 gives 0.2.
        const double fu = 2 * c.u0 + 0.36 * c.t, fv = 2 * c.v0 + 0.24 * c.t;
        EXPECT_NEAR(c.u0 + wobble(fu - std::trunc(fu)), u, 1e-5);
        EXPECT_NEAR(c.v0 + wobble(fv - std::trunc(fv)), v, 1e-5);
    }
    float u = 1, v = 1;
    CDVLavaNode::Ripple(0, 0, 0, u, v);
    EXPECT_EQ(0.0f, u) << "a vertex at u0 = 0 keeps u = 0 at t = 0";
    EXPECT_EQ(0.0f, v);
    for (float x : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(0.0f, CDVLavaNode::Wobble(x), 1e-6f);
}

// The buffer it draws holds the rippled coordinates of the engine time.
TEST_F(SpellTest, LavaNodeWritesItsRippleIntoItsBuffer) {
    CAction3DSpell* spell = Spell("inferno.tnd", "cast.ani", false, true);
    CSceneNode* found = nullptr;
    spell->GetModel()->CollectNodesByName("infernoSpell_lava", &found, 1, true);
    auto* lava = dynamic_cast<CDVLavaNode*>(found);
    ASSERT_NE(nullptr, lava);
    // The engine time is 3.0 for the render below.
    ei.SetTimeBack(3.0);
    // Render writes the rippled coordinates into the vertex buffer.
    ASSERT_EQ(0, lava->Render(0));
    void* p = nullptr;
    // The buffer is locked read-only to compare it with verts, which still holds the unrippled u
    // and v.
    ASSERT_EQ(D3D_OK, lava->vb->Lock(0, 0, &p, D3DLOCK_READONLY));
    const auto* written = static_cast<const CDVLavaNode::TVertex*>(p);
    for (size_t i = 0; i < lava->verts.size(); ++i) {
        float u = 0, v = 0;
        CDVLavaNode::Ripple(lava->verts[i].u, lava->verts[i].v, 3.0, u, v);
        // Positions go into the buffer unchanged.
        EXPECT_EQ(lava->verts[i].pos, written[i].pos);
        EXPECT_FLOAT_EQ(u, written[i].u) << i;
        EXPECT_FLOAT_EQ(v, written[i].v) << i;
    }
    lava->vb->Unlock();
}

// --- colour animations ----------------------------------------------------------

class SpellColorTest : public SpellTest {
protected:
    void SetUp() override {
        SpellTest::SetUp();
        // The spell is scheduled, so its update runs the fades at each Step.
        spell = Spell("inferno.tnd", "cast.ani", false, true);
        Schedule(*spell);
        // The material is found by name; GetNoRef returns it without taking a reference.
        id = static_cast<uint32_t>(ei.mats->GetPositionByName("lava (mtl=default0)"));
        material = ei.mats->GetNoRef(id);
        ASSERT_NE(nullptr, material);
        // A known diffuse colour at the start of each test.
        Diffuse() = {0.5f, 1.0f, 1.0f, 1.0f};
    }
    D3DCOLORVALUE& Diffuse() { return material->GetD3DMaterial()->Diffuse; }

    CAction3DSpell* spell = nullptr;
    uint32_t id = 0;
    CMaterial* material = nullptr;
};

TEST_F(SpellColorTest, FadeReachesItsTargetInTheFrameAtOrAfterItsEnd) {
    // -1 leaves a channel alone: red stays, green and alpha go to 0 over 1 s.
    spell->AnimateMaterialColor("lava (mtl=default0)", -1, 0.0f, -1, 0.0f, 1.0f);
    for (int n = 1; n <= 3; ++n) {
        Step(kStart + n * kFrame);
        EXPECT_FLOAT_EQ(0.5f, Diffuse().r) << "red kept";
        // After n frames: 1 - 0.25 n, e.g. 0.5 after frame 2.
        EXPECT_NEAR(1.0f - n * kFrame, Diffuse().g, 1e-5);
        EXPECT_NEAR(1.0f - n * kFrame, Diffuse().a, 1e-5);
    }
    // The frame at or after the end sets the target exactly and drops the fade.
    Step(kStart + 1.1);
    EXPECT_EQ(0.0f, Diffuse().g);
    EXPECT_EQ(0.0f, Diffuse().a) << "exactly the target";
    EXPECT_TRUE(spell->GetColorAnims().empty());
}

TEST_F(SpellColorTest, FadesRunSideBySideAndAtOnce) {
    // Each fade's rate comes from the value when it starts: 0.5 to 1.0 in 1 s is +0.5 per second,
    // 0.5 to 0 in 2 s is -0.25 per second.
    spell->AnimateMaterialColor("lava (mtl=default0)", 1.0f, -1, -1, -1, 1.0f);  // +0.5 per second
    spell->AnimateMaterialColor("lava (mtl=default0)", 0.0f, -1, -1, -1, 2.0f);  // -0.25 per second
    Step(kStart + 0.5);
    // After 0.5 s: 0.5 + 0.25 - 0.125 = 0.625.
    EXPECT_NEAR(0.5f + 0.5f * 0.5f - 0.25f * 0.5f, Diffuse().r, 1e-5);
    // Zero duration sets blue at once and adds no fade; the list stays at two.
    spell->AnimateMaterialColor("lava (mtl=default0)", -1, -1, 0.25f, -1, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, Diffuse().b) << "at once";
    EXPECT_EQ(2u, spell->GetColorAnims().size());
    Step(kStart + 1.0);
    // The first one ends on its target, then the second one moves on from it.
    EXPECT_FLOAT_EQ(1.0f - 0.25f * 0.5f, Diffuse().r);
    Step(kStart + 2.0);
    EXPECT_FLOAT_EQ(0.0f, Diffuse().r);

    // By 2.0 both fades have ended; a name that finds no material adds none.
    spell->AnimateMaterialColor("no such material", 1, 1, 1, 1, 1.0f);
    EXPECT_TRUE(spell->GetColorAnims().empty());
}

// A fade holds a reference of the material: released by everybody else
// meanwhile, it is still there to write into, and goes with the fade's end.
TEST_F(SpellColorTest, FadeKeepsItsMaterialAlive) {
    // The fade takes one more reference of the material.
    const int32_t before = ei.mats->GetRefCount(id);
    spell->AnimateMaterialColor("lava (mtl=default0)", -1, -1, -1, 0.0f, 1.0f);
    EXPECT_EQ(before + 1, ei.mats->GetRefCount(id));
    // The material's other references are all released, so only the fade's is left.
    for (int32_t i = 0; i < before; ++i) {
        uint32_t other = id;
        ei.mats->Release(other);
    }
    Step(kStart + kFrame);
    // The material is still there, under the same id.
    ASSERT_EQ(material, ei.mats->GetNoRef(id));
    EXPECT_NEAR(0.75f, Diffuse().a, 1e-5);
    Step(kStart + 2.0);
    // Ending the fade gave up the last reference, and the material went.
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(id)) << "the fade's reference was the last";
}

}  // namespace
