/*
 * Exercises the menu font against fonts that the shared GUI fixture generates, whose widths and
 * overlaps follow the formulas noted below, so that expected positions can be worked out by hand.
 * Each test writes its font or sheet files first, calls Start(), and only then loads, measures,
 * wraps or draws. It then inspects the recorded draw calls and the game log. A later group builds
 * hand-drawn glyph sheets as TGA images and reads them with CreateFromDds. It exports them as
 * packed metrics and a DXT3 DDS texture, then loads that export back and compares it texel by
 * texel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Game/gui/MenuFont.h"
#include "GuiFixture.h"
#include "engine3D/materials/Materials.h"

namespace {

using dv::d3d::DrawRecord;

// Codes used below, with the generated font's widths (4 + code % 9) and overlaps (code % 2).
constexpr unsigned char A = 'A';  // width 6, overlap 1
constexpr unsigned char B = 'B';  // width 7, overlap 0
constexpr unsigned char C = 'C';  // width 8, overlap 1

class MenuFont : public GuiTest {
protected:
    // Only the cell height is set; every other field keeps the defaults of TFontSpec.
    TFontSpec Desc(int cellHeight = 16) {
        TFontSpec desc;
        desc.cellHeight = cellHeight;
        return desc;
    }
    // The generated font at fonts/default/name, loaded.
    std::unique_ptr<menu::CFont> Loaded(const std::string& name = "plain") {
        auto font = std::make_unique<menu::CFont>();
        // This is a non-fatal check, so a failed load is reported but the font is still returned
        // and the test goes on.
        EXPECT_EQ(0, font->Load(name));
        return font;
    }
    // Sums the triangles over several draws; each drawn character adds two, so this counts
    // characters across batches.
    UINT Primitives(const std::vector<DrawRecord>& draws) {
        UINT n = 0;
        for (const DrawRecord& d : draws) n += d.primitiveCount;
        return n;
    }
};

// The generated font "plain", loaded.
class PlainFont : public MenuFont {
protected:
    void SetUp() override {
        MenuFont::SetUp();
        // The font file is written before Start() and loaded after it, the same order every test
        // here keeps.
        WriteFont("fonts/default/plain", Desc());
        Start();
        font = Loaded();
    }
    std::unique_ptr<menu::CFont> font;
};

TEST_F(MenuFont, LoadsFromTheLanguageFolderThenTheDefault) {
    WriteFont("fonts/en/menu", Desc(16));
    WriteFont("fonts/default/menu", Desc(8));
    Start();
    struct Case {
        int language;
        int cellHeight;
    } cases[] = {{2, 16}, {-1, 8}, {1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        app.language = c.language;
        menu::CFont font;
        ASSERT_EQ(0, font.Load("menu"));
        EXPECT_EQ(c.cellHeight, font.GetCellHeight());
        // An empty text still measures one line, which is the cell height.
        EXPECT_EQ(c.cellHeight, font.GetTextHeight(""));
        // Loading leaves no preferred folder set in the loader.
        EXPECT_TRUE(loader->preferred.empty());
    }
}

TEST_F(PlainFont, MeasuresLinesWithSpacingScaleAndDetail) {
    struct Case {
        std::string text;
        double scaleX, scaleY;
        int spacing, lineGap;
        int width, height;
    } cases[] = {
        {"", 1, 1, 0, 0, 0, 16},       {"AB", 1, 1, 0, 0, 12, 16},
        {"AB\nC", 1, 1, 0, 0, 12, 32}, {"C\nAB", 1, 1, 0, 0, 12, 32},  // the longer line counts, wherever it is
        {"AB", 1, 1, 1, 2, 10, 14},    {"AB\nC", 2, 0.5, 0, 2, 24, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        font->SetScale({c.scaleX, c.scaleY});
        font->SetSpacing(c.spacing, c.lineGap);
        EXPECT_EQ(c.width, font->GetTextWidth(c.text));
        EXPECT_EQ(c.height, font->GetTextHeight(c.text));
    }
    // Scale and spacing stay set on the font, so they are reset before the kerning check.
    font->SetScale(1.0f, 1.0f);
    font->SetSpacing(0, 0);
    font->AdjustKerning(128, 2, 99);  // codes below 128 overlap by 2 more
    // A's and B's overlaps each grow by 2, so the width is 12 - 4 = 8.
    EXPECT_EQ(8, font->GetTextWidth("AB"));
}

TEST_F(PlainFont, DrawsOneTexturedQuadPerCharacter) {
    font->SetSpacing(1, 3);
    // Spacing 1 moves each advance one texel left, and line gap 3 moves each new line three texels
    // up.
    font->DrawText(100, 50, 0xFF112233, "AB\nC");
    const std::vector<DrawRecord> draws = TakeDraws();
    ASSERT_EQ(1u, draws.size());
    const DrawRecord& d = draws[0];
    EXPECT_EQ(D3DPT_TRIANGLELIST, d.primitive);
    EXPECT_EQ(8u, d.primitiveCount);  // the line feed too
    EXPECT_EQ(TVertexPosrhwColTex::FVF, d.fvf);
    // A triangle list shares no vertices, so each quad takes six: 4 quads make 24.
    ASSERT_EQ(24u, d.VertexCount());
    // The draw samples the texture of the font's own material.
    EXPECT_EQ(ei.mats->GetNoRef(font->GetMaterialId())->GetTexture(0), d.textures[0]);
    for (UINT i = 0; i < 24; ++i) EXPECT_EQ(0xFF112233u, d.Vertex<TVertexPosrhwColTex>(i).colour);

    // Glyph c lies at ((c % 16) * 16, (c / 16) * 16) of a 256 x 256 texture.
    auto uv = [](int c, int width) {
        const float u = float((c % 16) * 16) / 256, v = float((c / 16) * 16) / 256;
        // The texture rectangle is as wide as the glyph and one 16-texel cell high.
        return std::array<float, 4>{u, v, u + float(width) / 256, v + 16.0f / 256};
    };
    struct Glyph {
        float x, y;
        int code, width;
    } glyphs[] = {
        {100, 50, A, 6},
        {104, 50, B, 7},     // + (6 - 1) - 1
        {110, 50, '\n', 5},  // + 7 - 1
        {100, 63, C, 8},     // back to the start, one line (16 - 3) lower
    };
    // The line feed gets its own quad, 5 wide since 4 + 10 % 9 = 5, before the pen returns to x
    // 100.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TQuad q = GlyphQuad(d, i);
        const Glyph& g = glyphs[i];
        // Quads sit half a pixel up and left, which lines texels up with pixels under the Direct3D
        // 9 pixel-centre rule.
        EXPECT_FLOAT_EQ(g.x - 0.5f, q.left);
        EXPECT_FLOAT_EQ(g.y - 0.5f, q.top);
        EXPECT_FLOAT_EQ(g.x + float(g.width) - 0.5f, q.right);
        EXPECT_FLOAT_EQ(g.y + 16 - 0.5f, q.bottom);
        const auto expected = uv(g.code, g.width);
        EXPECT_FLOAT_EQ(expected[0], q.u0);
        EXPECT_FLOAT_EQ(expected[1], q.v0);
        EXPECT_FLOAT_EQ(expected[2], q.u1);
        EXPECT_FLOAT_EQ(expected[3], q.v1);
    }
}

TEST_F(PlainFont, DrawsInBatchesOfAHundredCharacters) {
    struct Case {
        size_t length;
        size_t draws;
    } cases[] = {{1, 1}, {100, 1}, {101, 2}, {250, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        font->DrawText(0, 0, 0xFFFFFFFF, std::string(c.length, 'x'));
        const std::vector<DrawRecord> draws = TakeDraws();
        EXPECT_EQ(c.draws, draws.size());
        // However the text is batched, each character yields two triangles.
        EXPECT_EQ(2 * c.length, Primitives(draws));
    }
}

TEST_F(PlainFont, FormattedTextsOfAnyLength) {
    const std::string longText(1500, 'x');
    // All 1501 characters of the formatted result are drawn.
    font->DrawTextF(0, 0, 0xFFFFFFFF, "%s!", longText.c_str());
    EXPECT_EQ(2u * 1501, Primitives(TakeDraws()));

    // A null format draws nothing.
    font->DrawTextF(0, 0, 0xFFFFFFFF, nullptr);
    EXPECT_TRUE(TakeDraws().empty());

    font->DrawTextRightF(200, 10, 0xFFFFFFFF, "%c%c", A, B);  // 12 wide: from x 188
    const std::vector<DrawRecord> draws = TakeDraws();
    ASSERT_EQ(1u, draws.size());
    // Right alignment ends the text at x 200, so the 12-wide "AB" starts at 188, less half a
    // pixel.
    EXPECT_FLOAT_EQ(187.5f, GlyphQuad(draws[0], 0).left);
}

TEST_F(PlainFont, WrapsAtSpacesBeforeTheWidth) {
    // 'a' advances 10 texels, ' ' 9.
    struct Case {
        std::string text;
        int width;
        std::string wrapped;
    } cases[] = {
        {"aa aa aa", 50, "aa aa\naa"},
        {"aa aa aa", 100, "aa aa aa"},
        {"aaaaaaaaaa", 50, "aaaaaaaaaa\n"},  // a word wider than the width stays whole
        {"aa aaaaaaaaaa aa", 50, "aa\naaaaaaaaaa\naa"},
        {"aa aa aa", 3, ""},
        {"aa aa aa", -20, ""},
    };
    // "aa aa" is 10 + 10 + 9 + 10 + 10 = 49 wide, which fits within 50, so the break falls at the
    // second space. Widths below 5, such as 3 and -20, give an empty string and log an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + Fmt(" to %d", c.width));
        EXPECT_EQ(c.wrapped, font->WrapText(c.text, c.width));
    }
    // The logged line ends with the refused text after the colon.
    EXPECT_NE(GameLog().find("ERROR->TEXT KTORY SA MA ZOBRAZOVAT MA ZABERAT MENEJ AKO 5 PIXELOV DO SIRKY:aa aa aa"),
              std::string::npos);

    testing::internal::CaptureStderr();
    // A width of exactly 0 is handled on its own: the text comes back unwrapped and a message goes
    // to stderr.
    EXPECT_EQ("aa aa aa", font->WrapText("aa aa aa", 0));
    EXPECT_EQ("invalid wrapWidth: 0\n", testing::internal::GetCapturedStderr());

    // Centred texts are wrapped and drawn white around x.
    font->DrawTextCentered(200, 0, "aa aa aa", 50);
    const std::vector<DrawRecord> draws = TakeDraws();
    ASSERT_EQ(1u, draws.size());
    // The first wrapped line, "aa aa", is 49 wide, so it starts at 200 - 24.5, then shifts half a
    // pixel.
    EXPECT_FLOAT_EQ(200 - 49 / 2.0f - 0.5f, GlyphQuad(draws[0], 0).left);
    EXPECT_EQ(0xFFFFFFFFu, draws[0].Vertex<TVertexPosrhwColTex>(0).colour);
}

TEST_F(MenuFont, MissingOrBrokenFilesFailWithALogLine) {
    WriteFont("fonts/default/notex", Desc());
    // The metrics file stays, but its texture is removed.
    std::filesystem::remove(data / "fonts/default/notex_dvfnt.tga");
    // This file has a cell height but fewer than the four numbers per code that a full metrics
    // file holds.
    Write("fonts/default/short.dvfnt", "16\n0 0 4 0\n16 0 4");
    Write("fonts/default/short_dvfnt.tga", SolidTga(4, 4, 0xFFFFFFFF));
    // A word stands where the cell height should be.
    Write("fonts/default/words.dvfnt", "sixteen");
    Start();
    struct Case {
        const char* name;
        const char* logged;
    } cases[] = {
        {"nofile", "Could not find font file: nofile.dvfnt\n"},
        {"notex", "Could not find font file: notex\n"},
        {"short", "font metrics file too short or not numbers: "},
        {"words", "font metrics file too short or not numbers: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu::CFont font;
        EXPECT_EQ(E_FAIL, font.Load(c.name));
        EXPECT_TRUE(font.IsLoaded());  // attempted
        EXPECT_NE(GameLog().find(c.logged), std::string::npos) << GameLog();
        font.DrawText(0, 0, 0xFFFFFFFF, "AB");
        // A font whose load failed draws nothing.
        EXPECT_TRUE(TakeDraws().empty());
    }
}

TEST_F(MenuFont, MenuFontLoadsItsLightVariantWhenThereIsOne) {
    WriteFont("fonts/default/title", Desc());
    // Loading "title" also loads "titleLight" when that font exists; the variant's own cell height
    // of 8 shows it is a separate font.
    WriteFont("fonts/default/titleLight", Desc(8));
    WriteFont("fonts/default/plain", Desc());
    Start();
    menu::CMenuFont withLight, without;
    ASSERT_EQ(0, withLight.Load("title"));
    ASSERT_EQ(0, without.Load("plain"));
    EXPECT_TRUE(withLight.GetLightFont()->IsLoaded());
    EXPECT_EQ(8, withLight.GetLightFont()->GetCellHeight());
    // With no Light file, the variant object still exists but stays unloaded.
    EXPECT_FALSE(without.GetLightFont()->IsLoaded());
}

// ---- Glyph sheets and the exported form -------------------------------------------------

constexpr uint32_t marker = 0x00FF0000, grid = 0x0000FF00, ink = 0xFFFFFFFF;

// A hand-drawn glyph sheet as the font tool reads it: (0, 0) holds the marker
// colour and (1, 0) the background; cell c's corner lies at origin + (c % 16,
// c / 16) x 20; a grid line runs down its left side for cellHeight + 1 texels
// and along its top for width + 1 texels, the last `overlap` of them in the
// marker colour. Glyph ink lies inside. Some cells start their top line one
// row lower, leaving the corner empty.
struct TSheetSpec {
    // This colour fills every texel that is not marker, line or ink.
    uint32_t background = 0;
    int originX = 3, originY = 2;
    int step = 20;
    int cellHeight = 14;
    int widths[256];
    int overlaps[256];
    // Marks cells whose top line starts one row lower; the constructor sets only 'Q'.
    bool lowered[256] = {};
    int width = 0, height = 0;  // 0: just holds the cells

    TSheetSpec() {
        for (int c = 0; c < 256; ++c) {
            widths[c] = 3 + c % 13;  // 3 to 15
            // Overlaps run from 0 to 2.
            overlaps[c] = c % 3;
        }
        lowered[static_cast<unsigned char>('Q')] = true;
    }
    // With no size given, the image just covers 16 cells from the origin: 3 + 320 = 323 wide.
    int Width() const { return width ? width : originX + 16 * step; }
    int Height() const { return height ? height : originY + 16 * step; }

    std::string Tga() const {
        std::vector<uint32_t> px(size_t(Width()) * Height(), background);
        auto put = [&](int x, int y, uint32_t c) {
            // Writes outside the image are dropped, so a smaller size clips the last column and
            // row instead of writing past the buffer.
            if (x >= 0 && y >= 0 && x < Width() && y < Height()) px[size_t(y) * Width() + x] = c;
        };
        put(0, 0, marker);
        for (int c = 0; c < 256; ++c) {
            const int cx = originX + (c % 16) * step, cy = originY + (c / 16) * step;
            // A lowered cell's left line is one texel shorter, because it starts at top but still
            // ends at cy + cellHeight.
            const int top = lowered[c] ? cy + 1 : cy;
            for (int y = top; y <= cy + cellHeight; ++y) put(cx, y, grid);
            // For width 5 and overlap 2, texels 0 to 3 are grid and texels 4 and 5 are marker,
            // since only x > 3 takes the marker.
            for (int x = 0; x <= widths[c]; ++x) put(cx + x, top, x > widths[c] - overlaps[c] ? marker : grid);
            // Ink fills the rows strictly between the top line and the line's bottom, in columns 1
            // to width. The pattern comes from TFontSpec::GlyphTexel, with y measured from the
            // cell's corner.
            for (int y = top + 1; y < cy + cellHeight; ++y)
                for (int x = 1; x <= widths[c]; ++x)
                    if (TFontSpec::GlyphTexel(c, x, y - cy)) put(cx + x, y, ink);
        }
        return MakeTga(Width(), Height(), 32, [&](int x, int y) { return px[size_t(y) * Width() + x]; });
    }
};

TEST_F(MenuFont, ReadsAGlyphSheet) {
    TSheetSpec sheet;
    Write("sheets/hand.tga", sheet.Tga());
    Start();
    menu::CFont font;
    // CreateFromDds finds the sheet written above by its bare name.
    ASSERT_EQ(0, font.CreateFromDds("hand"));
    EXPECT_TRUE(font.IsLoaded());
    EXPECT_EQ(14, font.GetCellHeight());
    // These codes cover the first and last cells, 'A', and 'Q', whose corner is left empty.
    for (int c : {0, 1, int('A'), int('Q'), 200, 255}) {
        SCOPED_TRACE(c);
        // Each position is the cell's corner; for example, 'A' (65) is at 3 + 1 x 20 = 23 and 2 +
        // 4 x 20 = 82.
        EXPECT_EQ(3 + (c % 16) * 20, font.GetPositionX(c));
        EXPECT_EQ(2 + (c / 16) * 20, font.GetPositionY(c));
        // The widths and overlaps match those the sheet encodes in each top line and its
        // marker-coloured tail.
        EXPECT_EQ(sheet.widths[c], font.GetWidth(c));
        EXPECT_EQ(sheet.overlaps[c], font.GetOverlap(c));
    }
    EXPECT_NE(GameLog().find(" ok.\n"), std::string::npos);
    // On the loaded texture, the first cell's corner reads back as the grid colour with full
    // alpha.
    EXPECT_EQ(0xFF00FF00u, menu::CFont::GetPixel(3, 2, ei.mats->GetNoRef(font.GetMaterialId())));
}

TEST_F(MenuFont, GlyphSheetScansStopAtTheImageEdge) {
    // The last column's lines reach the right edge, the last row's the bottom,
    // and the padding of the enlarged texture differs from the background.
    TSheetSpec sheet;
    sheet.background = 0x00202020;
    // The image is 309 texels wide, so the last column's corner at 303 leaves 6 texels before the
    // edge.
    sheet.width = sheet.originX + 15 * sheet.step + 6;
    // The image is 311 high, so the last row's left lines keep 9 of their 15 texels.
    sheet.height = sheet.originY + 15 * sheet.step + 9;
    Write("sheets/edge.tga", sheet.Tga());
    // Only background, with no marker and no lines.
    Write("sheets/blank.tga", SolidTga(40, 40, 0x00202020));
    // The image is a single texel.
    Write("sheets/dot.tga", SolidTga(1, 1, 0xFF000000));
    Start();
    menu::CFont font;
    ASSERT_EQ(0, font.CreateFromDds("edge"));
    // Cells clipped at the bottom do not change the cell height.
    EXPECT_EQ(14, font.GetCellHeight());
    // Code 16, the first cell of the second row, keeps its full width of 6.
    EXPECT_EQ(sheet.widths[16], font.GetWidth(16));
    // The last column holds 6 texels of line: the corner and 5 more, whatever lies beyond.
    for (int c : {15, 31, 255}) EXPECT_EQ(5, font.GetWidth(c)) << c;

    for (const char* name : {"blank", "dot", "nosheet"}) {
        SCOPED_TRACE(name);
        menu::CFont bad;
        // A sheet without a grid, a one-texel sheet and a missing file each fail.
        EXPECT_EQ(E_FAIL, bad.CreateFromDds(name));
    }
    // Between them, the blank and one-texel sheets log both messages; the missing name logs the
    // same line as a missing font file.
    EXPECT_NE(GameLog().find("glyph sheet without a grid"), std::string::npos);
    EXPECT_NE(GameLog().find("glyph sheet too small"), std::string::npos);
    EXPECT_NE(GameLog().find("Could not find font file: nosheet\n"), std::string::npos);
}

// The working directory moved to a fresh folder while a test exports.
class WorkingDirectory {
public:
    // Moves the working directory into a new temporary folder and restores the old one on
    // destruction, so files written to the working directory land in that folder.
    WorkingDirectory() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    ~WorkingDirectory() { std::filesystem::current_path(old); }
    // Gives the path of a file inside the temporary folder.
    std::string operator/(const std::string& name) const { return dir / name; }

private:
    TempDir dir;
    std::filesystem::path old;
};

// The top level of a font's glyph texture, locked for reading.
struct LockedTop {
    // pixels stays null when the font has no material, the material has no texture, or the
    // read-only lock of level 0 fails; callers check pixels before calling At.
    explicit LockedTop(const menu::CFont& font) {
        CMaterial* m = ei.mats->GetNoRef(font.GetMaterialId());
        texture = m ? static_cast<IDirect3DTexture9*>(m->GetTexture(0)) : nullptr;
        if (texture && texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY) == D3D_OK) pixels = rect.pBits;
    }
    ~LockedTop() {
        // Unlocks only when the lock succeeded.
        if (pixels) texture->UnlockRect(0);
    }
    uint32_t At(int x, int y) const {
        // Assumes 32-bit texels; rows are Pitch bytes apart, which can be more than width x 4.
        return reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(pixels) + y * rect.Pitch)[x];
    }
    IDirect3DTexture9* texture = nullptr;
    D3DLOCKED_RECT rect{};
    void* pixels = nullptr;
};

uint32_t ReadU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Reads 32 bits little-endian: bytes at+3 down to at are shifted in, so the byte at `at` ends
    // up least significant; for example, 02 00 00 00 gives 2.
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

TEST_F(MenuFont, ExportsASheetAsPackedMetricsAndADxt3Texture) {
    TSheetSpec sheet;
    Write("sheets/hand.tga", sheet.Tga());
    Start();
    menu::CFont font;
    ASSERT_EQ(0, font.CreateFromDds("hand"));
    WorkingDirectory out;
    // Export writes into the working directory, which here is the temporary folder.
    ASSERT_EQ(0, font.Export());

    const std::string dds = ReadFile(out / "hand_dvfnt.dds");
    ASSERT_GE(dds.size(), 128u);
    // The offsets follow the DDS header: magic at 0, height at 12, width at 16, mip count at 28
    // and the four-character code at 84.
    EXPECT_EQ("DDS ", dds.substr(0, 4));
    EXPECT_EQ("DXT3", dds.substr(84, 4));
    EXPECT_EQ(2u, ReadU32(dds, 28));  // mip levels
    const uint32_t height = ReadU32(dds, 12), width = ReadU32(dds, 16);

    // The metrics: cell height, then x y width overlap per code, packed in rows.
    std::istringstream metrics(ReadFile(out / "hand.dvfnt"));
    int cellHeight = 0;
    metrics >> cellHeight;
    EXPECT_EQ(14, cellHeight);
    int x = 0, y = 0, w = 0, o = 0, rowWidth = 0, row = 0;
    for (int c = 0; c < 256; ++c) {
        ASSERT_TRUE(metrics >> x >> y >> w >> o) << c;
        // Replays the packing: a glyph starts a new row when it would reach or pass the texture
        // width, so in a 256-wide texture a row ending at 250 takes no glyph of width 6.
        if (rowWidth + w >= int(width)) {
            ++row;
            rowWidth = 0;
        }
        EXPECT_EQ(rowWidth, x) << c;
        // Rows lie one cell height, 14, apart.
        EXPECT_EQ(row * 14, y) << c;
        EXPECT_EQ(sheet.widths[c], w);
        EXPECT_EQ(sheet.overlaps[c], o);
        rowWidth += w;
    }
    // All rows fit within the texture's height.
    EXPECT_LE(uint32_t((row + 1) * 14), height);

    // Loaded back, every glyph is opaque where the sheet's glyph was.
    loader->AddFile(out / "hand.dvfnt");
    loader->AddFile(out / "hand_dvfnt.dds");
    menu::CFont exported;
    ASSERT_EQ(0, exported.Load("hand"));
    LockedTop from(font), to(exported);
    ASSERT_TRUE(from.pixels && to.pixels);
    int compared = 0, mismatches = 0;
    for (int c = 0; c < 256; ++c)
        for (int gy = 0; gy < 14; ++gy)
            for (int gx = 0; gx < exported.GetWidth(c); ++gx) {
                // Only alpha, the top byte, is compared; DXT3 stores an explicit alpha value per
                // texel.
                const uint32_t a = from.At(font.GetPositionX(c) + gx, font.GetPositionY(c) + gy) >> 24;
                const uint32_t b = to.At(exported.GetPositionX(c) + gx, exported.GetPositionY(c) + gy) >> 24;
                ++compared;
                if (a != b) ++mismatches;
            }
    // Every width is at least 3 and most are larger, so more than 256 x 14 x 3 texels are visited.
    EXPECT_GT(compared, 256 * 14 * 3);
    EXPECT_EQ(0, mismatches);
}

TEST_F(MenuFont, ExportChoosesTheTextureWithTheShortestLongerSide) {
    // 20 texels per glyph: 12 a row in 256 (22 rows, 352 texels), 25 in 512 (11 rows).
    TFontSpec wide;
    wide.cellWidth = 24;
    for (int c = 0; c < 256; ++c) {
        wide.widths[c] = 20;
        wide.overlaps[c] = 0;
    }
    WriteFont("fonts/default/wide", wide);
    TFontSpec huge = wide;
    // No two 1500-wide glyphs share a 2048 row, so 256 rows of 16 texels, 4096 in all, would be
    // needed.
    for (int& w : huge.widths) w = 1500;
    WriteFont("fonts/default/huge", huge);
    Start();
    WorkingDirectory out;
    auto font = Loaded("wide");
    ASSERT_EQ(0, font->Export());
    const std::string dds = ReadFile(out / "wide_dvfnt.dds");
    ASSERT_GE(dds.size(), 128u);
    // 256 x 512 and 512 x 256 have the same longer side, 512, and the expected texture is the
    // 256-wide one.
    EXPECT_EQ(512u, ReadU32(dds, 12));  // height
    EXPECT_EQ(256u, ReadU32(dds, 16));  // width

    auto tooLarge = Loaded("huge");
    EXPECT_EQ(E_FAIL, tooLarge->Export());
    // A failed export leaves neither file behind.
    EXPECT_FALSE(std::filesystem::exists(out / "huge_dvfnt.dds"));
    EXPECT_FALSE(std::filesystem::exists(out / "huge.dvfnt"));
    EXPECT_NE(GameLog().find("font glyphs do not fit into 2048 x 2048 texels: huge"), std::string::npos);
}

}  // namespace
