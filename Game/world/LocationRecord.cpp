/*
 * Reads and writes the binary location table. Each location has three counted strings and a zone
 * count; each zone has three strings, a layer count and 13-byte layers. Reads check counts against
 * the bytes left and reject empty folders; writes follow the read order field for field.
 */
#include "Game/world/LocationRecord.h"

#include "framework/Exceptions.h"

namespace {

// The smallest zone record: three empty strings and a layer count.
constexpr uint64_t kZoneRecordMinBytes = 4 * 4;

void WriteLayer(CRecordWriter& writer, const TZoneLayerRecord& layer) {
    writer.U32(static_cast<uint32_t>(layer.index));
    writer.U32(static_cast<uint32_t>(layer.width));
    writer.U32(static_cast<uint32_t>(layer.height));
    writer.U8(layer.mirrored ? 1 : 0);
}

}  // namespace

TZoneRecord ReadZoneRecord(CRecordReader& reader) {
    TZoneRecord r;
    r.name = reader.CountedString("zone name");
    r.id = reader.CountedString("zone id");
    r.folder = reader.CountedString("zone folder");
    if (r.folder.empty()) throw CRuntimeError("zone '" + r.id + "' has no folder");
    // The layer count is checked at 13 bytes a layer, so 30 bytes left allow at most 2 layers
    // before resize allocates.
    const uint32_t count = reader.Count(kZoneLayerRecordBytes, ("layer count of zone '" + r.id + "'").c_str());
    r.layers.resize(count);
    for (TZoneLayerRecord& layer : r.layers) {
        // Indexes pass through uint32, so a back layer -2 is written as 0xFFFFFFFE and reads back
        // as -2.
        layer.index = static_cast<int32_t>(reader.U32("layer index"));
        layer.width = static_cast<int32_t>(reader.U32("layer width"));
        layer.height = static_cast<int32_t>(reader.U32("layer height"));
        // Any nonzero byte reads as set; WriteLayer stores 1.
        layer.mirrored = reader.U8("layer scroll flag") != 0;
    }
    return r;
}

TLocationRecord ReadLocationRecord(CRecordReader& reader) {
    TLocationRecord r;
    r.name = reader.CountedString("location name");
    r.id = reader.CountedString("location id");
    r.folder = reader.CountedString("location folder");
    if (r.folder.empty()) throw CRuntimeError("location '" + r.id + "' has no folder");
    // Zones are checked at their 16-byte minimum each, which bounds the reserve; each zone's real
    // size is checked as it is read.
    const uint32_t count = reader.Count(kZoneRecordMinBytes, ("zone count of location '" + r.id + "'").c_str());
    r.zones.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        try {
            r.zones.push_back(ReadZoneRecord(reader));
        } catch (const CRuntimeError& error) {
            throw CRuntimeError("location '" + r.id + "', zone " + std::to_string(i) + ": " + error.Message());
        }
    }
    return r;
}

void WriteZoneRecord(CRecordWriter& writer, const TZoneRecord& r) {
    for (const std::string* text : {&r.name, &r.id, &r.folder}) writer.CountedString(*text);
    writer.U32(static_cast<uint32_t>(r.layers.size()));
    for (const TZoneLayerRecord& layer : r.layers) WriteLayer(writer, layer);
}

void WriteLocationRecord(CRecordWriter& writer, const TLocationRecord& r) {
    for (const std::string* text : {&r.name, &r.id, &r.folder}) writer.CountedString(*text);
    writer.U32(static_cast<uint32_t>(r.zones.size()));
    for (const TZoneRecord& zone : r.zones) WriteZoneRecord(writer, zone);
}

std::vector<char> LocationTableBytes(const std::vector<TLocationRecord>& records) {
    CRecordWriter writer;
    writer.U32(static_cast<uint32_t>(records.size()));
    for (const TLocationRecord& record : records) WriteLocationRecord(writer, record);
    return writer.data;
}
