// A frame of a smoke emitter of 10,000 particles on the null device (draws
// not recorded): moved, sorted by depth and written as quads. Next to it the
// floor: one plain pass over the same records writing one quad each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Game/akcie/ParticleEffects.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

namespace {

constexpr int kParticles = 10000;
constexpr double kFrame = 1.0 / 60;

struct Setup {
    Setup() {
        dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device);
        dv::d3d::DeviceControl(device)->SetDrawRecordLimit(0);
        engine = std::make_unique<CEngine3D>(&loader, device);
        camera.SetOrigin(0, -500, 0);
        camera.SetTarget(0, 0, 0);
        camera.Go();
        ei.SetTimeBack(100);
    }
    ~Setup() {
        ei.camera = nullptr;
        engine.reset();
        device->Release();
    }
    IDirect3DDevice9* device = nullptr;
    CDirLoader loader;
    std::unique_ptr<CEngine3D> engine;
    CCameraTarget camera;
};

// A full emitter whose dead particles are re-born in place: the count stays.
std::unique_ptr<CParticleNodeSmoke> FullSmoke() {
    auto node = std::make_unique<CParticleNodeSmoke>();
    node->SetMaxParticles(kParticles);
    node->ConfigureAutoAddValue(CParticleNode::replaceDead, 0);
    node->Create();
    node->AddParticleBatch(-1, 8.0f / kParticles);
    return node;
}

void ParticleFrame(benchmark::State& state) {
    Setup setup;
    auto node = FullSmoke();
    double t = ei.time;
    setup.device->BeginScene();
    for (auto _ : state) {
        t += kFrame;
        ei.SetTimeBack(t);
        ei.world = identityMatrix;
        ei.renderObjNum = ei.renderTransparentObjNum = 0;
        node->Preprocess();
        node->Render(0);
    }
    setup.device->EndScene();
    state.counters["per_particle"] =
        benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ParticleFrame);

void PlainLoopFloor(benchmark::State& state) {
    Setup setup;
    auto node = FullSmoke();
    std::vector<TVertexPosColTex> quads(4 * size_t(kParticles));
    const D3DXVECTOR3 right(1, 0, 0), up(0, 0, 1);
    for (auto _ : state) {
        TVertexPosColTex* q = quads.data();
        for (int i = 0; i < kParticles; ++i, q += 4) {
            const D3DXVECTOR3& p = node->Record(uint32_t(i)).position;
            q[0] = {p + up + right, 0xFFFFFFFF, 1, 0};
            q[1] = {p + up - right, 0xFFFFFFFF, 0, 0};
            q[2] = {p - up - right, 0xFFFFFFFF, 0, 1};
            q[3] = {p - up + right, 0xFFFFFFFF, 1, 1};
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_particle"] =
        benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainLoopFloor);

}  // namespace

BENCHMARK_MAIN();
