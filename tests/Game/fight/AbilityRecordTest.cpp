// The ability table's records: written and read back, damaged tables refused,
// and the abilities made from them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Game/fight/FightAbilities.h"
#include "Game/gui/MenuBase.h"
#include "framework/Exceptions.h"

namespace {

// Fills every field from the id or from a distinct constant, so a field read into the wrong place
// shows up; only type 1 gets runes.
TAbilityRecord Record(const std::string& id, int32_t type, int32_t maskOrSchool) {
    TAbilityRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.script = id + ".sc";
    r.description = "DESC_" + id;
    r.time = 2.5f;
    r.flags = 0x104;
    r.type = type;
    r.runes = type == 1 ? "abc" : "";
    r.maskOrSchool = maskOrSchool;
    r.multiplier = 1.25f;
    return r;
}

// Passes the file name that error messages must name.
std::vector<TAbilityRecord> Decode(const std::vector<char>& bytes) {
    return DecodeAbilityTable("dv.nea", bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Overwrites four bytes at offset at with value in host byte order, to damage a count or a length.
std::vector<char> Patched(std::vector<char> bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

TEST(AbilityRecord, TablesReadBackAsWritten) {
    // The third record tries edge values: a non-ASCII id byte, an empty name, negative zero time,
    // all-ones flags and a huge multiplier.
    TAbilityRecord odd = Record("SPELL_\x9e", 7, -1);
    odd.name.clear();
    odd.runes = std::string("a\0b", 3);
    odd.time = -0.0f;
    odd.flags = -1;
    odd.multiplier = 1e30f;
    const std::vector<TAbilityRecord> records = {Record("SLASH", 0, 1), Record("SPELL_FIRE", 1, 3), odd};
    // A zero byte ends a string.
    std::vector<TAbilityRecord> read = records;
    // Runes written as "a\0b" read back as "a", because the zero byte ends the string.
    read[2].runes = "a";
    EXPECT_EQ(read, Decode(AbilityTableBytes(records)));
    // An empty table reads back as no records.
    EXPECT_TRUE(Decode(AbilityTableBytes({})).empty());
}

TEST(AbilityRecord, DamagedTablesAreRefusedNamingTheFile) {
    const std::vector<char> good = AbilityTableBytes({Record("SLASH", 0, 1), Record("KICK", 0, 2)});
    const std::vector<char> one = AbilityTableBytes({Record("SLASH", 0, 1)});
    std::vector<char> trailing = good;
    trailing.push_back('x');
    // The second string's length of the first record sits after the count and the name.
    const size_t idLength = 4 + 4 + std::strlen("NAME_SLASH");
    struct TCase {
        const char* what;
        std::vector<char> bytes;
        const char* message;
    };
    // Each damaged table must name the file and the field being read when the bytes ran out; a
    // negative count and leftover bytes have messages of their own.
    const TCase cases[] = {
        {"a cut count", {1, 0}, "the record count"},
        {"cut in the last record", std::vector<char>(good.begin(), good.end() - 3), "ability damage multiplier"},
        {"cut in a string", std::vector<char>(good.begin(), good.begin() + 10), "ability name"},
        {"a string longer than the file", Patched(good, idLength, 0x7FFFFFF0u), "ability id"},
        {"more records than the file holds", Patched(one, 0, 2), "ability name"},
        {"a huge count", Patched(one, 0, 0x7FFFFFFFu), "ability name"},
        {"a negative count", Patched(one, 0, 0xFFFFFFFFu), "negative record count"},
        {"bytes after the last record", trailing, "1 bytes left after 2 records"},
    };
    for (const TCase& c : cases) {
        try {
            Decode(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const CRuntimeError& error) {
            const std::string message = error.Message();
            EXPECT_NE(std::string::npos, message.find("dv.nea")) << c.what << ": " << message;
            EXPECT_NE(std::string::npos, message.find(c.message)) << c.what << ": " << message;
        }
    }
    // A null buffer with length -1 is refused too.
    EXPECT_THROW(DecodeAbilityTable("dv.nea", nullptr, -1), CRuntimeError);
}

// Wraps each text id in angle brackets, so the tests can see which id was looked up.
class Texts : public MenuBase {
public:
    std::string GetText(const std::string& id) override { return "<" + id + ">"; }
    menu::CMenuFont* GetFont(int) override { return nullptr; }
};

// maskOrSchool 5 goes to weaponMask for type 0 and to school for type 1, and to neither for types
// 2 and -1; the other fields are copied, name and description through the menu texts.
TEST(AbilityRecord, AbilitiesTakeTheirTextsAndTheWeaponMaskOrSchoolByType) {
    Texts texts;
    // The global text source is set only for this test and reset to nullptr at its end.
    gMenuBase = &texts;
    struct TCase {
        int32_t type;
        int32_t weaponMask;
        int32_t school;
    };
    const TCase cases[] = {{0, 5, 0}, {1, 0, 5}, {2, 0, 0}, {-1, 0, 0}};
    for (const TCase& c : cases) {
        const TAbilityRecord record = Record("X", c.type, 5);
        const std::unique_ptr<CFightAbility> ability = MakeAbility(record);
        EXPECT_EQ(c.weaponMask, ability->weaponMask) << "type " << c.type;
        EXPECT_EQ(c.school, ability->school) << "type " << c.type;
        EXPECT_EQ(c.type, ability->type);
        EXPECT_EQ("<NAME_X>", ability->name);
        EXPECT_EQ("<DESC_X>", ability->description);
        EXPECT_EQ("X", ability->id);
        EXPECT_EQ("X.sc", ability->scriptFile);
        EXPECT_EQ(record.runes, ability->runes);
        EXPECT_EQ(2.5f, ability->time);
        EXPECT_EQ(0x104, ability->flags);
        EXPECT_EQ(1.25f, ability->multiplier);
        EXPECT_EQ(nullptr, ability->GetProgram());
    }
    gMenuBase = nullptr;
}

}  // namespace
