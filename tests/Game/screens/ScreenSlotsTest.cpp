#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "InventoryFixture.h"
#include "tools/demodata/InventoryScreenData.h"
#include "engine3D/core/eng_interface.h"

namespace {

// The game's screen maker with the screens of this folder installed (the
// maker before them restored afterwards), over the item windows' fixture.
class ScreenSlotsTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure()) return;
        for (const inventorydata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts())
            Write("menu/default/" + layout.fileName, layout.text);
        WriteLayout("properties.mnu", TLayout("properties.mnu", "properties"));
        WriteLayout("spellbook.mnu", TLayout("spellbook.mnu", "spellbook"));
        Index();
        parts.realScreens = true;
        game->hero = hero.get();
        gLevelUpPoints = {};
    }
    void TearDown() override {
        gLevelUpPoints = {};
        ei.time = 0.0;
        if (game) game->hero = nullptr;
        InventoryTest::TearDown();
    }
    template <class T>
    T& Made(EGameScreen which) {
        if (!game->GetScreen(which) || dynamic_cast<gametest::TestScreen*>(game->GetScreen(which)))
            game->screens.Set(which, ScreenParts().MakeScreen(which));
        return dynamic_cast<T&>(*game->GetScreen(which));
    }
};

TEST_F(ScreenSlotsTest, TheGameMakesEachScreenOfTheAssembledParts) {
    game.reset();
    game = std::make_unique<CDVGame>();
    EXPECT_NE(nullptr, dynamic_cast<CMainInventoryScreen*>(game->GetScreen(kScreenInventory)));
    EXPECT_NE(nullptr, dynamic_cast<CShopScreen*>(game->GetScreen(kScreenShop)));
    EXPECT_NE(nullptr, dynamic_cast<CSpellBookScreen*>(game->GetScreen(kScreenSpellBook)));
    EXPECT_NE(nullptr, dynamic_cast<CPropertiesScreen*>(game->GetScreen(kScreenProperties)));
    EXPECT_NE(nullptr, dynamic_cast<CReceivedItemsScreen*>(game->GetScreen(kScreenReceivedItems)));
    EXPECT_NE(nullptr, dynamic_cast<TWindowScreen<CDVInGameMenu>*>(game->GetScreen(kScreenInGameMenu)));
    EXPECT_NE(nullptr, dynamic_cast<CMapToMapScreen*>(game->GetScreen(kScreenMapToMap)));
    EXPECT_NE(nullptr, dynamic_cast<CGameOverScreen*>(game->GetScreen(kScreenGameOver)));
    EXPECT_EQ(nullptr, game->GetScreen(kScreenConversation)) << "made when a conversation opens";
}

TEST_F(ScreenSlotsTest, ItemsReceivedAndLostShowInTurnThroughTheSeam) {
    auto& seam = Made<CReceivedItemsScreen>(kScreenReceivedItems);
    IGameReceivedItems& popUp = seam;
    ei.time = 50.0;
    EXPECT_TRUE(popUp.AddItem("SWORD", 0, true));
    EXPECT_TRUE(popUp.AddItem("RING", -2, false));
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
        return all ? 1 : (none ? 0 : -1);
    };

    game->LoadCharacterMenu(false);
    ASSERT_EQ(window.dynamics.size(), 10u);
    EXPECT_FALSE(window.levelUpMode);
    EXPECT_EQ(buttonsUsable(), 0) << "plus and minus hidden and disabled";
    Press(window, keyMenu);
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties));

    // A level-up: two points to spend, the screen stays until they are spent.
    hero->LevelUp(2);
    EXPECT_TRUE(game->IsScreenOpen(kScreenProperties));
    EXPECT_TRUE(window.levelUpMode);
    EXPECT_EQ(buttonsUsable(), 1);
    EXPECT_EQ(window.focused, 0);
    EXPECT_EQ(window.freePoints, 2);
    window.OnBack();
    gMessageDispatcher.Dispatch();
    EXPECT_TRUE(game->IsScreenOpen(kScreenProperties)) << "points are left";
    for (int i = 0; i < 2; ++i) {
        hero->HandleMessage(window.plusButtons[0]->pressMessages[0].get());
        screen.Refresh();
    }
    EXPECT_EQ(window.freePoints, 0);
    window.OnBack();
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenProperties));
    EXPECT_FALSE(window.levelUpMode);
}

}  // namespace
