/*
 * Declares the in-memory object model behind a Direct3D 9 device. Each resource class joins a COM
 * interface with the shared CResource record through TObject, which sends the IUnknown calls to
 * that record's count and interface lookup. Textures own their level surfaces or volumes through
 * unique_ptr, and each level points back through container. CDeviceCore implements both
 * IDirect3DDevice9 and IDeviceControl, keeps the bound state as raw pointers to those objects, and
 * sends each draw as a DrawCall through Draw to the Backend* hooks. Call counts and injected
 * faults are kept per call name.
 */
#pragma once

// The state core shared by the device implementations: resource objects with
// their memory, lock rules and reference counts, the state store, validation of
// every call, fault injection and the draw record. The core on its own is the
// null device; a rendering device derives from it and overrides the Backend* hooks.

#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/Format.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>

namespace dv::d3d {

// Declared ahead because CResource and every constructor below take a CDeviceCore* before the
// class is defined.
class CDeviceCore;

// Reaches the core object behind an interface (no reference is added).
inline constexpr IID IID_DvCoreObject = {0x6476636F, 0x7265, 0x4F62, {0x6A, 0x65, 0x63, 0x74, 0x00, 0x00, 0x00, 0x01}};

// The pixels of one surface, or of one volume level.
struct CPixels {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // depth keeps its default of 1 for a plain surface, so slice 0 is then its only slice.
    UINT width = 0, height = 0, depth = 1;
    UINT rowPitch = 0, slicePitch = 0;
    std::vector<BYTE> bytes;

    void Allocate(D3DFORMAT f, UINT w, UINT h, UINT d);
    // Reads or writes a rectangle of one slice as ARGB.
    bool Read(const RECT& r, UINT slice, uint32_t* argb) const;
    bool Write(const RECT& r, UINT slice, const uint32_t* argb);
    // The UINT sizes are cast to LONG for the RECT, so a 640 by 480 buffer gives {0, 0, 640, 480},
    // with right and bottom exclusive.
    RECT Whole() const { return {0, 0, LONG(width), LONG(height)}; }
};

// Kinds of the objects that are not resources, kept in CResource::type.
constexpr D3DRESOURCETYPE kDeclarationType = static_cast<D3DRESOURCETYPE>(100);
// These values lie outside the enumerators of D3DRESOURCETYPE and differ from every kType below,
// which CoreAs depends on because it checks type alone before its static_cast.
constexpr D3DRESOURCETYPE kVertexShaderType = static_cast<D3DRESOURCETYPE>(101);
constexpr D3DRESOURCETYPE kPixelShaderType = static_cast<D3DRESOURCETYPE>(102);

// The record shared by every object of this library: owning device, kind, pool, usage and
// reference count. It answers IUnknown through AddRefImpl, ReleaseImpl and QueryImpl, and the two
// pure virtuals let QueryImpl find the concrete interface.
class CResource {
public:
    // type is fixed here and compared by CoreAs, so it has to equal the kType of the class being
    // built.
    CResource(CDeviceCore* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage);
    virtual ~CResource();

    ULONG AddRefImpl();
    ULONG ReleaseImpl();
    HRESULT QueryImpl(REFIID riid, void** object);
    virtual IUnknown* Interface() = 0;
    virtual bool HasInterface(REFIID riid) const = 0;
    // Returns an owning lock on a recursive mutex, so a thread that already holds it can take it
    // again without deadlock.
    std::unique_lock<std::recursive_mutex> Lock() const;

    CDeviceCore* device;             // null once the device is gone
    CResource* container = nullptr;  // the texture a level belongs to; it holds the count
    D3DRESOURCETYPE type;
    D3DPOOL pool;
    DWORD usage;
    DWORD priority = 0;
    bool deviceOwned = false;  // the device's own surfaces stay until the device drops them
    // Starts at 1, the reference the creator hands out. It is atomic, so AddRef and Release may
    // run on different threads.
    std::atomic<ULONG> refs{1};
    void* backendData = nullptr;  // for the device implementation
};

template <class I>
class TObject : public I, public CResource {
public:
    using CResource::CResource;
    HRESULT QueryInterface(REFIID riid, void** object) override { return QueryImpl(riid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    // Converts through I, the only IUnknown base, so this pointer generally differs from the
    // CResource* of the same object.
    IUnknown* Interface() override { return this; }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
};

// Adds the IDirect3DResource9 members: priority is stored and read back, and PreLoad does nothing.
template <class I>
class TResource : public TObject<I> {
public:
    using TObject<I>::TObject;
    // Returns the previous value: with priority 0, SetPriority(5) returns 0 and stores 5.
    DWORD SetPriority(DWORD p) override {
        DWORD old = this->priority;
        this->priority = p;
        return old;
    }
    DWORD GetPriority() override { return this->priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return this->type; }
};

// Lock bookkeeping of a surface or volume.
struct CLockState {
    bool locked = false;
    // The flags passed to the lock now held.
    DWORD flags = 0;
    std::vector<BYTE> shadow;  // what a read-only lock hands out: writes into it are lost
};

// A standalone surface or one level or face of a texture. Its pixels are kept in memory and its
// lock state allows a single lock at a time.
class CSurface final : public TResource<IDirect3DSurface9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_SURFACE;
    CSurface(CDeviceCore* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT width, UINT height, bool lockable);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetContainer(REFIID riid, void** object) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    CPixels pixels;
    CLockState lock;
    // Fixed at construction. A surface can be created unlockable, as a render target can.
    bool lockable;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    // level and face stay 0 for a standalone surface. On a texture level they tell which mip level
    // and cube face it is.
    UINT level = 0;
    UINT face = 0;
};

// Derives from TObject rather than TResource because IDirect3DVolume9 derives from IUnknown
// directly and has no priority or PreLoad members.
class CVolume final : public TObject<IDirect3DVolume9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_VOLUME;
    CVolume(CDeviceCore* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT width, UINT height, UINT depth);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetContainer(REFIID riid, void** object) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;

    CPixels pixels;
    CLockState lock;
    UINT level = 0;
};

// Shared behaviour of the three texture kinds. The LOD and the autogen filter are only stored, and
// GenerateMipSubLevels does nothing.
template <class I>
class TTexture : public TResource<I> {
public:
    using TResource<I>::TResource;
    // Returns the previous LOD: with 0 stored, SetLOD(2) returns 0 and stores 2.
    DWORD SetLOD(DWORD lod) override {
        DWORD old = lod_;
        lod_ = lod;
        return old;
    }
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount; }
    // Takes any filter value without checking and always reports D3D_OK.
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override {
        filter_ = f;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return filter_; }
    void GenerateMipSubLevels() override {}

    // Public and filled by the derived texture; GetLevelCount returns it unchanged.
    UINT levelCount = 0;

private:
    DWORD lod_ = 0;
    // LINEAR until SetAutoGenFilterType changes it.
    D3DTEXTUREFILTERTYPE filter_ = D3DTEXF_LINEAR;
};

class CTexture final : public TTexture<IDirect3DTexture9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_TEXTURE;
    CTexture(CDeviceCore* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    // Accepts any rect, null included, and marks nothing, since the pixels live in memory.
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    // The texture owns its levels, so they are destroyed with it and cannot outlive it; each one
    // has its container pointing back here.
    std::vector<std::unique_ptr<CSurface>> levels;
};

class CCubeTexture final : public TTexture<IDirect3DCubeTexture9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_CUBETEXTURE;
    CCubeTexture(CDeviceCore* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

    CSurface* Face(UINT face, UINT level) const;
    // Face-major order keeps all levels of one face together: with 3 levels, face 2 level 1 sits
    // at index 2*3+1 = 7.
    std::vector<std::unique_ptr<CSurface>> surfaces;  // face-major
};

class CVolumeTexture final : public TTexture<IDirect3DVolumeTexture9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_VOLUMETEXTURE;
    CVolumeTexture(CDeviceCore* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                   D3DPOOL pool);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    // Like AddDirtyRect on the other textures, it accepts any box and records nothing.
    HRESULT AddDirtyBox(const D3DBOX*) override { return D3D_OK; }

    // Owned like the levels of CTexture; each volume's level field gives its position.
    std::vector<std::unique_ptr<CVolume>> levels;
};

// Bytes and nested lock count of a vertex or index buffer.
struct CBufferData {
    std::vector<BYTE> bytes;
    // A counter rather than CLockState's single flag, because buffer locks may nest. The buffer
    // counts as unlocked only when it is back at 0.
    UINT lockCount = 0;
};

class CVertexBuffer final : public TResource<IDirect3DVertexBuffer9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_VERTEXBUFFER;
    CVertexBuffer(CDeviceCore* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    bool HasInterface(REFIID riid) const override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    CBufferData data;
    // The FVF given at creation, which GetDesc can report.
    DWORD fvf;
};

class CIndexBuffer final : public TResource<IDirect3DIndexBuffer9> {
public:
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_INDEXBUFFER;
    CIndexBuffer(CDeviceCore* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool HasInterface(REFIID riid) const override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    // The lowest and highest of `count` indices from `start`; the ranges drawn since
    // the last lock are kept, so a draw of one of them reads no index.
    struct IndexBounds {
        // start and count name the range asked for, and low and high are the smallest and largest
        // index found in it.
        UINT start, count, low, high;
    };
    // Returns a reference to a stored entry, so callers should copy the values before anything can
    // change the kept list.
    const IndexBounds& Bounds(UINT start, UINT count);

    CBufferData data;
    D3DFORMAT format;

private:
    // Searched in order for a range with the same start and count.
    std::vector<IndexBounds> bounds_;
};

class CVertexDeclaration final : public TObject<IDirect3DVertexDeclaration9> {
public:
    static constexpr D3DRESOURCETYPE kType = kDeclarationType;
    CVertexDeclaration(CDeviceCore* device, std::vector<D3DVERTEXELEMENT9> elements);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;

    // Holds the elements of the declaration only; the end marker is kept out of the vector.
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
};

template <class I>
class TShader final : public TObject<I> {
public:
    // Chosen at compile time, so CVertexShader gets kVertexShaderType and CPixelShader gets
    // kPixelShaderType. CoreAs<CVertexShader> therefore gives null for a pixel shader.
    static constexpr D3DRESOURCETYPE kType =
        std::is_same_v<I, IDirect3DVertexShader9> ? kVertexShaderType : kPixelShaderType;
    TShader(CDeviceCore* device, std::vector<DWORD> code);
    bool HasInterface(REFIID riid) const override;
    HRESULT GetFunction(void* data, UINT* sizeOfData) override;

    // The shader function as given at creation, one DWORD token per entry, which GetFunction hands
    // back.
    std::vector<DWORD> tokens;
};
using CVertexShader = TShader<IDirect3DVertexShader9>;
using CPixelShader = TShader<IDirect3DPixelShader9>;

// The core object behind an interface of this library, or null.
CResource* CoreOf(IUnknown* object);
// Gives null when the object is not ours or is of another kind. A texture passed where CSurface is
// wanted fails because D3DRTYPE_TEXTURE is not D3DRTYPE_SURFACE. No reference is added to the
// result.
template <class T>
T* CoreAs(IUnknown* object) {
    CResource* r = CoreOf(object);
    return r && r->type == T::kType ? static_cast<T*>(r) : nullptr;
}

// Reads a whole surface as ARGB, whatever its pool and lockability (null when it is not ours).
bool ReadSurface(IDirect3DSurface9* surface, std::vector<uint32_t>& argb, UINT& width, UINT& height);

// One record for all four draw entry points; which fields count depends on kind. startVertex
// serves DrawPrimitive, baseVertexIndex through startIndex serve DrawIndexedPrimitive, and the
// user fields serve the UP calls.
struct DrawCall {
    DrawCallKind kind;
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    UINT startVertex = 0;
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0, numVertices = 0, startIndex = 0;
    const void* userVertices = nullptr;
    UINT userStride = 0;
    const void* userIndices = nullptr;
    // 16-bit indices unless an indexed UP call names another format.
    D3DFORMAT userIndexFormat = D3DFMT_INDEX16;
};

// The device itself, serving both the Direct3D interface and the control interface used for
// testing. Its public state fields are the live bindings a rendering backend reads; they point at
// objects the device does not hold through these raw pointers.
class CDeviceCore : public IDirect3DDevice9, public IDeviceControl {
public:
    CDeviceCore(IDirect3D9* d3d, const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters);
    virtual ~CDeviceCore();
    // Builds the implicit surfaces and the initial state; false when the parameters are unusable.
    bool Initialise();

    // Mutable so that const members such as CallCount and LiveResources can lock it. Recursive so
    // that a call already holding it can reach another member that locks it again.
    mutable std::recursive_mutex mutex;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;

    // IDeviceControl
    void SetCaps(const D3DCAPS9& caps) override;
    void InjectFault(const char* call, HRESULT result, UINT skip, UINT count) override;
    void ClearFaults() override;
    UINT CallCount(const char* call) const override;
    UINT LiveResources(D3DPOOL pool) const override;
    void SetCooperativeLevel(HRESULT level) override;
    UINT PresentCount() const override { return presents_; }
    // Returns a reference to the stored list, which ClearDraws or further recording can change
    // under the caller.
    const std::vector<DrawRecord>& Draws() const override { return draws_; }
    void ClearDraws() override { draws_.clear(); }
    // Stored as given, with no check on the value.
    void SetDrawRecordLimit(size_t limit) override { drawLimit_ = limit; }

    // Counts the call and answers an injected failure, or D3D_OK.
    HRESULT Call(const char* name);
    void ForgetResource(CResource* resource);

    // Hooks of a rendering device; the core keeps everything in memory.
    virtual void BackendResourceCreated(CResource&) {}
    virtual void BackendResourceDestroyed(CResource&) {}
    // Before the processor reads a surface or volume (a renderer copies its picture back).
    virtual void BackendBeforeCpuRead(CResource&) {}
    // After the processor wrote into a resource.
    virtual void BackendAfterCpuWrite(CResource&) {}
    virtual void BackendDraw(const DrawCall&) {}
    virtual void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    virtual void BackendStretchRect(CSurface& source, const RECT& sourceRect, CSurface& dest, const RECT& destRect,
                                    D3DTEXTUREFILTERTYPE filter);
    virtual void BackendPresent() {}
    virtual void BackendReset() {}

    // State as it stands, for a renderer.
    struct Stream {
        CVertexBuffer* buffer = nullptr;
        UINT offset = 0, stride = 0;
    };
    struct LightSlot {
        D3DLIGHT9 light{};
        bool enabled = false;
    };
    // The current value of each state, read by a renderer at draw time.
    StateValues states;
    // Typed as CResource* because a sampler may hold any of the three texture kinds.
    std::array<CResource*, kSamplerSlots> textures{};
    // One entry per vertex stream, 16 in all; an empty Stream has a null buffer and zero offset
    // and stride.
    std::array<Stream, 16> streams{};
    CIndexBuffer* indices = nullptr;
    DWORD fvf = 0;
    CVertexDeclaration* declaration = nullptr;
    CVertexShader* vertexShader = nullptr;
    CPixelShader* pixelShader = nullptr;
    // One float4 register per entry, the unit in which the constant setters and getters count.
    std::vector<std::array<float, 4>> vsConstants, psConstants;
    std::map<DWORD, D3DMATRIX> transforms;  // absent means identity
    D3DMATERIAL9 material{};
    // Keyed by light index, so any DWORD index can hold a light and an absent key means none was
    // set.
    std::map<DWORD, LightSlot> lights;
    D3DVIEWPORT9 viewport{};
    // Four render-target slots, matching the indices SetRenderTarget takes.
    std::array<CSurface*, 4> renderTargets{};
    CSurface* depthStencil = nullptr;
    D3DCAPS9 caps;
    D3DPRESENT_PARAMETERS parameters;

    // Returns the stored matrix for the state, or identity where the map has none.
    D3DMATRIX Transform(DWORD state) const;

protected:
    void SetInitialState();
    void DropBindings();
    bool CreateImplicitSurfaces();
    void DropImplicitSurfaces();
    // const, so it only checks the draw against the bound state; through vertexCount it also
    // reports how many vertices the draw covers.
    HRESULT ValidateDraw(const DrawCall& call, UINT& vertexCount) const;
    void RecordDraw(const DrawCall& call);
    // Validates the call, records it and hands it to the backend.
    HRESULT Draw(const DrawCall& call);
    // A buffer (or none) with its offset and stride on a stream.
    void BindStream(UINT stream, CVertexBuffer* buffer, UINT offset = 0, UINT stride = 0);
    // Sets a state pointer slot to a new object.
    template <class T>
    void Bind(T*& slot, T* value);
    template <class T, class I>
    HRESULT CreateShader(const char* call, const DWORD* function, DWORD typePrefix, DWORD capsVersion, I** shader);
    template <class T, class I>
    HRESULT SetBound(T*& slot, I* object);
    template <class T, class I>
    HRESULT GetBound(T* slot, I** out);
    // The common end of the Create* calls: it hands the new resource out through out.
    HRESULT Finish(CResource* resource, void** out);

private:
    IDirect3D9* d3d_;
    // The device's own count. It starts at 1, the creator's reference, apart from the counts of
    // its resources.
    std::atomic<ULONG> refs_{1};
    HRESULT cooperativeLevel_ = D3D_OK;
    bool inScene_ = false;
    UINT presents_ = 0;
    // The implicit back buffer and automatic depth surface, made by CreateImplicitSurfaces and
    // dropped by DropImplicitSurfaces.
    CSurface* backBuffer_ = nullptr;
    CSurface* autoDepth_ = nullptr;
    // Every object still alive, which LiveResources counts by pool.
    std::unordered_set<CResource*> live_;
    // An injected failure: skip is how many matching calls go through first, count how many then
    // fail with result.
    struct Fault {
        HRESULT result;
        UINT skip, count;
    };
    // std::less<> makes the comparison transparent, so a name given as const char* can be looked
    // up without building a std::string.
    std::map<std::string, Fault, std::less<>> faults_;
    std::map<std::string, UINT, std::less<>> calls_;
    std::vector<DrawRecord> draws_;
    // 65536 until SetDrawRecordLimit changes it.
    size_t drawLimit_ = 65536;
};

}  // namespace dv::d3d
