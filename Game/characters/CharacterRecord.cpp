/*
 * Reads and writes one character record in a fixed field order: five counted strings, two stat
 * blocks, the collision radius, then the animation table with its count first. The reader and the
 * writer walk the same order, so a record written within the limits reads back equal.
 * CharacterRecordBytes serializes a record into a fresh writer and returns that writer's buffer.
 */
#include "Game/characters/CharacterRecord.h"

#include <string>

namespace {

// Fixed bytes of one animation line besides its file name: type, name length, weapon kind.
constexpr uint64_t kAnimationLineBytes = 12;

// Values are stored as unsigned 32-bit. The cast reinterprets them, so a negative number written
// by WriteInts, such as -1, reads back as -1.
int32_t ReadInt(CRecordReader& reader, const char* what) { return static_cast<int32_t>(reader.U32(what)); }

template <size_t N>
void ReadInts(CRecordReader& reader, std::array<int32_t, N>& values, const char* what) {
    for (int32_t& value : values) value = ReadInt(reader, what);
}

template <size_t N>
void WriteInts(CRecordWriter& writer, const std::array<int32_t, N>& values) {
    for (const int32_t value : values) writer.U32(static_cast<uint32_t>(value));
}

// The order must match WriteStats: six stats, the level, six weapon skills and three magic skills,
// 16 values in all.
TCharacterRecordStats ReadStats(CRecordReader& reader) {
    TCharacterRecordStats s;
    ReadInts(reader, s.stats, "character stats");
    s.level = ReadInt(reader, "character level");
    ReadInts(reader, s.weaponSkills, "character weapon skills");
    ReadInts(reader, s.magicSkills, "character magic skills");
    return s;
}

void WriteStats(CRecordWriter& writer, const TCharacterRecordStats& s) {
    WriteInts(writer, s.stats);
    writer.U32(static_cast<uint32_t>(s.level));
    WriteInts(writer, s.weaponSkills);
    WriteInts(writer, s.magicSkills);
}

}  // namespace

TCharacterRecord ReadCharacterRecord(CRecordReader& reader) {
    TCharacterRecord r;
    r.name = reader.CountedString("character name");
    r.id = reader.CountedString("character id");
    r.model = reader.CountedString("character model");
    r.aiScript = reader.CountedString("character AI script");
    r.defaultWeapon = reader.CountedString("character default weapon");
    r.weakest = ReadStats(reader);
    r.strongest = ReadStats(reader);
    r.collisionRadius = reader.F32("character collision radius");
    const int32_t count = ReadInt(reader, "character animation count");
    // The count is checked before anything is sized from it. For example, 5000 or -1 is refused
    // with the allowed range 0 to 4096 in the message.
    if (count < 0 || count > kMaxCharacterAnimations)
        throw CRuntimeError("character " + r.id + " has an animation count of " + std::to_string(count) + " (0 to " +
                            std::to_string(kMaxCharacterAnimations) + " allowed)");
    // Asks the reader for the fixed 12 bytes of every line before resizing. A count of 4096 needs
    // 49152 bytes; the file names are read, and counted, later.
    reader.Need(static_cast<uint64_t>(count) * kAnimationLineBytes, "character animations");
    r.animations.resize(static_cast<size_t>(count));
    for (TCharacterRecordAnim& line : r.animations) {
        line.type = ReadInt(reader, "character animation type");
        line.file = reader.CountedString("character animation file");
        line.weaponKind = ReadInt(reader, "character animation weapon kind");
    }
    return r;
}

void WriteCharacterRecord(CRecordWriter& writer, const TCharacterRecord& r) {
    for (const std::string* text : {&r.name, &r.id, &r.model, &r.aiScript, &r.defaultWeapon})
        writer.CountedString(*text);
    WriteStats(writer, r.weakest);
    WriteStats(writer, r.strongest);
    writer.F32(r.collisionRadius);
    // The count precedes the lines, which is where the reader expects it.
    writer.U32(static_cast<uint32_t>(r.animations.size()));
    for (const TCharacterRecordAnim& line : r.animations) {
        writer.U32(static_cast<uint32_t>(line.type));
        writer.CountedString(line.file);
        writer.U32(static_cast<uint32_t>(line.weaponKind));
    }
}

std::vector<char> CharacterRecordBytes(const TCharacterRecord& record) {
    CRecordWriter writer;
    WriteCharacterRecord(writer, record);
    return writer.data;
}
