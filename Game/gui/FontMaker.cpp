/*
 * Turns a TrueType face into a font in the game's own format. DrawGlyphSheet rasterises the 256
 * Windows-1250 codes with stb_truetype into a grid of cells, laid out as the hand-drawn sheets
 * that menu::CFont::CreateFromDds reads. WriteFont saves that sheet as a DDS in a scratch folder.
 * It then has a CFont read the sheet back there on a null device with its own engine and log,
 * checks the metrics read against those drawn, and lets CFont::Export write the packed texture and
 * metrics file into the output folder. The working directory, the program log and the loader and
 * device pointers are saved and put back by the helper classes' destructors, which run in reverse
 * order of declaration.
 */
#include "Game/gui/FontMaker.h"

#include <iconv.h>
#include <stb_truetype.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "Game/gui/MenuFont.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3dx9tex.h"

namespace {

// Compared with alpha ignored: the lines differ from the background and the
// marker from the line. All are transparent, and as white as the glyphs, so
// that the compressed texture keeps the glyphs' edges white.
constexpr uint32_t kBackground = 0x00000000;
constexpr uint32_t kLine = 0x00FFFFFF;
constexpr uint32_t kMarker = 0x00FFFFFE;

// Reads the whole file in binary mode. It is false only when the file cannot be opened or the
// stream ends in a hard read error; an empty file gives true with no bytes, which DrawGlyphSheet
// then rejects as no font.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The working directory moved to a folder until it goes.
class CWorkingDirectory {
public:
    // failure is declared before old, so it is already constructed when old's initialiser writes
    // into it the error of reading the current directory. The move into the folder is tried only
    // when that read worked.
    explicit CWorkingDirectory(const std::filesystem::path& folder) : old(std::filesystem::current_path(failure)) {
        if (!failure) std::filesystem::current_path(folder, failure);
    }
    ~CWorkingDirectory() {
        std::error_code ignored;
        // An empty old means the current directory could not be read, so there is nothing to
        // return to. The error of going back is dropped because a destructor cannot report it.
        if (!old.empty()) std::filesystem::current_path(old, ignored);
    }
    CWorkingDirectory(const CWorkingDirectory&) = delete;
    CWorkingDirectory& operator=(const CWorkingDirectory&) = delete;
    bool Failed() const { return bool(failure); }

private:
    std::error_code failure;
    std::filesystem::path old;
};

// A folder of its own under the temporary folder, removed when it goes.
class CScratchFolder {
public:
    // The process id and a per-process counter keep names apart between programs running at once
    // and between folders of one run, e.g. dv_fontmaker_4242_0 and then dv_fontmaker_4242_1.
    CScratchFolder() {
        static int counter = 0;
        std::error_code ignored;
        path = std::filesystem::temp_directory_path(ignored) /
               ("dv_fontmaker_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Leftovers of an earlier process with the same id are removed first, so the loader
        // scanning the folder sees only this run's files. The error of creating the folder stays
        // in made for the caller to check.
        std::filesystem::remove_all(path, ignored);
        std::filesystem::create_directories(path, made);
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    std::filesystem::path path;
    std::error_code made;
};

// A null device, a directory loader over the working directory and an engine
// on both, with the program log and the engine log going to a file there. The
// program-wide objects it replaces are put back when it goes.
class CFontWorkshop {
public:
    // The saved pointers are taken in the initialisers, before gLog and the engine log are
    // redirected. The engine is made only once the null device exists, so Ready() is false when
    // creating the device fails.
    CFontWorkshop()
        : log("fontmaker.log", true), savedLog(gLog), savedEngineLog(CEngine3D::GetEngineLog()),
          savedLoader(ei.dirLoader), savedDevice(ei.pd3dDevice) {
        gLog = &log;
        CEngine3D::SetEngineLog(&log, false);
        if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64), device.ReleaseAndGetAddressOf()) != D3D_OK)
            return;
        engine = std::make_unique<CEngine3D>(&loader, device.Get());
    }
    // Teardown reverses set-up. The engine and the texture manager's textures go while the device
    // they were made on still exists, then the device, and only then are the saved globals put
    // back.
    ~CFontWorkshop() {
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        device.Reset();
        ei.dirLoader = savedLoader;
        ei.pd3dDevice = savedDevice;
        CEngine3D::SetEngineLog(savedEngineLog == savedLog ? nullptr : savedEngineLog, false);
        gLog = savedLog;
    }
    CFontWorkshop(const CFontWorkshop&) = delete;
    CFontWorkshop& operator=(const CFontWorkshop&) = delete;

    bool Ready() const { return engine != nullptr; }
    // Reads back the log written during the run. A relative file name is resolved against the
    // current directory, which in WriteFont is the scratch folder the log was created in.
    std::string LogText() const {
        std::ifstream in(std::filesystem::absolute(log.GetFileName()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    CLogFile log;
    CLogFile* savedLog;
    CLogFile* savedEngineLog;
    CDirLoader* savedLoader;
    IDirect3DDevice9* savedDevice;
    ComPtr<IDirect3DDevice9> device;
    CDirLoader loader;
    std::unique_ptr<CEngine3D> engine;
};

// Saves the sheet as an uncompressed 32-bit DDS through a texture of the device.
bool SaveSheet(IDirect3DDevice9* device, const TGlyphSheet& sheet, const std::string& path) {
    ComPtr<IDirect3DTexture9> texture;
    // One level, managed pool and A8R8G8B8, so the sheet's 32-bit ARGB words can be copied in
    // unchanged and the coverage in alpha survives.
    if (device->CreateTexture(UINT(sheet.width), UINT(sheet.height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                              texture.ReleaseAndGetAddressOf(), nullptr) != D3D_OK)
        return false;
    D3DLOCKED_RECT rect{};
    if (texture->LockRect(0, &rect, nullptr, 0) != D3D_OK) return false;
    // The copy goes row by row because the locked rectangle's Pitch may exceed width * 4 bytes,
    // while the source rows are packed tightly.
    for (int y = 0; y < sheet.height; ++y)
        std::memcpy(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch, &sheet.pixels[size_t(y) * size_t(sheet.width)],
                    size_t(sheet.width) * 4);
    texture->UnlockRect(0);
    return D3DXSaveTextureToFile(path.c_str(), D3DXIFF_DDS, texture.Get(), nullptr) == D3D_OK;
}

}  // namespace

std::array<char32_t, 256> Windows1250Characters() {
    std::array<char32_t, 256> characters{};
    // When no converter exists, every entry stays 0; DrawGlyphSheet detects this by checking 'A'.
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) return characters;
    // Codes 0 to 31 are never converted and stay 0.
    for (int c = 32; c < 256; ++c) {
        char in = char(c);
        unsigned char out[4] = {};
        char* src = &in;
        char* dst = reinterpret_cast<char*>(out);
        size_t srcLeft = 1, dstLeft = sizeof out;
        // Resets the converter's shift state, so each byte is converted on its own.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly one UTF-32 unit must come out. A failed conversion, or fewer than four bytes
        // written, leaves the code at 0.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || dstLeft != 0) continue;
        // The four output bytes are assembled little-endian: byte 0x41 gives 41 00 00 00, that is
        // U+0041.
        const char32_t u = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
        // Results below U+0020, and DEL, are treated as having no character, like the control
        // codes.
        if (u >= 0x20 && u != 0x7F) characters[size_t(c)] = u;
    }
    iconv_close(cd);
    return characters;
}

bool DrawGlyphSheet(const std::string& fontFile, const TFontStyle& style, TGlyphSheet& sheet, std::string& error) {
    // The height must be 1 to 256 texels. Spacing, line gap and ink shifts may not be negative,
    // since each of them only adds rows, columns or width.
    if (style.pixelHeight <= 0 || style.pixelHeight > 256 || style.spacing < 0 || style.lineGap < 0 ||
        style.inkRight < 0 || style.inkDown < 0) {
        error = "font " + style.name + ": glyph height, spacing, line gap or ink shift out of range";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWhole(fontFile, bytes)) {
        error = "cannot read the TrueType font " + fontFile;
        return false;
    }
    stbtt_fontinfo face;
    // An empty buffer is turned away before stb_truetype inspects it. For a collection, the offset
    // of face 0 is used.
    const int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face, bytes.data(), offset)) {
        error = fontFile + " is not a TrueType font";
        return false;
    }

    // stb_truetype scales so that ascent minus descent equals pixelHeight. For example, at height
    // 16 a face with a scaled ascent of 12.4 and descent of -3.6 texels gives above 12 and below
    // 4.
    const float scale = stbtt_ScaleForPixelHeight(&face, float(style.pixelHeight));
    int ascent = 0, descent = 0, faceGap = 0;
    stbtt_GetFontVMetrics(&face, &ascent, &descent, &faceGap);
    // The cell's first row carries the line, so it stays empty even without a line gap.
    const int top = std::max(1, style.lineGap) + style.inkDown;
    const int above = int(std::lround(ascent * scale)), below = int(std::lround(-descent * scale));
    sheet = TGlyphSheet{};
    // With lineGap 0 and inkDown 0, top is 1, so that example gives cellHeight 17 and baseline 13.
    // A lineGap of 2 would give 19 and 15.
    sheet.cellHeight = top + above + below;
    sheet.baseline = top + above;

    // Each glyph's coverage, where it starts in its cell, and its metrics.
    struct TGlyph {
        std::vector<unsigned char> coverage;
        int left = 0, top = 0, width = 0, height = 0;
    };
    std::vector<TGlyph> glyphs(256);
    const std::array<char32_t, 256> characters = Windows1250Characters();
    // Checked only here, after the face has loaded, so a missing iconv is reported instead of
    // producing an all-empty sheet.
    if (characters['A'] != U'A') {
        error = "no converter from Windows-1250 text (iconv)";
        return false;
    }
    int widest = 0;
    for (int c = 0; c < 256; ++c) {
        // Codes without a character, or whose character the face lacks (glyph 0), keep width 0,
        // overlap 0 and no coverage.
        const int index = characters[size_t(c)] ? stbtt_FindGlyphIndex(&face, int(characters[size_t(c)])) : 0;
        if (index == 0) continue;  // no character, or none in the face
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&face, index, &advance, &bearing);
        stbtt_GetGlyphBitmapBox(&face, index, scale, scale, &x0, &y0, &x1, &y1);
        TGlyph& g = glyphs[size_t(c)];
        g.left = std::max(0, x0) + style.inkRight;  // ink left of the pen is moved right
        // y0 is negative above the baseline, so a glyph rising 12 texels above baseline 13 starts
        // at row 1, just under the line row.
        g.top = sheet.baseline + y0;
        g.width = std::max(0, x1 - x0);
        g.height = std::max(0, y1 - y0);
        if (g.width && g.height) {
            g.coverage.resize(size_t(g.width) * size_t(g.height));
            stbtt_MakeGlyphBitmap(&face, g.coverage.data(), g.width, g.height, g.width, scale, scale, index);
        }
        // Ink beyond the advance widens the glyph; the overlap takes it back.
        const int step = int(std::lround(advance * scale)) + style.spacing;
        // Example: an advance of 9.6 texels with spacing 1 gives step 11. Ink starting at 1 and 12
        // wide needs 13, so the width is 13 and the overlap 2. CFont::DrawText then advances 13 -
        // 2 - 1 = 10, the face's rounded advance.
        sheet.widths[c] = std::max(step, g.left + g.width);
        sheet.overlaps[c] = sheet.widths[c] - step;
        widest = std::max(widest, sheet.widths[c]);
    }

    // Cells leave one background texel after the top line and a background
    // row under the left line.
    sheet.x0 = 0;
    sheet.y0 = 1;
    // The two extra columns leave at least one background texel after each top line, which ends at
    // cx + width, so CFont's reader finds the next cell's line. Widest 13 gives cellWidth 15.
    sheet.cellWidth = widest + 2;
    // The extra row below the left line is background and ends the reader's downward scan. The
    // sheet height adds y0 for row 0, which holds only the marker.
    sheet.rowStep = sheet.cellHeight + 2;
    sheet.width = 16 * sheet.cellWidth;
    sheet.height = sheet.y0 + 16 * sheet.rowStep;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), kBackground);
    auto put = [&sheet](int x, int y, uint32_t colour) {
        sheet.pixels[size_t(y) * size_t(sheet.width) + size_t(x)] = colour;
    };
    // CFont::CreateFromDds skips (0,0) when it looks for the grid, so this marker is not taken for
    // the first line.
    put(0, 0, kMarker);
    // This line's length makes the reader's downward scan run cellHeight + 1 texels, and the
    // reader reports that length minus 1 as the cell height.
    for (int row = 0; row <= sheet.cellHeight; ++row) put(sheet.x0, sheet.y0 + row, kLine);
    for (int c = 0; c < 256; ++c) {
        const int cx = sheet.x0 + (c % 16) * sheet.cellWidth, cy = sheet.y0 + (c / 16) * sheet.rowStep;
        const int w = sheet.widths[c];
        // The top line covers texels 0 to w, with those past w - overlap in the marker colour. For
        // w 13 and overlap 2, the line is on 0 to 11 and markers on 12 and 13, which the reader
        // counts back as the overlap.
        for (int x = 0; x <= w; ++x) put(cx + x, cy, x > w - sheet.overlaps[c] ? kMarker : kLine);
        // The glyph's rectangle below its top line is in the ink's colour, its coverage in alpha.
        const uint32_t ink = style.ink & 0x00FFFFFFu;
        for (int y = 1; y < sheet.cellHeight; ++y)
            for (int x = 0; x < w; ++x) put(cx + x, cy + y, ink);
        const TGlyph& g = glyphs[size_t(c)];
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int gx = g.left + x, gy = g.top + y;
                // Row 0 is the top line, and ink at w or beyond would reach the gap before the
                // next cell, so such texels are dropped.
                if (gx >= w || gy < 1 || gy >= sheet.cellHeight) continue;  // clipped to the cell
                const uint32_t alpha = g.coverage[size_t(y) * size_t(g.width) + size_t(x)];
                put(cx + gx, cy + gy, alpha << 24 | ink);
            }
    }
    return true;
}

// Declaration order drives the clean-up on every return. font is destroyed while the workshop's
// engine still exists, the workshop before the working directory is restored, and that before the
// scratch folder is removed, so the process never sits in a deleted folder.
bool WriteFont(const std::string& fontFile, const TFontStyle& style, const std::string& folder, std::string& error) {
    TGlyphSheet sheet;
    if (!DrawGlyphSheet(fontFile, style, sheet, error)) return false;
    // A name with a slash would put the DDS and the exported files outside their folders.
    if (style.name.empty() || style.name.find_first_of("/\\") != std::string::npos) {
        error = "font name \"" + style.name + "\" is not a plain file name";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "could not make " + folder + ": " + made.message();
        return false;
    }
    // Made absolute now, while the working directory is still the caller's, because it later moves
    // into the scratch folder before the output folder is entered.
    const std::filesystem::path out = std::filesystem::absolute(folder, made);
    CScratchFolder scratch;
    if (made || scratch.made) {
        error = "could not make a scratch folder for font " + style.name;
        return false;
    }

    // The sheet and a configuration are saved first, so that the loader finds
    // them when it scans; what it writes itself stays in the scratch folder.
    if (!(std::ofstream(scratch.path / "config.cfg") << "; the font generator's scratch folder\n")) {
        error = "could not write into the scratch folder for font " + style.name;
        return false;
    }
    {
        // This block has a device of its own, released before the workshop creates its null device
        // and engine.
        ComPtr<IDirect3DDevice9> device;
        if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64), device.ReleaseAndGetAddressOf()) != D3D_OK ||
            !SaveSheet(device.Get(), sheet, (scratch.path / (style.name + ".dds")).string())) {
            error = "could not write the glyph sheet of font " + style.name;
            return false;
        }
    }
    const CWorkingDirectory inScratch(scratch.path);
    if (inScratch.Failed()) {
        error = "could not enter the scratch folder for font " + style.name;
        return false;
    }
    // Made only after entering the scratch folder, so its log file and its loader's directory are
    // that folder.
    CFontWorkshop workshop;
    if (!workshop.Ready()) {
        error = "could not make the null device for font " + style.name;
        return false;
    }
    menu::CFont font;
    // Finds name.dds through the workshop's loader, which is the sheet just saved.
    HRESULT result = font.CreateFromDds(style.name);
    if (result == 0) {
        // Reading back the drawn sheet must reproduce cellHeight and every code's width and
        // overlap. A mismatch means the drawn layout and CFont's reader disagree.
        bool same = font.GetCellHeight() == sheet.cellHeight;
        for (int c = 0; c < 256; ++c)
            same = same && font.GetWidth(c) == sheet.widths[c] && font.GetOverlap(c) == sheet.overlaps[c];
        if (!same) {
            error = "font " + style.name + ": the glyph sheet was read with other metrics than it was drawn with";
            return false;
        }
    }
    if (result == 0) {
        // Export writes name_dvfnt.dds and name.dvfnt relative to the working directory, so it
        // runs inside the output folder. Leaving this block returns to the scratch folder.
        CWorkingDirectory into(out);
        result = into.Failed() ? E_FAIL : font.Export();
    }
    if (result != 0) {
        // By now the working directory is the scratch folder again, where LogText finds the run's
        // log.
        error = "could not make font " + style.name + " in " + folder + ":\n" + workshop.LogText();
        return false;
    }
    return true;
}
