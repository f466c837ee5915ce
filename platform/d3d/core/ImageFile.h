#pragma once

// Image files in memory: reading DDS (our own reader, blocks through the format
// codec), TGA, BMP, JPG and PNG (stb_image); writing TGA, BMP and DDS.

#include "platform/d3d/d3dx9tex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dv::d3d {

struct ImageLevel {
    UINT width = 0, height = 0, depth = 1;
    std::vector<uint32_t> argb;  // slice after slice, row after row
};

struct ImageFile {
    D3DXIMAGE_INFO info{};
    std::vector<std::vector<ImageLevel>> faces;  // [face][level]; one face unless a cube
};

HRESULT ReadImageInfo(const void* data, UINT size, D3DXIMAGE_INFO& info);
HRESULT DecodeImage(const void* data, UINT size, ImageFile& image);

// How a TGA file stores its pixels: 32-bit with 8 alpha bits or 24-bit
// without; rows from the top or from the bottom; raw or run-length encoded
// (packets never cross a row).
struct TgaLayout {
    int bits = 32;
    bool topFirst = true;
    bool runLength = false;
};
// True colour; the pixels are given row after row from the top. Empty when a
// side is larger than the format holds (65535).
std::string EncodeTga(const uint32_t* argb, UINT width, UINT height, const TgaLayout& layout = {});
// 24-bit without alpha, 32-bit with it; rows bottom first as the format wants.
std::string EncodeBmp(const uint32_t* argb, UINT width, UINT height, bool alpha);
// The levels are stored in `format` (a format the DDS writer knows, else A8R8G8B8).
std::string EncodeDds(D3DFORMAT format, D3DRESOURCETYPE type, const std::vector<std::vector<ImageLevel>>& faces);

// Writes a file beside its final name and renames it into place.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);

}  // namespace dv::d3d
