/*
 * Implements the game's bitmap fonts. A font gets its per-code texel positions, widths and
 * overlaps either from a .dvfnt metrics file plus its _dvfnt.dds texture (Load) or by scanning the
 * grid of a hand-drawn glyph sheet (CreateFromDds). Export packs a loaded font's glyphs into a
 * small DXT3 texture and writes the matching metrics file in the order Load parses. DrawText turns
 * each byte of a string into a screen-space quad textured from the font's material and draws the
 * quads in batches from one shared vertex array. CMenuFont keeps a second, optional font named
 * with Light appended, loaded and scaled together with it.
 */
#include "Game/gui/MenuFont.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFiles.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/NodeMaterial.h"
#include "engine3D/utils/textureManager.h"
#include "framework/LogFile.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3dx9tex.h"
#include "platform/files/ospath.h"

namespace menu {

namespace {

// Characters per draw call. The shared vertex array below holds six vertices for each, and
// DrawText draws what it holds before filling it again or returning.
constexpr int batchCharacters = 100;

// The one vertex array every font draws its batches from.
TVertexPosrhwColTex batch[batchCharacters * 6];

double FontDetail() { return gMenuBase ? gMenuBase->GetFontDetail() : 0.0; }

// A locked top level of a 32-bit texture, released when it goes.
class CLockedLevel {
public:
    // Only top levels in A8R8G8B8 or X8R8G8B8 are locked, so Row can always be read as 32-bit
    // words. Any other format, or a null texture, leaves Locked false.
    explicit CLockedLevel(IDirect3DTexture9* texture, DWORD flags = D3DLOCK_READONLY) : texture(texture) {
        if (!texture || texture->GetLevelDesc(0, &desc) != D3D_OK) return;
        if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return;
        locked = texture->LockRect(0, &rect, nullptr, flags) == D3D_OK;
    }
    ~CLockedLevel() {
        if (locked) texture->UnlockRect(0);
    }
    CLockedLevel(const CLockedLevel&) = delete;
    CLockedLevel& operator=(const CLockedLevel&) = delete;

    bool Locked() const { return locked; }
    int Width() const { return int(desc.Width); }
    int Height() const { return int(desc.Height); }
    // Uses the lock's Pitch, which may be larger than Width * 4.
    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch); }

private:
    IDirect3DTexture9* texture;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT rect{};
    bool locked = false;
};

// The pixels of a glyph sheet with alpha forced to 255. Anything outside the
// image reads as the background, so no scan leaves it.
struct TSheet {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // The colour read at (1,0) once the sheet is copied. Every read outside the image also returns
    // it.
    uint32_t background = 0;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t At(int x, int y) const {
        return Inside(x, y) ? pixels[size_t(y) * size_t(width) + size_t(x)] : background;
    }
    bool IsBackground(int x, int y) const { return At(x, y) == background; }
};

void Log(const char* format, const std::string& text) {
    if (gLog) gLog->Log(format, text.c_str());
}

void LogError(const char* format, const std::string& text) {
    if (gLog) gLog->LogError(format, text.c_str());
}

}  // namespace

CFont::CFont() = default;

CFont::~CFont() {
    // Releases the store entry made by MakeMaterial; a font that never got a material holds id 0.
    if (materialId != 0 && ei.mats) ei.mats->Release(materialId);
}

bool CFont::MakeMaterial(const Handle& found) {
    if (!ei.mats) return false;
    std::unique_ptr<CMaterial> m = NewMenuMaterial(name, found.loader->Entry(found), textureWidth, textureHeight);
    if (!m) return false;
    m->GetD3DMaterial()->Diffuse = fullColor;
    m->GetD3DMaterial()->Ambient = nullColor;
    m->GetD3DMaterial()->Emissive = nullColor;
    ExchangeMaterialReference(materialId, 0);
    materialId = ei.mats->Add(m.release());  // the store takes it over
    material = ei.mats->GetNoRef(materialId);
    return true;
}

bool CFont::ParseMetrics(const char* text) {
    const char* p = text;
    auto next = [&p](int& value) {
        char* end = nullptr;
        errno = 0;
        // strtol skips leading whitespace, so numbers may be separated by spaces or newlines as
        // Export writes them. Values outside the int range are rejected.
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        value = int(v);
        p = end;
        return true;
    };
    int height = 0;
    // Parsed into a local table first, so a short or non-numeric file leaves the font's metrics
    // unchanged. 1 + 256 * 4 = 1025 numbers are needed, and anything after them is ignored.
    int table[256][4];
    if (!next(height)) return false;
    for (auto& glyph : table)
        for (int& value : glyph)
            if (!next(value)) return false;
    cellHeight = height;
    for (int c = 0; c < 256; ++c) {
        positions[c][0] = table[c][0];
        positions[c][1] = table[c][1];
        widths[c] = table[c][2];
        overlaps[c] = table[c][3];
    }
    return true;
}

HRESULT CFont::Load(const std::string& fontName) {
    // loaded is set even when a later step fails.
    loaded = true;
    name = fontName;
    CDetailLevelScope detail(FontDetail());

    // Both files are looked up with the fonts language folder preferred, under the font detail
    // level set by detail.
    const Handle metrics = FindInLanguageFolder("fonts", name + ".dvfnt", kExactExtension);
    std::unique_ptr<char[]> bytes;
    if (!metrics.Valid() || LoadFileIntoMemory(metrics, bytes, true) < 0) {
        Log("Could not find font file: %s\n", name + ".dvfnt");
        return E_FAIL;
    }
    if (!ParseMetrics(bytes.get())) {
        LogError("font metrics file too short or not numbers: %s\n", metrics.loader->Entry(metrics).realPath);
        return E_FAIL;
    }

    return OpenGlyphTexture(FindInLanguageFolder("fonts", name + "_dvfnt.dds", kAnyTexture), " failed.") ? 0 : E_FAIL;
}

bool CFont::OpenGlyphTexture(const Handle& found, const char* failure) {
    if (!found.Valid()) {
        Log("Could not find font file: %s\n", name);
        return false;
    }
    const TFileEntry& entry = found.loader->Entry(found);
    // DrawText and GetTextWidth multiply sizes by 2 to the power of this level, so level 1 doubles
    // what is drawn on screen.
    detailLevel = entry.level;
    Log("Loading font from file: %s...", entry.realPath);
    if (!MakeMaterial(found)) {
        if (gLog) gLog->LogError("%s", failure);
        return false;
    }
    return true;
}

HRESULT CFont::CreateFromDds(const std::string& fontName) {
    name = fontName;
    if (gLog) gLog->Log("\n");
    CDetailLevelScope detail(FontDetail());

    // Looked up as name.dds anywhere the loader knows, not through the language folders.
    const Handle found = ei.dirLoader ? ei.dirLoader->FindTexture(name + ".dds") : Handle{};
    if (!OpenGlyphTexture(found, " failed to load font")) return E_FAIL;
    const TFileEntry& entry = found.loader->Entry(found);
    sheetSize[0] = textureWidth;
    sheetSize[1] = textureHeight;
    D3DXVECTOR2 original(0, 0);
    // The texture manager's original size of the image. A dimension of 0 keeps the whole level in
    // that direction.
    globalTexManager.GetTextureOriginalSize(original, material->GetTexture(0));
    imageSize[0] = int(original.x);
    imageSize[1] = int(original.y);

    // The sheet's pixels, within the image (not the texture's padding).
    TSheet sheet;
    {
        CLockedLevel level(FirstTexture(material));
        if (!level.Locked()) {
            LogError("glyph sheet is not a 32-bit texture: %s\n", entry.realPath);
            return E_FAIL;
        }
        sheet.width = imageSize[0] > 0 ? std::min(imageSize[0], level.Width()) : level.Width();
        sheet.height = imageSize[1] > 0 ? std::min(imageSize[1], level.Height()) : level.Height();
        sheet.pixels.resize(size_t(sheet.width) * size_t(sheet.height));
        // Alpha is forced to 255, so transparent lines and markers, and X8R8G8B8 sheets, compare
        // by RGB alone.
        for (int y = 0; y < sheet.height; ++y)
            for (int x = 0; x < sheet.width; ++x)
                sheet.pixels[size_t(y) * sheet.width + x] = level.Row(y)[x] | 0xFF000000;
    }
    if (sheet.width < 2) {
        LogError("glyph sheet too small: %s\n", entry.realPath);
        return E_FAIL;
    }

    // Read only after the size check. Sheets from FontMaker have the marker at (0,0) and
    // background at (1,0).
    const uint32_t marker = sheet.At(0, 0);
    sheet.background = sheet.At(1, 0);
    markerColour = int(marker);
    backgroundColour = int(sheet.background);

    int x0 = -1, y0 = -1;
    // The grid's corner is the first texel, row by row, that is neither (0,0) nor background. On a
    // sheet from FontMaker this is (0,1).
    for (int y = 0; y < sheet.height && x0 < 0; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            if ((x == 0 && y == 0) || sheet.IsBackground(x, y)) continue;
            x0 = x;
            y0 = y;
            break;
        }
    if (x0 < 0) {
        LogError("glyph sheet without a grid: %s\n", entry.realPath);
        return E_FAIL;
    }
    gridOrigin[0] = x0;
    gridOrigin[1] = y0;
    gridLineColour = gridColour = int(sheet.At(x0, y0));

    // Cell width is the first top line's run plus the background run after it, up to the second
    // cell's line. A line of 14 texels and one gap texel give 15.
    int x = x0;
    while (sheet.Inside(x, y0) && !sheet.IsBackground(x, y0)) ++x;
    while (sheet.Inside(x, y0) && sheet.IsBackground(x, y0)) ++x;
    cellWidth = x - x0;
    int y = y0;
    while (sheet.Inside(x0, y) && !sheet.IsBackground(x0, y)) ++y;
    // The left line is one texel longer than a cell's inner height, so 1 is taken off.
    cellHeight = y - y0 - 1;
    while (sheet.Inside(x0, y) && sheet.IsBackground(x0, y)) ++y;
    // The row step adds the background rows below the left line, up to the next row's top line.
    rowStep = y - y0;

    for (int c = 0; c < 256; ++c) {
        const int cx = x0 + (c % 16) * cellWidth, cy = y0 + (c / 16) * rowStep;
        positions[c][0] = cx;
        positions[c][1] = cy;
        int sx = cx, sy = cy;
        // When a cell's corner is background, the scan tries one texel lower, then one lower and
        // one to the right, for sheets whose top line starts there.
        if (sheet.IsBackground(sx, sy)) {
            ++sy;
            if (sheet.IsBackground(sx, sy)) ++sx;
        }
        int markers = 0;
        while (sheet.Inside(sx, sy) && !sheet.IsBackground(sx, sy)) {
            if (sheet.At(sx, sy) == marker) ++markers;
            ++sx;
        }
        // The top line is width + 1 texels long, so 1 is taken off. An empty run gives -1, which
        // is logged.
        widths[c] = sx - cx - 1;
        overlaps[c] = markers;
        if (widths[c] < 0 && gLog) gLog->LogError("charwidth==%d at pos %d %d", widths[c], cx, cy);
    }
    if (gLog) gLog->Log(" ok.\n");
    loaded = true;
    return 0;
}

bool CFont::FitsTexture(int width, int height) const {
    // Simulates PackGlyphs: a glyph starts a new row when the row would reach the width. For
    // example, 256 glyphs 10 wide at width 64 give six per row and 43 rows, which fit when 43 *
    // cellHeight is at most the height.
    int rows = 1, rowWidth = 0;
    for (int c = 0; c < 256; ++c) {
        const int w = std::max(0, widths[c]);
        // A glyph as wide as the texture never fits, since each row's width stays strictly below
        // it.
        if (w >= width) return false;
        if (rowWidth + w < width) {
            rowWidth += w;
        } else {
            ++rows;
            rowWidth = w;
        }
    }
    // The product is 64-bit, so a large cellHeight cannot overflow it.
    return int64_t(rows) * cellHeight <= height;
}

void CFont::PackGlyphs(int width, int packed[256][2]) const {
    int row = 0, rowWidth = 0;
    for (int c = 0; c < 256; ++c) {
        const int w = std::max(0, widths[c]);
        // Uses the same break rule as FitsTexture, so a size FitsTexture accepted holds every
        // glyph.
        if (rowWidth + w >= width) {
            ++row;
            rowWidth = 0;
        }
        packed[c][0] = rowWidth;
        packed[c][1] = row * cellHeight;
        rowWidth += w;
    }
}

HRESULT CFont::Export() {
    IDirect3DDevice9* device = ei.pd3dDevice;
    IDirect3DTexture9* source = FirstTexture(material);
    if (!device || !source || cellHeight <= 0) {
        LogError("font not loaded, nothing exported: %s\n", name);
        return E_FAIL;
    }

    // A candidate replaces the best only when its longer side is strictly shorter and its area is
    // no larger. 2048 square stays when no power-of-two size up to 1024 fits, and it is checked
    // next.
    int bestW = 2048, bestH = 2048;
    for (int w = 1; w <= 1024; w *= 2)
        for (int h = 1; h <= 1024; h *= 2)
            if (FitsTexture(w, h) && w * h <= bestW * bestH && std::max(w, h) < std::max(bestW, bestH)) {
                bestW = w;
                bestH = h;
            }
    if (!FitsTexture(bestW, bestH)) {
        LogError("font glyphs do not fit into 2048 x 2048 texels: %s\n", name);
        return E_FAIL;
    }
    int packed[256][2];
    PackGlyphs(bestW, packed);

    // The glyphs copied to their packed places in a plain texture...
    ComPtr<IDirect3DTexture9> plain;
    // Dynamic in the default pool so it can be locked for writing. It is cleared to 0 below, so
    // texels between glyphs are transparent black.
    if (device->CreateTexture(UINT(bestW), UINT(bestH), 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              plain.ReleaseAndGetAddressOf(), nullptr) != D3D_OK) {
        LogError("could not create the packed font texture: %s\n", name);
        return E_FAIL;
    }
    bool copied = false;
    {
        CLockedLevel from(source);
        // Flags 0 lock it for writing.
        CLockedLevel to(plain.Get(), 0);
        if (from.Locked() && to.Locked()) {
            for (int y = 0; y < bestH; ++y) std::fill_n(to.Row(y), bestW, 0u);
            for (int c = 0; c < 256; ++c) {
                // Codes of width 0 or less take no texels, but their packed place is still written
                // to the metrics.
                if (widths[c] <= 0) continue;
                for (int dy = 0; dy < cellHeight; ++dy) {
                    // Each glyph's cell height, from its sheet position, goes to its packed place.
                    // Texels falling outside either texture are skipped.
                    const int sy = positions[c][1] + dy, ty = packed[c][1] + dy;
                    if (sy < 0 || sy >= from.Height() || ty >= bestH) continue;
                    for (int dx = 0; dx < widths[c]; ++dx) {
                        const int sx = positions[c][0] + dx, tx = packed[c][0] + dx;
                        if (sx < 0 || sx >= from.Width() || tx >= bestW) continue;
                        to.Row(ty)[tx] = from.Row(sy)[sx];
                    }
                }
            }
            copied = true;
        }
    }

    // ...then compressed with a second level and saved.
    HRESULT result = E_FAIL;
    ComPtr<IDirect3DTexture9> compressed;
    // Level 0 is copied from the plain texture without filtering and compressed to DXT3 in the
    // copy; level 1 is box-filtered from it. The file goes to the working directory.
    if (copied && device->CreateTexture(UINT(bestW), UINT(bestH), 2, 0, D3DFMT_DXT3, D3DPOOL_MANAGED,
                                        compressed.ReleaseAndGetAddressOf(), nullptr) == D3D_OK) {
        ComPtr<IDirect3DSurface9> top, plainTop;
        if (compressed->GetSurfaceLevel(0, top.ReleaseAndGetAddressOf()) == D3D_OK &&
            plain->GetSurfaceLevel(0, plainTop.ReleaseAndGetAddressOf()) == D3D_OK &&
            D3DXLoadSurfaceFromSurface(top.Get(), nullptr, nullptr, plainTop.Get(), nullptr, nullptr, D3DX_FILTER_NONE,
                                       0) == D3D_OK &&
            D3DXFilterTexture(compressed.Get(), nullptr, 0, D3DX_FILTER_BOX) == D3D_OK &&
            D3DXSaveTextureToFile(dvfiles::ToOsPath(name + "_dvfnt.dds").c_str(), D3DXIFF_DDS, compressed.Get(),
                                  nullptr) == D3D_OK)
            result = 0;
    }
    if (result != 0) {
        LogError("could not write the font texture: %s\n", name + "_dvfnt.dds");
        return E_FAIL;
    }

    // The first line is cellHeight, then one line per code with packed x, packed y, width and
    // overlap. These are exactly the 1025 numbers ParseMetrics reads into cellHeight, positions,
    // widths and overlaps.
    std::string metrics = std::to_string(cellHeight) + "\n";
    for (int c = 0; c < 256; ++c)
        metrics += std::to_string(packed[c][0]) + " " + std::to_string(packed[c][1]) + " " + std::to_string(widths[c]) +
                   " " + std::to_string(overlaps[c]) + "\n";
    if (!dvfiles::WriteFileReplacing(dvfiles::ToOsPath(name + ".dvfnt"), metrics)) {
        LogError("could not write the font metrics: %s\n", name + ".dvfnt");
        return E_FAIL;
    }
    return 0;
}

void CFont::DrawText(double x, double y, uint32_t colour, const std::string& text) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (materialId == 0 || !device || !ei.mats || text.empty()) return;
    // zoom is 2 to the power of the entry's detail level, e.g. 2 at level 1. It scales sizes on
    // screen, not texture coordinates.
    const double zoom = std::pow(2.0, detailLevel);
    // Guards the divisions below when no texture size is known.
    const double tw = textureWidth > 0 ? textureWidth : 1, th = textureHeight > 0 ? textureHeight : 1;
    ei.mats->Set(materialId, 0);
    device->SetFVF(TVertexPosrhwColTex::FVF);

    int count = 0;
    auto flush = [&] {
        if (count) device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count * 2), batch, sizeof(TVertexPosrhwColTex));
        count = 0;
    };
    double cx = x, cy = y;
    for (unsigned char c : text) {
        const double w = widths[c] * scale[0] * zoom, h = cellHeight * scale[1] * zoom;
        // Corners are shifted by half a pixel so that, with pretransformed vertices, texel centres
        // fall on pixel centres.
        const float x0 = float(cx - 0.5), y0 = float(cy - 0.5), x1 = float(cx + w - 0.5), y1 = float(cy + h - 0.5);
        const float s0 = float(positions[c][0] / tw), t0 = float(positions[c][1] / th);
        const float s1 = s0 + float(widths[c] / tw), t1 = t0 + float(cellHeight / th);
        const TVertexPosrhwColTex tl{x0, y0, 0.5f, 1.0f, colour, s0, t0}, tr{x1, y0, 0.5f, 1.0f, colour, s1, t0},
            br{x1, y1, 0.5f, 1.0f, colour, s1, t1}, bl{x0, y1, 0.5f, 1.0f, colour, s0, t1};
        // Each quad is two triangles, tl-tr-br and tl-br-bl. The batch is drawn and restarted each
        // time it holds 100 characters.
        TVertexPosrhwColTex* v = batch + count * 6;
        v[0] = tl;
        v[1] = tr;
        v[2] = br;
        v[3] = tl;
        v[4] = br;
        v[5] = bl;
        if (++count == batchCharacters) flush();
        // The newline's own glyph quad is already queued. The pen then returns to x and moves down
        // by the cell height less the line gap.
        if (c == '\n') {
            cx = x;
            cy += h - lineGap;
        } else {
            // Example: width 13, overlap 2, spacing 1, with zoom and scale 1, advances the pen by
            // 10.
            cx += ((widths[c] - overlaps[c]) * zoom - spacing) * scale[0];
        }
    }
    flush();
}

void CFont::DrawTextF(double x, double y, uint32_t colour, const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    DrawText(x, y, colour, text);
}

void CFont::DrawTextRightF(double x, double y, uint32_t colour, const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    DrawTextRight(x, y, colour, text);
}

void CFont::DrawTextRight(double x, double y, uint32_t colour, const std::string& text) {
    DrawText(x - GetTextWidth(text), y, colour, text);
}

void CFont::DrawTextCentered(double x, double y, const std::string& text, int wrapWidth) {
    const std::string wrapped = WrapText(text, wrapWidth);
    DrawText(x - GetTextWidth(wrapped) / 2.0, y, 0xFFFFFFFF, wrapped);
}

void CFont::SetScale(std::pair<double, double> value) {
    scale[0] = value.first;
    scale[1] = value.second;
}

void CFont::SetScale(float x, float y) { SetScale({x, y}); }

std::pair<double, double> CFont::GetScale() const { return {scale[0], scale[1]}; }

int CFont::GetTextWidth(const std::string& text) const {
    int64_t widest = 0, line = 0;
    bool first = true;
    for (unsigned char c : text) {
        if (c == '\n') {
            // widest tracks the widest finished line. Per character, a line grows by width -
            // spacing - overlap.
            widest = first ? line : std::max(widest, line);
            first = false;
            line = 0;
        } else {
            line += widths[c] - spacing - overlaps[c];
        }
    }
    widest = first ? line : std::max(widest, line);
    // Truncated to int after scaling: 43 texels at scale 0.5 give 21.
    return int(double(widest) * std::pow(2.0, detailLevel) * scale[0]);
}

int CFont::GetTextHeight(const std::string& text) const {
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    // The line count is the number of newlines plus one, so an empty string is one line high.
    return int(double(lines) * (cellHeight - lineGap) * std::pow(2.0, detailLevel) * scale[1]);
}

void CFont::SetGridColour(int colour) { gridColour = colour; }

void CFont::SetSpacing(int newSpacing, int newLineGap) {
    spacing = newSpacing;
    lineGap = newLineGap;
}

void CFont::SetSpacing(std::pair<int, int> value) { SetSpacing(value.first, value.second); }

void CFont::AdjustKerning(int count, int delta, int) {
    // Only the first count codes, at most 256, change; the third argument is not used.
    for (int c = 0; c < std::min(count, 256); ++c) overlaps[c] += delta;
}

std::string CFont::WrapText(std::string text, int width) const {
    // Width 0 returns the text unwrapped. Any width below 5, including negative ones, returns
    // nothing.
    if (width == 0) {
        std::cerr << "invalid wrapWidth: " << width << std::endl;
        return text;
    }
    if (width < 5) {
        if (gLog)
            gLog->Log("ERROR->TEXT KTORY SA MA ZOBRAZOVAT MA ZABERAT MENEJ AKO 5 PIXELOV DO SIRKY:%s", text.c_str());
        return std::string();
    }
    std::string result, rest;
    // Words move from the end of text into rest until text fits or holds no space. text is then
    // emitted as a line, a trailing space becomes the newline, and the loop repeats with rest
    // minus its leading space. A single word that is too wide is emitted as its own line.
    while (GetTextWidth(text) > width) {
        size_t space;
        while (GetTextWidth(text) > width && (space = text.rfind(' ')) != std::string::npos) {
            rest = text.substr(space) + rest;
            text.erase(space);
        }
        result += text;
        if (!result.empty() && result.back() == ' ')
            result.back() = '\n';
        else
            result += '\n';
        text = rest.empty() ? std::string() : rest.substr(1);
        rest.clear();
    }
    return result + text;
}

uint32_t CFont::GetPixel(int column, int row, CMaterial* fromMaterial) {
    CLockedLevel level(FirstTexture(fromMaterial));
    // Returns 0 for an unlockable texture or a texel outside the top level; otherwise alpha is
    // forced to 255, as in the sheet reader.
    if (!level.Locked() || column < 0 || row < 0 || column >= level.Width() || row >= level.Height()) return 0;
    return level.Row(row)[column] | 0xFF000000;
}

// The light font always exists, so the unconditional uses in Load and CreateFromDds hold. It stays
// empty when no light files are found.
CMenuFont::CMenuFont() : lightFont(std::make_unique<CFont>()) {}

CMenuFont::~CMenuFont() = default;

void CMenuFont::SetScale(std::pair<double, double> value) {
    CFont::SetScale(value);
    if (lightFont) lightFont->SetScale(value);
}

HRESULT CMenuFont::Load(const std::string& fontName) {
    // The light font's result is ignored; the main font's result is returned.
    if (ei.dirLoader && ei.dirLoader->FindFile(fontName + "Light.dvfnt").Valid()) lightFont->Load(fontName + "Light");
    return CFont::Load(fontName);
}

HRESULT CMenuFont::CreateFromDds(const std::string& fontName) {
    bool light = false;
    {
        // Scoped to this lookup, so the detail level is back before each CreateFromDds sets its
        // own.
        CDetailLevelScope detail(FontDetail());
        light = ei.dirLoader && ei.dirLoader->FindTexture(fontName + "Light.dds").Valid();
    }
    if (light) lightFont->CreateFromDds(fontName + "Light");
    return CFont::CreateFromDds(fontName);
}

}  // namespace menu
