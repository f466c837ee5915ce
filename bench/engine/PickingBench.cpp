/*
 * Measures ray picking against one mesh. BuildGrid fills a square grid of triangles in z = 0 and
 * bounds it with a volume of kind 1. Each iteration casts one ray straight down from z = 100 at a
 * scattered point on the grid and counts the hits.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"
#include "engine3D/nodes/MeshNode.h"

namespace {

// A square grid of about n triangles in the plane z = 0, 10 units a cell.
void BuildGrid(CMeshNode& mesh, int n) {
    // The grid has floor(sqrt(n / 2)) cells a side, and at least 1. For example, n = 128 gives 8
    // cells, 81 vertices and 128 triangles, while n = 1024 gives 22 cells and 968 triangles. At
    // 32768 there are 16641 vertices, which still fit 16-bit indices.
    const int cells = std::max(1, int(std::sqrt(n / 2.0)));
    const int side = cells + 1;
    mesh.ResizeVerts(uint32_t(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            mesh.AddVertex({{10.f * x, 10.f * y, 0}, {0, 0, 1}, 0xFFFFFFFF, float(x), float(y)});
    mesh.ResizeFaces(uint32_t(2 * cells * cells));
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // i is the cell's lower-left vertex. The two faces split the quad along its diagonal
            // from i to i + side + 1.
            const auto i = uint16_t(y * side + x);
            mesh.AddFace({{i, uint16_t(i + 1), uint16_t(i + side + 1)}});
            mesh.AddFace({{i, uint16_t(i + side + 1), uint16_t(i + side)}});
        }
    mesh.CreateBoundingVolume(1);
    // The bound is computed from the vertex positions, using the vertex format and stride.
    mesh.GetBound()->Create(mesh.verts.data(), uint32_t(mesh.verts.size()), fvfVertexPosNormColTex,
                            sizeof(TVertexPosNormColTex), 0);
    mesh.GetBound()->TransformIntoWorldCoordinates();
}

// Rays straight down onto the grid, spread over it.
void BM_RayPickMesh(benchmark::State& state) {
    CMeshNode mesh;
    BuildGrid(mesh, int(state.range(0)));
    // The extent is 10 * cells, the grid's width; 128 faces give 80.
    const float extent = 10.f * std::sqrt(float(mesh.faces.size()) / 2);
    D3DXVECTOR3 dir(0, 0, -1);
    int i = 0, hits = 0;
    for (auto _ : state) {
        // Stepping by 37 mod 101 and 59 mod 103 scatters the points over [0, 1). For example, i =
        // 3 gives u = 10/101 and v = 74/103.
        const float u = float((i * 37) % 101) / 101.f, v = float((i * 59) % 103) / 103.f;
        D3DXVECTOR3 origin(u * extent, v * extent, 100);
        TIntersection hit;
        hits += mesh.GetNodeHitByRay(&hit, &origin, &dir, true);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
    // The counter reports the actual triangle count, since it rounds down from the argument.
    state.counters["triangles"] = double(mesh.faces.size());
}

}  // namespace

BENCHMARK(BM_RayPickMesh)->Range(128, 32768);
