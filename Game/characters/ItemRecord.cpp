/*
 * Moves one item table record between a CRecordReader or CRecordWriter and a TItemRecord, field by
 * field in one fixed order; ItemRecordBytes returns the bytes the writer collected for one record.
 */
#include "Game/characters/ItemRecord.h"

TItemRecord ReadItemRecord(CRecordReader& reader) {
    TItemRecord r;
    r.name = reader.CountedString("item name");
    r.description = reader.CountedString("item description");
    r.id = reader.CountedString("item id");
    r.model = reader.CountedString("item model");
    r.icon = reader.CountedString("item icon");
    r.script = reader.CountedString("item script");
    // The unsigned byte becomes a signed type code, so 251 reads as -5, and the writer's cast
    // turns -5 back into 251.
    r.type = static_cast<int8_t>(reader.U8("item type"));
    r.reserved = static_cast<int32_t>(reader.U32("item reserved"));
    r.price = static_cast<int32_t>(reader.U32("item price"));
    r.strength = reader.F32("item strength dependency");
    r.attack = reader.U8("item attack");
    r.defence = reader.U8("item defence");
    return r;
}

void WriteItemRecord(CRecordWriter& writer, const TItemRecord& r) {
    // Same order as ReadItemRecord.
    for (const std::string* text : {&r.name, &r.description, &r.id, &r.model, &r.icon, &r.script})
        writer.CountedString(*text);
    writer.U8(static_cast<uint8_t>(r.type));
    writer.U32(static_cast<uint32_t>(r.reserved));
    writer.U32(static_cast<uint32_t>(r.price));
    writer.F32(r.strength);
    writer.U8(r.attack);
    writer.U8(r.defence);
}

std::vector<char> ItemRecordBytes(const TItemRecord& record) {
    CRecordWriter writer;
    WriteItemRecord(writer, record);
    return writer.data;
}
