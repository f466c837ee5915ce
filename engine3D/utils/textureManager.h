#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/DirLoader.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/d3d/d3dx9tex.h"
#include "platform/dv_export.h"

// One cached texture. A 2D, cube or volume texture is held as its base
// interface; the record (and each copy of it) holds one Direct3D reference.
struct TTextureRecord {
    ComPtr<IDirect3DBaseTexture9> texture;
    D3DFORMAT format = D3DFMT_UNKNOWN;  // as the image file declares it
    float priority = 0;                 // a matching key only
    int32_t refCount = 0;               // requests and registrations, not Direct3D references
    std::string name;                   // base name, no directory, extension or low-detail prefix
    std::string path;                   // directory "/" base name: the key files share
    std::string extension;
    float originalWidth = 0;
    float originalHeight = 0;
};

// The one texture cache of the engine and the game (globalTexManager). A file
// is loaded once into the managed pool and handed out by name with a reference
// count; every variant of a name in one directory (extension, detail level)
// shares one record. The cache holds one Direct3D reference per record.
class DV_EXPORT CTextureManager {
public:
    CTextureManager() = default;
    // Releases every texture left.
    ~CTextureManager();
    // Each record owns a Direct3D reference: one manager per cache.
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Hands out the cached texture of the file or loads it. A priority of -1
    // and a format of D3DFMT_UNKNOWN match any record. 0 or E_FAIL.
    HRESULT GetTexture(const std::string& file, IDirect3DBaseTexture9*& texture, float priority = -1.0f,
                       D3DFORMAT format = D3DFMT_UNKNOWN);
    // The same for a 2D texture; a cube or volume file is E_FAIL (and not counted).
    HRESULT GetTexture(const std::string& file, IDirect3DTexture9*& texture, float priority = -1.0f,
                       D3DFORMAT format = D3DFMT_UNKNOWN);
    // Registers a texture made elsewhere (the cache takes over the caller's
    // reference), or adds a reference to a cached one.
    void GetTexture(IDirect3DBaseTexture9* texture);
    // Drops a reference; at 0 the texture is released and its record removed.
    void ReleaseTexture(IDirect3DBaseTexture9* texture);
    // Removes every record whose count is 0; answers 0.
    uint32_t ReleaseUnusedTextures();
    // Releases every texture whatever its count.
    void ReleaseAllTextures();

    // A new system-memory surface of the file (not cached).
    HRESULT GetSurface(const std::string& file, IDirect3DSurface9*& surface);
    void ReleaseSurface(IDirect3DSurface9* surface);

    // "directory/name.extension" of a loaded texture; "local" for anything else.
    std::string GetTexturePath(IDirect3DBaseTexture9* texture) const;
    // The image file's size; (0, 0) for a registered or unknown texture.
    void GetTextureOriginalSize(D3DXVECTOR2& size, IDirect3DBaseTexture9* texture) const;
    uint32_t GetNumTextures() const { return static_cast<uint32_t>(records.size()); }
    // A copy of the record holding the texture; false when none does.
    bool GetRecord(IDirect3DBaseTexture9* texture, TTextureRecord& out) const;

    void SetDefaultPriority(float p) { defaultPriority = p; }
    float GetDefaultPriority() const { return defaultPriority; }

private:
    // Releases the record's texture and moves the last record into its place.
    void RemoveRecord(size_t i, bool checkReferences);
    // The record holding the texture; null when none does.
    const TTextureRecord* Find(IDirect3DBaseTexture9* texture) const;

    std::vector<TTextureRecord> records;
    float defaultPriority = 0.5f;
};

DV_EXPORT extern CTextureManager globalTexManager;

// Image files in memory to textures and surfaces on ei.pd3dDevice, alpha
// companions ("name_alpha", "name_alpha1" or "name_alpha8" beside the file,
// whose first byte per pixel becomes the alpha), normal maps and TGA files.
// Results are 0 or E_FAIL unless said otherwise.
class DV_EXPORT CTextureLoader {
public:
    // Mip levels of every texture creation (0: the whole chain) and the mip filter.
    static uint32_t defaultMiplevels;
    static uint32_t defaultMipfilter;

    // With an alpha companion the texture is A8R8G8B8 and the merge's result is answered.
    static HRESULT LoadTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                               IDirect3DTexture9*& texture, D3DXIMAGE_INFO& info, D3DFORMAT format);
    static HRESULT LoadCubeTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                   IDirect3DCubeTexture9*& texture, D3DXIMAGE_INFO& info,
                                                   D3DFORMAT format);
    static HRESULT LoadVolumeTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                     IDirect3DVolumeTexture9*& texture, D3DXIMAGE_INFO& info,
                                                     D3DFORMAT format);
    // info gives the surface's width and height.
    static HRESULT LoadSurfaceFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                               IDirect3DSurface9*& surface, const D3DXIMAGE_INFO& info,
                                               D3DFORMAT format);

    // Copies the companion's first byte per pixel into the alpha of level 0
    // (same size, target A8R8G8B8), then rebuilds the texture's mip levels.
    static HRESULT LoadTextureIntoAlphaChannel(Handle alphaFile, IDirect3DTexture9*& texture);
    static HRESULT LoadImageIntoAlphaChannel(Handle alphaFile, IDirect3DSurface9*& surface);

    // A new A8R8G8B8 managed texture of the source's size, heights from its red channel.
    static HRESULT CreateNormalMap(IDirect3DTexture9*& normalMap, IDirect3DTexture9* source, D3DFORMAT format,
                                   float height);

    // Level 0 as an uncompressed TGA, bottom row first: 32-bit BGRA or 24-bit
    // BGR, converted from whatever format the texture has. False when nothing
    // was written; an existing file is replaced only by a complete one.
    static bool SaveTextureToTGA32(IDirect3DTexture9* texture, const std::string& path);
    static bool SaveTextureToTGA(IDirect3DTexture9* texture, const std::string& path);

private:
    // The 32-bit texel at (x, y) of a locked level.
    static uint32_t DWTextureData(int x, int y, const D3DLOCKED_RECT& rect, const D3DSURFACE_DESC& desc);
    static bool SaveTGA(IDirect3DTexture9* texture, const std::string& path, int bitsPerPixel);
};
