/*
 * Tests the battle HUD menu against a source object that supplies the current fighter, the hero
 * and abilities by id. The fixture writes the HUD, action list, spell tabs, spell list, defence
 * and description layouts, then gives a fighter a club and eight abilities of mixed kinds, schools
 * and uses before building and initialising the menu. Each test refreshes the menu from the
 * source, then reads the pages' rows, focus, open submenu, transparency or dispatched choices,
 * which ChosenAbilities collects through the global dispatcher. FightListPlace, the placement of a
 * list opened at a fighter, is checked on its own without the fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/FightAbility.h"
#include "Game/fight/FightTargets.h"
#include "Game/screens/FightMenu.h"
#include "WindowFixture.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

// A fighter with a club (weapon type 2), its abilities, and the hero's
// defence share, as the HUD reads them.
class TestSource : public IFightMenuSource {
public:
    CDVCharacter* CurrentFighter() override { return current; }
    CDVCharacter* Hero() override { return &hero; }
    // Unknown ids give null, and Give then stores a null ability.
    CFightAbility* FindAbility(const std::string& id) override {
        const auto found = abilities.find(id);
        return found == abilities.end() ? nullptr : found->second.get();
    }
    // Adding an id again replaces its ability; the mask argument goes to weaponMask for weapons
    // and to school for any other type.
    CFightAbility& Add(const std::string& id, int32_t type, int32_t maskOrSchool, int32_t flags, float time) {
        auto& a = abilities[id];
        a = std::make_unique<CFightAbility>(id, time, type);
        a->name = "N_" + id;
        a->description = "D_" + id;
        a->flags = flags;
        (type == CFightAbility::kWeapon ? a->weaponMask : a->school) = maskOrSchool;
        return *a;
    }
    void Give(const std::string& id, int32_t total, int32_t remaining) {
        // Entries keep pointers into abilities, so an ability has to be added before it is given.
        fighter.abilities.push_back(TAbilityEntry{FindAbility(id), total, remaining, false});
    }

    std::map<std::string, std::unique_ptr<CFightAbility>> abilities;
    CDVCharacter hero;
    CDVCharacter fighter;
    CDVCharacter* current = &fighter;
};

// The abilities the rows' "SelectAbility" messages chose.
class ChosenAbilities : public CHandler {
public:
    // Registered for its whole life; copying is deleted because the dispatcher holds this object's
    // address.
    ChosenAbilities() { gMessageDispatcher.Register(this); }
    ~ChosenAbilities() { gMessageDispatcher.Unregister(this); }
    ChosenAbilities(const ChosenAbilities&) = delete;
    ChosenAbilities& operator=(const ChosenAbilities&) = delete;
    void HandleMessage(CMessage* message) override {
        // Other message types, and ability messages with other names, are ignored.
        if (auto* chosen = dynamic_cast<CAbilityMessage*>(message); chosen && chosen->name == "SelectAbility")
            ids.push_back(chosen->abilityId);
    }
    // Dispatches the queue, then hands over what was chosen since the last call.
    std::vector<std::string> Take() {
        gMessageDispatcher.Dispatch();
        // The ids are handed over and the member left empty, so each call returns only the choices
        // made since the previous one.
        return std::exchange(ids, {});
    }

private:
    std::vector<std::string> ids;
};

class FightMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TLayout hud{"Battle_menu.mnu", "Battle_menu"};
        for (int i = 0; i < 5; ++i)
            hud.widgets.push_back(Button("hud" + std::to_string(i), 100 * i, 0, i < 3 ? "LoadSubMenu" : "Nothing", i));
        WriteLayout(hud.fileName, hud);
        TLayout actions{"action_selection.mnu", "action_selection"};
        actions.self.texture = "tall";
        WriteLayout(actions.fileName, actions);
        TLayout spells{"spell_main.mnu", "spell_main"};
        spells.self.texture = "tall";
        for (int i = 0; i < 3; ++i) spells.widgets.push_back(Button("tab" + std::to_string(i), 40 * i, 0));
        WriteLayout(spells.fileName, spells);
        TLayout list{"spell_menu.mnu", "spell_menu"};
        list.self.texture = "pop";
        WriteLayout(list.fileName, list);
        TLayout defence{"obrana.mnu", "obrana"};
        for (int k = 0; k < 5; ++k) {
            TWidget b = Button("stance" + std::to_string(k), 0, 25 * k);
            b.messageType = "class CDefenceMessage";
            b.messageText = "SetDefence";
            // Stances 0 to 4 carry 100, 75, 50, 25 and 0; the defence test expects focus on the
            // stance whose number is the hero's share times 100, e.g. 0.75 gives stance 1.
            b.messageNumber = 100 - 25 * k;
            defence.widgets.push_back(b);
        }
        WriteLayout(defence.fileName, defence);
        TLayout description{"ability_desc.mnu", "ability_desc"};
        description.self.texture = "tall";
        WriteLayout(description.fileName, description);
        WritePictures({{"tall_bottom", 256, 16}, {"tall_right", 16, 256}, {"tall_corner", 16, 16}});
        Begin();

        // The club's type 2 matches bit 0x4 (1 << 2): CUT and BASH show as its abilities, while
        // STAB, with only 0x1, does not.
        weapon.type = int8_t(kItemDagger + 2);
        source.fighter.equipment[kEquipSlotWeapon] = &weapon;
        source.fighter.name = "Ulf";
        source.hero.spellSpeed = 2.0f;
        source.hero.attackSpeed = 0.5f;
        source.Add("CUT", CFightAbility::kWeapon, 0x4, 0, 1.5f);
        source.Add("BASH", CFightAbility::kWeapon, 0x4 | 0x1, kTargetAllEnemies, 2.0f);
        source.Add("STAB", CFightAbility::kWeapon, 0x1, 0, 1.0f);  // another weapon
        // Empties FIRE's description so its focus message can be checked with no text.
        source.Add("SPELL_FIRE", CFightAbility::kSpell, 1, kTargetSelf, 3.0f).description = "";
        source.Add("SPELL_MEND", CFightAbility::kSpell, 2, kTargetAllComrades, 4.0f);
        source.Add("SPELL_DRY", CFightAbility::kSpell, 2, 0, 1.0f);  // used up
        source.Add("PRAYER", CFightAbility::kSpell, 2, 0, 1.0f);
        source.Add("ODD", CFightAbility::kSpell, 4, 0, 1.0f);  // no such school
        for (const char* id : {"CUT", "STAB", "BASH", "SPELL_FIRE", "SPELL_MEND", "SPELL_DRY", "PRAYER", "ODD"})
            source.Give(id, 3, std::string(id) == "SPELL_DRY" ? 0 : 2);

        menu = std::make_unique<CDVFightMenu>(source);
        // Init has to return 0 for any test to go on.
        ASSERT_EQ(0, menu->Init());
    }
    void TearDown() override {
        // The menu goes before the window fixture tears down.
        menu.reset();
        // Members are destroyed in reverse order, so weapon goes before source; clearing the slot
        // leaves the fighter no pointer to it.
        source.fighter.equipment[kEquipSlotWeapon] = nullptr;
        WindowTest::TearDown();
    }

public:
    struct TRow {
        std::string name, extra;
        bool operator==(const TRow&) const = default;
    };

protected:
    static std::vector<TRow> Rows(CWindow& list) {
        std::vector<TRow> rows;
        // Only rows added by Refresh are read; "?" marks a row of another type or one without an
        // extra text.
        for (CDynamicObject* d : list.tempDynamics) {
            auto* row = dynamic_cast<CMultipleDynamicObject*>(d);
            rows.push_back({d->text.GetText(), row && !row->texts.empty() ? row->texts[0].GetText() : "?"});
        }
        return rows;
    }

    TestSource source;
    CDVItem weapon{"CLUB"};
    std::unique_ptr<CDVFightMenu> menu;
};

// Lets gtest print rows when a comparison fails.
std::ostream& operator<<(std::ostream& out, const FightMenuTest::TRow& row) {
    return out << "{" << row.name << " | " << row.extra << "}";
}

TEST_F(FightMenuTest, RefreshFillsThePagesFromTheFightersAbilities) {
    menu->Refresh();
    using R = TRow;
    // Weapon rows show "At:" and a speed, spell rows uses left over total; "(G)" marks the group
    // targets of BASH and MEND, "(S)" FIRE's self target.
    EXPECT_EQ((std::vector<R>{{"N_CUT", "At: 0 Sp: 15"}, {"N_BASH", "At: 0 Sp: 20(G)"}}), Rows(*menu->actionSelection));
    EXPECT_EQ((std::vector<R>{{"N_SPELL_FIRE", "2/3 Sp: 15 (S)"}}), Rows(*menu->spellMenu->School(1)));
    // Spells divide by the hero's spell speed, others by its attack speed; a
    // spell without uses left is missing.
    EXPECT_EQ((std::vector<R>{{"N_SPELL_MEND", "2/3 Sp: 20 (G)"}, {"N_PRAYER", "2/3 Sp: 20"}}),
              Rows(*menu->spellMenu->School(2)));
    // No ability is of school 3, and ODD's school 4 lands on no page.
    EXPECT_TRUE(Rows(*menu->spellMenu->School(3)).empty());
    EXPECT_EQ("fireball", menu->spellMenu->School(1)->GetName());
    EXPECT_EQ("psion", menu->spellMenu->School(3)->GetName());

    // The second action row brings the first separator, at y 50.
    ASSERT_EQ(1u, menu->actionSelection->tempStatics.size());
    EXPECT_EQ(50, menu->actionSelection->tempStatics[0]->GetPosition().y);
    EXPECT_EQ(12, menu->actionSelection->tempStatics[0]->GetPosition().x);

    // What a row posts: the choice and, in the weapon list, the way back; its
    // focus shows the description.
    const CDynamicObject& cut = *menu->actionSelection->tempDynamics[0];
    ASSERT_EQ(2u, cut.pressMessages.size());
    EXPECT_EQ("SelectAbility", cut.pressMessages[0]->name);
    EXPECT_EQ("CUT", dynamic_cast<CAbilityMessage&>(*cut.pressMessages[0]).abilityId);
    EXPECT_EQ("action_selection", dynamic_cast<CWindowMessage&>(*cut.pressMessages[1]).windowName);
    const CDynamicObject& fire = *menu->spellMenu->School(1)->tempDynamics[0];
    EXPECT_EQ(1u, fire.pressMessages.size());
    ASSERT_EQ(1u, fire.focusMessages.size());
    // The focus message's abilityId carries the description: FIRE's was emptied in SetUp, CUT's is
    // "D_CUT".
    EXPECT_EQ("", dynamic_cast<CAbilityMessage&>(*fire.focusMessages[0]).abilityId) << "no description at all";
    EXPECT_EQ("D_CUT", dynamic_cast<CAbilityMessage&>(*cut.focusMessages[0]).abilityId);

    // Refreshed again for another fighter: nothing of the first stays.
    source.fighter.abilities.resize(1);
    menu->Refresh();
    EXPECT_EQ(1u, Rows(*menu->actionSelection).size());
    EXPECT_TRUE(menu->actionSelection->tempStatics.empty());
    EXPECT_TRUE(Rows(*menu->spellMenu->School(2)).empty());
}

TEST_F(FightMenuTest, FighterWithoutWeaponOrWithoutCurrentFighterGetsEmptyPages) {
    for (bool noFighter : {false, true}) {
        menu->Refresh();
        ASSERT_FALSE(Rows(*menu->actionSelection).empty());
        // Pass false removes the weapon while a fighter is current; pass true keeps the weapon but
        // leaves no current fighter. The loop's end restores both for the next pass.
        source.fighter.equipment[kEquipSlotWeapon] = noFighter ? &weapon : nullptr;
        source.current = noFighter ? nullptr : &source.fighter;
        menu->Refresh();
        EXPECT_TRUE(Rows(*menu->actionSelection).empty()) << noFighter;
        for (int school = 1; school <= 3; ++school)
            EXPECT_TRUE(Rows(*menu->spellMenu->School(school)).empty()) << noFighter << " " << school;
        source.fighter.equipment[kEquipSlotWeapon] = &weapon;
        source.current = &source.fighter;
    }
}

TEST_F(FightMenuTest, DefenceMenuOpensOnTheHerosShare) {
    struct TCase {
        double share;
        int button;
    };
    for (const TCase& c : {TCase{0.5, 2}, TCase{1.0, 0}, TCase{0.0, 4}, TCase{0.75, 1}}) {
        source.hero.bezecUtok = c.share;
        menu->Refresh();
        EXPECT_EQ(c.button, menu->defenceMenu->focused) << c.share;
        // Focus is moved away quietly so that opening the defence menu has to put it back.
        menu->defenceMenu->SetFocusQuiet(3);
        menu->LoadSubMenu(CDVFightMenu::kDefence);
        EXPECT_EQ(c.button, menu->defenceMenu->focused) << c.share;
        EXPECT_EQ(CDVFightMenu::kDefence, menu->activeSubMenu);
        // Clears the open submenu so the next case starts from none.
        menu->activeSubMenu = -1;
    }
}

TEST_F(FightMenuTest, SpellMenuOpensOnTheFirstSchoolWithRows) {
    menu->Refresh();
    menu->LoadSubMenu(CDVFightMenu::kSpells);
    EXPECT_EQ(CDVFightMenu::kSpells, menu->activeSubMenu);
    EXPECT_EQ(0, menu->spellMenu->activeSubMenu) << "fireball has a row";

    // Index 3 is SPELL_FIRE by the order of Give in SetUp.
    source.fighter.abilities.erase(source.fighter.abilities.begin() + 3);  // SPELL_FIRE
    menu->Refresh();
    menu->LoadSubMenu(CDVFightMenu::kSpells);
    // The spell page's tab index is zero-based while School takes the school number: tab 1 is
    // School(2).
    EXPECT_EQ(1, menu->spellMenu->activeSubMenu) << "priest, as fireball is empty";
    EXPECT_EQ(1, menu->spellMenu->focused);
}

TEST_F(FightMenuTest, ArrowKeysMoveBetweenTheHudsMenus) {
    menu->Refresh();
    // No submenu: the arrows walk the HUD's buttons.
    menu->SetFocus(0);
    Press(*menu, keyRight);
    EXPECT_EQ(1, menu->focused);
    Press(*menu, keyLeft);
    EXPECT_EQ(0, menu->focused);

    menu->LoadSubMenu(CDVFightMenu::kActions);
    ASSERT_EQ(CDVFightMenu::kActions, menu->activeSubMenu);
    // Right from the weapon list opens the spells, and the HUD's focus follows to button 1.
    Press(*menu, keyRight);
    EXPECT_EQ(CDVFightMenu::kSpells, menu->activeSubMenu) << "right of the weapons: the spells";
    EXPECT_EQ(1, menu->focused);

    // From the first tab, left goes back to the weapons.
    menu->spellMenu->SetFocusQuiet(0);
    Press(*menu, keyLeft);
    EXPECT_EQ(CDVFightMenu::kActions, menu->activeSubMenu);

    // Keys off: nothing moves.
    menu->keysEnabled = false;
    Press(*menu, keyRight);
    EXPECT_EQ(CDVFightMenu::kActions, menu->activeSubMenu);
}

// A spell list takes the mouse where it is drawn: at its home under the HUD's
// button, and moved to a clicked fighter (the HUD too may lie elsewhere).
TEST_F(FightMenuTest, SpellRowsAreHoveredAndClickedWhereTheyAreDrawn) {
    AddFont("plain");
    AddFont("plain");  // font 2, the rows': their size for the mouse
    ChosenAbilities chosen;
    menu->Refresh();
    struct TCase {
        const char* name;
        POINT hud;
        bool moved;
        POINT spells;  // where the spell menu is moved to
    } cases[] = {
        {"opened from the button", {0, 0}, false, {}},
        {"moved to a clicked fighter", {0, 0}, true, {300, 150}},
        {"the HUD elsewhere as well", {20, 40}, true, {300, 150}},
    };
    const std::string priests[] = {"SPELL_MEND", "PRAYER"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        menu->SetPosition(c.hud.x, c.hud.y);
        menu->LoadSubMenu(CDVFightMenu::kSpells);
        CDVSpellMenuMain& spells = *menu->spellMenu;
        if (c.moved) spells.SetPosition(c.spells.x, c.spells.y);
        chosen.Take();  // what opening it posted
        // Tab 1 opens school 2, whose rows are SPELL_MEND and PRAYER in that order, matching
        // priests.
        spells.LoadSubMenu(1);
        const CDVSpellMenu& priest = *spells.School(2);
        ASSERT_EQ(2u, priest.dynamics.size());
        // Row 1 comes first, so hovering has to move the focus and then move it back to row 0.
        for (int row : {1, 0}) {
            const POINT origin = spells.GetPosition();
            // The screen point sums the HUD's position, the spell menu's, the list's and the first
            // row's origin, 5 pixels inside the row; each further row lies itemStepY lower.
            const int x = c.hud.x + origin.x + priest.position.x + priest.itemOriginX + 5;
            const int y = c.hud.y + origin.y + priest.position.y + priest.itemOriginY + row * priest.itemStepY + 5;
            Hover(*menu, x, y);
            EXPECT_EQ(row, priest.focused) << "row " << row << " hovered";
            Click(*menu, x, y);
            EXPECT_EQ(std::vector<std::string>{priests[row]}, chosen.Take()) << "row " << row << " clicked";
        }
        menu->activeSubMenu = -1;
    }
}

TEST_F(FightMenuTest, LookSetsTheTransparencyOfTheHudAndItsMenus) {
    struct TCase {
        bool active;
        double hud, actions, spells, defence;
    };
    // In both looks the spell and defence menus share one value, and the active look is the lower
    // one for the HUD and each menu.
    for (const TCase& c : {TCase{false, 0.4, 0.8, 0.5, 0.5}, TCase{true, 0.2, 0.65, 0.3, 0.3}}) {
        if (c.active)
            menu->ShowActive();
        else
            menu->ShowInactive();
        EXPECT_DOUBLE_EQ(c.hud, menu->transparency) << c.active;
        EXPECT_DOUBLE_EQ(c.actions, menu->actionSelection->transparency) << c.active;
        EXPECT_DOUBLE_EQ(c.spells, menu->spellMenu->transparency) << c.active;
        EXPECT_DOUBLE_EQ(c.defence, menu->defenceMenu->transparency) << c.active;
    }
}

// A list opened at a fighter: at the cursor, inside the screen's corner
// (964, 708), above the battle menu's panel (its picture from (0, 600))
// when it would reach over it, and never past the screen's top or left edge.
TEST(FightListPlace, OpensAtTheCursorOnTheScreenAndClearOfThePanel) {
    struct TCase {
        const char* name;
        POINT cursor, size, offset;
        int lift;
        POINT origin;
    };
    const POINT panel{0, 600};
    // Worked: 900 + 200 passes 964, so x = 964 - 200 = 764; 500 + 150 passes the panel's 600, so y
    // = 600 - 150 = 450, and a lift of 15 gives 435; the offset is subtracted, 100 - 5 = 95 and
    // 100 - 8 = 92; a list 640 tall or 1000 wide is held to 0, the top limit applying to its
    // picture, hence y = -8.
    const TCase cases[] = {
        {"at the cursor", {100, 100}, {200, 150}, {0, 0}, 0, {100, 100}},
        {"its picture at the cursor", {100, 100}, {200, 150}, {5, 8}, 0, {95, 92}},
        {"in from the right edge", {900, 100}, {200, 150}, {0, 0}, 0, {764, 100}},
        {"above the panel", {100, 500}, {200, 150}, {0, 0}, 0, {100, 450}},
        {"above the panel and lifted", {100, 500}, {200, 150}, {0, 0}, 15, {100, 435}},
        {"taller than the room above the panel", {100, 300}, {200, 640}, {0, 0}, 15, {100, 0}},
        {"taller, its picture at the top", {100, 300}, {200, 640}, {5, 8}, 0, {95, -8}},
        {"wider than the screen", {100, 100}, {1000, 100}, {0, 0}, 0, {0, 100}},
    };
    for (const TCase& c : cases) {
        const POINT at = FightListPlace(c.cursor, c.size, c.offset, panel, c.lift);
        EXPECT_EQ(c.origin.x, at.x) << c.name;
        EXPECT_EQ(c.origin.y, at.y) << c.name;
    }
}

}  // namespace
