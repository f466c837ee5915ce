// The main loop's frame limiter: frames per second of the title screen's empty
// frame (clear and present on the null device), and the CPU time such a frame
// costs with its sleep.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Game/core/DVApp.h"
#include "framework/PrecisionTimer.h"
#include "platform/d3d/DeviceControl.h"

namespace {

void BM_EmptyFramesPaced(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    dv::d3d::SelectBackend(dv::d3d::Backend::Null);
    auto app = std::make_unique<CDVApp>();
    gApp = MakeHandle(app.get());
    gApp->windowed = true;
    gApp->profileDirectory = nullptr;
    gApp->Create();
    gApp->state = kAppTitle;
    CPrecisionTimer timer;
    timer.Restart(0.0);
    double lastFrame = 0.0;
    for (auto _ : state) {
        gApp->RunFrame();
        CDVApp::PaceFrame(timer, lastFrame);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    app.release()->Kill();
}
// Real time gives the frame rate; the CPU column is what one idle frame costs.
BENCHMARK(BM_EmptyFramesPaced)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
