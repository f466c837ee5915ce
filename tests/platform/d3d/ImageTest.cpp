/*
 * Checks the image layer against files built byte by byte in memory: DDS, TGA, BMP and PNG
 * decoding, texture and surface loading, saving, filtering, normal maps, texture requirements and
 * shader assembly. The writers at the top (Put32/Put16, Dds, TgaHeader, Argb, Bytes, Png) assemble
 * each fixture file, so a test controls every byte the decoder sees. The Images fixture creates a
 * null device in SetUp and releases it in TearDown. Its Load, Read and Fill helpers create a
 * managed texture from file bytes and move A8R8G8B8 pixels into and out of a level row by row.
 */
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/core/ImageFile.h"
#include "platform/d3d/d3dx9.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dv::d3d;

namespace {

using Pixels = std::vector<DWORD>;

// ---- Fixture writers, kept apart from the library's own writers ----

void Put32(std::string& s, DWORD v) {
    // Writes v as four bytes, lowest first (little-endian): 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i) s.push_back(char(BYTE(v >> (8 * i))));
}
// Little-endian 16-bit write; only the low 16 bits of v survive, so 0x10000 would be written as 0.
void Put16(std::string& s, DWORD v) {
    s.push_back(char(BYTE(v)));
    s.push_back(char(BYTE(v >> 8)));
}

// Selects the extra flag and caps bits Dds sets for cube maps and volume textures.
enum class DdsKind { Plain, Cube, Volume };

// A DDS header for a FourCC format (fourCC != 0) or 32-bit ARGB, followed by `data`.
std::string Dds(UINT w, UINT h, UINT levels, DWORD fourCC, const std::string& data, DdsKind kind = DdsKind::Plain,
                UINT depth = 1) {
    // After the magic come 31 little-endian words, 124 bytes, so pixel data always starts at byte
    // 128. The first fields are size, flags, height, width, pitch, depth and level count, which
    // puts the width at bytes 16 to 19.
    std::string s = "DDS ";
    Put32(s, 124);
    // Extra flag bits are added only for a mip chain (levels > 1) and for volumes; a cube is
    // marked only by the second caps word near the end.
    Put32(s, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0) | (kind == DdsKind::Volume ? 0x800000 : 0));
    Put32(s, h);
    Put32(s, w);
    Put32(s, 0);
    Put32(s, depth);
    Put32(s, levels);
    for (int i = 0; i < 11; ++i) Put32(s, 0);
    Put32(s, 32);
    // Pixel-format block: with a FourCC the masks stay zero; otherwise 32-bit masks match the ARGB
    // DWORDs that Argb writes.
    if (fourCC) {
        Put32(s, 0x4);
        Put32(s, fourCC);
        for (int i = 0; i < 5; ++i) Put32(s, 0);
    } else {
        Put32(s, 0x41);
        Put32(s, 0);
        Put32(s, 32);
        Put32(s, 0xFF0000);
        Put32(s, 0xFF00);
        Put32(s, 0xFF);
        Put32(s, 0xFF000000);
    }
    // Caps words. The second carries the cube or volume bits; byte 113, its second byte, is what
    // the half-cube case in BrokenFilesFailWithoutCrashing overwrites.
    Put32(s, 0x1000);
    Put32(s, kind == DdsKind::Cube ? 0xFE00 : kind == DdsKind::Volume ? 0x200000 : 0);
    for (int i = 0; i < 3; ++i) Put32(s, 0);
    // Data is appended unchecked, so a size that disagrees with the header reaches the decoder as
    // written.
    return s + data;
}

// Serialises each pixel as a little-endian DWORD, so 0xFF0000FF becomes bytes FF 00 00 FF in B, G,
// R, A order.
std::string Argb(const Pixels& px) {
    std::string s;
    for (DWORD p : px) Put32(s, p);
    return s;
}

// Keeps only the low byte of each int, so a list can mix hex values with decimals up to 255.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(char(BYTE(v)));
    return s;
}

// Builds an 18-byte TGA header: twelve bytes with the image type third, then width and height as
// 16-bit values, bits per pixel and the descriptor byte. It writes no image ID and no colour map.
std::string TgaHeader(BYTE type, UINT w, UINT h, BYTE bits, BYTE descriptor) {
    std::string s = Bytes({0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Put16(s, w);
    Put16(s, h);
    s.push_back(char(bits));
    s.push_back(char(descriptor));
    return s;
}

// Reorders each ARGB pixel to R, G, B, A bytes with the shifts 16, 8, 0, 24 (0x80112233 gives 11
// 22 33 80). stb_image_write then encodes them as a 4-channel PNG with rows w * 4 bytes long.
std::string Png(UINT w, UINT h, const Pixels& argb) {
    std::vector<BYTE> rgba;
    for (DWORD p : argb)
        for (int shift : {16, 8, 0, 24}) rgba.push_back(BYTE(p >> shift));
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
        },
        &out, int(w), int(h), 4, rgba.data(), int(w * 4));
    return out;
}

// Each test gets a fresh null device in dev. The ASSERT in SetUp stops the test if the device
// cannot be created.
class Images : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(D3D_OK, CreateNullDevice(WindowedParameters(0, 0, false), &dev)); }
    void TearDown() override { dev->Release(); }

    // Creates a managed texture from file bytes with no filtering. Size 0 is passed for both width
    // and height, so the file decides them; levels 1 keeps a single level unless the caller asks
    // for more. A failed create is recorded but the null pointer is still returned, so callers
    // ASSERT_NE before using it.
    IDirect3DTexture9* Load(const std::string& file, UINT levels = 1, UINT size = 0, D3DXIMAGE_INFO* info = nullptr) {
        IDirect3DTexture9* t = nullptr;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), size, size, levels, 0,
                                                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                         D3DX_DEFAULT, 0, info, nullptr, &t);
        EXPECT_EQ(D3D_OK, hr);
        return t;
    }

    // Reads a level back as ARGB pixels in row order, and the level must be A8R8G8B8. Rows are
    // stepped by Pitch rather than Width * 4, because a locked row may be longer than its pixels.
    // Returns an empty vector if the lock fails.
    static Pixels Read(IDirect3DTexture9* t, UINT level = 0) {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(level, &d);
        EXPECT_EQ(D3DFMT_A8R8G8B8, d.Format);
        D3DLOCKED_RECT lr;
        Pixels px;
        if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return px;
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x)
                px.push_back(*reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4));
        t->UnlockRect(level);
        return px;
    }

    // Writes px into a level row by row. px must hold at least Width * Height pixels, and the
    // level must use four bytes a pixel.
    void Fill(IDirect3DTexture9* t, UINT level, const Pixels& px) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(D3D_OK, t->LockRect(level, &lr, nullptr, 0));
        D3DSURFACE_DESC d;
        t->GetLevelDesc(level, &d);
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &px[y * d.Width], d.Width * 4);
        t->UnlockRect(level);
    }

    IDirect3DDevice9* dev = nullptr;
};

// kClear is transparent black, the value expected where a keyed-out or uncovered pixel is read.
constexpr DWORD kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF, kClear = 0;

}  // namespace

TEST_F(Images, DxtBlocksDecodeToArgb) {
    // Colour part: red (565: F800) and blue (001F); indices 2 bits a pixel, row by row, low bits first.
    const std::string redBlue = Bytes({0x00, 0xF8, 0x1F, 0x00, 0x04, 0x00, 0x00, 0x00});
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::string block;
        DWORD first, second, lastRow;  // pixels (0, 0), (1, 0) and (0, 3)
    } cases[] = {
        {"DXT1", D3DFMT_DXT1, redBlue, kRed, kBlue, kRed},
        // Colour 0 below colour 1: index 3 is transparent black.
        {"DXT1 with transparency", D3DFMT_DXT1, Bytes({0x1F, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0xFF}), kBlue, kBlue,
         kClear},
        // Explicit 4-bit alpha: F, 8, 0, ... in the first row.
        {"DXT3", D3DFMT_DXT3, Bytes({0x8F, 0x00, 0, 0, 0, 0, 0, 0}) + redBlue, kRed, 0x880000FF, 0x00FF0000},
        // Alpha endpoints 255 and 0; indices 0 then 1 in the first row, the rest 0.
        {"DXT5", D3DFMT_DXT5, Bytes({0xFF, 0x00, 0x08, 0, 0, 0, 0, 0}) + redBlue, kRed, 0x000000FF, kRed},
    };
    // Trace for the first case: index byte 0x04 gives pixel 0 index 0 (bits 0-1) and pixel 1 index
    // 1 (bits 2-3), so red then blue, and the zero rows below are all red. In the DXT5 case, alpha
    // index byte 0x08 gives pixel 0 index 0 (alpha 255) and pixel 1 index 1 (alpha 0).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 4 x 4 DDS holds exactly one block, so the block is the whole pixel data. In the DXT3
        // case, alpha byte 0x8F gives pixel 0 the low nibble F and pixel 1 the high nibble 8,
        // which widens to 0x88 by repeating the nibble.
        std::string file = Dds(4, 4, 1, DWORD(c.format), c.block);
        D3DXIMAGE_INFO info;
        // Parsing the header alone must already report the compressed format.
        ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info));
        EXPECT_EQ(c.format, info.Format);
        EXPECT_EQ(D3DXIFF_DDS, info.ImageFileFormat);
        IDirect3DTexture9* t = Load(file);
        ASSERT_NE(nullptr, t);
        // Load leaves the format unknown, yet Read demands A8R8G8B8, so the decoded blocks must
        // land in an ARGB texture.
        Pixels px = Read(t);
        ASSERT_EQ(16u, px.size());
        EXPECT_EQ(c.first, px[0]);
        EXPECT_EQ(c.second, px[1]);
        EXPECT_EQ(c.lastRow, px[12]);
        t->Release();
    }
}

TEST_F(Images, DdsCubeVolumeAndMipLevels) {
    const DWORD faceColour[6] = {kRed, kGreen, kBlue, kWhite, 0xFF808080, 0x80123456};
    std::string faces;
    // For each face, level 0 is 4 x 4 in the face colour and level 1 is 2 x 2 with RGB flipped by
    // the xor and alpha kept. That lets the file's level 1 be told apart from a filtered copy of
    // level 0.
    for (DWORD c : faceColour) faces += Argb(Pixels(4 * 4, c)) + Argb(Pixels(2 * 2, c ^ 0x00FFFFFF));
    std::string cubeFile = Dds(4, 4, 2, 0, faces, DdsKind::Cube);
    D3DXIMAGE_INFO info;
    IDirect3DCubeTexture9* cube = nullptr;
    // Asking for 0 levels from a two-level file still yields a full chain of three (4, 2, 1). The
    // loop below shows that level 1 comes from the file.
    ASSERT_EQ(D3D_OK, D3DXCreateCubeTextureFromFileInMemoryEx(dev, cubeFile.data(), UINT(cubeFile.size()), 0, 0, 0,
                                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                              D3DX_DEFAULT, 0, &info, nullptr, &cube));
    EXPECT_EQ(D3DRTYPE_CUBETEXTURE, info.ResourceType);
    EXPECT_EQ(3u, cube->GetLevelCount());
    for (UINT f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(D3D_OK, cube->LockRect(D3DCUBEMAP_FACES(f), 1, &lr, nullptr, D3DLOCK_READONLY));
        EXPECT_EQ(faceColour[f] ^ 0x00FFFFFF, *static_cast<DWORD*>(lr.pBits)) << "face " << f;  // level from the file
        cube->UnlockRect(D3DCUBEMAP_FACES(f), 1);
    }
    cube->Release();

    // Two 2 x 2 slices, the first all red and the second all blue, with depth 2.
    std::string volumeFile =
        Dds(2, 2, 1, 0, Argb({kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue}), DdsKind::Volume, 2);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCreateVolumeTextureFromFileInMemoryEx(
                          dev, volumeFile.data(), UINT(volumeFile.size()), 0, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                          D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0, &info, nullptr, &volume));
    EXPECT_EQ(2u, info.Depth);
    D3DLOCKED_BOX box;
    ASSERT_EQ(D3D_OK, volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(kRed, *static_cast<DWORD*>(box.pBits));
    // SlicePitch steps from slice 0 to slice 1 within the locked box.
    EXPECT_EQ(kBlue, *reinterpret_cast<DWORD*>(static_cast<BYTE*>(box.pBits) + box.SlicePitch));
    volume->UnlockBox(0);
    ASSERT_EQ(D3D_OK, volume->LockBox(1, &box, nullptr, D3DLOCK_READONLY));  // the mean of red and blue
    // Level 1 is 1 x 1 x 1. Red 255 and blue 255 each average with 0 to 127.5, which is stored as
    // 0x80.
    EXPECT_EQ(0xFF800080u, *static_cast<DWORD*>(box.pBits));
    volume->UnlockBox(1);
    volume->Release();

    // A 2D file is no cube.
    std::string plain = Dds(4, 4, 1, 0, Argb(Pixels(16, kRed)));
    // Loading a plain 2D DDS as a cube fails with invalid data instead of giving a texture.
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateCubeTextureFromFileInMemoryEx(
                                       dev, plain.data(), UINT(plain.size()), 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                       D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &cube));
}

TEST_F(Images, TgaBmpAndPngDecode) {
    // 2 x 2, 24-bit, bottom row first: red green / blue white on screen.
    std::string tga = TgaHeader(2, 2, 2, 24, 0) + Bytes({255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0});
    // Run-length, 32-bit, top row first: a run of two red pixels, then a raw packet of blue and half-clear green.
    std::string rle =
        TgaHeader(10, 2, 2, 32, 0x28) + Bytes({0x81, 0, 0, 255, 255, 0x01, 255, 0, 0, 255, 0, 255, 0, 0x80});
    // 3 x 2, 24-bit, rows padded to 4 bytes, bottom row first.
    std::string bmp = "BM";
    // BMP header fields in order: file size 54 + 24, reserved, pixel offset 54, info size 40,
    // width 3, height 2 (positive, so the bottom row comes first), one plane, 24 bits, then six
    // zero words.
    Put32(bmp, 54 + 24);
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, 3);
    Put32(bmp, 2);
    Put16(bmp, 1);
    Put16(bmp, 24);
    for (int i = 0; i < 6; ++i) Put32(bmp, 0);
    // Pixel bytes are B, G, R, and each row is 9 bytes plus 3 of padding. The bottom row is red,
    // green, blue and the top row is white, black, grey, so the expected pixels start with white.
    bmp += Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0});
    const Pixels pngPixels = {kRed, 0x80112233, kBlue, kClear, kWhite, kGreen};

    struct Case {
        const char* name;
        std::string file;
        D3DXIMAGE_FILEFORMAT kind;
        D3DFORMAT format;
        UINT width;
        Pixels pixels;
    } cases[] = {
        {"TGA", tga, D3DXIFF_TGA, D3DFMT_R8G8B8, 2, {kRed, kGreen, kBlue, kWhite}},
        {"TGA RLE", rle, D3DXIFF_TGA, D3DFMT_A8R8G8B8, 2, {kRed, kRed, kBlue, 0x8000FF00}},
        {"BMP", bmp, D3DXIFF_BMP, D3DFMT_R8G8B8, 3, {kWhite, 0xFF000000, 0xFF808080, kRed, kGreen, kBlue}},
        {"PNG", Png(3, 2, pngPixels), D3DXIFF_PNG, D3DFMT_A8R8G8B8, 3, pngPixels},
    };
    // TGA trace: the bottom row is stored first as B, G, R, so 255 0 0 is blue and 255 255 255 is
    // white, with red and green above them. RLE trace: 0x81 is a run of 2 (low bits + 1) and 0x01
    // is a raw packet of 2; read as B, G, R, A they give red, blue and green with alpha 0x80.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXIMAGE_INFO info;
        // info reports the file's own format (24-bit files as R8G8B8). The pixels are loaded into
        // an A8R8G8B8 surface, which gives 24-bit sources alpha FF.
        ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileInMemory(c.file.data(), UINT(c.file.size()), &info));
        EXPECT_EQ(c.kind, info.ImageFileFormat);
        EXPECT_EQ(c.format, info.Format);
        EXPECT_EQ(c.width, info.Width);
        IDirect3DSurface9* s = nullptr;
        // A system-memory surface sized from info, so locking it gives direct access to the
        // decoded pixels.
        ASSERT_EQ(D3D_OK, dev->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                           &s, nullptr));
        ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, c.file.data(), UINT(c.file.size()),
                                                          nullptr, D3DX_FILTER_NONE, 0, nullptr));
        D3DLOCKED_RECT lr;
        s->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        Pixels px;
        for (UINT y = 0; y < info.Height; ++y)
            for (UINT x = 0; x < info.Width; ++x)
                px.push_back(*reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4));
        s->UnlockRect();
        EXPECT_EQ(c.pixels, px);
        s->Release();
    }
}

TEST_F(Images, DefaultSizeRoundsUpAndKeepsTheImageTopLeft) {
    // 3 x 2, 32-bit, top row first, with pixels as Argb's little-endian B, G, R, A.
    std::string tga = TgaHeader(2, 3, 2, 32, 0x28) + Argb({kRed, kGreen, kBlue, kWhite, kRed, kGreen});
    D3DXIMAGE_INFO info;
    // Size 0 lets the loader choose: width 3 rounds up to 4 and height 2 stays, so the unused
    // fourth column reads as kClear.
    IDirect3DTexture9* t = Load(tga, 1, 0, &info);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3u, info.Width);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(4u, d.Width);
    EXPECT_EQ(2u, d.Height);
    EXPECT_EQ((Pixels{kRed, kGreen, kBlue, kClear, kWhite, kRed, kGreen, kClear}), Read(t));
    t->Release();

    // A full chain is built by box filtering down to 1 x 1.
    std::string dds = Dds(2, 2, 1, 0, Argb({0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}));
    // levels 0 asks for a full chain, 2 x 2 then 1 x 1. The 1 x 1 pixel is the mean of two black
    // and two white pixels, 127.5 per channel, stored as 0x80.
    t = Load(dds, 0);
    ASSERT_EQ(2u, t->GetLevelCount());
    EXPECT_EQ((Pixels{0xFF808080}), Read(t, 1));
    t->Release();
}

// Every layout the writer knows reads back as the pixels written: rows of
// one colour longer than a run packet holds, rows with no two alike, and
// rows that mix runs with raw stretches.
TEST_F(Images, WrittenTgaFilesReadBack) {
    // 131 columns are more than the 128 pixels a single run packet can count, so row 0 has to be
    // split.
    constexpr UINT kW = 131, kH = 4;
    Pixels px;
    // Row 0 is one translucent colour throughout. Row 1 is a ramp with no two pixels alike; x *
    // 0x010203 stays below 2^24 for x < 131, so alpha stays FF. Row 2 alternates groups of three:
    // red, then distinct translucent values. Row 3 is green broken by blue every fifth pixel.
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            px.push_back(y == 0   ? 0x80102030u
                         : y == 1 ? 0xFF000000u | (x * 0x010203u)
                         : y == 2 ? (x / 3 % 2 ? kRed : 0x40000000u | x)
                                  : (x % 5 == 0 ? kBlue : kGreen));
    // All eight combinations of depth, row order and compression.
    for (const int bits : {24, 32})
        for (const bool topFirst : {false, true})
            for (const bool runLength : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (topFirst ? " top first" : " bottom first") +
                             (runLength ? " run-length" : ""));
                const std::string file = EncodeTga(px.data(), kW, kH, {bits, topFirst, runLength});
                ImageFile image;
                ASSERT_EQ(D3D_OK, DecodeImage(file.data(), UINT(file.size()), image));
                EXPECT_EQ(D3DXIFF_TGA, image.info.ImageFileFormat);
                EXPECT_EQ(bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8, image.info.Format);
                ASSERT_EQ(kW, image.faces.at(0).at(0).width);
                Pixels expected = px;
                // A 24-bit file has no alpha, so every pixel must read back opaque.
                if (bits == 24)
                    for (DWORD& p : expected) p |= 0xFF000000u;
                EXPECT_EQ(expected, image.faces[0][0].argb);
                // A raw file has a fixed size: the 18-byte header plus kW * kH pixels of 3 or 4
                // bytes, e.g. 18 + 524 * 4 = 2114 for 32-bit.
                if (!runLength) {
                    EXPECT_EQ(18 + kW * kH * UINT(bits / 8), file.size());
                }
            }
    // A width of 0x10000 cannot fit the 16-bit width field, so the writer returns an empty string
    // instead of a file.
    EXPECT_EQ("", EncodeTga(px.data(), 0x10000, 1)) << "wider than the format holds";
}

TEST_F(Images, BrokenFilesFailWithoutCrashing) {
    // A valid 4 x 4 file with two levels: 16 + 4 pixels.
    const std::string goodDds = Dds(4, 4, 2, 0, Argb(Pixels(16 + 4, kRed)));
    // Four red pixels in one run packet (0x83), filling the 2 x 2 image.
    const std::string goodTga = TgaHeader(10, 2, 2, 32, 0x28) + Bytes({0x83, 0, 0, 255, 255});
    const std::string goodPng = Png(2, 2, {kRed, kGreen, kBlue, kWhite});
    std::string hugeDds = Dds(4, 4, 1, 0, Argb(Pixels(16, kRed)));
    hugeDds[16] = hugeDds[17] = hugeDds[18] = char(0x7F);  // width near 2^31
    std::string badFormat = Dds(4, 4, 1, MAKEFOURCC('A', 'T', 'I', '2'), std::string(16, '\0'));
    // Nine levels cannot fit a 4 x 4 image, whose chain ends after three.
    std::string tooManyLevels = Dds(4, 4, 9, 0, Argb(Pixels(64, kRed)));
    std::string halfCube = goodDds;
    halfCube[113] = char(0x06);  // cube with only two faces

    // Every entry must fail. The list covers empty and magic-only input, truncation, an oversized
    // width, an unsupported FourCC, too many levels, a partial cube, a short BMP, half a PNG, a
    // TGA header promising 40000 x 40000 pixels with no data, and bytes of no known format.
    const std::string broken[] = {
        "",
        "DDS ",
        goodDds.substr(0, goodDds.size() - 1),
        hugeDds,
        badFormat,
        tooManyLevels,
        halfCube,
        "BM" + std::string(10, '\x7F'),
        goodPng.substr(0, goodPng.size() / 2),
        TgaHeader(2, 40000, 40000, 32, 0),
        std::string(100, '\x55'),
    };
    for (const std::string& file : broken) {
        D3DXIMAGE_INFO info;
        IDirect3DTexture9* t = nullptr;
        HRESULT create =
            D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0, &info, nullptr, &t);
        EXPECT_TRUE(FAILED(create)) << "file of " << file.size() << " bytes";
        // A failed create must leave the out pointer null.
        EXPECT_EQ(nullptr, t);
    }
    // Every cut of a good file is refused or decoded, never read past its end.
    for (const std::string* file : {&goodDds, &goodTga, &goodPng})
        for (size_t n = 0; n < file->size(); ++n) {
            IDirect3DTexture9* t = nullptr;
            HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(dev, file->data(), UINT(n), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                             D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0,
                                                             nullptr, nullptr, &t);
            if (SUCCEEDED(hr)) t->Release();
            if (file == &goodDds) {
                EXPECT_TRUE(FAILED(hr)) << n;
            }
        }
    // Every texture made above was released, so no managed resource may remain; a failed load that
    // left one behind shows up here.
    EXPECT_EQ(0u, DeviceControl(dev)->LiveResources(D3DPOOL_MANAGED));
}

TEST_F(Images, SavedSurfacesReadBackUnchanged) {
    TempDir dir;
    // Six pixels for a 3 x 2 texture, including a translucent, a fully transparent and a
    // near-black one, so any channel loss or reorder is caught.
    const Pixels px = {kRed, 0x80FF8000, kBlue, 0x00000000, 0xFF010203, kWhite};
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateTexture(3, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    Fill(t, 0, px);
    IDirect3DSurface9* level = nullptr;
    t->GetSurfaceLevel(0, &level);

    // Both formats must keep all four channels, which info confirms as A8R8G8B8 on reading back.
    for (D3DXIMAGE_FILEFORMAT format : {D3DXIFF_BMP, D3DXIFF_DDS}) {
        std::string path = dir / (format == D3DXIFF_BMP ? "shot.bmp" : "shot.dds");
        ASSERT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(path.c_str(), format, level, nullptr, nullptr));
        std::string file = ReadFile(path);
        IDirect3DSurface9* back = nullptr;
        dev->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &back, nullptr);
        D3DXIMAGE_INFO info;
        ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileInMemory(back, nullptr, nullptr, file.data(), UINT(file.size()),
                                                          nullptr, D3DX_FILTER_NONE, 0, &info));
        EXPECT_EQ(D3DFMT_A8R8G8B8, info.Format) << path;
        D3DLOCKED_RECT lr;
        back->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        // Pixel i sits at row i / 3, column i % 3.
        for (UINT i = 0; i < 6; ++i)
            EXPECT_EQ(px[i], *reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + (i / 3) * lr.Pitch + (i % 3) * 4))
                << path << " pixel " << i;
        back->UnlockRect();
        back->Release();
    }
    level->Release();
    t->Release();

    // The back buffer cannot be locked but saves all the same (24-bit, its alpha is not kept).
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.f, 0);
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    std::string shot = dir / "dvShot0.bmp";
    // An existing file at the path must be replaced; the size check below shows none of it
    // remains.
    WriteFile(shot, "old");
    ASSERT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(shot.c_str(), D3DXIFF_BMP, back, nullptr, nullptr));
    // Saving the back buffer as PNG is refused with invalid call.
    EXPECT_EQ(D3DERR_INVALIDCALL, D3DXSaveSurfaceToFileA((dir / "x.png").c_str(), D3DXIFF_PNG, back, nullptr, nullptr));
    back->Release();
    std::string file = ReadFile(shot);
    // The expected size is the 54-byte header plus 1024 * 768 pixels of 3 bytes. Rows of 3072
    // bytes are already a multiple of 4, so there is no padding.
    EXPECT_EQ(54u + 1024 * 3 * 768, file.size());
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info));
    EXPECT_EQ(D3DFMT_R8G8B8, info.Format);
    // The first pixel's bytes are B, G, R: blue 0x60 at byte 54 and red 0x20 at byte 56.
    EXPECT_EQ(0x60, BYTE(file[54]));
    EXPECT_EQ(0x20, BYTE(file[56]));
}

TEST_F(Images, SavedTexturesKeepTheirFormatAndLevels) {
    TempDir dir;
    IDirect3DTexture9* t = nullptr;
    // 8 x 8 DXT3 with two levels: level 0 is four 16-byte blocks and level 1 is one block.
    ASSERT_EQ(D3D_OK, dev->CreateTexture(8, 8, 2, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &t, nullptr));
    IDirect3DTexture9* argb = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &argb, nullptr));
    Fill(argb, 0, Pixels(64, 0x77FF0000));
    IDirect3DSurface9 *from = nullptr, *to = nullptr;
    argb->GetSurfaceLevel(0, &from);
    t->GetSurfaceLevel(0, &to);
    // The compressed level is filled by converting from an ARGB surface, because Fill writes four
    // bytes a pixel and cannot fill DXT3 directly.
    ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0));
    // Regenerates level 1 from level 0.
    ASSERT_EQ(D3D_OK, D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT));
    std::string path = dir / "font_dvfnt.dds";
    ASSERT_EQ(D3D_OK, D3DXSaveTextureToFile(path.c_str(), D3DXIFF_DDS, t, nullptr));

    std::string file = ReadFile(path);
    // The 128-byte header, plus 64 bytes of level 0 and 16 bytes of level 1.
    EXPECT_EQ(128u + 64 + 16, file.size());
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info));
    EXPECT_EQ(D3DFMT_DXT3, info.Format);
    EXPECT_EQ(2u, info.MipLevels);
    // D3DX_FROM_FILE keeps the file's level count instead of building a chain.
    IDirect3DTexture9* loaded = Load(file, D3DX_FROM_FILE);
    EXPECT_EQ(2u, loaded->GetLevelCount());
    // Level 1 is 4 x 4. Alpha 0x77 survives DXT3's 4-bit alpha because nibble 7 widens back to
    // 0x77, and pure red survives 5:6:5 colour.
    EXPECT_EQ(Pixels(16, 0x77FF0000), Read(loaded, 1));
    loaded->Release();
    from->Release();
    to->Release();
    argb->Release();
    t->Release();
}

TEST_F(Images, SurfaceCopiesRectsFiltersAndColourKeys) {
    IDirect3DTexture9 *src = nullptr, *dst = nullptr;
    // A 2 x 2 source (red green / blue black) and a 4 x 4 destination with three levels.
    dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &src, nullptr);
    dev->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &dst, nullptr);
    Fill(src, 0, {kRed, kGreen, kBlue, 0xFF000000});
    IDirect3DSurface9 *s = nullptr, *d = nullptr;
    src->GetSurfaceLevel(0, &s);
    dst->GetSurfaceLevel(0, &d);

    // Columns 2-3 and rows 0-1 of the destination, the same size as the source, so nothing is
    // scaled.
    RECT right = {2, 0, 4, 2};
    ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromSurface(d, nullptr, &right, s, nullptr, nullptr, D3DX_FILTER_NONE, 0));
    // px[2] is (2, 0), the first copied pixel, and px[7] is (3, 1), the last. px[0] lies outside
    // the rect and keeps the texture's initial zeros.
    Pixels px = Read(dst);
    EXPECT_EQ(kRed, px[2]);
    EXPECT_EQ(0xFF000000u, px[7]);
    EXPECT_EQ(kClear, px[0]);

    // Point filtering doubles each pixel; the colour key turns opaque black transparent.
    ASSERT_EQ(D3D_OK,
              D3DXLoadSurfaceFromSurface(d, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_POINT, 0xFF000000));
    px = Read(dst);
    EXPECT_EQ((Pixels{kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen, kBlue, kBlue, kClear, kClear, kBlue,
                      kBlue, kClear, kClear}),
              px);
    // The right edge, 5, exceeds the 4-pixel width, so the call is rejected.
    RECT outside = {0, 0, 5, 1};
    EXPECT_EQ(D3DERR_INVALIDCALL,
              D3DXLoadSurfaceFromSurface(d, nullptr, &outside, s, nullptr, nullptr, D3DX_FILTER_NONE, 0));
    // A filter value the call rejects.
    EXPECT_EQ(D3DERR_INVALIDCALL, D3DXLoadSurfaceFromSurface(d, nullptr, nullptr, s, nullptr, nullptr, 9, 0));

    // Box filtering of the levels: each is the mean of the level above.
    ASSERT_EQ(D3D_OK, D3DXFilterTexture(dst, nullptr, 0, D3DX_FILTER_BOX));
    EXPECT_EQ((Pixels{kRed, kGreen, kBlue, kClear}), Read(dst, 1));
    EXPECT_EQ((Pixels{0xBF404040}), Read(dst, 2));

    // Linear filtering blends the nearest pixels, the edges repeating.
    ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromSurface(d, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_LINEAR, 0));
    px = Read(dst);
    EXPECT_EQ((Pixels{kRed, 0xFFBF4000, 0xFF40BF00, kGreen}), Pixels(px.begin(), px.begin() + 4));
    s->Release();
    d->Release();
    src->Release();
    dst->Release();
}

TEST_F(Images, NormalMapsFollowTheHeightSlope) {
    IDirect3DTexture9 *height = nullptr, *normals = nullptr;
    dev->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &height, nullptr);
    ASSERT_EQ(D3D_OK, D3DXCreateTexture(dev, 4, 1, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &normals));
    Fill(height, 0, Pixels(4, 0xFF000000));  // flat
    // A flat height field gives the straight-up normal: x and y at the middle value 0x80 and z at
    // FF.
    ASSERT_EQ(D3D_OK, D3DXComputeNormalMap(normals, height, nullptr, 0, D3DX_CHANNEL_RED, 1.f));
    EXPECT_EQ(Pixels(4, 0xFF8080FF), Read(normals));

    // Rising along x: the normals lean towards -x (red below the middle), y stays level.
    Fill(height, 0, {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000});
    // Amplitude 4 scales the slope, and the mirror flag sets how samples past the edges are taken.
    ASSERT_EQ(D3D_OK, D3DXComputeNormalMap(normals, height, nullptr, D3DX_NORMALMAP_MIRROR, D3DX_CHANNEL_RED, 4.f));
    Pixels px = Read(normals);
    // Only pixel 1 is checked; both its neighbours lie inside the row, so edge handling cannot
    // change the result.
    EXPECT_LT((px[1] >> 16) & 0xFF, 0x80u);
    EXPECT_EQ(0x80u, (px[1] >> 8) & 0xFF);
    height->Release();
    normals->Release();
}

TEST_F(Images, RequirementsGiveFormatsTheDeviceTakes) {
    struct Case {
        D3DFORMAT asked, given;
    } cases[] = {
        {D3DFMT_DXT1, D3DFMT_A8R8G8B8},     {D3DFMT_DXT5, D3DFMT_A8R8G8B8}, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}, {D3DFMT_L8, D3DFMT_L8},         {D3DFMT_P8, D3DFMT_A8R8G8B8},
    };
    // Formats the device lacks are swapped: DXT and P8 become A8R8G8B8 and R8G8B8 becomes
    // X8R8G8B8. X8R8G8B8 and L8 pass through.
    for (const auto& c : cases) {
        D3DFORMAT f = c.asked;
        // levels 0 asks for a full chain: 300 halves to 150, 75, 37, 18, 9, 4, 2, 1, which is nine
        // levels. Width 300 comes back unchanged under the default caps.
        UINT w = 300, h = 20, levels = 0;
        ASSERT_EQ(D3D_OK, D3DXCheckTextureRequirements(dev, &w, &h, &levels, 0, &f, D3DPOOL_MANAGED));
        EXPECT_EQ(c.given, f);
        EXPECT_EQ(300u, w);
        EXPECT_EQ(9u, levels);
    }
    // A device that wants powers of two gets them, within its limits.
    D3DCAPS9 caps = DefaultCaps();
    caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    caps.MaxTextureWidth = 256;
    // SetCaps changes what the null device reports, so the next check sees the power-of-two rule
    // and the 256 limit.
    DeviceControl(dev)->SetCaps(caps);
    UINT w = 300, h = 20, levels = 3;
    D3DFORMAT f = D3DFMT_A8R8G8B8;
    D3DXCheckTextureRequirements(dev, &w, &h, &levels, 0, &f, D3DPOOL_MANAGED);
    // Width 300 ends at the 256 limit and height 20 rounds up to the power of two 32. An explicit
    // level count of 3 is kept.
    EXPECT_EQ(256u, w);
    EXPECT_EQ(32u, h);
    EXPECT_EQ(3u, levels);
}

TEST(ShaderEntry, AssemblesFilesIntoTokenBuffers) {
    TempDir dir;
    std::string path = dir / "skin.vsh";
    // Three lines: the version, a position input declaration and a move to the output position.
    WriteFile(path, "vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    ASSERT_EQ(D3D_OK, D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &errors));
    EXPECT_EQ(nullptr, errors);
    // At least two tokens are needed: the version and the end token.
    ASSERT_GE(code->GetBufferSize(), 8u);
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    EXPECT_EQ(D3DVS_VERSION(1, 1), tokens[0]);
    // The last DWORD must be the end token.
    EXPECT_EQ(0x0000FFFFu, tokens[code->GetBufferSize() / 4 - 1]);
    // Release returning 0 shows the caller held the only reference.
    EXPECT_EQ(0u, code->Release());

    WriteFile(path, "vs_1_1\nbogus r0\n");
    // A bad instruction gives invalid data, leaves code null and fills errors with a message that
    // names the file.
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &errors));
    EXPECT_EQ(nullptr, code);
    ASSERT_NE(nullptr, errors);
    EXPECT_NE(nullptr, std::strstr(static_cast<const char*>(errors->GetBufferPointer()), "skin.vsh"));
    errors->Release();
    // A missing file reports not found, and a null errors pointer is accepted.
    EXPECT_EQ(D3DERR_NOTFOUND,
              D3DXAssembleShaderFromFileA((dir / "missing.vsh").c_str(), nullptr, nullptr, 0, &code, nullptr));
}
