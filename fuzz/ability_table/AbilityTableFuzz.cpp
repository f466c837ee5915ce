// Any bytes as an ability table: a count and that many records. Either rejected
// with CRuntimeError, or every record written back gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/fight/AbilityRecord.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    CRecordReader reader(begin, begin + size);
    CRecordWriter writer;
    try {
        const uint32_t count = reader.U32("ability count");
        writer.U32(count);
        // Each record takes 40 bytes at least.
        for (uint32_t i = 0; i < count && reader.Left() > 0; ++i) WriteAbilityRecord(writer, ReadAbilityRecord(reader));
    } catch (const CRuntimeError&) {
        return 0;
    }
    const size_t read = size - reader.Left();
    if (writer.data.size() != read || (read && std::memcmp(writer.data.data(), data, read) != 0)) std::abort();
    return 0;
}
