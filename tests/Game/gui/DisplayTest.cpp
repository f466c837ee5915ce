/*
 * Draws text through the menu font onto the OpenGL device and compares the read-back pixels texel
 * by texel with the generated font. SetUp resets the device, writes a data folder with the
 * materials and the "plain" font, builds the loader and engine, binds a readable target, then
 * begins a scene and clears it to opaque black before loading the font and registering it with the
 * application double as `gMenuBase`. TearDown releases these in reverse.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Game/gui/MenuText.h"
#include "GuiFixture.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/utils/textureManager.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"

namespace {

// Size of the offscreen target; Read must return exactly width x height ARGB values.
constexpr UINT width = 96, height = 48;

// The OpenGL device drawing into a lockable target, an engine over a data folder
// with the generated font "plain" and the menu material, the application double.
class Display : public testing::Test {
protected:
    void SetUp() override {
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));

        WriteFile(data / "default0.mtl", "pass {\n}\n");
        WriteFile(data / "DVMenuTransparent.mtl", menuMaterialScript);
        std::filesystem::create_directories(data.path / "fonts/default");
        WriteFile(data / "fonts/default/plain.dvfnt", desc.Metrics());
        WriteFile(data / "fonts/default/plain_dvfnt.tga", desc.Tga());
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);

        // The targets are bound before BeginScene and Clear so the clear and the text land on the
        // surface Read locks.
        ASSERT_TRUE(gltest::SetTargets(dev, width, height, target, depth));
        ASSERT_EQ(D3D_OK, dev->BeginScene());
        ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));

        font = std::make_unique<menu::CMenuFont>();
        ASSERT_EQ(0, font->Load("plain"));
        app.fonts.push_back(font.get());
        gMenuBase = &app;
    }
    void TearDown() override {
        // `gMenuBase` points at `app`, whose font list holds the raw font pointer, so it is
        // cleared before the font is freed.
        gMenuBase = nullptr;
        font.reset();
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        // When SetUp's device assertion failed, `dev` is null and no scene was begun.
        if (!dev) return;
        dev->EndScene();
        target.reset();
        depth.reset();
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        EXPECT_EQ(D3D_OK, dev->Reset(&p));
    }
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), argb, w, h));
        return argb;
    }

    TFontSpec desc;

    IDirect3DDevice9* dev = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    TempDir data;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<menu::CMenuFont> font;
    TestApp app;
};

TEST_F(Display, TextShowsTheGlyphTexelsPixelForPixel) {
    // "BD": B (width 7, no overlap) at x 8, D (width 9) at x 15; both 16 rows from y 6.
    menu::CText text(0);
    text.Init();
    text.SetText("BD");
    text.offset[0] = 3;
    text.offset[1] = 1;
    text.Render(5, 5);
    const std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(size_t(width) * height, pixels.size());

    struct Glyph {
        int code, x;
    } glyphs[] = {{'B', 8}, {'D', 15}};
    int inked = 0;
    for (const Glyph& g : glyphs)
        for (int gy = 0; gy < desc.cellHeight; ++gy)
            for (int gx = 0; gx < desc.widths[g.code]; ++gx) {
                // The atlas holds 16 cells per row: 'B' (66) sits in column 2, row 4.
                const uint32_t texel =
                    desc.Texel((g.code % 16) * desc.cellWidth + gx, (g.code / 16) * desc.cellHeight + gy);
                // Any nonzero texel alpha is ink and should come out white; the tolerance is 2 per
                // channel.
                const uint32_t expected = texel >> 24 ? 0xFFFFFFFF : 0xFF000000;
                inked += texel >> 24 ? 1 : 0;
                // Render origin (5, 5) plus offsets (3, 1) puts the text at (8, 6); the alpha bits
                // are forced, so only the colour is compared.
                const uint32_t actual = pixels[size_t(6 + gy) * width + size_t(g.x + gx)] | 0xFF000000;
                EXPECT_ARGB(expected, actual, 2) << char(g.code) << " texel " << gx << ", " << gy;
            }
    // Keeps the test from passing on an all-transparent font, where every pixel would match black.
    EXPECT_GT(inked, 50);
    // Nothing beyond the text.
    for (int y = 0; y < int(height); ++y) {
        // Column 7 is just left of B and column 30 lies past D's end at 15 + 9 = 24.
        EXPECT_ARGB(0xFF000000, pixels[size_t(y) * width + 30] | 0xFF000000);
        EXPECT_ARGB(0xFF000000, pixels[size_t(y) * width + 7] | 0xFF000000);
    }
}

}  // namespace
