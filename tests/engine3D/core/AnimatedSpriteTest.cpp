/*
 * Tests CAnimatedSprite drawing on a recording null device. The cases cover which frame of a 4 x 4
 * flip book each draw shows over time, the texture coordinates, screen rectangle and sampler state
 * of a 2D draw, cross-fade weights, a camera-facing 3D quad, and material references across
 * copies. Each draw sets the engine clock with ei.SetTimeBack, renders once between BeginScene and
 * EndScene, and reads the recorded draws back from Control().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/DrawFunctions.h"

namespace {

// The cross-fade vertex as the tests read it: a pretransformed position, then s0/t0 for the
// current frame and s1/t1 for the next.
struct Vertex2 {
    float x, y, z, rhw, s0, t0, s1, t1;
};

class AnimatedSpriteTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // The materials for both draw styles and the 256 x 256 texture are on disk before
        // StartEngine.
        Write("default0.mtl", "pass {\n}\n");
        Write("spriteSimple.mtl", "pass {\n  TEX = 0 0\n}\n");
        Write("spriteXFade.mtl", "pass {\n  TEX = 0 0\n  TEX = 1 0\n}\n");
        Write("flames.tga", SolidTga(256, 256, 0xFFFF8000));
        StartEngine();
        // Each test starts with the engine clock at 0.
        ei.SetTimeBack(0);
    }
    // A 256 x 256 flip book of 64 x 64 frames, four to a row.
    void Prepare(CAnimatedSprite& s, uint32_t first, uint32_t last, float speed, CAnimatedSprite::loopStyle loop,
                 CAnimatedSprite::drawStyle draw) {
        s.SetTexture("flames.tga");
        // A 64-pixel step on a 256-pixel texture gives 256 / 64 = 4 frames a row, as
        // FrameGridAndScreenRectangle checks.
        s.SetFrameSize(64, 64, 64, 64);
        s.SetLoop(first, last, speed, loop, draw);
    }
    // The draws of one Render2D at the engine time t.
    std::vector<dv::d3d::DrawRecord> DrawAt(CAnimatedSprite& s, double t, float x = 100, float y = 100,
                                            float scale = 1) {
        ei.SetTimeBack(t);
        // Clearing first leaves only this Render2D's draws in the record.
        Control()->ClearDraws();
        device->BeginScene();
        s.Render2D(x, y, scale);
        device->EndScene();
        return Control()->Draws();
    }
    // The frame drawn, from the top left texture corner (vertex 3 of the strip).
    int FrameAt(CAnimatedSprite& s, double t) {
        auto draws = DrawAt(s, t);
        // -1 marks zero or several draws, so a wrong draw count shows up in the compared sequence.
        if (draws.size() != 1) return -1;
        const auto& v = draws[0].Vertex<TVertexPosrhwTex>(3);
        // Frames are 0.25 of the texture apart, and + 0.5 rounds: u = 0.25 and v = 0.25 give
        // column 1 + 4 × row 1 = frame 5.
        return int(v.u / 0.25f + 0.5f) + 4 * int(v.v / 0.25f + 0.5f);
    }
};

}  // namespace

TEST_F(AnimatedSpriteTest, FrameSequencesAtGivenTimes) {
    struct Case {
        const char* what;
        uint32_t first, last;
        float speed;
        CAnimatedSprite::loopStyle loop;
        std::vector<double> times;
        std::vector<int> frames;
    };
    // At 2 frames a second, repeat gives t = 0.4 → 0.8 → frame 0 and t = 2.0 → 4 → frame 0.
    // Ping-pong does not repeat its ends, so a cycle is six steps and t = 3 is frame 0 again. A
    // range whose last frame is before its first stays on the first.
    const Case cases[] = {
        {"repeat", 0, 3, 2, CAnimatedSprite::repeat, {0, 0.4, 0.5, 1.0, 1.5, 2.0, 2.6}, {0, 0, 1, 2, 3, 0, 1}},
        {"ping-pong", 0, 3, 2, CAnimatedSprite::pingPong, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}, {0, 1, 2, 3, 2, 1, 0, 1}},
        {"second row", 5, 6, 1, CAnimatedSprite::repeat, {0, 1, 2}, {5, 6, 5}},
        {"one-frame ping-pong", 7, 7, 10, CAnimatedSprite::pingPong, {0, 0.35, 12}, {7, 7, 7}},
        {"empty range", 3, 2, 10, CAnimatedSprite::repeat, {0, 5.5}, {3, 3}},
    };
    for (const Case& c : cases) {
        CAnimatedSprite s;
        // Each case starts from a fresh sprite with the clock back at 0.
        ei.SetTimeBack(0);
        Prepare(s, c.first, c.last, c.speed, c.loop, CAnimatedSprite::singleFrame);
        std::vector<int> frames;
        for (double t : c.times) frames.push_back(FrameAt(s, t));
        EXPECT_EQ(c.frames, frames) << c.what;
    }
}

TEST_F(AnimatedSpriteTest, FrameGridAndScreenRectangle) {
    CAnimatedSprite s;
    Prepare(s, 5, 5, 1, CAnimatedSprite::repeat, CAnimatedSprite::singleFrame);
    EXPECT_EQ(4u, s.GetFramesPerRow());
    auto draws = DrawAt(s, 0);
    ASSERT_EQ(1u, draws.size());
    // Vertex 0 is the bottom right corner and vertex 3 the top left; frame 5 spans 0.25 to 0.5 in
    // both u and v.
    const auto& bottomRight = draws[0].Vertex<TVertexPosrhwTex>(0);
    const auto& topLeft = draws[0].Vertex<TVertexPosrhwTex>(3);
    EXPECT_FLOAT_EQ(0.25f, topLeft.u);
    EXPECT_FLOAT_EQ(0.25f, topLeft.v);
    EXPECT_FLOAT_EQ(0.5f, bottomRight.u);
    EXPECT_FLOAT_EQ(0.5f, bottomRight.v);
    // The recorded draw clamps u, while the device reads wrap afterwards, so the sprite's clamp
    // does not stay set on the device.
    EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), draws[0].states.Sampler(0, D3DSAMP_ADDRESSU));
    DWORD address = 0;
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), address);

    // A 32 x 32 frame at scale 2 around (100, 100).
    s.SetFrameSize(32, 32, 32, 32);
    // The radius is half the 32-pixel frame width.
    EXPECT_EQ(16.0f, s.GetFrameRadiusX());
    draws = DrawAt(s, 0, 100, 100, 2);
    ASSERT_EQ(1u, draws.size());
    // 100 − 16 × 2 = 68 and 100 + 32 = 132, each less half a pixel: 67.5 and 131.5.
    EXPECT_FLOAT_EQ(67.5f, draws[0].Vertex<TVertexPosrhwTex>(3).x);
    EXPECT_FLOAT_EQ(67.5f, draws[0].Vertex<TVertexPosrhwTex>(3).y);
    EXPECT_FLOAT_EQ(131.5f, draws[0].Vertex<TVertexPosrhwTex>(0).x);
    EXPECT_FLOAT_EQ(131.5f, draws[0].Vertex<TVertexPosrhwTex>(0).y);

    // Without a step every frame lies in one column; nothing is divided by zero.
    s.SetFrameSize(64, 64, 0, 64);
    EXPECT_EQ(1u, s.GetFramesPerRow());
    draws = DrawAt(s, 0);
    ASSERT_EQ(1u, draws.size());
    EXPECT_FLOAT_EQ(0.0f, draws[0].Vertex<TVertexPosrhwTex>(3).u);
    // Frame 5 in a single column lies in row 5: 5 × 64 / 256 = 1.25, with u at column 0.
    EXPECT_FLOAT_EQ(1.25f, draws[0].Vertex<TVertexPosrhwTex>(3).v);
}

TEST_F(AnimatedSpriteTest, CrossFadeBlendsTowardsTheNextFrame) {
    struct Case {
        double t;
        int frame, next;
        uint32_t weight;
    };
    // At 1 frame a second, t = 1.25 is a quarter of the way from frame 1 to frame 2, and the
    // expected 63 is 0.25 × 255 rounded down; t = 3.5 gives 127 from 0.5 × 255.
    const Case cases[] = {
        {1.25, 1, 2, 63},
        {3.5, 3, 0, 127},  // the last frame blends towards the first
        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CAnimatedSprite s;
        ei.SetTimeBack(0);
        Prepare(s, 0, 3, 1, CAnimatedSprite::repeat, CAnimatedSprite::crossFade);
        auto draws = DrawAt(s, c.t);
        ASSERT_EQ(1u, draws.size()) << c.t;
        const Vertex2& v = draws[0].Vertex<Vertex2>(3);
        EXPECT_FLOAT_EQ(0.25f * float(c.frame), v.s0) << c.t;
        EXPECT_FLOAT_EQ(0.25f * float(c.next), v.s1) << c.t;
        // The weight repeated in all four bytes of the recorded texture factor.
        EXPECT_EQ(c.weight * 0x01010101u, draws[0].states.Render(D3DRS_TEXTUREFACTOR)) << c.t;
        // The device's own texture factor reads 0xFFFFFFFF after the draw.
        EXPECT_EQ(0xFFFFFFFFu, RS(D3DRS_TEXTUREFACTOR));
    }
    // A one-frame range shows frame 2 in both stages, which is u = 0.5 for column 2.
    CAnimatedSprite one;
    Prepare(one, 2, 2, 3, CAnimatedSprite::pingPong, CAnimatedSprite::crossFade);
    auto draws = DrawAt(one, 1.7);
    ASSERT_EQ(1u, draws.size());
    EXPECT_FLOAT_EQ(0.5f, draws[0].Vertex<Vertex2>(3).s0);
    EXPECT_FLOAT_EQ(0.5f, draws[0].Vertex<Vertex2>(3).s1);
}

TEST_F(AnimatedSpriteTest, UnknownDrawStyleDrawsNothing) {
    CAnimatedSprite s;
    // A draw style that is neither singleFrame nor crossFade gives no draw at all.
    Prepare(s, 0, 3, 1, CAnimatedSprite::repeat, static_cast<CAnimatedSprite::drawStyle>(7));
    EXPECT_TRUE(DrawAt(s, 1).empty());
}

TEST_F(AnimatedSpriteTest, CameraFacingQuad) {
    // Render3D needs a camera; ei.camera is cleared at the end so nothing reaches this local
    // camera once it is gone.
    CCameraDescent camera;
    camera.Go();
    CAnimatedSprite s;
    Prepare(s, 1, 1, 1, CAnimatedSprite::repeat, CAnimatedSprite::singleFrame);
    Control()->ClearDraws();
    device->BeginScene();
    s.Render3D({0, 50, 0}, {2, 3});
    device->EndScene();
    ASSERT_EQ(1u, Control()->Draws().size());
    struct V {
        float x, y, z, u, v;
    };
    const V& first = Control()->Draws()[0].Vertex<V>(0);  // pos + R - U with uv1
    EXPECT_FLOAT_EQ(2, first.x);
    EXPECT_FLOAT_EQ(-3, first.z);
    EXPECT_FLOAT_EQ(0.5f, first.u);
    ei.camera = nullptr;
}

TEST_F(AnimatedSpriteTest, CopiesHoldTheirOwnMaterialReferences) {
    auto original = std::make_unique<CAnimatedSprite>();
    Prepare(*original, 0, 3, 1, CAnimatedSprite::repeat, CAnimatedSprite::singleFrame);
    const uint32_t simple = original->GetMaterial(), fade = original->GetCrossFadeMaterial();
    ASSERT_NE(simple, fade);
    // After Prepare, each of the two materials has one reference.
    EXPECT_EQ(1, ei.mats->GetRefCount(simple));
    CAnimatedSprite copy(*original);
    CAnimatedSprite assigned;
    assigned = *original;
    // The copy constructor and the copy assignment each add one reference to both materials, which
    // makes three.
    EXPECT_EQ(3, ei.mats->GetRefCount(simple));
    EXPECT_EQ(3, ei.mats->GetRefCount(fade));
    original.reset();
    EXPECT_EQ(2, ei.mats->GetRefCount(simple));
    // At 1 frame a second, t = 1.2 shows frame 1, so the copy still draws after the original is
    // destroyed.
    EXPECT_EQ(1, FrameAt(copy, 1.2));  // still drawable
    assigned = CAnimatedSprite();      // gives its references back
    EXPECT_EQ(1, ei.mats->GetRefCount(simple));
    copy.SetTexture("flames.tga");  // replaces both: the same materials again
    EXPECT_EQ(1, ei.mats->GetRefCount(simple));
}
