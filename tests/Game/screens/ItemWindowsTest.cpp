/*
 * Tests the inventory's item windows: the weapons and potions grids, the equipment window, the
 * item buttons and the description panel. They drive a TestInventory with the input helpers
 * inherited from InventoryTest, then check the hero's items, the grids' buttons, the use-item
 * messages and the drawn pictures. InventoryScreen sits in the game's inventory slot, so a
 * RefreshItems call through the game refills the grids from the hero's stacks. Messages are
 * queued, so a test must call gMessageDispatcher.Dispatch, or ItemMessageLog::Take which
 * dispatches, before it checks their effects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Game/gui/MenuFont.h"
#include "Game/screens/EquipmentWindow.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/ItemDescription.h"
#include "Game/screens/ItemGrid.h"
#include "InventoryFixture.h"
#include "framework/LogFile.h"

namespace {

// The main inventory as far as the item windows need it: the weapons grid
// (child 0), the potions grid (child 1) and the equipment window (child 2),
// the description panel, and the description of the focused item.
class TestInventory : public CDVMainInventoryMenu {
public:
    TestInventory() : CDVMainInventoryMenu("main_inventory.mnu") {}

    // The statics come first, then the windows in a fixed order, so that activeSubMenu 0 selects
    // the weapons grid and 1 the potions grid. The base Init runs after all children are added,
    // and its result is returned; SetUp requires it to be 0. Only the weapons grid is made
    // visible, and only after the base Init.
    int Init() override {
        preview = AddStatic(std::make_unique<CDV3DButton>(nullptr, 117, 570, nullptr, 0, nullptr));
        preview->showCount = false;
        // Nine description lines, 24 px apart from y 540, so the last one sits at 540 + 8 * 24 =
        // 732.
        for (int i = 0; i < 9; ++i)
            descriptionLines.push_back(AddStatic(std::make_unique<CStaticObject>("", 214, 540 + 24 * i, 0)));
        weapons = AddWindow(std::make_unique<CDVInventory>("weapons_inventory.mnu"));
        potions = AddWindow(std::make_unique<CDVInventory>("potions_inventory.mnu"));
        equipment = AddWindow(std::make_unique<CDVEquippedMenu>());
        const int result = CWindow::Init();
        weapons->visible = true;
        return result;
    }

    // The hero's stacks sorted into the two grids, and the hero's equipment.
    void Fill(const std::vector<CDVItem*>& items) {
        std::vector<CDVItem*> wearable, bottles;
        // The two checks are independent: an equippable bottle would go to both grids, and an item
        // that is neither goes to none.
        for (CDVItem* item : items) {
            if (item->GetItemType() == kItemBottle) bottles.push_back(item);
            if (item->IsEquippable()) wearable.push_back(item);
        }
        weapons->SetItems(wearable);
        potions->SetItems(bottles);
        // The equipment window re-reads the hero, which is how its slot buttons follow EquipItem
        // calls made by dropped or clicked items.
        equipment->Refresh();
    }

    // The equipment window is reported only while it is visible, and null otherwise.
    CDVEquippedMenu* GetShownEquipment() override { return equipment->visible ? equipment : nullptr; }

    // The windows see every message first. Only a SetCurrentItem message whose item still exists
    // rewrites the panel; a message whose item is gone (Get returns null) leaves the panel as it
    // was.
    void HandleMessage(CMessage* message) override {
        CWindow::HandleMessage(message);
        if (auto* current = dynamic_cast<CCurrentItemMessage*>(message); current && current->name == "SetCurrentItem")
            if (CDVItem* item = current->Get()) {
                ClearDescription();
                ShowItemDescription(preview, item, &descriptionLines);
            }
    }

    // Indexes the vector without a bounds check, so i must be below the nine lines made in Init.
    std::string Line(size_t i) const { return descriptionLines[i]->text.GetText(); }

    CDVInventory* weapons = nullptr;
    CDVInventory* potions = nullptr;
    CDVEquippedMenu* equipment = nullptr;
};

// What the game calls on the inventory screen when the hero's items change,
// and the item window the item buttons find in its slot.
class InventoryScreen : public gametest::NullScreen, public IItemWindowScreen {
public:
    // Holds references only, so the inventory and the hero must outlive the slot. The fixture's
    // TearDown empties the slot before its members go.
    InventoryScreen(TestInventory& screen, const CDVCharacter& hero) : screen(screen), hero(hero) {}
    CDVMainInventoryMenu& ItemWindow() override { return screen; }
    void RefreshItems() override {
        std::vector<CDVItem*> items;
        // Raw pointers into the hero's list; they stay valid only while the hero keeps those
        // stacks.
        for (const auto& stack : hero.GetItemList()) items.push_back(stack.get());
        screen.Fill(items);
    }
    TestInventory& screen;
    const CDVCharacter& hero;
};

// The shop's side as the item buttons ask for it.
class TestShop : public CDVMainInventoryMenu {
public:
    TestShop() : CDVMainInventoryMenu("main_inventory.mnu") {}
    int GetActiveSide() const override { return side; }
    int side = 0;
};

// The game's shop slot holding it.
class ShopScreen : public gametest::NullScreen, public IItemWindowScreen {
public:
    explicit ShopScreen(TestShop& shop) : shop(shop) {}
    CDVMainInventoryMenu& ItemWindow() override { return shop; }
    TestShop& shop;
};

// Records "name item" for every item message delivered.
class ItemMessageLog : public CHandler {
public:
    // Registered for the object's whole life; copying is deleted so no second copy unregisters the
    // same handler.
    ItemMessageLog() { gMessageDispatcher.Register(this); }
    ~ItemMessageLog() { gMessageDispatcher.Unregister(this); }
    ItemMessageLog(const ItemMessageLog&) = delete;
    ItemMessageLog& operator=(const ItemMessageLog&) = delete;
    // Only use-item messages are logged. An item that no longer exists is logged as "null", as the
    // stale-message test expects.
    void HandleMessage(CMessage* message) override {
        if (auto* use = dynamic_cast<CUseItemMessage*>(message))
            seen.push_back(use->name + " " + (use->Get() ? use->Get()->GetId() : "null"));
    }
    // Dispatches the queue first, so messages posted since the last call are included; then it
    // hands back the log and empties it.
    std::vector<std::string> Take() {
        gMessageDispatcher.Dispatch();
        return std::exchange(seen, {});
    }
    std::vector<std::string> seen;
};

// Screen point of cell i of a grid at the screen's origin (first row visible).
POINT Cell(int i, int firstRow = 0) { return {80 + (i % 5) * 83 + 10, 221 + (i / 5 - firstRow) * 85 + 10}; }

// Screen point of equipment slot i.
POINT Slot(int i) { return {600 + (i / 4) * 263 + 10, 100 + (i % 4) * 89 + 10}; }

class ItemWindows : public InventoryTest {
protected:
    // Init must succeed before the screen is put in the inventory slot. The key-taking grid is set
    // to weapons below, after the slot is filled.
    void SetUp() override {
        InventoryTest::SetUp();
        ASSERT_EQ(0, screen.Init());
        game->screens.Open(kScreenInventory);
        game->screens.Set(kScreenInventory, std::make_unique<InventoryScreen>(screen, *hero));
        // The weapons grid takes the keys (loaded as a submenu while empty, it would leave at once).
        screen.activeSubMenu = 0;
        // Texts for the numbers in the description. NumbersFollowTheItemType expects, for example,
        // "Attack 12" and "Kind152" built from these.
        app.texts["MENU_120"] = "Attack";
        app.texts["MENU_121"] = "Strength";
        app.texts["MENU_123"] = "Defence";
        for (int kind = 150; kind <= 155; ++kind)
            app.texts["MENU_" + std::to_string(kind)] = "Kind" + std::to_string(kind);
    }
    void TearDown() override {
        // The slot is emptied before the base teardown, because InventoryScreen refers to this
        // fixture's screen and to the hero.
        game->screens.Set(kScreenInventory, nullptr);
        InventoryTest::TearDown();
    }

    // Refills the grids through the game's slot, as the game would, then delivers the messages
    // this caused. A frame is drawn and its draws are thrown away, so later picture checks see
    // only their own renders.
    void Fill() {
        game->GetScreen(kScreenInventory)->RefreshItems();
        gMessageDispatcher.Dispatch();
        Frame();
    }
    // A frame drawn; the draws of it are dropped.
    void Frame() {
        screen.Render(0, 0);
        TakeDraws();
    }
    CDV3DButton& GridButton(CDVInventory& grid, int i) {
        // at() throws for an index past the buttons, and the reference cast throws if the child is
        // not a CDV3DButton.
        return dynamic_cast<CDV3DButton&>(*grid.dynamics.at(size_t(i)));
    }
    // Returns -1 when no button holds that id. It assumes every button has an item, because
    // GetItem() is dereferenced unchecked.
    int IndexIn(CDVInventory& grid, const std::string& id) {
        for (size_t i = 0; i < grid.dynamics.size(); ++i)
            if (GridButton(grid, int(i)).GetItem()->GetId() == id) return int(i);
        return -1;
    }
    // 0 when the hero has no stack of that id, for example after the last potion is used.
    int32_t Pieces(const std::string& id) const {
        const CDVMultipleItem* stack = hero->GetItem(id);
        return stack ? stack->count : 0;
    }
    // The pictures drawn by one render of the object.
    std::vector<TPicture> Drawn(CStaticObject& object, int x = 0, int y = 0) {
        // Earlier draws are dropped so the result holds this render's pictures only.
        TakeDraws();
        object.Render(x, y);
        return Pictures();
    }

    TestInventory screen;
    ItemMessageLog uses;
};

// --- dragging and using items --------------------------------------------------------------

TEST_F(ItemWindows, ARingDraggedOntoTheEquipmentIsWornAndDraggedBackTakenOff) {
    Give("RING");
    Give("SWORD");
    Fill();
    const int ring = IndexIn(*screen.weapons, "RING");
    ASSERT_GE(ring, 0);

    // (700, 200) lies inside the equipment frame; the ring ends up in equipment slot 6.
    Drag(screen, Cell(ring), POINT{700, 200});
    gMessageDispatcher.Dispatch();
    CDVItem* worn = hero->GetEquippedItem(6);
    ASSERT_NE(nullptr, worn);
    EXPECT_EQ("RING", worn->GetId());
    EXPECT_EQ(worn, screen.equipment->slotButtons[6]->GetItem()) << "the window follows the hero";
    EXPECT_TRUE(GridButton(*screen.weapons, ring).GetItem()->equipped) << "the item stays in the grid, blue";

    Frame();
    // Slot(6) is (600 + 263 + 10, 100 + 2 * 89 + 10) = (873, 288). The drop goes onto grid cell 7,
    // which need not hold an item.
    Drag(screen, Slot(6), Cell(7));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(nullptr, hero->GetEquippedItem(6));
    EXPECT_EQ(nullptr, screen.equipment->slotButtons[6]->GetItem());
    EXPECT_TRUE(screen.equipment->slotButtons[6]->GetPressMessages().empty());
    EXPECT_FALSE(GridButton(*screen.weapons, ring).GetItem()->equipped);
}

// Only the boots are equipped, and only when dropped inside the frame or its margin: (575, 75)
// counts, but (565, 65) does not.
TEST_F(ItemWindows, DropsEquipOnlyWearablesOverTheEquipmentFrame) {
    Give("SWORD");
    Give("BOOTS");
    Fill();
    struct Case {
        const char* id;
        POINT to;
        bool used;
    } cases[] = {
        {"SWORD", {700, 200}, false},  // weapons are equipped by a click
        {"BOOTS", {300, 300}, false},  // dropped beside the equipment
        {"BOOTS", {575, 75}, true},    // within the frame's margin
        {"BOOTS", {565, 65}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        Drag(screen, Cell(IndexIn(*screen.weapons, c.id)), c.to);
        const std::vector<std::string> seen = uses.Take();
        // A case counts as used only if exactly one UseItem message, for that id, was delivered.
        EXPECT_EQ(c.used, seen == std::vector<std::string>{std::string("UseItem ") + c.id});
        // Boots worn after a case go back through EquipItem, and then the grids are refilled and
        // the log emptied, so each case starts from the same state.
        if (CDVItem* boots = hero->GetEquippedItem(7)) hero->EquipItem(boots);
        Fill();
        uses.Take();
    }
}

TEST_F(ItemWindows, ClickingUsesAndEquipsWhileDraggingDoesNotPress) {
    Give("SWORD");
    Fill();
    Click(screen, Cell(0).x, Cell(0).y);
    EXPECT_EQ(std::vector<std::string>{"UseItem SWORD"}, uses.Take());
    ASSERT_NE(nullptr, hero->GetWeapon());
    EXPECT_EQ("SWORD", hero->GetWeapon()->GetId());

    // Released far from the press point, so the button treats it as a drag, and no message is
    // posted.
    Drag(screen, Cell(0), POINT{300, 600});
    EXPECT_TRUE(uses.Take().empty()) << "a drag is no click";
}

TEST_F(ItemWindows, APotionIsUsedByKeyAndByMouseUntilNoneIsLeft) {
    Give("POTION", 3);
    ASSERT_EQ(3, Pieces("POTION"));
    Fill();
    // The potions grid (child 1) takes the keys; the three potions are one stack, so one button.
    screen.activeSubMenu = 1;
    ASSERT_EQ(1u, screen.potions->dynamics.size());
    screen.potions->SetFocus(0);
    Press(screen, keyAction);
    EXPECT_EQ(std::vector<std::string>{"UseItem POTION"}, uses.Take());
    EXPECT_EQ(2, Pieces("POTION"));
    ASSERT_EQ(1u, screen.potions->dynamics.size());
    EXPECT_EQ(2, GridButton(*screen.potions, 0).GetItem()->GetCount());

    Frame();
    // A frame is drawn before each click, and the queue is delivered after each one, so the next
    // click meets the updated stack. After the third use the stack is gone from the hero, and its
    // button and the focus go with it.
    Click(screen, Cell(0).x, Cell(0).y);
    gMessageDispatcher.Dispatch();
    Frame();
    Click(screen, Cell(0).x, Cell(0).y);
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(0, Pieces("POTION"));
    EXPECT_TRUE(screen.potions->dynamics.empty());
    EXPECT_FALSE(screen.potions->HasFocusedObject());
}

// --- messages that outlive their items and buttons ------------------------------------------

TEST_F(ItemWindows, AUseOfAStackThatIsGoneCarriesNothing) {
    // Both clones carry the same one-piece stack. The first use spends it, so the second is
    // delivered with no item, and the original message reports none either.
    CDVMultipleItem& potion = Give("POTION");
    Fill();
    CUseItemMessage message("UseItem", &potion);
    gMessageDispatcher.Post(message.Clone());
    gMessageDispatcher.Post(message.Clone());
    EXPECT_EQ((std::vector<std::string>{"UseItem POTION", "UseItem null"}), uses.Take());
    EXPECT_EQ(0, Pieces("POTION"));
    EXPECT_EQ(nullptr, message.Get());
}

TEST_F(ItemWindows, AFocusMessageOfARemovedButtonDescribesNothing) {
    Give("RING");
    Give("SWORD");
    Fill();
    screen.ClearDescription();
    CDV3DButton& old = GridButton(*screen.weapons, 0);
    // Built for button 0 while its item still exists, then queued.
    std::unique_ptr<CCurrentItemMessage> stale = MakeCurrentItemMessage(old, "weapons");
    EXPECT_EQ(old.GetItem(), stale->Get());
    gMessageDispatcher.Post(stale->Clone());
    screen.weapons->SetItems({});  // the old buttons go, and the queue is delivered
    EXPECT_EQ(nullptr, stale->Get());
    EXPECT_EQ("", screen.Line(0));
}

// --- the grid ------------------------------------------------------------------------------

class ItemGrid : public ItemWindows {
protected:
    // n stacks of rings told apart by their descriptions.
    std::vector<CDVItem*> Rings(int n) {
        // Stacks are made only when more are asked for, and then kept. So Rings(9) after Rings(20)
        // returns the first nine of the same pointers, which the refill cases need to match items.
        // Descriptions count from 1, so index 15 is "ring 16".
        std::vector<CDVItem*> out;
        while (int(rings.size()) < n) {
            rings.push_back(std::make_unique<CDVMultipleItem>(Template("RING")));
            rings.back()->description = "ring " + std::to_string(rings.size());
        }
        for (int i = 0; i < n; ++i) out.push_back(rings[size_t(i)].get());
        return out;
    }
    std::vector<std::unique_ptr<CDVMultipleItem>> rings;
};

TEST_F(ItemGrid, ScrollsByRowsPastItsThreeVisibleRows) {
    CDVInventory& grid = *screen.weapons;
    // 18 rings fill rows 0 to 3 as 5, 5, 5 and 3. From focus 0, three presses down reach item 15
    // in row 3, which scrolls to show rows 1 to 3.
    grid.SetItems(Rings(18));
    grid.SetFocus(0);
    for (int i = 0; i < 3; ++i) Press(screen, keyDown);
    EXPECT_EQ(15, grid.focused);
    EXPECT_EQ(1, grid.firstRow);
    std::vector<TPicture> pictures = Drawn(grid);
    // Row 3 is drawn at y 221 + 2 * 85 = 391, because the view starts at row 1.
    EXPECT_NE(-1, PictureAt(pictures, 80, 221 + 2 * 85)) << "item 15 in the last visible row";
    EXPECT_EQ(-1, PictureAt(pictures, 80 + 3 * 83, 221 + 2 * 85)) << "row 3 holds three items";
    gMessageDispatcher.Dispatch();
    EXPECT_EQ("ring 16", screen.Line(1)) << "the focused item is described";

    // Each wheel step up moves one row; three take the focus from 15 back to 0 and the view to row
    // 0.
    grid.OnWheel(true);
    grid.OnWheel(true);
    grid.OnWheel(true);
    EXPECT_EQ(0, grid.focused);
    EXPECT_EQ(0, grid.firstRow);
    grid.SetFocus(12);
    grid.firstRow = 1;
    // Cancel drops the focus and also scrolls back to row 0.
    Press(screen, keyCancel);
    EXPECT_FALSE(grid.HasFocusedObject());
    EXPECT_EQ(0, grid.firstRow);
}

TEST_F(ItemGrid, RefillingKeepsFocusAndRowWhereTheyStillFit) {
    // Worked cases: 18 items make rows 0 to 3, and the last view of three full rows starts at row
    // 1. 11 items make rows 0 to 2, which all fit from row 0. A focus past the new count moves to
    // the last item: 9 items give focus 8.
    struct Case {
        int before, focus, firstRow, after;
        int newFocus, newFirstRow;
    } cases[] = {
        {20, 12, 1, 20, 12, 1},  // same items
        {20, 12, 1, 9, 8, 0},    // the focused button is gone: the last item
        {20, 3, 1, 15, 3, 0},    // fits into 15 cells: the first row
        {20, 3, 1, 11, 3, 0},    // rows 1 to 3 with row 3 empty: back to row 0
        {30, 3, 3, 18, 3, 1},    // never below the last full view
        {20, -1, 0, 20, -1, 0},  // no focus stays none
        {20, 5, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after) + " focus " + std::to_string(c.focus));
        CDVInventory& grid = *screen.weapons;
        grid.SetItems(Rings(c.before));
        grid.SetFocus(c.focus);
        grid.firstRow = c.firstRow;
        grid.SetItems(Rings(c.after));
        EXPECT_EQ(c.newFocus, grid.focused);
        EXPECT_EQ(c.newFirstRow, grid.firstRow);
        EXPECT_EQ(size_t(c.after), grid.dynamics.size());
        for (int i = 0; i < c.after; ++i) {
            const auto& press = grid.dynamics[size_t(i)]->GetPressMessages();
            ASSERT_EQ(1u, press.size());
            // Each button's press message carries the stack at its own index.
            EXPECT_EQ(rings[size_t(i)].get(), dynamic_cast<const CUseItemMessage&>(*press[0]).Get());
        }
        if (c.newFocus >= 0) {
            EXPECT_EQ(CDynamicObject::focused, grid.dynamics[size_t(c.newFocus)]->GetState());
        }
    }
}

// While the inventory is open, refilling the inactive potions grid does not give its focused
// button the focused look again. Once the screen is closed, it does.
TEST_F(ItemGrid, OnlyTheActiveGridTakesTheFocusWhileTheInventoryIsOpen) {
    CDVInventory& grid = *screen.potions;  // the weapons grid is the active one
    grid.SetItems(Rings(4));
    grid.SetFocus(2);
    grid.dynamics[2]->SetNormal();
    grid.SetItems(Rings(4));
    EXPECT_EQ(CDynamicObject::normal, grid.dynamics[2]->GetState());
    game->screens.Close(kScreenInventory);  // the shop's grids always do
    grid.SetItems(Rings(4));
    EXPECT_EQ(CDynamicObject::focused, grid.dynamics[2]->GetState());
}

TEST_F(ItemGrid, UpInTheFirstRowGivesTheKeysBackToTheTabs) {
    CDVInventory& grid = *screen.weapons;
    grid.SetItems(Rings(8));
    // Item 6 is in row 1, column 1; up moves to item 1, and up again from row 0 leaves the grid
    // and posts the message that gives the keys back to the tabs.
    grid.SetFocus(6);
    messages.Take();
    Press(screen, keyUp);
    EXPECT_EQ(1, grid.focused);
    Press(screen, keyUp);
    EXPECT_FALSE(grid.HasFocusedObject());
    const std::vector<std::string> seen = messages.Take();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Back 0 -> weapons"), seen.end());
}

// --- item buttons ---------------------------------------------------------------------------

TEST_F(ItemWindows, ButtonsDrawTheirSquareIconAndCount) {
    CDVMultipleItem& gold = Give("GOLD");
    CDVMultipleItem& quest = Give("QUEST");
    CDV3DButton button(&gold, 0, 0, nullptr, 0, nullptr);
    struct Case {
        CDVMultipleItem* item;
        int count;
        bool shown;
    } cases[] = {{&gold, 1, true}, {&gold, 7, true}, {&quest, 1, false}, {&quest, 2, true}, {&quest, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->GetId() + " x" + std::to_string(c.count));
        c.item->count = c.count;
        button.SetItem(c.item);
        TakeDraws();
        button.Render(100, 200);
        int glyphDraws = 0;
        // Text glyphs are the draws made with the textured-vertex format, so counting them tells
        // whether the count was drawn.
        for (const auto& draw : TakeDraws()) glyphDraws += draw.fvf == TVertexPosrhwColTex::FVF;
        EXPECT_EQ(c.shown, glyphDraws > 0);
    }
    button.Init();
    messages.Take();
    // A button without an item draws nothing, and its focus plays no sound.
    button.SetItem(nullptr);
    EXPECT_TRUE(Drawn(button, 100, 200).empty());
    button.OnFocus();
    EXPECT_EQ(CDynamicObject::focused, button.GetState());
    EXPECT_FALSE(Played(button.focusSound)) << "an empty button takes the focus silently";
    button.SetNormal();
    button.SetItem(&quest);
    button.OnFocus();
    EXPECT_TRUE(Played(button.focusSound));
}

TEST_F(ItemWindows, AFocusedWearableMarksItsEquipmentSlot) {
    Give("RING");
    Give("SWORD");
    Fill();
    CDV3DButton& ring = GridButton(*screen.weapons, IndexIn(*screen.weapons, "RING"));
    ring.OnFocus();
    std::vector<TPicture> pictures = Drawn(ring, 80, 221);
    // The mark is drawn at the slot's corner, which is Slot(6) less the 10 px offset, while the
    // weapons grid is the active one.
    EXPECT_NE(-1, PictureAt(pictures, float(Slot(6).x - 10), float(Slot(6).y - 10)));
    screen.activeSubMenu = 1;
    pictures = Drawn(ring, 80, 221);
    EXPECT_EQ(-1, PictureAt(pictures, float(Slot(6).x - 10), float(Slot(6).y - 10))) << "only from the weapons grid";
}

TEST_F(ItemWindows, InTheShopADragAcrossTheMiddleSellsOrBuys) {
    game->screens.Close(kScreenInventory);
    game->screens.Open(kScreenShop);
    TestShop shop;
    game->screens.Set(kScreenShop, std::make_unique<ShopScreen>(shop));
    CDVMultipleItem& ring = Give("RING");
    struct Case {
        int side, fromX, toX;
        bool pressed;
    } cases[] = {
        {0, 300, 600, true}, {0, 300, 500, false}, {1, 700, 400, true}, {1, 700, 500, false}, {-1, 300, 700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + ": " + std::to_string(c.fromX) + " -> " + std::to_string(c.toX));
        shop.side = c.side;
        CDV3DButton button(&ring, 0, 0, MakeUseItemMessage(&ring), 0, nullptr);
        // The shop is told the mouse position before the press and before the move, and the button
        // then decides on release.
        shop.OnMouse(WM_MOUSEMOVE, POINT{c.fromX, 300});
        button.PressAt(POINT{10, 10});
        shop.OnMouse(WM_MOUSEMOVE, POINT{c.toX, 300});
        button.OnMouseMove(POINT{20, 20});
        button.OnMouseUp(POINT{20, 20});
        EXPECT_EQ(c.pressed, uses.Take() == std::vector<std::string>{"UseItem RING"});
    }
}

// --- the description panel -------------------------------------------------------------------

class Description : public ItemWindows {
protected:
    // Words of 3 to 9 letters, count of them.
    static std::string Words(int count) {
        // Word i has 3 + i % 7 letters, all the letter 'a' + i % 26; Words(3) is "aaa bbbb ccccc".
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i) out += ' ';
            out.append(size_t(3 + i % 7), char('a' + i % 26));
        }
        return out;
    }
    // The number of lines the text takes at that scale on the panel's width.
    size_t WrappedLines(const std::string& text, double scale) {
        menu::CFont* font = screen.descriptionLines[1]->text.GetFont();
        font->SetScale(std::pair{scale, scale});
        const std::string wrapped = font->WrapText(text, screen.descriptionWidth);
        // A wrap of k breaks gives k + 1 lines.
        return size_t(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
    }
    std::string Joined(size_t first, size_t last) {
        std::string out;
        for (size_t i = first; i <= last; ++i) out += screen.Line(i);
        return out;
    }
};

TEST_F(Description, ALongTextShrinksUntilFiveLinesHoldIt) {
    CDVMultipleItem& quest = Give("QUEST");
    quest.description = Words(95);
    ASSERT_GE(quest.description.size(), 600u);
    screen.ShowItemDescription(screen.preview, &quest, &screen.descriptionLines);
    const double scale = screen.descriptionLines[1]->text.scale[0];
    EXPECT_LT(scale, 0.75);
    EXPECT_LE(WrappedLines(quest.description, scale), 5u);
    // The text no longer fits at one step larger (scale / 0.9), so the scale found is the largest
    // that fits.
    EXPECT_GT(WrappedLines(quest.description, scale / 0.9), 5u) << "the largest scale that fits";
    std::string words = quest.description;
    // Spaces are dropped on both sides because wrapping turns some of them into line ends; what is
    // left must match letter for letter.
    words.erase(std::remove(words.begin(), words.end(), ' '), words.end());
    std::string shown = Joined(1, 5);
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    EXPECT_EQ(words, shown) << "nothing lost";
    EXPECT_EQ("Name QUEST", screen.Line(0));
    EXPECT_EQ(&quest, screen.preview->GetItem());

    CDVMultipleItem& ring = Give("RING");
    screen.ShowItemDescription(screen.preview, &ring, &screen.descriptionLines);
    // The next item starts again at 0.75 and begins with "About".
    EXPECT_DOUBLE_EQ(0.75, screen.descriptionLines[1]->text.scale[0]) << "the next item starts again";
    EXPECT_EQ("About RING", screen.Line(1));
}

TEST_F(Description, ShrinkingEndsForTextsThatNoScaleFits) {
    CDVMultipleItem& quest = Give("QUEST");
    // Ten forced lines plus blank ones: no scale brings these under five lines, so shrinking must
    // stop with a scale above 0.
    const std::string paragraphs = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n\n\n\n";
    for (const std::string& text : {paragraphs, std::string(40, '\n'), Words(60) + "\n" + paragraphs}) {
        SCOPED_TRACE(text);
        quest.description = text;
        screen.ShowItemDescription(screen.preview, &quest, &screen.descriptionLines);
        EXPECT_GT(screen.descriptionLines[1]->text.scale[0], 0.0);
    }
    quest.description = paragraphs;
    screen.ShowItemDescription(screen.preview, &quest, &screen.descriptionLines);
    EXPECT_DOUBLE_EQ(0.75, screen.descriptionLines[1]->text.scale[0]) << "a smaller scale breaks no line less";
    EXPECT_EQ("one", screen.Line(1));
    EXPECT_EQ("five", screen.Line(5));
}

TEST_F(Description, NumbersFollowTheItemType) {
    struct Case {
        const char* id;
        // Wearables show only defence; weapons show attack, defence, strength and kind; rings and
        // potions show no numbers.
        std::vector<std::string> numbers;  // lines 5 to 8
    } cases[] = {
        {"ARMOUR", {"Defence 7", "", "", ""}},
        {"BOOTS", {"Defence 2", "", "", ""}},
        {"RING", {"", "", "", ""}},
        {"POTION", {"", "", "", ""}},
        {"SWORD", {"Attack 12", "Defence 3", "Strength 60/40", "Kind152"}},
        {"AXE", {"Attack 15", "Defence 1", "Strength 80/20", "Kind153"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CDVMultipleItem& item = Give(c.id);
        screen.ClearDescription();
        screen.ShowItemDescription(screen.preview, &item, &screen.descriptionLines);
        EXPECT_EQ(c.numbers,
                  (std::vector<std::string>{screen.Line(5), screen.Line(6), screen.Line(7), screen.Line(8)}));
    }
}

TEST_F(Description, FreeTextIsWrappedWithoutShrinkingAndThePanelHides) {
    CDVMultipleItem& ring = Give("RING");
    screen.ShowItemDescription(screen.preview, &ring, &screen.descriptionLines);
    // Free text clears the preview's item and fills all nine lines at 0.75 without shrinking,
    // starting with the text's own beginning.
    screen.ShowText(Words(200));
    EXPECT_EQ(nullptr, screen.preview->GetItem());
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_FALSE(screen.Line(i).empty()) << i;
        EXPECT_DOUBLE_EQ(0.75, screen.descriptionLines[i]->text.scale[0]);
    }
    EXPECT_EQ(Words(200).substr(0, screen.Line(0).size()), screen.Line(0));

    // The hiding is applied when the screen renders, not when the flag is set.
    screen.descriptionVisible = false;
    screen.Render(0, 0);
    EXPECT_TRUE(screen.preview->IsHidden());
    for (CStaticObject* line : screen.descriptionLines) EXPECT_TRUE(line->IsHidden());
    screen.descriptionVisible = true;
    screen.Render(0, 0);
    for (CStaticObject* line : screen.descriptionLines) EXPECT_FALSE(line->IsHidden());
}

}  // namespace
