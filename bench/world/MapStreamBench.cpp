// The world map's block streaming: a frame that moves the square across a
// block edge (two blocks unloaded, two loaded) next to a frame inside the
// square that loads nothing. Blocks are generated trees of many nodes; the
// worst frame of the crossing run is reported as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Game/world/WorldMap.h"
#include "engine3D/nodes/SceneNode.h"

namespace {

// Each generated block holds this many nodes below its root, besides the one ground node.
constexpr int32_t kNodesPerBlock = 2000;

// A 4 x 3 grid of 100 x 100 blocks covering a 400 x 300 map. Loading a block builds a node tree in
// memory instead of reading a file, and the loading-screen hooks are empty, so only the streaming
// work is timed.
class BenchMap : public CDVMapData {
public:
    BenchMap() {
        description.sizeX = 400.0f;
        description.sizeY = 300.0f;
        description.blocksX = 4;
        description.blocksY = 3;
        // Blocks are pushed row by row with the column varying fastest. The first two values are
        // 100 × column and 100 × row, so the block at column 2, row 1 starts at (200, 100).
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 4; ++column)
                description.blocks.push_back(
                    {100.0f * static_cast<float>(column), 100.0f * static_cast<float>(row), 100.0f, 100.0f});
        // entered is true only for this first UpdateBlocks from the map's centre (150, 150). Every
        // frame in the benchmarks runs with it false.
        entered = true;
        UpdateBlocks({150.0f, 150.0f, 0.0f});
        entered = false;
    }
    // The block index is ignored. The root holds the ground node and nodes 0 to 49. After node 49
    // is added, it becomes the parent of nodes 50 to 99, and so on every 50 nodes, so the 2000
    // nodes nest 40 levels deep under the root.
    CSceneNode* LoadBlockTree(int32_t) override {
        auto* root = new CSceneNode;
        auto* ground = new CSceneNode;
        ground->SetName("Zem");
        root->AddChild(ground);
        CSceneNode* parent = root;
        for (int32_t i = 0; i < kNodesPerBlock; ++i) {
            auto* node = new CSceneNode;
            parent->AddChild(node);
            if (i % 50 == 49) parent = node;
        }
        return root;
    }
    void BeginLoadingScreen() override {}
    void EndLoadingScreen() override {}
};

void CrossBlockEdge(benchmark::State& state) {
    BenchMap map;
    // Both points lie in column 1 (x from 100 to 200), 10 units from each of its sides. The
    // position alternates between them each iteration.
    const D3DXVECTOR3 sides[2] = {{190.0f, 150.0f, 0.0f}, {110.0f, 150.0f, 0.0f}};
    int side = 0;
    double worst = 0.0;
    // The count is taken after the constructor's initial load, so only loads made by the timed
    // frames are counted.
    const int32_t before = map.blocksLoaded;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        map.UpdateBlocks(sides[side]);
        // This keeps the slowest single frame in milliseconds. The library's reported time is the
        // average frame, which would hide it.
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        side ^= 1;
    }
    state.counters["worst_ms"] = worst;
    // Blocks loaded during the run divided by iterations. For example, 2 loads per frame over 1000
    // frames gives 2.0.
    state.counters["blocks_per_frame"] =
        benchmark::Counter(static_cast<double>(map.blocksLoaded - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(CrossBlockEdge)->Unit(benchmark::kMicrosecond);

void FrameLoadingNothing(benchmark::State& state) {
    BenchMap map;
    // The two points are 10 units either side of column 1's middle, and the position alternates
    // between them.
    const D3DXVECTOR3 sides[2] = {{140.0f, 150.0f, 0.0f}, {160.0f, 150.0f, 0.0f}};
    int side = 0;
    double worst = 0.0;
    const int32_t before = map.blocksLoaded;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        map.UpdateBlocks(sides[side]);
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        side ^= 1;
    }
    state.counters["worst_ms"] = worst;
    // This is a total, not a per-frame rate, so any load during the run shows as a nonzero count.
    state.counters["blocks_loaded"] = static_cast<double>(map.blocksLoaded - before);
}
BENCHMARK(FrameLoadingNothing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
