/*
 * Draws the main inventory through the OpenGL device into an offscreen target and checks the read
 * pixels. SetUp resets the device, restarts the script host, and writes materials, a font and the
 * generated pictures and layouts to a temporary directory. It builds the engine over a loader of
 * that directory and begins a scene cleared to opaque black. Then it loads the font, creates a
 * game with one sword template held by the hero, and puts the screen in the game's inventory slot,
 * where it is initialised, opened and refreshed in that order. TearDown releases it all, ending
 * the scene and resetting the device last.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/ScriptValues.h"
#include "Game/gui/MenuFont.h"
#include "Game/screens/InventoryScreen.h"
#include "GameTestSupport.h"
#include "GuiFixture.h"
#include "tools/demodata/InventoryData.h"
#include "tools/demodata/InventoryScreenData.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/utils/textureManager.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestMedia.h"

namespace {

// The render target's size, and also the row stride that Lit and the test use to index the read
// pixels.
constexpr UINT kWidth = 1024, kHeight = 768;
constexpr uint32_t kSwordColour = 0xFFE00000;

// The main inventory on the OpenGL device at the virtual screen's size, over
// the generated layouts and pictures, the font "plain", a bare game whose one
// item template is a sword, and the hero holding it.
class InventoryScreenDisplay : public testing::Test {
protected:
    void SetUp() override {
        dev = gltest::Device();
        // An ASSERT here only leaves SetUp; TearDown still runs and returns before touching the
        // device when dev is null.
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        ASSERT_EQ(D3D_OK, dev->Reset(&p));

        BindGameScriptClass();
        ombric::CTypes::DeleteAll();
        ombric::CClassRegistry::Clear();
        InitScriptHost();

        // Every data file is written to the temporary directory before the loader, the engine and
        // the font are created.
        WriteFile(data / "default0.mtl", "pass {\n}\n");
        WriteFile(data / "DVMenuTransparent.mtl", menuMaterialScript);
        std::filesystem::create_directories(data.path / "fonts/default");
        WriteFile(data / "fonts/default/plain.dvfnt", glyphs.Metrics());
        WriteFile(data / "fonts/default/plain_dvfnt.tga", glyphs.Tga());
        // The item windows' data, then the screen's own (its main layout replaces theirs).
        std::vector<inventorydata::TPicture> pictures = inventorydata::ScreenPictures();
        // The main screen's pictures and the sword's icon are added after the item windows'
        // pictures, and one loop writes them all as solid images.
        for (const inventorydata::TPicture& p : inventoryscreendata::MainScreenPictures()) pictures.push_back(p);
        pictures.push_back(inventorydata::Icon("SWORD", kSwordColour));
        std::filesystem::create_directories(data.path / "menu/default");
        for (const inventorydata::TPicture& p : pictures)
            WriteFile(data / ("menu/default/" + p.name + ".tga"), SolidTga(p.width, p.height, p.colour));
        std::vector<inventorydata::TLayoutFile> layouts = inventorydata::ScreenLayouts();
        for (const inventorydata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts())
            layouts.push_back(layout);
        for (const inventorydata::TLayoutFile& layout : layouts)
            WriteFile(data / ("menu/default/" + layout.fileName), layout.text);
        loader = std::make_unique<CDirLoader>();
        // The engine and ei.dirLoader both use this loader. TearDown resets the engine and clears
        // ei.dirLoader while the loader still exists.
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);

        // The scene is cleared to opaque black, so every grey pixel that Lit counts comes from
        // this frame's drawing.
        ASSERT_TRUE(gltest::SetTargets(dev, kWidth, kHeight, target, depth));
        ASSERT_EQ(D3D_OK, dev->BeginScene());
        ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));

        font = std::make_unique<menu::CMenuFont>();
        // Load returns 0 on success. The font and the texts are then reached through app, which
        // gMenuBase points to until TearDown clears it.
        ASSERT_EQ(0, font->Load("plain"));
        app.fonts.push_back(font.get());
        app.texts = {{"NAME_SWORD", "Sword"}, {"DESC_SWORD", "Sharp"}};
        gMenuBase = &app;

        game = std::make_unique<CDVGame>();
        TItemRecord record;
        record.id = "SWORD";
        record.name = "NAME_SWORD";
        record.description = "DESC_SWORD";
        // The sword is read through ItemRecordBytes and ReadItemTemplate, as the fixture's items
        // are, with a type two past kItemDagger and no attack or defence set.
        record.type = int8_t(kItemDagger + 2);
        const std::vector<char> bytes = ItemRecordBytes(record);
        CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
        game->itemTemplates["SWORD"] = ReadItemTemplate(reader);
        hero = std::make_unique<CDVCharacter>();
        hero->id = "HERO";
        // Both the game's hero handle and gHeroInventory name this hero, and TearDown clears both
        // before the hero is reset.
        game->hero = MakeHandle(hero.get());
        gHeroInventory = hero.get();
        hero->AddItem("SWORD");

        // In the game's inventory slot, where the item buttons find it.
        auto slot = std::make_unique<CMainInventoryScreen>();
        // The window's address is taken before the slot is moved into the game; moving the
        // unique_ptr leaves the screen object where it is, so the pointer stays valid.
        screen = &slot->Window();
        game->screens.Set(kScreenInventory, std::move(slot));
        // Init must return 0 before the slot is opened and refreshed, and the final Dispatch
        // delivers whatever these calls posted.
        ASSERT_EQ(0, screen->Init());
        game->screens.Open(kScreenInventory);
        screen->Refresh();
        gMessageDispatcher.Dispatch();
    }
    void TearDown() override {
        gMessageDispatcher.Dispatch();
        screen = nullptr;
        // The screen leaves the game's slot before the hero, the game and the font are released.
        game->screens.Set(kScreenInventory, nullptr);
        if (game) game->hero = nullptr;
        gHeroInventory = nullptr;
        hero.reset();
        game.reset();
        ReleaseItemSlotTextures();
        gMenuBase = nullptr;
        font.reset();
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        SetScriptWorld(nullptr);
        ShutdownScriptHost();
        for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter})
            BindScriptClass(c, nullptr, nullptr);
        // Without a device SetUp stopped early, so there is no scene to end and no target to
        // release.
        if (!dev) return;
        dev->EndScene();
        target.reset();
        depth.reset();
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        EXPECT_EQ(D3D_OK, dev->Reset(&p));
    }
    // Reads the target as one ARGB value per pixel, row after row; the test checks the length
    // against kWidth times kHeight instead of looking at w and h.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), argb, w, h));
        return argb;
    }
    // Grey pixels of the rectangle that the white text lit (scaled glyphs
    // blend their texels with the black around them).
    static int Lit(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                count += r > 48 && r == g && g == b;
            }
        return count;
    }

    TFontSpec glyphs;
    IDirect3DDevice9* dev = nullptr;
    gltest::Held<IDirect3DSurface9> target, depth;
    TempDir data;
    CTestMedia media;
    // The program's assembly with the game's parts doubled.
    gametest::GameParts parts;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<menu::CMenuFont> font;
    TestApp app;
    std::unique_ptr<CDVGame> game;
    std::unique_ptr<CDVCharacter> hero;
    CDVMainInventory* screen = nullptr;  // the game's inventory screen's window
};

TEST_F(InventoryScreenDisplay, DrawsTheItemIconInItsCellAndTheItemNameInThePanel) {
    // The weapons grid takes the keys: its first button is focused and described.
    screen->LoadSubMenu(CDVMainInventory::kWeapons);
    // The dispatch delivers the focus messages, so the panel holds the first item's name before
    // the frame is drawn and read.
    gMessageDispatcher.Dispatch();
    ASSERT_EQ("Sword", screen->descriptionLines[0]->text.GetText());
    screen->Render(0, 0);
    const std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(size_t(kWidth) * kHeight, pixels.size());

    // The icon (64 x 64) at the grid's first cell (80, 221).
    for (const POINT p : {POINT{82, 223}, POINT{112, 253}, POINT{141, 282}})
        EXPECT_ARGB(kSwordColour, pixels[size_t(p.y) * kWidth + size_t(p.x)] | 0xFF000000, 2) << p.x << "," << p.y;
    // The name on the panel's first line at (214, 540), and nothing below the last line.
    EXPECT_GT(Lit(pixels, 214, 538, 300, 556), 20);
    // A band far below the panel's first line must have no grey pixel.
    EXPECT_EQ(0, Lit(pixels, 214, 700, 500, 740));
}

}  // namespace
