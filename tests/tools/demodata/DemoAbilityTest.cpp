// The demo's ability table with the scripts it names, in the game's real
// fight: every script compiles under the fight program, the blow runs up,
// hits and walks back, the healing spell gives hit points back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FightFixture.h"
#include "Game/fight/FightAbilities.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoAbilities.h"
#include "tools/demodata/DemoData.h"

namespace {

namespace fs = std::filesystem;

// The generated ability table, written once for the suite.
const std::string& DemoAbilityTable() {
    static const std::string table = [] {
        TempDir data;
        std::string error;
        if (!WriteDemoData(data.path.string(), error)) return std::string();
        std::ifstream in(data.path / CFightAbilities::kFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return table;
}

// The fixture's fighters and fight script (every hit takes 30 HP) with the
// demo's ability table and scripts in place of the tests' own.
class DemoAbilityFight : public fighttest::FightTest {
protected:
    void PutFiles() override {
        ASSERT_FALSE(DemoAbilityTable().empty());
        folder.Put(CFightAbilities::kFileName, DemoAbilityTable());
        for (const demoworld::TAbilityScript& script : demoworld::AbilityScripts())
            folder.Put(script.file, script.source);
    }

    // The ability used at once, then its actions to their end.
    void Use(const std::string& id, const std::string& ability, const std::string& target) {
        Ready(id, ability, fight->FighterIndex(&Get(target)), 0.0f);
        fight->ExecuteAbility(fight->FighterIndex(&Get(id)));
        for (double t = 0.0; t < 20.0 && !fight->GetTimeline().IsIdle(); t += 0.05) {
            ei.SetTime(t);
            fight->GetTimeline().Update(t);
        }
        EXPECT_TRUE(fight->GetTimeline().IsIdle()) << ability << " ends";
    }
};

TEST_F(DemoAbilityFight, EveryAbilityOfTheTableCompilesWithAnAction) {
    const std::vector<TAbilityRecord> records =
        DecodeAbilityTable(CFightAbilities::kFileName, DemoAbilityTable().data(), int32_t(DemoAbilityTable().size()));
    ASSERT_FALSE(records.empty());
    for (const TAbilityRecord& record : records) {
        SCOPED_TRACE(record.id);
        const CFightAbility* ability = fight->FindAbility(record.id);
        ASSERT_NE(nullptr, ability);
        EXPECT_NE(nullptr, ability->GetProgram());
        EXPECT_TRUE(ability->HasFunction("Action"));
        EXPECT_FALSE(ability->HasFunction("GetName")) << "the table's text names it";
    }
    EXPECT_EQ(std::string::npos, LogText().find("Nepodarilo sa naloadovat skript")) << LogText();
}

TEST_F(DemoAbilityFight, TheStrikeRunsUpHitsOnceAndWalksBack) {
    Begin({"WOLF"}, {"HERO"});
    const D3DXVECTOR3 place = Get("HERO").pos;
    Use("HERO", "STRIKE", "WOLF");
    EXPECT_EQ(70, Get("WOLF").GetHP());
    EXPECT_EQ(1, FightInt("hits"));
    EXPECT_NEAR(place.x, Get("HERO").pos.x, 1.0f);
    EXPECT_NEAR(place.y, Get("HERO").pos.y, 1.0f);
    EXPECT_EQ(100, Get("HERO").GetHP());
}

TEST_F(DemoAbilityFight, TheHealGivesHitPointsBackUpToTheMaximum) {
    Begin({"WOLF"}, {"HERO", "ELF"});
    const struct { int32_t before, after; } cases[] = {{40, 40 + demoworld::kHealPoints}, {90, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Get("HERO").SetHP(c.before);
        Use("ELF", "HEAL", "HERO");
        EXPECT_EQ(c.after, Get("HERO").GetHP());
        EXPECT_EQ(0, FightInt("hits"));
    }
}

}  // namespace
