#pragma once

// Image files for fixtures, written by the image writer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/core/ImageFile.h"

// A TGA image (true colour, bottom row first) of pixel(x, y) = ARGB, with
// (x, y) from the top left; 32-bit files keep the alpha.
inline std::string MakeTga(int width, int height, int bits, const std::function<uint32_t(int, int)>& pixel) {
    std::vector<uint32_t> argb;
    argb.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) argb.push_back(pixel(x, y));
    return dv::d3d::EncodeTga(argb.data(), UINT(width), UINT(height), {bits, false, false});
}

inline std::string SolidTga(int width, int height, uint32_t argb, int bits = 32) {
    return MakeTga(width, height, bits, [argb](int, int) { return argb; });
}
