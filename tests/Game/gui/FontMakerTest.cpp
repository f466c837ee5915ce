/*
 * Tests font generation from a TrueType file: first the table from Windows-1250 byte codes to
 * characters, then glyph sheets drawn by DrawGlyphSheet and font files written by WriteFont,
 * loaded back as menu::CFont on the fixture's null device. GeneratedFont::Generate fills the
 * shared `sheet` member and writes the font, and each test that loads a font generates it before
 * calling StartEngine. The tests compare the sheet's widths, overlaps and alpha coverage with what
 * the loaded font reports, reading texels back through a locked texture. The last two tests check
 * that WriteFont writes only its two files and rejects input it cannot use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Game/gui/FontMaker.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/MenuFiles.h"
#include "tests/support/MaterialTestSupport.h"
#include "tools/minidata/MiniData.h"

namespace {

TEST(FontMakerCodes, MapWindows1250BytesToTheirCharacters) {
    // Indexed by byte code; an entry of 0 marks a code with no character and so no glyph.
    const std::array<char32_t, 256> characters = Windows1250Characters();
    const struct {
        int code;
        char32_t character;
    } cases[] = {
        {'A', U'A'},
        {' ', U' '},
        {0x80, U'\u20AC'},
        {0x8A, U'\u0160'},
        {0x8D, U'\u0164'},
        {0x9E, U'\u017E'},
        {0xA0, U'\u00A0'},
        {0xBC, U'\u013D'},
        {0xBE, U'\u013E'},
        {0xC8, U'\u010C'},
        {0xE1, U'\u00E1'},
        {0xF4, U'\u00F4'},
        {0xFF, U'\u02D9'},
        // Control codes and the codes Windows-1250 leaves unassigned have no glyph.
        {0x00, 0},
        {'\n', 0},
        {0x1F, 0},
        {0x7F, 0},
        {0x81, 0},
        {0x83, 0},
        {0x88, 0},
        {0x90, 0},
        {0x98, 0},
    };
    // The failing code is streamed in hex, so it can be matched against the table above.
    for (const auto& c : cases) EXPECT_EQ(c.character, characters[size_t(c.code)]) << std::hex << c.code;
}

// A font generated into the data folder's "fonts/default" and loaded by the
// toolkit on the fixture's null device.
class GeneratedFont : public MaterialFixture {
protected:
    // Draws the sheet into `sheet`, then writes the font under data/fonts/default. An ASSERT
    // failure returns from this helper only, with the generator's error message; the calling test
    // goes on but is marked failed.
    void Generate(const TFontStyle& style) {
        std::string error;
        ASSERT_TRUE(DrawGlyphSheet(kDefaultFontFile, style, sheet, error)) << error;
        ASSERT_TRUE(WriteFont(kDefaultFontFile, style, data / "fonts/default", error)) << error;
    }
    // The alpha of a glyph texel of the loaded font.
    static uint32_t Alpha(const menu::CFont& font, int code, int x, int y) {
        // Reads from the first texture of the font's material, so the texel positions come from
        // the font's own metrics and not from the sheet.
        IDirect3DTexture9* texture = FirstTexture(ei.mats->GetNoRef(font.GetMaterialId()));
        D3DLOCKED_RECT rect{};
        // 0xFFFFFFFF lies above every possible alpha (0 to 255), so a missing texture or a failed
        // lock fails the tolerance and empty-row checks instead of passing as transparent.
        if (!texture || texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0xFFFFFFFF;
        // Rows are stepped by the locked Pitch in bytes, not by width times four, because Pitch
        // may include padding.
        const BYTE* row = static_cast<const BYTE*>(rect.pBits) + (font.GetPositionY(code) + y) * rect.Pitch;
        // Each texel is read as one 32-bit ARGB value, offset inside its row by the glyph's x
        // position in the texture.
        const uint32_t texel = reinterpret_cast<const uint32_t*>(row)[font.GetPositionX(code) + x];
        texture->UnlockRect(0);
        // Alpha is the top byte of the ARGB value.
        return texel >> 24;
    }

    // Holds whatever Generate drew last; a test that needs two sheets copies the first before
    // generating again.
    TGlyphSheet sheet;
};

TEST_F(GeneratedFont, LoadsWithTheSheetsMetricsAndCoverage) {
    // Glyphs 20 texels high with a spacing of 3 and a line gap of 4, which the metric checks below
    // rely on.
    const TFontStyle style{"Probe", 20, 3, 4};
    Generate(style);
    StartEngine();
    menu::CFont font;
    // Load returns 0 on success; the ASSERT stops the test before any metric is read from a font
    // that did not load.
    ASSERT_EQ(0, font.Load("Probe"));
    EXPECT_EQ(sheet.cellHeight, font.GetCellHeight());
    // Four empty rows above glyphs 20 texels high.
    EXPECT_NEAR(4 + 20, font.GetCellHeight(), 1);

    // `inked` counts sheet texels above half alpha, `compared` counts every texel checked, and
    // `far` counts those off by more than the tolerance.
    int inked = 0, compared = 0, far = 0;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // ASSERT stops at the first code whose width or overlap differs, so the texel loop never
        // walks a glyph with the wrong width.
        ASSERT_EQ(sheet.widths[c], font.GetWidth(c));
        ASSERT_EQ(sheet.overlaps[c], font.GetOverlap(c));
        // The exported glyph has the rasterised coverage (DXT3 keeps 4 bits of it).
        for (int y = 0; y < font.GetCellHeight(); ++y)
            for (int x = 0; x < font.GetWidth(c); ++x) {
                // Glyph c sits in column c % 16 and row c / 16 of the sheet. For example, c = 65
                // is at column 1 and row 4, so its origin is (x0 + cellWidth, y0 + 4 * rowStep).
                const uint32_t expected =
                    sheet.At(sheet.x0 + (c % 16) * sheet.cellWidth + x, sheet.y0 + (c / 16) * sheet.rowStep + y) >> 24;
                const uint32_t actual = Alpha(font, c, x, y);
                ++compared;
                inked += expected > 128 ? 1 : 0;
                // 4-bit alpha has 16 levels, 255 / 15 = 17 apart, so correct rounding is off by at
                // most 8.5. A tolerance of 9 accepts that and catches anything worse.
                if (actual + 9 < expected || actual > expected + 9) ++far;
                // The line gap's rows lie above the glyphs (only accents on capitals reach into them).
                if (y == 0 || (y < style.lineGap && c < 0x80)) {
                    ASSERT_EQ(0u, actual) << "row " << y << " above the glyph";
                }
            }
    }
    // Ensures real ink was compared, so a blank sheet and a blank texture cannot pass by matching
    // each other.
    EXPECT_GT(inked, 3000);
    EXPECT_EQ(0, far) << "of " << compared;

    // Advances: the face's own plus the spacing the program takes away again.
    for (int c : {0, int('\n'), 0x7F, 0x81}) EXPECT_EQ(0, font.GetWidth(c)) << c;
    // Each listed code, plain letters, a space and several high codes, has an advance larger than
    // the spacing, so the face's own advance is present in it.
    for (unsigned char c : std::string("AWi \x8A\x9E\xBE\xE1\xF4"))
        EXPECT_GT(font.GetWidth(c), style.spacing) << int(c);
    EXPECT_GT(font.GetWidth('W'), font.GetWidth('i'));
    // 0xA0 maps to the no-break space, which takes the same advance as a space.
    EXPECT_EQ(font.GetWidth(0xA0), font.GetWidth(' '));
    // Once the program takes the line gap back through SetSpacing, the height of one line drops by
    // that gap: about 24 − 4 = 20.
    font.SetSpacing(style.spacing, style.lineGap);
    EXPECT_EQ(font.GetCellHeight() - style.lineGap, font.GetTextHeight("A"));
}

TEST_F(GeneratedFont, GlyphsReachingBeyondTheirAdvanceOverlapTheNext) {
    // A few glyphs ink beyond their advance ("\xEF", d with caron, among them):
    // they are widened and overlap the next by as much.
    Generate({"Wide", 40, 0, 0});
    // Every overlap lies between 0 and the glyph's widened width.
    for (int c = 0; c < 256; ++c) {
        EXPECT_GE(sheet.overlaps[c], 0) << c;
        EXPECT_LE(sheet.overlaps[c], sheet.widths[c]) << c;
    }
    EXPECT_GT(sheet.overlaps[0xEF], 0);
    // The advance left after the overlap is still more than half of 'd''s width, so widening has
    // not eaten the glyph's advance.
    EXPECT_GT(sheet.widths[0xEF] - sheet.overlaps[0xEF], sheet.widths['d'] / 2);
    StartEngine();
    menu::CFont font;
    ASSERT_EQ(0, font.Load("Wide"));
    for (int c = 0; c < 256; ++c) EXPECT_EQ(sheet.overlaps[c], font.GetOverlap(c)) << c;
}

TEST_F(GeneratedFont, InkTakesItsColourAndShiftsInItsCellWithTheAdvancesKept) {
    // A highlight font: gold, its ink two texels right and three down.
    Generate({"Plain", 20, 3, 4});
    // Copied because the next Generate overwrites `sheet`.
    const TGlyphSheet plain = sheet;
    Generate({"Gold", 20, 3, 4, 0xFFD65A, 2, 3});
    // Each advance kept: ink pushed past it widens the glyph by an overlap.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(plain.widths[c] - plain.overlaps[c], sheet.widths[c] - sheet.overlaps[c]) << c;
    // The downward shift of 3 grows the cell by 3 rows, for example 24 to 27.
    EXPECT_EQ(plain.cellHeight + 3, sheet.cellHeight);
    const auto texel = [](const TGlyphSheet& s, int c, int x, int y) {
        return s.At(s.x0 + (c % 16) * s.cellWidth + x, s.y0 + (c / 16) * s.rowStep + y);
    };
    int inked = 0;
    for (unsigned char c : std::string("HMno")) {
        SCOPED_TRACE(c);
        for (int y = 1; y < plain.cellHeight; ++y)
            for (int x = 0; x < plain.widths[c]; ++x) {
                // Plain texel (x, y) must reappear at (x + 2, y + 3) in the gold sheet with the
                // same alpha.
                const uint32_t was = texel(plain, c, x, y), is = texel(sheet, c, x + 2, y + 3);
                ASSERT_EQ(was >> 24, is >> 24) << x << ", " << y;
                if (is >> 24) {
                    ++inked;
                    // Every inked gold texel carries exactly the requested RGB, 0xFFD65A.
                    EXPECT_EQ(0xFFD65Au, is & 0x00FFFFFFu);
                }
            }
    }
    // Guards against the comparison passing over glyphs with no ink at all.
    EXPECT_GT(inked, 100);
}

TEST_F(GeneratedFont, WritesItsTwoFilesAndNothingElse) {
    // Run from an empty working directory, which it leaves as it was.
    TempDir work;
    const std::filesystem::path old = std::filesystem::current_path();
    // Runs from an empty temporary directory so that any stray file written relative to the
    // working directory would show up there.
    std::filesystem::current_path(work.path);
    std::string error;
    const bool written = WriteFont(kDefaultFontFile, {"Only", 12, 0, 0}, data / "out", error);
    const std::filesystem::path after = std::filesystem::current_path();
    // The old directory is restored before the ASSERT, so a failed write cannot leave later tests
    // running in the temporary directory.
    std::filesystem::current_path(old);
    ASSERT_TRUE(written) << error;
    // WriteFont must not leave the working directory changed.
    EXPECT_EQ(work.path, after);
    EXPECT_TRUE(std::filesystem::is_empty(work.path));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(data.path / "out"))
        files.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives entries in no set order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"Only.dvfnt", "Only_dvfnt.dds"}), files);
}

TEST_F(GeneratedFont, RefusesWhatItCannotMakeAFontFrom) {
    // A text file and an empty file, both named .ttf, so the rejection must come from their
    // content and not from the name.
    Write("notafont.ttf", "This is text, not a TrueType font.\n");
    Write("empty.ttf", "");
    // The missing font's path is kept, because the WriteMiniData check below expects it quoted in
    // the error.
    const std::string missing = data / "missing.ttf";
    const struct {
        std::string file;
        TFontStyle style;
        const char* reason;
    } cases[] = {
        {missing, {"A", 16, 0, 0}, "cannot read the TrueType font "},
        {data / "notafont.ttf", {"B", 16, 0, 0}, " is not a TrueType font"},
        {data / "empty.ttf", {"C", 16, 0, 0}, " is not a TrueType font"},
        {kDefaultFontFile, {"D", 0, 0, 0}, "out of range"},
        {kDefaultFontFile, {"E", 16, -1, 0}, "out of range"},
        {kDefaultFontFile, {"G", 16, 0, 0, 0xFFFFFF, -1, 0}, "out of range"},
        {kDefaultFontFile, {"../F", 16, 0, 0}, "not a plain file name"},
    };
    const std::string out = data / "out";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style.name);
        std::string error;
        EXPECT_FALSE(WriteFont(c.file, c.style, out, error));
        // Only a distinctive fragment of each message is checked, found as a substring.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
    // No failed call may leave a file behind: the output folder is either absent or empty.
    EXPECT_FALSE(std::filesystem::exists(out) && !std::filesystem::is_empty(out));
    std::string error;
    EXPECT_FALSE(WriteMiniData(data / "mini", error, missing));
    EXPECT_NE(std::string::npos, error.find("cannot read the TrueType font " + missing)) << error;
    // None of these calls made an engine.
    EXPECT_EQ(nullptr, ei.engine);
}

}  // namespace
