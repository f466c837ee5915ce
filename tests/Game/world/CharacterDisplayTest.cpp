// A generated skinned character drawn on the OpenGL device with its colour
// state (filter colour, transparency, second layer) and its dynamic shadow
// on a walk-mesh plane, read back by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "WalkMeshZone.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tools/charmodel/CharModel.h"

namespace {

using gltest::Argb;
using gltest::Held;

constexpr UINT kSize = 256;
constexpr Argb kBackground = 0xFF0000FF;

// A character of a generated model in front of a camera on the -y side, on
// the OpenGL device, in a bare game of the world state; materials that show
// the colour state with nothing but the global ambient light.
class CharacterDisplay : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        ASSERT_TRUE(gltest::SetTargets(dev, kSize, kSize, target, depth));

        // Base: blended by its alpha. Layer: adds a dark green (0xFF004000).
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl",
                   "pass {\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND 5\n  RS = D3DRS_DESTBLEND 6\n}\n");
        folder.Put("layer.mtl",
                   "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_TEXTUREFACTOR -16760832\n"
                   "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TFACTOR\n"
                   "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND 2\n  RS = D3DRS_DESTBLEND 2\n}\n");
        // The silhouette in the texture factor; the shadow darkens by its colour.
        folder.Put("DVTexFactor.mtl",
                   "pass {\n  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TFACTOR\n"
                   "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TFACTOR\n}\n");
        folder.Put("DVDynamicShadow.mtl",
                   "pass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_TEXCOORDINDEX 131072\n"
                   "  TSS = 0 D3DTSS_TEXTURETRANSFORMFLAGS 2\n"
                   "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
                   "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND 1\n  RS = D3DRS_DESTBLEND 4\n}\n");
        ASSERT_TRUE(charmodel::WriteModel(folder.dir / "hero.tnd"));
        folder.Index();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), dev);
        ei.screenWidth = ei.screenHeight = kSize;
        D3DXMatrixIdentity(&ei.world);

        game = std::make_unique<CDVGame>();
        game->state = kGameWorld;

        camera.SetOrigin(0, -200, 35);
        camera.SetTarget(0, 0, 35);
        camera.Go();
        character.id = "GUARD";
        character.collisionRadius = 15;
        character.modelFile = folder.loader->FindFile("hero.tnd");
        ei.SetTimeBack(1.0);
    }

    void TearDown() override {
        character.RemoveSecMat();
        if (character.boneRoot) std::exchange(character.boneRoot, nullptr)->DeleteTree();
        ReleaseDynamicShadowResources();
        if (engine) engine->root = nullptr;
        game.reset();
        zoneNode.reset();
        ei.camera = nullptr;
        engine.reset();
        ei.pd3dDevice = nullptr;
        target.reset();
        depth.reset();
        if (dev) {
            D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
            EXPECT_EQ(D3D_OK, dev->Reset(&p));
        }
        CNodeLoader::DeleteThis();
        CoreTest::TearDown();
    }

    // The model's scene drawn after a floor quad (white, unlit, no depth
    // writes) when asked; the frame read back.
    std::vector<Argb> Frame(bool floor) {
        engine->root = character.GetBoneRoot();
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1, 0);
        // Back faces culled: a transparent skin blends once.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // A dim ambient light, so that no channel of the skin saturates.
        dev->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
        for (DWORD i = 0; i < 8; ++i) dev->LightEnable(i, FALSE);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        if (floor) {
            struct V {
                float x, y, z;
                D3DCOLOR c;
            };
            const V quad[4] = {{-400, -400, 0, 0xFFFFFFFF},
                               {400, -400, 0, 0xFFFFFFFF},
                               {-400, 400, 0, 0xFFFFFFFF},
                               {400, 400, 0, 0xFFFFFFFF}};
            dev->SetTransform(D3DTS_WORLD, &identityMatrix);
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            dev->SetTexture(0, nullptr);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
            dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            dev->SetRenderState(D3DRS_LIGHTING, TRUE);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        }
        // The lit colour as it is: no texture stage in between.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        engine->PreprocessScene(nullptr, true);
        engine->RenderScene();
        dev->EndScene();
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), pixels, w, h));
        // The blending leaves the target's alpha to the materials: colours only.
        for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
        return pixels;
    }

    // The pixel where a world point lands.
    Argb At(const std::vector<Argb>& frame, const D3DXVECTOR3& world) {
        D3DXVECTOR3 p;
        camera.GetTransformedPoint(&p, &world);
        const int x = int((p.x + 1) * 0.5f * kSize), y = int((1 - p.y) * 0.5f * kSize);
        EXPECT_TRUE(x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize)) << x << ", " << y;
        return frame[size_t(std::clamp(y, 0, int(kSize) - 1)) * kSize + size_t(std::clamp(x, 0, int(kSize) - 1))];
    }

    IDirect3DDevice9* dev = nullptr;
    Held<IDirect3DSurface9> target, depth;
    gametest::GameFolder folder;
    std::unique_ptr<CEngine3D> engine;
    // The program's assembly: the world draws the skins; the settings are the test's.
    gametest::GameParts parts;
    CGameSettings& settings = parts.settings;
    std::unique_ptr<CDVGame> game;
    CCameraTarget camera;
    CDVCharacter character;
    std::unique_ptr<CDornvalezoneNode> zoneNode;
    worldtest::WalkMeshZone zone;
};

Argb Scale(Argb colour, float r, float g, float b) {
    const auto channel = [](Argb c, int shift, float f) {
        return static_cast<Argb>(std::lround(std::clamp(float(c >> shift & 0xFF) * f, 0.0f, 255.0f))) << shift;
    };
    return 0xFF000000u | channel(colour, 16, r) | channel(colour, 8, g) | channel(colour, 0, b);
}

Argb Mix(Argb a, Argb b, float t) {
    const auto channel = [&](int shift) {
        return static_cast<Argb>(std::lround((1 - t) * float(a >> shift & 0xFF) + t * float(b >> shift & 0xFF)))
               << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

TEST_F(CharacterDisplay, SkinShowsFilterColourTransparencyAndSecondLayer) {
    character.CreateModel();
    ASSERT_NE(nullptr, character.GetBoneRoot());
    const D3DXVECTOR3 body(0, 0, 40);
    const D3DXVECTOR3 beside(60, 0, 40);
    struct Case {
        const char* what;
        std::array<float, 4> filter;
        float alpha;
        bool layer;
        Argb expected;
    };
    // The plain skin's colour, lit as it is, is the reference of the others.
    character.SetTransparency(1, 1, 1, 0);
    ei.SetTime(ei.time + 0.1);
    const std::vector<Argb> plainFrame = Frame(false);
    const Argb plain = At(plainFrame, body);
    EXPECT_ARGB(kBackground, At(plainFrame, beside), 1);
    ASSERT_NE(kBackground, plain) << "the body covers the point";
    ASSERT_LT(plain & 0xFF, 0xC0u) << "no channel saturates";
    const Case cases[] = {
        {"filter", {1, 0.5f, 0.25f, 1}, 1.0f, false, Scale(plain, 1, 0.5f, 0.25f)},
        {"shade of the filter's alpha ignored", {1, 1, 1, 0.2f}, 1.0f, false, plain},
        {"transparent", {1, 1, 1, 1}, 0.5f, false, Mix(kBackground, plain, 0.5f)},
        {"second layer", {0.5f, 0.5f, 0.5f, 1}, 1.0f, true, Scale(plain, 0.5f, 0.5f, 0.5f) + 0x4000},
    };
    for (const Case& c : cases) {
        character.filterColour = character.filterColourTarget = c.filter;
        character.SetTransparency(c.alpha, c.alpha, 1, 0);
        if (c.layer) character.CreateSecMat("layer.mtl");
        ei.SetTime(ei.time + 0.1);
        const std::vector<Argb> frame = Frame(false);
        EXPECT_ARGB(c.expected, At(frame, body), 3) << c.what;
        EXPECT_ARGB(kBackground, At(frame, beside), 1) << c.what;
        character.RemoveSecMat();
    }
}

TEST_F(CharacterDisplay, DynamicShadowFallsOnTheWalkMeshAwayFromTheLight) {
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new CShadowRootNode);
    character.CreateModel();
    auto* root = dynamic_cast<CShadowRootNode*>(character.GetBoneRoot());
    ASSERT_NE(nullptr, root) << "character roots load as shadow roots";
    EXPECT_EQ("BONE_SHADOWROOT_NODE", root->GetTypeInString());

    // A plane of two faces and a white light shining down at 45 degrees toward +x.
    zoneNode = worldtest::MakePlaneNode(300, {worldtest::WhiteDirectionalLight({1, 0, -1})});
    ASSERT_EQ(1u, zoneNode->LightCount());
    zone.node = zoneNode.get();
    character.zone = &zone;
    zoneNode->GetHeight(0, 0, character.groundFace);
    ASSERT_GE(character.groundFace, 0);
    camera.Go();

    ASSERT_EQ(0, CreateDynamicShadowResources());
    ASSERT_NE(nullptr, DynamicShadowTexture());
    // Without the setting: a blob (no shadow material here), no silhouette.
    settings.dynamicShadows = false;
    ei.SetTime(ei.time + 0.1);
    std::vector<Argb> frame = Frame(true);
    const D3DXVECTOR3 shadowed(40, 0, 0), lit(-40, 0, 0), far(95, 0, 0);
    EXPECT_ARGB(0xFFFFFFFF, At(frame, shadowed), 1);

    settings.dynamicShadows = true;
    ei.SetTime(ei.time + 0.1);
    frame = Frame(true);
    // The light's direction, normalised, and its full strength.
    EXPECT_NEAR(std::sqrt(0.5f), root->lightDirection.x, 1e-5f);
    EXPECT_NEAR(-std::sqrt(0.5f), root->lightDirection.z, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, root->lightStrength);
    // The torso's shadow: the floor darkened by the silhouette's grey,
    // transparency 1 x strength 1 x 0.5 as a byte.
    const float grey = std::round(0.5f * 255.0f) / 255.0f;
    EXPECT_ARGB(Scale(0xFFFFFFFF, 1 - grey, 1 - grey, 1 - grey), At(frame, shadowed), 24);
    EXPECT_ARGB(0xFFFFFFFF, At(frame, lit), 1) << "toward the light";
    EXPECT_ARGB(0xFFFFFFFF, At(frame, far), 1) << "beyond the silhouette";

    // Half transparent: half as dark.
    character.SetTransparency(0.5f, 0.5f, 1, 0);
    ei.SetTime(ei.time + 0.1);
    frame = Frame(true);
    const float halfGrey = std::round(0.25f * 255.0f) / 255.0f;
    EXPECT_ARGB(Scale(0xFFFFFFFF, 1 - halfGrey, 1 - halfGrey, 1 - halfGrey), At(frame, shadowed), 24);
}

}  // namespace
