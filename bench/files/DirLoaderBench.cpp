/*
 * Times name lookups and index rebuilds in a CDirLoader filled with made-up paths. IndexedLoader
 * moves the process into a per-process temporary directory, adds the names and a preferred
 * directory and rebuilds the index. Each benchmark then calls one loader method in its timed loop,
 * and the destructor restores the working directory and deletes the temporary one.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/DirLoader.h"

namespace {

// A loader over an index of names only (nothing on disk is opened), made in a
// temporary working directory so its own scan and report stay there.
class IndexedLoader {
public:
    explicit IndexedLoader(int files) {
        // The process id keeps runs that happen at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("dv_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        loader = std::make_unique<CDirLoader>();
        static const char* const extensions[] = {"dds", "tga", "wav", "tnd", "mtl"};
        for (int i = 0; i < files; ++i)
            loader->AddFile("/Data/Zone" + std::to_string(i % 97) + "/File" + std::to_string(i) + "." +
                            extensions[i % 5]);
        loader->AddPreferredDirectory("Patch");
        loader->RebuildIndex();
    }
    ~IndexedLoader() {
        // The loader is reset first, so anything it does on destruction still happens inside dir.
        loader.reset();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::unique_ptr<CDirLoader> loader;

private:
    std::filesystem::path dir, old;
};

void BM_FindFile(benchmark::State& state) {
    IndexedLoader indexed(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Number i * 5 + 3 always carries extension index 3, "tnd", and i < range / 5 keeps it
        // below the file count.
        Handle fh = indexed.loader->FindFile("file" + std::to_string(i * 5 + 3) + ".tnd");
        benchmark::DoNotOptimize(fh);
        // With 1000 files, i steps 0, 119, 38, ... modulo 200.
        i = (i + 7919) % static_cast<int>(state.range(0) / 5);
    }
}
BENCHMARK(BM_FindFile)->Arg(1000)->Arg(50000);

void BM_FindTexture(benchmark::State& state) {
    IndexedLoader indexed(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        Handle fh = indexed.loader->FindTexture("FILE" + std::to_string(i * 5) + ".png");
        benchmark::DoNotOptimize(fh);
        i = (i + 7919) % static_cast<int>(state.range(0) / 5);
    }
}
BENCHMARK(BM_FindTexture)->Arg(1000)->Arg(50000);

void BM_RebuildIndex(benchmark::State& state) {
    IndexedLoader indexed(static_cast<int>(state.range(0)));
    for (auto _ : state) indexed.loader->RebuildIndex();
}
BENCHMARK(BM_RebuildIndex)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
