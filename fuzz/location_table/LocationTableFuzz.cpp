// Any bytes as a location table: a count and that many records. Either rejected
// with CRuntimeError, or every record is written back to at most as many bytes
// as it took (a string only up to a zero byte in it) and reads back the same.
#include <cstdint>
#include <cstdlib>

#include "Game/world/LocationRecord.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    CRecordReader reader(begin, begin + size);
    try {
        const uint32_t count = reader.U32("location count");
        // Each record takes 16 bytes at least.
        for (uint32_t i = 0; i < count && reader.Left() > 0; ++i) {
            const uint64_t before = reader.Left();
            const TLocationRecord record = ReadLocationRecord(reader);
            CRecordWriter writer;
            WriteLocationRecord(writer, record);
            // A scroll flag byte other than 0 or 1 is written back as 1; a
            // string ends at a zero byte in it.
            if (writer.data.size() > before - reader.Left()) std::abort();
            CRecordReader again(writer.data.data(), writer.data.data() + writer.data.size());
            if (!(ReadLocationRecord(again) == record) || again.Left() != 0) std::abort();
        }
    } catch (const CRuntimeError&) {
        return 0;
    }
    return 0;
}
