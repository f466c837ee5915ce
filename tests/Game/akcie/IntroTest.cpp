// The intro sequences on generated scenes: played to their end on the null
// device, and skipped with an error when a file, a camera or a node is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Game/akcie/Intro.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/lights.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/MaterialTestSupport.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/IntroData.h"

namespace {

// Fixture for the intro sequences. SetUp writes empty-pass material scripts and the config list
// into the data folder, and seeds the global generator with 5 so the flame particles come out the
// same on every run. Each test writes its intro files and calls StartEngine itself, because a
// spoiled case must change the files before the engine loads them.
class IntroTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        Write("particle.mtl", "pass {\n}\n");
        // The torch intro's room is drawn with the world's materials.
        Write("diffuse.mtl", "pass {\n}\n");
        WriteMaterialConfigList(data.path);
        gRandom.Seed(5);
    }
    // The node loader is deleted before the base teardown runs, and the seed goes back to -1 so
    // later tests do not inherit this fixture's sequence.
    void TearDown() override {
        CNodeLoader::DeleteThis();
        gRandom.Seed(-1);
        MaterialFixture::TearDown();
    }

    // Both intros, each lasting a second, as the demo data has them.
    void WriteIntros() { introdata::WriteIntroData(data.path.string(), 1); }
    // A failed write stops only this helper, since gtest's fatal assertions return from the
    // function they sit in; the calling test carries on.
    void WriteScene(const std::string& file, const scenefile::TScene& scene) {
        ASSERT_TRUE(scenefile::WriteFile(data / file, scenefile::SceneFile(scene)));
    }
    // kIntro asks MakeRTAnimation for number 2, and every other kind asks for number 1.
    static std::unique_ptr<IGameRTAnimation> Make(ERTAnimationKind kind) {
        return MakeRTAnimation(kind == ERTAnimationKind::kIntro ? 2 : 1);
    }
    // Frames at step seconds from start until the intro ends (at most limit frames);
    // each frame runs check first. The number of frames played.
    int Play(IGameRTAnimation& intro, double start, double step, int limit,
             const std::function<void(double)>& check = nullptr) {
        int frames = 0;
        // Each pass sets the engine time, counts the frame, then updates. The frame whose Update
        // returns false is counted but not checked. With start 10, step 0.05 and the one-second
        // data, the torch test expects this count to land between 20 and 29.
        for (double t = start; frames < limit; t += step) {
            ei.SetTime(t);
            ++frames;
            if (!intro.Update()) return frames;
            if (check) check(t);
        }
        return frames;
    }

    LibraryLogCapture library;
    // Both captures live as long as the fixture. LogCapture points gLog at a temporary file and
    // puts the old log back when it is destroyed. Tests print both texts when a make fails and
    // search them for the expected errors.
    LogCapture log;
};

TEST(IntroColours, TheTorchTableRunsThroughItsKeysByteForByte) {
    const auto& table = TorchColourTable();
    struct TCase {
        size_t entry;
        uint32_t colour;
    };
    // Fixed entries are checked as stored: entries 9 and 10 hold the same value, and entry 255
    // equals entry 0.
    for (const TCase& c : {TCase{0, 0x4D000000u}, TCase{9, 0xFFFCD10Au}, TCase{10, 0xFFFCD10Au}, TCase{63, 0xFFFB8B08u},
                           TCase{101, 0xFFD60A0Au}, TCase{255, 0x4D000000u}})
        EXPECT_EQ(c.colour, table[c.entry]) << c.entry;
    // Speed 0.5 is entry 127: past the red key, on the way to the faint end.
    CParticleDynamicsFakla dynamics;
    CParticleFakla particle;
    particle.velocity = D3DXVECTOR3(0.3f, 0.4f, 0.0f);
    EXPECT_EQ(table[127], dynamics.Colour(particle));
    // The entry must lie strictly between its neighbours in both alpha and red, so Colour returns
    // a blended entry rather than a copy of a key.
    const uint32_t alpha = table[127] >> 24, red = table[127] >> 16 & 0xFF;
    EXPECT_TRUE(alpha > 0x4D && alpha < 0xFF) << alpha;
    EXPECT_TRUE(red > 0 && red < 0xD6) << red;
    // Speed 2 lies beyond the table's range yet still yields entry 255, so Colour clamps rather
    // than reading past the last entry.
    particle.velocity = D3DXVECTOR3(2, 0, 0);
    EXPECT_EQ(table[255], dynamics.Colour(particle));
}

TEST(IntroCameras, EachSequenceShowsItsCameraByPhase) {
    struct TCase {
        double at;
        int slot;
    };
    // The torch sequence takes a phase from 0 to 1. Slot 0 runs to just below 0.38, and slot 4
    // runs from 0.744 to the end.
    for (const TCase& c :
         {TCase{0.0, 0}, TCase{0.379, 0}, TCase{0.38, 1}, TCase{0.5, 2}, TCase{0.7, 3}, TCase{0.744, 4}, TCase{1.0, 4}})
        EXPECT_EQ(c.slot, CIntroAnimation::CameraSlot(c.at)) << c.at;
    // The second sequence takes seconds rather than a phase, from slot 1 at 0 to slot 18 from 59
    // on. The playing test multiplies its phase by 68 to get these seconds.
    for (const TCase& c : {TCase{0.0, 1}, TCase{4.9, 2}, TCase{10.5, 3}, TCase{28.4, 12}, TCase{58.9, 17},
                           TCase{59.0, 18}, TCase{68.0, 18}})
        EXPECT_EQ(c.slot, CIntroAnimation0::CameraSlot(c.at)) << c.at;
}

TEST(IntroParticles, ANewFlameDrawsFiveNumbersInOrder) {
    gRandom.Seed(21);
    // A second generator with the same seed replays the draws the creator takes from gRandom, so
    // the expected values can be rebuilt in the same order.
    CSubtractiveRandom copy(21);
    CParticleCreatorFakla creator;
    CParticleFakla first, second;
    creator.Create(first, nullptr, 2.5f);
    creator.Create(second, nullptr, 3.0f);
    // Sequence numbers count up per creator, starting from 0.
    EXPECT_EQ(0, first.sequence);
    EXPECT_EQ(1, second.sequence);
    EXPECT_FLOAT_EQ(2.5f, first.birthTime);
    float r[5];
    for (float& value : r) value = float(copy.RandFloat());
    // Draw 1 gives x and draw 0 gives y, each mapped from [0, 1) to [-1, 1); draw 2 gives the z
    // part. Draw 3 sets a speed between 0.006 and 0.1, which is then scaled by the normalised z.
    D3DXVECTOR3 direction(2 * r[1] - 1, 2 * r[0] - 1, r[2]);
    D3DXVec3Normalize(&direction, &direction);
    const float speed = (r[3] * 0.094f + 0.006f) * direction.z;
    EXPECT_NEAR(direction.x * speed, first.velocity.x, 1e-6);
    EXPECT_NEAR(direction.y * speed, first.velocity.y, 1e-6);
    EXPECT_NEAR(direction.z * speed, first.velocity.z, 1e-6);
    // Draw 4 sets the drag between 0.0003 and 0.03.
    EXPECT_FLOAT_EQ(r[4] * 0.0297f + 0.0003f, first.drag);
    EXPECT_FLOAT_EQ(0.1f, first.simulated.z);
    // This test seeds gRandom itself, outside the fixture, so it puts -1 back here.
    gRandom.Seed(-1);
}

// The torch intro from its first frame to its end: cameras by phase, the
// dagger swapped twice, the flame burning, and the scene gone at the end.
TEST_F(IntroTest, TheTorchIntroPlaysToItsEnd) {
    WriteIntros();
    StartEngine();
    const int before = engine->GetActualSceneID();
    std::unique_ptr<IGameRTAnimation> made = Make(ERTAnimationKind::kIntro);
    ASSERT_NE(nullptr, made) << library.Text() << log.Text();
    auto& intro = dynamic_cast<CIntroAnimation&>(*made);
    // Making the intro must leave the engine on the scene it had, and every played frame checks
    // the same.
    EXPECT_EQ(before, engine->GetActualSceneID()) << "Init leaves the scene it found";
    EXPECT_FALSE(intro.GetDagger(1)->Enabled());
    ASSERT_NE(nullptr, intro.GetTorchParticles());
    // All 512 torch particles exist before the first Update.
    EXPECT_EQ(512u, intro.GetTorchParticles()->GetParticleNum()) << "filled at once";
    for (CCamera* camera : intro.GetCameras()) {
        ASSERT_NE(nullptr, camera);
        EXPECT_FLOAT_EQ(CIntroAnimation::kHFov, camera->GetHFov());
        EXPECT_FLOAT_EQ(CIntroAnimation::kVFov, camera->GetVFov());
    }

    bool sawMiddle = false;
    // Each frame's camera must be the one CameraSlot picks for the phase. Between phases 0.48 and
    // 0.57 that is camera 2, with dagger 1 shown and dagger 0 hidden. Past 0.6, dagger 0 is shown
    // and dagger 1 hidden again.
    const int frames = Play(intro, 10.0, 0.05, 100, [&](double) {
        const double phase = intro.Phase();
        EXPECT_EQ(before, engine->GetActualSceneID());
        EXPECT_EQ(intro.GetCameras()[size_t(CIntroAnimation::CameraSlot(phase))], intro.GetCamera());
        if (phase > 0.48 && phase < 0.57) {
            sawMiddle = true;
            EXPECT_EQ(intro.GetCameras()[2], intro.GetCamera());
            EXPECT_TRUE(intro.GetDagger(1)->Enabled());
            EXPECT_FALSE(intro.GetDagger(0)->Enabled());
        }
        if (phase > 0.6) {
            EXPECT_FALSE(intro.GetDagger(1)->Enabled());
            EXPECT_TRUE(intro.GetDagger(0)->Enabled());
        }
    });
    EXPECT_TRUE(sawMiddle);
    // One second at 0.05 s a step needs at least 20 frames; 30 or more would mean the end came
    // late.
    EXPECT_GE(frames, 20);
    EXPECT_LT(frames, 30) << "a second of animation";
    EXPECT_GT(intro.GetTorchParticles()->GetParticleNum(), 0u);
    EXPECT_FALSE(intro.Update()) << "it stays over";

    // End puts the scene back, drops the root and clears the engine's camera pointer.
    intro.End();
    EXPECT_EQ(before, engine->GetActualSceneID());
    EXPECT_EQ(nullptr, intro.GetRoot());
    EXPECT_EQ(nullptr, ei.camera);
    // Destroying the sequence after End must not end it again.
    made.reset();  // ends nothing twice
}

TEST_F(IntroTest, TheSecondIntroPlaysToItsEndAndPutsItsLightOut) {
    WriteIntros();
    StartEngine();
    std::unique_ptr<IGameRTAnimation> made = Make(ERTAnimationKind::kIntro0);
    ASSERT_NE(nullptr, made) << library.Text() << log.Text();
    auto& intro = dynamic_cast<CIntroAnimation0&>(*made);
    // Camera 1 of the second sequence gets a near plane of 5.
    EXPECT_FLOAT_EQ(5.0f, intro.GetCameras()[1]->GetNearPlane());
    // Steps of 0.1 s start from time 3; with the one-second data the sequence ends within 10 to 14
    // frames.
    const int frames = Play(intro, 3.0, 0.1, 50, [&](double) {
        EXPECT_EQ(intro.GetCameras()[size_t(CIntroAnimation0::CameraSlot(intro.Phase() * 68))], intro.GetCamera());
    });
    EXPECT_GE(frames, 10);
    EXPECT_LT(frames, 15);
    const C3DScene* own = engine->GetScene(intro.GetOwnScene());
    ASSERT_NE(nullptr, own);
    // Once played, the light named "light" holds range 0 with x at -10000.
    CLight* light = own->lights->GetNoRef(uint32_t(own->lights->GetPositionByName("light")));
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(0.0f, light->GetLightData()->Range);
    EXPECT_EQ(-10000.0f, light->GetLightData()->Position.x);
    made.reset();
    // Destroying the sequence leaves scene 0 as the engine's active scene.
    EXPECT_EQ(0, engine->GetActualSceneID());
}

// What the sequence needs and cannot find skips it with an error naming it.
TEST_F(IntroTest, AMissingPieceSkipsTheIntroWithAnError) {
    struct TCase {
        const char* name;
        ERTAnimationKind kind;
        std::function<void()> spoil;
        std::string error;
    };
    // Takes the scene by value, so the demo data stays whole. It drops every camera with that
    // name, but only the root's direct children with that name.
    const auto without = [](scenefile::TScene scene, const std::string& name) {
        std::erase_if(scene.cameras, [&](const auto& camera) { return camera.name == name; });
        std::erase_if(scene.root.children, [&](const auto& node) { return node.name == name; });
        return scene;
    };
    const std::vector<TCase> cases = {
        {"scene", ERTAnimationKind::kIntro, [&] { std::filesystem::remove(data / "intro2/intro.tnd"); },
         "scene file intro.tnd was not found"},
        {"animation", ERTAnimationKind::kIntro, [&] { std::filesystem::remove(data / "intro2/intro.ani"); },
         "animation file intro.ani was not found"},
        {"second animation", ERTAnimationKind::kIntro0,
         [&] { std::filesystem::remove(data / "intro1/intro_new_new2.ANI"); },
         "animation file intro_new_new2.ANI was not found"},
        {"camera", ERTAnimationKind::kIntro,
         [&] { WriteScene("intro2/intro.tnd", without(introdata::TorchScene(), "Camera03")); },
         "camera Camera03 is missing"},
        {"camera slot", ERTAnimationKind::kIntro0,
         [&] { WriteScene("intro1/intro_new2.TND", without(introdata::SecondScene(), "Camera07")); },
         "camera Camera07 is missing"},
        {"dagger", ERTAnimationKind::kIntro,
         [&] { WriteScene("intro2/intro.tnd", without(introdata::TorchScene(), "vila_dyka3d")); },
         "node vila_dyka3d is missing"},
        {"animated node", ERTAnimationKind::kIntro0,
         [&] { WriteScene("intro1/intro_new2.TND", without(introdata::SecondScene(), "animacie")); },
         "node animacie is missing"},
    };
    // Every case rewrites both intros, which undoes the previous case's spoil, then spoils one
    // file before the engine starts.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIntros();
        c.spoil();
        StartEngine();
        // Clearing the library capture keeps its text to this case; the game log is searched as a
        // whole.
        library.Clear();
        EXPECT_EQ(nullptr, Make(c.kind));
        const std::string logged = library.Text() + log.Text();
        EXPECT_NE(std::string::npos, logged.find(c.error)) << logged;
        EXPECT_NE(std::string::npos, logged.find("is skipped")) << logged;
        // A skipped intro leaves scene 0 active.
        EXPECT_EQ(0, engine->GetActualSceneID());
        // The engine, the node loader and the directory loader are rebuilt for each case, so each
        // case loads its own files.
        engine.reset();
        CNodeLoader::DeleteThis();
        loader = std::make_unique<CDirLoader>();
    }
}

}  // namespace
