#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/RecordIO.h"

// One stat block of a character record as it is stored: stats (strength,
// agility, endurance, HP, intelligence, perception), level, weapon skills
// (dagger, short sword, long sword, axe, hammer, club), magic skills
// (damage, heal, support).
struct TCharacterRecordStats {
    std::array<int32_t, 6> stats{};
    int32_t level = 0;
    std::array<int32_t, 6> weaponSkills{};
    std::array<int32_t, 3> magicSkills{};

    bool operator==(const TCharacterRecordStats&) const = default;
};

// One line of a character's animation table.
struct TCharacterRecordAnim {
    int32_t type = 0;  // 0..12
    std::string file;
    int32_t weaponKind = 0;  // 0 any weapon, 1..6 dagger..club

    bool operator==(const TCharacterRecordAnim&) const = default;
};

// One record of the character table "dv.nec", little-endian, strings as an
// int32 length and that many bytes.
struct TCharacterRecord {
    std::string name;  // text id
    std::string id;
    std::string model;  // with or without ".tnd"
    std::string aiScript;
    std::string defaultWeapon;
    TCharacterRecordStats weakest;
    TCharacterRecordStats strongest;
    float collisionRadius = 0.0f;
    std::vector<TCharacterRecordAnim> animations;

    bool operator==(const TCharacterRecord&) const = default;
};

// The most animation lines a record may have.
constexpr int32_t kMaxCharacterAnimations = 4096;

// A record that ends early, or whose animation count is negative or over the
// limit, throws CRuntimeError.
TCharacterRecord ReadCharacterRecord(CRecordReader& reader);
void WriteCharacterRecord(CRecordWriter& writer, const TCharacterRecord& record);
std::vector<char> CharacterRecordBytes(const TCharacterRecord& record);
