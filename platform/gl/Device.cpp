/*
 * Provides an OpenGL Direct3D 9 device: each setter takes the device mutex, notes what changed and
 * then hands the call to CDeviceCore. Three kinds of marks record changes: per-group uniform
 * serials (Touch), keyStale_ for the program key, and stateSerial_/vertexSerial_ for fixed state
 * and vertex input. Scenes, presentation and device loss build on the context code: BackendPresent
 * blits the back buffer into the window, and UpdateLoss turns window events into lost or not-reset
 * levels. Open must succeed before the device is handed out, and RegisterDevice installs the
 * factory, the mode source and the shader translator.
 */
#include "platform/gl/Device.h"

#include "platform/picturefit.h"
#include "platform/gl/GLDevice.h"
#include "platform/gl/ShaderTranslator.h"

#include <algorithm>
#include <atomic>

namespace dv::gl {

using namespace d3d;

namespace {

// Read and written through the two free functions below without the device mutex, hence atomic; it
// starts enabled.
std::atomic<bool> gCompressedUpload{true};

// The render states that generated programs read as uniforms (UniformGroup::Frame).
bool FeedsUniforms(D3DRENDERSTATETYPE state) {
    // Only a change to one of these states touches the Frame group; other render states change
    // just the program key and stateSerial_.
    switch (state) {
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
    case D3DRS_AMBIENT:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF: return true;
    default: return false;
    }
}

}  // namespace

void SetCompressedUpload(bool enabled) { gCompressedUpload = enabled; }
bool CompressedUpload() { return gCompressedUpload; }

// Core state is set up by CDeviceCore; the GL side stays empty until Open creates the contexts.
CGLDevice::CGLDevice(IDirect3D9* d3d, const D3DCAPS9& c, const D3DPRESENT_PARAMETERS& p) : CDeviceCore(d3d, c, p) {
    // Copying every draw's vertices costs more than a rendering device can spare.
    SetDrawRecordLimit(0);
    // Every uniform group starts touched, so the first draw uploads them all.
    TouchAll();
}

// Holding the mutex keeps any other thread's call from running while the contexts and GL objects
// are deleted.
CGLDevice::~CGLDevice() {
    std::lock_guard lock(mutex);
    DestroyContexts();
}

// ApplyWindowMode already runs inside CreateContexts; it runs again here once Initialise has run,
// with the parameters as they stand then.
bool CGLDevice::Open() {
    std::lock_guard lock(mutex);
    if (!CreateContexts() || !Initialise()) return false;
    ApplyWindowMode();
    return true;
}

// ---- State that reaches the generated programs ----

void CGLDevice::Touch(std::initializer_list<UniformGroup> groups) {
    // One shared counter is raised once per call, and every group named gets that same new value.
    // For example, with the counter at 7, Touch({Model, Lighting}) gives both groups 8 and leaves
    // the others at older values.
    ++uniformSerial_;
    for (UniformGroup g : groups) groupSerials_[size_t(g)] = uniformSerial_;
}

void CGLDevice::TouchAll() {
    ++uniformSerial_;
    // Every group gets the new serial at once.
    groupSerials_.fill(uniformSerial_);
}

// Used after a reset: besides the uniforms, the program key, both serials and each context's
// cached fixed state are all invalidated.
void CGLDevice::StaleAll() {
    TouchAll();
    keyStale_ = true;
    ++stateSerial_;
    ++vertexSerial_;
    for (ContextState* c : {&main_, &worker_}) c->statesValid = false;
}

// The world matrices, the view (which also places the lights), the projection, or a texture transform.
void CGLDevice::TouchTransform(D3DTRANSFORMSTATETYPE state) {
    // Texture transforms 0 to 7 feed the stage uniforms; anything else, the world matrices
    // included, is Model.
    if (state == D3DTS_VIEW)
        Touch({UniformGroup::Model, UniformGroup::Lighting});
    else if (state == D3DTS_PROJECTION)
        Touch({UniformGroup::Frame});
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        Touch({UniformGroup::Stages});
    else
        Touch({UniformGroup::Model});
}

HRESULT CGLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    std::lock_guard lock(mutex);
    TouchTransform(state);
    return CDeviceCore::SetTransform(state, matrix);
}

HRESULT CGLDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    std::lock_guard lock(mutex);
    TouchTransform(state);
    return CDeviceCore::MultiplyTransform(state, matrix);
}

HRESULT CGLDevice::SetMaterial(const D3DMATERIAL9* m) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::Lighting});
    return CDeviceCore::SetMaterial(m);
}

HRESULT CGLDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::Lighting});
    keyStale_ = true;
    return CDeviceCore::SetLight(index, light);
}

HRESULT CGLDevice::LightEnable(DWORD index, BOOL enable) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::Lighting});
    keyStale_ = true;
    return CDeviceCore::LightEnable(index, enable);
}

// A state set to the value it has costs the next draw nothing.
HRESULT CGLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard lock(mutex);
    // Index 0 and out-of-range states are not tracked, but still go to the core, which decides the
    // result. Setting FOGSTART from 0 to 10 marks the key, stateSerial_ and Frame; setting 10
    // again marks nothing.
    if (state > 0 && state < states.renderStates.size() && states.renderStates[state] != value) {
        keyStale_ = true;
        ++stateSerial_;
        if (FeedsUniforms(state)) Touch({UniformGroup::Frame});
    }
    return CDeviceCore::SetRenderState(state, value);
}

HRESULT CGLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    std::lock_guard lock(mutex);
    // The stage and the type are both bounds-checked before the stored value is read for
    // comparison.
    if (stage < states.stageStates.size() && type > 0 && type < states.stageStates[stage].size() &&
        states.stageStates[stage][type] != value) {
        keyStale_ = true;
        Touch({UniformGroup::Stages});
    }
    return CDeviceCore::SetTextureStageState(stage, type, value);
}

// The program reads what kind of texture each stage has, not which one.
HRESULT CGLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    std::lock_guard lock(mutex);
    // Each slot's type is taken before the core call and compared after it. Binding another
    // texture of the same type leaves the key alone, while going from none to a texture, or
    // between types, marks it stale.
    auto kind = [&](size_t i) { return textures[i] ? int(textures[i]->type) : 0; };
    std::array<int, kSamplerSlots> kinds;
    for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = kind(i);
    HRESULT hr = CDeviceCore::SetTexture(stage, texture);
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] != kind(i)) keyStale_ = true;
    return hr;
}

HRESULT CGLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
    std::lock_guard lock(mutex);
    const CVertexDeclaration* before = declaration;
    HRESULT hr = CDeviceCore::SetVertexDeclaration(d);
    // Both steps run, joined by the comma operator, only when the declaration pointer changes.
    if (declaration != before) keyStale_ = true, ++vertexSerial_;
    return hr;
}

HRESULT CGLDevice::SetFVF(DWORD format) {
    std::lock_guard lock(mutex);
    const CVertexDeclaration* before = declaration;
    DWORD beforeFvf = fvf;
    HRESULT hr = CDeviceCore::SetFVF(format);
    // A new FVF can leave the declaration pointer as it was, so the FVF value is compared as well.
    if (declaration != before || fvf != beforeFvf) keyStale_ = true, ++vertexSerial_;
    return hr;
}

HRESULT CGLDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
    std::lock_guard lock(mutex);
    const CVertexShader* before = vertexShader;
    HRESULT hr = CDeviceCore::SetVertexShader(shader);
    if (vertexShader != before) keyStale_ = true;
    return hr;
}

HRESULT CGLDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
    std::lock_guard lock(mutex);
    const CPixelShader* before = pixelShader;
    HRESULT hr = CDeviceCore::SetPixelShader(shader);
    if (pixelShader != before) keyStale_ = true;
    return hr;
}

HRESULT CGLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    std::lock_guard lock(mutex);
    // A stream index beyond the table goes to the core untracked.
    if (stream >= streams.size()) return CDeviceCore::SetStreamSource(stream, buffer, offset, stride);
    Stream before = streams[stream];
    HRESULT hr = CDeviceCore::SetStreamSource(stream, buffer, offset, stride);
    const Stream& after = streams[stream];
    // Only a real change of buffer, offset or stride advances vertexSerial_.
    if (after.buffer != before.buffer || after.offset != before.offset || after.stride != before.stride)
        ++vertexSerial_;
    return hr;
}

HRESULT CGLDevice::Reset(D3DPRESENT_PARAMETERS* p) {
    std::lock_guard lock(mutex);
    HRESULT hr = CDeviceCore::Reset(p);
    StaleAll();  // the initial state is back even when the reset fails
    return hr;
}

HRESULT CGLDevice::SetViewport(const D3DVIEWPORT9* vp) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::Frame});
    return CDeviceCore::SetViewport(vp);
}

HRESULT CGLDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::Frame});
    return CDeviceCore::SetRenderTarget(index, target);
}

HRESULT CGLDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::VSConst});
    return CDeviceCore::SetVertexShaderConstantF(start, data, count);
}

HRESULT CGLDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard lock(mutex);
    Touch({UniformGroup::PSConst});
    return CDeviceCore::SetPixelShaderConstantF(start, data, count);
}

// ---- Scenes ----

HRESULT CGLDevice::BeginScene() {
    std::lock_guard lock(mutex);
    HRESULT hr = CDeviceCore::BeginScene();
    // sceneOpen_ is set only on success; while it is true, Leave on the owner thread skips glFlush
    // unless a worker context has been active.
    if (SUCCEEDED(hr)) sceneOpen_ = true;
    return hr;
}

HRESULT CGLDevice::EndScene() {
    std::lock_guard lock(mutex);
    HRESULT hr = CDeviceCore::EndScene();
    if (SUCCEEDED(hr)) {
        sceneOpen_ = false;
        Scope scope(*this);  // hands the scene's commands on, for a context of another thread
        CheckGL("scene");    // draws that set nothing up are not checked one by one
    }
    return hr;
}

// ---- Presentation and loss ----

HRESULT CGLDevice::TestCooperativeLevel() {
    std::lock_guard lock(mutex);
    // The loss seen by the window watch is turned into a cooperative level before the core reports
    // it.
    UpdateLoss();
    return CDeviceCore::TestCooperativeLevel();
}

HRESULT CGLDevice::Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) {
    std::lock_guard lock(mutex);
    UpdateLoss();
    return CDeviceCore::Present(source, dest, window, dirty);
}

HRESULT CGLDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    std::lock_guard lock(mutex);
    // Only swap chain 0 exists.
    if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
    SDL_DisplayMode desktop{};
    int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    // Full screen, or a failed desktop query, reports the back buffer size at the requested rate,
    // or 60 when none is given. Windowed, the desktop is reported; a refresh of 0 also becomes 60.
    if (!parameters.Windowed || SDL_GetDesktopDisplayMode(display, &desktop) != 0) {
        UINT rate = parameters.FullScreen_RefreshRateInHz;
        *mode = {parameters.BackBufferWidth, parameters.BackBufferHeight, rate ? rate : 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    *mode = {UINT(desktop.w), UINT(desktop.h), UINT(desktop.refresh_rate ? desktop.refresh_rate : 60), D3DFMT_X8R8G8B8};
    return D3D_OK;
}

void CGLDevice::BackendPresent() {
    Scope scope(*this);
    ContextState& c = Current();
    if (&c == &main_) {
        // The owner thread clears workerActive_ only after a whole present-to-present interval
        // with no worker entry, so Leave stops its extra flushes one frame after the worker goes
        // quiet.
        if (!workerSincePresent_) workerActive_ = false;
        workerSincePresent_ = false;
    }
    ImageRef back = ImageOf(backBuffer_);
    // Nothing is swapped when there is no back buffer, its image cannot be made, or the device
    // window is gone.
    if (!back || !EnsureImage(back) || !WindowAlive()) return;
    if (window_ != keeper_ && SDL_GL_MakeCurrent(window_, c.context) != 0) return;
    int interval = parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    // The interval is cached per context; the -1 written by BackendReset forces it to be set
    // again.
    if (c.swapInterval != interval) {
        SDL_GL_SetSwapInterval(interval);
        c.swapInterval = interval;
    }
    const CPixels& p = back.surface->pixels;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    AttachForRead(back);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    c.drawFramebufferBound = false;
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A window keeps the picture stretched over it; full screen shows it at its
    // own shape with black bars round it.
    TPictureRect to{0, 0, width, height};
    // The black clear is needed only when the fitted rectangle leaves bars uncovered.
    if (!parameters.Windowed) {
        to = FitPicture(width, height, int(p.width), int(p.height));
        if (to.width != width || to.height != height) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    // The image is stored top row first: the window wants it the other way up.
    bool same = UINT(to.width) == p.width && UINT(to.height) == p.height;
    // The destination rows run from height - to.y down to height - to.y - to.height. With a
    // 1920x1080 drawable and a full fit, the blit goes from 1080 down to 0, which turns the
    // picture over.
    glBlitFramebuffer(0, 0, GLint(p.width), GLint(p.height), to.x, height - to.y, to.x + to.width,
                      height - to.y - to.height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // Undoes the scissor and colour-mask changes made for the blit, so later draws see their own
    // state.
    RestoreMasks(c);
    if (window_ != keeper_) SDL_GL_MakeCurrent(keeper_, c.context);
    CheckGL("Present");
}

void CGLDevice::BackendReset() {
    ApplyWindowMode();
    StaleAll();
    // -1 matches no real interval, so the next present sets it again.
    for (ContextState* c : {&main_, &worker_}) c->swapInterval = -1;
    lostByWindow_ = false;
    sceneOpen_ = false;
}

// ---- Registration ----

namespace {

// The creation flags are ignored. On failure the half-made device is released and reported as not
// available. On success the caller's parameters are overwritten with those the device settled on.
HRESULT MakeDevice(IDirect3D9* d3d, const D3DCAPS9& caps, D3DPRESENT_PARAMETERS& parameters, DWORD,
                   IDirect3DDevice9** device) {
    auto* d = new CGLDevice(d3d, caps, parameters);
    if (!d->Open()) {
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    parameters = d->parameters;
    *device = d;
    return D3D_OK;
}

bool AdapterModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop);

}  // namespace

void RegisterDevice() {
    SetDeviceFactory(Backend::OpenGL, MakeDevice);
    SetAdapterModeSource(Backend::OpenGL, AdapterModes);
    SetShaderTranslator(TranslateShader);
}

namespace {

// The display modes of the first display at 24 or 32 bits, as X8R8G8B8.
bool AdapterModes(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    auto rate = [](int hz) { return UINT(hz > 0 ? hz : 60); };
    SDL_DisplayMode m;
    bool ok = SDL_GetDesktopDisplayMode(0, &m) == 0;
    if (ok) {
        desktop = {UINT(m.w), UINT(m.h), rate(m.refresh_rate), D3DFMT_X8R8G8B8};
        modes.clear();
        for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
            if (SDL_GetDisplayMode(0, i, &m) != 0 || SDL_BITSPERPIXEL(m.format) < 24) continue;
            D3DDISPLAYMODE mode = {UINT(m.w), UINT(m.h), rate(m.refresh_rate), D3DFMT_X8R8G8B8};
            // Entries that differ only in pixel format collapse into one: 1920x1080 at 60 Hz in
            // two 32-bit formats gives one mode.
            bool seen = false;
            for (const D3DDISPLAYMODE& other : modes)
                seen = seen || (other.Width == mode.Width && other.Height == mode.Height &&
                                other.RefreshRate == mode.RefreshRate);
            if (!seen) modes.push_back(mode);
        }
        // A display with no mode of 24 bits or more still lists the desktop mode.
        if (modes.empty()) modes.push_back(desktop);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

}  // namespace

}  // namespace dv::gl
