/*
 * Implements an in-memory Direct3D 9 device that checks each call, keeps device state in plain
 * fields and records draws, so callers can run without a GPU. CreateNullDevice builds a
 * CDeviceCore, and its Initialise makes the implicit back buffer and optional depth surface, then
 * loads the default state. Each public call takes `mutex` and routes through Call, which counts
 * the call and may return an injected failure; the call then checks its arguments and either
 * updates state or hands work to a Backend* hook. Bound objects are held through Bind, which keeps
 * reference counts balanced. Created resources stay in `live_` until ForgetResource drops them,
 * and Reset and LiveResources read that set.
 */
#include "platform/d3d/core/DeviceCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/shaderasm/ShaderProgram.h"

namespace dv::d3d {

namespace {

// QueryInterface answers with the control interface for this identifier, and DeviceControl asks
// for it by the same value.
inline constexpr IID IID_DvDeviceControl = {
    0x6476636F, 0x6E74, 0x726F, {0x6C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// Render states that hold floats store the float's raw bits in the DWORD, so these are bit
// patterns, not integers to be converted.
constexpr DWORD kFloatOne = 0x3F800000;
constexpr DWORD kFloat64 = 0x42800000;
// Size of the pixel shader constant bank; the vertex bank instead follows
// caps.MaxVertexShaderConst.
constexpr UINT kPixelShaderConstants = 32;

// One render state and its starting value, as listed in kRenderStateDefaults.
struct StateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// The render states a new device starts with (D3DRS_ZENABLE follows the depth buffer).
constexpr StateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, kFloatOne},
    {D3DRS_FOGDENSITY, kFloatOne},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, kFloatOne},
    {D3DRS_POINTSIZE_MIN, kFloatOne},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, kFloatOne},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, kFloat64},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, kFloatOne},
    {D3DRS_MAXTESSELLATIONLEVEL, kFloatOne},
    {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, kFloatOne},
    {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 15},
    {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Vertices, or for indexed draws indices, that a draw of `primitives` uses. For example, 4
// triangles in a strip need 4 + 2 = 6 and in a list 12. An unknown type yields 0, which
// ValidateDraw rejects; so does a point or list count of 0.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

// Any format other than D3DFMT_INDEX32 is read as 16-bit; both draw paths have already limited the
// format to the two index formats.
UINT IndexSize(D3DFORMAT format) { return format == D3DFMT_INDEX32 ? 4 : 2; }

// memcpy reads the index without needing the data to be aligned for uint16_t or uint32_t. `i` is
// widened before multiplying, so large offsets don't wrap in 32 bits.
UINT ReadIndex(const BYTE* data, D3DFORMAT format, UINT i) {
    if (format == D3DFMT_INDEX32) {
        uint32_t v;
        std::memcpy(&v, data + size_t(i) * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, data + size_t(i) * 2, 2);
    return v;
}

// The lowest and highest of `count` indices.
std::pair<UINT, UINT> IndexRange(const BYTE* data, D3DFORMAT format, UINT count) {
    // With count 0 the loop never runs and the result is {UINT max, 0}. ValidateDraw never asks
    // for that, because a vertex count of 0 was already rejected.
    UINT low = ~UINT(0), high = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT index = ReadIndex(data, format, i);
        low = std::min(low, index);
        high = std::max(high, index);
    }
    return {low, high};
}

// Replaces a requested level count of 0 with the full chain FullMipLevels gives for the extent,
// and fails when more levels are asked for than that chain holds. `levels` is written back, so the
// caller creates the resolved count.
bool ValidLevels(UINT& levels, UINT w, UINT h, UINT d = 1) {
    UINT most = FullMipLevels(w, h, d);
    if (levels == 0) levels = most;
    return levels <= most;
}

// A format GetFormatInfo marks as supported and not depth. It keeps depth formats out of volume
// and cube textures, render targets and plain surfaces.
bool ColourFormat(D3DFORMAT format) {
    FormatInfo f = GetFormatInfo(format);
    return f.supported && !f.depth;
}

bool DepthFormat(D3DFORMAT format) { return GetFormatInfo(format).depth; }

// 1.x shaders give no instruction lengths: parameters carry bit 31, and def holds four raw values.
bool ScanShader(const DWORD* f, DWORD typePrefix, DWORD capsVersion, std::vector<DWORD>& tokens) {
    // The stream's length is known only from its end token: decoding stops there,
    // or fails on anything malformed or outside the stream's shader version.
    constexpr size_t kMaxTokens = 1 << 20;
    // The version token's upper 16 bits name the shader type, and the Create*Shader calls pass
    // 0xFFFE for vertex and 0xFFFF for pixel. A pixel stream given to the vertex path fails here.
    if (!f || (f[0] >> 16) != typePrefix) return false;
    // The caps version must carry the same type prefix, and the stream's version in the low 16
    // bits may not exceed it; for example, a stream at 0x0300 against caps at 0x0200 is refused.
    if ((capsVersion >> 16) != typePrefix || (f[0] & 0xFFFF) > (capsVersion & 0xFFFF)) return false;
    shaderasm::Program program;
    if (FAILED(shaderasm::DecodeShader(f, kMaxTokens, program))) return false;
    // Only the tokens the decoder consumed are copied, so the shader owns its tokens and the
    // caller's array is not kept.
    tokens.assign(f, f + program.tokenCount);
    return true;
}

// The value Transform reports for any matrix that was never set.
D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

// Accepts view, projection, the eight texture matrices, and world matrices 256 to 511, the
// D3DTS_WORLDMATRIX range that begins with D3DTS_WORLD.
bool ValidTransform(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= 256 && state < 512);
}

// Clears the device pointer on a resource still alive when the device is destroyed, and on each
// surface or volume of a texture, so none of them keeps referring to the freed device.
void Orphan(CResource* r) {
    r->device = nullptr;
    if (r->type == D3DRTYPE_TEXTURE)
        for (auto& s : static_cast<CTexture*>(r)->levels) s->device = nullptr;
    else if (r->type == D3DRTYPE_CUBETEXTURE)
        for (auto& s : static_cast<CCubeTexture*>(r)->surfaces) s->device = nullptr;
    else if (r->type == D3DRTYPE_VOLUMETEXTURE)
        for (auto& v : static_cast<CVolumeTexture*>(r)->levels) v->device = nullptr;
}

}  // namespace

// Maps a sampler number to an index into `textures` and the sampler-state arrays. Samplers 0-15
// map to themselves, the displacement-map sampler to 16, and the four vertex-texture samplers to
// 17-20; D3DVERTEXTEXTURESAMPLER2, for example, gives 19. Any other number gives -1, which each
// caller turns into D3DERR_INVALIDCALL.
int SamplerSlot(DWORD sampler) {
    if (sampler < 16) return int(sampler);
    if (sampler == D3DDMAPSAMPLER) return 16;
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return int(17 + sampler - D3DVERTEXTEXTURESAMPLER0);
    return -1;
}

// QueryInterface adds no reference for this interface, so the pointer comes back uncounted. The
// caller must not Release it, and it stays valid only as long as the device lives.
IDeviceControl* DeviceControl(IDirect3DDevice9* device) {
    void* control = nullptr;
    if (!device || device->QueryInterface(IID_DvDeviceControl, &control) != S_OK) return nullptr;
    return static_cast<IDeviceControl*>(control);
}

// Builds a device with no IDirect3D9 parent, so GetDirect3D on it fails. A non-null `caps`
// replaces the adapter caps. If Initialise rejects the parameters, the half-built device is
// released and `*device` is left untouched.
HRESULT CreateNullDevice(const D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device, const D3DCAPS9* caps) {
    if (!device) return D3DERR_INVALIDCALL;
    auto* d = new CDeviceCore(nullptr, caps ? *caps : AdapterCaps(), parameters);
    if (!d->Initialise()) {
        d->Release();
        return D3DERR_INVALIDCALL;
    }
    *device = d;
    return D3D_OK;
}

// ---- Life ----

CDeviceCore::CDeviceCore(IDirect3D9* d3d, const D3DCAPS9& c, const D3DPRESENT_PARAMETERS& p)
    : caps(c), parameters(p), d3d_(d3d) {
    // The device holds a reference on its parent for its whole life and releases it in the
    // destructor.
    if (d3d_) d3d_->AddRef();
}

CDeviceCore::~CDeviceCore() {
    // Bindings are dropped first. That gives back the reference each bound implicit surface
    // carries, so DropImplicitSurfaces sees refs of 0 and deletes them unless an outside holder
    // remains.
    std::lock_guard lock(mutex);
    DropBindings();
    DropImplicitSurfaces();
    // Resources a caller still holds outlive the device; Orphan detaches them instead of deleting
    // them.
    for (CResource* r : live_) Orphan(r);
    live_.clear();
    if (d3d_) d3d_->Release();
}

// Must run once after construction. On false the parameters were rejected, and the device should
// be released.
bool CDeviceCore::Initialise() {
    std::lock_guard lock(mutex);
    if (!CreateImplicitSurfaces()) return false;
    SetInitialState();
    return true;
}

// Fills zero fields with defaults (X8R8G8B8, 1024 x 768, one buffer) and writes them back into
// `parameters`, so Reset can return the resolved values. Only four back-buffer formats are
// accepted, with at most 3 buffers and sizes within the texture caps; on failure the defaults
// already written stay in `parameters`.
bool CDeviceCore::CreateImplicitSurfaces() {
    D3DPRESENT_PARAMETERS& p = parameters;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p.BackBufferWidth == 0) p.BackBufferWidth = 1024;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = 768;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    D3DFORMAT f = p.BackBufferFormat;
    if (f != D3DFMT_X8R8G8B8 && f != D3DFMT_A8R8G8B8 && f != D3DFMT_R5G6B5 && f != D3DFMT_X1R5G5B5) return false;
    if (p.BackBufferCount > 3 || p.BackBufferWidth > caps.MaxTextureWidth || p.BackBufferHeight > caps.MaxTextureHeight)
        return false;
    // A depth buffer is checked and created only when asked for, and its format must be one
    // GetFormatInfo marks as depth.
    if (p.EnableAutoDepthStencil && !DepthFormat(p.AutoDepthStencilFormat)) return false;

    // One back buffer surface is made whatever BackBufferCount says, and GetBackBuffer hands out
    // this one surface for every valid index.
    backBuffer_ = new CSurface(this, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, f, p.BackBufferWidth, p.BackBufferHeight,
                               (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    // deviceOwned with refs 0 means the device keeps the surface alive without counting itself.
    // Outside AddRefs and bindings raise refs, and DropImplicitSurfaces decides from refs whether
    // to delete it.
    backBuffer_->deviceOwned = true;
    backBuffer_->refs = 0;
    BackendResourceCreated(*backBuffer_);
    if (p.EnableAutoDepthStencil) {
        autoDepth_ =
            new CSurface(this, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, p.AutoDepthStencilFormat, p.BackBufferWidth,
                         p.BackBufferHeight, p.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE);
        autoDepth_->deviceOwned = true;
        autoDepth_->refs = 0;
        BackendResourceCreated(*autoDepth_);
    }
    return true;
}

// Detaches the back buffer and depth surface from the backend. A surface no one references is
// deleted. One still referenced passes to its holders: it is no longer device-owned and has no
// device. Both pointers end null either way.
void CDeviceCore::DropImplicitSurfaces() {
    for (CSurface** s : {&backBuffer_, &autoDepth_}) {
        if (!*s) continue;
        BackendResourceDestroyed(**s);
        if ((*s)->refs == 0) {
            delete *s;
        } else {
            (*s)->deviceOwned = false;
            (*s)->device = nullptr;
        }
        *s = nullptr;
    }
}

// Points a binding slot at `value` and counts the reference the slot holds. Binding the object
// already there returns early, so its count is not touched. The slot is changed before the old
// object is released, so that release never sees the slot still holding it.
template <class T>
void CDeviceCore::Bind(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRefImpl();
    T* old = slot;
    slot = value;
    if (old) old->ReleaseImpl();
}

void CDeviceCore::DropBindings() {
    // Each typed null picks the Bind instance that matches the slot's pointer type.
    for (auto& t : textures) Bind(t, static_cast<CResource*>(nullptr));
    // Streams go through BindStream, so each offset and stride returns to BindStream's defaults
    // along with the buffer.
    for (UINT s = 0; s < streams.size(); ++s) BindStream(s, nullptr);
    Bind(indices, static_cast<CIndexBuffer*>(nullptr));
    Bind(declaration, static_cast<CVertexDeclaration*>(nullptr));
    Bind(vertexShader, static_cast<CVertexShader*>(nullptr));
    Bind(pixelShader, static_cast<CPixelShader*>(nullptr));
    for (auto& rt : renderTargets) Bind(rt, static_cast<CSurface*>(nullptr));
    Bind(depthStencil, static_cast<CSurface*>(nullptr));
}

// Restores every piece of state to its starting value. It drops bindings, loads render, sampler
// and stage states, and clears transforms, material, lights and constants. It then binds the
// implicit surfaces, sets the viewport to the whole back buffer and closes any open scene.
// Initialise and Reset both end here.
void CDeviceCore::SetInitialState() {
    DropBindings();
    // StateValues{} zeroes every state first, so any state missing from the table starts at 0.
    states = StateValues{};
    for (const auto& d : kRenderStateDefaults) states.renderStates[d.state] = d.value;
    for (DWORD w = D3DRS_WRAP0; w <= D3DRS_WRAP7; ++w) states.renderStates[w] = 0;
    for (DWORD w = D3DRS_WRAP8; w <= D3DRS_WRAP15; ++w) states.renderStates[w] = 0;
    // Depth testing starts on only when a depth buffer was created, matching the depth surface
    // bound further down.
    states.renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (auto& s : states.samplerStates) {
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
        s[D3DSAMP_DMAPOFFSET] = 256;
    }
    // Stage 0 modulates the texture by the current colour and passes texture alpha through. All
    // later stages start disabled, and each stage reads the texture coordinate set with its own
    // number.
    for (DWORD i = 0; i < kStages; ++i) {
        auto& s = states.stageStates[i];
        s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_COLORARG0] = s[D3DTSS_ALPHAARG0] = s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = i;
    }
    transforms.clear();
    material = {};
    lights.clear();
    fvf = 0;
    // At least one vertex constant is kept even if the caps report 0, so the bank is never empty.
    vsConstants.assign(std::max<DWORD>(caps.MaxVertexShaderConst, 1), {0, 0, 0, 0});
    psConstants.assign(kPixelShaderConstants, {0, 0, 0, 0});
    // The back buffer, and the depth surface when there is one, are bound again after
    // DropBindings, which raises each one's refs to 1 while bound.
    Bind(renderTargets[0], backBuffer_);
    Bind(depthStencil, autoDepth_);
    // The viewport covers the whole back buffer with a depth range of 0 to 1.
    viewport = {0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.f, 1.f};
    inScene_ = false;
}

// The control interface is handed out without AddRef, unlike IUnknown and the device interface, so
// no Release may be made for it.
HRESULT CDeviceCore::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_DvDeviceControl) {
        *object = static_cast<IDeviceControl*>(this);
        return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        *object = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDeviceCore::AddRef() { return ++refs_; }

// The last Release deletes the device; the destructor then takes the lock and orphans any
// surviving resources.
ULONG CDeviceCore::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Removes a resource from `live_`, so Reset and LiveResources stop counting it, and tells the
// backend it is gone.
void CDeviceCore::ForgetResource(CResource* resource) {
    std::lock_guard lock(mutex);
    live_.erase(resource);
    BackendResourceDestroyed(*resource);
}

// Common tail of every Create* call. It registers the new resource in `live_` and with the
// backend, then writes its interface pointer. Callers hold the lock and have finished validation,
// so this step always returns D3D_OK.
HRESULT CDeviceCore::Finish(CResource* resource, void** out) {
    live_.insert(resource);
    BackendResourceCreated(*resource);
    *out = resource->Interface();
    return D3D_OK;
}

// ---- Control ----

HRESULT CDeviceCore::Call(const char* name) {
    // Counts every call by name, then applies any injected fault. Callers already hold `mutex`, so
    // this second lock relies on the mutex being re-entrant.
    std::lock_guard lock(mutex);
    auto count = calls_.find(std::string_view(name));
    // The first call under a name adds its counter. Lookup by string_view finds names already seen
    // without building a string.
    if (count == calls_.end()) count = calls_.emplace(name, 0).first;
    ++count->second;
    auto it = faults_.find(std::string_view(name));
    if (it == faults_.end()) return D3D_OK;
    Fault& f = it->second;
    // A fault first lets `skip` calls succeed, then fails `count` calls and removes itself. For
    // example, skip 2 and count 1 pass the first two calls and fail only the third.
    if (f.skip > 0) {
        --f.skip;
        return D3D_OK;
    }
    HRESULT result = f.result;
    if (--f.count == 0) faults_.erase(it);
    return result;
}

void CDeviceCore::SetCaps(const D3DCAPS9& c) {
    std::lock_guard lock(mutex);
    caps = c;
    // Resizing keeps existing vertex constants and zero-fills any new ones; the pixel bank is
    // untouched.
    vsConstants.resize(std::max<DWORD>(caps.MaxVertexShaderConst, 1), {0, 0, 0, 0});
}

// A count of 0 removes any fault on that call; otherwise it replaces any fault already set for the
// same name.
void CDeviceCore::InjectFault(const char* call, HRESULT result, UINT skip, UINT count) {
    std::lock_guard lock(mutex);
    if (count == 0)
        faults_.erase(std::string(call));
    else
        faults_[call] = {result, skip, count};
}

void CDeviceCore::ClearFaults() {
    std::lock_guard lock(mutex);
    faults_.clear();
}

// A name never passed to Call reads 0.
UINT CDeviceCore::CallCount(const char* call) const {
    std::lock_guard lock(mutex);
    auto it = calls_.find(std::string_view(call));
    return it == calls_.end() ? 0 : it->second;
}

// Counts tracked resources in one pool, taking only types up to D3DRTYPE_INDEXBUFFER, the same
// test Reset uses.
UINT CDeviceCore::LiveResources(D3DPOOL pool) const {
    std::lock_guard lock(mutex);
    return UINT(std::count_if(live_.begin(), live_.end(), [pool](const CResource* r) {
        return r->pool == pool && r->type <= D3DRTYPE_INDEXBUFFER;
    }));
}

// Sets the value TestCooperativeLevel reports. Any value other than D3D_OK makes Present return
// D3DERR_DEVICELOST, and D3DERR_DEVICELOST also makes Reset fail.
void CDeviceCore::SetCooperativeLevel(HRESULT level) {
    std::lock_guard lock(mutex);
    cooperativeLevel_ = level;
}

// ---- Device ----

HRESULT CDeviceCore::TestCooperativeLevel() {
    std::lock_guard lock(mutex);
    // An injected fault takes priority over the stored level.
    if (HRESULT hr = Call("TestCooperativeLevel"); FAILED(hr)) return hr;
    return cooperativeLevel_;
}

// A fixed 256 MiB, however much has been allocated.
UINT CDeviceCore::GetAvailableTextureMem() { return 256u << 20; }

HRESULT CDeviceCore::EvictManagedResources() { return Call("EvictManagedResources"); }

HRESULT CDeviceCore::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d || !d3d_) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT CDeviceCore::GetDeviceCaps(D3DCAPS9* out) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("GetDeviceCaps"); FAILED(hr)) return hr;
    if (!out) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT CDeviceCore::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
    *mode = {parameters.BackBufferWidth, parameters.BackBufferHeight, 60, parameters.BackBufferFormat};
    return D3D_OK;
}

// Resets only when nothing outside holds default-pool resources or the implicit surfaces.
// Otherwise state is still reset, but the call fails and leaves the device needing another Reset.
HRESULT CDeviceCore::Reset(D3DPRESENT_PARAMETERS* p) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("Reset"); FAILED(hr)) return hr;
    if (!p) return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // Bindings go first so that references held only by the device's own slots don't count as
    // held.
    inScene_ = false;
    DropBindings();
    // Every default-pool resource must be gone, and the device's own surfaces let go.
    bool held = std::any_of(live_.begin(), live_.end(), [](const CResource* r) {
        return r->pool == D3DPOOL_DEFAULT && r->type <= D3DRTYPE_INDEXBUFFER;
    });
    // Outside references on the back buffer or depth surface also block the reset, since
    // DropImplicitSurfaces would otherwise hand those surfaces over to their holders.
    held = held || (backBuffer_ && backBuffer_->refs > 0) || (autoDepth_ && autoDepth_->refs > 0);
    D3DPRESENT_PARAMETERS previous = parameters;
    if (!held) {
        DropImplicitSurfaces();
        parameters = *p;
        // If the new parameters are rejected, the old surfaces are rebuilt from the saved
        // parameters and the call fails as if something were held.
        if (!CreateImplicitSurfaces()) {
            DropImplicitSurfaces();
            parameters = previous;
            CreateImplicitSurfaces();
            held = true;
        }
    }
    // Runs on every path, so even a refused Reset leaves default state with the implicit surfaces
    // bound again.
    SetInitialState();
    if (held) {
        cooperativeLevel_ = D3DERR_DEVICENOTRESET;
        return D3DERR_INVALIDCALL;
    }
    *p = parameters;
    BackendReset();
    cooperativeLevel_ = D3D_OK;
    return D3D_OK;
}

HRESULT CDeviceCore::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("Present"); FAILED(hr)) return hr;
    // Presenting between BeginScene and EndScene is refused, as is presenting while the
    // cooperative level is anything but D3D_OK.
    if (inScene_) return D3DERR_INVALIDCALL;
    if (cooperativeLevel_ != D3D_OK) return D3DERR_DEVICELOST;
    // presents_ numbers the frames, and RecordDraw stamps each draw with it.
    ++presents_;
    BackendPresent();
    return D3D_OK;
}

HRESULT CDeviceCore::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("GetBackBuffer"); FAILED(hr)) return hr;
    // Every index below BackBufferCount returns the same single surface, and the buffer type
    // argument is ignored.
    if (!surface || swapChain != 0 || index >= parameters.BackBufferCount || !backBuffer_) return D3DERR_INVALIDCALL;
    backBuffer_->AddRefImpl();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT CDeviceCore::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateTexture"); FAILED(hr)) return hr;
    // Shared handles are refused outright, and ValidLevels may rewrite `levels` from 0 to the full
    // chain.
    if (!texture || sharedHandle || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight || !ValidLevels(levels, width, height))
        return D3DERR_INVALIDCALL;
    FormatInfo f = GetFormatInfo(format);
    // A depth format is allowed in a texture only with D3DUSAGE_DEPTHSTENCIL.
    if (!f.supported || (f.depth && !(usage & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
    // Block-compressed formats need both sides to be multiples of 4; 64 x 30, for example, fails.
    if (f.blockSize > 1 && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    // Render target and depth usage need the default pool, and dynamic usage can't be in the
    // managed pool.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    return Finish(new CTexture(this, width, height, levels, usage, format, pool), reinterpret_cast<void**>(texture));
}

HRESULT CDeviceCore::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                         HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateVolumeTexture"); FAILED(hr)) return hr;
    // Every axis is bounded by MaxVolumeExtent, and volume textures take no render target or depth
    // usage.
    UINT extent = caps.MaxVolumeExtent;
    if (!texture || sharedHandle || width == 0 || height == 0 || depth == 0 || width > extent || height > extent ||
        depth > extent || !ValidLevels(levels, width, height, depth) || !ColourFormat(format) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    // For compressed formats only width and height must be multiples of 4; depth is not checked.
    if (IsCompressed(format) && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    return Finish(new CVolumeTexture(this, width, height, depth, levels, usage, format, pool),
                  reinterpret_cast<void**>(texture));
}

HRESULT CDeviceCore::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateCubeTexture"); FAILED(hr)) return hr;
    // A cube's edge is bounded by MaxTextureWidth alone, and a cube may be a render target only in
    // the default pool.
    if (!texture || sharedHandle || edge == 0 || edge > caps.MaxTextureWidth || !ValidLevels(levels, edge, edge) ||
        !ColourFormat(format) || (usage & D3DUSAGE_DEPTHSTENCIL) ||
        ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    if (IsCompressed(format) && edge % 4) return D3DERR_INVALIDCALL;
    return Finish(new CCubeTexture(this, edge, levels, usage, format, pool), reinterpret_cast<void**>(texture));
}

HRESULT CDeviceCore::CreateVertexBuffer(UINT length, DWORD usage, DWORD format, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateVertexBuffer"); FAILED(hr)) return hr;
    // Scratch buffers are refused, and the vertex buffer's format argument is stored without any
    // check.
    if (!buffer || sharedHandle || length == 0 || pool == D3DPOOL_SCRATCH ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return Finish(new CVertexBuffer(this, length, usage, format, pool), reinterpret_cast<void**>(buffer));
}

HRESULT CDeviceCore::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateIndexBuffer"); FAILED(hr)) return hr;
    if (!buffer || sharedHandle || length == 0 || pool == D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return Finish(new CIndexBuffer(this, length, usage, format, pool), reinterpret_cast<void**>(buffer));
}

HRESULT CDeviceCore::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                        DWORD, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateRenderTarget"); FAILED(hr)) return hr;
    if (!surface || sharedHandle || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight || !ColourFormat(format) || IsCompressed(format))
        return D3DERR_INVALIDCALL;
    // Argument errors are checked before multisampling, so a bad size with multisampling gives
    // INVALIDCALL rather than NOTAVAILABLE.
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    return Finish(new CSurface(this, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, format, width, height, lockable != 0),
                  reinterpret_cast<void**>(surface));
}

HRESULT CDeviceCore::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateDepthStencilSurface"); FAILED(hr)) return hr;
    if (!surface || sharedHandle || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight || !DepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    return Finish(new CSurface(this, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, format, width, height,
                               format == D3DFMT_D16_LOCKABLE),
                  reinterpret_cast<void**>(surface));
}

HRESULT CDeviceCore::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                 IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateOffscreenPlainSurface"); FAILED(hr)) return hr;
    if (!surface || sharedHandle || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight || !ColourFormat(format) || pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (IsCompressed(format) && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    // Offscreen plain surfaces are always lockable and carry no usage bits.
    return Finish(new CSurface(this, pool, 0, format, width, height, true), reinterpret_cast<void**>(surface));
}

HRESULT CDeviceCore::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                 const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("StretchRect"); FAILED(hr)) return hr;
    CSurface* s = CoreAs<CSurface>(source);
    CSurface* d = CoreAs<CSurface>(dest);
    // Copying a surface onto itself is refused, as is any surface whose device is another device
    // or null.
    if (!s || !d || s == d || s->device != this || d->device != this) return D3DERR_INVALIDCALL;
    if (s->pool != D3DPOOL_DEFAULT || d->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // The destination is a render target or a plain surface, never a level of an ordinary texture.
    if (d->container && !(d->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // Both surfaces must hold uncompressed colour and be unlocked.
    if (!ColourFormat(s->pixels.format) || !ColourFormat(d->pixels.format) || IsCompressed(s->pixels.format) ||
        IsCompressed(d->pixels.format) || s->lock.locked || d->lock.locked)
        return D3DERR_INVALIDCALL;
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    // A null rectangle means the whole surface. Each rectangle must be non-empty and lie fully
    // inside its surface; {0,0,65,10} on a 64-wide surface, for example, fails.
    RECT sr = sourceRect ? *sourceRect : s->pixels.Whole();
    RECT dr = destRect ? *destRect : d->pixels.Whole();
    auto inside = [](const RECT& r, const CPixels& p) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(p.width) &&
               r.bottom <= LONG(p.height);
    };
    if (!inside(sr, s->pixels) || !inside(dr, d->pixels)) return D3DERR_INVALIDCALL;
    BackendStretchRect(*s, sr, *d, dr, filter);
    return D3D_OK;
}

void CDeviceCore::BackendStretchRect(CSurface& source, const RECT& sr, CSurface& dest, const RECT& dr,
                                     D3DTEXTUREFILTERTYPE filter) {
    // Source pixels are read as 32-bit values into a buffer the size of the source rectangle. They
    // are resampled to the destination size, linearly only for D3DTEXF_LINEAR, then written into
    // the destination rectangle.
    UINT sw = UINT(sr.right - sr.left), sh = UINT(sr.bottom - sr.top);
    std::vector<uint32_t> src(size_t(sw) * sh);
    source.pixels.Read(sr, 0, src.data());
    std::vector<uint32_t> dst =
        Resample(src, sw, sh, UINT(dr.right - dr.left), UINT(dr.bottom - dr.top), filter == D3DTEXF_LINEAR);
    dest.pixels.Write(dr, 0, dst.data());
}

HRESULT CDeviceCore::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("SetRenderTarget"); FAILED(hr)) return hr;
    // Only as many targets as the caps allow, and no more than 4, can be set, and target 0 can't
    // be cleared.
    if (index >= std::min<DWORD>(caps.NumSimultaneousRTs, 4) || (index == 0 && !target)) return D3DERR_INVALIDCALL;
    CSurface* s = target ? CoreAs<CSurface>(target) : nullptr;
    if (target && (!s || s->device != this || !(s->usage & D3DUSAGE_RENDERTARGET))) return D3DERR_INVALIDCALL;
    Bind(renderTargets[index], s);
    // Setting target 0 resets the viewport to cover the new target, which SetViewport later checks
    // against.
    if (index == 0) viewport = {0, 0, s->pixels.width, s->pixels.height, 0.f, 1.f};
    return D3D_OK;
}

HRESULT CDeviceCore::GetRenderTarget(DWORD index, IDirect3DSurface9** target) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("GetRenderTarget"); FAILED(hr)) return hr;
    if (!target || index >= renderTargets.size()) return D3DERR_INVALIDCALL;
    // An empty slot gives NOTFOUND rather than success with a null pointer.
    if (!renderTargets[index]) return D3DERR_NOTFOUND;
    renderTargets[index]->AddRefImpl();
    *target = renderTargets[index];
    return D3D_OK;
}

HRESULT CDeviceCore::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    std::lock_guard lock(mutex);
    // Null unbinds the depth surface, after which depth and stencil clears fail.
    CSurface* s = surface ? CoreAs<CSurface>(surface) : nullptr;
    if (surface && (!s || s->device != this || !(s->usage & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
    Bind(depthStencil, s);
    return D3D_OK;
}

HRESULT CDeviceCore::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    std::lock_guard lock(mutex);
    if (!surface) return D3DERR_INVALIDCALL;
    if (!depthStencil) return D3DERR_NOTFOUND;
    depthStencil->AddRefImpl();
    *surface = depthStencil;
    return D3D_OK;
}

HRESULT CDeviceCore::BeginScene() {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("BeginScene"); FAILED(hr)) return hr;
    // Scenes don't nest, so a second BeginScene fails until EndScene.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT CDeviceCore::EndScene() {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("EndScene"); FAILED(hr)) return hr;
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT CDeviceCore::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("Clear"); FAILED(hr)) return hr;
    // Rectangles are required when count is non-zero, and at least one of target, depth or stencil
    // must be asked for.
    if ((count > 0 && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) return D3DERR_INVALIDCALL;
    // Stencil clears need a depth format that has stencil bits.
    if ((flags & D3DCLEAR_STENCIL) && !GetFormatInfo(depthStencil->pixels.format).stencil) return D3DERR_INVALIDCALL;
    // Depth values outside 0 to 1 are refused.
    if (z < 0.f || z > 1.f) return D3DERR_INVALIDCALL;
    BackendClear(count, rects, flags, color, z, stencil);
    return D3D_OK;
}

// Writes the clear straight into the bound surfaces' pixels; a count of zero clears the whole
// viewport.
void CDeviceCore::BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::vector<RECT> areas;
    RECT vp = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
               LONG(viewport.Y + viewport.Height)};
    if (count == 0) areas.push_back(vp);
    for (DWORD i = 0; i < count; ++i) {
        // Each rectangle is clipped to the viewport and dropped if empty; {-10,-10,20,20} in a 640
        // x 480 viewport at 0,0, for example, becomes {0,0,20,20}.
        RECT r = {std::max(rects[i].x1, vp.left), std::max(rects[i].y1, vp.top), std::min(rects[i].x2, vp.right),
                  std::min(rects[i].y2, vp.bottom)};
        if (r.left < r.right && r.top < r.bottom) areas.push_back(r);
    }
    for (const RECT& r : areas) {
        size_t n = size_t(r.right - r.left) * (r.bottom - r.top);
        // Only render target 0 is filled with the colour.
        if ((flags & D3DCLEAR_TARGET) && renderTargets[0]) {
            std::vector<uint32_t> fill(n, color);
            renderTargets[0]->pixels.Write(r, 0, fill.data());
        }
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depthStencil) {
            CPixels& p = depthStencil->pixels;
            UINT bpp = GetFormatInfo(p.format).bytesPerBlock;
            // The loops also stop at the depth surface's own size, which may be smaller than the
            // viewport.
            for (LONG y = r.top; y < r.bottom && y < LONG(p.height); ++y)
                for (LONG x = r.left; x < r.right && x < LONG(p.width); ++x) {
                    BYTE* px = p.bytes.data() + size_t(y) * p.rowPitch + size_t(x) * bpp;
                    if (bpp == 2) {
                        // For 16-bit depth, z is scaled to 0-65535 and rounded, so 0.5 gives
                        // 32768; a stencil-only clear leaves the value untouched.
                        uint16_t v = uint16_t(std::lround(z * 65535.f));
                        if (flags & D3DCLEAR_ZBUFFER) std::memcpy(px, &v, 2);
                    } else {
                        uint32_t v;
                        std::memcpy(&v, px, 4);
                        // D3DFMT_D32 puts all 32 bits into depth. Other 32-bit formats keep depth
                        // in the upper 24 bits as z * 16777215 shifted left by 8, and stencil in
                        // the low byte. That byte is kept unless a stencil clear also runs.
                        if (flags & D3DCLEAR_ZBUFFER)
                            v = p.format == D3DFMT_D32 ? uint32_t(double(z) * 0xFFFFFFFFu)
                                                       : (v & 0xFF) | (uint32_t(std::lround(z * 16777215.f)) << 8);
                        if (flags & D3DCLEAR_STENCIL) v = (v & ~0xFFu) | (stencil & 0xFF);
                        std::memcpy(px, &v, 4);
                    }
                }
        }
    }
}

HRESULT CDeviceCore::SetViewport(const D3DVIEWPORT9* vp) {
    std::lock_guard lock(mutex);
    if (!vp || !renderTargets[0]) return D3DERR_INVALIDCALL;
    const CPixels& rt = renderTargets[0]->pixels;
    // The bounds are summed in 64 bits, so a huge X plus Width can't wrap past the check. The
    // depth range must stay within 0 to 1, with MinZ no greater than MaxZ.
    if (uint64_t(vp->X) + vp->Width > rt.width || uint64_t(vp->Y) + vp->Height > rt.height || vp->MinZ < 0.f ||
        vp->MaxZ > 1.f || vp->MinZ > vp->MaxZ)
        return D3DERR_INVALIDCALL;
    viewport = *vp;
    return D3D_OK;
}

HRESULT CDeviceCore::GetViewport(D3DVIEWPORT9* vp) {
    std::lock_guard lock(mutex);
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport;
    return D3D_OK;
}

// An unset matrix reads as identity, so the map gets no entry until a matrix is set or multiplied.
D3DMATRIX CDeviceCore::Transform(DWORD state) const {
    auto it = transforms.find(state);
    return it == transforms.end() ? IdentityMatrix() : it->second;
}

HRESULT CDeviceCore::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    std::lock_guard lock(mutex);
    if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
    transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT CDeviceCore::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    std::lock_guard lock(mutex);
    if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
    *matrix = Transform(state);
    return D3D_OK;
}

HRESULT CDeviceCore::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    std::lock_guard lock(mutex);
    if (!matrix || !ValidTransform(state)) return D3DERR_INVALIDCALL;
    // Computes out = matrix * current, with the new matrix on the left; with a stored T and a
    // passed S, for example, the result is S * T.
    D3DMATRIX current = Transform(state), out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) out.m[i][j] += matrix->m[i][k] * current.m[k][j];
    transforms[state] = out;
    return D3D_OK;
}

HRESULT CDeviceCore::SetMaterial(const D3DMATERIAL9* m) {
    std::lock_guard lock(mutex);
    if (!m) return D3DERR_INVALIDCALL;
    material = *m;
    return D3D_OK;
}

HRESULT CDeviceCore::GetMaterial(D3DMATERIAL9* m) {
    std::lock_guard lock(mutex);
    if (!m) return D3DERR_INVALIDCALL;
    *m = material;
    return D3D_OK;
}

HRESULT CDeviceCore::SetLight(DWORD index, const D3DLIGHT9* light) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("SetLight"); FAILED(hr)) return hr;
    // Light types outside point to directional, and negative ranges, are refused. Setting a light
    // leaves its enabled flag as it was.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || light->Range < 0.f)
        return D3DERR_INVALIDCALL;
    // Light indices are unbounded, and the map grows by one entry for each new index.
    lights[index].light = *light;
    return D3D_OK;
}

HRESULT CDeviceCore::GetLight(DWORD index, D3DLIGHT9* light) {
    std::lock_guard lock(mutex);
    auto it = lights.find(index);
    // A light that was never set or enabled gives INVALIDCALL.
    if (!light || it == lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT CDeviceCore::LightEnable(DWORD index, BOOL enable) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("LightEnable"); FAILED(hr)) return hr;
    auto it = lights.find(index);
    if (it == lights.end()) {
        // Enabling a light never set gives the default white directional light along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.f, 1.f, 1.f, 0.f};
        slot.light.Direction = {0.f, 0.f, 1.f};
        it = lights.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT CDeviceCore::GetLightEnable(DWORD index, BOOL* enable) {
    std::lock_guard lock(mutex);
    auto it = lights.find(index);
    if (!enable || it == lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CDeviceCore::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard lock(mutex);
    // State 0 and anything past the array are refused, and the values themselves are not checked.
    if (state == 0 || state >= states.renderStates.size()) return D3DERR_INVALIDCALL;
    states.renderStates[state] = value;
    return D3D_OK;
}

HRESULT CDeviceCore::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard lock(mutex);
    if (!value || state == 0 || state >= states.renderStates.size()) return D3DERR_INVALIDCALL;
    *value = states.renderStates[state];
    return D3D_OK;
}

HRESULT CDeviceCore::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    std::lock_guard lock(mutex);
    int slot = SamplerSlot(stage);
    if (!texture || slot < 0) return D3DERR_INVALIDCALL;
    // The slot holds the core object, and the interface pointer handed out gets its own reference.
    CResource* t = textures[slot];
    *texture = t ? static_cast<IDirect3DBaseTexture9*>(t->Interface()) : nullptr;
    if (t) t->AddRefImpl();
    return D3D_OK;
}

HRESULT CDeviceCore::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("SetTexture"); FAILED(hr)) return hr;
    int slot = SamplerSlot(stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    CResource* t = texture ? CoreOf(texture) : nullptr;
    if (texture) {
        if (!t || t->device != this ||
            (t->type != D3DRTYPE_TEXTURE && t->type != D3DRTYPE_CUBETEXTURE && t->type != D3DRTYPE_VOLUMETEXTURE))
            return D3DERR_INVALIDCALL;
        // Only textures outside the system-memory and scratch pools may be bound for sampling.
        if (t->pool == D3DPOOL_SYSTEMMEM || t->pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    }
    Bind(textures[slot], t);
    return D3D_OK;
}

HRESULT CDeviceCore::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    std::lock_guard lock(mutex);
    // Type 0 is not a valid stage state, and the stage must be below kStages.
    if (!value || stage >= kStages || type == 0 || type >= states.stageStates[0].size()) return D3DERR_INVALIDCALL;
    *value = states.stageStates[stage][type];
    return D3D_OK;
}

HRESULT CDeviceCore::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    std::lock_guard lock(mutex);
    if (stage >= kStages || type == 0 || type >= states.stageStates[0].size()) return D3DERR_INVALIDCALL;
    states.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT CDeviceCore::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    std::lock_guard lock(mutex);
    int slot = SamplerSlot(sampler);
    if (!value || slot < 0 || type == 0 || type >= states.samplerStates[0].size()) return D3DERR_INVALIDCALL;
    *value = states.samplerStates[slot][type];
    return D3D_OK;
}

HRESULT CDeviceCore::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    std::lock_guard lock(mutex);
    int slot = SamplerSlot(sampler);
    if (slot < 0 || type == 0 || type >= states.samplerStates[0].size()) return D3DERR_INVALIDCALL;
    states.samplerStates[slot][type] = value;
    return D3D_OK;
}

// ---- Drawing ----

HRESULT CDeviceCore::ValidateDraw(const DrawCall& c, UINT& vertexCount) const {
    // Checks a draw before anything is recorded or drawn, and returns through `vertexCount` how
    // many vertices or indices it uses. A scene must be open, and a vertex format must be set by
    // FVF, declaration or shader.
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (fvf == 0 && !declaration && !vertexShader) return D3DERR_INVALIDCALL;
    vertexCount = VertexCountOf(c.type, c.primitiveCount);
    if (vertexCount == 0) return D3DERR_INVALIDCALL;
    bool user = c.kind == DrawCallKind::PrimitiveUP || c.kind == DrawCallKind::IndexedPrimitiveUP;
    bool indexed = c.kind == DrawCallKind::IndexedPrimitive || c.kind == DrawCallKind::IndexedPrimitiveUP;
    if (user && (!c.userVertices || c.userStride == 0)) return D3DERR_INVALIDCALL;
    const Stream& s0 = streams[0];
    if (!user) {
        // Buffer draws read stream 0 only, and a missing or locked buffer or a zero stride is
        // refused.
        if (!s0.buffer || s0.stride == 0 || s0.buffer->data.lockCount) return D3DERR_INVALIDCALL;
        int64_t first =
            c.kind == DrawCallKind::Primitive ? int64_t(c.startVertex) : int64_t(c.baseVertexIndex) + c.minVertexIndex;
        int64_t count = c.kind == DrawCallKind::Primitive ? vertexCount : c.numVertices;
        // The range check runs in 64 bits. With offset 0, stride 32, start 10 and 6 vertices, 16 *
        // 32 = 512 bytes are needed, so a 500-byte buffer fails. For indexed draws the range
        // starts at baseVertexIndex + minVertexIndex and spans numVertices, and a negative start
        // fails.
        if (first < 0 || s0.offset + (first + count) * s0.stride > int64_t(s0.buffer->data.bytes.size()))
            return D3DERR_INVALIDCALL;
    }
    if (indexed) {
        UINT low, high;
        if (user) {
            if (!c.userIndices || (c.userIndexFormat != D3DFMT_INDEX16 && c.userIndexFormat != D3DFMT_INDEX32))
                return D3DERR_INVALIDCALL;
            // User indices are scanned on every call, with no cache.
            std::tie(low, high) = IndexRange(static_cast<const BYTE*>(c.userIndices), c.userIndexFormat, vertexCount);
        } else {
            if (!indices || indices->data.lockCount) return D3DERR_INVALIDCALL;
            // The indices must fit the buffer in bytes; startIndex 100 with 30 16-bit indices, for
            // example, needs 260 bytes.
            if ((uint64_t(c.startIndex) + vertexCount) * IndexSize(indices->format) > indices->data.bytes.size())
                return D3DERR_INVALIDCALL;
            // Buffer indices go through the per-buffer cache, so repeated draws of the same range
            // skip the scan; low and high are copied out at once.
            const CIndexBuffer::IndexBounds& bounds = indices->Bounds(c.startIndex, vertexCount);
            low = bounds.low;
            high = bounds.high;
        }
        // Every index must lie in the vertex range the call declares.
        if (low < c.minVertexIndex || uint64_t(high) >= uint64_t(c.minVertexIndex) + c.numVertices)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Remembers the bounds of the last 8 distinct (start, count) ranges. A hit returns the stored
// entry, and a miss drops the oldest entry when full, then scans the range. The returned reference
// points into `bounds_`.
const CIndexBuffer::IndexBounds& CIndexBuffer::Bounds(UINT start, UINT count) {
    constexpr size_t kKept = 8;
    for (const IndexBounds& b : bounds_)
        if (b.start == start && b.count == count) return b;
    if (bounds_.size() == kKept) bounds_.erase(bounds_.begin());
    auto [low, high] = IndexRange(data.bytes.data() + size_t(start) * IndexSize(format), format, count);
    return bounds_.emplace_back(IndexBounds{start, count, low, high});
}

void CDeviceCore::RecordDraw(const DrawCall& c) {
    // A limit of 0 turns recording off.
    if (drawLimit_ == 0) return;
    // When full, the oldest half is dropped at once; with a limit of 100, for example, the 50
    // oldest go, so erasing happens once per 50 draws rather than on each.
    if (draws_.size() >= drawLimit_) draws_.erase(draws_.begin(), draws_.begin() + (draws_.size() + 1) / 2);
    DrawRecord r;
    r.call = c.kind;
    r.primitive = c.type;
    r.primitiveCount = c.primitiveCount;
    r.startVertex = c.startVertex;
    r.baseVertexIndex = c.baseVertexIndex;
    r.minVertexIndex = c.minVertexIndex;
    r.numVertices = c.numVertices;
    r.startIndex = c.startIndex;
    // FVF is recorded only when no declaration is bound, since otherwise the declaration's
    // elements describe the vertices.
    r.fvf = declaration ? 0 : fvf;
    if (declaration) r.declaration = declaration->elements;
    // Shaders and the render target are recorded as raw pointers, with no reference added.
    r.vertexShader = vertexShader;
    r.pixelShader = pixelShader;
    for (UINT i = 0; i < kStages; ++i)
        r.textures[i] = textures[i] ? static_cast<IDirect3DBaseTexture9*>(textures[i]->Interface()) : nullptr;
    r.renderTarget = renderTargets[0];
    r.world = Transform(D3DTS_WORLD);
    r.view = Transform(D3DTS_VIEW);
    r.projection = Transform(D3DTS_PROJECTION);
    for (UINT i = 0; i < kStages; ++i) r.textureTransforms[i] = Transform(D3DTS_TEXTURE0 + i);
    // Each record takes a full copy of render, stage and sampler state.
    r.states = states;
    r.frame = presents_;

    UINT vertexCount = VertexCountOf(c.type, c.primitiveCount);
    bool indexed = c.kind == DrawCallKind::IndexedPrimitive || c.kind == DrawCallKind::IndexedPrimitiveUP;
    const BYTE* base;
    size_t first, count;
    // Picks the vertex source and range the draw reads, matching what ValidateDraw checked: buffer
    // draws read from stream 0 at its offset, user draws from the caller's pointer.
    switch (c.kind) {
    case DrawCallKind::Primitive:
        r.stride = streams[0].stride;
        base = streams[0].buffer->data.bytes.data() + streams[0].offset;
        first = c.startVertex;
        count = vertexCount;
        break;
    case DrawCallKind::IndexedPrimitive:
        r.stride = streams[0].stride;
        base = streams[0].buffer->data.bytes.data() + streams[0].offset;
        // ValidateDraw has already rejected a negative sum, so the cast can't wrap.
        first = size_t(c.baseVertexIndex + INT(c.minVertexIndex));
        count = c.numVertices;
        break;
    case DrawCallKind::PrimitiveUP:
        r.stride = c.userStride;
        base = static_cast<const BYTE*>(c.userVertices);
        first = 0;
        count = vertexCount;
        break;
    default:
        r.stride = c.userStride;
        base = static_cast<const BYTE*>(c.userVertices);
        first = c.minVertexIndex;
        count = c.numVertices;
        break;
    }
    // Vertices are copied, so the record no longer depends on the buffers. The slice starts at the
    // draw's first declared vertex, while recorded indices keep their original values.
    r.vertices.assign(base + first * r.stride, base + (first + count) * r.stride);
    if (indexed) {
        bool user = c.kind == DrawCallKind::IndexedPrimitiveUP;
        D3DFORMAT format = user ? c.userIndexFormat : indices->format;
        const BYTE* data = user ? static_cast<const BYTE*>(c.userIndices)
                                : indices->data.bytes.data() + size_t(c.startIndex) * IndexSize(format);
        for (UINT i = 0; i < vertexCount; ++i) r.indices.push_back(ReadIndex(data, format, i));
    }
    draws_.push_back(std::move(r));
}

// Validation runs before recording and the backend, so a rejected draw leaves no record.
HRESULT CDeviceCore::Draw(const DrawCall& c) {
    UINT n;
    if (HRESULT hr = ValidateDraw(c, n); FAILED(hr)) return hr;
    RecordDraw(c);
    BackendDraw(c);
    return D3D_OK;
}

// Used by SetStreamSource and by every unbinding path; the callers check the stream number.
void CDeviceCore::BindStream(UINT stream, CVertexBuffer* buffer, UINT offset, UINT stride) {
    Bind(streams[stream].buffer, buffer);
    streams[stream].offset = offset;
    streams[stream].stride = stride;
}

HRESULT CDeviceCore::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("DrawPrimitive"); FAILED(hr)) return hr;
    // Aggregate initialisation fills the kind, primitive type and count, and the other fields keep
    // their defaults.
    DrawCall c{DrawCallKind::Primitive, type, primitiveCount};
    c.startVertex = startVertex;
    return Draw(c);
}

HRESULT CDeviceCore::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                          UINT numVertices, UINT startIndex, UINT primitiveCount) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("DrawIndexedPrimitive"); FAILED(hr)) return hr;
    DrawCall c{DrawCallKind::IndexedPrimitive, type, primitiveCount};
    c.baseVertexIndex = baseVertexIndex;
    c.minVertexIndex = minVertexIndex;
    c.numVertices = numVertices;
    c.startIndex = startIndex;
    return Draw(c);
}

HRESULT CDeviceCore::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("DrawPrimitiveUP"); FAILED(hr)) return hr;
    DrawCall c{DrawCallKind::PrimitiveUP, type, primitiveCount};
    c.userVertices = vertices;
    c.userStride = stride;
    if (HRESULT hr = Draw(c); FAILED(hr)) return hr;
    // Drawing from user memory leaves stream 0 unset.
    BindStream(0, nullptr);
    return D3D_OK;
}

HRESULT CDeviceCore::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                            UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                            const void* vertices, UINT stride) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("DrawIndexedPrimitiveUP"); FAILED(hr)) return hr;
    DrawCall c{DrawCallKind::IndexedPrimitiveUP, type, primitiveCount};
    c.minVertexIndex = minVertexIndex;
    c.numVertices = numVertices;
    c.userVertices = vertices;
    c.userStride = stride;
    c.userIndices = indexData;
    c.userIndexFormat = indexFormat;
    if (HRESULT hr = Draw(c); FAILED(hr)) return hr;
    // Indexed user draws also unbind the index buffer.
    BindStream(0, nullptr);
    Bind(indices, static_cast<CIndexBuffer*>(nullptr));
    return D3D_OK;
}

// ---- Vertex input and shaders ----

template <class T, class I>
HRESULT CDeviceCore::CreateShader(const char* call, const DWORD* function, DWORD typePrefix, DWORD capsVersion,
                                  I** shader) {
    // Shared body of both Create*Shader calls. It counts the call under `call`, checks the token
    // stream against the given type prefix and caps version, and registers a shader that owns its
    // own copy of the tokens.
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call(call); FAILED(hr)) return hr;
    std::vector<DWORD> tokens;
    if (!shader || !ScanShader(function, typePrefix, capsVersion, tokens)) return D3DERR_INVALIDCALL;
    return Finish(new T(this, std::move(tokens)), reinterpret_cast<void**>(shader));
}

template <class T, class I>
HRESULT CDeviceCore::SetBound(T*& slot, I* object) {
    std::lock_guard lock(mutex);
    T* core = object ? CoreAs<T>(object) : nullptr;
    if (object && (!core || core->device != this)) return D3DERR_INVALIDCALL;
    Bind(slot, core);
    return D3D_OK;
}

template <class T, class I>
HRESULT CDeviceCore::GetBound(T* slot, I** out) {
    std::lock_guard lock(mutex);
    if (!out) return D3DERR_INVALIDCALL;
    *out = slot;
    if (slot) slot->AddRefImpl();
    return D3D_OK;
}

HRESULT CDeviceCore::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
    std::lock_guard lock(mutex);
    if (HRESULT hr = Call("CreateVertexDeclaration"); FAILED(hr)) return hr;
    if (!elements || !decl) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // Reads until the end marker with Stream 0xFF. The length check comes after that test, so up
    // to MAXD3DDECLLENGTH real elements plus the marker are accepted.
    for (UINT i = 0;; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF) break;
        if (i >= MAXD3DDECLLENGTH || e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED ||
            e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE)
            return D3DERR_INVALIDCALL;
        list.push_back(e);
    }
    return Finish(new CVertexDeclaration(this, std::move(list)), reinterpret_cast<void**>(decl));
}

HRESULT CDeviceCore::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    std::lock_guard lock(mutex);
    CVertexDeclaration* d = decl ? CoreAs<CVertexDeclaration>(decl) : nullptr;
    if (decl && !d) return D3DERR_INVALIDCALL;
    Bind(declaration, d);
    // A declaration clears the FVF and SetFVF unbinds the declaration, so at most one of the two
    // is in effect.
    if (d) fvf = 0;
    return D3D_OK;
}

HRESULT CDeviceCore::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) { return GetBound(declaration, decl); }

HRESULT CDeviceCore::SetFVF(DWORD format) {
    std::lock_guard lock(mutex);
    fvf = format;
    Bind(declaration, static_cast<CVertexDeclaration*>(nullptr));
    return D3D_OK;
}

HRESULT CDeviceCore::GetFVF(DWORD* format) {
    std::lock_guard lock(mutex);
    if (!format) return D3DERR_INVALIDCALL;
    *format = fvf;
    return D3D_OK;
}

HRESULT CDeviceCore::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    // 0xFFFE is the vertex shader prefix that ScanShader checks against the version token.
    return CreateShader<CVertexShader>("CreateVertexShader", function, 0xFFFE, caps.VertexShaderVersion, shader);
}

HRESULT CDeviceCore::SetVertexShader(IDirect3DVertexShader9* shader) { return SetBound(vertexShader, shader); }

HRESULT CDeviceCore::GetVertexShader(IDirect3DVertexShader9** shader) { return GetBound(vertexShader, shader); }

namespace {
HRESULT SetConstants(std::vector<std::array<float, 4>>& bank, UINT start, const float* data, UINT count) {
    // The bound is summed in 64 bits, so a start near the top of UINT plus a count can't wrap. A
    // count of 0 within range succeeds without copying, and each register is four floats, 16
    // bytes.
    if (!data || uint64_t(start) + count > bank.size()) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i) std::memcpy(bank[start + i].data(), data + 4 * i, 16);
    return D3D_OK;
}
HRESULT GetConstants(const std::vector<std::array<float, 4>>& bank, UINT start, float* data, UINT count) {
    if (!data || uint64_t(start) + count > bank.size()) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i) std::memcpy(data + 4 * i, bank[start + i].data(), 16);
    return D3D_OK;
}
}  // namespace

HRESULT CDeviceCore::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard lock(mutex);
    return SetConstants(vsConstants, start, data, count);
}

HRESULT CDeviceCore::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    std::lock_guard lock(mutex);
    return GetConstants(vsConstants, start, data, count);
}

HRESULT CDeviceCore::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    std::lock_guard lock(mutex);
    CVertexBuffer* b = buffer ? CoreAs<CVertexBuffer>(buffer) : nullptr;
    // Stream numbers are limited by MaxStreams and at most 16. Offset and stride are stored
    // unchecked and tested only when a draw reads stream 0.
    if (stream >= std::min<UINT>(caps.MaxStreams, 16) || (buffer && (!b || b->device != this)))
        return D3DERR_INVALIDCALL;
    BindStream(stream, b, offset, stride);
    return D3D_OK;
}

HRESULT CDeviceCore::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
    std::lock_guard lock(mutex);
    // Reads are checked against the stream array's size, not the caps limit that SetStreamSource
    // uses.
    if (stream >= streams.size() || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
    const Stream& s = streams[stream];
    *buffer = s.buffer;
    if (s.buffer) s.buffer->AddRefImpl();
    *offset = s.offset;
    *stride = s.stride;
    return D3D_OK;
}

HRESULT CDeviceCore::SetIndices(IDirect3DIndexBuffer9* buffer) { return SetBound(indices, buffer); }

HRESULT CDeviceCore::GetIndices(IDirect3DIndexBuffer9** buffer) { return GetBound(indices, buffer); }

HRESULT CDeviceCore::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    // 0xFFFF is the pixel shader prefix that ScanShader checks against the version token.
    return CreateShader<CPixelShader>("CreatePixelShader", function, 0xFFFF, caps.PixelShaderVersion, shader);
}

HRESULT CDeviceCore::SetPixelShader(IDirect3DPixelShader9* shader) { return SetBound(pixelShader, shader); }

HRESULT CDeviceCore::GetPixelShader(IDirect3DPixelShader9** shader) { return GetBound(pixelShader, shader); }

HRESULT CDeviceCore::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard lock(mutex);
    return SetConstants(psConstants, start, data, count);
}

HRESULT CDeviceCore::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    std::lock_guard lock(mutex);
    return GetConstants(psConstants, start, data, count);
}

}  // namespace dv::d3d
