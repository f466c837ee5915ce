#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RecordIO.h"

// One record of the ability table "dv.nea": four length-prefixed strings, the
// preparation time, flags and type, the rune string, the weapon mask or school
// and the damage multiplier, little-endian.
struct TAbilityRecord {
    std::string name;         // text id of the name
    std::string id;
    std::string script;       // script file
    std::string description;  // text id of the description
    float time = 0.0f;        // preparation time in seconds
    int32_t flags = 0;
    int32_t type = 0;
    std::string runes;
    int32_t maskOrSchool = 0;  // weapon mask for type 0, school for type 1
    float multiplier = 0.0f;

    bool operator==(const TAbilityRecord&) const = default;
};

// The fewest bytes a record takes: five empty strings and five numbers.
inline constexpr uint64_t kAbilityRecordMinBytes = 5 * 4 + 5 * 4;

// A record that ends early throws CRuntimeError (CRecordReader).
TAbilityRecord ReadAbilityRecord(CRecordReader& reader);
void WriteAbilityRecord(CRecordWriter& writer, const TAbilityRecord& record);

// The whole table: a count and that many records. A count the bytes left
// cannot hold throws CRuntimeError before any record is read. The reader is
// left after the last record.
std::vector<TAbilityRecord> ReadAbilityTable(CRecordReader& reader);
std::vector<char> AbilityTableBytes(const std::vector<TAbilityRecord>& records);
