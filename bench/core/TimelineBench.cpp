// The per-frame cost of a scenario timeline with many scheduled actions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Game/core/ScenarSupport.h"

namespace {

// An action that counts its updates and, when it has a duration, ends after it.
class CountingAction : public CAction {
public:
    CountingAction(int64_t* updates, double duration) : updates(updates), duration(duration) {}
    void Update(double now) override {
        ++*updates;
        if (firstUpdate && duration >= 0) {
            finishTime = now + duration;
            hasFinish = true;
        }
    }
    const char* GetTypeName() const override { return "counting"; }

private:
    int64_t* updates;
    double duration;
};

constexpr double kFrame = 1.0 / 60.0;

// 10,000 running actions, each updated every frame.
void BM_TimelineUpdate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int64_t updates = 0;
    CDVScenarTimeline timeline;
    for (int i = 0; i < count; ++i) timeline.AddActionAt(new CountingAction(&updates, -1.0), 0.0);
    double now = 0.0;
    for (auto _ : state) {
        timeline.Update(now);
        now += kFrame;
    }
    state.counters["updates/frame"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(updates);
}
BENCHMARK(BM_TimelineUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 10,000 actions of about one second each: every frame some end (OnFinish,
// removal, deletion) and as many new ones are added, some of them after the
// end of a running one.
void BM_TimelineChurn(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int64_t updates = 0;
    CDVScenarTimeline timeline;
    uint32_t seed = 12345;
    const auto duration = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return 0.5 + static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < count; ++i) timeline.AddActionAt(new CountingAction(&updates, duration()), 0.0);
    double now = 0.0;
    for (auto _ : state) {
        timeline.Update(now);
        const std::size_t live = timeline.GetScheduled().size() + timeline.GetPending().size();
        for (std::size_t i = live; i < static_cast<std::size_t>(count); ++i) {
            auto* action = new CountingAction(&updates, duration());
            if (i % 4 == 0 && !timeline.GetScheduled().empty())
                timeline.AddActionRelative(action, timeline.GetScheduled().back(), 2, 0.1);
            else
                timeline.AddActionAt(action, now);
        }
        now += kFrame;
    }
    state.SetItemsProcessed(updates);
}
BENCHMARK(BM_TimelineChurn)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
