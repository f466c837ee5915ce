/*
 * Round-trips character records through the binary writer and reader, and checks the bytes against
 * a layout written out field by field. FullRecord supplies a record with every field set.
 * HandWritten spells out the table order, and the first test requires CharacterRecordBytes to
 * produce the same bytes before it reads them back. The other tests chain two records, cut the
 * bytes at every length and corrupt single count and length fields. Each short or damaged input
 * must throw CRuntimeError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Game/characters/CharacterRecord.h"
#include "framework/Exceptions.h"

namespace {

// Every field has its own value, positive in the weakest block and negative in the strongest, so a
// swapped field or a lost sign makes the round trip unequal.
TCharacterRecord FullRecord() {
    TCharacterRecord r;
    r.name = "NAME_WOLF";
    r.id = "WOLF";
    r.model = "wolf.tnd";
    r.aiScript = "wolf.sc";
    r.defaultWeapon = "TEETH";
    r.weakest.stats = {1, 2, 3, 4, 5, 6};
    r.weakest.level = 7;
    r.weakest.weaponSkills = {8, 9, 10, 11, 12, 13};
    r.weakest.magicSkills = {14, 15, 16};
    r.strongest.stats = {-1, -2, -3, -4, -5, -6};
    r.strongest.level = -7;
    r.strongest.weaponSkills = {-8, -9, -10, -11, -12, -13};
    r.strongest.magicSkills = {-14, -15, -16};
    r.collisionRadius = 20.5f;
    r.animations = {{0, "stand.anm", 0}, {4, "fight_axe.anm", 4}};
    return r;
}

// The record as the table lays it out, written field by field here.
std::vector<char> HandWritten(const TCharacterRecord& r) {
    CRecordWriter w;
    // Each text is a u32 byte count followed by its raw bytes with no terminator, so an empty
    // string takes just its four count bytes.
    for (const std::string* text : {&r.name, &r.id, &r.model, &r.aiScript, &r.defaultWeapon}) {
        w.U32(static_cast<uint32_t>(text->size()));
        w.Raw(text->data(), text->size());
    }
    // Each block is 16 u32 values: six stats, the level, six weapon skills and three magic skills,
    // with negatives written as their bit pattern through the cast.
    for (const TCharacterRecordStats* block : {&r.weakest, &r.strongest}) {
        for (int32_t v : block->stats) w.U32(static_cast<uint32_t>(v));
        w.U32(static_cast<uint32_t>(block->level));
        for (int32_t v : block->weaponSkills) w.U32(static_cast<uint32_t>(v));
        for (int32_t v : block->magicSkills) w.U32(static_cast<uint32_t>(v));
    }
    w.F32(r.collisionRadius);
    // The animation list is a u32 count, then per entry its type, its file as a counted string,
    // and its weapon kind.
    w.U32(static_cast<uint32_t>(r.animations.size()));
    for (const TCharacterRecordAnim& a : r.animations) {
        w.U32(static_cast<uint32_t>(a.type));
        w.U32(static_cast<uint32_t>(a.file.size()));
        w.Raw(a.file.data(), a.file.size());
        w.U32(static_cast<uint32_t>(a.weaponKind));
    }
    return w.data;
}

TEST(CharacterRecord, WriterLaysTheFieldsOutInTableOrderAndTheReaderTakesThemBack) {
    const TCharacterRecord written = FullRecord();
    const std::vector<char> bytes = CharacterRecordBytes(written);
    // Both writers must agree byte for byte before the reader's result is worth comparing.
    EXPECT_EQ(HandWritten(written), bytes);
    CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(written, ReadCharacterRecord(reader));
    // The reader must stop exactly at the end of the record, with nothing left over.
    EXPECT_EQ(0u, reader.Left());
}

TEST(CharacterRecord, TwoRecordsInARowConsumeExactlyTheirBytes) {
    TCharacterRecord first = FullRecord();
    first.animations.clear();  // ends right after its count
    TCharacterRecord second = FullRecord();
    second.id = "SECOND";
    CRecordWriter w;
    WriteCharacterRecord(w, first);
    // firstSize marks where the second record starts; the reader's offset after one read must land
    // exactly there.
    const size_t firstSize = w.Size();
    WriteCharacterRecord(w, second);
    // A trailing word that neither record owns; the reader must leave its 4 bytes unread.
    w.U32(0xDEADBEEF);
    CRecordReader reader(w.data.data(), w.data.data() + w.data.size());
    EXPECT_EQ(first, ReadCharacterRecord(reader));
    EXPECT_EQ(firstSize, reader.Offset());
    EXPECT_EQ(second, ReadCharacterRecord(reader));
    EXPECT_EQ(4u, reader.Left());
}

TEST(CharacterRecord, EveryCutIsRefused) {
    const std::vector<char> bytes = CharacterRecordBytes(FullRecord());
    // Every prefix shorter than the record, from zero bytes up, must throw rather than yield a
    // partial record.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CRecordReader reader(bytes.data(), bytes.data() + cut);
        EXPECT_THROW(ReadCharacterRecord(reader), CRuntimeError) << "cut at " << cut;
    }
}

TEST(CharacterRecord, DamagedCountsAndLengthsAreRefused) {
    TCharacterRecord plain = FullRecord();
    plain.animations = {{0, "stand.anm", 0}};
    const std::vector<char> bytes = CharacterRecordBytes(plain);
    // The animation count, then type, file name length, "stand.anm" and weapon kind.
    const size_t countAt = bytes.size() - 25;
    // The one-animation tail is 4 + 4 + 4 + 9 + 4 = 25 bytes, so the file length, after the count
    // and the type, lies 8 bytes later at 17 from the end.
    const size_t fileLengthAt = bytes.size() - 17;
    // Reads in host byte order; the two ASSERTs confirm the offsets really hit the count of 1 and
    // the length of 9 before any case relies on them.
    const auto u32At = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    ASSERT_EQ(1u, u32At(countAt));
    ASSERT_EQ(9u, u32At(fileLengthAt));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"name longer than the record", 0, uint32_t(bytes.size())},
        {"name length near 2^31", 0, 0x7FFFFFFFu},
        {"name length of -1", 0, 0xFFFFFFFFu},
        {"negative animation count", countAt, 0xFFFFFFFFu},
        {"animation count far over the limit", countAt, 0x7FFFFFFFu},
        {"animation count just over the limit", countAt, uint32_t(kMaxCharacterAnimations + 1)},
        {"more animations than bytes", countAt, 2},
        {"animation file past the end", fileLengthAt, 10},
    };
    // Each case damages a fresh copy, so only one field is wrong at a time; offset 0 is the name's
    // length. A file length of 10 takes the first byte of the weapon kind, leaving 3 bytes for a
    // 4-byte read.
    for (const Case& c : cases) {
        std::vector<char> bad = bytes;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        CRecordReader reader(bad.data(), bad.data() + bad.size());
        EXPECT_THROW(ReadCharacterRecord(reader), CRuntimeError) << c.what;
    }
}

}  // namespace
