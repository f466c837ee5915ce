#include "Game/characters/ItemRecord.h"

namespace {

std::string ReadString(CRecordReader& reader, const char* what) {
    const uint32_t length = reader.U32(what);
    reader.Need(length, what);
    std::string text(reader.Pos(), length);
    reader.Skip(length, what);
    return text;
}

void WriteString(CRecordWriter& writer, const std::string& text) {
    writer.U32(static_cast<uint32_t>(text.size()));
    writer.Raw(text.data(), text.size());
}

}  // namespace

TItemRecord ReadItemRecord(CRecordReader& reader) {
    TItemRecord r;
    r.name = ReadString(reader, "item name");
    r.description = ReadString(reader, "item description");
    r.id = ReadString(reader, "item id");
    r.model = ReadString(reader, "item model");
    r.icon = ReadString(reader, "item icon");
    r.script = ReadString(reader, "item script");
    r.type = static_cast<int8_t>(reader.U8("item type"));
    r.reserved = static_cast<int32_t>(reader.U32("item reserved"));
    r.price = static_cast<int32_t>(reader.U32("item price"));
    r.strength = reader.F32("item strength dependency");
    r.attack = reader.U8("item attack");
    r.defence = reader.U8("item defence");
    return r;
}

void WriteItemRecord(CRecordWriter& writer, const TItemRecord& r) {
    for (const std::string* text : {&r.name, &r.description, &r.id, &r.model, &r.icon, &r.script})
        WriteString(writer, *text);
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
