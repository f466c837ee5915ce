/*
 * Keeps one offscreen X8R8G8B8 surface on the device held in gVideoHooks, and remembers its size
 * so that ReCreate can rebuild the surface after Release has dropped it; Create always frees the
 * previous surface first.
 */
#include "Game/SurfaceAllocator.h"

#include "Game/VideoHooks.h"
#include "framework/Checks.h"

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
    // Does nothing while a surface exists, or when Create has never stored a size.
    if (surface || width == 0) return;
    Create(width, height);
}

void CSurfaceAllocatorImpl::Release() { ReleaseAndClear(surface); }
