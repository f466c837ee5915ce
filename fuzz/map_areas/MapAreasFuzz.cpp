// The first byte is the map's block count (0 to 15), the rest a script-area
// file: refused with CRuntimeError, or written and read again to the same
// bytes, with every block list's indices naming a place.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Game/world/MapScriptAreas.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t blocks = data[0] % 16;
    TScriptAreaFile file;
    try {
        file = ReadScriptAreaFile(reinterpret_cast<const char*>(data + 1), size - 1, blocks, "fuzz.msa");
    } catch (const CRuntimeError&) {
        return 0;
    }
    if (file.blockLists.size() != static_cast<size_t>(blocks)) std::abort();
    for (const auto& list : file.blockLists)
        for (int32_t index : list)
            if (index < 0 || static_cast<size_t>(index) >= file.places.size()) std::abort();
    const std::vector<char> written = WriteScriptAreaFile(file);
    const TScriptAreaFile again = ReadScriptAreaFile(written.data(), written.size(), blocks, "again.msa");
    if (WriteScriptAreaFile(again) != written) std::abort();
    return 0;
}
