/*
 * Implements the CPU-side objects of a Direct3D 9 device: pixel storage, surfaces, volumes, the
 * three texture kinds, vertex and index buffers, vertex declarations and shaders. CPixels holds a
 * resource's bytes and converts rectangles to and from 32-bit ARGB. Surfaces and volumes lock
 * through the shared LockPixels and UnlockPixels, which ask the device backend to refresh the CPU
 * bytes before they are exposed and report them after a writing unlock. Textures own their level
 * surfaces or volumes, and these forward reference counting to the texture. Public calls take the
 * device's recursive mutex through CResource::Lock.
 */
#include "platform/d3d/core/DeviceCore.h"

#include <algorithm>
#include <cstring>

namespace dv::d3d {

// ---- Pixels ----

void CPixels::Allocate(D3DFORMAT f, UINT w, UINT h, UINT d) {
    format = f;
    width = w;
    height = h;
    depth = d;
    // slicePitch covers one whole slice and bytes holds d slices, zero-filled, so calling Allocate
    // again discards any earlier contents.
    rowPitch = RowPitch(f, w);
    slicePitch = rowPitch * RowCount(f, h);
    bytes.assign(size_t(slicePitch) * d, 0);
}

// The rectangle must lie inside width by height; it is not checked here. Example: r = {4, 2, 8, 4}
// on a 16-wide compressed slice decodes all of it, then copies rows 2 and 3, four pixels each,
// starting at all[2*16+4].
bool CPixels::Read(const RECT& r, UINT slice, uint32_t* argb) const {
    if (IsCompressed(format)) {
        // Decode the whole slice, then cut the rectangle out.
        std::vector<uint32_t> all(size_t(width) * height);
        if (!DecodePixels(format, bytes.data() + size_t(slice) * slicePitch, rowPitch, width, height, all.data()))
            return false;
        UINT w = UINT(r.right - r.left);
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(argb + size_t(y - r.top) * w, &all[size_t(y) * width + r.left], w * 4);
        return true;
    }
    // Uncompressed formats use bytesPerBlock as the size of one pixel, and decoding runs in place
    // with the full rowPitch as the stride between rows.
    UINT bpp = GetFormatInfo(format).bytesPerBlock;
    const BYTE* start = bytes.data() + size_t(slice) * slicePitch + size_t(r.top) * rowPitch + size_t(r.left) * bpp;
    return DecodePixels(format, start, rowPitch, UINT(r.right - r.left), UINT(r.bottom - r.top), argb);
}

// Compressed formats are read, modified and written back: the whole slice is decoded, the
// rectangle pasted in and every block re-encoded, even for a one-pixel write. If decoding fails,
// the bytes are left untouched.
bool CPixels::Write(const RECT& r, UINT slice, const uint32_t* argb) {
    BYTE* sliceStart = bytes.data() + size_t(slice) * slicePitch;
    if (IsCompressed(format)) {
        std::vector<uint32_t> all(size_t(width) * height);
        if (!DecodePixels(format, sliceStart, rowPitch, width, height, all.data())) return false;
        UINT w = UINT(r.right - r.left);
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(&all[size_t(y) * width + r.left], argb + size_t(y - r.top) * w, w * 4);
        return EncodePixels(format, all.data(), width, height, sliceStart, rowPitch);
    }
    UINT bpp = GetFormatInfo(format).bytesPerBlock;
    BYTE* start = sliceStart + size_t(r.top) * rowPitch + size_t(r.left) * bpp;
    return EncodePixels(format, argb, UINT(r.right - r.left), UINT(r.bottom - r.top), start, rowPitch);
}

// ---- Objects ----

CResource::CResource(CDeviceCore* dev, D3DRESOURCETYPE t, D3DPOOL p, DWORD u)
    : device(dev), type(t), pool(p), usage(u) {}

CResource::~CResource() = default;

// With no device the returned lock owns nothing. The mutex is recursive because calls nest on one
// thread, for example CIndexBuffer::Lock holding it while LockBuffer takes it again.
std::unique_lock<std::recursive_mutex> CResource::Lock() const {
    return device ? std::unique_lock<std::recursive_mutex>(device->mutex) : std::unique_lock<std::recursive_mutex>();
}

// An object with a container shares the container's count, so holding a level surface keeps the
// whole texture alive.
ULONG CResource::AddRefImpl() {
    if (container) return container->AddRefImpl();
    return ++refs;
}

// At zero the device is told to forget the object before it deletes itself; deviceOwned objects
// stay allocated. The returned count tells callers whether the object may still be touched.
ULONG CResource::ReleaseImpl() {
    if (container) return container->ReleaseImpl();
    ULONG left = --refs;
    if (left == 0 && !deviceOwned) {
        if (device) device->ForgetResource(this);
        delete this;
    }
    return left;
}

// The private IID hands back the raw CResource without adding a reference; CoreOf relies on this.
// Public interfaces return Interface() with a reference added.
HRESULT CResource::QueryImpl(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_DvCoreObject) {
        *object = this;
        return S_OK;
    }
    if (riid == IID_IUnknown || HasInterface(riid)) {
        *object = Interface();
        AddRefImpl();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

template <class I>
HRESULT TObject<I>::GetDevice(IDirect3DDevice9** out) {
    if (!out || !this->device) return D3DERR_INVALIDCALL;
    this->device->AddRef();
    *out = this->device;
    return D3D_OK;
}

// Null objects, and objects that do not answer the private IID, give nullptr. No reference is
// added, so the result is valid only while the caller's own reference is held.
CResource* CoreOf(IUnknown* object) {
    void* core = nullptr;
    if (!object || object->QueryInterface(IID_DvCoreObject, &core) != S_OK) return nullptr;
    return static_cast<CResource*>(core);
}

namespace {

// Byte written over the whole store when a dynamic resource is locked with discard.
constexpr BYTE kDiscardedByte = 0xCD;

// Locks a box of pixels: the rules shared by surfaces and volumes.
HRESULT LockPixels(CResource& owner, CPixels& px, CLockState& st, bool lockable, const D3DBOX* box, DWORD flags,
                   BYTE** bits) {
    // A second lock on the same object, an object that cannot be locked or a null output all fail.
    // A null box means the whole resource.
    if (!lockable || st.locked || !bits) return D3DERR_INVALIDCALL;
    D3DBOX b = box ? *box : D3DBOX{0, 0, px.width, px.height, 0, px.depth};
    // Edges are exclusive and the box must be non-empty and inside the resource: Right = width is
    // accepted, Right = width + 1 is not.
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > px.width || b.Bottom > px.height ||
        b.Back > px.depth)
        return D3DERR_INVALIDCALL;
    FormatInfo info = GetFormatInfo(px.format);
    // For block formats each edge must fall on a block boundary or on the image edge. With 4-pixel
    // blocks on a 10-wide image, Right 10 and Left 8 pass, but Right 6 fails.
    if (info.blockSize > 1) {
        auto aligned = [&](UINT v, UINT edge) { return v % info.blockSize == 0 || v == edge; };
        if (!aligned(b.Left, 0) || !aligned(b.Top, 0) || !aligned(b.Right, px.width) || !aligned(b.Bottom, px.height))
            return D3DERR_INVALIDCALL;
    }
    // Discard is honoured only for dynamic usage; it skips the backend read because the old
    // contents are thrown away anyway.
    bool discard = (flags & D3DLOCK_DISCARD) && (owner.usage & D3DUSAGE_DYNAMIC);
    if (discard)
        std::fill(px.bytes.begin(), px.bytes.end(), kDiscardedByte);
    else if (owner.device)
        owner.device->BackendBeforeCpuRead(owner);
    // The offset counts rows and columns of blocks. With 4x4 blocks of 8 bytes, Top 8 and Left 4
    // give 2 * rowPitch + 8 bytes.
    BYTE* base = px.bytes.data();
    // A read-only lock hands out a copy kept in st.shadow, so writes through the pointer never
    // reach px.bytes.
    if (flags & D3DLOCK_READONLY) {
        st.shadow = px.bytes;
        base = st.shadow.data();
    }
    st.locked = true;
    st.flags = flags;
    *bits = base + size_t(b.Front) * px.slicePitch + size_t(b.Top / info.blockSize) * px.rowPitch +
            size_t(b.Left / info.blockSize) * info.bytesPerBlock;
    return D3D_OK;
}

// Only locks taken without D3DLOCK_READONLY report a CPU write to the backend.
HRESULT UnlockPixels(CResource& owner, CLockState& st) {
    if (!st.locked) return D3DERR_INVALIDCALL;
    st.locked = false;
    st.shadow.clear();
    if (!(st.flags & D3DLOCK_READONLY) && owner.device) owner.device->BackendAfterCpuWrite(owner);
    return D3D_OK;
}

// Gives a box one slice deep. Negative coordinates would wrap to huge values, so callers reject
// them first, as LockRect does.
D3DBOX BoxOf(const RECT& r) { return {UINT(r.left), UINT(r.top), UINT(r.right), UINT(r.bottom), 0, 1}; }

// Halves per level with a floor of 1: 100 at level 3 gives 12, and at level 7 gives 1.
UINT LevelSize(UINT size, UINT level) { return std::max(1u, size >> level); }

// The device's Call hook may refuse the lock before any checks. Size 0 means from offset to the
// end, and the bounds use 64-bit arithmetic so offset plus length cannot wrap. Example: a 256-byte
// buffer with offset 64 and size 0 locks 192 bytes.
HRESULT LockBuffer(CResource& owner, CBufferData& d, UINT offset, UINT size, void** out, DWORD flags) {
    auto lock = owner.Lock();
    if (owner.device)
        if (HRESULT hr = owner.device->Call("Lock"); FAILED(hr)) return hr;
    if (!out) return D3DERR_INVALIDCALL;
    uint64_t total = d.bytes.size();
    if (offset > total) return D3DERR_INVALIDCALL;
    uint64_t length = size ? size : total - offset;
    if (offset + length > total) return D3DERR_INVALIDCALL;
    // Buffer locks nest. Discard fills the store only when no other lock is outstanding, so
    // pointers already handed out keep their data.
    if ((flags & D3DLOCK_DISCARD) && (owner.usage & D3DUSAGE_DYNAMIC) && d.lockCount == 0)
        std::fill(d.bytes.begin(), d.bytes.end(), kDiscardedByte);
    ++d.lockCount;
    *out = d.bytes.data() + offset;
    return D3D_OK;
}

// Every unlock counts as a write, but the backend is told only when the last nested lock is
// released.
HRESULT UnlockBuffer(CResource& owner, CBufferData& d) {
    auto lock = owner.Lock();
    if (d.lockCount == 0) return D3DERR_INVALIDCALL;
    if (--d.lockCount == 0 && owner.device) owner.device->BackendAfterCpuWrite(owner);
    return D3D_OK;
}

}  // namespace

// ---- Surfaces ----

CSurface::CSurface(CDeviceCore* dev, D3DPOOL p, DWORD u, D3DFORMAT format, UINT width, UINT height, bool canLock)
    : TResource(dev, D3DRTYPE_SURFACE, p, u), lockable(canLock) {
    pixels.Allocate(format, width, height, 1);
}

bool CSurface::HasInterface(REFIID riid) const { return riid == IID_IDirect3DSurface9; }

// Level surfaces answer through their texture; standalone surfaces answer through the device's
// QueryInterface.
HRESULT CSurface::GetContainer(REFIID riid, void** object) {
    if (!object) return D3DERR_INVALIDCALL;
    if (container) return container->QueryImpl(riid, object);
    if (device) return device->QueryInterface(riid, object);
    return E_NOINTERFACE;
}

HRESULT CSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {pixels.format, D3DRTYPE_SURFACE, usage, pool, multiSample, 0, pixels.width, pixels.height};
    return D3D_OK;
}

// The returned Pitch is the row pitch of the whole surface, whatever rectangle was asked for.
HRESULT CSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    auto l = Lock();
    if (device)
        if (HRESULT hr = device->Call("LockRect"); FAILED(hr)) return hr;
    if (!locked) return D3DERR_INVALIDCALL;
    D3DBOX box;
    if (rect) {
        if (rect->left < 0 || rect->top < 0) return D3DERR_INVALIDCALL;
        box = BoxOf(*rect);
    }
    BYTE* bits = nullptr;
    HRESULT hr = LockPixels(*this, pixels, lock, lockable, rect ? &box : nullptr, flags, &bits);
    if (FAILED(hr)) return hr;
    locked->pBits = bits;
    locked->Pitch = INT(pixels.rowPitch);
    return D3D_OK;
}

HRESULT CSurface::UnlockRect() {
    auto l = Lock();
    return UnlockPixels(*this, lock);
}

CVolume::CVolume(CDeviceCore* dev, D3DPOOL p, DWORD u, D3DFORMAT format, UINT width, UINT height, UINT depth)
    : TObject(dev, D3DRTYPE_VOLUME, p, u) {
    pixels.Allocate(format, width, height, depth);
}

bool CVolume::HasInterface(REFIID) const { return false; }

// A volume without a container has nothing to return.
HRESULT CVolume::GetContainer(REFIID riid, void** object) {
    if (!object) return D3DERR_INVALIDCALL;
    return container ? container->QueryImpl(riid, object) : E_NOINTERFACE;
}

HRESULT CVolume::GetDesc(D3DVOLUME_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {pixels.format, D3DRTYPE_VOLUME, usage, pool, pixels.width, pixels.height, pixels.depth};
    return D3D_OK;
}

HRESULT CVolume::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    auto l = Lock();
    if (device)
        if (HRESULT hr = device->Call("LockBox"); FAILED(hr)) return hr;
    if (!locked) return D3DERR_INVALIDCALL;
    // Lockability is worked out on each call rather than stored: outside the default pool, or
    // inside it only with dynamic usage.
    bool canLock = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    BYTE* bits = nullptr;
    HRESULT hr = LockPixels(*this, pixels, lock, canLock, box, flags, &bits);
    if (FAILED(hr)) return hr;
    locked->pBits = bits;
    locked->RowPitch = INT(pixels.rowPitch);
    locked->SlicePitch = INT(pixels.slicePitch);
    return D3D_OK;
}

HRESULT CVolume::UnlockBox() {
    auto l = Lock();
    return UnlockPixels(*this, lock);
}

// ---- Textures ----

namespace {
// Render targets and depth stencils can never be locked; default-pool levels can be locked only
// when dynamic.
bool TextureLevelLockable(D3DPOOL pool, DWORD usage) {
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return false;
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
}
}  // namespace

// The caller supplies count. Each level halves width and height on its own, with a floor of 1:
// 256x64 with 9 levels gives 4x1 at level 6 and 1x1 at level 8. A count of 0 leaves no levels, and
// every level call then fails.
CTexture::CTexture(CDeviceCore* dev, UINT width, UINT height, UINT count, DWORD u, D3DFORMAT format, D3DPOOL p)
    : TTexture(dev, D3DRTYPE_TEXTURE, p, u) {
    levelCount = count;
    for (UINT l = 0; l < count; ++l) {
        auto s = std::make_unique<CSurface>(dev, p, u, format, LevelSize(width, l), LevelSize(height, l),
                                            TextureLevelLockable(p, u));
        s->container = this;
        s->level = l;
        levels.push_back(std::move(s));
    }
}

bool CTexture::HasInterface(REFIID riid) const {
    return riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DBaseTexture9;
}

HRESULT CTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT CTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= levelCount) return D3DERR_INVALIDCALL;
    // The reference goes on the texture itself, because the level surface's count is the texture's
    // count.
    AddRefImpl();
    *surface = levels[level].get();
    return D3D_OK;
}

HRESULT CTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT CTexture::UnlockRect(UINT level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// Surfaces are stored face by face, each face holding all its levels; Face depends on this order.
CCubeTexture::CCubeTexture(CDeviceCore* dev, UINT edge, UINT count, DWORD u, D3DFORMAT format, D3DPOOL p)
    : TTexture(dev, D3DRTYPE_CUBETEXTURE, p, u) {
    levelCount = count;
    for (UINT f = 0; f < 6; ++f)
        for (UINT l = 0; l < count; ++l) {
            auto s = std::make_unique<CSurface>(dev, p, u, format, LevelSize(edge, l), LevelSize(edge, l),
                                                TextureLevelLockable(p, u));
            s->container = this;
            s->level = l;
            s->face = f;
            surfaces.push_back(std::move(s));
        }
}

bool CCubeTexture::HasInterface(REFIID riid) const {
    return riid == IID_IDirect3DCubeTexture9 || riid == IID_IDirect3DBaseTexture9;
}

// Index face * levelCount + level: with 3 levels, face 2 level 1 is entry 7. Out-of-range
// arguments give null, which callers turn into D3DERR_INVALIDCALL.
CSurface* CCubeTexture::Face(UINT face, UINT level) const {
    if (face >= 6 || level >= levelCount) return nullptr;
    return surfaces[size_t(face) * levelCount + level].get();
}

// Every face has the same size, so face 0 answers for the level.
HRESULT CCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    CSurface* s = Face(0, level);
    return s ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT CCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    CSurface* s = Face(face, level);
    if (!s || !surface) return D3DERR_INVALIDCALL;
    AddRefImpl();
    *surface = s;
    return D3D_OK;
}

HRESULT CCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                               DWORD flags) {
    CSurface* s = Face(face, level);
    return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    CSurface* s = Face(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// Depth halves along with width and height, each with a floor of 1.
CVolumeTexture::CVolumeTexture(CDeviceCore* dev, UINT width, UINT height, UINT depth, UINT count, DWORD u,
                               D3DFORMAT format, D3DPOOL p)
    : TTexture(dev, D3DRTYPE_VOLUMETEXTURE, p, u) {
    levelCount = count;
    for (UINT l = 0; l < count; ++l) {
        auto v = std::make_unique<CVolume>(dev, p, u, format, LevelSize(width, l), LevelSize(height, l),
                                           LevelSize(depth, l));
        v->container = this;
        v->level = l;
        levels.push_back(std::move(v));
    }
}

bool CVolumeTexture::HasInterface(REFIID riid) const {
    return riid == IID_IDirect3DVolumeTexture9 || riid == IID_IDirect3DBaseTexture9;
}

HRESULT CVolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT CVolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volume) {
    if (!volume || level >= levelCount) return D3DERR_INVALIDCALL;
    AddRefImpl();
    *volume = levels[level].get();
    return D3D_OK;
}

HRESULT CVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->LockBox(locked, box, flags);
}

HRESULT CVolumeTexture::UnlockBox(UINT level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockBox();
}

// ---- Buffers ----

CVertexBuffer::CVertexBuffer(CDeviceCore* dev, UINT length, DWORD u, DWORD format, D3DPOOL p)
    : TResource(dev, D3DRTYPE_VERTEXBUFFER, p, u), fvf(format) {
    data.bytes.assign(length, 0);
}

bool CVertexBuffer::HasInterface(REFIID) const { return false; }

HRESULT CVertexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
    return LockBuffer(*this, data, offset, size, out, flags);
}

HRESULT CVertexBuffer::Unlock() { return UnlockBuffer(*this, data); }

HRESULT CVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(data.bytes.size()), fvf};
    return D3D_OK;
}

CIndexBuffer::CIndexBuffer(CDeviceCore* dev, UINT length, DWORD u, D3DFORMAT f, D3DPOOL p)
    : TResource(dev, D3DRTYPE_INDEXBUFFER, p, u), format(f) {
    data.bytes.assign(length, 0);
}

bool CIndexBuffer::HasInterface(REFIID) const { return false; }

// Any lock empties bounds_, even one that then fails, because the indices may change through the
// returned pointer. The device mutex is held across both steps.
HRESULT CIndexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
    auto guard = CResource::Lock();
    bounds_.clear();
    return LockBuffer(*this, data, offset, size, out, flags);
}

HRESULT CIndexBuffer::Unlock() { return UnlockBuffer(*this, data); }

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(data.bytes.size())};
    return D3D_OK;
}

// ---- Declarations and shaders ----

CVertexDeclaration::CVertexDeclaration(CDeviceCore* dev, std::vector<D3DVERTEXELEMENT9> e)
    : TObject(dev, kDeclarationType, D3DPOOL_DEFAULT, 0), elements(std::move(e)) {}

bool CVertexDeclaration::HasInterface(REFIID) const { return false; }

// Two-call pattern: with out null only the count is returned. The count includes the D3DDECL_END
// terminator, so 3 elements report 4, with out[3] set to the end marker.
HRESULT CVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    UINT n = UINT(elements.size()) + 1;
    if (out) {
        if (*count < n) return D3DERR_INVALIDCALL;
        std::copy(elements.begin(), elements.end(), out);
        out[n - 1] = D3DDECL_END();
    }
    *count = n;
    return D3D_OK;
}

template <class I>
TShader<I>::TShader(CDeviceCore* dev, std::vector<DWORD> code)
    : TObject<I>(dev, kType, D3DPOOL_DEFAULT, 0), tokens(std::move(code)) {}

template <class I>
bool TShader<I>::HasInterface(REFIID) const {
    return false;
}

// Same pattern in bytes: 10 tokens report 40, and a smaller buffer is refused.
template <class I>
HRESULT TShader<I>::GetFunction(void* out, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    UINT bytes = UINT(tokens.size() * sizeof(DWORD));
    if (out) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(out, tokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// Explicit instantiations let other files use these templates, whose members are defined only
// here.
template class TShader<IDirect3DVertexShader9>;
template class TShader<IDirect3DPixelShader9>;
template class TObject<IDirect3DSurface9>;
template class TObject<IDirect3DVolume9>;
template class TObject<IDirect3DTexture9>;
template class TObject<IDirect3DCubeTexture9>;
template class TObject<IDirect3DVolumeTexture9>;
template class TObject<IDirect3DVertexBuffer9>;
template class TObject<IDirect3DIndexBuffer9>;
template class TObject<IDirect3DVertexDeclaration9>;
template class TObject<IDirect3DVertexShader9>;
template class TObject<IDirect3DPixelShader9>;

// Returns false with the outputs untouched when the surface is not one of this device's. Otherwise
// the backend refreshes the CPU bytes, and the whole of slice 0 is decoded as width * height ARGB
// values. width and height are set even if decoding then fails.
bool ReadSurface(IDirect3DSurface9* surface, std::vector<uint32_t>& argb, UINT& width, UINT& height) {
    CSurface* s = CoreAs<CSurface>(surface);
    if (!s) return false;
    auto lock = s->Lock();
    if (s->device) s->device->BackendBeforeCpuRead(*s);
    width = s->pixels.width;
    height = s->pixels.height;
    argb.resize(size_t(width) * height);
    return s->pixels.Read(s->pixels.Whole(), 0, argb.data());
}

}  // namespace dv::d3d
