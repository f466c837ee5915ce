/*
 * Reads and writes ability records field by field in one fixed order, and builds a whole table as
 * a record count followed by the records. The read and write methods must keep the same field
 * order for the bytes to round-trip. Strings go through CountedString, and the integers travel as
 * U32.
 */
#include "Game/fight/AbilityRecord.h"

TAbilityRecord ReadAbilityRecord(CRecordReader& reader) {
    TAbilityRecord r;
    r.name = reader.CountedString("ability name");
    r.id = reader.CountedString("ability id");
    r.script = reader.CountedString("ability script file");
    r.description = reader.CountedString("ability description");
    r.time = reader.F32("ability preparation time");
    // Signed fields travel as their 32-bit pattern and are cast back, so -1 is written as
    // 0xFFFFFFFF and read as -1 again.
    r.flags = static_cast<int32_t>(reader.U32("ability flags"));
    r.type = static_cast<int32_t>(reader.U32("ability type"));
    r.runes = reader.CountedString("ability runes");
    r.maskOrSchool = static_cast<int32_t>(reader.U32("ability weapon mask or school"));
    r.multiplier = reader.F32("ability damage multiplier");
    return r;
}

void WriteAbilityRecord(CRecordWriter& writer, const TAbilityRecord& r) {
    // The four strings go out in the order ReadAbilityRecord takes them.
    for (const std::string* text : {&r.name, &r.id, &r.script, &r.description}) writer.CountedString(*text);
    writer.F32(r.time);
    writer.U32(static_cast<uint32_t>(r.flags));
    writer.U32(static_cast<uint32_t>(r.type));
    writer.CountedString(r.runes);
    writer.U32(static_cast<uint32_t>(r.maskOrSchool));
    writer.F32(r.multiplier);
}

std::vector<char> AbilityTableBytes(const std::vector<TAbilityRecord>& records) {
    CRecordWriter writer;
    writer.U32(static_cast<uint32_t>(records.size()));
    for (const TAbilityRecord& record : records) WriteAbilityRecord(writer, record);
    return writer.data;
}
