/*
 * Implements D3DX texture helpers on the program's own device objects. It fits sizes and formats
 * to the device caps, loads images decoded from memory into new textures, copies and rescales
 * surfaces, rebuilds mip chains, computes normal maps, and saves surfaces or textures as BMP or
 * DDS. All pixels travel as 32-bit ARGB words. ReadArgb, ReadLevel and ReadVolume copy them out of
 * a core object's CPixels, the helpers scale, colour-key or box-filter those vectors, and
 * WriteArgb or WriteVolume copy them back. Each of those readers and writers takes the object's
 * Lock guard and refuses while the object's lock flag is set. It also notifies the object's
 * device, when there is one, before a CPU read or after a CPU write.
 */
#include "platform/d3d/d3dx9tex.h"

#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/core/ImageFile.h"

#include <algorithm>
#include <cmath>

using namespace dv::d3d;

namespace {

// Smallest power of two not below v, stopping at 0x80000000 so the shift cannot overflow. For
// example, 0 and 1 give 1, 256 gives 256 and 300 gives 512.
UINT NextPow2(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// The filter kind in the low byte, or 0 when the value is no filter.
DWORD FilterKind(DWORD filter, DWORD fallback) {
    // D3DX_DEFAULT is tested first because its low byte would not pass the range test. Flag bits
    // above the low byte, such as the mirror flags, are dropped, so TRIANGLE with a mirror flag
    // yields TRIANGLE.
    if (filter == D3DX_DEFAULT) return fallback;
    DWORD kind = filter & 0xFF;
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX ? kind : 0;
}

// Texture formats the devices take for what a file or caller asks.
D3DFORMAT TextureFormat(D3DFORMAT format) {
    // R8G8B8 widens to X8R8G8B8, and every DXT format becomes A8R8G8B8, so textures loaded from
    // compressed files are stored uncompressed. Any other format is kept only when GetFormatInfo
    // reports it supported and not a depth format; otherwise it falls back to A8R8G8B8.
    switch (format) {
    case D3DFMT_R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return D3DFMT_A8R8G8B8;
    default: break;
    }
    FormatInfo f = GetFormatInfo(format);
    return f.supported && !f.depth ? format : D3DFMT_A8R8G8B8;
}

D3DCAPS9 CapsOf(IDirect3DDevice9* device) {
    // Starts from DefaultCaps and lets the device overwrite it; the result of GetDeviceCaps is not
    // checked.
    D3DCAPS9 caps = DefaultCaps();
    device->GetDeviceCaps(&caps);
    return caps;
}

void FitSize(UINT& size, UINT fallback, UINT most, bool pow2) {
    // Zero and the D3DX marker values take the fallback before the cap is applied, so a caller
    // passing D3DX_DEFAULT gets the fallback, not the maximum.
    if (size == 0 || size == D3DX_DEFAULT || size == D3DX_DEFAULT_NONPOW2 || size == D3DX_FROM_FILE) size = fallback;
    size = std::min(size, most);
    // Rounding up may overshoot the cap, so one halving steps back below it. With a cap of 1000, a
    // size of 600 rounds to 1024 and is halved to 512; with a cap of 2048, 300 becomes 512.
    if (pow2) {
        size = NextPow2(size);
        if (size > most) size >>= 1;
    }
}

// A null levels pointer means the caller does not want the count, and nothing is written.
void FitLevels(UINT* levels, UINT most, bool mipmaps) {
    if (!levels) return;
    // Zero, the marker values and any count above the full chain all mean the full chain. A device
    // without the mipmap cap then forces a single level whatever was asked.
    if (*levels == 0 || *levels == D3DX_DEFAULT || *levels == D3DX_FROM_FILE || *levels > most) *levels = most;
    if (!mipmaps) *levels = 1;
}

// ---- Pixel access behind the interfaces ----

HRESULT ReadArgb(CSurface* s, const RECT& r, std::vector<uint32_t>& out) {
    // Each step below keeps the Lock guard alive until return, and the read is refused while the
    // surface's lock flag is set. The device is told before reading so it can bring the CPU copy
    // up to date. The output is resized to the rectangle's area, so callers need not size it.
    if (!s) return D3DERR_INVALIDCALL;
    auto lock = s->Lock();
    if (s->lock.locked) return D3DERR_INVALIDCALL;
    if (s->device) s->device->BackendBeforeCpuRead(*s);
    out.resize(size_t(r.right - r.left) * (r.bottom - r.top));
    return s->pixels.Read(r, 0, out.data()) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT WriteArgb(CSurface* s, const RECT& r, const uint32_t* argb) {
    // Mirrors ReadArgb: argb must hold the rectangle's width times height words, row by row. The
    // device is notified only after the write has succeeded.
    if (!s) return D3DERR_INVALIDCALL;
    auto lock = s->Lock();
    if (s->lock.locked) return D3DERR_INVALIDCALL;
    if (!s->pixels.Write(r, 0, argb)) return D3DERR_INVALIDCALL;
    if (s->device) s->device->BackendAfterCpuWrite(*s);
    return D3D_OK;
}

// Copies only the overlap of the image and the volume. The pixels beyond the image in each slice
// become zero. Slices past the image's depth are left as they were.
HRESULT WriteVolume(CVolume* v, const ImageLevel& level) {
    auto lock = v->Lock();
    if (v->lock.locked) return D3DERR_INVALIDCALL;
    CPixels& p = v->pixels;
    UINT w = std::min(p.width, level.width), h = std::min(p.height, level.height), d = std::min(p.depth, level.depth);
    std::vector<uint32_t> row(w);
    for (UINT z = 0; z < d; ++z) {
        std::vector<uint32_t> slice(size_t(p.width) * p.height, 0);
        for (UINT y = 0; y < h; ++y)
            std::copy_n(&level.argb[(size_t(z) * level.height + y) * level.width], w, &slice[size_t(y) * p.width]);
        p.Write(p.Whole(), z, slice.data());
    }
    if (v->device) v->device->BackendAfterCpuWrite(*v);
    return D3D_OK;
}

// right and bottom are exclusive, and an empty rectangle fails. For example, {0,0,4,4} is valid
// for a 4 x 4 surface, but {0,0,5,4} and {2,0,2,4} are not.
bool ValidRect(const RECT& r, UINT w, UINT h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(w) &&
           r.bottom <= LONG(h);
}

// Scales a source picture to the destination size. Without a filter the source
// keeps its size at the top left and the rest is transparent black.
std::vector<uint32_t> Scale(const std::vector<uint32_t>& src, UINT sw, UINT sh, UINT dw, UINT dh, DWORD kind) {
    // Resample is told false only for point filtering; every other kind passes true. When the
    // filter is NONE, a larger source is cropped at the right and bottom.
    if (kind != D3DX_FILTER_NONE) return Resample(src, sw, sh, dw, dh, kind != D3DX_FILTER_POINT);
    std::vector<uint32_t> dst(size_t(dw) * dh, 0);
    for (UINT y = 0; y < std::min(sh, dh); ++y)
        std::copy_n(&src[size_t(y) * sw], std::min(sw, dw), &dst[size_t(y) * dw]);
    return dst;
}

void ApplyColourKey(std::vector<uint32_t>& px, D3DCOLOR key) {
    // A key of 0 turns keying off. Otherwise only pixels equal to the key in all four bytes, alpha
    // included, become 0.
    if (key == 0) return;
    for (uint32_t& p : px)
        if (p == key) p = 0;
}

// Halves a level: every output pixel is the mean of the block of up to 2 x 2 x 2 source pixels.
ImageLevel BoxReduce(const ImageLevel& src) {
    // Each size is halved rounding down, but never below 1. For example, 5 x 3 x 1 becomes 2 x 1 x
    // 1, so source column 4 and row 2 are never read.
    ImageLevel dst{std::max(1u, src.width / 2), std::max(1u, src.height / 2), std::max(1u, src.depth / 2), {}};
    dst.argb.resize(size_t(dst.width) * dst.height * dst.depth);
    for (UINT z = 0; z < dst.depth; ++z)
        for (UINT y = 0; y < dst.height; ++y)
            for (UINT x = 0; x < dst.width; ++x) {
                uint32_t sum[4] = {}, n = 0;
                // An axis of size 1 is sampled once instead of twice, so a 1 x 4 column averages
                // pairs (n = 2), not four pixels. This keeps the source index inside the level.
                for (UINT dz = 0; dz < (src.depth > 1 ? 2u : 1u); ++dz)
                    for (UINT dy = 0; dy < (src.height > 1 ? 2u : 1u); ++dy)
                        for (UINT dx = 0; dx < (src.width > 1 ? 2u : 1u); ++dx) {
                            uint32_t p =
                                src.argb[(size_t(2 * z + dz) * src.height + 2 * y + dy) * src.width + 2 * x + dx];
                            // Each byte of the ARGB word is summed as its own channel, in the
                            // order blue, green, red, alpha.
                            for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                            ++n;
                        }
                uint32_t out = 0;
                // Adding n / 2 rounds to nearest. Channel values 1, 2, 2 and 2 sum to 7 with n =
                // 4, giving (7 + 2) / 4 = 2.
                for (int c = 0; c < 4; ++c) out |= ((sum[c] + n / 2) / n) << (8 * c);
                dst.argb[(size_t(z) * dst.height + y) * dst.width + x] = out;
            }
    return dst;
}

HRESULT ReadLevel(CSurface* s, ImageLevel& level) {
    // A surface is read as a level of depth 1 covering the whole surface.
    level = {s->pixels.width, s->pixels.height, 1, {}};
    return ReadArgb(s, s->pixels.Whole(), level.argb);
}

HRESULT ReadVolume(CVolume* v, ImageLevel& level) {
    // Takes the lock once for all slices and notifies the device once before reading them. Slice z
    // lands at offset z * width * height, which is the layout WriteVolume and BoxReduce index by.
    auto lock = v->Lock();
    if (v->lock.locked) return D3DERR_INVALIDCALL;
    if (v->device) v->device->BackendBeforeCpuRead(*v);
    level = {v->pixels.width, v->pixels.height, v->pixels.depth, {}};
    level.argb.resize(size_t(level.width) * level.height * level.depth);
    for (UINT z = 0; z < level.depth; ++z)
        v->pixels.Read(v->pixels.Whole(), z, level.argb.data() + size_t(z) * level.width * level.height);
    return D3D_OK;
}

// Rebuilds levels first+1 ... of a chain of surfaces from level `first`.
HRESULT FilterChain(const std::vector<CSurface*>& chain, UINT first) {
    // first must index chain. The level read here is the only one taken from the surfaces; each
    // later level is derived from the one written just before it.
    ImageLevel level;
    if (HRESULT hr = ReadLevel(chain[first], level); FAILED(hr)) return hr;
    for (size_t l = first + 1; l < chain.size(); ++l) {
        // Always a box reduction; which mip filter the caller named makes no difference here.
        level = BoxReduce(level);
        // The halved image is point-scaled to the surface's actual size, in case the chain's sizes
        // do not follow the halving exactly. The fitted copy then becomes the source for the next
        // level.
        ImageLevel fitted{chain[l]->pixels.width, chain[l]->pixels.height, 1,
                          Scale(level.argb, level.width, level.height, chain[l]->pixels.width, chain[l]->pixels.height,
                                D3DX_FILTER_POINT)};
        if (HRESULT hr = WriteArgb(chain[l], chain[l]->pixels.Whole(), fitted.argb.data()); FAILED(hr)) return hr;
        level = std::move(fitted);
    }
    return D3D_OK;
}

// Fills a chain of surfaces from the levels of one face of an image: levels the
// file holds at the texture's own size are copied, the rest are built by the mip filter.
HRESULT FillChain(const std::vector<CSurface*>& chain, const std::vector<ImageLevel>& levels, DWORD filter,
                  DWORD mipFilter, D3DCOLOR colourKey) {
    // levels must hold at least one entry and chain at least one surface.
    const ImageLevel& top = levels[0];
    UINT w = chain[0]->pixels.width, h = chain[0]->pixels.height;
    bool sameSize = top.width == w && top.height == h;
    // File levels are used only when the file's top level matches the texture's top level. For
    // example, a 256 x 256 file with 3 levels fills levels 0-2 of a 9-level 256 x 256 texture. A
    // 300 x 200 file loaded into a 512 x 256 texture fills only level 0, scaled.
    UINT fromFile = sameSize ? UINT(std::min(levels.size(), chain.size())) : 1;
    for (UINT l = 0; l < fromFile; ++l) {
        std::vector<uint32_t> px = Scale(levels[l].argb, levels[l].width, levels[l].height, chain[l]->pixels.width,
                                         chain[l]->pixels.height, filter);
        // Keying happens per file level before writing, so generated levels are reduced from
        // pixels that are already keyed.
        ApplyColourKey(px, colourKey);
        if (HRESULT hr = WriteArgb(chain[l], chain[l]->pixels.Whole(), px.data()); FAILED(hr)) return hr;
    }
    // The remaining levels are built from the last level written. With a mip filter of NONE they
    // keep whatever the texture was created with.
    if (fromFile < chain.size() && mipFilter != D3DX_FILTER_NONE) return FilterChain(chain, fromFile - 1);
    return D3D_OK;
}

std::string FilePath(LPCSTR file) {
    // Backslashes become forward slashes so paths written in Windows style also work with '/'
    // separators.
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    // The info struct is required, because the image info has nowhere else to go.
    if (!info) return D3DERR_INVALIDCALL;
    return ReadImageInfo(data, size, *info);
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels, DWORD,
                                     D3DFORMAT* format, D3DPOOL) {
    // The usage, format-use and pool arguments do not affect the result. A null width or height
    // pointer is treated as 256 and nothing is written back to it.
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps = CapsOf(device);
    // A power-of-two size is required only when the device reports POW2 without
    // NONPOW2CONDITIONAL.
    bool pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    UINT w = width ? *width : 256, h = height ? *height : 256;
    FitSize(w, 256, caps.MaxTextureWidth, pow2);
    FitSize(h, 256, caps.MaxTextureHeight, pow2);
    if (width) *width = w;
    if (height) *height = h;
    // The level count is computed from the already fitted size, so a clamped or rounded size also
    // limits how many levels are allowed.
    FitLevels(mipLevels, FullMipLevels(w, h), (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0);
    if (format) *format = TextureFormat(*format);
    return D3D_OK;
}

HRESULT D3DXCheckCubeTextureRequirements(IDirect3DDevice9* device, UINT* size, UINT* mipLevels, DWORD,
                                         D3DFORMAT* format, D3DPOOL) {
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps = CapsOf(device);
    // Without the cube-map cap, nothing is written to any output.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) return D3DERR_NOTAVAILABLE;
    UINT s = size ? *size : 256;
    // A cube edge is bounded by MaxTextureWidth alone.
    FitSize(s, 256, caps.MaxTextureWidth, (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0);
    if (size) *size = s;
    FitLevels(mipLevels, FullMipLevels(s, s), (caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0);
    if (format) *format = TextureFormat(*format);
    return D3D_OK;
}

HRESULT D3DXCheckVolumeTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* depth,
                                           UINT* mipLevels, DWORD, D3DFORMAT* format, D3DPOOL) {
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps = CapsOf(device);
    // Without the volume cap, nothing is written to any output.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP)) return D3DERR_NOTAVAILABLE;
    bool pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP_POW2) != 0;
    // Depth falls back to 1, not 256, when it is missing or a marker value. All three axes share
    // the MaxVolumeExtent cap.
    UINT w = width ? *width : 256, h = height ? *height : 256, d = depth ? *depth : 1;
    FitSize(w, 256, caps.MaxVolumeExtent, pow2);
    FitSize(h, 256, caps.MaxVolumeExtent, pow2);
    FitSize(d, 1, caps.MaxVolumeExtent, pow2);
    if (width) *width = w;
    if (height) *height = h;
    if (depth) *depth = d;
    FitLevels(mipLevels, FullMipLevels(w, h, d), (caps.TextureCaps & D3DPTEXTURECAPS_MIPVOLUMEMAP) != 0);
    if (format) *format = TextureFormat(*format);
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    // The fitted values replace the arguments, so the texture is created at the size, level count
    // and format the check settled on.
    if (HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
        FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

namespace {

// Size from the caller, or from the file (rounded up to a power of two unless asked not to).
UINT SizeFromFile(UINT asked, UINT file) {
    // Zero and D3DX_DEFAULT round the file's size up, so 300 becomes 512. The other two markers
    // keep it as is, and any other value is used as asked. The requirement check may still clamp
    // the result.
    if (asked == 0 || asked == D3DX_DEFAULT) return NextPow2(file);
    if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) return file;
    return asked;
}

HRESULT PrepareLoad(const void* data, UINT size, DWORD& filter, DWORD& mipFilter, D3DFORMAT& format, UINT& mips,
                    ImageFile& image) {
    // The image filter defaults to triangle and the mip filter to box. A value outside the filter
    // range fails before any decoding is done.
    filter = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    mipFilter = FilterKind(mipFilter, D3DX_FILTER_BOX);
    if (!filter || !mipFilter) return D3DERR_INVALIDCALL;
    if (HRESULT hr = DecodeImage(data, size, image); FAILED(hr)) return hr;
    // The file's own format and level count are used only for these marker values; any other value
    // from the caller wins.
    if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) format = image.info.Format;
    if (mips == D3DX_FROM_FILE) mips = image.info.MipLevels;
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY*, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageFile image;
    if (HRESULT hr = PrepareLoad(data, size, filter, mipFilter, format, mipLevels, image); FAILED(hr)) return hr;
    UINT w = SizeFromFile(width, image.info.Width), h = SizeFromFile(height, image.info.Height);
    if (HRESULT hr = D3DXCheckTextureRequirements(device, &w, &h, &mipLevels, usage, &format, pool); FAILED(hr))
        return hr;
    IDirect3DTexture9* t = nullptr;
    if (HRESULT hr = device->CreateTexture(w, h, mipLevels, usage, format, pool, &t, nullptr); FAILED(hr)) return hr;
    CTexture* core = CoreAs<CTexture>(t);
    // The result stays D3DERR_INVALIDCALL when the created texture is not one of the core objects.
    // That path releases it like any other failure.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (core) {
        std::vector<CSurface*> chain;
        // The chain holds raw pointers into core->levels; it does not take ownership.
        for (auto& s : core->levels) chain.push_back(s.get());
        hr = FillChain(chain, image.faces[0], filter, mipFilter, colorKey);
    }
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    // Info is copied only on success, and it describes the file, not the texture that was created.
    if (info) *info = image.info;
    *texture = t;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY*, IDirect3DCubeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageFile image;
    if (HRESULT hr = PrepareLoad(data, size, filter, mipFilter, format, mipLevels, image); FAILED(hr)) return hr;
    // A cube file must decode to exactly six faces; anything else fails before a texture is made.
    if (image.faces.size() != 6) return D3DXERR_INVALIDDATA;
    // The edge comes from the file's width only.
    UINT e = SizeFromFile(edge, image.info.Width);
    if (HRESULT hr = D3DXCheckCubeTextureRequirements(device, &e, &mipLevels, usage, &format, pool); FAILED(hr))
        return hr;
    IDirect3DCubeTexture9* t = nullptr;
    if (HRESULT hr = device->CreateCubeTexture(e, mipLevels, usage, format, pool, &t, nullptr); FAILED(hr)) return hr;
    CCubeTexture* core = CoreAs<CCubeTexture>(t);
    // When core is null, hr starts failed, so the face loop never runs and core is never
    // dereferenced.
    HRESULT hr = core ? D3D_OK : D3DERR_INVALIDCALL;
    // Faces are filled in order, and the loop stops at the first failure. Faces already written
    // are then discarded with the texture.
    for (UINT f = 0; f < 6 && SUCCEEDED(hr); ++f) {
        std::vector<CSurface*> chain;
        for (UINT l = 0; l < core->levelCount; ++l) chain.push_back(core->Face(f, l));
        hr = FillChain(chain, image.faces[f], filter, mipFilter, colorKey);
    }
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    if (info) *info = image.info;
    *texture = t;
    return D3D_OK;
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                                  IDirect3DVolumeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    ImageFile image;
    if (HRESULT hr = PrepareLoad(data, size, filter, mipFilter, format, mipLevels, image); FAILED(hr)) return hr;
    UINT w = SizeFromFile(width, image.info.Width), h = SizeFromFile(height, image.info.Height),
         d = SizeFromFile(depth, image.info.Depth);
    if (HRESULT hr = D3DXCheckVolumeTextureRequirements(device, &w, &h, &d, &mipLevels, usage, &format, pool);
        FAILED(hr))
        return hr;
    IDirect3DVolumeTexture9* t = nullptr;
    if (HRESULT hr = device->CreateVolumeTexture(w, h, d, mipLevels, usage, format, pool, &t, nullptr); FAILED(hr))
        return hr;
    CVolumeTexture* core = CoreAs<CVolumeTexture>(t);
    HRESULT hr = core ? D3D_OK : D3DERR_INVALIDCALL;
    // Volumes are copied at their size from the corner; levels the file lacks are box filtered.
    const auto& levels = image.faces[0];
    ImageLevel current;
    for (UINT l = 0; core && l < core->levelCount && SUCCEEDED(hr); ++l) {
        CVolume* v = core->levels[l].get();
        // A file level counts only when its width and height match the volume level; depth is not
        // compared. The index below clamps to the file's last level, so level 0 is always copied,
        // even from a file of a different size.
        bool fromFile = l < levels.size() && levels[l].width == v->pixels.width && levels[l].height == v->pixels.height;
        if (l == 0 || fromFile) {
            hr = WriteVolume(v, levels[std::min<size_t>(l, levels.size() - 1)]);
        } else if (mipFilter != D3DX_FILTER_NONE) {
            if (SUCCEEDED(hr = ReadVolume(core->levels[l - 1].get(), current))) hr = WriteVolume(v, BoxReduce(current));
        }
    }
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    if (info) *info = image.info;
    *texture = t;
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                        const void* data, UINT size, const RECT* srcRect, DWORD filter,
                                        D3DCOLOR colorKey, D3DXIMAGE_INFO* info) {
    // The filter defaults to triangle; a value outside the filter range fails before decoding.
    CSurface* dst = CoreAs<CSurface>(destSurface);
    DWORD kind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    if (!dst || !kind) return D3DERR_INVALIDCALL;
    ImageFile image;
    if (HRESULT hr = DecodeImage(data, size, image); FAILED(hr)) return hr;
    // Only the first face's top level is used, so the rest of a cube or a mip chain in the file is
    // ignored.
    const ImageLevel& top = image.faces[0][0];
    RECT sr = srcRect ? *srcRect : RECT{0, 0, LONG(top.width), LONG(top.height)};
    RECT dr = destRect ? *destRect : dst->pixels.Whole();
    // Both rectangles must lie inside their images and be non-empty. A bad rectangle fails after
    // decoding but before anything is written to the surface.
    if (!ValidRect(sr, top.width, top.height) || !ValidRect(dr, dst->pixels.width, dst->pixels.height))
        return D3DERR_INVALIDCALL;
    UINT sw = UINT(sr.right - sr.left), sh = UINT(sr.bottom - sr.top);
    std::vector<uint32_t> src(size_t(sw) * sh);
    // Crops the source rectangle into a packed buffer of its own width so that Scale can treat it
    // as a whole picture.
    for (UINT y = 0; y < sh; ++y)
        std::copy_n(&top.argb[size_t(sr.top + y) * top.width + sr.left], sw, &src[size_t(y) * sw]);
    std::vector<uint32_t> px = Scale(src, sw, sh, UINT(dr.right - dr.left), UINT(dr.bottom - dr.top), kind);
    ApplyColourKey(px, colorKey);
    if (HRESULT hr = WriteArgb(dst, dr, px.data()); FAILED(hr)) return hr;
    if (info) *info = image.info;
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface9* srcSurface, const PALETTEENTRY*, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey) {
    CSurface* dst = CoreAs<CSurface>(destSurface);
    CSurface* src = CoreAs<CSurface>(srcSurface);
    // The filter defaults to triangle; a value outside the filter range fails before any pixels
    // are read.
    DWORD kind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    if (!dst || !src || !kind) return D3DERR_INVALIDCALL;
    RECT sr = srcRect ? *srcRect : src->pixels.Whole();
    RECT dr = destRect ? *destRect : dst->pixels.Whole();
    if (!ValidRect(sr, src->pixels.width, src->pixels.height) || !ValidRect(dr, dst->pixels.width, dst->pixels.height))
        return D3DERR_INVALIDCALL;
    std::vector<uint32_t> px;
    // The source rectangle is copied out into px before the destination is written, so source and
    // destination may be the same surface. Each access takes its own lock in turn.
    if (HRESULT hr = ReadArgb(src, sr, px); FAILED(hr)) return hr;
    px = Scale(px, UINT(sr.right - sr.left), UINT(sr.bottom - sr.top), UINT(dr.right - dr.left),
               UINT(dr.bottom - dr.top), kind);
    ApplyColourKey(px, colorKey);
    return WriteArgb(dst, dr, px.data());
}

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY*, UINT srcLevel, DWORD filter) {
    CResource* r = CoreOf(texture);
    // The filter defaults to box here, unlike the loaders. Apart from NONE, the kind named has no
    // effect: every rebuild below uses BoxReduce.
    DWORD kind = FilterKind(filter, D3DX_FILTER_BOX);
    if (!r || !kind) return D3DERR_INVALIDCALL;
    // D3DX_DEFAULT means rebuild from the top level. A source level past the last one fails, but
    // the last level itself succeeds with nothing to do.
    if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
    // A NONE filter succeeds without touching any level, even one past the end of the chain.
    if (kind == D3DX_FILTER_NONE) return D3D_OK;
    if (r->type == D3DRTYPE_TEXTURE) {
        auto* t = static_cast<CTexture*>(r);
        if (srcLevel >= t->levelCount) return D3DERR_INVALIDCALL;
        std::vector<CSurface*> chain;
        for (auto& s : t->levels) chain.push_back(s.get());
        return FilterChain(chain, srcLevel);
    }
    if (r->type == D3DRTYPE_CUBETEXTURE) {
        auto* t = static_cast<CCubeTexture*>(r);
        if (srcLevel >= t->levelCount) return D3DERR_INVALIDCALL;
        // Every face is rebuilt from its own source level, and the first failing face ends the
        // call. Faces already rebuilt stay rebuilt.
        for (UINT f = 0; f < 6; ++f) {
            std::vector<CSurface*> chain;
            for (UINT l = 0; l < t->levelCount; ++l) chain.push_back(t->Face(f, l));
            if (HRESULT hr = FilterChain(chain, srcLevel); FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    if (r->type == D3DRTYPE_VOLUMETEXTURE) {
        auto* t = static_cast<CVolumeTexture*>(r);
        if (srcLevel >= t->levelCount) return D3DERR_INVALIDCALL;
        ImageLevel level;
        // Each level is read back from the one above it and box-reduced, the same way FilterChain
        // handles surfaces, but at full depth.
        for (UINT l = srcLevel + 1; l < t->levelCount; ++l) {
            if (HRESULT hr = ReadVolume(t->levels[l - 1].get(), level); FAILED(hr)) return hr;
            if (HRESULT hr = WriteVolume(t->levels[l].get(), BoxReduce(level)); FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT D3DXComputeNormalMap(IDirect3DTexture9* texture, IDirect3DTexture9* srcTexture, const PALETTEENTRY*,
                             DWORD flags, DWORD channel, float amplitude) {
    CTexture* dst = CoreAs<CTexture>(texture);
    CTexture* src = CoreAs<CTexture>(srcTexture);
    // Only the top levels are used. The source supplies the heights and must be the same size as
    // the destination.
    if (!dst || !src) return D3DERR_INVALIDCALL;
    CSurface* s = src->levels[0].get();
    CSurface* d = dst->levels[0].get();
    UINT w = s->pixels.width, h = s->pixels.height;
    if (d->pixels.width != w || d->pixels.height != h) return D3DERR_INVALIDCALL;
    ImageLevel heights;
    if (HRESULT hr = ReadLevel(s, heights); FAILED(hr)) return hr;
    auto height = [&](LONG x, LONG y) {
        // Wrap at the edges, or mirror when asked.
        auto fold = [](LONG v, LONG n, bool mirror) {
            // Mirroring reflects once around each edge, so with n = 4, -1 maps to 0 and 4 maps to
            // 3. Wrapping keeps the remainder positive, so -1 maps to 3. The clamp that follows
            // keeps the index inside the image.
            if (mirror) return v < 0 ? -v - 1 : v >= n ? 2 * n - v - 1 : v;
            return (v % n + n) % n;
        };
        x = std::clamp<LONG>(fold(x, LONG(w), flags & D3DX_NORMALMAP_MIRROR_U), 0, LONG(w) - 1);
        y = std::clamp<LONG>(fold(y, LONG(h), flags & D3DX_NORMALMAP_MIRROR_V), 0, LONG(h) - 1);
        uint32_t p = heights.argb[size_t(y) * w + x];
        float r = ((p >> 16) & 0xFF) / 255.f, g = ((p >> 8) & 0xFF) / 255.f, b = (p & 0xFF) / 255.f,
              a = (p >> 24) / 255.f;
        // An unrecognised channel reads red. Luminance weights the three colour channels and
        // ignores alpha.
        switch (channel) {
        case D3DX_CHANNEL_GREEN: return g;
        case D3DX_CHANNEL_BLUE: return b;
        case D3DX_CHANNEL_ALPHA: return a;
        case D3DX_CHANNEL_LUMINANCE: return 0.2125f * r + 0.7154f * g + 0.0721f * b;
        default: return r;
        }
    };
    // Only the mirror and invert-sign flags are read. The sign flips both slopes and with them the
    // X and Y of every normal.
    float sign = (flags & D3DX_NORMALMAP_INVERTSIGN) ? -1.f : 1.f;
    std::vector<uint32_t> out(size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            // Central differences over the neighbours on either side, halved and scaled by
            // amplitude. For example, heights 0.2 and 0.6 at x - 1 and x + 1 with amplitude 2 give
            // dx = 0.4.
            float dx = (height(LONG(x) + 1, LONG(y)) - height(LONG(x) - 1, LONG(y))) * 0.5f * amplitude * sign;
            float dy = (height(LONG(x), LONG(y) + 1) - height(LONG(x), LONG(y) - 1)) * 0.5f * amplitude * sign;
            // The normal (-dx, -dy, 1) is normalised, and each component is mapped from -1..1 to
            // 0..255. A flat area gives (0, 0, 1), which is stored as 0xFF8080FF with alpha always
            // 255.
            float nx = -dx, ny = -dy, nz = 1.f, len = std::sqrt(nx * nx + ny * ny + nz * nz);
            auto byte = [len](float v) { return uint32_t(std::lround((v / len * 0.5f + 0.5f) * 255.f)); };
            out[size_t(y) * w + x] = 0xFF000000u | (byte(nx) << 16) | (byte(ny) << 8) | byte(nz);
        }
    if (HRESULT hr = WriteArgb(d, d->pixels.Whole(), out.data()); FAILED(hr)) return hr;
    std::vector<CSurface*> chain;
    for (auto& level : dst->levels) chain.push_back(level.get());
    // The destination's lower levels are box-reduced from the new top level, so the whole chain
    // matches the normal map.
    return chain.size() > 1 ? FilterChain(chain, 0) : D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* srcSurface,
                               const PALETTEENTRY*, const RECT* srcRect) {
    CSurface* s = CoreAs<CSurface>(srcSurface);
    // Only BMP and DDS can be written; any other file format fails before reading.
    if (!destFile || !s || (format != D3DXIFF_BMP && format != D3DXIFF_DDS)) return D3DERR_INVALIDCALL;
    RECT r = srcRect ? *srcRect : s->pixels.Whole();
    if (!ValidRect(r, s->pixels.width, s->pixels.height)) return D3DERR_INVALIDCALL;
    // The rectangle's pixels become a single one-level image. DDS keeps the surface's own format,
    // while BMP is given only whether that format has alpha.
    ImageLevel level{UINT(r.right - r.left), UINT(r.bottom - r.top), 1, {}};
    if (HRESULT hr = ReadArgb(s, r, level.argb); FAILED(hr)) return hr;
    bool alpha = GetFormatInfo(s->pixels.format).alpha;
    std::string bytes = format == D3DXIFF_BMP ? EncodeBmp(level.argb.data(), level.width, level.height, alpha)
                                              : EncodeDds(s->pixels.format, D3DRTYPE_TEXTURE, {{level}});
    // The return value of WriteFileReplacing is the only failure reported for the file itself.
    return WriteFileReplacing(FilePath(destFile), bytes) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXSaveTextureToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* srcTexture,
                               const PALETTEENTRY*) {
    CResource* r = CoreOf(srcTexture);
    // Only BMP and DDS can be written; any other file format fails before any level is read.
    if (!destFile || !r || (format != D3DXIFF_BMP && format != D3DXIFF_DDS)) return D3DERR_INVALIDCALL;
    std::vector<std::vector<ImageLevel>> faces;
    D3DFORMAT pixelFormat;
    if (r->type == D3DRTYPE_TEXTURE || r->type == D3DRTYPE_CUBETEXTURE) {
        // A plain texture is saved as one face and a cube texture as six, each with its full chain
        // of levels read at its own size.
        UINT count = r->type == D3DRTYPE_TEXTURE ? 1 : 6;
        for (UINT f = 0; f < count; ++f) {
            faces.emplace_back();
            UINT levels = r->type == D3DRTYPE_TEXTURE ? static_cast<CTexture*>(r)->levelCount
                                                      : static_cast<CCubeTexture*>(r)->levelCount;
            for (UINT l = 0; l < levels; ++l) {
                CSurface* s = r->type == D3DRTYPE_TEXTURE ? static_cast<CTexture*>(r)->levels[l].get()
                                                          : static_cast<CCubeTexture*>(r)->Face(f, l);
                ImageLevel level;
                if (HRESULT hr = ReadLevel(s, level); FAILED(hr)) return hr;
                faces.back().push_back(std::move(level));
            }
        }
        // The pixel format is taken from the first face's top level and is assumed to hold for
        // every level.
        pixelFormat = r->type == D3DRTYPE_TEXTURE ? static_cast<CTexture*>(r)->levels[0]->pixels.format
                                                  : static_cast<CCubeTexture*>(r)->Face(0, 0)->pixels.format;
    } else if (r->type == D3DRTYPE_VOLUMETEXTURE) {
        auto* t = static_cast<CVolumeTexture*>(r);
        faces.emplace_back();
        for (auto& v : t->levels) {
            ImageLevel level;
            if (HRESULT hr = ReadVolume(v.get(), level); FAILED(hr)) return hr;
            faces.back().push_back(std::move(level));
        }
        // A volume texture is saved as one face whose levels keep their depth.
        pixelFormat = t->levels[0]->pixels.format;
    } else {
        return D3DERR_INVALIDCALL;
    }
    std::string bytes;
    if (format == D3DXIFF_BMP) {
        // A BMP holds only the top level of the first face, so the rest of a chain or a cube is
        // gathered but not written.
        const ImageLevel& top = faces[0][0];
        bytes = EncodeBmp(top.argb.data(), top.width, top.height, GetFormatInfo(pixelFormat).alpha);
    } else {
        // DDS gets every face and level in the order read, together with the resource type so the
        // file can tell a cube or volume from a plain texture.
        bytes = EncodeDds(pixelFormat, r->type, faces);
    }
    return WriteFileReplacing(FilePath(destFile), bytes) ? D3D_OK : D3DERR_INVALIDCALL;
}
