#pragma once

// Pixel formats the devices store, and conversion of pixel rectangles to and
// from 32-bit ARGB (0xAARRGGBB), the form every image operation works in.

#include "platform/d3d/d3d9types.h"

#include <cstdint>
#include <vector>

namespace dv::d3d {

struct FormatInfo {
    bool supported = false;
    UINT blockSize = 1;      // 4 for the block-compressed formats
    UINT bytesPerBlock = 0;  // bytes of one pixel, or of one 4 x 4 block
    bool depth = false;
    bool stencil = false;
    bool alpha = false;
};

FormatInfo GetFormatInfo(D3DFORMAT format);
inline bool IsCompressed(D3DFORMAT format) { return GetFormatInfo(format).blockSize == 4; }

// Levels of a full mip chain down to 1 x 1 x 1.
UINT FullMipLevels(UINT width, UINT height, UINT depth = 1);

// Bytes of one row of pixels (or of blocks), and the number of such rows.
UINT RowPitch(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);

// Reads width x height pixels of `format` (rows `pitch` bytes apart) as ARGB.
// Formats without colour read as black; without alpha, alpha reads as 255.
bool DecodePixels(D3DFORMAT format, const BYTE* src, UINT pitch, UINT width, UINT height, uint32_t* argb);
// Writes ARGB pixels in `format`; block-compressed formats are encoded as a whole.
bool EncodePixels(D3DFORMAT format, const uint32_t* argb, UINT width, UINT height, BYTE* dst, UINT pitch);

// A picture of sw x sh ARGB pixels sampled at dw x dh: each pixel from the nearest
// source pixel, or bilinear between the four nearest (the edges repeat).
std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, UINT sw, UINT sh, UINT dw, UINT dh, bool linear);

}  // namespace dv::d3d
