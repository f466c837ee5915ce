#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/MeshNode.h"
#include "platform/gl/GLDevice.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "tests/support/GLTestSupport.h"

namespace {

constexpr UINT kSize = 64;

// A pixel as 0xAARRGGBB, within tolerance per channel (alpha ignored).
testing::AssertionResult Near(uint32_t expected, uint32_t actual, int tolerance = 12) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = int(expected >> shift & 0xFF), a = int(actual >> shift & 0xFF);
        if (std::abs(e - a) > tolerance)
            return testing::AssertionFailure() << std::hex << "expected " << expected << ", got " << actual;
    }
    return testing::AssertionSuccess();
}

// An engine on the OpenGL device drawing into a small lockable target, a
// camera on the -y side looking at the origin and a white light shining along +y.
class EngineDisplay : public testing::Test {
protected:
    void SetUp() override {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, d3d);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(kSize, kSize);
        ASSERT_EQ(D3D_OK,
                  d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
        ASSERT_TRUE(gltest::SetTargets(device, kSize, kSize, target, depth));
        engine = std::make_unique<CEngine3D>(nullptr, device);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // What a material script for a textured surface turns on.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);

        camera.SetOrigin(0, -100, 0);
        camera.SetTarget(0, 0, 0);
        camera.Go();
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 1, 0};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DXMatrixIdentity(&ei.world);
    }
    void TearDown() override {
        if (engine) engine->root = nullptr;
        for (CSceneNode* n : nodes) n->DeleteTree();
        ei.camera = nullptr;
        engine.reset();
        depth.reset();
        target.reset();
        if (device) {
            EXPECT_EQ(0u, device->Release());
        }
        if (d3d) d3d->Release();
    }

    // A material of a white diffuse colour (lit to the texture's colours) and
    // texture; the texture manager takes the texture over.
    uint32_t Material(IDirect3DTexture9* tex) {
        auto* m = new CMaterial;
        m->SetName("lit");
        m->d3dMaterial.Diffuse = {1, 1, 1, 1};
        m->d3dMaterial.Ambient = {1, 1, 1, 1};
        if (tex) m->AddTexture(tex);
        return ei.mats->Add(m);
    }
    // A texture of 2 x 1 pixels: red on the left, green on the right.
    IDirect3DTexture9* RedGreen() {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT r;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &r, nullptr, 0));
        auto* px = static_cast<uint32_t*>(r.pBits);
        px[0] = 0xFFFF0000;
        px[1] = 0xFF00FF00;
        texture->UnlockRect(0);
        return texture;
    }
    // Draws the engine's scene of root and reads the target back.
    std::vector<uint32_t> Frame(CSceneNode* root) {
        engine->root = root;
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        engine->PreprocessScene(nullptr, true);
        engine->RenderScene();
        device->EndScene();
        std::vector<uint32_t> out(kSize * kSize);
        D3DLOCKED_RECT r;
        EXPECT_EQ(D3D_OK, target->LockRect(&r, nullptr, D3DLOCK_READONLY));
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
                out[y * kSize + x] = static_cast<const uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x];
        target->UnlockRect();
        return out;
    }
    // The pixel where a world point lands.
    uint32_t At(const std::vector<uint32_t>& frame, const D3DXVECTOR3& world) {
        D3DXVECTOR3 p;
        camera.GetTransformedPoint(&p, &world);
        const int x = int((p.x + 1) * 0.5f * kSize), y = int((1 - p.y) * 0.5f * kSize);
        EXPECT_TRUE(x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize)) << x << ", " << y;
        return frame[size_t(std::clamp(y, 0, int(kSize) - 1)) * kSize + size_t(std::clamp(x, 0, int(kSize) - 1))];
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    std::unique_ptr<CEngine3D> engine;
    CCameraTarget camera;
    std::vector<CSceneNode*> nodes;
};

}  // namespace

TEST_F(EngineDisplay, LitTexturedMesh) {
    const uint32_t mat = Material(RedGreen());
    // A square in the x-z plane facing the camera (normals along -y), u along x.
    auto* mesh = new CMeshNode;
    const D3DXVECTOR3 corner[4] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    for (const D3DXVECTOR3& c : corner) mesh->AddVertex({c, {0, -1, 0}, 0xFFFFFFFF, (c.x + 20) / 40, (20 - c.z) / 40});
    mesh->AddFace({{0, 1, 2}});
    mesh->AddFace({{0, 2, 3}});
    mesh->AddMatGroup(new TMatGroup{2, mat, 0, 4});
    ei.mats->Get(mat);
    mesh->Enable(true);
    nodes.push_back(mesh);
    ASSERT_EQ(0, mesh->CreateAll());

    std::vector<uint32_t> frame = Frame(mesh);
    EXPECT_TRUE(Near(0xFF0000, At(frame, {-10, 0, 0})));
    EXPECT_TRUE(Near(0x00FF00, At(frame, {10, 0, 0})));
    EXPECT_TRUE(Near(0x000000, At(frame, {-30, 0, 30})));  // beside the square

    // The light at 60 degrees to the surface: half as bright.
    D3DLIGHT9 slanted{};
    slanted.Type = D3DLIGHT_DIRECTIONAL;
    slanted.Diffuse = {1, 1, 1, 1};
    slanted.Direction = {0.8660254f, 0.5f, 0};
    device->SetLight(0, &slanted);
    frame = Frame(mesh);
    EXPECT_TRUE(Near(0x800000, At(frame, {-10, 0, 0}), 16));
}

TEST_F(EngineDisplay, SkinnedMeshInTwoPoses) {
    const uint32_t mat = Material(nullptr);
    // An arm along x: the shoulder at the origin, the elbow at x = 10; a bar
    // 20 long and 4 high, its left half on the shoulder, its right half on the elbow.
    auto* root = new CBoneRootNode;
    auto* shoulder = new CBoneNode;
    auto* elbow = new CBoneNode;
    D3DXMATRIX bind;
    D3DXMatrixIdentity(&bind);
    ASSERT_TRUE(shoulder->SetBindMatrix(bind));
    D3DXMatrixTranslation(&bind, 10, 0, 0);
    ASSERT_TRUE(elbow->SetBindMatrix(bind));
    elbow->localPos = {10, 0, 0};
    root->AddBone(shoulder);
    root->AddBone(elbow);
    root->AddChild(shoulder);
    shoulder->AddChild(elbow);
    auto* skin = new CSkinNode;
    skin->verts.resize(6);
    const float xs[3] = {0, 10, 20};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            const uint32_t bone = i == 2 ? 1 : 0;
            skin->verts[i * 2 + j] = {{xs[i], 0, j ? 2.0f : -2.0f}, 1, bone | bone << 8, {0, -1, 0}, 0xFFFFFFFF, 0, 0};
        }
    skin->faces = {{{0, 1, 3}}, {{0, 3, 2}}, {{2, 3, 5}}, {{2, 5, 4}}};
    skin->matgr = {{4, mat, 0, 6}};
    ei.mats->Get(mat);
    root->AddChild(skin);
    nodes.push_back(root);
    ASSERT_EQ(0, root->CreateAll());

    // Straight: the forearm lies along x.
    root->PreprocessAll();  // the skins follow the root's visibility of the pass before
    std::vector<uint32_t> frame = Frame(root);
    EXPECT_TRUE(Near(0xFFFFFF, At(frame, {5, 0, 0})));
    EXPECT_TRUE(Near(0xFFFFFF, At(frame, {16, 0, 0})));
    EXPECT_TRUE(Near(0x000000, At(frame, {14, 0, 8})));

    // Bent a quarter turn about y: the forearm points along +z from the elbow.
    D3DXQUATERNION q;
    D3DXVECTOR3 y(0, 1, 0);
    D3DXQuaternionRotationAxis(&q, &y, -D3DX_PI / 2);
    elbow->GetPhysics()->SetStaticRot(q);
    ei.SetTime(ei.time + 1);
    root->PreprocessAll();
    D3DXVECTOR3 tip;
    const D3DXVECTOR3 forearm(16, 0, 0);
    D3DXVec3TransformCoord(&tip, &forearm, &elbow->boneMatrix);
    ASSERT_NEAR(6, std::fabs(tip.z), 1e-3);
    frame = Frame(root);
    EXPECT_TRUE(Near(0xFFFFFF, At(frame, {5, 0, 0})));
    EXPECT_TRUE(Near(0x000000, At(frame, {16, 0, 0})));
    EXPECT_TRUE(Near(0xFFFFFF, At(frame, tip)));
}
