// Any bytes as a map description: refused with CRuntimeError, or read again
// from what the writer makes of it with the same grid and blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/world/WorldMap.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDVMapDescription d;
    try {
        d = ReadMapDescription(reinterpret_cast<const char*>(data), size, "fuzz.dsc");
    } catch (const CRuntimeError&) {
        return 0;
    }
    if (d.blocksX < 1 || d.blocksY < 1 || d.blocks.size() != static_cast<size_t>(d.BlockCount())) std::abort();
    const std::vector<char> written = WriteMapDescription(d);
    const CDVMapDescription again = ReadMapDescription(written.data(), written.size(), "again.dsc");
    if (again.BlockCount() != d.BlockCount() ||
        std::memcmp(again.blocks.data(), d.blocks.data(), d.blocks.size() * sizeof(TMapBlockRect)) != 0)
        std::abort();
    return 0;
}
