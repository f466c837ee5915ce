// Any bytes as an obstacle file: either refused with CRuntimeError, or empty
// for the placeholder lengths 0 and 4, or written back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    TObstacleFile file;
    try {
        file = ReadObstacleFile(bytes, size, "fuzz.obs");
    } catch (const CRuntimeError&) {
        return 0;
    }
    if (size == 0 || size == 4) {
        if (!file.records.empty() || !file.masks.empty()) std::abort();
        return 0;
    }
    const std::vector<char> written = WriteObstacleFile(file);
    if (written.size() != size || std::memcmp(written.data(), bytes, size) != 0) std::abort();
    return 0;
}
