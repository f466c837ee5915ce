#pragma once

#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"

// The surface that receives decoded video frames, made on the video device
// (the video service's device).
class ISurfaceAllocator {
public:
    virtual ~ISurfaceAllocator() = default;
    // Makes the surface for frames of that size.
    virtual void Create(int width, int height) = 0;
    // The texture that holds the surface, or null.
    virtual IDirect3DTexture9* GetTexture() = 0;
    virtual IDirect3DSurface9* GetSurface() = 0;
    // Makes the surface again with the last size, after a device loss.
    virtual void ReCreate() = 0;
    // Releases the device objects before a device reset.
    virtual void Release() = 0;
};

// An off-screen plain surface the size of the frames, for full-screen playback.
class CSurfaceAllocatorImpl : public ISurfaceAllocator {
public:
    CSurfaceAllocatorImpl() = default;
    CSurfaceAllocatorImpl(const CSurfaceAllocatorImpl&) = delete;
    CSurfaceAllocatorImpl& operator=(const CSurfaceAllocatorImpl&) = delete;
    ~CSurfaceAllocatorImpl() override = default;

    void Create(int width, int height) override;
    // A plain surface lies in no texture.
    IDirect3DTexture9* GetTexture() override { return nullptr; }
    IDirect3DSurface9* GetSurface() override { return surface.Get(); }
    void ReCreate() override;
    void Release() override;

private:
    ComPtr<IDirect3DSurface9> surface;
    int width = 0;
    int height = 0;
};

// A dynamic texture with power-of-two sides, for videos shown on geometry; the
// frames go into its top level, at its top left corner.
class CSurfaceAllocatorTexture : public ISurfaceAllocator {
public:
    CSurfaceAllocatorTexture() = default;
    CSurfaceAllocatorTexture(const CSurfaceAllocatorTexture&) = delete;
    CSurfaceAllocatorTexture& operator=(const CSurfaceAllocatorTexture&) = delete;
    ~CSurfaceAllocatorTexture() override = default;

    void Create(int width, int height) override;
    IDirect3DTexture9* GetTexture() override { return texture.Get(); }
    IDirect3DSurface9* GetSurface() override { return surface.Get(); }
    void ReCreate() override;
    void Release() override;

    // The texture's size.
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> surface;
    int width = 0;
    int height = 0;
};
