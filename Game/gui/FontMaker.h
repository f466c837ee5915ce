#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// DejaVu Sans, from Debian's fonts-dejavu-core: the face the game's fonts are
// made from when no other is named.
inline constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font of the game as it is made from a TrueType face.
struct TFontStyle {
    std::string name;      // the files are name.dvfnt and name_dvfnt.dds
    int pixelHeight = 16;  // from the highest ascender to the lowest descender, in texels
    // The spacing and line gap the program sets for this font: the advances are
    // made that much wider and the cells that much higher (empty rows above the
    // glyphs), so that what the program removes leaves the face's own metrics.
    int spacing = 0;
    int lineGap = 0;
    // The glyphs' colour (RGB; their coverage is the alpha) and how far their
    // ink is moved right and down in its cell (the advances stay): a highlight
    // ("Light") font is drawn at an offset from the text it lights up, which
    // the shift takes back.
    uint32_t ink = 0xFFFFFF;
    int inkRight = 0, inkDown = 0;
};

// The Unicode character of each 8-bit code of the game's texts (Windows-1250);
// 0 for the control codes and the codes that have none.
std::array<char32_t, 256> Windows1250Characters();

// A glyph sheet in the hand-drawn form the font class reads: (0, 0) holds the
// marker colour and (1, 0) the background; code c's cell has its corner at
// (x0 + (c % 16) * cellWidth, y0 + (c / 16) * rowStep); along the cell's top
// runs a line width + 1 texels long whose last `overlap` texels are in the
// marker colour, and down the first cell's left side a line cellHeight + 1
// texels long. Lines and markers are transparent; the glyph is white with
// its coverage in alpha.
struct TGlyphSheet {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // ARGB rows
    int x0 = 0, y0 = 0, cellWidth = 0, rowStep = 0;
    int cellHeight = 0;
    int baseline = 0;  // row of the baseline in a cell
    int widths[256] = {};
    int overlaps[256] = {};

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Rasterises the face in the file (the first one of a collection) for codes
// 0 to 255. False, with the reason, when the file cannot be read or holds no
// usable TrueType face, or the style asks for no glyph height.
bool DrawGlyphSheet(const std::string& fontFile, const TFontStyle& style, TGlyphSheet& sheet, std::string& error);

// Writes style.name + ".dvfnt" and style.name + "_dvfnt.dds" (DXT3, two
// levels) into the folder (made when missing): the glyph sheet is read and
// exported by menu::CFont on a null device of its own. Uses the
// program-wide engine interface while it runs, so no engine may exist then;
// the globals it sets are put back, and so is the working directory, which
// it moves into a scratch folder and the output folder (also when a call
// throws). False, with the reason, on any failure.
bool WriteFont(const std::string& fontFile, const TFontStyle& style, const std::string& folder, std::string& error);
