/*
 * Checks CSkyboxNode: its defaults, how an update pass moves it to the camera's position plus its
 * z offset and queues it first in its layer, that rays pass through it, and that its draw turns
 * off lighting and depth writes and clamps texture addressing, restoring the engine's states
 * afterwards. The fixture sets up a one-triangle sky under a camera at (10, 20, 30) on a null
 * device.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/nodes/SkyboxNode.h"

namespace {

class SkyboxTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(nullptr, device);
        // The lighting value the sky's draw restores afterwards, checked in the last test.
        ei.lighting = 1;
        camera.SetO(10, 20, 30);
        camera.Go();
        // A large triangle around the origin, in the plane y = 50.
        sky = new CSkyboxNode;
        sky->ResizeVerts(3);
        sky->AddVertex({{-1000, 50, -1000}, {0, -1, 0}, 0xFFFFFFFF, 0, 0});
        sky->AddVertex({{1000, 50, -1000}, {0, -1, 0}, 0xFFFFFFFF, 1, 0});
        sky->AddVertex({{0, 50, 1000}, {0, -1, 0}, 0xFFFFFFFF, 0, 1});
        sky->ResizeFaces(1);
        sky->AddFace({{0, 1, 2}});
        sky->AddMatGroup(new TMatGroup{1, 0, 0, 3});
        sky->GetPhysics()->SetStaticPos({1, 2, 3});  // replaced by the camera's position
        sky->SetZOffset(5);
        engine->root = sky;
        engine->CreateScene();
    }
    void TearDown() override {
        // Cleared before the fixture's camera and engine are destroyed.
        ei.camera = nullptr;
        engine.reset();
        device->Release();
    }
    // Reads a render state from the device, giving 0 if the read leaves it unset.
    DWORD RS(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    CCameraDescent camera;
    CSkyboxNode* sky = nullptr;
};

}  // namespace

TEST_F(SkyboxTest, NewSkyBox) {
    CSkyboxNode fresh;
    EXPECT_EQ("SkyboxNode", fresh.GetName());
    EXPECT_EQ(-40, fresh.GetRenderingLayer());
    EXPECT_EQ(-2, fresh.GetMaterialSortID());
    EXPECT_EQ(SKYBOX_NODE, fresh.GetType());
    EXPECT_EQ("SKYBOX_NODE", fresh.GetTypeInString());
    EXPECT_EQ(0.0f, fresh.GetZOffset());
}

TEST_F(SkyboxTest, FollowsTheCameraFirstInItsLayer) {
    engine->PreprocessScene(nullptr, true);
    const D3DXMATRIX& m = *sky->GetTmMat();
    // The static position is ignored: camera (10, 20, 30) plus the z offset of 5 gives (10, 20,
    // 35).
    EXPECT_EQ(D3DXVECTOR3(10, 20, 35), D3DXVECTOR3(m._41, m._42, m._43));
    ASSERT_EQ(1u, ei.renderObjNum);
    EXPECT_EQ(sky, ei.renderQueue[0].node);
    // Depth FLT_MIN puts the sky ahead of anything else queued in layer -40.
    EXPECT_EQ(FLT_MIN, ei.renderQueue[0].depth);
    EXPECT_EQ(-40, ei.renderQueue[0].layer);

    camera.SetO(20, 20, 30);  // moved by (10, 0, 0)
    camera.Go();
    engine->PreprocessScene(nullptr, true);
    EXPECT_EQ(D3DXVECTOR3(20, 20, 35), D3DXVECTOR3(sky->GetTmMat()->_41, sky->GetTmMat()->_42, sky->GetTmMat()->_43));
}

TEST_F(SkyboxTest, NeverHitByRays) {
    engine->PreprocessScene(nullptr, true);
    TIntersection hit;
    D3DXVECTOR3 origin(10, 20, 35), dir(0, 1, 0);  // straight through the triangle
    // The ray from (10, 20, 35) along the y axis crosses the plane y = 50 inside the triangle, yet
    // the call reports no hit and leaves the node null.
    EXPECT_FALSE(sky->GetNodeHitByRay(&hit, &origin, &dir, true));
    EXPECT_EQ(nullptr, hit.node);
}

TEST_F(SkyboxTest, DrawnWithoutLightingAndDepthWritesThenRestored) {
    engine->PreprocessScene(nullptr, true);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);  // the engine's default comes back, not this
    device->BeginScene();
    sky->Render(0);
    device->EndScene();
    auto* control = dv::d3d::DeviceControl(device);
    ASSERT_EQ(1u, control->Draws().size());
    const auto& states = control->Draws()[0].states;
    // During the draw, lighting and z writes are off and stage 0 clamps in u and v; after it,
    // lighting and z writes are back on and u wraps again.
    EXPECT_EQ(0u, states.Render(D3DRS_LIGHTING));
    EXPECT_EQ(0u, states.Render(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), states.Sampler(0, D3DSAMP_ADDRESSU));
    EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), states.Sampler(0, D3DSAMP_ADDRESSV));
    EXPECT_EQ(1u, RS(D3DRS_LIGHTING));
    EXPECT_EQ(1u, RS(D3DRS_ZWRITEENABLE));
    DWORD address = 0;
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), address);
}
