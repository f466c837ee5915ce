// Any bytes as a zone view file. Either rejected with CRuntimeError, or
// written back: the same bytes, or bytes that read and write back unchanged
// (a file without the video part or with a negative video layer count, names
// with directories, flag bytes other than 0 and 1 and trailing bytes are
// normalised by one reading).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/world/ActivePoint.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    std::vector<char> written;
    try {
        written = WriteZoneViewFile(ReadZoneViewFile(begin, size, "fuzz.apf"));
    } catch (const CRuntimeError&) {
        return 0;
    }
    if (written.size() > size + 4) std::abort();
    if (written.size() == size && std::memcmp(written.data(), data, size) == 0) return 0;
    std::vector<char> again;
    try {
        again = WriteZoneViewFile(ReadZoneViewFile(written.data(), written.size(), "written.apf"));
    } catch (const CRuntimeError&) {
        std::abort();
    }
    if (again != written) std::abort();
    return 0;
}
