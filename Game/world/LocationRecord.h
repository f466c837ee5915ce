#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RecordIO.h"

// The location table "dv.nez": an int32 count of location records, each with
// its zone records, little-endian; strings are an int32 byte count and the
// bytes.

// One image layer of a zone: 0 the render layer, n > 0 fore layer n, -n back
// layer n; 13 bytes in the file.
struct TZoneLayerRecord {
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool mirrored = false;  // one byte, nonzero = set

    bool operator==(const TZoneLayerRecord&) const = default;
};
constexpr uint64_t kZoneLayerRecordBytes = 13;

struct TZoneRecord {
    std::string name;    // text id of the shown name
    std::string id;
    std::string folder;  // below the location's folder; the base name of the zone's files
    std::vector<TZoneLayerRecord> layers;

    bool operator==(const TZoneRecord&) const = default;
};

struct TLocationRecord {
    std::string name;  // text id of the shown name
    std::string id;
    std::string folder;
    std::vector<TZoneRecord> zones;

    bool operator==(const TLocationRecord&) const = default;
};

// A record that ends early, a count larger than the bytes left can hold, or an
// empty folder name throws CRuntimeError naming the location or zone.
TZoneRecord ReadZoneRecord(CRecordReader& reader);
TLocationRecord ReadLocationRecord(CRecordReader& reader);
void WriteZoneRecord(CRecordWriter& writer, const TZoneRecord& record);
void WriteLocationRecord(CRecordWriter& writer, const TLocationRecord& record);

// The bytes of a whole table: the count and the records.
std::vector<char> LocationTableBytes(const std::vector<TLocationRecord>& records);
