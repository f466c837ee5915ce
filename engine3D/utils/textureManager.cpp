/*
 * Loads images from the directory loader into Direct3D textures and surfaces, and caches textures
 * in records that carry reference counts. GetTexture finds the file and either reuses a record
 * that matches its key, priority and format, or reads the image header, checks the device's
 * requirements and passes the bytes to CTextureLoader. The loader creates the resource and, when
 * an "_alpha" companion file sits beside the image, copies the first byte of each companion pixel
 * into the texture's alpha byte. ReleaseTexture lowers a record's count; at zero it unbinds the
 * texture from the device stages and releases it, while ReleaseAllTextures drops every record
 * without those steps. The loader also builds normal maps and writes level 0 of a texture as a TGA
 * file.
 */
#include "engine3D/utils/textureManager.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "platform/d3d/core/ImageFile.h"
#include "platform/files/ospath.h"

// Mip levels passed to the D3DX create calls here; 0 asks D3DX for a full chain.
uint32_t CTextureLoader::defaultMiplevels = 0;
// Mip filter for the create calls and for D3DXFilterTexture after an alpha merge; D3DX_DEFAULT
// lets D3DX pick its own filter.
uint32_t CTextureLoader::defaultMipfilter = D3DX_DEFAULT;

namespace {

template <class... A>
void Log(const char* format, A... args) {
    // Logging is skipped when there is no engine log.
    if (CLogFile* log = EngineLog()) log->Log(format, args...);
}

// A whole file of the directory loader in memory.
struct TFileData {
    std::unique_ptr<char[]> bytes;
    int size = -1;
    // LoadFileIntoMemory answers the size or a negative value; bytes takes the buffer only on
    // success, and otherwise size keeps the negative result, which callers test.
    bool Load(Handle fh) {
        char* data = nullptr;
        size = LoadFileIntoMemory(fh, &data, false);
        if (size < 0) return false;
        bytes.reset(data);
        return true;
    }
};

// "name_alpha.ext", "name_alpha1.ext" or "name_alpha8.ext" beside the file.
Handle FindAlphaCompanion(const std::string& path) {
    // Without a directory loader no companion can be found, and the image loads without alpha
    // merging.
    if (!ei.dirLoader) return {};
    const size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // The dot counts only when it comes after the last slash; otherwise the suffix goes at the
    // end. For example, "tex/sky.dds" is searched as "tex/sky_alpha.dds", and "dir.v2/sky" as
    // "dir.v2/sky_alpha".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    // The suffixes are tried in this order, and the first file found wins.
    for (const char* suffix : {"_alpha", "_alpha1", "_alpha8"}) {
        Handle fh = ei.dirLoader->FindTexture(path.substr(0, dot) + suffix + path.substr(dot));
        if (fh.Valid()) return fh;
    }
    return {};
}

// Checks the companion's handle, logs it and reads it (data.size is -1 when it could not be read).
bool OpenAlphaFile(Handle alphaFile, const char* caller, std::string& path, TFileData& data) {
    // A handle that is not valid, or that has no loader, fails the merge before anything is read.
    if (!DV_RCHECK(kTrivialError, alphaFile.Valid() && alphaFile.loader, caller, ": invalid file handle!"))
        return false;
    path = alphaFile.loader->Entry(alphaFile).path;
    Log("  + alpha from: %s\n", path.c_str());
    // The read result is not checked here; the callers test data.size instead.
    data.Load(alphaFile);
    return true;
}

// The texture file of that name; null, reported, when there is none.
const TFileEntry* FindTextureFile(const std::string& file, Handle& handle) {
    // A missing directory loader gives the same "File not found" report as a missing file.
    handle = ei.dirLoader ? ei.dirLoader->FindTexture(file) : Handle{};
    if (!DV_RCHECK(kTrivialError, handle.Valid(), "File not found: ", file)) return nullptr;
    return &ei.dirLoader->Entry(handle);
}

// Loads the file and reads its image header; false, reported, when it is no image.
bool ReadImage(Handle file, const std::string& path, TFileData& data, D3DXIMAGE_INFO& info) {
    if (!data.Load(file)) return false;
    // info receives the size, format and resource type that the callers use to choose how the
    // image is created.
    return DV_RCHECK(kTrivialError, D3DXGetImageInfoFromFileInMemory(data.bytes.get(), UINT(data.size), &info),
                     "not an image file: ", path) >= 0;
}

// Offscreen surfaces here avoid the 24-bit packed format: R8G8B8 becomes X8R8G8B8, and every other
// format passes through unchanged.
D3DFORMAT NoPacked24(D3DFORMAT f) { return f == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : f; }

// Copies the first byte of each companion pixel into the alpha byte of each
// target pixel: both must be the same size, the target A8R8G8B8.
HRESULT CopyAlpha(IDirect3DSurface9* target, IDirect3DSurface9* alpha, const std::string& alphaPath) {
    D3DSURFACE_DESC td{}, ad{};
    if (DV_RCHECK(kTrivialError, target->GetDesc(&td)) < 0 || DV_RCHECK(kTrivialError, alpha->GetDesc(&ad)) < 0)
        return E_FAIL;
    const bool alphaFormatOk =
        ad.Format == D3DFMT_R8G8B8 || ad.Format == D3DFMT_A8R8G8B8 || ad.Format == D3DFMT_X8R8G8B8;
    // The target must already have an alpha byte, and the companion may be either 3 or 4 bytes per
    // pixel.
    const bool fits = td.Width == ad.Width && td.Height == ad.Height && td.Format == D3DFMT_A8R8G8B8 && alphaFormatOk;
    // A size or format mismatch is reported but returns 0, so the caller keeps the image without
    // merged alpha.
    if (!DV_RCHECK(kTrivialError, fits, "incorrect alphatexture size or format in file ", alphaPath)) return 0;

    D3DLOCKED_RECT src{}, dst{};
    // The companion is locked first; when the target lock fails, the companion is unlocked again
    // before returning.
    HRESULT hr = alpha->LockRect(&src, nullptr, D3DLOCK_READONLY);
    if (!DV_RCHECK(kTrivialError, hr >= 0, "error occured during alpha-to-texture copy")) return hr;
    hr = target->LockRect(&dst, nullptr, 0);
    if (!DV_RCHECK(kTrivialError, hr >= 0, "error occured during alpha-to-texture copy")) {
        alpha->UnlockRect();
        return hr;
    }
    // The step picks byte 0 of each companion pixel: for x = 2, it reads s[6] in R8G8B8 and s[8]
    // in the 32-bit formats. In little-endian memory order, byte 0 is blue.
    const UINT step = ad.Format == D3DFMT_R8G8B8 ? 3 : 4;
    for (UINT y = 0; y < td.Height; ++y) {
        // Each row starts at its own surface's Pitch, which can be larger than the width times the
        // bytes per pixel.
        const BYTE* s = static_cast<const BYTE*>(src.pBits) + static_cast<size_t>(y) * src.Pitch;
        BYTE* d = static_cast<BYTE*>(dst.pBits) + static_cast<size_t>(y) * dst.Pitch;
        // Byte 3 of an A8R8G8B8 pixel in memory is its alpha.
        for (UINT x = 0; x < td.Width; ++x) d[x * 4 + 3] = s[x * step];
    }
    // Both surfaces are unlocked before anything is checked; if an unlock fails, the target's
    // error takes precedence.
    HRESULT u1 = target->UnlockRect();
    HRESULT u2 = alpha->UnlockRect();
    if (!DV_RCHECK(kTrivialError, u1 >= 0 && u2 >= 0, "error occured during alpha-to-texture copy"))
        return u1 < 0 ? u1 : u2;
    return 0;
}

}  // namespace

// ---- CTextureManager ---------------------------------------------------------------

CTextureManager::~CTextureManager() { ReleaseAllTextures(); }

HRESULT CTextureManager::GetTexture(const std::string& file, IDirect3DBaseTexture9*& texture, float priority,
                                    D3DFORMAT format) {
    Handle fhandle;
    const TFileEntry* entry = FindTextureFile(file, fhandle);
    if (!entry) return E_FAIL;
    // The cache key is the entry's directory and name joined by a slash, and it is later stored as
    // the record's path.
    const std::string key = entry->directory + "/" + entry->name;

    for (TTextureRecord& r : records) {
        // A record matches by its name or its path; a priority of -1 and D3DFMT_UNKNOWN act as
        // wildcards. For example, a record at priority 0.5 serves a request at -1 but not one at
        // 1.0.
        if ((r.name == key || r.path == key) && (priority == -1.0f || priority == r.priority) &&
            (format == D3DFMT_UNKNOWN || format == r.format)) {
            // Reuse adds a reference, so every successful GetTexture needs its own ReleaseTexture.
            ++r.refCount;
            texture = r.texture.Get();
            Log("using loaded texture: %s\n", r.path.c_str());
            return 0;
        }
    }

    // Wildcards are resolved only for a fresh load: the priority becomes defaultPriority and the
    // format becomes the file's own.
    if (priority == -1.0f) priority = defaultPriority;
    TFileData data;
    D3DXIMAGE_INFO info{};
    if (!ReadImage(fhandle, entry->path, data, info)) return E_FAIL;
    if (format == D3DFMT_UNKNOWN) format = info.Format;

    ComPtr<IDirect3DBaseTexture9> made;
    // The D3DXCheck*Requirements calls may adjust the size, the mip count and the format to what
    // the device supports; only the adjusted format is passed on to the loader.
    UINT mips = CTextureLoader::defaultMiplevels;
    HRESULT hr = E_FAIL;
    switch (info.ResourceType) {
    case D3DRTYPE_TEXTURE: {
        UINT w = info.Width, h = info.Height;
        if (DV_RCHECK(kTrivialError,
                      D3DXCheckTextureRequirements(ei.pd3dDevice, &w, &h, &mips, 0, &format, D3DPOOL_MANAGED)) < 0)
            return E_FAIL;
        IDirect3DTexture9* t = nullptr;
        hr = DV_RCHECK(kTrivialError, CTextureLoader::LoadTextureFromFileInMemory(entry->path, data.bytes.get(),
                                                                                  UINT(data.size), t, info, format));
        // Adopt takes over the reference from creation, so the record ends up owning exactly that
        // one reference.
        made = ComPtr<IDirect3DBaseTexture9>::Adopt(t);
        break;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        UINT w = info.Width, h = info.Height, d = info.Depth;
        if (DV_RCHECK(kTrivialError, D3DXCheckVolumeTextureRequirements(ei.pd3dDevice, &w, &h, &d, &mips, 0, &format,
                                                                        D3DPOOL_MANAGED)) < 0)
            return E_FAIL;
        IDirect3DVolumeTexture9* t = nullptr;
        hr = DV_RCHECK(kTrivialError, CTextureLoader::LoadVolumeTextureFromFileInMemory(
                                          entry->path, data.bytes.get(), UINT(data.size), t, info, format));
        made = ComPtr<IDirect3DBaseTexture9>::Adopt(t);
        break;
    }
    case D3DRTYPE_CUBETEXTURE: {
        UINT size = info.Width;
        if (DV_RCHECK(kTrivialError,
                      D3DXCheckCubeTextureRequirements(ei.pd3dDevice, &size, &mips, 0, &format, D3DPOOL_MANAGED)) < 0)
            return E_FAIL;
        IDirect3DCubeTexture9* t = nullptr;
        hr = DV_RCHECK(kTrivialError, CTextureLoader::LoadCubeTextureFromFileInMemory(
                                          entry->path, data.bytes.get(), UINT(data.size), t, info, format));
        made = ComPtr<IDirect3DBaseTexture9>::Adopt(t);
        break;
    }
    default: DV_RCHECK(kTrivialError, false, "unknown kind of image in ", entry->path); return E_FAIL;
    }
    // A texture whose alpha merge failed is not kept.
    if (hr < 0 || !made) return E_FAIL;

    // The caller gets a raw pointer that shares the record's reference; it stays valid until
    // ReleaseTexture removes the record.
    texture = made.Get();
    TTextureRecord r;
    r.texture = std::move(made);
    // The record keeps the file's own format from info, and later lookups compare against that
    // format.
    r.format = info.Format;
    r.priority = priority;
    r.refCount = 1;
    r.name = entry->name;
    r.path = key;
    r.extension = entry->extension;
    // The original size comes from the image header, before any device adjustment;
    // GetTextureOriginalSize reports it.
    r.originalWidth = static_cast<float>(info.Width);
    r.originalHeight = static_cast<float>(info.Height);
    records.push_back(std::move(r));
    return 0;
}

HRESULT CTextureManager::GetTexture(const std::string& file, IDirect3DTexture9*& texture, float priority,
                                    D3DFORMAT format) {
    IDirect3DBaseTexture9* base = nullptr;
    if (GetTexture(file, base, priority, format) < 0) return E_FAIL;
    // A cube or volume texture cached under that file is refused; the reference just taken is
    // released again so the count stays balanced.
    if (!DV_RCHECK(kTrivialError, base->GetType() == D3DRTYPE_TEXTURE, "not a 2D texture: ", file)) {
        ReleaseTexture(base);
        return E_FAIL;
    }
    texture = static_cast<IDirect3DTexture9*>(base);
    return 0;
}

void CTextureManager::GetTexture(IDirect3DBaseTexture9* tx) {
    if (!DV_RCHECK(kReport, tx)) return;
    // A texture that is already recorded only gains a count, and the caller's reference is not
    // taken over.
    for (TTextureRecord& r : records)
        if (r.texture.Get() == tx) {
            ++r.refCount;
            return;
        }
    TTextureRecord r;
    r.texture = ComPtr<IDirect3DBaseTexture9>::Adopt(tx);  // the caller's reference
    r.priority = defaultPriority;
    r.refCount = 1;
    HRESULT hr = E_FAIL;
    // Only the level-0 format is learned. A record made here has no name or path, so
    // GetTexturePath answers "local" for it.
    switch (tx->GetType()) {
    case D3DRTYPE_TEXTURE: {
        D3DSURFACE_DESC d{};
        hr = static_cast<IDirect3DTexture9*>(tx)->GetLevelDesc(0, &d);
        r.format = d.Format;
        break;
    }
    case D3DRTYPE_CUBETEXTURE: {
        D3DSURFACE_DESC d{};
        hr = static_cast<IDirect3DCubeTexture9*>(tx)->GetLevelDesc(0, &d);
        r.format = d.Format;
        break;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        D3DVOLUME_DESC d{};
        hr = static_cast<IDirect3DVolumeTexture9*>(tx)->GetLevelDesc(0, &d);
        r.format = d.Format;
        break;
    }
    default: break;
    }
    // A failed description or an unknown type is reported, but the record is still added.
    DV_RCHECK(kTrivialError, hr);
    records.push_back(std::move(r));
}

void CTextureManager::RemoveRecord(size_t i, bool checkReferences) {
    TTextureRecord& r = records[i];
    Log("Releasing texture: %s\n", r.path.c_str());
    if (r.texture) {
        // The texture drawn last is still set on the device, which holds it:
        // a texture released for good is taken off first.
        if (IDirect3DDevice9* device = ei.pd3dDevice) {
            // Stages 0 to 7 are checked, and each stage that holds this texture is cleared.
            for (DWORD stage = 0; stage < 8; ++stage) {
                IDirect3DBaseTexture9* set = nullptr;
                if (FAILED(device->GetTexture(stage, &set)) || !set) continue;
                // The device's GetTexture adds a reference to what it returns, so that reference
                // is released at once; after that the pointer is only compared.
                set->Release();
                if (set == r.texture.Get()) device->SetTexture(stage, nullptr);
            }
        }
        // Released by hand for the count it leaves.
        const ULONG refCount = r.texture.Detach()->Release();
        if (checkReferences)
            DV_RCHECK(kReport, refCount == 0, "Released texture ", r.name, " has still ", refCount, " references.");
    }
    // Swap-and-pop: the last record moves into slot i, so record order is not kept and slot i must
    // be examined again.
    if (i + 1 != records.size()) records[i] = std::move(records.back());
    records.pop_back();
}

void CTextureManager::ReleaseTexture(IDirect3DBaseTexture9* texture) {
    if (!DV_RCHECK(kReport, texture)) return;
    for (size_t i = 0; i < records.size();) {
        TTextureRecord& r = records[i];
        // Each record holding this texture is decremented, and one that reaches zero is removed
        // with the reference check. For example, a count of 2 drops to 1 and the record stays; the
        // next call brings it to 0 and removes it.
        if (r.texture.Get() == texture && --r.refCount <= 0) {
            RemoveRecord(i, true);  // the moved last record is examined next
            continue;
        }
        ++i;
    }
}

uint32_t CTextureManager::ReleaseUnusedTextures() {
    for (size_t i = 0; i < records.size();) {
        if (records[i].refCount == 0) {
            // Records whose count is exactly 0 are removed without the leftover-reference report;
            // the method always answers 0.
            RemoveRecord(i, false);
            continue;
        }
        ++i;
    }
    return 0;
}

void CTextureManager::ReleaseAllTextures() {
    // Unlike RemoveRecord, this neither unbinds textures from the device stages nor reports
    // leftover references; the destructor relies on it.
    for (TTextureRecord& r : records) {
        Log("Releasing texture: %s\n", r.path.c_str());
        r.texture.Reset();
    }
    records.clear();
}

HRESULT CTextureManager::GetSurface(const std::string& file, IDirect3DSurface9*& surface) {
    Handle fhandle;
    const TFileEntry* entry = FindTextureFile(file, fhandle);
    if (!entry) return E_FAIL;
    TFileData data;
    D3DXIMAGE_INFO info{};
    if (!ReadImage(fhandle, entry->path, data, info)) return E_FAIL;
    IDirect3DSurface9* loaded = nullptr;
    // Surfaces are not cached, so the caller owns the returned reference and gives it back through
    // ReleaseSurface.
    HRESULT hr = CTextureLoader::LoadSurfaceFromFileInMemory(entry->path, data.bytes.get(), UINT(data.size), loaded,
                                                             info, info.Format);
    ComPtr<IDirect3DSurface9> s = ComPtr<IDirect3DSurface9>::Adopt(loaded);
    if (hr < 0) return E_FAIL;
    surface = s.Detach();
    return 0;
}

void CTextureManager::ReleaseSurface(IDirect3DSurface9* surface) {
    if (!DV_RCHECK(kReport, surface)) return;
    // Adopting the pointer and then resetting it drops exactly one reference, the one GetSurface
    // handed out.
    ComPtr<IDirect3DSurface9>::Adopt(surface).Reset();
}

const TTextureRecord* CTextureManager::Find(IDirect3DBaseTexture9* texture) const {
    // A linear search by pointer; null finds nothing.
    if (texture)
        for (const TTextureRecord& r : records)
            if (r.texture.Get() == texture) return &r;
    return nullptr;
}

bool CTextureManager::GetRecord(IDirect3DBaseTexture9* texture, TTextureRecord& out) const {
    const TTextureRecord* r = Find(texture);
    // out is written only on a hit and left as it was otherwise.
    if (r) out = *r;
    return r != nullptr;
}

std::string CTextureManager::GetTexturePath(IDirect3DBaseTexture9* texture) const {
    const TTextureRecord* r = Find(texture);
    // "local" stands for a texture without a file path, such as one registered by pointer; any
    // other texture gets its path and extension joined by a dot.
    if (!r || r->path.empty()) return "local";
    return r->path + "." + r->extension;
}

void CTextureManager::GetTextureOriginalSize(D3DXVECTOR2& size, IDirect3DBaseTexture9* texture) const {
    const TTextureRecord* r = Find(texture);
    // A texture that is not in the cache reports a size of 0 by 0.
    size = r ? D3DXVECTOR2(r->originalWidth, r->originalHeight) : D3DXVECTOR2(0, 0);
}

// ---- CTextureLoader ----------------------------------------------------------------

HRESULT CTextureLoader::LoadTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                    IDirect3DTexture9*& texture, D3DXIMAGE_INFO& info,
                                                    D3DFORMAT format) {
    // The log line is left open here; the outcome completes it with the texture pointer or with a
    // bare newline.
    Log("loading textureim: %s", path.c_str());
    Handle alpha = FindAlphaCompanion(path);
    // An alpha companion forces A8R8G8B8, so there is an alpha byte for CopyAlpha to fill.
    if (alpha.Valid()) format = D3DFMT_A8R8G8B8;
    ComPtr<IDirect3DTexture9> t;
    // Width and height 0 take the image's own size, and D3DX_FILTER_NONE loads level 0 unscaled.
    // info is overwritten with the file's description.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(ei.pd3dDevice, data, size, 0, 0, defaultMiplevels, 0, format,
                                                     D3DPOOL_MANAGED, D3DX_FILTER_NONE, defaultMipfilter, 0, &info,
                                                     nullptr, t.ReleaseAndGetAddressOf());
    if (!DV_RCHECK(kTrivialError, hr >= 0, "Could not load texture from file in memory: ", path)) {
        if (CLogFile* log = EngineLog()) log->LogRaw("\n");
        return E_FAIL;
    }
    texture = t.Detach();
    if (CLogFile* log = EngineLog())
        log->LogRaw("(0x%lX)\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(texture)));
    // The merge result becomes this call's result; when it fails, GetTexture lets its ComPtr
    // release the texture.
    return alpha.Valid() ? LoadTextureIntoAlphaChannel(alpha, texture) : 0;
}

HRESULT CTextureLoader::LoadCubeTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                        IDirect3DCubeTexture9*& texture, D3DXIMAGE_INFO& info,
                                                        D3DFORMAT format) {
    Log("loading cube textureim: %s\n", path.c_str());
    ComPtr<IDirect3DCubeTexture9> t;
    // Cube textures, like volume textures, get no alpha companion.
    HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(ei.pd3dDevice, data, size, 0, defaultMiplevels, 0, format,
                                                         D3DPOOL_MANAGED, D3DX_FILTER_NONE, defaultMipfilter, 0, &info,
                                                         nullptr, t.ReleaseAndGetAddressOf());
    if (!DV_RCHECK(kTrivialError, hr >= 0, "Could not load cube texture from file in memory: ", path)) return E_FAIL;
    texture = t.Detach();
    return 0;
}

HRESULT CTextureLoader::LoadVolumeTextureFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                          IDirect3DVolumeTexture9*& texture, D3DXIMAGE_INFO& info,
                                                          D3DFORMAT format) {
    Log("loading volume textureim: %s\n", path.c_str());
    ComPtr<IDirect3DVolumeTexture9> t;
    HRESULT hr = D3DXCreateVolumeTextureFromFileInMemoryEx(ei.pd3dDevice, data, size, 0, 0, 0, defaultMiplevels, 0,
                                                           format, D3DPOOL_MANAGED, D3DX_FILTER_NONE, defaultMipfilter,
                                                           0, &info, nullptr, t.ReleaseAndGetAddressOf());
    if (!DV_RCHECK(kTrivialError, hr >= 0, "Could not load volume texture from file in memory: ", path)) return E_FAIL;
    texture = t.Detach();
    return 0;
}

HRESULT CTextureLoader::LoadSurfaceFromFileInMemory(const std::string& path, const void* data, uint32_t size,
                                                    IDirect3DSurface9*& surface, const D3DXIMAGE_INFO& info,
                                                    D3DFORMAT format) {
    Log("loading surface: %s", path.c_str());
    Handle alpha = FindAlphaCompanion(path);
    // With a companion the surface needs an alpha byte; without one, 24-bit files are widened to
    // X8R8G8B8.
    format = alpha.Valid() ? D3DFMT_A8R8G8B8 : NoPacked24(format);
    ComPtr<IDirect3DSurface9> s;
    // The surface is made in system memory at the header's size; without a device nothing is
    // created.
    if (!ei.pd3dDevice || ei.pd3dDevice->CreateOffscreenPlainSurface(info.Width, info.Height, format, D3DPOOL_SYSTEMMEM,
                                                                     s.ReleaseAndGetAddressOf(), nullptr) < 0) {
        if (gLog) gLog->LogError("Could not create surface ! ");
        if (CLogFile* log = EngineLog()) log->LogRaw("\n");
        return E_FAIL;
    }
    HRESULT hr =
        D3DXLoadSurfaceFromFileInMemory(s.Get(), nullptr, nullptr, data, size, nullptr, D3DX_FILTER_NONE, 0, nullptr);
    if (!DV_RCHECK(kTrivialError, hr >= 0, "Could not load texture from file in memory: ", path)) {
        if (CLogFile* log = EngineLog()) log->LogRaw("\n");
        return E_FAIL;
    }
    surface = s.Detach();
    if (CLogFile* log = EngineLog())
        log->LogRaw("(0x%lX)\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(surface)));
    // A failed merge leaves the surface with the caller and returns the failure.
    return alpha.Valid() ? LoadImageIntoAlphaChannel(alpha, surface) : 0;
}

HRESULT CTextureLoader::LoadTextureIntoAlphaChannel(Handle alphaFile, IDirect3DTexture9*& texture) {
    std::string alphaPath;
    TFileData data;
    if (!OpenAlphaFile(alphaFile, "LoadTextureIntoAlphaChannel", alphaPath, data)) return E_FAIL;
    ComPtr<IDirect3DTexture9> alpha;
    HRESULT hr = E_FAIL;
    if (data.size >= 0) {
        D3DXIMAGE_INFO info{};
        // The companion is loaded as X8R8G8B8 in system memory, so CopyAlpha always reads it with
        // a 4-byte step.
        hr = D3DXCreateTextureFromFileInMemoryEx(
            ei.pd3dDevice, data.bytes.get(), UINT(data.size), 0, 0, defaultMiplevels, 0, D3DFMT_X8R8G8B8,
            D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE, defaultMipfilter, 0, &info, nullptr, alpha.ReleaseAndGetAddressOf());
    }
    if (DV_RCHECK(kTrivialError, hr >= 0, "could not load alphatexture from file ", alphaPath)) {
        ComPtr<IDirect3DSurface9> target, source;
        hr = texture->GetSurfaceLevel(0, target.ReleaseAndGetAddressOf());
        if (hr >= 0) hr = alpha->GetSurfaceLevel(0, source.ReleaseAndGetAddressOf());
        if (DV_RCHECK(kTrivialError, hr >= 0, "error occured during alpha-to-texture copy"))
            hr = CopyAlpha(target.Get(), source.Get(), alphaPath);
    }
    // The companion is released before the mip chain is rebuilt.
    alpha.Reset();
    // The lower mip levels are regenerated from level 0 whether or not the copy succeeded, because
    // level 0 may now carry the merged alpha.
    DV_RCHECK(kTrivialError, D3DXFilterTexture(texture, nullptr, 0, defaultMipfilter));
    // Positive success codes are folded to 0.
    return hr < 0 ? hr : 0;
}

HRESULT CTextureLoader::LoadImageIntoAlphaChannel(Handle alphaFile, IDirect3DSurface9*& surface) {
    std::string alphaPath;
    TFileData data;
    if (!OpenAlphaFile(alphaFile, "LoadSurfaceIntoAlphaChannel", alphaPath, data)) return E_FAIL;
    ComPtr<IDirect3DSurface9> alpha;
    HRESULT hr = E_FAIL;
    if (data.size >= 0) {
        D3DXIMAGE_INFO info{};
        hr = D3DXGetImageInfoFromFileInMemory(data.bytes.get(), UINT(data.size), &info);
        // The companion surface keeps the file's own format, except that a 24-bit packed format is
        // widened.
        if (hr >= 0 && ei.pd3dDevice)
            hr = ei.pd3dDevice->CreateOffscreenPlainSurface(info.Width, info.Height, NoPacked24(info.Format),
                                                            D3DPOOL_SYSTEMMEM, alpha.ReleaseAndGetAddressOf(), nullptr);
        else if (hr >= 0)
            hr = E_FAIL;
        if (hr >= 0)
            hr = D3DXLoadSurfaceFromFileInMemory(alpha.Get(), nullptr, nullptr, data.bytes.get(), UINT(data.size),
                                                 nullptr, D3DX_FILTER_NONE, 0, nullptr);
    }
    if (DV_RCHECK(kTrivialError, hr >= 0, "could not load alphatexture from file ", alphaPath))
        hr = CopyAlpha(surface, alpha.Get(), alphaPath);
    return hr < 0 ? hr : 0;
}

HRESULT CTextureLoader::CreateNormalMap(IDirect3DTexture9*& normalMap, IDirect3DTexture9* source, D3DFORMAT,
                                        float height) {
    if (!DV_RCHECK(kTrivialError, source)) return E_FAIL;
    D3DSURFACE_DESC desc{};
    if (DV_RCHECK(kTrivialError, source->GetLevelDesc(0, &desc)) < 0) return E_FAIL;
    ComPtr<IDirect3DTexture9> t;
    if (DV_RCHECK(kTrivialError, D3DXCreateTexture(ei.pd3dDevice, desc.Width, desc.Height, 0, 0, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf())) < 0)
        return E_FAIL;
    // The height data is read from the source's red channel, and height scales how steep the
    // computed normals are.
    if (DV_RCHECK(kTrivialError, D3DXComputeNormalMap(t.Get(), source, nullptr, 0, D3DX_CHANNEL_RED, height)) < 0)
        return E_FAIL;
    normalMap = t.Detach();
    return 0;
}

uint32_t CTextureLoader::DWTextureData(int x, int y, const D3DLOCKED_RECT& rect, const D3DSURFACE_DESC& desc) {
    // Negative coordinates count from the far edge.
    if (x < 0) x += static_cast<int>(desc.Width);
    if (y < 0) y += static_cast<int>(desc.Height);
    uint32_t texel = 0;
    // Texels are read as 4 bytes each; memcpy avoids an unaligned load. For example, with x = -1
    // on a 64-wide surface, the read is column 63.
    std::memcpy(&texel, static_cast<const BYTE*>(rect.pBits) + static_cast<ptrdiff_t>(y) * rect.Pitch + x * 4, 4);
    return texel;
}

bool CTextureLoader::SaveTextureToTGA32(IDirect3DTexture9* texture, const std::string& path) {
    return SaveTGA(texture, path, 32);
}

bool CTextureLoader::SaveTextureToTGA(IDirect3DTexture9* texture, const std::string& path) {
    return SaveTGA(texture, path, 24);
}

bool CTextureLoader::SaveTGA(IDirect3DTexture9* texture, const std::string& path, int bitsPerPixel) {
    if (!DV_RCHECK(kTrivialError, texture)) return false;
    D3DSURFACE_DESC desc{};
    if (DV_RCHECK(kTrivialError, texture->GetLevelDesc(0, &desc)) < 0) return false;
    // TGA stores the width and height in 16 bits each, hence the 65535 limit.
    if (!DV_RCHECK(kTrivialError, desc.Width <= 0xFFFF && desc.Height <= 0xFFFF, "texture too large for TGA: ", path))
        return false;

    // Level 0 converted to A8R8G8B8, whatever its own format.
    ComPtr<IDirect3DDevice9> device;
    // GetDevice adds a reference, which device.Reset() drops once the copy is done.
    if (DV_RCHECK(kTrivialError, texture->GetDevice(device.ReleaseAndGetAddressOf())) < 0) return false;
    ComPtr<IDirect3DSurface9> level, argb;
    HRESULT hr = texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
    if (hr >= 0)
        hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                 argb.ReleaseAndGetAddressOf(), nullptr);
    if (hr >= 0)
        hr = D3DXLoadSurfaceFromSurface(argb.Get(), nullptr, nullptr, level.Get(), nullptr, nullptr, D3DX_FILTER_NONE,
                                        0);
    // The level and the device are no longer needed once the converted copy exists.
    level.Reset();
    device.Reset();
    D3DLOCKED_RECT rect{};
    if (hr >= 0) hr = argb->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    if (!DV_RCHECK(kTrivialError, hr >= 0, "could not read texture for ", path)) return false;
    D3DSURFACE_DESC argbDesc{};
    argb->GetDesc(&argbDesc);

    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(desc.Width) * desc.Height);
    // The pixels are gathered row by row from the top, each as a 32-bit A8R8G8B8 value, and the
    // encoder gets the requested 24 or 32 bits per pixel.
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            pixels.push_back(DWTextureData(static_cast<int>(x), static_cast<int>(y), rect, argbDesc));
    const std::string file = dv::d3d::EncodeTga(pixels.data(), desc.Width, desc.Height, {bitsPerPixel, false, false});
    argb->UnlockRect();
    argb.Reset();
    // The answer is whether the file was written; a failed write is reported along with the path.
    return DV_RCHECK(kTrivialError, dvfiles::WriteFileReplacing(path, file), "could not write file ", path);
}
