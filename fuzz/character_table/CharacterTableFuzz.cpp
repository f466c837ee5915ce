// Any bytes as a character table: a count and that many records. Either
// rejected with CRuntimeError, or every record written back gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/characters/CharacterRecord.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    CRecordReader reader(begin, begin + size);
    CRecordWriter writer;
    try {
        const uint32_t count = reader.U32("character count");
        writer.U32(count);
        for (uint32_t i = 0; i < count && reader.Left() > 0; ++i)
            WriteCharacterRecord(writer, ReadCharacterRecord(reader));
    } catch (const CRuntimeError&) {
        return 0;
    }
    const size_t read = size - reader.Left();
    if (writer.data.size() != read || (read && std::memcmp(writer.data.data(), data, read) != 0)) std::abort();
    return 0;
}
