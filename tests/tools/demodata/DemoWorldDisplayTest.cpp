// The demo world's first zone drawn on the OpenGL device with the hero
// standing at the start on its walk mesh, read back by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "ZoneGlTarget.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"

namespace {

using namespace gametest;
namespace fs = std::filesystem;

// A pixel of a 32-bit top-down TGA file as 0xAARRGGBB.
uint32_t TgaPixel(const std::vector<char>& tga, int x, int y) {
    // Reads the pixel right after the 18-byte header, with the width little-endian in bytes 12 and
    // 13; for a width of 1024, pixel (2, 1) starts at 18 + 1026 * 4 = 4122. The bytes are stored
    // blue, green, red, alpha, so shifting byte k by 8k gives 0xAARRGGBB.
    const uint16_t width = uint16_t(uint8_t(tga[12]) | uint8_t(tga[13]) << 8);
    const size_t at = 18 + (size_t(y) * width + size_t(x)) * 4;
    uint32_t argb = 0;
    for (int k = 0; k < 4; ++k) argb |= uint32_t(uint8_t(tga[at + size_t(k)])) << (8 * k);
    return argb;
}

// The largest difference over blue, green and red, with alpha ignored: 0xFF102030 against
// 0x00152028 differs by 8 in blue, 0 in green and 5 in red, giving 8.
int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return most;
}

class DemoWorldDisplay : public coretest::CoreTest, public ZoneGlTarget {
protected:
    // The game's script class is bound and the parts are set to real locations before
    // CoreTest::SetUp. The folder is filled and indexed before the engine and game are built on
    // it.
    void SetUp() override {
        BindGameScriptClass();
        parts.realLocations = true;
        CoreTest::SetUp();
        MakeTarget();
        if (HasFatalFailure()) return;
        folder.PutScripts(scripts);
        folder.PutTables();
        WriteDemoWorld(folder.dir.path);
        std::string config = "[dirLoader]\n";
        // The demo world's folders become recDirectory1, recDirectory2 and so on, counted from 1.
        for (size_t i = 0; i < demoworld::kFolders.size(); ++i)
            config += "recDirectory" + std::to_string(i + 1) + " = " + demoworld::kFolders[i] + "\n";
        folder.Put("config.cfg", config);
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put(
            "diffuse.mtl",
            "pass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
            "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n}\n");
        folder.Put("diffuse_sorted.mtl",
                   "needSorting = 1\npass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n"
                   "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n}\n");
        folder.Put("character.mtl", "needSorting = 1\npass {\n}\n");
        folder.Index();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), dev);
        // The same 1024 by 768 size that the projections and pixel reads below assume.
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        D3DXMatrixIdentity(&ei.world);
        game = std::make_unique<CDVGame>();
        game->Load();
        game->state = kGameWorld;
    }
    void TearDown() override {
        // std::exchange clears the hero's bone root as it is deleted. The game is released before
        // the engine, and the script classes are unbound only after CoreTest::TearDown.
        if (hero.boneRoot) std::exchange(hero.boneRoot, nullptr)->DeleteTree();
        if (engine) engine->root = nullptr;
        game.reset();
        engine.reset();
        ReleaseTarget();
        CNodeLoader::DeleteThis();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        BindScriptClass(kClassLocation, nullptr, nullptr);
        BindScriptClass(kClassZone, nullptr, nullptr);
    }

    TScripts scripts;
    GameParts parts;
    GameFolder folder;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
    CGameSettings& settings = parts.settings;
    CDVCharacter hero;
};

TEST_F(DemoWorldDisplay, TheFirstZoneShowsItsLayersAndTheHeroOnTheWalkMesh) {
    CDVLocation* vale = nullptr;
    // If several locations carry the demo id, the last one found is kept.
    for (size_t i = 0; i < game->NumLocations(); ++i)
        if (auto* location = dynamic_cast<CDVLocation*>(game->world.locations[i].get()))
            if (location->GetId() == demoworld::kLocationId) vale = location;
    ASSERT_NE(nullptr, vale);
    CDVZone* zone = vale->GetZone(demoworld::kFirstZone);
    ASSERT_NE(nullptr, zone);
    ASSERT_EQ(0, zone->LoadGraphics());
    CDornvalezoneNode* node = zone->GetNode();
    ASSERT_NE(nullptr, node);

    // The hero at the start, on the walk mesh.
    int32_t face = -1;
    // GetHeight writes the walk-mesh face under the point into face, so face >= 0 shows the start
    // lies on the mesh, at height 0.
    EXPECT_FLOAT_EQ(0.0f, node->GetHeight(demoworld::kStartX, demoworld::kStartY, face));
    ASSERT_GE(face, 0);
    hero.id = "HERO";
    hero.collisionRadius = 15;
    hero.modelFile = folder.loader->FindFile(demoworld::Models()[0].model);
    ASSERT_TRUE(hero.modelFile.Valid());
    hero.CreateModel();
    ASSERT_NE(nullptr, hero.GetBoneRoot());
    hero.SetPosition(demoworld::kStartX, demoworld::kStartY, 0.0f, 0.0f);
    // The hero and the zone's model of items in the scene, the zone's
    // passes around it (the second only with fore layers), in one frame.
    ASSERT_EQ(1u, node->NumChildren());
    CSceneNode* items = node->GetChild(0);
    CSceneNode scene;
    // The items model is detached into a local scene beside the hero's bones so one RenderScene
    // draws both. It is put back under the zone node at 697, and the local scene drops its links
    // before it goes out of scope.
    items->BrakeLinkToParent();
    scene.AddChild(items);
    scene.AddChild(hero.GetBoneRoot());
    engine->root = &scene;
    ei.SetTimeBack(1.0);
    ASSERT_EQ(D3D_OK, dev->BeginScene());
    // Magenta marks any pixel that nothing drew over.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1, 0);
    engine->PreprocessScene(nullptr, true);
    // The zone's pass is drawn before the scene, and again after it only when the node has fore
    // layers.
    node->Render(0);
    engine->RenderScene();
    if (!node->ForeLayers().empty()) node->Render(0);
    dev->EndScene();
    ReadTarget();
    engine->root = nullptr;
    scene.BrakeLinksToAllChildren();
    node->AddChild(items);
    // The render layer image that WriteDemoWorld wrote for the gate zone.
    const fs::path dir = folder.dir.path / "vale" / "gate";
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<char> render = read(dir / "render.tga");
    // The render layer where nothing stands in front of it, the hero over his
    // start, the ring of the zone's model over its place.
    const demozones::TZoneScene gate = demozones::Gate();
    auto pixel = [&](float x, float y, float z) {
        const D3DXVECTOR3 p = demozones::Project(gate.view, {x, y, z});
        return std::pair{int(p.x), int(p.y)};
    };
    // Where nothing stands in front, the frame matches the render layer within 32 per channel.
    for (const auto& [x, y] : {std::pair{300, 600}, {700, 500}, {150, 384}})
        EXPECT_LE(ChannelDistance(TgaPixel(render, x, y), At(x, y)), 32) << x << ", " << y;
    // The start projected at height 45 must differ from the render layer by more than 40, which
    // shows the hero drawn there.
    const auto [heroX, heroY] = pixel(demoworld::kStartX, demoworld::kStartY, 45);
    EXPECT_GT(ChannelDistance(TgaPixel(render, heroX, heroY), At(heroX, heroY)), 40) << "the hero covers the start";
    // The ring's point, 4.5 left of its place at height 1.5, must likewise differ from the bare
    // render layer.
    const auto [ringX, ringY] = pixel(demoshop::kRingX - 4.5f, demoshop::kRingY, 1.5f);
    EXPECT_GT(ChannelDistance(TgaPixel(render, ringX, ringY), At(ringX, ringY)), 40) << "the ring";
}

}  // namespace
