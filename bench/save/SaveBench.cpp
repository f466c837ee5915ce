// Saving and loading a generated game record of over 1 MiB of text, each next
// to zlib alone on the same text (compress2 at level 9, uncompress).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "Game/save/LoadSave.h"

namespace {

// Characters with their properties, perks and scripts, as the writer writes them.
const std::string& RecordText() {
    static const std::string text = [] {
        CDVLoadSave save;
        save.BeginText();
        save.OpenBlock("%savegame", true);
        save.WriteInt("version", 1);
        save.WriteDouble("game-time", 1234.5678);
        for (int c = 0; save.Level() > 0 && c < 3300; ++c) {
            save.OpenBlock("%character NPC_" + std::to_string(c));
            save.WriteString("name", "Postava cislo " + std::to_string(c));
            save.WriteFloat("x", 0.37f * static_cast<float>(c));
            save.WriteFloat("y", -1.5f * static_cast<float>(c));
            for (int p = 0; p < 12; ++p) save.WriteInt("perk" + std::to_string(p), c * 31 + p);
            save.OpenBlock("%script");
            save.WriteKey("int visits", std::to_string(c % 7));
            save.WriteKey("string line", FormatSaveString("Dobry den, pocestny " + std::to_string(c)));
            save.CloseBlock();
            save.CloseBlock();
        }
        save.CloseBlock();
        return save.EndText();
    }();
    return text;
}

void SaveContainer(benchmark::State& state) {
    const TSaveContainer container{true, "20240102T030405", "bench", RecordText()};
    for (auto _ : state) benchmark::DoNotOptimize(MakeCheckedSaveContainer(container));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordText().size()));
}
BENCHMARK(SaveContainer)->Unit(benchmark::kMillisecond);

void ZlibCompressAlone(benchmark::State& state) {
    const std::string& text = RecordText();
    std::string out(compressBound(static_cast<uLong>(text.size())), '\0');
    for (auto _ : state) {
        uLongf size = out.size();
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ZlibCompressAlone)->Unit(benchmark::kMillisecond);

void LoadContainer(benchmark::State& state) {
    const std::string bytes = MakeSaveContainer({true, "20240102T030405", "bench", RecordText()});
    for (auto _ : state) benchmark::DoNotOptimize(ReadSaveContainer(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordText().size()));
}
BENCHMARK(LoadContainer)->Unit(benchmark::kMillisecond);

void ZlibUncompressAlone(benchmark::State& state) {
    const std::string& text = RecordText();
    std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf packedSize = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   packedSize);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ZlibUncompressAlone)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
