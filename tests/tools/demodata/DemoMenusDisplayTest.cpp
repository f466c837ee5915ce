#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DemoScreens.h"
#include "Game/screens/InventoryScreen.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/utils/textureManager.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoMenus.h"
#include "tools/demodata/InventoryScreenData.h"
#include "tools/demodata/InventoryData.h"
#include "tools/demodata/ScreenArt.h"
#include "tests/support/TestMedia.h"

namespace {

constexpr UINT kWidth = 1024, kHeight = 768;

// The main inventory on the OpenGL device at the virtual screen's size, over
// the generated demo data, the hero holding the sword.
class DemoInventoryDisplay : public testing::Test {
protected:
    void SetUp() override {
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        std::string error;
        ASSERT_TRUE(WriteDemoData(data.path.string(), error)) << error;
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);

        ASSERT_TRUE(gltest::SetTargets(dev, kWidth, kHeight, target, depth));
        ASSERT_EQ(D3D_OK, dev->BeginScene());
        ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));

        screens = std::make_unique<CDemoScreens>(data.path, app);
        screens->hero->AddItem("SWORD");
        // In the game's inventory slot, where the item buttons find it.
        auto slot = std::make_unique<CMainInventoryScreen>();
        screen = &slot->Window();
        screens->game->screens.Set(kScreenInventory, std::move(slot));
        ASSERT_EQ(0, screen->Init());
        screens->game->screens.Open(kScreenInventory);
        screen->Refresh();
        gMessageDispatcher.Dispatch();
    }
    void TearDown() override {
        gMessageDispatcher.Dispatch();
        screen = nullptr;
        screens->game->screens.Set(kScreenInventory, nullptr);
        screens.reset();
        gMenuBase = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        if (!dev) return;
        dev->EndScene();
        target.reset();
        depth.reset();
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        EXPECT_EQ(D3D_OK, dev->Reset(&p));
    }
    uint32_t Pixel(const std::vector<uint32_t>& pixels, POINT p) const {
        return pixels[size_t(p.y) * kWidth + size_t(p.x)] | 0xFF000000u;
    }

    IDirect3DDevice9* dev = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    TempDir data;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    TestApp app;
    // No application: no sound or video file is found.
    CTestMedia media;
    std::unique_ptr<CDemoScreens> screens;
    CDVMainInventory* screen = nullptr;  // the game's inventory screen's window
};

TEST_F(DemoInventoryDisplay, DrawsTheSwordIconOnTheGridAndItsNameInThePanel) {
    screen->LoadSubMenu(CDVMainInventory::kWeapons);
    gMessageDispatcher.Dispatch();
    ASSERT_EQ("Short Sword", screen->descriptionLines[0]->text.GetText());
    screen->Render(0, 0);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(dv::d3d::ReadSurface(target.get(), pixels, w, h));
    ASSERT_EQ(size_t(kWidth) * kHeight, pixels.size());

    // The icon (64 x 64) in the grid's first cell at (80, 221): the blade's
    // steel wherever the sword's picture has steel all round.
    const uint32_t sword = demomenus::kIcons[0].colour;
    int steel = 0, drawn = 0;
    for (int y = 1; y < 63; ++y)
        for (int x = 1; x < 63; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) inside &= screenart::SwordTexel(x + dx, y + dy) == sword;
            if (!inside) continue;
            ++steel;
            drawn += static_cast<bool>(gltest::Near(sword, Pixel(pixels, POINT{80 + x, 221 + y}), 2));
        }
    ASSERT_GT(steel, 20) << "the sword's picture has a blade";
    EXPECT_GT(drawn, steel * 9 / 10) << "of " << steel;
    // The screen's background beside the cell: the panel behind the grid,
    // nearly opaque over the (black) game.
    const uint32_t panel = inventoryscreendata::BackgroundTexel(300, 400);
    uint32_t overBlack = 0xFF000000u;
    for (int shift : {0, 8, 16}) overBlack |= ((panel >> shift & 0xFFu) * (panel >> 24) / 255u) << shift;
    EXPECT_ARGB(overBlack, Pixel(pixels, POINT{300, 400}), 2);
    // The name on the panel's first line at (214, 540): some lit pixels brighter than the panel.
    int lit = 0;
    for (int y = 538; y < 556; ++y)
        for (int x = 214; x < 300; ++x) lit += (Pixel(pixels, POINT{x, y}) & 0xFF) > 0xA0;
    EXPECT_GT(lit, 20);
}

}  // namespace
