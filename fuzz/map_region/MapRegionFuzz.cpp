// Any bytes as a region file: refused with CRuntimeError, or written back to
// the same bytes, and every cell's look-up stays inside its row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/world/MapRegions.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    TMapRegionFile file;
    try {
        file = ReadMapRegionFile(bytes, size, "fuzz.mr");
    } catch (const CRuntimeError&) {
        return 0;
    }
    const std::vector<char> written = WriteMapRegionFile(file);
    if (written.size() != size || std::memcmp(written.data(), bytes, size) != 0) std::abort();
    CMapRegion region;
    region.Set(file);
    const int32_t w = region.Width(), h = region.Rows();
    for (int32_t y : {-1, 0, h / 2, h - 1, h})
        for (int32_t x : {-1, 0, w / 2, w - 1, w}) (void)region.GetAt(x, y);
    return 0;
}
