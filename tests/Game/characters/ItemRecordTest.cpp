/*
 * Checks the binary item record format alone and inside a game load. A full record written by
 * ItemRecordBytes must read back equal through ReadItemRecord with nothing left over, every
 * truncation and every oversized string length must throw CRuntimeError, and a damaged dv.nei must
 * fail CDVGame::Load with an error naming the file.
 */
#include <gtest/gtest.h>

#include "ItemFixture.h"
#include "framework/Exceptions.h"
#include "tests/support/DamagedTables.h"

namespace {

using namespace itemtest;

// Every field is set off its default, so a dropped or swapped field fails the round trip; attack
// 200 and defence 255 are above 127 and would come back negative if read as signed bytes.
TItemRecord FullRecord() {
    TItemRecord r = Record("SWORD_1", 1500, kItemClub, "sword.sc");
    r.model = "sword.tnd";
    r.icon = "sword.dds";
    r.reserved = -7;
    r.strength = 0.25f;
    r.attack = 200;
    r.defence = 255;
    return r;
}

TEST(ItemRecord, WrittenRecordReadsBackFieldForField) {
    const TItemRecord written = FullRecord();
    const std::vector<char> bytes = ItemRecordBytes(written);
    CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
    const TItemRecord read = ReadItemRecord(reader);
    EXPECT_EQ(written, read);
    EXPECT_EQ(200, read.attack) << "unsigned bytes";
    EXPECT_EQ(255, read.defence);
    EXPECT_EQ(0u, reader.Left());
    // Six length-prefixed strings without terminators, then 1 + 4 + 4 + 4 + 1 + 1 bytes.
    const size_t strings = 6 * 4 + written.name.size() + written.description.size() + written.id.size() +
                           written.model.size() + written.icon.size() + written.script.size();
    // The 15 is the fixed tail 1 + 4 + 4 + 4 + 1 + 1; any terminator or padding byte would make
    // the total larger.
    EXPECT_EQ(strings + 15, bytes.size());
}

// Every cut of a record, and string lengths past its end, are refused.
TEST(ItemRecord, DamagedRecordsThrow) {
    const std::vector<char> bytes = ItemRecordBytes(FullRecord());
    // Cuts run from zero bytes to one byte short, so no prefix of a record is taken as complete.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CRecordReader reader(bytes.data(), bytes.data() + cut);
        EXPECT_THROW(ReadItemRecord(reader), CRuntimeError) << "cut at " << cut;
    }
    // The first four bytes are the first string's length; each value here reaches past the buffer,
    // up to the largest unsigned value.
    for (const uint32_t length : {uint32_t(bytes.size()), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<char> bad = bytes;
        std::memcpy(bad.data(), &length, 4);
        CRecordReader reader(bad.data(), bad.data() + bad.size());
        EXPECT_THROW(ReadItemRecord(reader), CRuntimeError) << length;
    }
}

class ItemTableTest : public ItemTest {};

// Damaged tables: the game's load names the file.
TEST_F(ItemTableTest, DamagedTableFailsTheLoadNamingTheFile) {
    const std::vector<char> record = ItemRecordBytes(Record("RING"));
    // Each damaged table gets a freshly indexed folder and a new CDVGame, so no case sees the
    // state of the one before.
    for (const TDamagedTable& c : DamagedTables(record)) {
        folder.Put("dv.nei", gametest::Bytes(c.table));
        folder.Index();
        game = std::make_unique<CDVGame>();
        try {
            game->Load();
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string(error.what()).find("dv.nei"), std::string::npos) << c.what << ": " << error.what();
        }
        game.reset();
    }
}

}  // namespace
