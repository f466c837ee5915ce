/*
 * Tests the main inventory screen's statistics panel, perks list, quest journal, tab navigation,
 * item grids and rune window. InventoryScreenTest builds on the item fixture and adds the screen's
 * layouts and pictures, a fight whose ability table holds three spells with scripts, and rune
 * templates whose attack number is their letter. It also adds a game script whose globals record
 * the tab hooks and failed spells, and it puts the screen in the game's inventory slot before
 * opening it. Helpers press keys, click rune cells and hover tabs, each followed by a dispatch,
 * and read script globals and the hero's piece counts for the checks.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/ItemRecord.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/AbilityRecord.h"
#include "Game/fight/Fight.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/ItemButton.h"
#include "InventoryFixture.h"
#include "tools/demodata/InventoryScreenData.h"
#include "libs/ombric/TypeMap.h"

namespace {

using inventoryscreendata::kTabStep;
using inventoryscreendata::kTabX;
using inventoryscreendata::kTabY;

// The key code pressed at the end of one test to close the inventory in a single step.
constexpr BYTE keyInventory = 23;

// A quest as the journal sees it.
class TestQuest : public IGameQuest {
public:
    // The quest's state is fixed at construction, and taken defaults to true; super and subs are
    // linked by the test afterwards to form the quest tree.
    TestQuest(std::string name, bool activated, bool completed, bool success, bool taken = true)
        : name(std::move(name)), activated(activated), completed(completed), success(success), taken(taken) {}
    std::string GetNameText() const override { return name; }
    std::string GetDescriptionText() const override { return "about " + name; }
    bool IsCompleted() const override { return completed; }
    bool IsActivated() const override { return activated; }
    bool IsTaken() const override { return taken; }
    bool IsSuccess() const override { return success; }
    IGameQuest* GetSuperQuest() const override { return super; }
    std::vector<IGameQuest*> GetSubQuests() const override { return subs; }

    std::string name;
    bool activated, completed, success, taken;
    IGameQuest* super = nullptr;
    std::vector<IGameQuest*> subs;
};

// The runes of the recipes: each rune's letter is its attack number.
struct TRune {
    const char* id;
    char letter;
};
// RUNE_END is placed last in the row, and its placement ends the row and casts; the other three
// spell out the recipes.
constexpr TRune kRunes[] = {{"RUNE_A", 'A'}, {"RUNE_B", 'B'}, {"RUNE_C", 'C'}, {"RUNE_END", 'E'}};

// The spells of the fight's table: their runes, whether the hero knows the
// recipe, and the number their "OnCreate" leaves in the fight's "created".
struct TSpell {
    const char* id;
    const char* runes;
    bool known;
    int mark;
};
// FIRE and ICE use the same two runes in opposite order and are both known, while STORM's recipe
// is never given to the hero.
constexpr TSpell kSpells[] = {{"FIRE", "AB", true, 1}, {"ICE", "BA", true, 2}, {"STORM", "ABC", false, 3}};

// The main inventory over the item windows' fixture: the screen's generated
// layouts, the hero as the game's hero with three pieces of each rune, a
// game script that notes the tab hooks and failed spells, and a fight whose
// table holds the spells above.
class InventoryScreenTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // A fatal failure in the fixture's SetUp leaves nothing to build on, so the rest is
        // skipped.
        if (HasFatalFailure()) return;
        // The main screen's layouts and pictures are written over the fixture's files before Index
        // runs and before the screen is created.
        for (const inventorydata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts())
            Write("menu/default/" + layout.fileName, layout.text);
        for (const inventorydata::TPicture& p : inventoryscreendata::MainScreenPictures())
            Write("menu/default/" + p.name + ".tga", SolidTga(p.width, p.height, p.colour));
        std::vector<TAbilityRecord> records;
        for (const TSpell& spell : kSpells) {
            TAbilityRecord record;
            record.id = spell.id;
            record.name = std::string("NAME_") + spell.id;
            record.script = std::string(spell.id) + ".sc";
            record.type = 1;
            record.runes = spell.runes;
            records.push_back(record);
            // Each spell's script sets the fight program's "created" to the spell's mark, so the
            // test can tell which spell was cast: 1 for FIRE, 2 for ICE, 3 for STORM.
            Write(record.script, "void OnCreate() { created = " + std::to_string(spell.mark) + "; }\n");
        }
        Index();

        for (const TRune& rune : kRunes) {
            TItemRecord record;
            record.id = rune.id;
            record.name = std::string("NAME_") + rune.id;
            record.type = kItemRune;
            // The letter's character code is stored as the attack number, so RUNE_A carries 'A'
            // and RuneString can spell the placed row.
            record.attack = uint8_t(rune.letter);
            const std::vector<char> bytes = ItemRecordBytes(record);
            CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
            game->itemTemplates[rune.id] = ReadItemTemplate(reader);
        }
        // The game script starts with fails at 0 and tab at -1, and each of the four hooks stores
        // its own tab number, so a read of "tab" tells which hook ran last.
        std::string hooks = "int fails = 0;\nint tab = -1;\nvoid __SpellCreateFail() { fails = fails + 1; }\n";
        for (int tab = 0; tab < 4; ++tab)
            hooks +=
                "void __LoadInventorySubMenu" + std::to_string(tab) + "() { tab = " + std::to_string(tab) + "; }\n";
        game->programs[1] = CompileProgram("gameScript.sc", hooks, nullptr);
        // The fight program is compiled with program 1 passed as its last argument, and its
        // "created" global starts at 0 and is read through Global(2, ...).
        game->programs[2] = CompileProgram("fight.sc", "int created = 0;\n", game->programs[1].get());
        auto fight = std::make_unique<CDVFight>();
        const std::vector<char> table = AbilityTableBytes(records);
        // The ability table is serialised from the records and loaded against the fight program
        // that holds the spells' scripts.
        fight->abilities.Load(table.data(), int32_t(table.size()), game->programs[2].get());
        game->fight = std::move(fight);
        game->hero = MakeHandle(hero.get());
        // Only FIRE and ICE become recipes of the hero; STORM stays in the fight's table without
        // one.
        for (const TSpell& spell : kSpells)
            if (spell.known) hero->AddRecipe(spell.id, false);
        // Each rune is given after its template exists, three pieces apiece.
        for (const TRune& rune : kRunes) Give(rune.id, 3);

        // In the game's inventory slot, where the item buttons find it.
        auto slot = std::make_unique<CMainInventoryScreen>();
        // The window's address is taken before the slot is moved into the game, and the screen is
        // initialised, opened and refreshed in that order.
        screen = &slot->Window();
        game->screens.Set(kScreenInventory, std::move(slot));
        screen->Init();
        game->screens.Open(kScreenInventory);
        screen->Refresh();
        // Messages posted while the screen was set up are taken here, so each test sees only its
        // own.
        messages.Take();
    }
    void TearDown() override {
        screen = nullptr;
        // The quests are cleared and the hero handle dropped before the fixture's TearDown resets
        // the hero and the game.
        if (game) {
            game->screens.Set(kScreenInventory, nullptr);
            game->hero = nullptr;
            game->quests.clear();
        }
        InventoryTest::TearDown();
    }

    // Reads an int global of program 1 or 2 by name and throws when the program has none; the ok
    // flag of the conversion is not checked.
    int32_t Global(int program, const char* name) {
        ombric::TGlobalVar* global = game->programs[size_t(program)]->FindGlobalVariable(name);
        if (!global) throw std::runtime_error(std::string("no global ") + name);
        bool ok = true;
        return ombric::CTypeMap<int32_t>::FromSlot(global->value, ok);
    }
    // The hero's pieces of the item.
    int Count(const std::string& id) {
        int pieces = 0;
        for (const auto& stack : hero->GetItemList())
            if (stack->id == id) pieces += stack->GetCount();
        return pieces;
    }
    // The screen's frame with that key just pressed, then the messages it posted.
    void Key(BYTE key) {
        Press(*screen, key);
        gMessageDispatcher.Dispatch();
    }
    // A point 40 right of and 20 below a tab's position; for tab 2 that is (kTabX + 2 * kTabStep +
    // 40, kTabY + 20).
    POINT TabCentre(int tab) const { return POINT{kTabX + kTabStep * tab + 40, kTabY + 20}; }
    // Clicks the rune window's button of that rune (its cell, by the hero's
    // rune stacks in order).
    void UseRune(const std::string& id) {
        // A button's index i in the rune grid's dynamics gives its cell: column i % 5 and row i /
        // 5, with cells 83 wide and 85 tall from (80, 221), clicked 40 pixels in. Index 6, for
        // example, is clicked at (203, 346).
        const std::vector<CDynamicObject*>& buttons = screen->runes->dynamics;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (auto* button = dynamic_cast<CDV3DButton*>(buttons[i]); button && button->GetItem()->id == id) {
                screen->Render(0, 0);  // a frame: the buttons take their size
                Click(*screen, 80 + int(i % 5) * 83 + 40, 221 + int(i / 5) * 85 + 40);
                gMessageDispatcher.Dispatch();
                return;
            }
        // FAIL only returns from this helper; the calling test carries on with a failure recorded.
        FAIL() << "no button of " << id;
    }
    // The mouse over the first tab, then over the rune tab.
    void OpenRunes() {
        // The mouse passes over tab 0 first, so hovering tab 2 is a move onto the rune tab, whose
        // window must then take the keys.
        for (int tab : {0, 2}) {
            Hover(*screen, TabCentre(tab).x, TabCentre(tab).y);
            gMessageDispatcher.Dispatch();
        }
        ASSERT_EQ(CDVMainInventory::kRunes, screen->activeSubMenu);
    }
    // Only the grid's item buttons are listed, in the order of its dynamics.
    std::vector<std::string> GridIds(const CWindow& grid) {
        std::vector<std::string> ids;
        for (CDynamicObject* object : grid.dynamics)
            if (auto* button = dynamic_cast<CDV3DButton*>(object)) ids.push_back(button->GetItem()->id);
        return ids;
    }

    CDVMainInventory* screen = nullptr;  // the game's inventory screen's window
};

// ---- statistics panel ----------------------------------------------------------------------

TEST_F(InventoryScreenTest, StatisticsPanelShowsTwelveLabelledNumbersWithHitPointsOverMaximum) {
    CDVStats& stats = *screen->stats;
    // Twelve labels and twelve values make up the 24 statics of the panel.
    ASSERT_EQ(24u, stats.statics.size());
    EXPECT_EQ("stats", stats.name);
    // Entry i in column i / 6, row i % 6; labels 140..145, 146, then 110..114.
    const struct {
        int entry, labelNumber, x, y, valueX;
    } places[] = {{0, 140, 595, 538, 755}, {5, 145, 595, 658, 755}, {6, 146, 777, 538, 930}, {11, 114, 777, 658, 930}};
    for (const auto& p : places) {
        EXPECT_EQ(p.labelNumber, CDVStats::LabelTextNumber(p.entry));
        EXPECT_EQ(p.x, stats.labels[size_t(p.entry)]->position.x) << p.entry;
        EXPECT_EQ(p.y, stats.labels[size_t(p.entry)]->position.y) << p.entry;
        EXPECT_EQ(p.valueX, stats.values[size_t(p.entry)]->position.x) << p.entry;
        EXPECT_TRUE(stats.values[size_t(p.entry)]->text.rightAligned);
    }

    // Value 2 shows the hit points over the maximum, value 5 the money and value 7 stats[0], as
    // the refresh below shows with 35/50, 120 and 7.
    hero->SetMaxHP(50);
    hero->stats[3] = 35;
    hero->money = 120;
    hero->stats[0] = 7;
    stats.Refresh();
    EXPECT_EQ("35/50", stats.values[2]->text.GetText());
    EXPECT_EQ("120", stats.values[5]->text.GetText());
    EXPECT_EQ("7", stats.values[7]->text.GetText());
    // Value 0 is drawn at three quarters of the font's scale.
    EXPECT_DOUBLE_EQ(0.75, stats.values[0]->text.scale[0]);
}

// ---- perks list ------------------------------------------------------------------------------

TEST_F(InventoryScreenTest, PerksListShowsPerksOfKindTwoWithTheirValues) {
    // A perk's name is its text (the id here).
    const struct {
        const char* id;
        float value;
        bool shown;
        int kind;
    } perks[] = {
        {"P_LUCK", 0.15f, true, 2},  {"P_FORCE", 3.0f, true, 2},  {"P_CURSE", -0.5f, true, 2},
        {"P_PLAIN", 0.7f, false, 2}, {"P_HIDDEN", 1.0f, true, 1},
    };
    for (const auto& p : perks) {
        // The perks are registered with the same maximum of 100 but differ in whether they are
        // shown and in kind. The hero's value of each is set before the list is built.
        game->RegisterPerk(p.id, 100.0f, p.shown, 0, 0, p.kind);
        hero->RestorePerkValue(p.id, p.value);
    }
    CDVPerksMenu list;
    ASSERT_EQ(0, list.Init());
    list.Refresh();
    // In the perk table's order (by id), one row every 20 pixels from (15, 20).
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.statics.size(); ++i) {
        lines.push_back(list.statics[i]->text.GetText());
        EXPECT_EQ(15, list.statics[i]->position.x);
        EXPECT_EQ(20 + 20 * int(i), list.statics[i]->position.y);
        EXPECT_EQ(301 - 15, list.statics[i]->text.maxWidth);
    }
    // P_HIDDEN, of kind 1, gets no row, and P_PLAIN, registered as not shown, has its name without
    // a value. The other values print as 15%, 3 and -50% for 0.15, 3.0 and -0.5.
    EXPECT_EQ((std::vector<std::string>{"P_CURSE  -50%", "P_FORCE  3", "P_LUCK  15%", "P_PLAIN"}), lines);

    // While the character screen shows attribute descriptions, a refresh leaves the list.
    list.showingAttributes = true;
    hero->RestorePerkValue("P_FORCE", 1.0f);
    list.Refresh();
    // The row keeps its old text while showingAttributes is set, even though the value has
    // changed.
    EXPECT_EQ("P_FORCE  3", list.statics[1]->text.GetText());
    list.showingAttributes = false;
    list.Refresh();
    EXPECT_EQ(4u, list.statics.size());
    // After RestorePerkValue with 1.0 on a value of 3, the row reads 4, and the list still has
    // four rows.
    EXPECT_EQ("P_FORCE  4", list.statics[1]->text.GetText());
}

// ---- quest journal ---------------------------------------------------------------------------

TEST_F(InventoryScreenTest, QuestJournalGroupsActiveCompletedAndFailedQuestsWithTakenSubQuests) {
    app.texts = {{"ACTIVE_QUESTS", "Active"}, {"COMPLETED_QUESTS", "Done"}, {"FAILED_QUESTS", "Failed"}};
    auto add = [this](std::unique_ptr<TestQuest> quest) {
        TestQuest* raw = quest.get();
        game->quests.push_back(std::move(quest));
        return raw;
    };
    // Lost is completed without success, Found is completed with it, and Unknown is neither
    // activated nor completed. Hidden is activated but not taken.
    TestQuest* lost = add(std::make_unique<TestQuest>("Lost", false, true, false));
    TestQuest* hunt = add(std::make_unique<TestQuest>("Hunt", true, false, false));
    TestQuest* found = add(std::make_unique<TestQuest>("Found", false, true, true));
    add(std::make_unique<TestQuest>("Unknown", false, false, false));
    TestQuest* tracks = add(std::make_unique<TestQuest>("Tracks", true, false, false, true));
    TestQuest* hidden = add(std::make_unique<TestQuest>("Hidden", true, false, false, false));
    TestQuest* den = add(std::make_unique<TestQuest>("Den", true, false, false, true));
    // The quest tree runs Hunt over Tracks and Hidden, and Tracks over Den.
    tracks->super = hidden->super = hunt;
    den->super = tracks;
    hunt->subs = {tracks, hidden};
    tracks->subs = {den};
    (void)lost, (void)found;

    CDVQuestMenu& journal = *screen->quests;
    journal.Refresh();
    struct TRow {
        std::string text;
        int x;
        bool disabled;
        uint32_t colour;
    };
    std::vector<TRow> rows;
    for (CDynamicObject* row : journal.dynamics)
        rows.push_back({row->text.GetText(), int(row->position.x), row->IsDisabled(), row->text.colour});
    // Headers are disabled rows at x 0, and each level of the quest tree indents 10 more pixels.
    // Unknown and the untaken Hidden get no row, and Found and Lost take colours of their own.
    const std::vector<TRow> expected = {
        {"Active", 0, true, 0xFFFFFFFF}, {"Hunt", 10, false, 0xFFFFFFFF}, {"Tracks", 20, false, 0xFFFFFFFF},
        {"Den", 30, false, 0xFFFFFFFF},  {"Done", 0, true, 0xFFFFFFFF},   {"Found", 10, false, 0xFF80FF80},
        {"Failed", 0, true, 0xFFFFFFFF}, {"Lost", 10, false, 0xFFFF8080},
    };
    ASSERT_EQ(expected.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(expected[i].text, rows[i].text) << i;
        EXPECT_EQ(expected[i].x, rows[i].x) << i;
        EXPECT_EQ(expected[i].disabled, rows[i].disabled) << i;
        EXPECT_EQ(expected[i].colour, rows[i].colour) << i;
    }
    // Refresh leaves the journal with no focused row.
    EXPECT_EQ(-1, journal.focused);

    // A focused quest is described in the main inventory's panel.
    journal.SetFocus(2);
    gMessageDispatcher.Dispatch();
    EXPECT_EQ("about Tracks", screen->descriptionLines[0]->text.GetText());

    // Without quests the journal is empty, headers included.
    game->quests.clear();
    journal.Refresh();
    EXPECT_TRUE(journal.dynamics.empty());
}

TEST_F(InventoryScreenTest, QuestJournalHandsTheKeysBackToTheLastTabOrClosesTheInventory) {
    game->quests.push_back(std::make_unique<TestQuest>("Hunt", true, false, false));
    game->quests.push_back(std::make_unique<TestQuest>("Herbs", true, false, false));
    // Three right presses walk from tab 0 to tab 3, the journal's tab, and the refresh builds its
    // rows for the two quests.
    for (BYTE key : {keyRight, keyRight, keyRight}) Key(key);
    ASSERT_EQ(3, screen->focused);
    screen->quests->Refresh();

    // Right on the last tab enters the journal; left leaves it for tab 3.
    Key(keyRight);
    ASSERT_EQ(CDVMainInventory::kQuests, screen->activeSubMenu);
    // The rows are the Active header, Hunt and Herbs, so one press down lands on Herbs at index 2.
    Key(keyDown);
    EXPECT_EQ(2, screen->quests->focused);
    // Leaving the journal also clears its focus, and the tab row takes the keys again on tab 3.
    Key(keyLeft);
    EXPECT_EQ(-1, screen->activeSubMenu);
    EXPECT_EQ(3, screen->focused);
    EXPECT_EQ(-1, screen->quests->focused);

    // A back key in the journal closes the whole inventory.
    Key(keyRight);
    ASSERT_EQ(CDVMainInventory::kQuests, screen->activeSubMenu);
    // The menu key in the journal closes the inventory screen itself, not just the journal.
    Key(keyMenu);
    EXPECT_FALSE(game->IsScreenOpen(kScreenInventory));
}

// ---- main inventory --------------------------------------------------------------------------

TEST_F(InventoryScreenTest, OpeningSortsTheItemsIntoTheGridsAndFocusesTheFirstTab) {
    Give("SWORD");
    Give("ARMOUR");
    Give("POTION", 2);
    Give("QUEST");
    Give("BOOTS");
    // The items are given after SetUp, so the screen is refreshed again to sort them into the
    // grids.
    screen->Refresh();
    gMessageDispatcher.Dispatch();

    // The seven child windows in the order of the screen's windows list.
    const char* names[] = {"weapons", "potions", "adventure_items", "runes", "stats", "equipped", "quests"};
    ASSERT_EQ(size_t(CDVMainInventory::kChildCount), screen->windows.size());
    for (size_t i = 0; i < screen->windows.size(); ++i) EXPECT_EQ(names[i], screen->windows[i]->name) << i;
    // ARMOUR and BOOTS land in the weapons grid with SWORD, listed by id, and the four runes given
    // in SetUp fill the rune grid.
    EXPECT_EQ((std::vector<std::string>{"ARMOUR", "BOOTS", "SWORD"}), GridIds(*screen->weapons));
    EXPECT_EQ((std::vector<std::string>{"POTION"}), GridIds(*screen->potions));
    EXPECT_EQ((std::vector<std::string>{"QUEST"}), GridIds(*screen->adventure));
    EXPECT_EQ((std::vector<std::string>{"RUNE_A", "RUNE_B", "RUNE_C", "RUNE_END"}), GridIds(*screen->runes));

    // Opening leaves tab 0 focused with the weapons window shown, the equipment panel showing
    // instead of the journal, and no child taking the keys.
    EXPECT_EQ(0, screen->focused);
    EXPECT_EQ(CDVMainInventory::kWeapons, screen->shownWindow);
    EXPECT_TRUE(screen->equipped->visible);
    EXPECT_FALSE(screen->quests->visible);
    EXPECT_EQ(-1, screen->activeSubMenu);
}

TEST_F(InventoryScreenTest, TabsShowTheirWindowsAndTellTheGameScriptWhichTabOpened) {
    Give("QUEST");
    screen->SortHeroItems();
    // The arrow keys walk the tabs; each shows its child (tabs 2 and 3 swapped).
    const struct {
        BYTE key;
        int tab, shown;
        bool journal;
    } walk[] = {{keyLeft, 0, 0, false}, {keyRight, 1, 1, false}, {keyRight, 2, 3, false},
                {keyRight, 3, 2, true}, {keyRight, 3, 2, true},  {keyLeft, 2, 3, false}};
    for (const auto& step : walk) {
        Key(step.key);
        EXPECT_EQ(step.tab, screen->focused) << step.tab;
        EXPECT_EQ(step.shown, screen->shownWindow) << step.tab;
        EXPECT_EQ(step.journal, screen->quests->visible) << step.tab;
        EXPECT_EQ(!step.journal, screen->equipped->visible) << step.tab;
    }
    EXPECT_EQ(-1, screen->activeSubMenu) << "an empty journal is not entered";

    // The down key presses the tab: its window takes the keys, the script hears the tab.
    Key(keyDown);
    EXPECT_EQ(CDVMainInventory::kRunes, screen->activeSubMenu);
    EXPECT_EQ(2, Global(1, "tab"));

    // The mouse over a tab opens it.
    const POINT over = TabCentre(3);
    Hover(*screen, over.x, over.y);
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(3, screen->focused);
    EXPECT_EQ(CDVMainInventory::kAdventure, screen->activeSubMenu);
    EXPECT_EQ(3, Global(1, "tab"));
    EXPECT_TRUE(screen->quests->visible);
}

TEST_F(InventoryScreenTest, FocusedItemIsDescribedAndClosingHandsTheWeaponToTheHero) {
    Give("SWORD");
    screen->Refresh();
    Key(keyDown);
    // Pressing down on tab 0 enters the weapons grid, whose first item is described with its text
    // "Name SWORD" from AddTemplate and shown in the preview.
    ASSERT_EQ(CDVMainInventory::kWeapons, screen->activeSubMenu);
    EXPECT_EQ("Name SWORD", screen->descriptionLines[0]->text.GetText());
    ASSERT_NE(nullptr, screen->preview->GetItem());
    EXPECT_EQ("SWORD", screen->preview->GetItem()->id);

    // Back to the tabs clears the panel; back again closes through the game.
    Key(keyCancel);
    EXPECT_EQ(-1, screen->activeSubMenu);
    EXPECT_EQ("", screen->descriptionLines[0]->text.GetText());
    messages.Take();
    // Press is called without a dispatch, so the messages are taken in the order they were posted:
    // SetHandItem before CloseInventory.
    Press(*screen, keyMenu);
    const std::vector<std::string> posted = messages.Take();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ("SetHandItem", posted[0]);
    EXPECT_EQ("CloseInventory", posted[1]);
    EXPECT_FALSE(game->IsScreenOpen(kScreenInventory));

    // The inventory key closes at once.
    game->screens.Open(kScreenInventory);
    Key(keyInventory);
    EXPECT_FALSE(game->IsScreenOpen(kScreenInventory));
}

// ---- rune window -----------------------------------------------------------------------------

TEST_F(InventoryScreenTest, RunesPlacedInARowCreateTheSpellOfTheirRecipe) {
    // Each case places its runes and then RUNE_END. It expects the mark of the spell cast, or 0,
    // and the number of failures the game script counted.
    const struct {
        std::vector<const char*> runes;
        int created;  // the spell's mark, 0 none
        int fails;
    } cases[] = {
        {{"RUNE_A", "RUNE_B"}, 1, 0},
        {{"RUNE_B", "RUNE_A"}, 2, 0},
        {{"RUNE_A", "RUNE_B", "RUNE_C"}, 0, 1},  // matches STORM, whose recipe the hero lacks
        {{"RUNE_C"}, 0, 1},
        {{}, 0, 1},
    };
    for (const auto& c : cases) {
        // The case's rune count labels its failures; the first two cases share the count 2.
        SCOPED_TRACE(c.runes.size());
        // Every rune is brought back to three pieces before each case, so no case depends on what
        // the one before used up.
        for (const TRune& rune : kRunes) {
            while (Count(rune.id) < 3) hero->AddItem(rune.id);
            while (Count(rune.id) > 3) hero->RemoveItem(rune.id);
        }
        screen->SortHeroItems();
        OpenRunes();
        // Both globals are reset so that each case counts only its own spell and failures.
        game->programs[2]->FindGlobalVariable("created")->value = ombric::IntSlot(0);
        game->programs[1]->FindGlobalVariable("fails")->value = ombric::IntSlot(0);

        std::string letters;
        for (const char* id : c.runes) {
            UseRune(id);
            // The letter is the character after the "RUNE_" prefix, so "RUNE_A" adds 'A'.
            letters.push_back(id[5]);
        }
        EXPECT_EQ(letters, screen->runes->RuneString());
        // While any rune is placed the row is shown and the description is hidden; with none
        // placed, the description stays visible.
        EXPECT_EQ(!c.runes.empty(), screen->ShowsPlacedRunes());
        EXPECT_EQ(c.runes.empty(), screen->descriptionVisible);

        UseRune("RUNE_END");
        // AB casts FIRE with mark 1, while ABC matches STORM's runes but fails because the hero
        // lacks its recipe, leaving created at 0 and fails at 1.
        EXPECT_EQ(c.created, Global(2, "created"));
        EXPECT_EQ(c.fails, Global(1, "fails"));
        // The runes are used up; "RUNE_END" stays.
        EXPECT_EQ(0u, screen->runes->PlacedCount());
        EXPECT_TRUE(screen->descriptionVisible);
        EXPECT_EQ(3, Count("RUNE_END"));
        // Each placed rune is used up whether or not a spell is cast, so ABC uses three pieces
        // even though it fails.
        int used = 0;
        for (const char* id : {"RUNE_A", "RUNE_B", "RUNE_C"}) used += 3 - Count(id);
        EXPECT_EQ(int(c.runes.size()), used);
    }
}

TEST_F(InventoryScreenTest, RuneRowHoldsFiveAndGivesRunesBackNewestFirst) {
    // Three more on top of the three from SetUp make six of RUNE_A.
    Give("RUNE_A", 3);  // six of A, three of B
    Give("POTION");
    screen->SortHeroItems();
    OpenRunes();
    for (const char* id : {"RUNE_A", "RUNE_B", "RUNE_A", "RUNE_B", "RUNE_A"}) UseRune(id);
    ASSERT_EQ("ABABA", screen->runes->RuneString());
    // Three A runes are placed, so three of the six remain.
    EXPECT_EQ(3, Count("RUNE_A"));
    // A sixth rune does not join the full row of five, and its piece is not taken.
    UseRune("RUNE_A");
    EXPECT_EQ("ABABA", screen->runes->RuneString()) << "a sixth rune is refused";
    EXPECT_EQ(3, Count("RUNE_A"));

    // Each back key gives the newest rune back; with none left it returns to the tabs.
    const struct {
        const char* row;
        int a, b;
    } backs[] = {{"ABAB", 4, 1}, {"ABA", 4, 2}, {"AB", 5, 2}, {"A", 5, 3}, {"", 6, 3}};
    for (const auto& step : backs) {
        Key(keyCancel);
        EXPECT_EQ(step.row, screen->runes->RuneString());
        EXPECT_EQ(step.a, Count("RUNE_A")) << step.row;
        EXPECT_EQ(step.b, Count("RUNE_B")) << step.row;
        EXPECT_EQ(CDVMainInventory::kRunes, screen->activeSubMenu) << step.row;
    }
    EXPECT_TRUE(screen->descriptionVisible);
    // With no rune placed, cancel leaves the rune window for the tab row.
    Key(keyCancel);
    EXPECT_EQ(-1, screen->activeSubMenu);

    // Leaving the rune tab any other way gives every placed rune back.
    OpenRunes();
    UseRune("RUNE_A");
    UseRune("RUNE_C");
    ASSERT_EQ(2u, screen->runes->PlacedCount());
    // Hovering tab 1 while two runes are placed opens the potions window and gives both runes
    // back, restoring six of RUNE_A and three of RUNE_C.
    Hover(*screen, TabCentre(1).x, TabCentre(1).y);
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(CDVMainInventory::kPotions, screen->activeSubMenu);
    EXPECT_EQ(0u, screen->runes->PlacedCount());
    EXPECT_EQ(6, Count("RUNE_A"));
    EXPECT_EQ(3, Count("RUNE_C"));
}

}  // namespace
