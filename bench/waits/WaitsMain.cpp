// The waits a player sees, from the key or message that starts each to the
// first frame that takes the player's input again: New Game to the first
// zone, F9 at the title (the quick save of the first zone), the gate to the
// yard, the court to the world map, the map to the hut, the start of the
// forest's fight to the hero's first choice, and the victory to the map.
//
// Each round runs the game's side and the baseline's in processes of their
// own (this program started again with --waits-child), in turning order: the
// game program on the demo data, led to where the wait begins, times it the
// first time that process does it (cold) and then three times more (warm);
// the baseline's process reads, decodes, uploads and compiles the files that
// the game's cold wait opened, once cold and three times warm (see
// WaitsBaseline.cpp). The counters are medians over the rounds (warm: over all
// warm runs) in milliseconds: the wait in real time and in the main thread's
// processor time, the part of it that timed parts took by the game's own
// clocks (fades, the fight's intro, gauges, actions and count-down), the rest
// (work), the baseline and its phases, and the ratios work / baseline.
//
// --waits-rounds=N sets the rounds (3 by default).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Waits.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"
#include "../BenchClock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWarmRuns = 3;
int gRounds = 3;
fs::path gFolder;

fs::path Data() { return gFolder / "data"; }

// This program again with the arguments; its exit code (-1 when it did not end by itself).
int RunChild(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The demo data and the quick save, once for all waits; empty when ready.
std::string Prepare() {
    static std::string why = [] {
        gFolder = fs::temp_directory_path() / ("dv_waits" + std::to_string(::getpid()));
        fs::create_directories(gFolder);
        std::string error;
        if (!WriteDemoData(Data().string(), error)) return "the demo data: " + error;
        WriteDemoWorld(Data());
        if (RunChild({"--waits-child=quicksave", "--data=" + Data().string()}) != 0)
            return std::string("the quick save could not be written");
        return std::string();
    }();
    return why;
}

double MedianOf(const waits::TResults& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? 0 : Median(it->second);
}

void Append(waits::TResults& into, const waits::TResults& from) {
    for (const auto& [key, values] : from) into[key].insert(into[key].end(), values.begin(), values.end());
}

void Wait(benchmark::State& state, const std::string& wait) {
    if (std::string why = Prepare(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const fs::path out = gFolder / wait;
    const std::string game = out.string() + ".game", base = out.string() + ".base", list = game + ".files";
    waits::TResults games, bases;
    std::vector<double> coldRatio, warmRatio, coldCpuRatio;
    bool gameFirst = true;
    auto runGame = [&] {
        return RunChild({"--waits-child=game", "--wait=" + wait, "--data=" + Data().string(), "--out=" + game,
                         "--warm=" + std::to_string(kWarmRuns)}) == 0;
    };
    auto runBase = [&] {
        return RunChild({"--waits-child=baseline", "--data=" + Data().string(), "--list=" + list, "--out=" + base,
                         "--warm=" + std::to_string(kWarmRuns)}) == 0;
    };
    // The first baseline needs a list of files.
    if (!runGame()) {
        state.SkipWithError("the game's side failed (see its error above)");
        return;
    }
    for (auto _ : state) {
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) ok = (k == 0) == gameFirst ? runGame() : runBase();
        gameFirst = !gameFirst;
        if (!ok) {
            state.SkipWithError("a side failed (see its error above)");
            return;
        }
        const waits::TResults g = waits::ReadResults(game), b = waits::ReadResults(base);
        Append(games, g);
        Append(bases, b);
        const double coldWork = MedianOf(g, "cold_real_ms") - MedianOf(g, "cold_timed_ms");
        const double warmWork = MedianOf(g, "warm_real_ms") - MedianOf(g, "warm_timed_ms");
        coldRatio.push_back(coldWork / MedianOf(b, "cold_real_ms"));
        warmRatio.push_back(warmWork / MedianOf(b, "warm_real_ms"));
        coldCpuRatio.push_back(MedianOf(g, "cold_cpu_ms") / MedianOf(b, "cold_cpu_ms"));
        state.SetIterationTime(MedianOf(g, "cold_real_ms") / 1e3);
    }
    auto& c = state.counters;
    for (const char* side : {"cold", "warm"}) {
        const std::string s = side;
        c[s + "_ms"] = MedianOf(games, s + "_real_ms");
        c[s + "_cpu_ms"] = MedianOf(games, s + "_cpu_ms");
        c[s + "_timed_ms"] = MedianOf(games, s + "_timed_ms");
        c[s + "_work_ms"] = MedianOf(games, s + "_real_ms") - MedianOf(games, s + "_timed_ms");
        c[s + "_frames"] = MedianOf(games, s + "_frames");
        c[s + "_longest_frame_ms"] = MedianOf(games, s + "_longest_frame_ms");
        c["base_" + s + "_ms"] = MedianOf(bases, s + "_real_ms");
        c["base_" + s + "_cpu_ms"] = MedianOf(bases, s + "_cpu_ms");
    }
    for (const char* phase : {"read", "decode", "upload", "compile"})
        c[std::string("base_") + phase + "_ms"] = MedianOf(bases, std::string("cold_") + phase + "_ms");
    for (const char* count : {"files", "kb", "images", "scripts", "script_misses"})
        c[count] = MedianOf(bases, std::string("cold_") + count);
    c["cold_ratio"] = Median(coldRatio);
    c["cold_cpu_ratio"] = Median(coldCpuRatio);
    c["warm_ratio"] = Median(warmRatio);
    // Met: at most 1.5x the baseline and under a second, besides the timed parts.
    const bool met =
        c["cold_ratio"] <= 1.5 && c["warm_ratio"] <= 1.5 && c["cold_work_ms"] < 1000 && c["warm_work_ms"] < 1000;
    c["goal_met"] = met ? 1 : 0;
}

std::string Flag(int argc, char** argv, const char* name) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string child = Flag(argc, argv, "waits-child");
    if (!child.empty()) {
        const std::string data = Flag(argc, argv, "data"), out = Flag(argc, argv, "out");
        const int warm = std::atoi(Flag(argc, argv, "warm").c_str());
        if (child == "game") return waits::RunGameSide(Flag(argc, argv, "wait"), data, out, warm);
        if (child == "baseline") return waits::RunBaselineSide(data, Flag(argc, argv, "list"), out, warm);
        if (child == "quicksave") return waits::WriteQuickSave(data);
        return 2;
    }
    if (const std::string rounds = Flag(argc, argv, "waits-rounds"); !rounds.empty())
        gRounds = std::max(1, std::atoi(rounds.c_str()));
    for (const std::string& wait : waits::kWaits)
        benchmark::RegisterBenchmark(("Wait/" + wait).c_str(), Wait, wait)
            ->Iterations(gRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!gFolder.empty() && !std::getenv("DV_KEEP_BENCH_DATA")) fs::remove_all(gFolder, ignored);
    return 0;
}
