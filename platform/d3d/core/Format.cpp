/*
 * Describes the supported Direct3D pixel formats and converts rectangles of them to and from
 * 32-bit ARGB. GetFormatInfo is the single table that RowPitch, RowCount, IsCompressed and the
 * converters consult for block size and bytes per pixel or block. Uncompressed formats go pixel by
 * pixel through ReadPixel and WritePixel. DXT formats are gathered into a tight block array and
 * handed to squish as a whole image. Resample scales ARGB pictures by nearest or bilinear
 * sampling.
 */
#include "platform/d3d/core/Format.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dv::d3d {

// Unlisted formats come back with supported false and bytesPerBlock 0, so sizes computed from them
// are zero.
FormatInfo GetFormatInfo(D3DFORMAT format) {
    FormatInfo f;
    f.supported = true;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
        f.bytesPerBlock = 4;
        f.alpha = true;
        break;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8: f.bytesPerBlock = 4; break;
    case D3DFMT_R8G8B8: f.bytesPerBlock = 3; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4: f.bytesPerBlock = 2; break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
        f.bytesPerBlock = 2;
        f.alpha = true;
        break;
    case D3DFMT_A8:
        f.bytesPerBlock = 1;
        f.alpha = true;
        break;
    case D3DFMT_L8: f.bytesPerBlock = 1; break;
    // 8 bytes per 4 x 4 block, against 16 for DXT2 to DXT5 below.
    case D3DFMT_DXT1:
        f.blockSize = 4;
        f.bytesPerBlock = 8;
        f.alpha = true;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        f.blockSize = 4;
        f.bytesPerBlock = 16;
        f.alpha = true;
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        f.bytesPerBlock = 2;
        f.depth = true;
        break;
    case D3DFMT_D24X8:
    case D3DFMT_D32:
        f.bytesPerBlock = 4;
        f.depth = true;
        break;
    case D3DFMT_D24S8:
        f.bytesPerBlock = 4;
        f.depth = true;
        f.stencil = true;
        break;
    default: f.supported = false; break;
    }
    return f;
}

// Halves the largest side until it reaches 1, counting each step; e.g. 256 x 64 gives 256, 128,
// ..., 1 = 9 levels. A zero size gives 1.
UINT FullMipLevels(UINT width, UINT height, UINT depth) {
    UINT size = std::max({width, height, depth}), levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

UINT RowPitch(D3DFORMAT format, UINT width) {
    FormatInfo f = GetFormatInfo(format);
    // Rounds the width up to whole blocks. DXT1 at width 10 gives (10 + 3) / 4 = 3 blocks * 8 = 24
    // bytes, and A8R8G8B8 at width 10 gives 40.
    return (width + f.blockSize - 1) / f.blockSize * f.bytesPerBlock;
}

UINT RowCount(D3DFORMAT format, UINT height) {
    UINT block = GetFormatInfo(format).blockSize;
    // For DXT formats each row is one row of 4-pixel-high blocks, so height 10 gives 3.
    return (height + block - 1) / block;
}

std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, UINT sw, UINT sh, UINT dw, UINT dh, bool linear) {
    // Equal sizes return a plain copy, even in linear mode.
    if (sw == dw && sh == dh) return src;
    std::vector<uint32_t> dst(size_t(dw) * dh);
    // Clamping coordinates into the source is what makes the edges repeat.
    auto at = [&](LONG x, LONG y) {
        return src[size_t(std::clamp<LONG>(y, 0, LONG(sh) - 1)) * sw + std::clamp<LONG>(x, 0, LONG(sw) - 1)];
    };
    for (UINT y = 0; y < dh; ++y)
        for (UINT x = 0; x < dw; ++x) {
            // Maps the destination pixel centre into source coordinates; halving 4 to 2 puts x = 0
            // at 1.0 and x = 1 at 3.0, which nearest sampling truncates to pixels 1 and 3.
            float fx = (x + 0.5f) * sw / dw, fy = (y + 0.5f) * sh / dh;
            if (!linear) {
                dst[size_t(y) * dw + x] = at(LONG(fx), LONG(fy));
                continue;
            }
            // Stepping back half a pixel gives a position between source centres, so x0 and x0 + 1
            // straddle it and ax is the weight of the right-hand pixel.
            fx -= 0.5f;
            fy -= 0.5f;
            LONG x0 = LONG(std::floor(fx)), y0 = LONG(std::floor(fy));
            float ax = fx - x0, ay = fy - y0;
            uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
            uint32_t out = 0;
            // Each of the four bytes is interpolated on its own. The weights sum to 1, so the
            // rounded result stays within 0..255.
            for (int shift = 0; shift < 32; shift += 8) {
                auto c = [shift](uint32_t p) { return float((p >> shift) & 0xFF); };
                float v = (c(p00) * (1 - ax) + c(p10) * ax) * (1 - ay) + (c(p01) * (1 - ax) + c(p11) * ax) * ay;
                out |= uint32_t(std::lround(v)) << shift;
            }
            dst[size_t(y) * dw + x] = out;
        }
    return dst;
}

namespace {

uint32_t Expand(uint32_t value, int bits) {
    // Scales a bits-wide channel to 8 bits, so that full scale stays full scale.
    if (bits == 0) return 0;
    // Rounds to nearest: a 5-bit 31 gives (31 * 255 + 15) / 31 = 255, and 16 gives (4080 + 15) /
    // 31 = 132.
    return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Inverse of Expand with rounding: 255 to 5 bits gives (255 * 31 + 127) / 255 = 31, and 132 gives
// (4092 + 127) / 255 = 16.
uint32_t Reduce(uint32_t value8, int bits) { return (value8 * ((1u << bits) - 1) + 127) / 255; }

// DXT2 shares DXT3's encoding and DXT4 falls to DXT5's. Any other format also gets kDxt5, so this
// is only meaningful after an IsCompressed check.
int SquishFlags(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_DXT1: return squish::kDxt1;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

// squish works on R, G, B, A bytes.
void ArgbToRgba(const uint32_t* argb, size_t n, BYTE* rgba) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = argb[i];
        rgba[4 * i] = BYTE(p >> 16);
        rgba[4 * i + 1] = BYTE(p >> 8);
        rgba[4 * i + 2] = BYTE(p);
        rgba[4 * i + 3] = BYTE(p >> 24);
    }
}

// Inverse of ArgbToRgba, packing the bytes back into 0xAARRGGBB.
void RgbaToArgb(const BYTE* rgba, size_t n, uint32_t* argb) {
    for (size_t i = 0; i < n; ++i)
        argb[i] = (uint32_t(rgba[4 * i + 3]) << 24) | (uint32_t(rgba[4 * i]) << 16) | (uint32_t(rgba[4 * i + 1]) << 8) |
                  rgba[4 * i + 2];
}

// Reads one stored pixel with its bytes in little-endian order, so A8R8G8B8 lies in memory as B,
// G, R, A. Formats without alpha get alpha 0xFF, and unhandled formats such as DXT or depth read
// as 0.
uint32_t ReadPixel(D3DFORMAT format, const BYTE* p) {
    auto u16 = [p] { return uint32_t(p[0] | (p[1] << 8)); };
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    case D3DFMT_X8R8G8B8: return 0xFF000000u | uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case D3DFMT_A8B8G8R8:
        return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16) | (uint32_t(p[3]) << 24);
    case D3DFMT_X8B8G8R8: return 0xFF000000u | uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    case D3DFMT_R8G8B8: return 0xFF000000u | uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case D3DFMT_R5G6B5: {
        uint32_t v = u16();
        return 0xFF000000u | (Expand(v >> 11, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        uint32_t v = u16();
        // The single alpha bit becomes fully opaque or fully transparent.
        uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
        return (a << 24) | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) | Expand(v & 31, 5);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        uint32_t v = u16();
        uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF : Expand(v >> 12, 4);
        return (a << 24) | (Expand((v >> 8) & 15, 4) << 16) | (Expand((v >> 4) & 15, 4) << 8) | Expand(v & 15, 4);
    }
    case D3DFMT_A8: return uint32_t(p[0]) << 24;
    // Multiplying by 0x010101 copies the luminance byte into R, G and B.
    case D3DFMT_L8: return 0xFF000000u | p[0] * 0x010101u;
    case D3DFMT_A8L8: return (uint32_t(p[1]) << 24) | p[0] * 0x010101u;
    default: return 0;
    }
}

// Formats this does not handle leave the destination bytes untouched.
void WritePixel(D3DFORMAT format, uint32_t argb, BYTE* p) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    auto put16 = [p](uint32_t v) {
        p[0] = BYTE(v);
        p[1] = BYTE(v >> 8);
    };
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = BYTE(b);
        p[1] = BYTE(g);
        p[2] = BYTE(r);
        p[3] = BYTE(format == D3DFMT_X8R8G8B8 ? 0xFF : a);
        break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        p[0] = BYTE(r);
        p[1] = BYTE(g);
        p[2] = BYTE(b);
        p[3] = BYTE(format == D3DFMT_X8B8G8R8 ? 0xFF : a);
        break;
    case D3DFMT_R8G8B8:
        p[0] = BYTE(b);
        p[1] = BYTE(g);
        p[2] = BYTE(r);
        break;
    case D3DFMT_R5G6B5: put16((Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5)); break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // An alpha of 128 or more sets the one-bit alpha.
        put16(((format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000 : 0) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) |
              Reduce(b, 5));
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        put16(((format == D3DFMT_X4R4G4B4 ? 15 : Reduce(a, 4)) << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) |
              Reduce(b, 4));
        break;
    case D3DFMT_A8: p[0] = BYTE(a); break;
    // The weights 77 + 150 + 29 sum to 256, so >> 8 takes a weighted average of R, G and B, and
    // +128 rounds it; white gives (255 * 256 + 128) >> 8 = 255.
    case D3DFMT_L8: p[0] = BYTE((r * 77 + g * 150 + b * 29 + 128) >> 8); break;
    case D3DFMT_A8L8:
        p[0] = BYTE((r * 77 + g * 150 + b * 29 + 128) >> 8);
        p[1] = BYTE(a);
        break;
    default: break;
    }
}

// Both converters refuse depth formats and unsupported ones.
bool IsColourFormat(D3DFORMAT format) {
    FormatInfo f = GetFormatInfo(format);
    return f.supported && !f.depth;
}

}  // namespace

// Returns false for depth or unsupported formats without touching argb, which must hold width *
// height pixels.
bool DecodePixels(D3DFORMAT format, const BYTE* src, UINT pitch, UINT width, UINT height, uint32_t* argb) {
    if (!IsColourFormat(format)) return false;
    if (IsCompressed(format)) {
        // Gather the blocks into one tight array for squish.
        UINT rowBytes = RowPitch(format, width), rows = RowCount(format, height);
        std::vector<BYTE> blocks(size_t(rowBytes) * rows);
        for (UINT y = 0; y < rows; ++y) std::memcpy(&blocks[size_t(y) * rowBytes], src + size_t(y) * pitch, rowBytes);
        std::vector<BYTE> rgba(size_t(width) * height * 4);
        // squish decodes into a tight width x height RGBA buffer, which is then reordered into the
        // caller's ARGB array.
        squish::DecompressImage(rgba.data(), int(width), int(height), blocks.data(), SquishFlags(format));
        RgbaToArgb(rgba.data(), size_t(width) * height, argb);
        return true;
    }
    // Each pixel sits x * bytesPerBlock into its row, so pitch may be wider than width * bytes.
    UINT bpp = GetFormatInfo(format).bytesPerBlock;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            argb[size_t(y) * width + x] = ReadPixel(format, src + size_t(y) * pitch + x * bpp);
    return true;
}

// Mirror of DecodePixels: compressed formats are encoded into a tight block array first, then
// copied row by row at the caller's pitch.
bool EncodePixels(D3DFORMAT format, const uint32_t* argb, UINT width, UINT height, BYTE* dst, UINT pitch) {
    if (!IsColourFormat(format)) return false;
    if (IsCompressed(format)) {
        std::vector<BYTE> rgba(size_t(width) * height * 4);
        ArgbToRgba(argb, size_t(width) * height, rgba.data());
        UINT rowBytes = RowPitch(format, width), rows = RowCount(format, height);
        std::vector<BYTE> blocks(size_t(rowBytes) * rows);
        squish::CompressImage(rgba.data(), int(width), int(height), blocks.data(), SquishFlags(format));
        for (UINT y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * pitch, &blocks[size_t(y) * rowBytes], rowBytes);
        return true;
    }
    UINT bpp = GetFormatInfo(format).bytesPerBlock;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            WritePixel(format, argb[size_t(y) * width + x], dst + size_t(y) * pitch + x * bpp);
    return true;
}

}  // namespace dv::d3d
