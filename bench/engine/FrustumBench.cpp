/*
 * Measures frustum culling cost. Field places n nodes on a 40-unit grid, gives each a bounding
 * volume of the given kind made from a 20-unit cube moved into world space, and sets up the
 * camera's frustum once. Each iteration, Cull counts the nodes whose volume is not entirely
 * outside.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine3D/core/Camera.h"
#include "engine3D/core/bbox.h"
#include "engine3D/nodes/SceneNode.h"

namespace {

// N nodes with a box or a sphere each, spread on a grid around a camera that
// looks along +y, so that some are inside, some cut and some are outside.
struct Field {
    explicit Field(int n, int kind) {
        // The camera sits at y = -500 looking at the origin, with near and far planes at 10 and
        // 3000. The frustum step comes after the matrices.
        camera.SetOrigin(0, -500, 0);
        camera.SetTarget(0, 0, 0);
        camera.Planes(10, 3000);
        camera.CalcMatrices();
        camera.CalcViewFrustum();
        for (int i = 0; i < n; ++i) {
            auto node = std::make_unique<CSceneNode>();
            D3DXMATRIX m;
            // For example, i = 100 lands at x = (36 - 32) * 40 = 160 and y = 40. Positions run
            // from -1280 to 1240 in x and from 0 to 2520 in y, and counts above 4096 rise in z.
            D3DXMatrixTranslation(&m, float(i % 64 - 32) * 40, float(i / 64 % 64) * 40, float(i / 4096) * 40);
            node->SetTmMat(&m);
            node->CreateBoundingVolume(kind);
            D3DXVECTOR3 corners[2] = {{-10, -10, -10}, {10, 10, 10}};
            node->GetBound()->Create(corners, 2, 0, sizeof(D3DXVECTOR3), 0);
            // After this step, IsVisible tests the volume at the node's own position.
            node->GetBound()->TransformIntoWorldCoordinates();
            nodes.push_back(std::move(node));
        }
    }
    CCameraTarget camera;
    std::vector<std::unique_ptr<CSceneNode>> nodes;
};

void Cull(benchmark::State& state, int kind) {
    Field field(static_cast<int>(state.range(0)), kind);
    for (auto _ : state) {
        int visible = 0;
        // The comparison counts both inside and cut volumes as visible.
        for (auto& node : field.nodes) visible += node->GetBound()->IsVisible(&field.camera) != VOLUME_OUTSIDE;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FrustumCullBoxes(benchmark::State& state) { Cull(state, 1); }
void BM_FrustumCullSpheres(benchmark::State& state) { Cull(state, 2); }

}  // namespace

// With the library's default multiplier of 8, the sizes run are 64, 512, 4096 and 16384 nodes.
BENCHMARK(BM_FrustumCullBoxes)->Range(64, 16384);
BENCHMARK(BM_FrustumCullSpheres)->Range(64, 16384);
