#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RecordIO.h"

// One record of the ability table "dv.nea": four length-prefixed strings, the
// preparation time, flags and type, the rune string, the weapon mask or school
// and the damage multiplier, little-endian.
struct TAbilityRecord {
    std::string name;  // text id of the name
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

// A record that ends early throws CRuntimeError (CRecordReader).
TAbilityRecord ReadAbilityRecord(CRecordReader& reader);
void WriteAbilityRecord(CRecordWriter& writer, const TAbilityRecord& record);

// The bytes of a whole table: the count and the records.
std::vector<char> AbilityTableBytes(const std::vector<TAbilityRecord>& records);
