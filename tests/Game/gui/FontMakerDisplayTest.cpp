#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/gui/MenuFont.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tools/minidata/MiniData.h"

namespace {

constexpr UINT width = 256, height = 64;

// The minimal data set's "Dialog" font, with the program's spacing, drawn in
// white on black on the OpenGL device and read back.
class GeneratedFontDisplay : public testing::Test {
protected:
    void SetUp() override {
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        std::string error;
        ASSERT_TRUE(WriteMiniData(data.path.string(), error)) << error;
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);

        ASSERT_TRUE(gltest::SetTargets(dev, width, height, target, depth));
        ASSERT_EQ(D3D_OK, dev->BeginScene());
        ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        font = std::make_unique<menu::CMenuFont>();
        ASSERT_EQ(0, font->Load("Dialog"));
        font->SetSpacing(11, 7);
    }
    void TearDown() override {
        font.reset();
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
    // Whether the pixel is lit (any channel above half).
    std::vector<bool> Lit() {
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), argb, w, h));
        std::vector<bool> lit(argb.size());
        for (size_t i = 0; i < argb.size(); ++i)
            lit[i] = ((argb[i] >> 16) & 0xFF) > 128 || ((argb[i] >> 8) & 0xFF) > 128 || (argb[i] & 0xFF) > 128;
        return lit;
    }

    IDirect3DDevice9* dev = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    TempDir data;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<menu::CMenuFont> font;
};

TEST_F(GeneratedFontDisplay, TextLightsEachLettersAdvanceAndNothingElse) {
    // Slovak letters in Windows-1250: "Žltý kôň".
    const std::string text = "Hello \x8Elt\xFD k\xF4\xF2";
    const int x = 8, y = 4;
    font->DrawText(x, y, 0xFFFFFFFF, text);
    const std::vector<bool> lit = Lit();
    ASSERT_EQ(size_t(width) * height, lit.size());

    // The glyphs lie within the cell below its empty first row (the caron of
    // a capital reaches into the line gap) and within the text's width.
    const int top = y + 1, bottom = y + font->GetCellHeight();
    const int right = x + font->GetTextWidth(text) + 11;
    int inked = 0;
    for (int py = 0; py < int(height); ++py)
        for (int px = 0; px < int(width); ++px)
            if (lit[size_t(py) * width + size_t(px)]) {
                ++inked;
                EXPECT_TRUE(py >= top && py < bottom && px >= x && px < right) << px << ", " << py;
            }
    // Letters, not boxes.
    EXPECT_GT(inked, 150);
    EXPECT_LT(inked, (right - x) * (bottom - top) / 3);

    // Every letter lights pixels within its own advance.
    double pen = x;
    for (unsigned char c : text) {
        const double advance = font->GetWidth(c) - font->GetOverlap(c) - 11;
        if (c != ' ') {
            int letter = 0;
            for (int py = top; py < bottom; ++py)
                for (int px = int(pen); px < int(pen + advance); ++px) letter += lit[size_t(py) * width + size_t(px)];
            EXPECT_GT(letter, 4) << "letter " << int(c) << " at " << pen;
        }
        pen += advance;
    }
}

}  // namespace
