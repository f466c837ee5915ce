// Loading a scene file against reading its bytes: a 12 MB file of 1000 meshes
// (300 vertices, 400 faces and two material groups each, over eight
// materials), written with the scene-file and mesh-data writers, loaded by the
// engine on the null device with its log going to a file, as the game does.
// Two more files of about the same size hold 4000 small meshes (75 vertices,
// 98 faces) and 250 large ones (1200 vertices, 1600 faces).
//
// Each iteration is one round: the file's bytes are read into memory, then the
// scene is loaded (the tree is freed outside the timing, and so is the work
// the heap leaves of it for its next request); a first round warms up. Run it
// alone: both sides are bound by memory traffic. Times are the thread's CPU
// time (user and system). The iteration time is the load's; the counters give
// the medians of the rounds: read_us, load_us and their ratio, and free_us,
// the freeing of the tree; read_faults and load_faults, the pages each side
// touched fresh (minor faults of the thread).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "tools/meshdata/MeshData.h"
#include "../BenchClock.h"

namespace {

constexpr int materialCount = 8;

// The meshes of a file: each a grid of side x side vertices, padded to verts
// with repeats of the grid's, and faces triangles over the grid's quads (at
// most all of them).
struct TShape {
    int meshes, side, verts, faces;
};

// A grid of quads split into two material groups over all the vertices.
std::vector<char> GridMesh(int index, const TShape& shape) {
    const int side = shape.side;
    std::vector<meshdata::TMeshVertex> verts;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            meshdata::TMeshVertex v;
            v.pos = {float(x + index % 64 * side), float(y), float(index / 64)};
            v.u = float(x) / float(side);
            v.v = float(y) / float(side);
            verts.push_back(v);
        }
    // A strip of extra points reusing the grid's.
    const size_t count = static_cast<size_t>(shape.verts);
    while (verts.size() < count) verts.push_back(verts[verts.size() % static_cast<size_t>(side * side)]);
    std::vector<TFace> faces;
    const size_t faceCount = static_cast<size_t>(shape.faces);
    for (int y = 0; y + 1 < side && faces.size() < faceCount; ++y)
        for (int x = 0; x + 1 < side && faces.size() < faceCount; ++x) {
            const auto at = [side](int cx, int cy) { return static_cast<uint16_t>(cy * side + cx); };
            faces.push_back({{at(x, y), at(x + 1, y), at(x, y + 1)}});
            faces.push_back({{at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}});
        }
    const uint32_t half = static_cast<uint32_t>(faces.size() / 2);
    const uint32_t m = static_cast<uint32_t>(index % materialCount);
    const uint32_t n = static_cast<uint32_t>(verts.size());
    const std::vector<TMatGroup> groups = {{half, m, 0, n},
                                           {static_cast<uint32_t>(faces.size()) - half, (m + 1) % materialCount, 0, n}};
    return meshdata::MeshData(verts, faces, groups);
}

std::vector<char> SceneBytes(const TShape& shape) {
    scenefile::TScene scene;
    for (int i = 0; i < materialCount; ++i) {
        scenefile::TMaterialRecord m;
        m.name = "material " + std::to_string(i) + " (mtl=plain)";
        m.diffuse[0] = float(i) / materialCount;
        scene.materials.push_back(m);
    }
    scene.root = scenefile::Node(UNKNOWN_NODE, "root");
    for (int i = 0; i < shape.meshes; ++i) {
        scenefile::TNodeRecord mesh = scenefile::Node(MESH_NODE, "mesh" + std::to_string(i));
        mesh.typeData = GridMesh(i, shape);
        scene.root.children.push_back(std::move(mesh));
    }
    return scenefile::SceneFile(scene);
}

class CDataFolder {
public:
    explicit CDataFolder(const TShape& shape) {
        path = std::filesystem::temp_directory_path() / ("dv_bench_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "default0.mtl") << "pass {\n}\n";
        std::ofstream(path / "plain.mtl") << "pass {\n  TEX = 0 0\n}\n";
        std::ofstream(path / "configList.cfg") << "diffuse {\n  MAP = \"DIFFUSE\"\n}\n";
        scenefile::WriteFile((path / "scene.tnd").string(), SceneBytes(shape));
    }
    ~CDataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// The whole file into memory, as a caller with no engine would read it.
size_t ReadBytes(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return 0;
    std::fseek(f.get(), 0, SEEK_END);
    const long size = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    // Not zero-filled, as the engine's own file buffer is not.
    const std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    const size_t n = std::fread(bytes.get(), 1, static_cast<size_t>(size), f.get());
    benchmark::DoNotOptimize(bytes.get());
    return n;
}

// The heap finishes freeing (sorts the freed pieces into its lists) at the
// next request of some size: made here, so that the next round's read does
// not pay for the tree freed outside the timing.
void SettleFreedMemory() {
    void* p = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

// The thread's minor page faults so far.
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

void SceneLoadVsRead(benchmark::State& state) {
    const TShape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                       static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
    CDataFolder folder(shape);
    const std::string file = (folder.path / "scene.tnd").string();
    const auto fileBytes = std::filesystem::file_size(file);
    IDirect3DDevice9* device = nullptr;
    dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device);
    CDirLoader loader;
    loader.AddDirectory(folder.path.string(), false);
    CLogFile log((folder.path / "log.txt").string(), true);
    CEngine3D::SetEngineLog(&log, false);
    {
        auto engine = std::make_unique<CEngine3D>(&loader, device);
        engine->SetInterface();

        // A first round outside the figures: the file in the page cache, the
        // material configurations and scripts loaded.
        {
            ReadBytes(file);
            CSceneNode* root = nullptr;
            CNodeLoader::LoadSceneFromFile(&root, "scene.tnd");
            if (root) root->DeleteTree();
        }
        std::vector<double> reads, loads, ratios, frees, readFaults, loadFaults;
        for (auto _ : state) {
            double faults = MinorFaults();
            double t = CpuSeconds();
            if (ReadBytes(file) != fileBytes) state.SkipWithError("the scene file reads short");
            const double read = CpuSeconds() - t;
            readFaults.push_back(MinorFaults() - faults);

            CSceneNode* root = nullptr;
            faults = MinorFaults();
            t = CpuSeconds();
            CNodeLoader::LoadSceneFromFile(&root, "scene.tnd");
            const double load = CpuSeconds() - t;
            loadFaults.push_back(MinorFaults() - faults);
            state.SetIterationTime(load);

            state.PauseTiming();
            if (!root || static_cast<int>(root->NumChildren()) != shape.meshes)
                state.SkipWithError("the scene did not load");
            t = CpuSeconds();
            if (root) root->DeleteTree();
            SettleFreedMemory();
            frees.push_back(CpuSeconds() - t);
            state.ResumeTiming();
            reads.push_back(read);
            loads.push_back(load);
            ratios.push_back(load / read);
        }
        state.counters["MB"] = double(fileBytes) / 1e6;
        state.counters["read_us"] = Median(reads) * 1e6;
        state.counters["load_us"] = Median(loads) * 1e6;
        state.counters["ratio"] = Median(ratios);
        state.counters["free_us"] = Median(frees) * 1e6;
        state.counters["read_faults"] = Median(readFaults);
        state.counters["load_faults"] = Median(loadFaults);
        CNodeLoader::DeleteThis();
    }
    CEngine3D::SetEngineLog(nullptr, false);
    device->Release();
}

}  // namespace

BENCHMARK(SceneLoadVsRead)
    ->ArgNames({"meshes", "side", "verts", "faces"})
    ->Args({1000, 16, 300, 400})
    ->Args({4000, 8, 75, 98})
    ->Args({250, 34, 1200, 1600})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
