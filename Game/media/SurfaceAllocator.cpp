#include "Game/media/SurfaceAllocator.h"

#include <algorithm>
#include <bit>

#include "Game/media/VideoHooks.h"
#include "framework/Checks.h"
#include "platform/d3d/d3dx9tex.h"

TVideoHooks gVideoHooks;

IDirect3DDevice9* VideoDevice() {
    return DV_TCHECK_E(CInternalError, gVideoHooks.device, "No device for video frames");
}

namespace {

template <class T>
void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The smallest power of two not below n (1 to 2^30).
int PowerOfTwoAtLeast(int n) { return int(std::bit_ceil(unsigned(std::clamp(n, 1, 1 << 30)))); }

}  // namespace

CSurfaceAllocatorImpl::~CSurfaceAllocatorImpl() { Release(); }

void CSurfaceAllocatorImpl::Create(int w, int h) {
    Release();
    DV_TCHECK(VideoDevice()->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface, nullptr),
              "Failed to create OffscreenPlainSurface");
    width = w;
    height = h;
}

void CSurfaceAllocatorImpl::ReCreate() {
    if (surface || width == 0) return;
    Create(width, height);
}

void CSurfaceAllocatorImpl::Release() { ReleaseAndClear(surface); }

CSurfaceAllocatorTexture::~CSurfaceAllocatorTexture() { Release(); }

void CSurfaceAllocatorTexture::Create(int w, int h) {
    Release();
    width = PowerOfTwoAtLeast(w);
    height = PowerOfTwoAtLeast(h);
    DV_TCHECK(D3DXCreateTexture(VideoDevice(), width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                &texture),
              "Could not create texture for XVid rendering");
    DV_TCHECK(texture->GetSurfaceLevel(0, &surface), "Could not get texture surface");
}

void CSurfaceAllocatorTexture::ReCreate() {
    if (surface || width == 0) return;
    Create(width, height);
}

void CSurfaceAllocatorTexture::Release() {
    ReleaseAndClear(surface);
    ReleaseAndClear(texture);
}
