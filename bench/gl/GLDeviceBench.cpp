// Frames of N textured, lit meshes at 1024 x 768 on the OpenGL device: frames
// per second and the cost of one draw call.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl/GLDevice.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr int kGrid = 16;  // a sphere of 16 x 16 quads: 289 vertices, 512 triangles

struct Scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* texture = nullptr;

    bool Open() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(1024, 768);
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return false;
        std::vector<Vertex> v;
        for (int i = 0; i <= kGrid; ++i)
            for (int j = 0; j <= kGrid; ++j) {
                float theta = 3.14159265f * i / kGrid, phi = 2 * 3.14159265f * j / kGrid;
                float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
                v.push_back({x, y, z, x, y, z, float(j) / kGrid, float(i) / kGrid});
            }
        std::vector<WORD> idx;
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                WORD a = WORD(i * (kGrid + 1) + j), b = WORD(a + 1), c = WORD(a + kGrid + 1), d = WORD(c + 1);
                idx.insert(idx.end(), {a, c, b, b, c, d});
            }
        void* data = nullptr;
        dev->CreateVertexBuffer(UINT(v.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vertices,
                                nullptr);
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, v.data(), v.size() * sizeof(Vertex));
        vertices->Unlock();
        dev->CreateIndexBuffer(UINT(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                               nullptr);
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, idx.data(), idx.size() * 2);
        indices->Unlock();
        dev->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * 64 + x] = ((x ^ y) & 8) ? 0xFFE0C080 : 0xFF406080;
        texture->UnlockRect(0);

        D3DMATERIAL9 m{};
        m.Diffuse = {1, 1, 1, 1};
        m.Ambient = {0.2f, 0.2f, 0.2f, 1};
        dev->SetMaterial(&m);
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {1, 0.9f, 0.8f, 1};
        sun.Direction = {0.3f, -0.8f, 0.5f};
        dev->SetLight(0, &sun);
        dev->LightEnable(0, TRUE);
        D3DLIGHT9 lamp{};
        lamp.Type = D3DLIGHT_POINT;
        lamp.Diffuse = {0.5f, 0.5f, 1, 1};
        lamp.Position = {0, 2, 0};
        lamp.Range = 50;
        lamp.Attenuation1 = 0.2f;
        dev->SetLight(1, &lamp);
        dev->LightEnable(1, TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        D3DMATRIX view = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 30, 1}}};
        float f = 1.f / std::tan(0.5f), n = 1.f, far = 100.f;
        D3DMATRIX projection = {{{f * 0.75f, 0, 0, 0, 0, f, 0, 0, 0, 0, far / (far - n), 1, 0, 0, -n * far / (far - n), 0}}};
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        return true;
    }

    void Frame(int meshes) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.f, 0);
        dev->SetFVF(kFvf);
        dev->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        dev->SetIndices(indices);
        dev->SetTexture(0, texture);
        for (int i = 0; i < meshes; ++i) {
            float x = float(i % 20) * 2.5f - 24.f, y = float(i / 20 % 20) * 2.f - 19.f, z = float(i / 400) * 3.f;
            D3DMATRIX world = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}};
            dev->SetTransform(D3DTS_WORLD, &world);
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (kGrid + 1) * (kGrid + 1), 0, kGrid * kGrid * 2);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    ~Scene() {
        for (IUnknown* u : {static_cast<IUnknown*>(texture), static_cast<IUnknown*>(indices),
                            static_cast<IUnknown*>(vertices), static_cast<IUnknown*>(dev), static_cast<IUnknown*>(d3d)})
            if (u) u->Release();
    }
};

void LitTexturedMeshes(benchmark::State& state) {
    Scene scene;
    if (!scene.Open()) {
        state.SkipWithError("no OpenGL device (run under xvfb-run or on a desktop)");
        return;
    }
    int meshes = int(state.range(0));
    scene.Frame(meshes);  // programs made and textures uploaded before the clock runs
    for (auto _ : state) scene.Frame(meshes);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_us"] = benchmark::Counter(double(state.iterations()) * meshes,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(LitTexturedMeshes)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
