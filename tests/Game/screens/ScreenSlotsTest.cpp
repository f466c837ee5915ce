/*
 * Tests that the game's screen maker builds the real screens, and that each behaves as the game
 * drives it: the received-items pop-up, the character screen in level-up mode, the inventory's
 * state when it opens again, a potion chosen in a fight, and the wheel in a conversation. SetUp
 * writes the demo layouts and pictures, then calls Index, turns on realScreens and hands the
 * fixture's hero to the game. Made<T> fills a screen slot on demand. Post delivers a game message
 * at once, so its effects are visible on the next line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/Profiles.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "InventoryFixture.h"
#include "tools/demodata/InventoryScreenData.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Messages.h"

namespace {

// The game's screen maker with the screens of this folder installed (the
// maker before them restored afterwards), over the item windows' fixture.
class ScreenSlotsTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // After a fatal failure in the base setup there is no fixture to build on, so the rest is
        // skipped.
        if (HasFatalFailure()) return;
        for (const inventorydata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts())
            Write("menu/default/" + layout.fileName, layout.text);
        for (const inventorydata::TPicture& p : inventoryscreendata::MainScreenPictures())
            Write("menu/default/" + p.name + ".tga", SolidTga(p.width, p.height, p.colour));
        WriteLayout("properties.mnu", TLayout("properties.mnu", "properties"));
        // The conversation window's layout with its three special pictures.
        TLayout conversation{"text_menu.mnu", "textMenu"};
        // The three pictures are static objects named edge, hidden and backdrop, all using the
        // "pop" texture.
        for (const char* name : {"edge", "hidden", "backdrop"}) {
            TWidget w;
            w.section = "staticObject";
            w.type = "class CStaticObject";
            w.name = name;
            w.texture = "pop";
            conversation.widgets.push_back(w);
        }
        WriteLayout("text_menu.mnu", conversation);
        WriteLayout("spellbook.mnu", TLayout("spellbook.mnu", "spellbook"));
        Index();
        parts.realScreens = true;
        // The handle points at the fixture's hero, so TearDown clears it before the base fixture
        // goes away.
        game->hero = MakeHandle(hero.get());
        // Level-up points are cleared at both ends so that one test's level-up cannot reach
        // another.
        gLevelUpPoints = {};
    }
    void TearDown() override {
        gLevelUpPoints = {};
        // Tests set the clock by hand, so it is put back to zero.
        ei.time = 0.0;
        // The game may already have been dropped, so it is checked first.
        if (game) game->hero = nullptr;
        InventoryTest::TearDown();
    }
    template <class T>
    T& Made(EGameScreen which) {
        // The slot is replaced only when it is empty or holds a gametest::TestScreen. A real
        // screen already there is kept, and the same object comes back on every call. If the slot
        // holds another type, dynamic_cast to a reference throws std::bad_cast.
        if (!game->GetScreen(which) || dynamic_cast<gametest::TestScreen*>(game->GetScreen(which)))
            game->screens.Set(which, ScreenParts().MakeScreen(which));
        return dynamic_cast<T&>(*game->GetScreen(which));
    }
    // The game's message, delivered as the program delivers it.
    static void Post(const char* name) {
        gMessageDispatcher.Post(std::make_unique<CGameMessage>(name));
        gMessageDispatcher.Dispatch();
    }
    // The inventory's tab under the mouse: its panel takes the keys.
    void EnterPanel(CDVMainInventory& window, int tab) {
        // The mouse goes 40 right of and 20 below the corner of the given tab; tab 2 is at kTabX +
        // 2 * kTabStep + 40. Dispatch then delivers what the hover posted.
        Hover(window, inventoryscreendata::kTabX + inventoryscreendata::kTabStep * tab + 40,
              inventoryscreendata::kTabY + 20);
        gMessageDispatcher.Dispatch();
    }
};

TEST_F(ScreenSlotsTest, TheGameMakesEachScreenOfTheAssembledParts) {
    game.reset();
    // A fresh CDVGame shows which slots its own construction fills.
    game = std::make_unique<CDVGame>();
    EXPECT_NE(nullptr, dynamic_cast<CMainInventoryScreen*>(game->GetScreen(kScreenInventory)));
    EXPECT_NE(nullptr, dynamic_cast<CShopScreen*>(game->GetScreen(kScreenShop)));
    EXPECT_NE(nullptr, dynamic_cast<CSpellBookScreen*>(game->GetScreen(kScreenSpellBook)));
    EXPECT_NE(nullptr, dynamic_cast<CPropertiesScreen*>(game->GetScreen(kScreenProperties)));
    EXPECT_NE(nullptr, dynamic_cast<CReceivedItemsScreen*>(game->GetScreen(kScreenReceivedItems)));
    EXPECT_NE(nullptr, dynamic_cast<TWindowScreen<CDVInGameMenu>*>(game->GetScreen(kScreenInGameMenu)));
    EXPECT_NE(nullptr, dynamic_cast<CMapToMapScreen*>(game->GetScreen(kScreenMapToMap)));
    EXPECT_NE(nullptr, dynamic_cast<CGameOverScreen*>(game->GetScreen(kScreenGameOver)));
    // This slot stays empty until LoadConv, as the wheel test below shows.
    EXPECT_EQ(nullptr, game->GetScreen(kScreenConversation)) << "made when a conversation opens";
}

TEST_F(ScreenSlotsTest, ItemsReceivedAndLostShowInTurnThroughTheSeam) {
    auto& seam = Made<CReceivedItemsScreen>(kScreenReceivedItems);
    // The items are added through the game's interface, not through the window.
    IGameReceivedItems& popUp = seam;
    ei.time = 50.0;
    EXPECT_TRUE(popUp.AddItem("SWORD", 0, true));
    // A loss given as -2 is shown with a count of 2, as the timeline below expects.
    EXPECT_TRUE(popUp.AddItem("RING", -2, false));
    // An unknown id returns false and adds no entry, so the potion follows the ring directly.
    EXPECT_FALSE(popUp.AddItem("NOTHING", 1, true)) << "no such template";
    EXPECT_TRUE(popUp.AddItem("POTION", 3, true));

    struct TShown {
        double at;
        const char* id;  // null: nothing
        bool gained;
        int count;
    };
    const std::vector<TShown> shown = {
        {50.5, "SWORD", true, 0}, {53.1, "RING", false, 2}, {56.2, "POTION", true, 3}, {59.3, nullptr, true, 0}};
    for (const TShown& s : shown) {
        SCOPED_TRACE(s.at);
        ei.time = s.at;
        // Earlier draws are taken away so that Pictures holds only this render.
        TakeDraws();
        game->GetScreen(kScreenReceivedItems)->Render(0, 0);
        const std::vector<TPicture> pictures = Pictures();
        const CDVReceivedItemsMenu::TEntry* entry = seam.Window().Current();
        if (!s.id) {
            EXPECT_EQ(nullptr, entry);
            EXPECT_TRUE(pictures.empty());
            continue;
        }
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(entry->icon, &Template(s.id).icon);
        EXPECT_EQ(entry->gained, s.gained);
        EXPECT_EQ(entry->count, s.count);
        EXPECT_NE(-1, PictureAt(pictures, 944 - 26, 688 - 20)) << "the square";
        EXPECT_NE(-1, PictureAt(pictures, 949 - 26, 693 - 20)) << "the icon";
    }
}

TEST_F(ScreenSlotsTest, TheCharacterScreenOpensInLevelUpModeOnlyWithPoints) {
    auto& screen = Made<CPropertiesScreen>(kScreenProperties);
    CDVPropertiesMenu& window = screen.Window();
    auto buttonsUsable = [&] {
        bool all = true, none = true;
        for (CDynamicObject* button : window.dynamics) {
            const bool usable = !button->IsHidden() && !button->IsDisabled();
            all = all && usable;
            none = none && !usable;
        }
        // The lambda returns 1 when every button is usable, 0 when none is, and -1 for a mix.
        return all ? 1 : (none ? 0 : -1);
    };

    // Passing false opens the screen without a level-up.
    game->LoadCharacterMenu(false);
    ASSERT_EQ(window.dynamics.size(), 10u);
    EXPECT_FALSE(window.levelUpMode);
    EXPECT_EQ(buttonsUsable(), 0) << "plus and minus hidden and disabled";
    // With no points to spend, the menu key closes the screen.
    Press(window, keyMenu);
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties));

    // A level-up: two points to spend, the screen stays until they are spent.
    hero->LevelUp(2);
    // The level-up opens the screen by itself, in level-up mode with the focus on the first
    // button.
    EXPECT_TRUE(game->IsScreenOpen(kScreenProperties));
    EXPECT_TRUE(window.levelUpMode);
    EXPECT_EQ(buttonsUsable(), 1);
    EXPECT_EQ(window.focused, 0);
    EXPECT_EQ(window.freePoints, 2);
    // Going back while points remain leaves the screen open.
    window.OnBack();
    gMessageDispatcher.Dispatch();
    EXPECT_TRUE(game->IsScreenOpen(kScreenProperties)) << "points are left";
    for (int i = 0; i < 2; ++i) {
        // The first plus button's press message is handed straight to the hero to spend one point,
        // and Refresh brings the window up to date; two rounds spend both points.
        hero->HandleMessage(window.plusButtons[0]->pressMessages[0].get());
        screen.Refresh();
    }
    EXPECT_EQ(window.freePoints, 0);
    // With no points left, going back closes the screen and ends level-up mode.
    window.OnBack();
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties));
    EXPECT_FALSE(window.levelUpMode);
}

// However the inventory was left, it opens again on its first tab with the
// keys on the tabs, no panel selected.
TEST_F(ScreenSlotsTest, TheInventoryOpensOnItsFirstTabWithNoPanelSelected) {
    CDVMainInventory& window = Made<CMainInventoryScreen>(kScreenInventory).Window();
    for (const char* id : {"SWORD", "POTION", "QUEST", "RUNE"}) Give(id);
    // The profile's inventory key, as the byte that Press takes.
    const BYTE inventoryKey = BYTE(gProfiles.keys[CProfiles::kInventory]);
    const struct {
        int tab;
        int panel;
    } left[] = {{1, CDVMainInventory::kPotions}, {2, CDVMainInventory::kRunes}, {3, CDVMainInventory::kAdventure}};
    for (const auto& c : left) {
        SCOPED_TRACE(c.tab);
        Post("LoadInventory");
        ASSERT_TRUE(game->IsScreenOpen(kScreenInventory));
        EnterPanel(window, c.tab);
        ASSERT_EQ(c.panel, window.activeSubMenu);
        Press(window, inventoryKey);  // closes at once, the panel still selected
        ASSERT_FALSE(game->IsScreenOpen(kScreenInventory));

        Post("LoadInventory");
        EXPECT_TRUE(game->IsScreenOpen(kScreenInventory));
        // On opening again no panel is selected, the focus is on tab 0 and the weapons window is
        // shown.
        EXPECT_EQ(-1, window.activeSubMenu);
        EXPECT_EQ(0, window.focused);
        EXPECT_EQ(CDVMainInventory::kWeapons, window.shownWindow);
        // Only the first tab's windows are visible.
        EXPECT_TRUE(window.equipped->visible);
        EXPECT_FALSE(window.quests->visible);
        Press(window, keyRight);
        EXPECT_EQ(1, window.focused) << "the keys move over the tabs";
        // Closing the inventory lets the next round start from a closed screen.
        Post("CloseInventory");
    }
}

// A potion chosen in a fight closes the inventory; the potions panel is left
// with nothing selected in it.
TEST_F(ScreenSlotsTest, APotionChosenInAFightLeavesTheInventoryWithNothingSelected) {
    CDVMainInventory& window = Made<CMainInventoryScreen>(kScreenInventory).Window();
    Give("POTION", 2);
    // In the fight state, choosing a potion closes the inventory instead of using it.
    game->state = kGameFight;
    Post("LoadInventory");
    // By the keys: the potions tab, pressed, opens its panel on the first potion.
    Press(window, keyRight);
    gMessageDispatcher.Dispatch();
    Press(window, keyDown);
    ASSERT_EQ(CDVMainInventory::kPotions, window.activeSubMenu);
    ASSERT_EQ(0, window.potions->focused);

    Press(window, keyAction);
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenInventory));
    // The count is unchanged; only the screen closed.
    EXPECT_EQ(2, hero->GetItem("POTION")->GetCount()) << "the fight drinks it later";
    EXPECT_EQ(-1, window.activeSubMenu);
    // The potions panel loses its focus, while the tab focus stays on the potions tab, 1, which is
    // drawn as focused.
    EXPECT_EQ(-1, window.potions->focused);
    EXPECT_EQ(1, window.focused);
    EXPECT_EQ(CDynamicObject::focused, window.dynamics[1]->GetState());
    // The world state is restored before the test ends.
    game->state = kGameWorld;
}

// The wheel in a conversation moves the focus over the answers, one at a time.
TEST_F(ScreenSlotsTest, TheWheelMovesOverAConversationsAnswers) {
    game->LoadConv();
    auto* screen = dynamic_cast<CTextMenuScreen*>(game->GetScreen(kScreenConversation));
    ASSERT_NE(nullptr, screen);
    CTextMenu& window = screen->Window();
    // Four answers give three rows: the empty one is left out.
    window.ShowChoices({""}, {"yes", "", "no", "maybe"}, "talk");
    ASSERT_EQ(3u, window.dynamics.size());
    ASSERT_EQ(0, window.focused);
    const struct {
        bool up;
        int focused;
    } turns[] = {{false, 1}, {false, 2}, {false, 2}, {true, 1}, {true, 0}, {true, 0}};
    for (const auto& turn : turns) {
        // true turns the wheel up, moving the focus back one answer.
        game->HandleMouseWheel(turn.up);
        EXPECT_EQ(turn.focused, window.focused) << (turn.up ? "up" : "down");
    }
}

}  // namespace
