// Any bytes as an item table: a count and that many records. Either rejected
// with CRuntimeError, or every record written back gives the same bytes (a
// string only up to a zero byte in it) and those bytes read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/characters/ItemRecord.h"
#include "framework/Exceptions.h"

namespace {

// The table's records written again from the bytes; read: the bytes they took.
std::vector<char> Rewritten(const char* begin, size_t size, size_t& read) {
    CRecordReader reader(begin, begin + size);
    CRecordWriter writer;
    const uint32_t count = reader.U32("item count");
    writer.U32(count);
    for (uint32_t i = 0; i < count && reader.Left() > 0; ++i) WriteItemRecord(writer, ReadItemRecord(reader));
    read = size - reader.Left();
    return writer.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t read = 0;
    std::vector<char> written;
    try {
        written = Rewritten(reinterpret_cast<const char*>(data), size, read);
    } catch (const CRuntimeError&) {
        return 0;
    }
    // A string ends at a zero byte in it, so what follows is not written back.
    if (written.size() > read || (written.size() == read && read && std::memcmp(written.data(), data, read) != 0))
        std::abort();
    size_t again = 0;
    if (Rewritten(written.data(), written.size(), again) != written || again != written.size()) std::abort();
    return 0;
}
