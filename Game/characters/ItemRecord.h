#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RecordIO.h"

// One record of the item table "dv.nei": six length-prefixed strings, the
// type byte, two ints, a float and two unsigned bytes, little-endian.
struct TItemRecord {
    std::string name;         // text id of the name
    std::string description;  // text id of the description
    std::string id;
    std::string model;   // scene file, or empty
    std::string icon;    // icon file with a 4-character extension, or empty
    std::string script;  // script source, or empty
    int8_t type = 0;
    int32_t reserved = 0;
    int32_t price = 0;
    float strength = 0.0f;
    uint8_t attack = 0;
    uint8_t defence = 0;

    bool operator==(const TItemRecord&) const = default;
};

// A record that ends early throws CRuntimeError (CRecordReader).
TItemRecord ReadItemRecord(CRecordReader& reader);
void WriteItemRecord(CRecordWriter& writer, const TItemRecord& record);
std::vector<char> ItemRecordBytes(const TItemRecord& record);
