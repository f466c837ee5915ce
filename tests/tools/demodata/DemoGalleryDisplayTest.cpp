// A gallery of the demo: the story played through the whole program on the
// OpenGL device at a fixed clock with synthetic keys and mouse, a picture
// taken at each of its moments (the intro, the title, the credits, the
// loading picture, the first zone, the spell book, the inventory, the shop,
// the world map, the fight's tutorial, its ability lists, a spell, the
// victory, the level-up as it opens and after, the hut, the elder's greeting
// and his answers, the quest journal, the in-game menu, the load list; and a
// few screens in Slovak), halved to 512 x 384 and compared with the reference
// PNG kept beside this file. Each moment's 2D screen is laid out cleanly, as
// the device saw its draws: no text over another text or a portrait, nor
// under a panel drawn after it, nothing partly off the screen, each text on a
// button or panel inside it (the fight's lists and gauges excepted).
//
// DV_GALLERY_WRITE=1 writes the pictures as the new references instead; on a
// mismatch the picture taken is written to the build's "gallery" folder.
// DV_GALLERY_FULL=<folder> writes each moment's whole frame there as well.
#include <gtest/gtest.h>

#include <libimagequant.h>
#include <png.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDriver.h"
#include "DemoLookups.h"
#include "DrawnLayout.h"
#include "FrameCompare.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVApp.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/ScreenSlot.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/screens/Credits.h"
#include "Game/screens/FightMenu.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/CrtRand.h"
#include "framework/SubtractiveRandom.h"
#include "platform/d3d/DeviceControl.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoAbilities.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/IntroData.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"

namespace {

namespace fs = std::filesystem;
using demoplay::CDemoDriver;

// A picture as the gallery keeps it: RGB, halved from the 1024 x 768 frame.
struct TPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

using drawnlayout::kFrameHeight;
using drawnlayout::kFrameWidth;
constexpr int kWidth = kFrameWidth / 2, kHeight = kFrameHeight / 2;
constexpr int kColours = 160;

// What the software renderer may change between runs: a pixel differs when a
// channel is off by more than kChannel, and a picture matches while fewer than
// kMostDiffering of its pixels differ (0.1 %, a tenth of what the hero covers
// in the first zone).
constexpr int kChannel = 40;
constexpr size_t kMostDiffering = size_t(kWidth) * kHeight / 1000;

TPicture Halved(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> full(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        full[i * 3] = uint8_t(argb[i] >> 16);
        full[i * 3 + 1] = uint8_t(argb[i] >> 8);
        full[i * 3 + 2] = uint8_t(argb[i]);
    }
    TPicture picture{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    if (argb.size() == size_t(kFrameWidth) * kFrameHeight)
        stbir_resize_uint8(full.data(), kFrameWidth, kFrameHeight, 0, picture.rgb.data(), kWidth, kHeight, 0, 3);
    return picture;
}

// Frees what libimagequant made.
struct TLiqFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image* image) const { liq_image_destroy(image); }
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Written with a palette of kColours colours (a PNG of about 100 KB at most).
bool WritePng(const fs::path& path, const TPicture& picture) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::vector<uint8_t> rgba(picture.rgb.size() / 3 * 4, 0xFF);
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) std::copy_n(&picture.rgb[i * 3], 3, &rgba[i * 4]);
    const std::unique_ptr<liq_attr, TLiqFree> attr(liq_attr_create());
    liq_set_max_colors(attr.get(), kColours);
    const std::unique_ptr<liq_image, TLiqFree> image(
        liq_image_create_rgba(attr.get(), rgba.data(), picture.width, picture.height, 0));
    liq_result* quantized = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &quantized) != LIQ_OK) return false;
    const std::unique_ptr<liq_result, TLiqFree> result(quantized);
    liq_set_dithering_level(result.get(), 0.0f);
    std::vector<uint8_t> indices(size_t(picture.width) * size_t(picture.height));
    if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK) return false;
    const liq_palette* palette = liq_get_palette(result.get());

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(picture.width);
    png.height = png_uint_32(picture.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = palette->count;
    std::vector<uint8_t> colours;
    for (unsigned i = 0; i < palette->count; ++i)
        colours.insert(colours.end(), {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    const fs::path temporary = path.string() + ".part";
    const bool written =
        png_image_write_to_file(&png, temporary.c_str(), 0, indices.data(), picture.width, colours.data()) != 0;
    png_image_free(&png);
    if (written) fs::rename(temporary, path, ignored);
    return written && !ignored;
}

bool ReadPng(const fs::path& path, TPicture& picture) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    picture = {int(png.width), int(png.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
    const bool read = png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return read;
}

// The pixels that differ, and the box around them.
struct TDifference {
    size_t pixels = 0;
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
};

TDifference Compare(const TPicture& a, const TPicture& b) {
    TDifference difference;
    if (a.width != b.width || a.height != b.height) {
        difference.pixels = size_t(std::max(a.width * a.height, b.width * b.height));
        return difference;
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            bool differs = false;
            for (size_t c = 0; c < 3; ++c) differs |= std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])) > kChannel;
            if (!differs) continue;
            ++difference.pixels;
            difference.left = std::min(difference.left, x);
            difference.top = std::min(difference.top, y);
            difference.right = std::max(difference.right, x);
            difference.bottom = std::max(difference.bottom, y);
        }
    return difference;
}

bool Writing() {
    const char* write = std::getenv("DV_GALLERY_WRITE");
    return write && std::string(write) == "1";
}

CDVMap* Map() { return gGame ? dynamic_cast<CDVMap*>(gGame->GetMap()) : nullptr; }
// Whether the fight's arena holds a node of that name.
bool InArena(const std::string& name) {
    IGameFight* fight = gGame ? gGame->GetFight() : nullptr;
    if (!fight || !fight->GetArenaRoot()) return false;
    std::vector<CSceneNode*> nodes;
    fight->GetArenaRoot()->GetNodes(GetNodesAll, nodes, nullptr);
    return std::any_of(nodes.begin(), nodes.end(), [&](CSceneNode* node) { return node->GetName() == name; });
}

D3DXVECTOR2 HeroCell() { return Map()->WorldToCell(Hero()->pos.x, Hero()->pos.y); }

// Screen points of the demo's menus (the layouts of the data generator).
// The title's column: New Game, Load Game; the difficulty question's "hard".
constexpr POINT kTitleNewGame{500, 400}, kTitleLoadGame{500, 452}, kTitleCredits{500, 504}, kHard{780, 504};
// The pause menu's Save and Quit, the quit question's "yes", the first row of the save list.
constexpr POINT kPauseSave{530, 416}, kPauseQuit{530, 468}, kQuitYes{532, 600}, kFirstSaveRow{300, 210};
// The pause menu's Controls.
constexpr POINT kPauseControls{530, 312};

class DemoGalleryDisplay : public ::testing::Test {
protected:
    // The demo's data as `make run` writes it, its intros included.
    void SetUp() override {
        driver.Open(dir.path);
        introdata::WriteIntroData(dir.path.string());
    }
    void TearDown() override { driver.Close(); }

    void Play();
    // The moments of the story, in the order Play runs them.
    void Intro();
    void Title();
    void Credits();
    void NewGame();
    void FirstZone();
    void SpellBook();
    void Inventory();
    void Shop();
    void WorldMap();
    void FightWithASpell();
    void Victory();
    void LevelUp();
    void Hut();
    void Conversation();
    void Journal();
    void InGameMenu();
    void LoadList();
    void QuestDone();
    // The Slovak screens, in a play of their own.
    void Slovak();

    // A still frame halved (or the picture drawn last when no frame is
    // drawn); compared with the reference of that name, or written as it.
    TPicture Take(bool frame = true);
    void Picture(const std::string& name, bool frame = true);

    void Tap(CProfiles::EAction action) { driver.Press(KeyOf(action)); }

    TempDir dir;
    CDemoDriver driver;
    // The draws of the frame Take took.
    std::vector<dv::d3d::DrawRecord> draws;
};

TPicture DemoGalleryDisplay::Take(bool frame) {
    dv::d3d::IDeviceControl* control = ei.pd3dDevice ? dv::d3d::DeviceControl(ei.pd3dDevice) : nullptr;
    if (frame) {
        // The OpenGL device records no draws unless told; Picture checks their layout.
        if (control) {
            control->ClearDraws();
            control->SetDrawRecordLimit(100000);
        }
        driver.Frame(false);
    }
    if (control) {
        draws = control->Draws();
        control->SetDrawRecordLimit(0);
    }
    return Halved(driver.BackBuffer());
}

void DemoGalleryDisplay::Picture(const std::string& name, bool frame) {
    const TPicture picture = Take(frame);
    // The whole of the same frame: one more would move what moves each update
    // (the credits' lines).
    if (const char* full = std::getenv("DV_GALLERY_FULL")) {
        const std::vector<uint32_t> argb = driver.BackBuffer();
        TPicture whole{kFrameWidth, kFrameHeight, std::vector<uint8_t>(argb.size() * 3)};
        for (size_t i = 0; i < argb.size(); ++i) {
            whole.rgb[i * 3] = uint8_t(argb[i] >> 16);
            whole.rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
            whole.rgb[i * 3 + 2] = uint8_t(argb[i]);
        }
        WritePng(fs::path(full) / (name + ".png"), whole);
    }
    // Moments whose layout is not checked: the fight's lists (a row's two
    // lines closer than their font's cells) and its gauges over the enemies'
    // lines.
    static const std::set<std::string> unchecked = {"11-fight-attack-list", "12-fight-spell-list", "21-wolves"};
    if (!unchecked.count(name)) {
        for (const std::string& fault : drawnlayout::LayoutFaults(drawnlayout::Drawn2D(draws)))
            ADD_FAILURE() << name << ": " << fault;
        for (const std::string& fault : drawnlayout::CaptionFaults(drawnlayout::Drawn2D(draws)))
            ADD_FAILURE() << name << ": " << fault;
    }
    const fs::path reference = fs::path(DV_GALLERY_REFERENCES) / (name + ".png");
    if (Writing()) {
        EXPECT_TRUE(WritePng(reference, picture)) << reference;
        return;
    }
    TPicture expected;
    const fs::path actual = fs::path(DV_GALLERY_OUTPUT) / (name + ".png");
    if (!ReadPng(reference, expected)) {
        WritePng(actual, picture);
        ADD_FAILURE() << "no reference " << reference << " (DV_GALLERY_WRITE=1 writes it); the picture is " << actual;
        return;
    }
    const TDifference difference = Compare(expected, picture);
    if (difference.pixels < kMostDiffering) return;
    WritePng(actual, picture);
    ADD_FAILURE() << name << ": " << difference.pixels << " pixels differ (at most " << kMostDiffering
                  << " may), within " << difference.left << "," << difference.top << " - " << difference.right << ","
                  << difference.bottom << " of the halved picture; it is " << actual;
}

// No line of the message console is on the screen any more.
bool ConsoleCleared() {
    auto* console = dynamic_cast<CMessageConsole*>(gGame->GetConsole());
    return console && std::none_of(console->Lines().begin(), console->Lines().end(),
                                   [](const CMessageConsole::TLine& line) { return line.y > -30.0f; });
}

// The torch intro before the title, something to see from its first second:
// the room lit by the torch; then Escape to the title.
void DemoGalleryDisplay::Intro() {
    CDVApp& app = driver.App();
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    // The torch's flame drawn from the generators seeded here.
    gRandom.Seed(1);
    crt::srand(1);
    driver.Frames(int(0.7 / CDemoDriver::kFrameSeconds));
    ASSERT_EQ(kAppBuildTitle, app.state) << "the intro plays";
    Picture("01-intro");
    driver.Press(demoplay::kEscape);
}

// The title screen with its menu.
void DemoGalleryDisplay::Title() {
    CDVApp& app = driver.App();
    gRandom.Seed(1);
    crt::srand(1);
    ASSERT_TRUE(driver.WaitFor("the title screen", 300, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    driver.MoveMouse(kTitleNewGame.x, kTitleNewGame.y);
    driver.Frames(20);
    Picture("02-title");
}

// The credits from the title: the vale at night under the game's name and
// the first lines, soon after they start; Escape back to the title.
void DemoGalleryDisplay::Credits() {
    driver.Click(kTitleCredits.x, kTitleCredits.y);
    ASSERT_TRUE(driver.WaitFor("the credits", 5,
                               [] { return GetTitleScreen()->activeSubMenu == GetTitleScreen()->CreditsIndex(); }));
    // The lines scroll a step each update: the picture is taken at their
    // place, not after a count of frames.
    ASSERT_TRUE(
        driver.WaitFor("the credits' lines up", 300, [] { return GetTitleScreen()->Credits()->TextY() <= 582.0; }));
    ASSERT_EQ(GetTitleScreen()->CreditsIndex(), GetTitleScreen()->activeSubMenu);
    Picture("03-credits");
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the title again", 5, [] { return GetTitleScreen()->activeSubMenu < 0; }));
    driver.MoveMouse(kTitleNewGame.x, kTitleNewGame.y);
    driver.Frames(5);
}

// The loading picture as the program shows it at its start and under the
// bar while a game loads; then New Game on "hard". The random generators are
// seeded again once the game has seeded them from the counter, and the map's
// first danger limit drawn anew from them.
void DemoGalleryDisplay::NewGame() {
    CDVApp& app = driver.App();
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(ei.pd3dDevice);
    ASSERT_NE(nullptr, control);
    control->ClearDraws();
    control->SetDrawRecordLimit(100000);
    app.ShowLoadingScreen(0.0);
    Picture("04-loading", false);
    driver.Click(kTitleNewGame.x, kTitleNewGame.y);
    ASSERT_TRUE(driver.WaitFor("the difficulty question", 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    driver.Click(kHard.x, kHard.y);
    ASSERT_TRUE(
        driver.WaitFor("a game in a zone", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
    gRandom.Seed(2);
    crt::srand(2);
    ASSERT_NE(nullptr, Map());
    Map()->DrawCriticalDanger();
}

// The hero at his start in the first zone, past the loading picture's fade.
// The same frame without him must not pass for the reference: the tolerance
// does not hide a missing character.
void DemoGalleryDisplay::FirstZone() {
    driver.Frames(150);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, CDemoDriver::ZoneId());
    ASSERT_NE(nullptr, Hero());
    Picture("05-first-zone");
    CSubtreeShow shows;
    shows.Show(Hero()->GetModelRoot(), false);
    const TPicture withoutHero = Take();
    shows.Show(Hero()->GetModelRoot(), true);
    const TPicture withHero = Take();
    EXPECT_GE(Compare(withHero, withoutHero).pixels, kMostDiffering * 2)
        << "the hero is seen well beyond the tolerance";
    driver.Focus();
    driver.Frame();
}

// The spell book from the start: the swarm spell the hero knows, with its charges.
void DemoGalleryDisplay::SpellBook() {
    driver.Press(KeyOf(CProfiles::kSpellBook));
    ASSERT_TRUE(driver.WaitFor("the spell book", 10, [] { return gGame->IsScreenOpen(kScreenSpellBook); }));
    driver.Frames(5);
    Picture("06-spell-book");
    driver.Press(KeyOf(CProfiles::kSpellBook));
    ASSERT_TRUE(driver.WaitFor("the spell book closed", 10, [] { return !gGame->IsScreenOpen(kScreenSpellBook); }));
    driver.Frames(5);
}

// The ring and the armour taken; the inventory open on its first tab with the
// armour dragged onto the equipment window.
void DemoGalleryDisplay::Inventory() {
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoshop::kRingX + 30; }));
    ASSERT_TRUE(driver.Take(demoshop::kRing));
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    ASSERT_TRUE(
        driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demoshop::kArmourY + 30; }));
    ASSERT_TRUE(driver.Take(demoshop::kArmour));
    // The received items' pop-up and the console's lines of them gone.
    ASSERT_TRUE(driver.WaitFor("the console cleared", 500, ConsoleCleared));
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(driver.WaitFor("the inventory", 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    auto* inventory = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
    ASSERT_NE(nullptr, inventory);
    CDVMainInventory& window = inventory->Window();
    ASSERT_NE(nullptr, window.weapons);
    ASSERT_NE(nullptr, window.equipped);
    const int armourCell = CellOf(*window.weapons, demoshop::kArmour);
    ASSERT_GE(armourCell, 0);
    driver.Drag(
        Cell(*window.weapons, window.position, armourCell),
        {window.position.x + window.equipped->position.x + 700, window.position.y + window.equipped->position.y + 200});
    driver.Frames(10);
    ASSERT_TRUE(Hero()->IsEquipped(Hero()->GetItem(demoshop::kArmour)));
    // The sword he holds from the start, described: its numbers on a row of
    // their own places (its kind, attack, defence and strength).
    const int swordCell = CellOf(*window.weapons, "SWORD");
    ASSERT_GE(swordCell, 0);
    ASSERT_TRUE(Hero()->IsEquipped(Hero()->GetItem("SWORD")));
    const POINT sword = Cell(*window.weapons, window.position, swordCell);
    driver.MoveMouse(sword.x, sword.y);
    driver.Frames(5);
    ASSERT_EQ("Short Sword", window.descriptionLines[0]->text.GetText());
    Picture("07-inventory");
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the inventory closed", 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));
}

// The merchant's shop after the ring is sold and a potion bought.
void DemoGalleryDisplay::Shop() {
    ASSERT_TRUE(
        driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoshop::kMerchantY - 30; }));
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoshop::kMerchantX - 40; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the shop", 10, [] { return gGame->IsScreenOpen(kScreenShop); }));
    auto* screen = dynamic_cast<CShopScreen*>(gGame->GetScreen(kScreenShop));
    ASSERT_NE(nullptr, screen);
    CDVShopMenu& shop = screen->Window();
    ASSERT_NE(nullptr, shop.heroGrid);
    ASSERT_NE(nullptr, shop.traderGrid);
    const int ringCell = CellOf(*shop.heroGrid, demoshop::kRing);
    ASSERT_GE(ringCell, 0);
    const POINT ring = Cell(*shop.heroGrid, shop.position, ringCell);
    driver.Click(ring.x, ring.y);
    driver.Frames(3);
    const int potionCell = CellOf(*shop.traderGrid, "POTION");
    ASSERT_GE(potionCell, 0);
    const POINT potion = Cell(*shop.traderGrid, shop.position, potionCell);
    driver.Click(potion.x, potion.y);
    driver.Frames(10);
    ASSERT_TRUE(Hero()->IsItemInInventory("POTION"));
    // The ring, now the merchant's, described with its price.
    const int soldCell = CellOf(*shop.traderGrid, demoshop::kRing);
    ASSERT_GE(soldCell, 0);
    const POINT sold = Cell(*shop.traderGrid, shop.position, soldCell);
    driver.MoveMouse(sold.x, sold.y);
    driver.Frames(5);
    Picture("08-shop");
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the shop closed", 10, [] { return !gGame->IsScreenOpen(kScreenShop); }));
    driver.Frames(5);
}

// Down to the opening in the west fence and west through its door onto the
// map, before the village's opening.
void DemoGalleryDisplay::WorldMap() {
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demozones::kWestGapY; }));
    ASSERT_TRUE(driver.HoldUntil(demoplay::kLeftArrow, 500, [] { return gGame->state == kGameMap; }))
        << "the hero at " << Hero()->pos.x << "," << Hero()->pos.y << "\n"
        << driver.LogTail();
    ASSERT_NE(nullptr, Map());
    driver.Frames(30);
    Picture("09-world-map");
}

// Up into the forest until a fight starts. At the hero's first choice the
// fight's tutorial says what to do, and Defend shows its stances; the strike
// from the list the Attack button opens over it, then the swarm from the
// spell list, taken with its hive half-way to the bandit and its ring rising
// round the hero.
void DemoGalleryDisplay::FightWithASpell() {
    ASSERT_TRUE(driver.HoldUntil(demoplay::kUpArrow, 500, [] { return gGame->state == kGameFight; }))
        << driver.LogTail();
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    CDVCharacter* hero = Hero();
    std::vector<std::string> used;
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        if (!UntilTheHeroChooses(fight, [&] { driver.Frame(); })) break;
        if (round == 0) {
            // Drawn with the HUD, the first choice brings the tutorial.
            driver.Frames(5);
            ASSERT_TRUE(gGame->messageShown) << "the fight's tutorial";
            Picture("10-fight-tutorial");
            EXPECT_EQ(2, CloseMessages([&] { Tap(CProfiles::kAction); }));
            // Defend's stances over its button, left again for the Attack button.
            Tap(CProfiles::kRight);
            Tap(CProfiles::kRight);
            Tap(CProfiles::kAction);
            driver.Frames(3);
            Picture("10a-fight-stances");
            Tap(CProfiles::kCancel);
            Tap(CProfiles::kLeft);
            Tap(CProfiles::kLeft);
        }
        // The HUD's first button opens the weapon abilities, its second the spells.
        const bool spell = !used.empty() && used.back() == "STRIKE";
        if (spell) Tap(CProfiles::kRight);
        Tap(CProfiles::kAction);
        driver.Frames(3);
        Picture(spell ? "12-fight-spell-list" : "11-fight-attack-list");
        Tap(CProfiles::kAction);
        ASSERT_TRUE(fight->choosingTarget) << "round " << round;
        Tap(CProfiles::kAction);
        ASSERT_FALSE(hero->abilityId.empty()) << "round " << round;
        // The strike's arrow on the ground from the hero to the bandit.
        if (!spell) Picture("11a-fight-arrow");
        used.push_back(hero->abilityId);
        if (hero->abilityId == "SWARM") {
            ASSERT_TRUE(driver.WaitFor("the swarm's hive", 500, [] { return InArena(demofight::kMissileNode); }));
            driver.Frames(int(demofight::kMissileSeconds / 2 / CDemoDriver::kFrameSeconds));
            ASSERT_EQ(kGameFight, gGame->state);
            Picture("13-fight-spell");
        }
        for (int i = 0; i < 500 && gGame->state == kGameFight && !hero->abilityId.empty(); ++i) driver.Frame();
    }
    EXPECT_EQ((std::vector<std::string>{"STRIKE", "SWARM"}), used);
}

// The bandit beaten: the victory's camera on the hero, no HUD over it; then
// the map.
void DemoGalleryDisplay::Victory() {
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    ASSERT_TRUE(driver.WaitFor("the fight decided", 400, [&] { return fight->phase >= kPhaseEnding; }));
    driver.Frames(int(1.5 / CDemoDriver::kFrameSeconds));
    ASSERT_EQ(kGameFight, gGame->state);
    Picture("14-victory");
    ASSERT_TRUE(driver.WaitFor("the map after the fight", 400, [] { return gGame->state == kGameMap; }));
}

// The level-up's attributes screen over the map as it opens, the fight's
// console lines still up; its point spent on strength.
void DemoGalleryDisplay::LevelUp() {
    ASSERT_TRUE(gGame->IsScreenOpen(kScreenProperties)) << driver.LogTail();
    Picture("14a-level-up-opens");
    driver.Frames(10);
    Picture("15-level-up");
    Tap(CProfiles::kAction);
    Tap(CProfiles::kCancel);
    ASSERT_FALSE(gGame->IsScreenOpen(kScreenProperties));
    driver.Frames(10);
}

// Down to the road and east along it to the hut's area; the action key enters
// the hut. Off its door and back onto it leads to the map, west along the
// road to the vale, whose area leads back into the first zone.
void DemoGalleryDisplay::Hut() {
    ASSERT_EQ(kGameMap, gGame->state);
    // Down into the middle of the road's row, which the bridge carries over the river.
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kDownArrow, 500, [] { return HeroCell().y >= float(demomap::kRoadRow) + 0.3f; }));
    ASSERT_TRUE(driver.HoldUntil(demoplay::kRightArrow, 800, [] { return HeroCell().x >= float(demomap::kHutCell); }))
        << "the hero at cell " << HeroCell().x << "," << HeroCell().y;
    ASSERT_EQ(kGameMap, gGame->state) << "no fight on the road";
    driver.Frames(5);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor(
        "the hut", 20, [] { return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demomap::kHutZone; }));
    driver.Frames(150);
    Picture("16-hut");

    driver.Focus();
    driver.Frame();
    ASSERT_TRUE(
        driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoworld::kHutDoorY + 80; }));
    ASSERT_TRUE(driver.HoldUntil(demoplay::kDownArrow, 300, [] { return gGame->state == kGameMap; }))
        << "the hero at " << Hero()->pos.x << "," << Hero()->pos.y;
    driver.Frames(10);
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kLeftArrow, 800, [] { return HeroCell().x <= float(demomap::kValeCell) + 0.5f; }))
        << "the hero at cell " << HeroCell().x << "," << HeroCell().y;
    driver.Frames(5);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor(
        "the gate", 20, [] { return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demoworld::kFirstZone; }));
    driver.Frames(150);
}

// Through the court and the gate into the yard, up to the elder; his
// greeting, longer than the lines beside the portrait; his answers with the
// mouse over the first.
void DemoGalleryDisplay::Conversation() {
    driver.Focus();
    driver.Frame();
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    driver.Key(demoplay::kUpArrow, true);
    const auto arrived =
        driver.WaitFor("the second zone", 800, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; });
    driver.Key(demoplay::kUpArrow, false);
    driver.Frame();
    ASSERT_TRUE(arrived);
    driver.Frames(10);
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoworld::kElderX; }));
    ASSERT_TRUE(driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoworld::kElderY - 75; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk", 10, Talking));
    driver.Frames(20);
    Picture("17a-talk-greeting");
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the answers", 10, [] { return ElderNode() == democonv::kElderGreeting; }));
    driver.Frames(20);
    ASSERT_NE(nullptr, TalkWindow());
    ASSERT_EQ(2u, TalkWindow()->dynamics.size());
    CDynamicObject* accept = TalkWindow()->dynamics[0];
    const POINT at{TalkWindow()->position.x + accept->position.x + 30,
                   TalkWindow()->position.y + accept->position.y + accept->text.GetHeight() / 2};
    driver.MoveMouse(at.x, at.y);
    driver.Frames(5);
    Picture("17-conversation");
    driver.Click(at.x, at.y);
    ASSERT_TRUE(driver.WaitFor("the thanks", 10, [] { return ElderNode() == democonv::kElderAccept; }));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk's end", 10, [] { return !Talking(); }));
    driver.Frames(10);
}

// The inventory's last tab, the adventure items with the quest journal,
// reached by the arrow keys, once the console's line of the new quest is gone.
void DemoGalleryDisplay::Journal() {
    ASSERT_TRUE(driver.WaitFor("the console cleared", 500, ConsoleCleared));
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(driver.WaitFor("the inventory", 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    driver.Frames(5);
    for (int tab = 1; tab < CDVMainInventory::kTabCount; ++tab) driver.Press(demoplay::kRightArrow);
    driver.Frames(10);
    auto* inventory = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
    ASSERT_NE(nullptr, inventory);
    ASSERT_NE(nullptr, inventory->Window().quests);
    ASSERT_TRUE(inventory->Window().quests->visible) << "the journal shows";
    Picture("18-journal");
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(driver.WaitFor("the inventory closed", 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));
    driver.Frames(5);
}

// The in-game menu over the yard; a save from it.
void DemoGalleryDisplay::InGameMenu() {
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.Frames(10);
    Picture("19-in-game-menu");
    driver.Click(kPauseSave.x, kPauseSave.y);
    ASSERT_TRUE(
        driver.WaitFor("the save screen", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->SaveIndex(); }));
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(driver.WaitFor("play resumed", 10, [] { return !PauseMenuOpen() && gGame->state == kGameWorld; }));
    // The save's time is the machine's: a fixed one in its place, which the load list shows.
    const std::vector<std::string> saves = ListSaveFiles(gProfiles.GetProfileDirectory());
    ASSERT_EQ(1u, saves.size());
    TSaveContainer save = ReadSaveContainer(ReadFile(saves[0]));
    save.stamp = "20050326T110517";
    WriteFileAtomically(saves[0], MakeSaveContainer(save));
}

// Quit to the title; its load list with the save.
void DemoGalleryDisplay::LoadList() {
    CDVApp& app = driver.App();
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.Click(kPauseQuit.x, kPauseQuit.y);
    ASSERT_TRUE(
        driver.WaitFor("the quit question", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->QuitIndex(); }));
    driver.Click(kQuitYes.x, kQuitYes.y);
    ASSERT_TRUE(driver.WaitFor("the title screen", 20, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    driver.Click(kTitleLoadGame.x, kTitleLoadGame.y);
    ASSERT_TRUE(driver.WaitFor("the load screen", 5,
                               [] { return GetTitleScreen()->activeSubMenu == GetTitleScreen()->LoadMenuIndex(); }));
    auto* load = dynamic_cast<CDVLoadMenu*>(GetTitleScreen()->windows[size_t(GetTitleScreen()->LoadMenuIndex())]);
    ASSERT_NE(nullptr, load);
    ASSERT_EQ(1u, load->Entries().size());
    driver.Frames(10);
    Picture("20-load-list");
}

// The quest's end: the save loaded, down the yard's path and out by the west
// door into the forest, where the wolves stand against the hero; beaten, the
// level-up's point spent, back in by the gate to the elder, whose reward
// completes the quest; the journal lists it among the completed ones.
void DemoGalleryDisplay::QuestDone() {
    CDVApp& app = driver.App();
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(
        driver.WaitFor("the loaded game", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
    driver.Focus();
    driver.Frames(20);
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= -40; }));
    ASSERT_TRUE(driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= 0; }));
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kDownArrow, 300, [] { return CDemoDriver::ZoneId() == demoworld::kFirstZone; }));
    driver.Frames(10);
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demozones::kWestGapY; }));
    ASSERT_TRUE(driver.HoldUntil(demoplay::kLeftArrow, 500, [] { return gGame->state == kGameMap; }));
    driver.Frames(10);
    ASSERT_TRUE(driver.HoldUntil(demoplay::kUpArrow, 500, [] { return gGame->state == kGameFight; }));
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    CDVCharacter* hero = Hero();
    bool wolfDown = false;
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        if (!UntilTheHeroChooses(fight, [&] { driver.Frame(); })) break;
        if (round == 0) {
            // The first choice since the load: the fight's tutorial again.
            driver.Frame();
            EXPECT_EQ(2, CloseMessages([&] { Tap(CProfiles::kAction); }));
            Picture("21-wolves");
        }
        // The first wolf struck down lies beside the one still standing.
        if (!wolfDown && !fight->Fighter(0)->IsAliveInFight()) {
            wolfDown = true;
            Picture("21a-wolf-fallen");
        }
        Tap(CProfiles::kAction);
        Tap(CProfiles::kAction);
        Tap(CProfiles::kAction);
        ASSERT_EQ("STRIKE", hero->abilityId) << "round " << round;
        for (int i = 0; i < 500 && gGame->state == kGameFight && !hero->abilityId.empty(); ++i) driver.Frame();
    }
    EXPECT_TRUE(wolfDown) << "a wolf fell while the other stood";
    ASSERT_TRUE(driver.WaitFor("the map after the fight", 400, [] { return gGame->state == kGameMap; }));
    ASSERT_TRUE(gGame->IsScreenOpen(kScreenProperties));
    Tap(CProfiles::kAction);
    Tap(CProfiles::kCancel);
    driver.Frames(10);
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kDownArrow, 500, [] { return HeroCell().y >= float(demomap::kRoadRow) - 0.5f; }));
    driver.Frames(5);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor(
        "the gate", 20, [] { return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demoworld::kFirstZone; }));
    driver.Frames(150);
    driver.Focus();
    driver.Frame();
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kUpArrow, 800, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; }));
    driver.Frames(10);
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoworld::kElderX; }));
    ASSERT_TRUE(driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoworld::kElderY - 75; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk", 10, Talking));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the reward", 10, [] { return ElderNode() == democonv::kElderReport; }));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk's end", 10, [] { return !Talking(); }));
    ASSERT_TRUE(driver.WaitFor("the console cleared", 500, ConsoleCleared));
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(driver.WaitFor("the inventory", 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    driver.Frames(5);
    for (int tab = 1; tab < CDVMainInventory::kTabCount; ++tab) driver.Press(demoplay::kRightArrow);
    driver.Frames(10);
    Picture("22-quest-done");
}

void DemoGalleryDisplay::Play() {
    ASSERT_NO_FATAL_FAILURE(Intro());
    ASSERT_NO_FATAL_FAILURE(Title());
    ASSERT_NO_FATAL_FAILURE(Credits());
    ASSERT_NO_FATAL_FAILURE(NewGame());
    ASSERT_NO_FATAL_FAILURE(FirstZone());
    ASSERT_NO_FATAL_FAILURE(SpellBook());
    ASSERT_NO_FATAL_FAILURE(Inventory());
    ASSERT_NO_FATAL_FAILURE(Shop());
    ASSERT_NO_FATAL_FAILURE(WorldMap());
    ASSERT_NO_FATAL_FAILURE(FightWithASpell());
    ASSERT_NO_FATAL_FAILURE(Victory());
    ASSERT_NO_FATAL_FAILURE(LevelUp());
    ASSERT_NO_FATAL_FAILURE(Hut());
    ASSERT_NO_FATAL_FAILURE(Conversation());
    ASSERT_NO_FATAL_FAILURE(Journal());
    ASSERT_NO_FATAL_FAILURE(InGameMenu());
    ASSERT_NO_FATAL_FAILURE(LoadList());
    ASSERT_NO_FATAL_FAILURE(QuestDone());
}

TEST_F(DemoGalleryDisplay, EachMomentOfTheStoryLooksAsItsReference) {
    EXPECT_EQ(0, driver.Run([this] { Play(); }, true));
}

// The demo in Slovak: the title's difficulty question, the in-game menu, its
// Controls page and the inventory, their letters beyond ASCII drawn.
void DemoGalleryDisplay::Slovak() {
    CDVApp& app = driver.App();
    gRandom.Seed(1);
    crt::srand(1);
    ASSERT_TRUE(driver.WaitFor("the title screen", 300, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    driver.Click(kTitleNewGame.x, kTitleNewGame.y);
    ASSERT_TRUE(driver.WaitFor("the difficulty question", 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    driver.MoveMouse(kHard.x, kHard.y);
    driver.Frames(20);
    Picture("23-slovak-title");
    driver.Click(kHard.x, kHard.y);
    ASSERT_TRUE(
        driver.WaitFor("a game in a zone", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
    gRandom.Seed(2);
    crt::srand(2);
    driver.Frames(150);
    driver.Focus();
    driver.Frame();
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.MoveMouse(kPauseQuit.x, kPauseQuit.y);
    driver.Frames(10);
    Picture("24-slovak-in-game-menu");
    driver.Click(kPauseControls.x, kPauseControls.y);
    ASSERT_TRUE(driver.WaitFor("the Controls page", 5, [] { return PauseMenu()->activeSubMenu == 0; }));
    driver.Frames(10);
    Picture("25-slovak-controls");
    for (int i = 0; i < 3 && PauseMenuOpen(); ++i) {
        driver.Press(demoplay::kEscape);
        driver.Frames(5);
    }
    ASSERT_FALSE(PauseMenuOpen());
    driver.Press(KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(driver.WaitFor("the inventory", 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    driver.Frames(10);
    Picture("26-slovak-inventory");
}

TEST_F(DemoGalleryDisplay, TheSlovakScreensLookAsTheirReferences) {
    driver.Language("sk");
    EXPECT_EQ(0, driver.Run([this] { Slovak(); }));
}

}  // namespace
