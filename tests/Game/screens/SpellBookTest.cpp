/*
 * Tests the spell book. Entries turns the hero's spells into "name left/total" texts placed in one
 * column per school. Refresh builds one button per entry with show and close description messages,
 * plus a rune row under each recipe. Mouse moves over the rows show the description in the game's
 * window. DescriptionPosition keeps that window on screen near the mouse. Learn creates each
 * ability in the fixture's map and appends an entry pointing at it to the hero's list, so the map
 * keeps it alive during the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/FightAbility.h"
#include "Game/screens/SpellBook.h"
#include "InventoryFixture.h"
#include "framework/Messages.h"

namespace {

// The hero's abilities as the book lists them, and the fixture's rune
// (letter 'a') for the recipe icons.
class SpellBookTest : public InventoryTest {
protected:
    CFightAbility& Learn(const std::string& id, int32_t type, int32_t school, int32_t total, int32_t left,
                         bool recipe = false) {
        // A repeated id replaces the earlier ability in the map.
        auto& a = abilities[id];
        a = std::make_unique<CFightAbility>(id, 1.0f, type);
        a->name = "N_" + id;
        a->description = "D_" + id;
        a->school = school;
        hero->abilities.push_back(TAbilityEntry{a.get(), total, left, recipe});
        return *a;
    }

    std::map<std::string, std::unique_ptr<CFightAbility>> abilities;
};

TEST_F(SpellBookTest, SpellsGoIntoTheColumnOfTheirSchool) {
    // Six school-1 spells with left counts 0, 1, 2, 3, 0, 1 (i % 4) out of 3.
    for (int i = 0; i < 6; ++i) Learn("fire" + std::to_string(i), CFightAbility::kSpell, 1, 3, i % 4);
    // The weapon ability and the school-0 spell are left out of the list.
    Learn("blade", CFightAbility::kWeapon, 2, 1, 1);
    Learn("heal", CFightAbility::kSpell, 2, 5, 2);
    Learn("odd", CFightAbility::kSpell, 0, 1, 1);
    Learn("mind", CFightAbility::kSpell, 3, 2, 0);
    struct TRow {
        const char* text;
        POINT at;
    };
    // Columns per school: school 1 at x 110, school 2 at 410, school 3 at 730; rows start at y 120
    // and go down 50 each.
    const std::vector<TRow> rows = {
        {"N_fire0 0/3", {110, 120}}, {"N_fire1 1/3", {110, 170}}, {"N_fire2 2/3", {110, 220}},
        {"N_fire3 3/3", {110, 270}}, {"N_fire4 0/3", {110, 320}}, {"N_fire5 1/3", {110, 370}},
        {"N_heal 2/5", {410, 120}},  {"N_mind 0/2", {730, 120}},
    };
    const std::vector<CDVSpellBook::TEntry> entries = CDVSpellBook::Entries(*hero);
    ASSERT_EQ(entries.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(entries[i].text, rows[i].text);
        EXPECT_EQ(entries[i].at.x, rows[i].at.x);
        EXPECT_EQ(entries[i].at.y, rows[i].at.y);
    }

    // The window: one row per spell, showing and closing its description.
    game->hero = MakeHandle(hero.get());
    CDVSpellBook book;
    book.Refresh();
    // Refreshing twice still gives one button per row, so Refresh rebuilds the buttons rather than
    // adding to them.
    book.Refresh();
    ASSERT_EQ(book.tempDynamics.size(), rows.size());
    // Index 6 is heal: six fire rows come first.
    CDynamicObject& heal = *book.tempDynamics[6];
    EXPECT_EQ(heal.text.GetText(), "N_heal 2/5");
    ASSERT_EQ(heal.focusMessages.size(), 1u);
    const auto* show = dynamic_cast<const CAbilityMessage*>(heal.focusMessages[0].get());
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->name, "ShowSpellDesc");
    // The show message carries the description text, not the ability's id.
    EXPECT_EQ(show->abilityId, "D_heal");
    EXPECT_TRUE(show->flag);
    ASSERT_EQ(heal.unfocusMessages.size(), 1u);
    EXPECT_EQ(heal.unfocusMessages[0]->name, "CloseSpellDesc");
    // No recipes, so no rune rows.
    EXPECT_TRUE(book.tempStatics.empty());
    game->hero = nullptr;
}

TEST_F(SpellBookTest, TheMouseOnAnyRowShowsItsDescriptionInTheGamesWindow) {
    Learn("fire", CFightAbility::kSpell, 1, 3, 1);
    Learn("heal", CFightAbility::kSpell, 2, 5, 2);
    game->hero = MakeHandle(hero.get());
    CDVSpellBook book;
    book.Refresh();
    CWindow* description = game->GetSpellDescription();
    ASSERT_NE(nullptr, description);
    // Width set by hand so the description window has a size to place.
    description->texture.displaySize[0] = 400;  // as wide as its picture would make it
    // The first row too: the book opens with none focused.
    for (const auto& [row, text] : std::vector<std::pair<size_t, std::string>>{{0, "D_fire"}, {1, "D_heal"}}) {
        const CDynamicObject& entry = *book.tempDynamics[row];
        // The point is 2 pixels inside the row; even the first row, with nothing focused yet,
        // shows its description.
        book.OnMouseMove(POINT{entry.position.x + 2, entry.position.y + 2});
        gMessageDispatcher.Dispatch();
        EXPECT_TRUE(description->visible) << text;
        ASSERT_EQ(1u, description->statics.size()) << text;
        EXPECT_EQ(text, description->statics[0]->text.GetText());
    }
    game->hero = nullptr;
}

TEST_F(SpellBookTest, RecipesShowTheirRuneIconsBelowTheEntry) {
    // The rune template's letter is 'a', so only an 'a' in a recipe yields an icon.
    Template("RUNE").attack = 'a';
    struct TCase {
        const char* runes;
        size_t icons;
    };
    // "aaa" gives three icons, "ab" one for its 'a', and an empty or letterless recipe none.
    for (const TCase& c : std::vector<TCase>{{"aaa", 3}, {"ab", 1}, {"", 0}, {"xyz", 0}}) {
        SCOPED_TRACE(c.runes);
        CFightAbility ability("spell", 1.0f, CFightAbility::kSpell);
        ability.runes = c.runes;
        CDVSpell spell("", 0, 0);
        spell.SetRunes(ability);
        ASSERT_EQ(spell.icons.size(), c.icons);
        for (const CTexture& icon : spell.icons) {
            EXPECT_EQ(icon.GetName(), Template("RUNE").icon.GetName());
            EXPECT_DOUBLE_EQ(icon.detailLevel, CDVSpell::kIconExponent);
        }
    }

    // Storm is a school-3 recipe, so its rune row is placed at its column's x 730, 20 below the
    // entry's y 120.
    Learn("storm", CFightAbility::kSpell, 3, 1, 1, true).runes = "aaa";
    game->hero = MakeHandle(hero.get());
    CDVSpellBook book;
    book.Refresh();
    ASSERT_EQ(book.tempStatics.size(), 1u);
    auto* runes = dynamic_cast<CDVSpell*>(book.tempStatics[0]);
    ASSERT_NE(runes, nullptr);
    EXPECT_EQ(runes->GetPosition().x, 730);
    EXPECT_EQ(runes->GetPosition().y, 140);
    EXPECT_EQ(runes->icons.size(), 3u);
    game->hero = nullptr;
}

TEST(SpellDescription, FollowsTheMouseInsideTheScreen) {
    struct TCase {
        POINT mouse;
        POINT at;
    };
    // A 200 x 100 window.
    for (const TCase& c : std::vector<TCase>{
             {{100, 100}, {100, 115}}, {{900, 100}, {814, 115}}, {{300, 650}, {300, 608}}, {{1020, 700}, {814, 608}}}) {
        const POINT at = CDVSpellBook::DescriptionPosition(c.mouse, 200, 100);
        EXPECT_EQ(at.x, c.at.x) << c.mouse.x << "," << c.mouse.y;
        EXPECT_EQ(at.y, c.at.y) << c.mouse.x << "," << c.mouse.y;
    }
}

}  // namespace
