/*
 * Exercises menu captions. A CText takes its string and font from the application's tables on Init
 * and draws through the fixture's generated fonts, so fades, transparency, maximum width,
 * alignment and highlighting can be checked on the recorded draws. Every fade runs on the engine's
 * second clock, ei.time2, which the tests set directly before each render.
 */
#include <gtest/gtest.h>

#include "Game/gui/MenuText.h"
#include "GuiFixture.h"

namespace {

using dv::d3d::DrawRecord;

// Captions drawn with the generated font (fonts 0: "plain"; 1: "title", with a Light variant).
class MenuText : public GuiTest {
protected:
    // Fonts 0 and 1 are added in that order, and the title font's Light variant is drawn shifted
    // by (2, 3) when highlighted.
    void SetUp() override {
        GuiTest::SetUp();
        TFontSpec desc;
        desc.cellHeight = 16;
        WriteFont("fonts/default/plain", desc);
        WriteFont("fonts/default/title", desc);
        WriteFont("fonts/default/titleLight", desc);
        // String id 7 resolves through the key MENU_007.
        app.texts["MENU_007"] = "Start";
        Start();
        plain = AddFont("plain");
        title = AddFont("title");
        title->lightOffset[0] = 2;
        title->lightOffset[1] = 3;
    }
    // The one draw of rendering the text at p, or an empty record when nothing was drawn.
    DrawRecord Draw(menu::CText& text, int x = 0, int y = 0) {
        // Clearing first keeps earlier draws out of the record.
        Control()->ClearDraws();
        text.Render(x, y);
        std::vector<DrawRecord> draws = TakeDraws();
        EXPECT_LE(draws.size(), 1u);
        // An empty record has a primitive count of 0, which the tests read as nothing drawn.
        return draws.empty() ? DrawRecord{} : draws[0];
    }
    static DWORD Factor(const DrawRecord& d) { return d.states.Render(D3DRS_TEXTUREFACTOR); }

    menu::CMenuFont* plain = nullptr;
    menu::CMenuFont* title = nullptr;
};

TEST_F(MenuText, InitTakesTheTextAndFontOfTheApplication) {
    struct Case {
        int stringId;
        int fontId;
        const char* text;
        int font;
    } cases[] = {{7, 1, "Start", 1}, {0, 0, "", 0}, {-1, 1, "", 1}, {7, 9, "Start", 0}, {3, -2, "ERROR", 0}};
    // Id 7 gives "Start", ids 0 and -1 give empty texts, and the unknown id 3 gives "ERROR". Font
    // ids out of range, 9 or -2, fall back to font 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(Fmt("string %d, font %d", c.stringId, c.fontId));
        menu::CText text(c.stringId);
        text.fontId = c.fontId;
        EXPECT_EQ(0, text.Init());
        EXPECT_EQ(c.text, text.GetText());
        EXPECT_EQ(app.fonts[size_t(c.font)], text.GetFont());
        // Only a non-empty text draws anything.
        EXPECT_EQ(c.text[0] == '\0' ? 0u : 1u, Draw(text).primitiveCount ? 1u : 0u);
    }
}

TEST_F(MenuText, FadesOnTheSecondClock) {
    enum Op { In, Out };
    struct Step {
        double time;
        Op op;  // started at this time when the duration is not negative
        double duration;
        bool drawn;
        DWORD factor;  // 0 when not checked
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"fade-in", {{0, In, 2, true, 0x00000000}, {1, In, -1, true, 0x80808080}, {2.5, In, -1, true, 0}}},
        {"fade-out",
         {{0, Out, 2, true, 0xFFFFFFFF},
          {1, Out, -1, true, 0x80808080},
          {2.5, Out, -1, false, 0},
          {3, Out, -1, false, 0},
          {3, In, 0, true, 0}}},
        {"fade-out during a fade-in restarts the clock",
         {{0, In, 4, true, 0},
          {1, Out, 2, true, 0xFFFFFFFF},
          {2, Out, -1, true, 0x80808080},
          {3.5, Out, -1, false, 0}}},
        {"no duration", {{0, In, 0, true, 0}, {1, Out, 0, false, 0}}},
    };
    // A fade-in starts at factor 0 and reaches 0x80 half way, and a fade-out starts at full and
    // stops drawing once it is over. A fade-out started during a fade-in counts from its own
    // start. A zero-length fade-out hides the text at once, and a later zero-length fade-in shows
    // it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu::CText text(7);
        text.fontId = 0;
        text.Init();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(Fmt("at %.1f s", s.time));
            ei.time2 = 100 + s.time;
            if (s.duration >= 0) {
                if (s.op == In)
                    text.FadeIn(s.duration, 0, 0);
                else
                    text.FadeOut(s.duration, 0, 0);
            }
            const DrawRecord d = Draw(text);
            EXPECT_EQ(s.drawn, d.primitiveCount > 0);
            if (s.factor) {
                EXPECT_EQ(s.factor, Factor(d));
            }
            // Each render leaves the texture factor back at full white.
            EXPECT_EQ(0xFFFFFFFFu, RS(D3DRS_TEXTUREFACTOR));
        }
    }
}

TEST_F(MenuText, TransparencyBeyondAThresholdAndMaximumWidth) {
    menu::CText text(0);
    text.Init();
    text.SetText(std::string(30, 'a'));  // 300 pixels
    text.SetTransparency(0.2);
    EXPECT_EQ(0xFFFFFFFFu, Factor(Draw(text)));
    // A transparency of 0.2 leaves the factor at full, while 0.8 draws at half intensity.
    text.SetTransparency(0.8);
    EXPECT_EQ(0x80808080u, Factor(Draw(text)));
    text.SetTransparency(0);

    // Fitting 300 pixels of text into 200 gives a scale of 2/3, applied to both axes.
    text.maxWidth = 200;
    // The second frame gets the same 2/3, so the scale does not compound from one render to the
    // next.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const TQuad q = GlyphQuad(Draw(text), 0);
        // An 'a' quad spans its glyph width of 11, not its advance of 10.
        EXPECT_NEAR(11 * 2.0 / 3, q.right - q.left, 1e-4);
        EXPECT_NEAR(16 * 2.0 / 3, q.bottom - q.top, 1e-4);
        EXPECT_NEAR(2.0 / 3, text.scale[0], 1e-9);
    }
}

TEST_F(MenuText, AlignmentAndColour) {
    menu::CText text(0);
    text.Init();
    text.SetText("aa");  // 20 pixels
    text.colour = 0xFF00FF00;
    text.offset[0] = 5;
    text.offset[1] = 7;
    struct Case {
        bool right, centred;
        float left;
        uint32_t colour;
    } cases[] = {
        {false, false, 105, 0xFF00FF00},
        {true, false, 85, 0xFF00FF00},
        {false, true, 95, 0xFFFFFFFF},  // centred texts are white
    };
    // Worked lefts at x 100 with offset 5: left-aligned gives 105, right-aligned gives 105 - 20 =
    // 85, and centred gives 105 - 10 = 95.
    for (const Case& c : cases) {
        text.rightAligned = c.right;
        text.centred = c.centred;
        const DrawRecord d = Draw(text, 100, 0);
        ASSERT_EQ(4u, d.primitiveCount);
        EXPECT_FLOAT_EQ(c.left - 0.5f, GlyphQuad(d, 0).left);
        // The top is y 0 plus offset 7, less half a pixel.
        EXPECT_FLOAT_EQ(6.5f, GlyphQuad(d, 0).top);
        EXPECT_EQ(c.colour, d.Vertex<TVertexPosrhwColTex>(0).colour);
    }
}

TEST_F(MenuText, HighlightDrawsWithTheLightFontOnly) {
    menu::CText text(7);
    text.fontId = 0;
    text.Init();
    Control()->ClearDraws();
    text.RenderHighlighted(10, 10);
    // The plain font has no Light variant, so a highlight draws nothing.
    EXPECT_TRUE(TakeDraws().empty());

    text.fontId = 1;
    text.Init();
    text.RenderHighlighted(10, 10);
    const std::vector<DrawRecord> draws = TakeDraws();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(ei.mats->GetNoRef(title->GetLightFont()->GetMaterialId())->GetTexture(0), draws[0].textures[0]);
    // The quad sits at x 10 plus light offset 2 and y 10 plus 3, each less half a pixel.
    EXPECT_FLOAT_EQ(11.5f, GlyphQuad(draws[0], 0).left);
    EXPECT_FLOAT_EQ(12.5f, GlyphQuad(draws[0], 0).top);
    EXPECT_EQ(title, text.GetFont());  // its own font again
}

// A caption highlighted at its own scale leaves the Light variant at it; the
// font's scale set afterwards holds for the variant too, so a highlight drawn
// next has the font's size, not the last caption's.
TEST_F(MenuText, TheFontsScaleHoldsForItsLightVariant) {
    menu::CText caption(7);
    caption.fontId = 1;
    caption.Init();
    caption.SetScale({0.75, 0.75});
    caption.RenderHighlighted(10, 10);
    ASSERT_EQ(1u, TakeDraws().size());
    for (const double scale : {1.0, 1.5}) {
        // At each font scale, the variant matches both the scale and a measured width.
        title->SetScale(float(scale), float(scale));
        EXPECT_EQ(title->GetScale(), title->GetLightFont()->GetScale()) << scale;
        EXPECT_EQ(title->GetTextWidth("Start"), title->GetLightFont()->GetTextWidth("Start")) << scale;
    }
}

}  // namespace
