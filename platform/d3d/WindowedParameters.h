#pragma once

// The presentation parameters tests, benchmarks and fuzz targets make their
// devices with.

#include "platform/d3d/d3d9.h"

namespace dv::d3d {

// Windowed: one X8R8G8B8 back buffer of the given size (0 x 0 takes the
// device's default), discarded at present, no wait for the vertical blank, and
// a 16-bit depth buffer unless `depth` is false.
inline D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 0, UINT height = 0, bool depth = true) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = depth;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

}  // namespace dv::d3d
