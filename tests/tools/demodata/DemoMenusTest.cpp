/*
 * Tests, on the null device, that the demo data the generator writes is complete for the screens,
 * the inventory and the fight display. The fixture writes the data into its folder, sends sound to
 * the loopback output, points the test media at the loader and only then starts and builds the
 * demo screens. Each test builds windows, calls Init, and dispatches the message queue so queued
 * work runs before the checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DemoScreens.h"
#include "Game/characters/Item.h"
#include "Game/media/FSoundManager.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/nodes/SceneNode.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "platform/fsound/fsound_output.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoMenus.h"

namespace {

// A HUD without a fight: no fighter, no hero, no abilities.
class NoFight : public IFightMenuSource {
public:
    // Each query answers null, so the battle HUD can be built and initialised with no fight
    // running.
    CDVCharacter* CurrentFighter() override { return nullptr; }
    CDVCharacter* Hero() override { return nullptr; }
    CFightAbility* FindAbility(const std::string&) override { return nullptr; }
};

// The demo data set generated into the fixture's folder, on the null device.
class DemoMenus : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::string error;
        // The data must be on disk before anything later in SetUp looks for files; a failed write
        // ends SetUp with the generator's message.
        ASSERT_TRUE(WriteDemoData(data.path.string(), error)) << error;
        // The buttons' sounds through the sound layer on its loopback output.
        dvsound::SetOutput(dvsound::Output::Loopback);
        gSoundManager.Init(nullptr);
        // Media lookups go through the fixture's loader, so sound and video files are searched for
        // in the generated folder.
        CTestMedia::Current().files = loader.get();
        soundOpen = true;
        Start();
        screens = std::make_unique<CDemoScreens>(data.path, app);
    }
    void TearDown() override {
        // The screens go before the base teardown, in the reverse of the order SetUp built them.
        screens.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<CDemoScreens> screens;
};

// Every screen finds its layout files and every picture they and the screen
// name; together the screens read every layout the generator writes.
TEST_F(DemoMenus, ScreensFindEveryLayoutAndPicture) {
    NoFight noFight;
    // Each row names a screen for the trace, builds it, and lists the layouts its Init must read;
    // building through a factory gives each window its own loop pass, destroyed at the end of it.
    const struct {
        const char* screen;
        std::function<std::unique_ptr<CWindow>()> make;
        std::vector<std::string> layouts;
    } screensTable[] = {
        {"inventory",
         [] { return std::make_unique<CDVMainInventory>(); },
         {"main_inventory.mnu", "weapons_inventory.mnu", "potions_inventory.mnu", "adventure_items_inventory.mnu",
          "runs_inventory.mnu", "equipped_menu.mnu", "quest_menu.mnu"}},
        {"battle HUD",
         [&] { return std::make_unique<CDVFightMenu>(noFight); },
         {"Battle_menu.mnu", "action_selection.mnu", "spell_main.mnu", "spell_menu.mnu", "obrana.mnu",
          "ability_desc.mnu"}},
        {"attributes", [] { return std::make_unique<CDVPropertiesMenu>(); }, {"properties.mnu", "quest_menu.mnu"}},
        {"spell book", [] { return std::make_unique<CDVSpellBook>(); }, {"spellbook.mnu"}},
        {"shop", [] { return std::make_unique<CDVShopMenu>(); }, {"shop_menu.mnu"}},
        {"conversation", [] { return std::make_unique<CTextMenu>(); }, {"text_menu.mnu"}},
        {"load", [] { return std::make_unique<CDVLoadMenu>(); }, {"loadsavemenu.mnu"}},
        {"save", [] { return std::make_unique<CDVSaveMenu>(); }, {"loadsavemenu.mnu", "overwrite.mnu"}},
        {"screenshot", [] { return std::make_unique<CDVScreenshotMenu>(); }, {"screenshot.mnu"}},
    };
    // Gathers every screen's layouts, so the final comparison fails both on a layout written but
    // read by no screen and on one read but never written.
    std::set<std::string> read;
    for (const auto& s : screensTable) {
        SCOPED_TRACE(s.screen);
        std::unique_ptr<CWindow> window = s.make();
        // ASSERT inside the loop ends the whole test on the first failing Init, not just this row.
        ASSERT_EQ(0, window->Init());
        const TWindowFiles files = WindowFiles(*window);
        EXPECT_EQ(std::vector<std::string>{}, files.missing);
        for (const std::string& layout : s.layouts)
            EXPECT_NE(files.layouts.end(), std::find(files.layouts.begin(), files.layouts.end(), layout)) << layout;
        read.insert(files.layouts.begin(), files.layouts.end());
        // Runs the messages this window queued while the window still exists.
        gMessageDispatcher.Dispatch();
    }
    // Nor did the game's own pictures or texts go missing.
    EXPECT_EQ(std::string::npos, GameLog().find("not found")) << GameLog();
    std::set<std::string> written;
    for (const menudata::TLayoutFile& layout : demomenus::Layouts()) written.insert(layout.fileName);
    EXPECT_EQ(written, read);
}

// Every item of the data's table has its icon; the inventory's grids show
// the hero's items.
TEST_F(DemoMenus, InventoryShowsTheHeroesItemsWithTheirIcons) {
    ASSERT_FALSE(screens->game->itemTemplates.empty());
    // Every item template must have an icon whose material is nonzero.
    for (const auto& [id, item] : screens->game->itemTemplates)
        EXPECT_NE(0u, dynamic_cast<CDVItem&>(*item).icon.GetMaterial()) << id;
    // The hero gets one item per entry of the icon table.
    for (const demomenus::TIcon& icon : demomenus::kIcons) screens->hero->AddItem(icon.item);
    CDVMainInventory screen;
    ASSERT_EQ(0, screen.Init());
    screens->game->screens.Open(kScreenInventory);
    screen.Refresh();
    gMessageDispatcher.Dispatch();
    screen.LoadSubMenu(CDVMainInventory::kWeapons);
    gMessageDispatcher.Dispatch();
    // With the weapons submenu loaded, the description's first line is the sword's name.
    EXPECT_EQ("Short Sword", screen.descriptionLines[0]->text.GetText());
    for (CWindow* grid : {screen.weapons, screen.potions, screen.adventure}) {
        SCOPED_TRACE(grid->name);
        EXPECT_EQ(std::vector<std::string>{}, WindowFiles(*grid).missing);
    }
    // The icon table's items fill exactly one entry in the weapons grid and one in the potions
    // grid.
    EXPECT_EQ(1u, screen.weapons->dynamics.size());
    EXPECT_EQ(1u, screen.potions->dynamics.size());
}

// The fight display's materials, textures and selector models load as the
// fight loads them.
TEST_F(DemoMenus, FightDisplayResourcesLoad) {
    const struct {
        const char* script;
        std::vector<const char*> textures;
    } materials[] = {{"DVsipka.mtl", {"fight_sipka"}}, {"DVgauge.mtl", {"gauge_color.jpg", "gauge_mask.jpg"}}};
    for (const auto& m : materials) {
        CMaterial material;
        material.SetScriptFile(m.script);
        for (const char* texture : m.textures) EXPECT_EQ(0, material.AddTextureFromFile(texture)) << texture;
    }
    for (const char* file : {"selector_red.tnd", "selector_blue.tnd"}) {
        CSceneNode* root = nullptr;
        // The root starts null, so the check below catches a load that set nothing.
        CNodeLoader::LoadSceneFromFile(&root, file);
        ASSERT_NE(nullptr, root) << file;
        // Each selector model must have two children, the first named ring.
        ASSERT_EQ(2u, root->NumChildren()) << file;
        EXPECT_EQ("ring", std::string(root->GetChild(0)->GetName())) << file;
        // The loaded tree is freed before the next file is loaded.
        root->DeleteTree();
    }
}

}  // namespace
