// Frames of textured, lit meshes at 1024 x 768 on the OpenGL device.
//
// LitTexturedMeshes: N spheres of 512 triangles; frames per second and the cost
// of one draw call.
//
// SmallDraws: N spheres of 32 triangles, each draw changing only the world
// matrix, on the device and in plain OpenGL (RawScene.cpp), in rounds of one
// frame of each. Streamed, each draw gives its vertices and indices anew
// (the device's DrawIndexedPrimitiveUP, the game's way for sprites, text and
// the zone's tiles). Before the clock runs, both sides draw the same frame and
// their pixels are compared; the program stops when they differ. The
// counters give the time per draw of each side and their ratio, device /
// plain OpenGL.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RawScene.h"
#include "bench/BackBuffer.h"
#include "Scene.h"
#include "platform/gl/GLDevice.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/d3d9.h"
#include "../BenchClock.h"

namespace {

using namespace glbench;

constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

D3DMATRIX AsD3D(const Matrix& m) {
    D3DMATRIX r;
    std::memcpy(&r, &m, sizeof r);
    return r;
}

D3DCOLORVALUE Value(const Colour& c) { return {c.r, c.g, c.b, 1}; }

// The scene of Scene.h on the OpenGL device.
struct DeviceScene {
    Mesh mesh;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* texture = nullptr;

    DeviceScene(int grid, float radius) : mesh(Sphere(grid, radius)) {}

    bool Open() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(kWidth, kHeight);
        if (!d3d ||
            FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return false;
        void* data = nullptr;
        UINT vertexBytes = UINT(mesh.vertices.size() * sizeof(Vertex)), indexBytes = UINT(mesh.indices.size() * 2);
        dev->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vertices, nullptr);
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.vertices.data(), vertexBytes);
        vertices->Unlock();
        dev->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.indices.data(), indexBytes);
        indices->Unlock();
        dev->CreateTexture(kTextureSize, kTextureSize, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                           &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        std::vector<uint32_t> checker = Checker();
        for (int y = 0; y < kTextureSize; ++y)
            std::memcpy(static_cast<char*>(locked.pBits) + y * locked.Pitch, &checker[size_t(y) * kTextureSize],
                        kTextureSize * 4);
        texture->UnlockRect(0);

        D3DMATERIAL9 m{};
        m.Diffuse = Value(kMaterialDiffuse);
        m.Ambient = Value(kMaterialAmbient);
        dev->SetMaterial(&m);
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = Value(kSunColour);
        sun.Direction = {kSunDirection[0], kSunDirection[1], kSunDirection[2]};
        dev->SetLight(0, &sun);
        dev->LightEnable(0, TRUE);
        D3DLIGHT9 lamp{};
        lamp.Type = D3DLIGHT_POINT;
        lamp.Diffuse = Value(kLampColour);
        lamp.Position = {kLampPosition[0], kLampPosition[1], kLampPosition[2]};
        lamp.Range = kLampRange;
        lamp.Attenuation0 = kLampAttenuation[0];
        lamp.Attenuation1 = kLampAttenuation[1];
        lamp.Attenuation2 = kLampAttenuation[2];
        dev->SetLight(1, &lamp);
        dev->LightEnable(1, TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, kAmbient);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        D3DMATRIX view = AsD3D(View()), projection = AsD3D(Projection());
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        return true;
    }

    // streamed: each draw's vertices and indices given from memory (DrawIndexedPrimitiveUP).
    void Frame(int draws, bool present = true, bool streamed = false) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.f, 0);
        dev->SetFVF(kFvf);
        dev->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        dev->SetIndices(indices);
        dev->SetTexture(0, texture);
        const auto vertexCount = UINT(mesh.vertices.size()), triangles = UINT(mesh.triangles);
        for (int i = 0; i < draws; ++i) {
            float x, y, z;
            Place(i, x, y, z);
            D3DMATRIX world = AsD3D(Translation(x, y, z));
            dev->SetTransform(D3DTS_WORLD, &world);
            if (streamed)
                dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertexCount, triangles, mesh.indices.data(),
                                            D3DFMT_INDEX16, mesh.vertices.data(), sizeof(Vertex));
            else
                dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangles);
        }
        dev->EndScene();
        if (present) dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    std::vector<uint32_t> Read() { return benchdevice::BackBuffer(dev); }

    ~DeviceScene() {
        for (IUnknown* u : {static_cast<IUnknown*>(texture), static_cast<IUnknown*>(indices),
                            static_cast<IUnknown*>(vertices), static_cast<IUnknown*>(dev), static_cast<IUnknown*>(d3d)})
            if (u) u->Release();
    }
};

void Count(benchmark::State& state, int draws) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_us"] = benchmark::Counter(double(state.iterations()) * draws,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class SceneT>
void Frames(benchmark::State& state, int grid, float radius) {
    SceneT scene(grid, radius);
    if (!scene.Open()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run or on a desktop)");
        return;
    }
    int draws = int(state.range(0));
    scene.Frame(draws);  // programs made and textures uploaded before the clock runs
    for (auto _ : state) scene.Frame(draws);
    Count(state, draws);
}

void LitTexturedMeshes(benchmark::State& state) { Frames<DeviceScene>(state, 16, 1.f); }
BENCHMARK(LitTexturedMeshes)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// 32 triangles a draw, about 12 pixels across: the cost of a draw, not of filling pixels.
constexpr int kSmallGrid = 4;
constexpr float kSmallRadius = 0.25f;
constexpr int kSmallDraws[] = {100, 1000};

// Rounds of one frame on each side, which side goes first taking turns. The
// iteration time is the device's frame; the counters give per draw the
// medians of the calling thread's processor time (what the device adds; the
// rasteriser's threads are not in it) and of the real time, for each side,
// and the medians of the per-round ratios device / plain OpenGL.
void SmallDraws(benchmark::State& state) {
    const int draws = int(state.range(0));
    const bool streamed = state.range(1) != 0;
    DeviceScene device(kSmallGrid, kSmallRadius);
    RawScene raw(kSmallGrid, kSmallRadius);
    if (!device.Open() || !raw.Open()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run or on a desktop)");
        return;
    }
    // Programs made and textures uploaded before the clock runs.
    auto rawFrame = [&] {
        if (streamed)
            raw.FrameStreamed(draws);
        else
            raw.Frame(draws);
    };
    for (int i = 0; i < 3; ++i) {
        device.Frame(draws, true, streamed);
        rawFrame();
    }
    std::vector<double> deviceCpu, rawCpu, deviceReal, rawReal, cpuRatio, realRatio;
    bool deviceFirst = true;
    for (auto _ : state) {
        double cpu[2] = {}, real[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool onDevice = (k == 0) == deviceFirst;
            const double c = CpuSeconds(), w = WallSeconds();
            if (onDevice)
                device.Frame(draws, true, streamed);
            else
                rawFrame();
            cpu[onDevice ? 0 : 1] = CpuSeconds() - c;
            real[onDevice ? 0 : 1] = WallSeconds() - w;
        }
        deviceFirst = !deviceFirst;
        state.SetIterationTime(real[0]);
        deviceCpu.push_back(cpu[0] / draws);
        rawCpu.push_back(cpu[1] / draws);
        deviceReal.push_back(real[0] / draws);
        rawReal.push_back(real[1] / draws);
        cpuRatio.push_back(cpu[0] / cpu[1]);
        realRatio.push_back(real[0] / real[1]);
    }
    state.counters["dev_cpu_us"] = Median(deviceCpu) * 1e6;
    state.counters["gl_cpu_us"] = Median(rawCpu) * 1e6;
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["dev_real_us"] = Median(deviceReal) * 1e6;
    state.counters["gl_real_us"] = Median(rawReal) * 1e6;
    state.counters["real_ratio"] = Median(realRatio);
}

// Both sides draw the same frame; false (with what differs) when their pixels
// differ anywhere by more than a rounding step.
bool SamePicture(int draws, bool streamed) {
    DeviceScene device(kSmallGrid, kSmallRadius);
    RawScene raw(kSmallGrid, kSmallRadius);
    if (!device.Open() || !raw.Open()) {
        std::fprintf(stderr, "no OpenGL context (run under xvfb-run or on a desktop)%s%s\n",
                     raw.Error().empty() ? "" : ": ", raw.Error().c_str());
        return false;
    }
    device.Frame(draws, false, streamed);
    if (streamed)
        raw.FrameStreamed(draws, false);
    else
        raw.Frame(draws, false);
    std::vector<uint32_t> a = device.Read(), b = raw.Read();
    if (a.size() != b.size()) {
        std::fprintf(stderr, "SmallDraws/%d: the device's picture has %zu pixels, plain OpenGL's %zu\n", draws,
                     a.size(), b.size());
        return false;
    }
    size_t covered = 0, coverageDiffers = 0, colourDiffers = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool onA = a[i] != (kClearColour | 0xFF000000), onB = b[i] != (kClearColour | 0xFF000000);
        covered += onA;
        if (onA != onB) {
            ++coverageDiffers;
            continue;
        }
        int diff = 0;
        for (int shift = 0; shift < 24; shift += 8)
            diff = std::max(diff, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        worst = std::max(worst, diff);
        if (diff > 2) ++colourDiffers;
    }
    std::printf("SmallDraws/%d%s: %zu pixels covered; coverage differs at %zu, colour at %zu (largest step %d)\n",
                draws, streamed ? " streamed" : "", covered, coverageDiffers, colourDiffers, worst);
    if (covered == 0 || coverageDiffers || colourDiffers) {
        std::fprintf(stderr, "SmallDraws/%d: THE DEVICE AND PLAIN OPENGL DRAW DIFFERENT PICTURES\n", draws);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int streamed : {0, 1})
        for (int draws : kSmallDraws)
            if (!SamePicture(draws, streamed)) return 1;
    for (int streamed : {0, 1})
        for (int draws : kSmallDraws)
            benchmark::RegisterBenchmark("SmallDraws", SmallDraws)
                ->ArgNames({"draws", "streamed"})
                ->Args({draws, streamed})
                ->Iterations(draws >= 1000 ? 150 : 600)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
