/*
 * Draws a loading screen from a thread of its own while the game loads: a picture through its
 * material's first pass, with a shadowed bar over it, presented each step. Setup takes the device,
 * material, textures and pass from the engine interface into a TLoadingPicture. CLoadingBarThread
 * starts ThreadMain, waits until the bar has published itself, and Finish stops and joins it. Each
 * frame is drawn under DeviceFrameMutex, and every state change goes through a CDeviceStateKeeper
 * that puts it back afterwards. The bar moves by elapsed time at a speed that SetProgressFraction
 * keeps retuning from the bytes loaded against the expected total.
 */
#include "Game/core/LoadingBar.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/StateNames.h"
#include "framework/DirLoader.h"

// A function-local static, so the one mutex is built on first use, and C++11 makes that first use
// thread-safe.
std::recursive_mutex& DeviceFrameMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

struct TVertexPosrhwCol {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    float x, y, z, rhw;
    uint32_t colour;
};

// Sets device state and puts back what it replaced, last first, on Restore
// or when it goes.
class CDeviceStateKeeper {
public:
    explicit CDeviceStateKeeper(IDirect3DDevice9* device) : device(device) {}
    ~CDeviceStateKeeper() { Restore(); }
    CDeviceStateKeeper(const CDeviceStateKeeper&) = delete;
    CDeviceStateKeeper& operator=(const CDeviceStateKeeper&) = delete;

    // If the old value cannot be read, nothing is recorded and the new value is not set either, so
    // Restore only ever writes back values it actually read.
    void RenderState(D3DRENDERSTATETYPE state, DWORD value) {
        DWORD old = 0;
        if (FAILED(device->GetRenderState(state, &old))) return;
        undo.push_back([this, state, old] { device->SetRenderState(state, old); });
        device->SetRenderState(state, value);
    }
    void StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        DWORD old = 0;
        if (FAILED(device->GetTextureStageState(stage, type, &old))) return;
        undo.push_back([this, stage, type, old] { device->SetTextureStageState(stage, type, old); });
        device->SetTextureStageState(stage, type, value);
    }
    void SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
        DWORD old = 0;
        if (FAILED(device->GetSamplerState(sampler, type, &old))) return;
        undo.push_back([this, sampler, type, old] { device->SetSamplerState(sampler, type, old); });
        device->SetSamplerState(sampler, type, value);
    }
    void Texture(DWORD stage, IDirect3DBaseTexture9* texture) {
        IDirect3DBaseTexture9* held = nullptr;
        if (FAILED(device->GetTexture(stage, &held))) return;
        // The texture that GetTexture returned is held in a ComPtr inside the undo step until that
        // step is run and dropped.
        undo.push_back(
            [this, stage, old = ComPtr<IDirect3DBaseTexture9>::Adopt(held)] { device->SetTexture(stage, old.Get()); });
        device->SetTexture(stage, texture);
    }
    void Material(const D3DMATERIAL9& material) {
        D3DMATERIAL9 old{};
        if (FAILED(device->GetMaterial(&old))) return;
        undo.push_back([this, old] { device->SetMaterial(&old); });
        device->SetMaterial(&material);
    }
    // The identity world and the vertex format; the declaration comes back too.
    void Vertices(DWORD fvf) {
        D3DMATRIX world{};
        DWORD oldFvf = 0;
        IDirect3DVertexDeclaration9* held = nullptr;
        if (FAILED(device->GetTransform(D3DTS_WORLD, &world)) || FAILED(device->GetFVF(&oldFvf)) ||
            FAILED(device->GetVertexDeclaration(&held)))
            return;
        undo.push_back([this, world, oldFvf, old = ComPtr<IDirect3DVertexDeclaration9>::Adopt(held)] {
            device->SetTransform(D3DTS_WORLD, &world);
            // A declaration, when one was set, is put back in preference to the FVF, because in
            // Direct3D 9 setting either one replaces the other.
            if (old)
                device->SetVertexDeclaration(old.Get());
            else
                device->SetFVF(oldFvf);
        });
        device->SetTransform(D3DTS_WORLD, &identityMatrix);
        device->SetFVF(fvf);
    }

    void Restore() {
        // Last first, so a state set twice ends at its earliest saved value: lighting L0 set to
        // FALSE and then to TRUE is undone to FALSE, then to L0.
        for (auto step = undo.rbegin(); step != undo.rend(); ++step) (*step)();
        // Cleared, so the destructor's Restore after an explicit one does nothing.
        undo.clear();
    }

private:
    IDirect3DDevice9* device;
    std::vector<std::function<void()>> undo;
};

// The corners of a rectangle strip in the order of the engine's 2D drawing.
template <class V, class Make>
void DrawStrip(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, Make make) {
    // Corners (x1,y1), (x1,y0), (x0,y1), (x0,y0) give two triangles covering the rectangle; the
    // last two arguments are the texture corners, 0 or 1.
    const V v[4] = {make(x1, y1, 1, 1), make(x1, y0, 1, 0), make(x0, y1, 0, 1), make(x0, y0, 0, 0)};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
}

// The picture through its material's pass, then its states put back.
void DrawPicture(const TLoadingPicture& p, float x, float y, float w, float h, float u, float v) {
    IDirect3DDevice9* device = p.device.Get();
    CDeviceStateKeeper keep(device);
    if (p.hasPicture) {
        // Negative indexes mean the stage is emptied, which happens before the states are set;
        // non-negative indexes past the end of p.textures are skipped below.
        for (const TTextureBinding& b : p.pass.textures)
            if (b.texture < 0) keep.Texture(b.stage, nullptr);
        for (const TRenderStateChange& c : p.pass.renderStates) keep.RenderState(c.state, c.value);
        for (const TStageStateChange& c : p.pass.stageStates) keep.StageState(c.stage, c.type, c.value);
        for (const TSamplerStateChange& c : p.pass.samplerStates) keep.SamplerState(c.sampler, c.type, c.value);
        keep.Material(p.material);
        for (const TTextureBinding& b : p.pass.textures)
            if (b.texture >= 0 && static_cast<size_t>(b.texture) < p.textures.size())
                keep.Texture(b.stage, p.textures[static_cast<size_t>(b.texture)].Get());
    }
    keep.Vertices(TVertexPosrhwTex::FVF);
    // u and v scale the texture coordinates; Render passes 1 and 0.75, so only the top three
    // quarters of the texture is stretched over 1024 x 768.
    DrawStrip<TVertexPosrhwTex>(device, x, y, x + w, y + h, [u, v](float px, float py, float s, float t) {
        return TVertexPosrhwTex{px, py, 0, 1, s * u, t * v};
    });
}

// A rectangle of one colour: top left corner and size.
struct TColouredRect {
    uint32_t colour;
    float x, y, w, h;
};

// Blended, without textures and lighting; the states put back.
void DrawColoured(const TLoadingPicture& p, std::initializer_list<TColouredRect> rects) {
    IDirect3DDevice9* device = p.device.Get();
    CDeviceStateKeeper keep(device);
    // Every stage up to p.stages, which Resolve caps at the device's limit, loses its texture and
    // colour operation.
    for (uint32_t stage = 0; stage < p.stages; ++stage) {
        keep.Texture(stage, nullptr);
        keep.StageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    keep.RenderState(D3DRS_LIGHTING, FALSE);
    // Blending lets the 0x30 alpha of the shadow rectangle show the picture through; the blend
    // factors are left as the device has them.
    keep.RenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    keep.Vertices(TVertexPosrhwCol::FVF);
    for (const TColouredRect& r : rects)
        DrawStrip<TVertexPosrhwCol>(device, r.x, r.y, r.x + r.w, r.y + r.h, [&r](float px, float py, float, float) {
            return TVertexPosrhwCol{px, py, 0, 1, r.colour};
        });
}

}  // namespace

TLoadingPicture TLoadingPicture::Resolve(uint32_t pictureMaterial) {
    TLoadingPicture p;
    if (!ei.pd3dDevice) return p;
    p.device = ComPtr<IDirect3DDevice9>(ei.pd3dDevice);
    // Capped both by the device's caps and by kStageCount.
    p.stages = std::min<uint32_t>(ei.caps.MaxSimultaneousTextures, kStageCount);
    CMaterial* m = ei.mats && pictureMaterial != 0 ? ei.mats->GetNoRef(pictureMaterial) : nullptr;
    // Without a material table, or with material 0, hasPicture stays false and DrawPicture sets
    // only the vertex format and world before drawing.
    if (!m) return p;
    p.hasPicture = true;
    p.material = *m->GetD3DMaterial();
    for (uint32_t i = 0; i < CMaterial::maxTextures; ++i)
        p.textures[i] = ComPtr<IDirect3DBaseTexture9>(m->GetTexture(static_cast<int>(i)));
    // A picture's pass needs neither pixel shaders nor the camera: the states,
    // the material and the textures are all it takes.
    if (m->GetScriptIndex() == CMaterial::noScript) {
        // Both fields are zero, so this binds texture 0 to stage 0.
        p.pass.textures.push_back({0, 0});
    } else {
        const TScriptData& script = ei.mats->GetScriptData(static_cast<int>(m->GetScriptIndex()));
        // Only the first pass is used; a script with no passes leaves the pass empty, so no states
        // are set.
        if (!script.passes.empty()) p.pass = script.passes.front();
    }
    return p;
}

void CProgressBarMainGameLoad::Init(float secondsToFill, float framesPerSecond,
                                    std::atomic<CProgressBarMainGameLoad*>* publishSlot) {
    publish = publishSlot;
    stop.store(false);
    progress = 0.0f;
    lastTime = 0.0f;
    // With the values CLoadingBarThread passes, 3 seconds gives a speed of 1/3 per second and 40
    // frames per second gives a 25 ms pause.
    speed = 1.0f / secondsToFill;
    stepPause = 1000.0f / framesPerSecond;
}

void CProgressBarMainGameLoad::Setup(float secondsToFill, float framesPerSecond,
                                     std::atomic<CProgressBarMainGameLoad*>* publishSlot, CDirLoader* loader,
                                     int32_t expected, uint32_t pictureMaterial) {
    Init(secondsToFill, framesPerSecond, publishSlot);
    // The baseline is taken here, so only bytes loaded after Setup count towards the fraction.
    startBytes = gLoadedBytes.load();
    expectedBytes = static_cast<float>(expected);
    dirLoader = loader;
    picture = pictureMaterial;
    drawing = TLoadingPicture::Resolve(pictureMaterial);
}

void CProgressBarMainGameLoad::Step(float t) {
    // Progress grows by the time since the last step times the speed, and is clamped at 1.
    progress += (t - lastTime) * speed;
    if (progress > 1.0f) progress = 1.0f;
    lastTime = t;
}

void CProgressBarMainGameLoad::ThreadMain() {
    // Published before the clock starts, so the constructor's wait ends as soon as the thread
    // runs.
    if (publish) publish->store(this);
    clock.Restart(0.0);
    while (!stop.load()) {
        Step(static_cast<float>(clock.GetElapsed()));
        Render();
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(stepPause)));
    }
    // After Stop, one last frame shows the bar full.
    progress = 1.0f;
    Render();
}

void CProgressBarMainGameLoad::Render() {
    // Both rectangles use this one value.
    const float atStart = progress;
    if (IDirect3DDevice9* device = drawing.device.Get()) {
        std::lock_guard lock(DeviceFrameMutex());
        device->BeginScene();
        DrawPicture(drawing, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f);
        // A 15-pixel shadow, with the bar 2 pixels inside it: at 0.5 the shadow is 512 wide and
        // the bar 508 wide, starting at x 1.5.
        DrawColoured(drawing, {{0x30000000u, -0.5f, 740.0f, atStart * 1024.0f, 15.0f},
                               {BarColour(atStart), 1.5f, 742.0f, atStart * 1024.0f - 4.0f, 11.0f}});
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // With no expected total the fraction means nothing: the bar keeps its speed.
    if (expectedBytes > 0.0f) SetProgressFraction(static_cast<float>(gLoadedBytes.load() - startBytes) / expectedBytes);
}

// The bar assumes loading runs at a steady rate: at t = 2 s with a fraction of 0.25, total = 8 s,
// so with progress at 0.5 the speed becomes 0.5 / 6 ≈ 0.083 per second.
void CProgressBarMainGameLoad::SetProgressFraction(float fraction) {
    if (fraction >= 1.0f) {
        progress = 1.0f;
        return;
    }
    // At t = 0, total is 0 and not greater than t, so the speed is kept.
    if (fraction <= 0.0f) return;
    const float t = static_cast<float>(clock.GetElapsed());
    const float total = t / fraction;
    if (total > t) speed = (1.0f - progress) / (total - t);
}

CLoadingBarThread::CLoadingBarThread(CProgressBarMainGameLoad& loaderBar, CDirLoader* loader, int32_t expectedBytes,
                                     uint32_t picture)
    : bar(loaderBar) {
    bar.Setup(3.0f, 40.0f, &published, loader, expectedBytes, picture);
    // Held while the engine's clock is (a fixed clock): the bar stands at its
    // start until loading ends.
    bar.clock.Hold(ei.timer.IsHeld());
    // Started only after Setup; the loop below blocks until ThreadMain has stored the bar's
    // pointer, so Finish can always reach it.
    thread = boost::thread([this] { bar.ThreadMain(); });
    while (!published.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CLoadingBarThread::~CLoadingBarThread() { Finish(); }

void CLoadingBarThread::Finish() {
    // The joinable check makes a second Finish, such as the one from the destructor, do nothing.
    if (!thread.joinable()) return;
    published.load()->Stop();
    thread.join();
    // The bar drew past the store: what it set last is set again in full.
    if (ei.mats) ei.mats->Invalidate();
}
