#pragma once

// What a benchmark compares its plain-OpenGL baseline with: the device's
// picture.

#include <cstdint>
#include <vector>

#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/d3d9.h"

namespace benchdevice {

// The device's back buffer as 0xAARRGGBB, top row first, alpha set.
inline std::vector<uint32_t> BackBuffer(IDirect3DDevice9* dev) {
    IDirect3DSurface9* back = nullptr;
    std::vector<uint32_t> pixels;
    UINT width = 0, height = 0;
    if (SUCCEEDED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        dv::d3d::ReadSurface(back, pixels, width, height);
        back->Release();
    }
    for (uint32_t& p : pixels) p |= 0xFF000000;
    return pixels;
}

}  // namespace benchdevice
