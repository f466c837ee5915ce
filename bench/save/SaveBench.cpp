// Saving and loading a whole game as the game does it, each next to plain C
// doing the same work on the same bytes.
//
// The game: the demo data played into a state with every kind of record (a
// party, inventories, the world, quests, a running conversation, script
// globals, a timeline with every savable action), as the save tests build it.
//
// SaveWholeGame: CDVLoadSave::Save as the save screens call it (the record
// text written from the game, compressed, the container, a temporary file
// flushed to disk and renamed over the save, the folder flushed) against
// plain C given the record text: compress2 at level 9, the container's
// header, open, write, fsync, close, rename and fsync of the folder.
// LoadWholeGame: CDVLoadSave::Read (the file read, inflated, checked and
// parsed into the record tree; the running game is not touched) against
// plain C: open, read, close and uncompress; a third figure is the restore
// into the running game that follows.
// SaveRecordText: the record text alone (warm: one save after another)
// against compress2 of it, the game's own share of a save.
//
// Each iteration is one round of both sides, which goes first taking turns
// (a flush to disk costs more right after another), and both replace the same
// file; a first round warms up.
// Times are the thread's CPU time (the disk's own time is not in it). The
// iteration time is the game's; the counters give the medians of the rounds:
// plain_us, game_us and the median of the per-round ratios. The flushes make
// single rounds noisy: run it alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/save/LoadSave.h"
#include "WholeSaveGame.h"
#include "../BenchClock.h"

namespace {

namespace fs = std::filesystem;

// The game of the save tests, furnished, with a folder for its saves.
struct Game {
    Game() {
        whole.Fresh();
        whole.Furnish();
        folder = whole.dir.path / "Profiles" / "bench";
        fs::create_directories(folder);
    }
    savetest::CWholeSaveGame whole;
    fs::path folder;
};

// The rounds' figures.
struct Rounds {
    std::vector<double> plain, game, ratio;
    void Add(benchmark::State& state, double plainSeconds, double gameSeconds) {
        plain.push_back(plainSeconds);
        game.push_back(gameSeconds);
        ratio.push_back(gameSeconds / plainSeconds);
        state.SetIterationTime(gameSeconds);
    }
    void Report(benchmark::State& state) const {
        state.counters["plain_us"] = Median(plain) * 1e6;
        state.counters["game_us"] = Median(game) * 1e6;
        state.counters["ratio"] = Median(ratio);
    }
};

// --- plain C

void PutU32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The save file of a text, as a C programmer writes it: the header and the
// compressed text in one buffer, a temporary file flushed and renamed over
// the save, and the folder flushed so that the rename lasts.
bool PlainSave(const char* folder, const char* path, const char* temp, const std::string& name,
               const std::string& text) {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32];
    const size_t stampSize = strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    const size_t head = 4 + 4 + stampSize + 4 + name.size() + 4 + 4;
    uLongf packed = compressBound(static_cast<uLong>(text.size()));
    unsigned char* bytes = static_cast<unsigned char*>(malloc(head + packed));
    if (!bytes) return false;
    bool ok = compress2(bytes + head, &packed, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), 9) == Z_OK;
    unsigned char* at = bytes;
    PutU32(at, 0x18CF7BE3u);
    PutU32(at + 4, static_cast<uint32_t>(stampSize));
    memcpy(at + 8, stamp, stampSize);
    at += 8 + stampSize;
    PutU32(at, static_cast<uint32_t>(name.size()));
    memcpy(at + 4, name.data(), name.size());
    at += 4 + name.size();
    PutU32(at, static_cast<uint32_t>(packed));
    PutU32(at + 4, static_cast<uint32_t>(text.size()));
    const int fd = ok ? open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    ok = fd >= 0 && WriteAll(fd, bytes, head + packed) && fsync(fd) == 0;
    if (fd >= 0) ok = close(fd) == 0 && ok;
    free(bytes);
    if (!ok || rename(temp, path) != 0) return false;
    const int dir = open(folder, O_RDONLY | O_DIRECTORY);
    if (dir < 0) return false;
    ok = fsync(dir) == 0;
    close(dir);
    return ok;
}

// The text of a save file: read whole, the header's fields taken, inflated.
bool PlainLoad(const char* path, std::vector<unsigned char>& file, std::vector<unsigned char>& text) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    file.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < file.size()) {
        const ssize_t n = read(fd, file.data() + done, file.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != file.size() || done < 12) return false;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(file[at + i]) << (8 * i);
        return v;
    };
    size_t at = 4;
    at += 4 + u32(at);  // stamp
    at += 4 + u32(at);  // name
    const uint32_t packed = u32(at), size = u32(at + 4);
    at += 8;
    if (at + packed != file.size()) return false;
    text.resize(size);
    uLongf produced = size;
    return uncompress(text.data(), &produced, file.data() + at, packed) == Z_OK && produced == size;
}

// --- the rounds

void SaveWholeGame(benchmark::State& state) {
    Game game;
    const std::string name = "Bench-Z_YARD";
    // Both sides replace the same file: the cost of a flush depends on the
    // file's name and place in the folder.
    const std::string folder = game.folder.string(), gamePath = folder + "/bench.sav", plainPath = gamePath,
                      plainTemp = gamePath + ".tmp";
    const std::string text = savetest::CWholeSaveGame::Saved();
    auto gameSave = [&] {
        CDVLoadSave save;
        save.SetName(name);
        save.Save(gamePath, true);
    };
    gameSave();
    if (!PlainSave(folder.c_str(), plainPath.c_str(), plainTemp.c_str(), name, text)) {
        state.SkipWithError("plain C could not save");
        return;
    }
    Rounds rounds;
    bool plainFirst = true;
    for (auto _ : state) {
        double plain = 0, game = 0;
        for (int side = 0; side < 2; ++side) {
            const double t = CpuSeconds();
            if ((side == 0) == plainFirst) {
                if (!PlainSave(folder.c_str(), plainPath.c_str(), plainTemp.c_str(), name, text))
                    state.SkipWithError("plain C could not save");
                plain = CpuSeconds() - t;
            } else {
                gameSave();
                game = CpuSeconds() - t;
            }
        }
        plainFirst = !plainFirst;
        rounds.Add(state, plain, game);
    }
    rounds.Report(state);
    state.counters["text_bytes"] = double(text.size());
    state.counters["file_bytes"] = double(fs::file_size(gamePath));
}
BENCHMARK(SaveWholeGame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void SaveRecordText(benchmark::State& state) {
    Game game;
    const std::string text = savetest::CWholeSaveGame::Saved();
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(text.size())));
    Rounds rounds;
    for (auto _ : state) {
        double t = CpuSeconds();
        uLongf size = packed.size();
        compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  9);
        const double plain = CpuSeconds() - t;
        t = CpuSeconds();
        CDVLoadSave save;
        benchmark::DoNotOptimize(save.WriteText());
        rounds.Add(state, plain, CpuSeconds() - t);
    }
    rounds.Report(state);
}
BENCHMARK(SaveRecordText)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void LoadWholeGame(benchmark::State& state) {
    Game game;
    const std::string path = (game.folder / "game.sav").string();
    {
        CDVLoadSave save;
        save.SetName("Bench-Z_YARD");
        save.Save(path, true);
    }
    std::vector<unsigned char> file, text;
    if (!PlainLoad(path.c_str(), file, text)) {
        state.SkipWithError("plain C could not load");
        return;
    }
    std::vector<double> restores;
    Rounds rounds;
    for (auto _ : state) {
        double t = CpuSeconds();
        if (!PlainLoad(path.c_str(), file, text)) state.SkipWithError("plain C could not load");
        const double plain = CpuSeconds() - t;
        CDVLoadSave load;
        t = CpuSeconds();
        load.Read(path);
        const double read = CpuSeconds() - t;
        t = CpuSeconds();
        load.Restore();
        restores.push_back(CpuSeconds() - t);
        rounds.Add(state, plain, read);
    }
    rounds.Report(state);
    state.counters["restore_us"] = Median(restores) * 1e6;
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(LoadWholeGame)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
