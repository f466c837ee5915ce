// The program on the demo data with a rune among the items: runes placed in
// the inventory's rune window are the hero's, given back when the inventory
// closes and let go when a saved game replaces the hero, never lost nor doubled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Item.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/LoadSaveMenu.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "platform/input/KeyCodes.h"
#include "tests/support/TestFiles.h"

namespace {

const std::string kRune = "RUNE_A";

class DemoRunesDisplay : public DemoProgram {
protected:
    // The demo's items and a rune of the letter A.
    void SetUp() override {
        DemoProgram::SetUp();
        if (HasFatalFailure()) return;
        const std::string file = (dir.path / "dv.nei").string();
        const std::string table = ReadFile(file);
        std::vector<std::vector<char>> records;
        ReadDataTable("dv.nei", table.data(), int32_t(table.size()),
                      [&](CRecordReader& reader) { records.push_back(ItemRecordBytes(ReadItemRecord(reader))); });
        TItemRecord rune{"ITEM_RUNE_A", "ITEM_RUNE_A", kRune, "", "", "", int8_t(kItemRune), 0, 10,
                         0.0f,          uint8_t('A'),  0};
        records.push_back(ItemRecordBytes(rune));
        const std::vector<char> bytes = MakeDataTable(records);
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
    }

    CDVMainInventory& Inventory() {
        return dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory))->Window();
    }
    // The inventory opened by its key, its rune tab entered by the keys and
    // the first rune of the grid used: one rune placed.
    void PlaceARune(CDVApp& app) {
        Press(app, KeyOf(CProfiles::kInventory));
        ASSERT_TRUE(gGame->IsScreenOpen(kScreenInventory));
        CDVMainInventory& inventory = Inventory();
        ASSERT_NE(nullptr, inventory.runes);
        Press(app, kRightArrow);
        Press(app, kRightArrow);
        Press(app, kDownArrow);
        ASSERT_EQ(int(CDVMainInventory::kRunes), inventory.activeSubMenu);
        const size_t placed = inventory.runes->PlacedCount();
        Press(app, kEnterKey);
        ASSERT_EQ(placed + 1, inventory.runes->PlacedCount());
    }
};

// Closed by its key, the inventory gives the placed rune back.
TEST_F(DemoRunesDisplay, ARunePlacedGoesBackWhenTheInventoryClosesByItsKey) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  ASSERT_FALSE(HasFatalFailure());
                  Focus(app);
                  Frame(app);
                  Hero()->AddItem(kRune);
                  Hero()->AddItem(kRune);
                  ASSERT_EQ(2, Pieces(Hero(), kRune));
                  ASSERT_NO_FATAL_FAILURE(PlaceARune(app));
                  EXPECT_EQ(1, Pieces(Hero(), kRune)) << "taken from the hero";
                  Press(app, KeyOf(CProfiles::kInventory));
                  ASSERT_FALSE(gGame->IsScreenOpen(kScreenInventory));
                  EXPECT_EQ(2, Pieces(Hero(), kRune));
                  EXPECT_EQ(0u, Inventory().runes->PlacedCount());
              }));
}

// A saved game loaded while a rune lies in the window: the loaded hero has
// what the save holds, and the window's rune does not come back to him.
TEST_F(DemoRunesDisplay, ASavedGameLoadedWithARunePlacedKeepsTheSavedRunes) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  ASSERT_FALSE(HasFatalFailure());
                  Focus(app);
                  Frame(app);
                  Hero()->AddItem(kRune);
                  Hero()->AddItem(kRune);
                  // The quick save holds the hero with both runes.
                  Press(app, DIK_F5);
                  const std::vector<TSaveEntry> saves = ListSaves(gProfiles.GetProfileDirectory());
                  ASSERT_EQ(1u, saves.size());
                  ASSERT_NO_FATAL_FAILURE(PlaceARune(app));
                  ASSERT_EQ(1, Pieces(Hero(), kRune));
                  // Loaded while the rune lies in the window (a script may ask it).
                  gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", 0, saves[0].path + ".sav"));
                  Frame(app);
                  ASSERT_FALSE(gGame->IsScreenOpen(kScreenInventory)) << "the game resumed";
                  EXPECT_EQ(2, Pieces(Hero(), kRune));
                  EXPECT_EQ(0u, Inventory().runes->PlacedCount());
                  // Opened and closed again, nothing comes back.
                  Press(app, KeyOf(CProfiles::kInventory));
                  Press(app, KeyOf(CProfiles::kInventory));
                  EXPECT_EQ(2, Pieces(Hero(), kRune));
              }));
}

}  // namespace
