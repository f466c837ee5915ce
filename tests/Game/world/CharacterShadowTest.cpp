// Character shadows on the null device: which shadow each game state draws,
// the walk-mesh blob's flood fill on a mesh larger than any fixed capacity,
// and the size of the shadow targets by screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "WalkMeshZone.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "tests/support/EngineTestSupport.h"

namespace {

constexpr int kCells = 120;  // 28800 faces
constexpr float kCell = 10.0f;

// A bare game, a flat grid walk mesh of kCells x kCells squares centred on
// the origin, and a shadow root owned by a character standing at the origin.
class CharacterShadowTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        device = MakeNullDevice();
        ei.pd3dDevice = device;
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        settings.dynamicShadows = false;

        std::vector<TZoneCamFile::TVertex> vertices;
        std::vector<std::array<uint16_t, 3>> faces;
        const float half = kCells * kCell / 2;
        for (int y = 0; y <= kCells; ++y)
            for (int x = 0; x <= kCells; ++x) vertices.push_back({x * kCell - half, y * kCell - half, 0});
        const auto at = [](int x, int y) { return static_cast<uint16_t>(y * (kCells + 1) + x); };
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                faces.push_back({at(x, y), at(x + 1, y + 1), at(x + 1, y)});
                faces.push_back({at(x, y), at(x, y + 1), at(x + 1, y + 1)});
            }
        meshNode = worldtest::MakeZoneNode(std::move(vertices), std::move(faces));
        zone.node = meshNode.get();

        character.id = "GUARD";
        character.zone = &zone;
        character.collisionRadius = 15;
        character.pos = {3, 4, 0};
        mesh().GetHeight(3, 4, character.groundFace);
        root.owner = &character;
        const D3DXVECTOR3 place(3, 4, 0);
        root.SetPos(&place);
        root.UpdateAll();
    }

    void TearDown() override {
        game.reset();
        ei.pd3dDevice = nullptr;
        device->Release();
        CoreTest::TearDown();
    }

    // The draws of one render of the shadow root.
    std::vector<dv::d3d::DrawRecord> Render() {
        auto* control = dv::d3d::DeviceControl(device);
        control->ClearDraws();
        device->BeginScene();
        root.Render(0);
        device->EndScene();
        return control->Draws();
    }

    IDirect3DDevice9* device = nullptr;
    gametest::GameParts parts;
    CGameSettings& settings = parts.settings;
    std::unique_ptr<CDVGame> game;
    std::unique_ptr<CDornvalezoneNode> meshNode;
    CDornvalezoneNode& mesh() { return *meshNode; }
    worldtest::WalkMeshZone zone;
    CDVCharacter character;
    CShadowRootNode root;
};

TEST_F(CharacterShadowTest, EachGameStateDrawsItsShadow) {
    EXPECT_EQ("BONE_SHADOWROOT_NODE", root.GetTypeInString());
    EXPECT_EQ(5, root.GetRenderingLayer());
    struct Case {
        const char* what;
        int32_t state;
        bool hideInCombat, seeThrough;
        D3DPRIMITIVETYPE primitive;
        UINT triangles;  // 0: nothing drawn
    };
    const Case cases[] = {
        {"fight: a floor blob", kGameFight, false, false, D3DPT_TRIANGLEFAN, 2},
        {"fight, hidden in combat", kGameFight, true, false, D3DPT_TRIANGLEFAN, 0},
        {"map: a blob quad", kGameMap, false, false, D3DPT_TRIANGLEFAN, 2},
        {"map, the see-through pass", kGameMap, false, true, D3DPT_TRIANGLEFAN, 0},
        {"zone, hidden in combat only", kGameWorld, true, false, D3DPT_TRIANGLELIST, 1},
    };
    for (const Case& c : cases) {
        game->state = c.state;
        character.hideShadowInCombat = c.hideInCombat;
        root.seeThrough = c.seeThrough;
        const auto draws = Render();
        if (c.triangles == 0) {
            EXPECT_TRUE(draws.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, draws.size()) << c.what;
        EXPECT_EQ(c.primitive, draws[0].primitive) << c.what;
        EXPECT_GE(draws[0].primitiveCount, c.triangles) << c.what;
        if (c.primitive == D3DPT_TRIANGLEFAN) {
            EXPECT_EQ(c.triangles, draws[0].primitiveCount) << c.what;
        }
    }
    // The layer follows the state at preprocess time.
    game->state = kGameMap;
    root.Preprocess();
    EXPECT_EQ(-5, root.GetRenderingLayer());
    game->state = kGameWorld;
    root.Preprocess();
    EXPECT_EQ(5, root.GetRenderingLayer());
}

// The silhouette of a dynamic shadow is drawn in a grey texture factor; the
// frame's later draws get the factor they had (a zone without other users of
// the factor was drawn in that grey).
TEST_F(CharacterShadowTest, DynamicShadowLeavesTheTextureFactorAsItFoundIt) {
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 1, 1};
    sun.Direction = {0.4f, 0.5f, -0.7f};
    sun.Range = 100000.0f;
    meshNode = worldtest::MakeZoneNode({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}},
                                       {{0, 2, 1}, {0, 3, 2}}, {sun});
    zone.node = meshNode.get();
    character.pos = {3, 4, 0};
    mesh().GetHeight(3, 4, character.groundFace);
    settings.dynamicShadows = true;
    game->state = kGameWorld;
    for (const uint32_t factor : {0xFFFFFFFFu, 0x80402010u}) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        Render();
        ASSERT_GT(root.lightStrength, 0.0f) << "the silhouette is drawn";
        DWORD after = 0;
        device->GetRenderState(D3DRS_TEXTUREFACTOR, &after);
        EXPECT_EQ(factor, after) << std::hex << factor;
    }
    ReleaseDynamicShadowResources();
}

TEST_F(CharacterShadowTest, WalkMeshBlobCoversTheFacesNearTheCharacterWithoutACap) {
    game->state = kGameWorld;
    struct Case {
        float radius;
    };
    for (const Case c : {Case{15}, Case{40}, Case{2000}}) {
        character.collisionRadius = c.radius;
        const float r = 1.2f * c.radius;
        // Faces with every vertex within r of the character lie under the blob;
        // no drawn face lies wholly farther than r plus a cell's diagonal.
        size_t inside = 0, reachable = 0;
        for (size_t f = 0; f < mesh().FaceCount(); ++f) {
            float nearest = 1e9f, farthest = 0;
            for (uint16_t v : mesh().Face(f)) {
                const auto& p = mesh().Vertices()[v];
                const float d = std::hypot(p.x - 3, p.y - 4);
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
            if (farthest < r) ++inside;
            if (nearest < r + kCell * std::sqrt(2.0f)) ++reachable;
        }
        const auto draws = Render();
        ASSERT_EQ(1u, draws.size()) << c.radius;
        EXPECT_EQ(D3DPT_TRIANGLELIST, draws[0].primitive);
        EXPECT_GE(draws[0].primitiveCount, std::max<size_t>(inside, 1)) << c.radius;
        EXPECT_LE(draws[0].primitiveCount, reachable) << c.radius;
    }
    // The largest blob covers the whole mesh, beyond any fixed capacity.
    EXPECT_EQ(mesh().FaceCount(), Render()[0].primitiveCount);

    // Without a face of its own the character's root place finds one; off
    // the mesh there is no shadow.
    character.groundFace = -1;
    character.collisionRadius = 15;
    EXPECT_EQ(1u, Render().size());
    const D3DXVECTOR3 off(5000, 5000, 0);
    root.SetPos(&off);
    root.UpdateAll();
    character.pos = {0, 0, 0};
    EXPECT_TRUE(Render().empty());
    // A character of no size casts no blob.
    root.SetPos(&nullVector);
    root.UpdateAll();
    character.collisionRadius = 0;
    EXPECT_TRUE(Render().empty());
}

TEST(CharacterShadowSize, BothScreenSidesAbove1024DoubleTheTargets) {
    struct Case {
        uint32_t width, height, size;
    };
    for (const Case c : {Case{1600, 1200, 512}, Case{1280, 1024, 256}, Case{1024, 768, 256}, Case{2048, 1025, 512},
                         Case{1025, 2048, 512}, Case{4096, 1024, 256}})
        EXPECT_EQ(c.size, DynamicShadowSize(c.width, c.height)) << c.width << " x " << c.height;
}

}  // namespace
