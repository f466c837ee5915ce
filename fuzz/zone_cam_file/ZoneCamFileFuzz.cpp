// Any bytes as a zone file: either refused with CRuntimeError, or written
// back to the same bytes as far as the reader read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/world/ZoneNode.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    TZoneCamFile file;
    try {
        file = ReadZoneCamFile(bytes, size, "fuzz.cam");
    } catch (const CRuntimeError&) {
        return 0;
    }
    const std::vector<char> written = WriteZoneCamFile(file);
    if (written.size() > size || std::memcmp(written.data(), bytes, written.size()) != 0) std::abort();
    return 0;
}
