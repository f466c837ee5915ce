// A frame of a smoke emitter of 10,000 particles on the null device (draws
// not recorded) against the same frame written plainly in C++ over arrays.
//
// The game: the engine's particle node with the smoke type's creator and
// dynamics, every dead particle re-born in place: moved, sorted back to
// front along the camera's view and written as camera-facing quads, sized,
// turned and coloured, into the node's vertex buffer.
// Plain C++: the same particles in arrays (birth, sequence, speed), the same
// re-birth (a draw of the same random generator), motion, depth sort and
// colouring, written into a vertex array.
//
// Before the clock runs both sides take the same particles and make one
// frame; the program stops when their quads differ. Each iteration is one
// round of a frame on each side, which goes first taking turns. Times are the
// thread's CPU time; the iteration time is the game's frame; the counters
// give the medians of the rounds: plain_us, game_us and the median of the
// per-round ratios.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Game/akcie/ParticleEffects.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/SubtractiveRandom.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "../BenchClock.h"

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

// One frame of the engine's node at time t.
void GameFrame(CParticleNodeSmoke& node, double t) {
    ei.SetTimeBack(t);
    ei.world = identityMatrix;
    ei.renderObjNum = ei.renderTransparentObjNum = 0;
    node.Preprocess();
    node.Render(0);
}

// The smoke written plainly: rises from the origin for 8 s on a widening spiral.
class PlainSmoke {
public:
    static constexpr float kSpeed = 2.5f, kInchesPerMetre = 39.37008f;

    // The particles of the node as they stand.
    explicit PlainSmoke(CParticleNodeSmoke& node) {
        node.ForEachLive([&](const CParticleSmoke& p) {
            birth.push_back(p.birthTime);
            sequence.push_back(p.sequence);
            speed.push_back(p.speedFactor);
        });
        next = node.GetCreator()->nextSequence;
        const size_t n = birth.size();
        x.resize(n), y.resize(n), z.resize(n);
        order.resize(n);
        quads.resize(4 * n);
    }

    void Frame(float now, const D3DXMATRIX& view, const D3DXVECTOR3& right, const D3DXVECTOR3& up) {
        const size_t n = birth.size();
        // Motion, and a re-birth at the end of the life.
        for (size_t i = 0; i < n; ++i) {
            if (!Move(i, now)) {
                birth[i] = now;
                sequence[i] = next++;
                speed[i] = kSpeed + RandRange(0, 0);
                Move(i, now);
            }
        }
        // Back to front along the view.
        const float ax = view._13, ay = view._23, az = view._33;
        for (size_t i = 0; i < n; ++i) order[i] = {x[i] * ax + y[i] * ay + z[i] * az, uint32_t(i)};
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Size, turn and colour, one quad each.
        TVertexPosColTex* q = quads.data();
        for (const auto& [depth, i] : order) {
            const float h = 0.125f * (now - birth[i]);
            const float k = 1 - std::fabs(std::sin(float(sequence[i])));
            const float size = (30 * h * h + 5) * k * k;
            float fade = 1.5f * (1 - h);
            if (fade > 1) fade = 1 - 2 * (fade - 1);
            const float a = fade * 0.5f * 255;
            const uint32_t alpha = !(a > 0) ? 0 : a >= 255 ? 255u : uint32_t(a);
            const uint32_t colour = alpha << 24 | 0xFFFFFF;
            const float angle = 3 * 0.125f * (now - birth[i]) + 0.15f * float(sequence[i]);
            const float s = size * std::sin(angle), c = size * std::cos(angle);
            const D3DXVECTOR3 p(x[i], y[i], z[i]);
            const D3DXVECTOR3 u = up * c - right * s, r = up * s + right * c;
            q[0] = {p + u + r, colour, 1, 0};
            q[1] = {p + u - r, colour, 0, 0};
            q[2] = {p - u - r, colour, 0, 1};
            q[3] = {p - u + r, colour, 1, 1};
            q += 4;
        }
    }

    std::vector<TVertexPosColTex> quads;

private:
    static float RandRange(float a, float b) { return a + float(gRandom.RandFloat()) * (b - a); }

    // False when the particle's life is over.
    bool Move(size_t i, float now) {
        const float h = 0.125f * (now - birth[i]);
        const float a = 0.1f * float(sequence[i]) + 5 * h;
        const float h2 = h * h;
        const uint32_t s2 = sequence[i] * sequence[i];
        x[i] = origin.x + 10 * h2 * std::sin(a);
        y[i] = origin.y + 10 * h2 * std::cos(a);
        z[i] = origin.z + (5 * std::sin(float(s2) + h) + kInchesPerMetre * h2 * speed[i]);
        return h <= 1;
    }

    D3DXVECTOR3 origin{0, 0, 0};
    std::vector<float> birth, speed, x, y, z;
    std::vector<uint32_t> sequence;
    uint32_t next = 0;
    std::vector<std::pair<float, uint32_t>> order;
};

// The quads in the node's vertex buffer after a frame.
std::vector<TVertexPosColTex> GameQuads(CParticleNodeSmoke& node) {
    std::vector<TVertexPosColTex> quads(4 * size_t(node.GetParticleNum()));
    void* data = nullptr;
    if (node.pvb->Lock(0, UINT(quads.size() * sizeof(TVertexPosColTex)), &data, D3DLOCK_READONLY) >= 0) {
        std::memcpy(quads.data(), data, quads.size() * sizeof(TVertexPosColTex));
        node.pvb->Unlock();
    }
    return quads;
}

// Both lists hold the same quads, in whatever order equal depths took.
bool SameQuads(std::vector<TVertexPosColTex> a, std::vector<TVertexPosColTex> b) {
    if (a.size() != b.size()) return false;
    using TQuad = std::array<unsigned char, 4 * sizeof(TVertexPosColTex)>;
    auto quads = [](const std::vector<TVertexPosColTex>& v) {
        std::vector<TQuad> out(v.size() / 4);
        std::memcpy(out.data(), v.data(), out.size() * sizeof(TQuad));
        std::sort(out.begin(), out.end());
        return out;
    };
    return quads(a) == quads(b);
}

void ParticleFrame(benchmark::State& state) {
    Setup setup;
    auto node = FullSmoke();
    PlainSmoke plain(*node);
    D3DXVECTOR3 right, up;
    setup.camera.GetR(&right);
    setup.camera.GetU(&up);
    const D3DXMATRIX view = *setup.camera.GetViewMatrix();
    setup.device->BeginScene();
    double t = ei.time + kFrame;
    GameFrame(*node, t);
    plain.Frame(float(t), view, right, up);
    if (!SameQuads(GameQuads(*node), plain.quads)) {
        state.SkipWithError("the game and plain C++ make different quads");
        return;
    }
    std::vector<double> game, plainTimes, ratio;
    bool gameFirst = true;
    for (auto _ : state) {
        t += kFrame;
        double seconds[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool onGame = (k == 0) == gameFirst;
            const double c = CpuSeconds();
            if (onGame)
                GameFrame(*node, t);
            else
                plain.Frame(float(t), view, right, up);
            seconds[onGame ? 0 : 1] = CpuSeconds() - c;
        }
        gameFirst = !gameFirst;
        state.SetIterationTime(seconds[0]);
        game.push_back(seconds[0]);
        plainTimes.push_back(seconds[1]);
        ratio.push_back(seconds[0] / seconds[1]);
    }
    setup.device->EndScene();
    state.counters["game_us"] = Median(game) * 1e6;
    state.counters["plain_us"] = Median(plainTimes) * 1e6;
    state.counters["ratio"] = Median(ratio);
}
BENCHMARK(ParticleFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
