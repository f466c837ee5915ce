/*
 * Implements the IDirect3D9 entry object with one adapter, whose modes, caps and formats come from
 * process-wide settings, and creates devices by trying each selected backend's factory in order.
 * The settings are globals guarded by gSettingsMutex: the preference list, the per-backend device
 * factories and mode sources, and a caps override. Setters take the lock, and the CDirect3D9
 * methods copy what they need under the lock before calling factories or sources outside it. The
 * DV_D3D_DEVICE environment variable overrides the preference list. Backend::Null always counts as
 * registered and is built by MakeNullDevice around CDeviceCore.
 */
#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/core/Unknown.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dv::d3d {

namespace {

// Guards every setting below; ChosenBackends and Registered read them and rely on the caller
// holding it.
std::mutex gSettingsMutex;
// Preference order used by CreateDevice and for picking a mode source; it starts as Null alone.
std::vector<Backend> gBackends{Backend::Null};
// Indexed by int(Backend). An empty slot means the backend is not registered, except Null, which
// has its own built-in factory.
DeviceFactory gFactories[2] = {};
// Indexed like gFactories. An empty slot, a failing source or an empty result all fall back to
// kModes.
AdapterModeSource gModeSources[2] = {};
// Until SetAdapterCaps runs, AdapterCaps returns DefaultCaps instead of gCaps.
bool gCapsSet = false;
D3DCAPS9 gCaps;

// Factory for Backend::Null. On success the device's own copy of the parameters is written back
// for CreateDevice to report. On failure the half-built device is released and *device is not
// written.
HRESULT MakeNullDevice(IDirect3D9* d3d, const D3DCAPS9& caps, D3DPRESENT_PARAMETERS& parameters, DWORD,
                       IDirect3DDevice9** device) {
    auto* d = new CDeviceCore(d3d, caps, parameters);
    if (!d->Initialise()) {
        d->Release();
        return D3DERR_INVALIDCALL;
    }
    parameters = d->parameters;
    *device = d;
    return D3D_OK;
}

// The program's list, or the one kind the environment names. Called with
// gSettingsMutex held.
std::vector<Backend> ChosenBackends() {
    // An unrecognised value is ignored, so the program's list applies.
    if (const char* env = std::getenv("DV_D3D_DEVICE")) {
        if (std::strcmp(env, "null") == 0) return {Backend::Null};
        if (std::strcmp(env, "opengl") == 0) return {Backend::OpenGL};
    }
    return gBackends;
}

bool Registered(Backend backend) { return backend == Backend::Null || gFactories[int(backend)]; }

// Fallback mode list, also used when a source reports no modes; every entry is X8R8G8B8.
constexpr D3DDISPLAYMODE kModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1024, 768, 75, D3DFMT_X8R8G8B8}, {1024, 768, 85, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8},
};

// The modes of the chosen device kind's source, or the fixed list.
void AdapterModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop) {
    // Only the first registered backend in the chosen order supplies modes, and its source slot
    // may still be empty.
    AdapterModeSource source = nullptr;
    {
        std::lock_guard lock(gSettingsMutex);
        for (Backend b : ChosenBackends())
            if (Registered(b)) {
                source = gModeSources[int(b)];
                break;
            }
    }
    // The source is called after the lock is released, so it runs without holding gSettingsMutex.
    if (source && source(modes, desktop) && !modes.empty()) return;
    modes.assign(std::begin(kModes), std::end(kModes));
    desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
}

// Single-adapter IDirect3D9: adapter 0 is the only valid index, and X8R8G8B8 is the only display
// format.
class CDirect3D9 final : public TUnknown<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }
    // Modes are fetched afresh on each call, so this count matches EnumAdapterModes only while the
    // source's answer stays the same between calls.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != 0 || format != D3DFMT_X8R8G8B8) return 0;
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE desktop;
        AdapterModes(modes, desktop);
        return UINT(modes.size());
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (!out || adapter != 0 || format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE desktop;
        AdapterModes(modes, desktop);
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }
    // The desktop mode comes from the same source as the mode list, or is 1024 x 768 at 60 Hz with
    // the fixed list.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
        if (!out || adapter != 0) return D3DERR_INVALIDCALL;
        std::vector<D3DDISPLAYMODE> modes;
        AdapterModes(modes, *out);
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT backBuffer, BOOL) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        bool ok = display == D3DFMT_X8R8G8B8 &&
                  (backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8 || backBuffer == D3DFMT_UNKNOWN);
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        FormatInfo f = GetFormatInfo(format);
        // Depth formats pass only when D3DUSAGE_DEPTHSTENCIL is requested, and colour formats only
        // when it is not; e.g. D16 with usage 0 gives NOTAVAILABLE.
        if (!f.supported || f.depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)) return D3DERR_NOTAVAILABLE;
        // Block-compressed formats (blockSize 4) are refused as render targets.
        if ((usage & D3DUSAGE_RENDERTARGET) && f.blockSize > 1) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (!caps || adapter != 0) return D3DERR_INVALIDCALL;
        *caps = AdapterCaps();
        caps->DeviceType = type;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override {
        if (!device || !parameters || adapter != 0) return D3DERR_INVALIDCALL;
        *device = nullptr;
        std::vector<DeviceFactory> factories;
        {
            std::lock_guard lock(gSettingsMutex);
            // NULLREF forces the Null backend whatever the selection is.
            const std::vector<Backend> backends =
                type == D3DDEVTYPE_NULLREF ? std::vector<Backend>{Backend::Null} : ChosenBackends();
            for (Backend b : backends)
                if (Registered(b)) factories.push_back(b == Backend::Null ? MakeNullDevice : gFactories[int(b)]);
        }
        // AdapterCaps takes gSettingsMutex itself, so it must run after the block above has
        // released the lock.
        D3DCAPS9 caps = AdapterCaps();
        caps.DeviceType = type;
        // With no registered backend this stays NOTAVAILABLE; otherwise the last factory's failure
        // is returned.
        HRESULT hr = D3DERR_NOTAVAILABLE;
        // A kind that does not open leaves the parameters as they were for the next.
        for (DeviceFactory factory : factories) {
            D3DPRESENT_PARAMETERS tried = *parameters;
            hr = factory(this, caps, tried, behaviorFlags, device);
            if (SUCCEEDED(hr)) {
                *parameters = tried;
                return hr;
            }
        }
        return hr;
    }
};

}  // namespace

// Replaces the preference list. An empty list leaves CreateDevice with no factories, and
// SelectedBackend then reports Null.
void SelectBackends(std::vector<Backend> preferred) {
    std::lock_guard lock(gSettingsMutex);
    gBackends = std::move(preferred);
}

void SelectBackend(Backend backend) { SelectBackends({backend}); }

// Reports the first entry of the chosen list, environment override included, whether or not that
// backend is registered.
Backend SelectedBackend() {
    std::lock_guard lock(gSettingsMutex);
    const std::vector<Backend> backends = ChosenBackends();
    return backends.empty() ? Backend::Null : backends.front();
}

// Passing an empty factory unregisters the backend. The Null factory slot is not consulted,
// because Registered and CreateDevice handle Null themselves.
void SetDeviceFactory(Backend backend, DeviceFactory factory) {
    std::lock_guard lock(gSettingsMutex);
    gFactories[int(backend)] = factory;
}

void SetAdapterModeSource(Backend backend, AdapterModeSource source) {
    std::lock_guard lock(gSettingsMutex);
    gModeSources[int(backend)] = source;
}

// Caps reported until SetAdapterCaps is called: a shader model 2.0 HAL device with 8 texture
// stages and one render target.
D3DCAPS9 DefaultCaps() {
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 256;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 64.f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.PixelShader1xMaxValue = 8.f;
    c.NumSimultaneousRTs = 1;
    c.NumberOfAdaptersInGroup = 1;
    c.VS20Caps = {0, 0, 12, 1};
    c.PS20Caps = {0, 0, 12, 0, 96};
    return c;
}

void SetAdapterCaps(const D3DCAPS9& caps) {
    std::lock_guard lock(gSettingsMutex);
    gCaps = caps;
    gCapsSet = true;
}

// Returns a copy, so callers can set DeviceType without touching the shared caps.
D3DCAPS9 AdapterCaps() {
    std::lock_guard lock(gSettingsMutex);
    return gCapsSet ? gCaps : DefaultCaps();
}

}  // namespace dv::d3d

// Returns null for any SDK version other than the one the headers define.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new dv::d3d::CDirect3D9();
}
