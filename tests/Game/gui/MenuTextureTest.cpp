/*
 * Exercises CTexture loading from the language folder or the default one, and drawing as one
 * screen-space quad over the image's own pixels. It also covers low-detail files, fades on the
 * second clock, material reference counts across copies, and failed loads. The fixture captures
 * each draw, so the vertices and the render and sampler states used during it can be compared with
 * the states left afterwards.
 */
#include <gtest/gtest.h>

#include "Game/gui/MenuTexture.h"
#include "GuiFixture.h"
#include "engine3D/materials/Materials.h"

namespace {

using dv::d3d::DrawRecord;

class MenuTexture : public GuiTest {
protected:
    // The one draw of rendering the texture at (x, y); fails when there is not exactly one.
    DrawRecord RenderOnce(CTexture& t, int x = 0, int y = 0) {
        Control()->ClearDraws();
        t.Render(x, y);
        std::vector<DrawRecord> draws = TakeDraws();
        // This is a non-fatal check, so a wrong count still returns an empty record and the test
        // goes on.
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? DrawRecord{} : draws[0];
    }
    static DWORD Factor(const DrawRecord& d) { return d.states.Render(D3DRS_TEXTUREFACTOR); }
};

TEST_F(MenuTexture, LanguageFolderFirstThenDefault) {
    Write("menu/en/both.tga", SolidTga(8, 4, 0xFFFF0000));
    Write("menu/default/both.tga", SolidTga(6, 2, 0xFF00FF00));
    Write("menu/default/onlydefault.tga", SolidTga(6, 2, 0xFF00FF00));
    Write("menu/en/onlyenglish.tga", SolidTga(8, 4, 0xFFFF0000));
    Start();
    struct Case {
        int language;
        const char* name;
        const char* folder;
    } cases[] = {
        {2, "both", "menu/en"},              // English
        {2, "onlydefault", "menu/default"},  // found outside menu\en: looked up again
        {-1, "both", "menu/default"},        // no language
        {14, "both", "menu/default"},        // beyond the table
        {3, "both", "menu/default"},         // German, which has no folder
        {-1, "onlyenglish", "menu/en"},      // nowhere else
    };
    // Language 2 uses menu/en. No language (-1), an index past the table (14) and German (3, which
    // has no folder) use menu/default. A name found in only one folder is taken from there
    // whatever the language.
    for (const Case& c : cases) {
        SCOPED_TRACE(Fmt("language %d, %s", c.language, c.name));
        app.language = c.language;
        CTexture t(c.name);
        ASSERT_EQ(0, t.Load());
        ASSERT_TRUE(t.file.Valid());
        EXPECT_TRUE(EndsWith(loader->Entry(t.file).directory, c.folder)) << loader->Entry(t.file).directory;
        // The loader's preferred folder is left empty after each load.
        EXPECT_TRUE(loader->preferred.empty());
    }
}

TEST_F(MenuTexture, PaddedImageDrawsItsOwnPixelsOnly) {
    Write("menu/default/panel.tga", SolidTga(300, 200, 0xFF102030));
    Start();
    CTexture t("panel");
    ASSERT_EQ(0, t.Load());
    // The image is padded up to powers of two, so 300 x 200 becomes 512 x 256.
    EXPECT_EQ(512, t.textureSize[0]);
    EXPECT_EQ(256, t.textureSize[1]);
    EXPECT_EQ(300, t.sourceSize[0]);
    EXPECT_EQ(200, t.sourceSize[1]);

    const DrawRecord d = RenderOnce(t, 10, 20);
    EXPECT_EQ(D3DPT_TRIANGLEFAN, d.primitive);
    EXPECT_EQ(2u, d.primitiveCount);
    EXPECT_EQ(TVertexPosrhwTex::FVF, d.fvf);
    ASSERT_EQ(4u, d.VertexCount());
    // u ends at 300 / 512 = 0.5859375 and v at 200 / 256 = 0.78125, so the padding is never
    // sampled; the corners sit half a pixel up and left.
    const float expected[4][4] = {
        {9.5f, 19.5f, 0, 0},
        {309.5f, 19.5f, 0.5859375f, 0},
        {309.5f, 219.5f, 0.5859375f, 0.78125f},
        {9.5f, 219.5f, 0, 0.78125f},
    };
    for (UINT i = 0; i < 4; ++i) {
        const auto& v = d.Vertex<TVertexPosrhwTex>(i);
        EXPECT_FLOAT_EQ(expected[i][0], v.x) << i;
        EXPECT_FLOAT_EQ(expected[i][1], v.y) << i;
        EXPECT_FLOAT_EQ(0.5f, v.z);
        EXPECT_FLOAT_EQ(1.0f, v.rhw);
        EXPECT_FLOAT_EQ(expected[i][2], v.u) << i;
        EXPECT_FLOAT_EQ(expected[i][3], v.v) << i;
    }
    // Drawn texel for pixel, over everything; the engine's defaults afterwards.
    EXPECT_EQ(D3DTEXF_POINT, d.states.Sampler(0, D3DSAMP_MAGFILTER));
    EXPECT_EQ(D3DTEXF_POINT, d.states.Sampler(0, D3DSAMP_MINFILTER));
    EXPECT_EQ(DWORD(D3DCULL_NONE), d.states.Render(D3DRS_CULLMODE));
    EXPECT_EQ(0u, d.states.Render(D3DRS_ZENABLE));
    EXPECT_EQ(1u, d.states.Render(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(0xFFFFFFFFu, Factor(d));
    // After the draw, culling, depth test, alpha test and filtering are back to the values the
    // engine had before.
    EXPECT_EQ(DWORD(D3DCULL_CW), RS(D3DRS_CULLMODE));
    EXPECT_EQ(1u, RS(D3DRS_ZENABLE));
    EXPECT_EQ(0u, RS(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(0xFFFFFFFFu, RS(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ(D3DTEXF_LINEAR, SAMP(0, D3DSAMP_MAGFILTER));
}

TEST_F(MenuTexture, LowDetailFileCoversTheFullSizeArea) {
    Write("menu/default/logo.tga", SolidTga(64, 32, 0xFFFFFFFF));
    Write("menu/default/low1_logo.tga", SolidTga(32, 16, 0xFFFFFFFF));
    app.menuTextureDetail = 1.7;  // truncated to level 1
    app.textureDetail = 2;
    Start();
    CTexture t("logo");
    ASSERT_EQ(0, t.Load());
    EXPECT_EQ(1.0, t.detailLevel);
    // Detail level 1 loads low1_logo, which is half the size.
    EXPECT_EQ(32, t.sourceSize[0]);
    EXPECT_EQ(2, loader->detailLevel);  // the general setting again
    const DrawRecord d = RenderOnce(t);
    // Vertex 2 is the bottom-right corner, at 64 - 0.5 and 32 - 0.5, so the smaller file still
    // covers the full-size area.
    EXPECT_FLOAT_EQ(63.5f, d.Vertex<TVertexPosrhwTex>(2).x);
    EXPECT_FLOAT_EQ(31.5f, d.Vertex<TVertexPosrhwTex>(2).y);
}

TEST_F(MenuTexture, FadesFollowTheSecondClock) {
    Write("menu/default/pic.tga", SolidTga(4, 4, 0xFFFFFFFF));
    Start();
    enum Kind { In, Out };
    struct Frame {
        double time;
        DWORD factor;  // 0 with hidden: nothing drawn
        bool hidden;
    };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t colour;
        double duration;
        double transparency;
        std::vector<Frame> frames;
    } cases[] = {
        {"fade-in from invisible",
         In,
         0,
         2.0,
         0,
         {{0, 0x00000000, false}, {1, 0x80808080, false}, {2.5, 0xFFFFFFFF, false}}},
        {"fade-out to hidden", Out, 0, 2.0, 0, {{0, 0xFFFFFFFF, false}, {1, 0x80808080, false}, {2.5, 0, true}}},
        {"white fade-in is full at half time",
         In,
         0xFFFFFFFF,
         2.0,
         0,
         {{0.5, 0x80808080, false}, {1, 0xFFFFFFFF, false}}},
        {"a fade-in of no duration is over at once", In, 0, 0.0, 0, {{0, 0xFFFFFFFF, false}}},
        {"a fade-out of no duration hides at once", Out, 0, 0.0, 0, {{0, 0, true}}},
        {"transparency wins over a fade", In, 0, 2.0, 0.5, {{0, 0x80808080, false}, {2.5, 0x80808080, false}}},
    };
    // Colour 0 fades from black: the factor is 0 at the start, half at 1 s of 2 and full after the
    // end. A white fade-in reaches half at 0.5 s and full at 1 s, half its duration. A
    // transparency of 0.5 holds the factor at half throughout the fade.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTexture t("pic");
        ASSERT_EQ(0, t.Load());
        t.SetTransparency(c.transparency);
        // Each fade starts at 10 s on the clock, and each frame adds its time to that.
        ei.time2 = 10.0;
        if (c.kind == In)
            t.FadeIn(c.duration, c.colour, 0.0, 0.0);
        else
            t.FadeOut(c.duration, c.colour, 0.0, 0.0);
        for (const Frame& f : c.frames) {
            SCOPED_TRACE(Fmt("at %.1f s", f.time));
            ei.time2 = 10.0 + f.time;
            Control()->ClearDraws();
            t.Render(0, 0);
            const std::vector<DrawRecord> draws = TakeDraws();
            // A finished fade-out sets hidden, and a hidden texture draws nothing.
            EXPECT_EQ(f.hidden, t.hidden);
            ASSERT_EQ(f.hidden ? 0u : 1u, draws.size());
            if (!f.hidden) {
                EXPECT_EQ(f.factor, Factor(draws[0]));
            }
        }
    }
}

TEST_F(MenuTexture, FadeOutDuringFadeInContinuesItsTiming) {
    Write("menu/default/pic.tga", SolidTga(4, 4, 0xFFFFFFFF));
    Start();
    CTexture t("pic");
    ASSERT_EQ(0, t.Load());
    ei.time2 = 0;
    t.FadeIn(4.0, 0, 0.0, 0.0);
    ei.time2 = 1;
    t.FadeOut(1.0, 0xFFFFFFFF, 0.5, 0.0);  // duration, colour and progress of the fade-in stay
    ei.time2 = 2;
    // At 2 s the factor is half, as a 4 s fade started at 0 would give.
    EXPECT_EQ(0x80808080u, Factor(RenderOnce(t)));
    ei.time2 = 4.5;
    t.Render(0, 0);
    // By 4.5 s, past that fade's end at 4 s, the texture is hidden.
    EXPECT_TRUE(t.hidden);
}

TEST_F(MenuTexture, CopiesHoldTheirOwnMaterialReference) {
    Write("menu/default/icon.tga", SolidTga(4, 4, 0xFFFFFFFF));
    Start();
    auto original = std::make_unique<CTexture>("icon");
    ASSERT_EQ(0, original->Load());
    // Load takes one reference on the material, whose id is nonzero.
    const uint32_t id = original->GetMaterial();
    ASSERT_NE(0u, id);
    EXPECT_EQ(1, ei.mats->GetRefCount(id));
    {
        CTexture copy(*original);
        CTexture assigned;
        assigned = *original;
        assigned = *original;  // again: the old reference is traded, not kept
        EXPECT_EQ(id, copy.GetMaterial());
        // original, copy and assigned hold three references; the second assignment gives up its
        // previous reference, otherwise the count would be four.
        EXPECT_EQ(3, ei.mats->GetRefCount(id));
        // The copy draws one quad of two triangles.
        EXPECT_EQ(1u, RenderOnce(copy).primitiveCount / 2);
    }
    // Destroying the copies releases their references.
    EXPECT_EQ(1, ei.mats->GetRefCount(id));
    original.reset();
    // Releasing the last reference frees the material.
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(id));
}

TEST_F(MenuTexture, NothingToLoadOrNotFound) {
    Write("menu/default/broken.tga", "not an image");
    app.textureDetail = 1;
    Start();
    struct Case {
        const char* name;
        int result;
    } cases[] = {{"", 1}, {"missing", E_FAIL}, {"broken", E_FAIL}};
    // An empty name returns 1 rather than a failure code, while a missing file and a file that is
    // not an image return E_FAIL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTexture t(c.name);
        // Setting the loader to level 5 first shows that Load puts it back to the application's
        // texture detail, 1, even when loading fails.
        loader->SetDetailLevel(5);
        EXPECT_EQ(c.result, t.Load());
        // loadAttempted is set in all three cases, and no material is kept.
        EXPECT_TRUE(t.loadAttempted);
        EXPECT_EQ(0u, t.GetMaterial());
        EXPECT_EQ(1, loader->detailLevel);
        Control()->ClearDraws();
        t.Render(0, 0);
        EXPECT_TRUE(TakeDraws().empty());
    }
}

}  // namespace
