/*
 * Makes the device objects that decoded video frames are copied into, on the video service's
 * device: an off-screen plain surface of the frame size, or a dynamic texture with power-of-two
 * sides whose top-level surface takes the frames. Create releases what is held before making anew,
 * Release drops the objects before a device reset, and ReCreate makes them again at the stored
 * size.
 */
#include "Game/media/SurfaceAllocator.h"

#include <algorithm>
#include <bit>

#include "Game/media/MediaServices.h"
#include "Game/env/GameEnvironment.h"
#include "framework/Checks.h"
#include "platform/d3d/d3dx9tex.h"

IDirect3DDevice9* VideoDevice() {
    return DV_TCHECK_E(CInternalError, VideoService().VideoDevice(), "No device for video frames");
}

namespace {

// The smallest power of two not below n (1 to 2^30).
int PowerOfTwoAtLeast(int n) { return int(std::bit_ceil(unsigned(std::clamp(n, 1, 1 << 30)))); }

}  // namespace

void CSurfaceAllocatorImpl::Create(int w, int h) {
    Release();
    DV_TCHECK(VideoDevice()->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                         surface.ReleaseAndGetAddressOf(), nullptr),
              "Failed to create OffscreenPlainSurface");
    width = w;
    height = h;
}

void CSurfaceAllocatorImpl::ReCreate() {
    // Nothing is made while a surface is held, nor before the first Create, which leaves width at
    // 0.
    if (surface || width == 0) return;
    Create(width, height);
}

void CSurfaceAllocatorImpl::Release() { surface.Reset(); }

void CSurfaceAllocatorTexture::Create(int w, int h) {
    Release();
    // A 640x480 video gets a 1024x512 texture; the stored size is the rounded one, which rounds to
    // itself when ReCreate passes it back.
    width = PowerOfTwoAtLeast(w);
    height = PowerOfTwoAtLeast(h);
    DV_TCHECK(D3DXCreateTexture(VideoDevice(), width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                texture.ReleaseAndGetAddressOf()),
              "Could not create texture for XVid rendering");
    DV_TCHECK(texture->GetSurfaceLevel(0, surface.ReleaseAndGetAddressOf()), "Could not get texture surface");
}

// Same guard as the plain surface: a held surface or a width of 0 means there is nothing to make
// again.
void CSurfaceAllocatorTexture::ReCreate() {
    if (surface || width == 0) return;
    Create(width, height);
}

void CSurfaceAllocatorTexture::Release() {
    surface.Reset();
    texture.Reset();
}
