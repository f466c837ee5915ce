// The demo played through the whole program on the OpenGL device at a fixed
// clock, with synthetic keys and mouse clicks only: the title screen, New
// Game, the hero drawn in the first zone, where he takes the ring and the
// armour, puts the armour on and trades with the merchant, leaves by the west
// door onto the map, wins the forest's fight, spends the level-up's point and
// comes back into the first zone, where he reads the swarm's description in
// his spell book, then walks into the second zone and takes
// the elder's quest; the pause menu's save screen, a new
// save, back to the title, the title's load screen and that save loaded, which
// gives back the state saved; in the loaded game he goes down the yard's path
// and out by the west door again, drives off the forest's wolves, comes back
// to the elder with the news and takes his reward, which ends the quest; the
// log reports no error on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DemoDriver.h"
#include "DemoLookups.h"
#include "FrameCompare.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/Quest.h"
#include "Game/fight/Fight.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/ScreenSlot.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "Game/media/FSound.h"
#include "Game/media/FSoundManager.h"
#include "Game/world/MapTravel.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWolves.h"
#include "framework/CrtRand.h"
#include "framework/SubtractiveRandom.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"

namespace {

using demoplay::CDemoDriver;
using demoplay::TGameState;

// Screen points of the demo's menus (the layouts of the data generator).
// The title's column: New Game, Load Game, Credits, Exit.
constexpr POINT kTitleNewGame{500, 400}, kTitleLoadGame{500, 452};
// The difficulty question's third answer, "hard".
constexpr POINT kHard{780, 504};
// The pause menu's column: Resume, Controls, Load, Save, Quit to title.
constexpr POINT kPauseSave{530, 416}, kPauseQuit{530, 468};
// The pause menu's quit question: "yes".
constexpr POINT kQuitYes{532, 600};
// The first row of the save and load lists.
constexpr POINT kFirstSaveRow{300, 210};

constexpr BYTE kInventoryKey = CProfiles::kDefaultKeys[CProfiles::kInventory];

std::vector<TSaveEntry> ProfileSaves() { return ListSaves(gProfiles.GetProfileDirectory()); }

// Where the sound layer plays a sound the engine posts at that world point.
// The sound is the vale's music, seconds long: still playing when the frame
// that started it is drawn, however long the software renderer takes (a
// footstep may end before).
::testing::AssertionResult PlayedAt(CDemoDriver& driver, const D3DXVECTOR3& world, D3DXVECTOR3& at) {
    const std::string sound = demoeffects::kValeMusic + ".wav";
    ei.messages->Post(std::make_unique<CE3DSoundMessage>(sound, world.x, world.y, world.z));
    driver.Frame();
    const FSoundSample* shot = nullptr;
    for (const auto& played : gSoundManager.GetOneShots())
        if (played->name == sound) shot = played.get();
    if (!shot) return ::testing::AssertionFailure() << sound << " was not played";
    float position[3] = {};
    if (!FSOUND_3D_GetAttributes(shot->channel, position, nullptr))
        return ::testing::AssertionFailure() << sound << " was not placed";
    at = D3DXVECTOR3(position[0], position[1], position[2]);
    return ::testing::AssertionSuccess();
}

// An engine sound is placed in the zone's camera space (scaled by 200), and
// at its world point in a fight and on the map.
void ExpectEngineSoundPlaced(CDemoDriver& driver) {
    const D3DXVECTOR3 world(120.0f, -80.0f, 30.0f);
    D3DXVECTOR3 expected = world;
    if (gGame->state == kGameWorld) {
        ASSERT_NE(nullptr, ei.camera);
        D3DXVECTOR3 seen;
        ei.camera->GetTransformedPoint(&seen, &world);
        expected = seen * 200.0f;
    }
    expected = ToSoundSpace(expected);
    D3DXVECTOR3 at;
    ASSERT_TRUE(PlayedAt(driver, world, at)) << "state " << gGame->state;
    EXPECT_NEAR(expected.x, at.x, 1e-3f) << "state " << gGame->state;
    EXPECT_NEAR(expected.y, at.y, 1e-3f) << "state " << gGame->state;
    EXPECT_NEAR(expected.z, at.z, 1e-3f) << "state " << gGame->state;
}

class DemoPlayDisplay : public ::testing::Test {
protected:
    // Sounds play on the loopback output, which mixes only when asked: a
    // one-shot is still playing when a step looks at it, however slow the frame.
    void SetUp() override {
        dvsound::SetOutput(dvsound::Output::Loopback);
        driver.Open(dir.path);
    }
    void TearDown() override {
        driver.Close();
        dvsound::SetOutput(dvsound::Output::Device);
    }

    // The steps of the story, in the order Play runs them.
    void NewGameFromTheTitle();
    void HeroIsDrawnInTheFirstZone();
    void TakeTheRingAndTheArmour();
    void WearTheArmour();
    void TradeWithTheMerchant();
    void ThroughTheWestDoorOntoTheMap();
    void WinTheForestFight();
    void SpendTheLevelUpPoint();
    void BackIntoTheGate();
    void ReadASpellInTheBook();
    void WalkIntoTheSecondZone();
    void TalkWithTheElder();
    void SaveFromThePauseMenu();
    void QuitToTheTitle();
    void LoadFromTheTitle();
    void DownTheYardsPath();
    void DriveOffTheWolves();
    void ReportToTheElder();

    void Play();

    TempDir dir;
    CDemoDriver driver;
    // The game when it was saved, and the save's name.
    TGameState saved;
    std::string saveName;
};

void DemoPlayDisplay::NewGameFromTheTitle() {
    CDVApp& app = driver.App();
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(driver.WaitFor("the title screen", 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    // New Game, then "hard".
    driver.Click(kTitleNewGame.x, kTitleNewGame.y);
    ASSERT_TRUE(driver.WaitFor("the difficulty question", 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    driver.Click(kHard.x, kHard.y);
    ASSERT_TRUE(
        driver.WaitFor("a game in a zone", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());
}

void DemoPlayDisplay::HeroIsDrawnInTheFirstZone() {
    // Past the loading picture's fade.
    driver.Frames(150);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, CDemoDriver::ZoneId());
    ASSERT_NE(nullptr, gGame->hero);
    CSceneNode* heroRoot = gGame->hero->GetModelRoot();
    ASSERT_NE(nullptr, heroRoot);
    CSubtreeShow shows;
    driver.Frame(false);
    const std::vector<uint32_t> shown = driver.BackBuffer();
    shows.Show(heroRoot, false);
    driver.Frame(false);
    const std::vector<uint32_t> hidden = driver.BackBuffer();
    shows.Show(heroRoot, true);
    driver.Frame(false);
    EXPECT_GT(DifferingPixels(shown, hidden), 10u) << "the hero is seen";
    EXPECT_LT(DifferingPixels(shown, driver.BackBuffer()), 10u) << "only the hero made the difference";
    ExpectEngineSoundPlaced(driver);
}

void DemoPlayDisplay::ReadASpellInTheBook() {
    // The spell key opens the book; the mouse on a spell shows its description,
    // drawn over the book, and the description follows the mouse.
    driver.Press(KeyOf(CProfiles::kSpellBook));
    ASSERT_TRUE(gGame->IsScreenOpen(kScreenSpellBook));
    auto* screen = dynamic_cast<CSpellBookScreen*>(gGame->GetScreen(kScreenSpellBook));
    ASSERT_NE(nullptr, screen);
    const std::vector<CDVSpellBook::TEntry> spells = CDVSpellBook::Entries(*Hero());
    ASSERT_FALSE(spells.empty());
    const POINT book = screen->Window().GetPosition();
    const POINT spell{book.x + spells[0].at.x + 12, book.y + spells[0].at.y + 8};
    CWindow* description = gGame->GetSpellDescription();
    ASSERT_NE(nullptr, description);
    driver.MoveMouse(spell.x, spell.y);
    driver.Frame();
    ASSERT_TRUE(description->visible) << "the mouse on " << spells[0].text;
    ASSERT_EQ(1u, description->statics.size());
    std::string text = description->statics[0]->text.GetText();
    std::replace(text.begin(), text.end(), '\n', ' ');  // wrapped inside the window
    EXPECT_EQ(spells[0].entry->ability->description, text);
    driver.MoveMouse(spell.x + 2, spell.y);
    EXPECT_EQ(spell.x + 2, description->GetPosition().x);
    EXPECT_EQ(spell.y + 15, description->GetPosition().y);

    driver.Frame(false);
    const std::vector<uint32_t> shown = driver.BackBuffer();
    description->visible = false;
    driver.Frame(false);
    const std::vector<uint32_t> hidden = driver.BackBuffer();
    description->visible = true;
    EXPECT_GT(DifferingPixels(shown, hidden), 1000u) << "the description is drawn";

    driver.Press(KeyOf(CProfiles::kSpellBook));
    EXPECT_FALSE(gGame->IsScreenOpen(kScreenSpellBook));
}

void DemoPlayDisplay::TakeTheRingAndTheArmour() {
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    driver.Focus();
    driver.Frame();
    // The ring lies to the left of the start, the armour below it.
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoshop::kRingX + 30; }));
    ASSERT_TRUE(driver.Take(demoshop::kRing));
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    ASSERT_TRUE(
        driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demoshop::kArmourY + 30; }));
    ASSERT_TRUE(driver.Take(demoshop::kArmour));
    driver.Frames(5);
    EXPECT_EQ(1, Pieces(hero, demoshop::kRing));
    EXPECT_EQ(1, Pieces(hero, demoshop::kArmour));
}

void DemoPlayDisplay::WearTheArmour() {
    // Dragged from the inventory's first grid onto the equipment window.
    CDVCharacter* hero = Hero();
    driver.Press(kInventoryKey);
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
    driver.Frames(3);
    CDVMultipleItem* armour = hero->GetItem(demoshop::kArmour);
    ASSERT_NE(nullptr, armour);
    EXPECT_TRUE(hero->IsEquipped(armour));
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the inventory closed", 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));
}

void DemoPlayDisplay::TradeWithTheMerchant() {
    // Up to the merchant's row and right before his stall: the action key
    // opens his shop; the ring sold, a potion bought.
    CDVCharacter* hero = Hero();
    ASSERT_TRUE(
        driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoshop::kMerchantY - 30; }));
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoshop::kMerchantX - 40; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the shop", 10, [] { return gGame->IsScreenOpen(kScreenShop); }));
    auto* shopScreen = dynamic_cast<CShopScreen*>(gGame->GetScreen(kScreenShop));
    ASSERT_NE(nullptr, shopScreen);
    CDVShopMenu& shop = shopScreen->Window();
    ASSERT_NE(nullptr, shop.heroGrid);
    ASSERT_NE(nullptr, shop.traderGrid);
    auto* merchant = dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(demoshop::kMerchant));
    ASSERT_NE(nullptr, merchant);
    ASSERT_NE(nullptr, hero->GetItem(demoshop::kRing));
    const int32_t ringPrice = hero->GetItem(demoshop::kRing)->GetPrice();
    const int ringCell = CellOf(*shop.heroGrid, demoshop::kRing);
    ASSERT_GE(ringCell, 0);
    const POINT ring = Cell(*shop.heroGrid, shop.position, ringCell);
    driver.Click(ring.x, ring.y);
    driver.Frames(3);
    EXPECT_FALSE(hero->IsItemInInventory(demoshop::kRing));
    const int potionCell = CellOf(*shop.traderGrid, "POTION");
    ASSERT_GE(potionCell, 0);
    const int32_t potionPrice = merchant->GetItem("POTION")->currentPrice;
    const POINT potion = Cell(*shop.traderGrid, shop.position, potionCell);
    driver.Click(potion.x, potion.y);
    driver.Frames(3);
    EXPECT_EQ(1, Pieces(hero, "POTION"));
    EXPECT_EQ(ringPrice / 2 - potionPrice, hero->money);
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the shop closed", 10, [] { return !gGame->IsScreenOpen(kScreenShop); }));
    driver.Frames(5);
    EXPECT_EQ(kGameWorld, gGame->state);
    // Down to the row of the opening in the west fence.
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demozones::kWestGapY; }));
}

void DemoPlayDisplay::ThroughTheWestDoorOntoTheMap() {
    // West along the opening's row through the door, out at the vale's point before the village.
    ASSERT_TRUE(driver.HoldUntil(demoplay::kLeftArrow, 500, [] { return gGame->state == kGameMap; }))
        << "the hero at " << Hero()->pos.x << "," << Hero()->pos.y << "\n"
        << driver.LogTail();
    auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
    ASSERT_NE(nullptr, map);
    driver.Frames(10);
    const D3DXVECTOR2 cell = map->WorldToCell(Hero()->pos.x, Hero()->pos.y);
    EXPECT_NEAR(demomap::kValePointCell, cell.x, 1.0f);
    EXPECT_NEAR(demomap::kValeRow, cell.y, 1.0f);
    ExpectEngineSoundPlaced(driver);
}

void DemoPlayDisplay::WinTheForestFight() {
    // Ahead into the forest until a fight starts, then the strike and the swarm
    // chosen whenever the hero may act, until the fight is over.
    ASSERT_TRUE(driver.HoldUntil(demoplay::kUpArrow, 500, [] { return gGame->state == kGameFight; }))
        << driver.LogTail();
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    ExpectEngineSoundPlaced(driver);
    CDVCharacter* hero = Hero();
    std::vector<std::string> used;
    const auto tap = [&](CProfiles::EAction action) { driver.Press(KeyOf(action)); };
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        if (!UntilTheHeroChooses(fight, [&] { driver.Frame(); })) break;
        // The first choice of the game brings the fight's tutorial with the HUD.
        driver.Frame();
        EXPECT_EQ(round == 0 ? 2 : 0, CloseMessages([&] { tap(CProfiles::kAction); })) << "round " << round;
        // The HUD's first button opens the weapon abilities, its second the spells.
        if (!used.empty() && used.back() == "STRIKE") tap(CProfiles::kRight);
        tap(CProfiles::kAction);
        tap(CProfiles::kAction);
        ASSERT_TRUE(fight->choosingTarget) << "round " << round;
        tap(CProfiles::kAction);
        ASSERT_FALSE(hero->abilityId.empty()) << "round " << round;
        used.push_back(hero->abilityId);
        for (int i = 0; i < 500 && gGame->state == kGameFight && !hero->abilityId.empty(); ++i) driver.Frame();
    }
    ASSERT_TRUE(driver.WaitFor("the map after the fight", 400, [] { return gGame->state == kGameMap; }));
    EXPECT_EQ((std::vector<std::string>{"STRIKE", "SWARM"}), used);
    EXPECT_EQ(demofight::kFightExperience, hero->GetExperience());
    EXPECT_EQ(2, hero->level);
}

void DemoPlayDisplay::SpendTheLevelUpPoint() {
    // The level-up's attributes screen: its first plus button raises strength.
    ASSERT_TRUE(gGame->IsScreenOpen(kScreenProperties)) << driver.LogTail();
    driver.Press(KeyOf(CProfiles::kSpellBook));
    EXPECT_FALSE(gGame->IsScreenOpen(kScreenSpellBook)) << "not over the level-up";
    const int32_t strength = Hero()->GetStrength();
    driver.Press(KeyOf(CProfiles::kAction));
    EXPECT_EQ(strength + 1, Hero()->GetStrength());
    driver.Press(KeyOf(CProfiles::kCancel));
    EXPECT_FALSE(gGame->IsScreenOpen(kScreenProperties));
    driver.Frames(10);
    EXPECT_EQ(kGameMap, gGame->state);
}

void DemoPlayDisplay::BackIntoTheGate() {
    // Down the same column to the road, in the vale's area; the action key enters the gate at its door.
    auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
    ASSERT_NE(nullptr, map);
    ASSERT_TRUE(driver.HoldUntil(demoplay::kDownArrow, 500, [&] {
        return map->WorldToCell(Hero()->pos.x, Hero()->pos.y).y >= float(demomap::kRoadRow) - 0.5f;
    }));
    ASSERT_EQ(kGameMap, gGame->state) << "no second fight on the way back";
    driver.Frames(5);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor(
        "the gate", 20, [] { return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demoworld::kFirstZone; }));
    driver.Frames(150);
    EXPECT_EQ(kGameWorld, gGame->state);
}

void DemoPlayDisplay::WalkIntoTheSecondZone() {
    // From the west door right to the middle of the court, whence the gate
    // lies ahead: the arrow held until the zone changes.
    auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero.Get());
    ASSERT_NE(nullptr, hero);
    const D3DXVECTOR3 start = hero->pos;
    driver.Focus();
    driver.Frame();
    ASSERT_TRUE(
        driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= demoworld::kStartX - 5; }));
    driver.Key(demoplay::kUpArrow, true);
    const auto arrived =
        driver.WaitFor("the second zone", 800, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; });
    driver.Key(demoplay::kUpArrow, false);
    driver.Frame();
    ASSERT_TRUE(arrived) << "the hero went from " << start.x << "," << start.y << " to " << hero->pos.x << ","
                         << hero->pos.y;
    driver.Frames(10);
    EXPECT_EQ(kAppGame, driver.App().state);
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(demoworld::kSecondZone, CDemoDriver::ZoneId());
}

void DemoPlayDisplay::TalkWithTheElder() {
    // Left below the well to the elder's side, then up before him; the action key talks.
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoworld::kElderX; }));
    ASSERT_TRUE(driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoworld::kElderY - 75; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk", 10, Talking));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the answers", 10, [] { return ElderNode() == democonv::kElderGreeting; }));
    driver.Frames(20);
    ASSERT_NE(nullptr, TalkWindow());
    ASSERT_EQ(2u, TalkWindow()->dynamics.size());
    // The first answer clicked: the trust and the quest.
    const POINT accept = AnswerPoint(0);
    driver.Click(accept.x, accept.y);
    ASSERT_TRUE(driver.WaitFor("the thanks", 10, [] { return ElderNode() == democonv::kElderAccept; }));
    EXPECT_EQ(1, Elder()->GetIVar(democonv::kTrust));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk's end", 10, [] { return !Talking(); }));
    driver.Frames(10);
    EXPECT_EQ(kGameWorld, gGame->state);
}

void DemoPlayDisplay::SaveFromThePauseMenu() {
    ASSERT_TRUE(ProfileSaves().empty());
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    driver.Click(kPauseSave.x, kPauseSave.y);
    ASSERT_TRUE(
        driver.WaitFor("the save screen", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->SaveIndex(); }));
    auto* saveScreen = dynamic_cast<CDVSaveMenu*>(PauseMenu()->windows[size_t(PauseMenu()->SaveIndex())]);
    ASSERT_NE(nullptr, saveScreen);
    ASSERT_EQ(1u, saveScreen->Entries().size()) << "only the new save's row";

    // The world stands still behind the menu: what the save must keep.
    saved = demoplay::CaptureGameState();
    ASSERT_EQ(demoworld::kSecondZone, saved.zone);
    // What the story gave him: the armour worn, the potion bought, the sword
    // the fight put in his hand, the level, the quest and the trust.
    EXPECT_EQ((std::vector<std::string>{demoshop::kArmour + " x 1", "POTION x 1", "SWORD x 1"}), saved.items);
    ASSERT_NE(nullptr, Hero()->GetItem(demoshop::kArmour));
    EXPECT_EQ((std::vector<std::string>{
                  std::to_string(Hero()->GetItem(demoshop::kArmour)->GetEquipSlot()) + ": " + demoshop::kArmour,
                  std::to_string(kEquipSlotWeapon) + ": SWORD"}),
              saved.equipped);
    EXPECT_GT(saved.money, 0);
    EXPECT_EQ(2, saved.level);
    EXPECT_EQ(demofight::kFightExperience, saved.experience);
    EXPECT_EQ(std::vector<std::string>{democonv::kQuestId + " active taken"}, saved.quests);
    EXPECT_NE(std::string::npos, saved.conversations.find(democonv::kTrust)) << saved.conversations;
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(driver.WaitFor("the save file", 10, [] { return !ProfileSaves().empty(); }));
    ASSERT_TRUE(driver.WaitFor("play resumed", 10, [] { return !PauseMenuOpen() && gGame->state == kGameWorld; }));
    const std::vector<TSaveEntry> saves = ProfileSaves();
    ASSERT_EQ(1u, saves.size());
    EXPECT_FALSE(saves[0].damaged);
    saveName = gGame->world.location->GetLocationName() + "-" + gGame->world.zone->GetZoneName();
    EXPECT_EQ(saveName, saves[0].name);
    EXPECT_EQ(saved, demoplay::CaptureGameState()) << "saving changed nothing";
}

void DemoPlayDisplay::QuitToTheTitle() {
    CDVApp& app = driver.App();
    driver.Press(demoplay::kEscape);
    ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
    // The save resumed the game from inside the save list: the menu opens on its own page.
    EXPECT_EQ(-1, PauseMenu()->activeSubMenu);
    driver.Click(kPauseQuit.x, kPauseQuit.y);
    ASSERT_TRUE(
        driver.WaitFor("the quit question", 5, [] { return PauseMenu()->activeSubMenu == PauseMenu()->QuitIndex(); }));
    driver.Click(kQuitYes.x, kQuitYes.y);
    ASSERT_TRUE(driver.WaitFor("the title screen", 20, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    EXPECT_EQ(nullptr, gGame);
}

void DemoPlayDisplay::LoadFromTheTitle() {
    CDVApp& app = driver.App();
    driver.Click(kTitleLoadGame.x, kTitleLoadGame.y);
    ASSERT_TRUE(driver.WaitFor("the load screen", 5,
                               [] { return GetTitleScreen()->activeSubMenu == GetTitleScreen()->LoadMenuIndex(); }));
    auto* loadScreen = dynamic_cast<CDVLoadMenu*>(GetTitleScreen()->windows[size_t(GetTitleScreen()->LoadMenuIndex())]);
    ASSERT_NE(nullptr, loadScreen);
    ASSERT_EQ(1u, loadScreen->Entries().size());
    EXPECT_EQ(saveName, loadScreen->Entries()[0].name);
    // The list is drawn where it lies, wherever the mouse is: moving the mouse
    // over it changes nothing far from both.
    const auto frameWithMouseAt = [&](int x, int y) {
        app.QueueMouseEvent({WM_MOUSEMOVE, x, y});
        driver.Frame(false);
        return driver.BackBuffer();
    };
    const std::vector<uint32_t> before = frameWithMouseAt(500, 452), after = frameWithMouseAt(560, 500);
    size_t moved = 0;
    for (int y = 620; y < 768; ++y) {
        const auto row = [y](const std::vector<uint32_t>& frame) {
            return std::vector<uint32_t>(frame.begin() + y * 1024 + 780, frame.begin() + y * 1024 + 1024);
        };
        moved += DifferingPixels(row(before), row(after));
    }
    EXPECT_EQ(0u, moved);
    driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    ASSERT_TRUE(
        driver.WaitFor("the loaded game", 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }));
    EXPECT_EQ(nullptr, GetTitleScreen());
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_EQ(saved, demoplay::CaptureGameState());
    // The loaded game's own objects: the elder's trust and the armour worn.
    ASSERT_NE(nullptr, Elder());
    EXPECT_EQ(1, Elder()->GetIVar(democonv::kTrust));
    ASSERT_NE(nullptr, Hero());
    EXPECT_TRUE(Hero()->IsEquipped(Hero()->GetItem(demoshop::kArmour)));
}

void DemoPlayDisplay::DownTheYardsPath() {
    // Down below the well, right onto the path and down it to the yard's lower
    // edge, where its exit leads back to the court by the gate.
    driver.Focus();
    driver.Frame();
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= -40; }));
    ASSERT_TRUE(driver.Walk(demoplay::kRightArrow, [](const D3DXVECTOR3& at) { return at.x >= 0; }));
    ASSERT_TRUE(
        driver.HoldUntil(demoplay::kDownArrow, 300, [] { return CDemoDriver::ZoneId() == demoworld::kFirstZone; }))
        << "the hero at " << Hero()->pos.x << "," << Hero()->pos.y;
    driver.Frames(10);
    // Down the court to the opening in the west fence, through it onto the map.
    ASSERT_TRUE(driver.Walk(demoplay::kDownArrow, [](const D3DXVECTOR3& at) { return at.y <= demozones::kWestGapY; }));
    ASSERT_TRUE(driver.HoldUntil(demoplay::kLeftArrow, 500, [] { return gGame->state == kGameMap; }))
        << "the hero at " << Hero()->pos.x << "," << Hero()->pos.y;
    driver.Frames(10);
}

void DemoPlayDisplay::DriveOffTheWolves() {
    // Up into the forest: with the quest taken its fight is the pack of
    // wolves; the strike whenever the hero may act, until they are down. The
    // hero goes in healed, so that the fight's chances cannot fell him.
    gRandom.Seed(1);
    crt::srand(1);
    Hero()->SetHP(Hero()->GetMaxHP());
    ASSERT_TRUE(driver.HoldUntil(demoplay::kUpArrow, 500, [] { return gGame->state == kGameFight; }))
        << driver.LogTail();
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    ASSERT_EQ(demowolves::kPackSize, fight->NumEnemies());
    for (int32_t i = 0; i < fight->NumEnemies(); ++i) EXPECT_EQ(demowolves::kWolfId, fight->Fighter(i)->GetId());
    CDVCharacter* hero = Hero();
    const int32_t experience = hero->GetExperience();
    int strikes = 0;
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        if (!UntilTheHeroChooses(fight, [&] { driver.Frame(); })) break;
        // The first choice since the load brings the fight's tutorial again.
        driver.Frame();
        EXPECT_EQ(round == 0 ? 2 : 0, CloseMessages([&] { driver.Press(KeyOf(CProfiles::kAction)); }))
            << "round " << round;
        driver.Press(KeyOf(CProfiles::kAction));
        driver.Press(KeyOf(CProfiles::kAction));
        ASSERT_TRUE(fight->choosingTarget) << "round " << round;
        driver.Press(KeyOf(CProfiles::kAction));
        ASSERT_EQ("STRIKE", hero->abilityId) << "round " << round;
        ++strikes;
        for (int i = 0; i < 500 && gGame->state == kGameFight && !hero->abilityId.empty(); ++i) driver.Frame();
    }
    ASSERT_TRUE(driver.WaitFor("the map after the fight", 400, [] { return !gGame || gGame->state == kGameMap; }));
    ASSERT_NE(nullptr, gGame) << "the wolves won: the game is over";
    EXPECT_EQ(demowolves::kPackSize, strikes) << "a blow fells a wolf";
    EXPECT_GT(hero->GetHP(), 0);
    EXPECT_EQ(experience + demofight::kFightExperience, hero->GetExperience());
    // The fight's experience raised the level: the point spent, the map
    // again, where the forest learns of the fight's end: the wolves are gone,
    // as the game script keeps it.
    ASSERT_NO_FATAL_FAILURE(SpendTheLevelUpPoint());
    const std::string globals = demoplay::CaptureGameState().variables["game 1"];
    EXPECT_NE(std::string::npos, globals.find("int " + demowolves::kDrivenVariable + " 1")) << globals;
}

void DemoPlayDisplay::ReportToTheElder() {
    // Back in by the gate, through it to the elder; the action key talks:
    // the hero's news, the elder's thanks with the reward, the talk's end.
    ASSERT_NO_FATAL_FAILURE(BackIntoTheGate());
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheSecondZone());
    CDVCharacter* hero = Hero();
    const int32_t money = hero->money;
    ASSERT_FALSE(hero->IsItemInInventory(demowolves::kRewardItem));
    ASSERT_TRUE(driver.Walk(demoplay::kLeftArrow, [](const D3DXVECTOR3& at) { return at.x <= demoworld::kElderX; }));
    ASSERT_TRUE(driver.Walk(demoplay::kUpArrow, [](const D3DXVECTOR3& at) { return at.y >= demoworld::kElderY - 75; }));
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk", 10, Talking));
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the report", 10, [] { return ElderNode() == democonv::kElderReport; }));
    EXPECT_TRUE(hero->IsItemInInventory(demowolves::kRewardItem)) << "given as the elder thanks him";
    driver.Frames(20);
    driver.Press(demoplay::kEnter);
    ASSERT_TRUE(driver.WaitFor("the talk's end", 10, [] { return !Talking(); }));
    driver.Frames(10);
    EXPECT_EQ(kGameWorld, gGame->state);

    const TGameState done = demoplay::CaptureGameState();
    EXPECT_EQ(std::vector<std::string>{democonv::kQuestId + " taken succeeded"}, done.quests);
    EXPECT_NE(done.items.end(), std::find(done.items.begin(), done.items.end(), demowolves::kRewardItem + " x 1"));
    EXPECT_EQ(money + demowolves::kRewardMoney, done.money);
}

void DemoPlayDisplay::Play() {
    ASSERT_NO_FATAL_FAILURE(NewGameFromTheTitle());
    ASSERT_NO_FATAL_FAILURE(HeroIsDrawnInTheFirstZone());
    ASSERT_NO_FATAL_FAILURE(TakeTheRingAndTheArmour());
    ASSERT_NO_FATAL_FAILURE(WearTheArmour());
    ASSERT_NO_FATAL_FAILURE(TradeWithTheMerchant());
    ASSERT_NO_FATAL_FAILURE(ThroughTheWestDoorOntoTheMap());
    ASSERT_NO_FATAL_FAILURE(WinTheForestFight());
    ASSERT_NO_FATAL_FAILURE(SpendTheLevelUpPoint());
    ASSERT_NO_FATAL_FAILURE(BackIntoTheGate());
    ASSERT_NO_FATAL_FAILURE(ReadASpellInTheBook());
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheSecondZone());
    ASSERT_NO_FATAL_FAILURE(TalkWithTheElder());
    ASSERT_NO_FATAL_FAILURE(SaveFromThePauseMenu());
    ASSERT_NO_FATAL_FAILURE(QuitToTheTitle());
    ASSERT_NO_FATAL_FAILURE(LoadFromTheTitle());
    ASSERT_NO_FATAL_FAILURE(DownTheYardsPath());
    ASSERT_NO_FATAL_FAILURE(DriveOffTheWolves());
    ASSERT_NO_FATAL_FAILURE(ReportToTheElder());
}

// The lines of the log that report something wrong: the report manager's
// ("Critical error: ", "Trivial error: ", "Report: ", each with its "Locus: "),
// the log's error lines ("error: ") and the program's own lines naming what it
// could not find or run; less those the game is asked to write in a sound play.
std::vector<std::string> ReportedLines(const std::string& log) {
    const char* const starts[] = {"Critical error:", "Trivial error:", "Report:", "Locus:", "error:"};
    const char* const within[] = {"not found", "nevieme najst", "velka chyba", "Script error"};
    // What a sound play still writes, each with the reason it is written.
    struct TAllowed {
        const char* line;
        const char* why;
    };
    const std::vector<TAllowed> allowed = {};
    std::vector<std::string> reported;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string_view text = std::string_view(line).substr(std::min(line.size(), line.find_first_not_of(' ')));
        const auto starting = [&](const char* s) { return text.starts_with(s); };
        const auto holding = [&](const char* s) { return text.find(s) != text.npos; };
        if (std::none_of(std::begin(starts), std::end(starts), starting) &&
            std::none_of(std::begin(within), std::end(within), holding))
            continue;
        if (std::none_of(allowed.begin(), allowed.end(), [&](const TAllowed& a) { return text.starts_with(a.line); }))
            reported.push_back(line);
    }
    return reported;
}

// The lines that open each phase of the play, in the order they come: the
// program's start, the new game and its loading, the save, the load from the
// title (which loads the game's data again), and the end.
::testing::AssertionResult PhasesLogged(const std::string& log) {
    const char* const phases[] = {"GAME INIT",        "GAME RUN",
                                  "New game",         "DVGame::Load() :",
                                  "Saved the game",   "Loading the saved game",
                                  "DVGame::Load() :", "Loaded the saved game",
                                  "GAME SHUT-DOWN"};
    size_t at = 0;
    for (const char* phase : phases) {
        at = log.find(std::string("\n") + phase, at);
        if (at == std::string::npos) return ::testing::AssertionFailure() << "\"" << phase << "\" missing in its place";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DemoPlayDisplay, FromNewGameToASaveThatLoadsBackFromTheTitleAndOnToTheQuestsEnd) {
    EXPECT_EQ(0, driver.Run([this] { Play(); }));
    EXPECT_EQ(nullptr, gApp);
    // The data holds every text, file, type and camera the play asks for, and
    // the play leaves nothing wrong in the log.
    const std::string log = ReadFile((dir.path / "log.txt").string());
    EXPECT_EQ(std::vector<std::string>{}, ReportedLines(log));
    EXPECT_TRUE(PhasesLogged(log));

    // The start (state 3) runs within one frame and is not seen between frames,
    // nor is the title's rebuilding after the quit; the pause menu, the
    // inventory, the shop and the talk keep the game's state; the map and the
    // fight have no zone.
    const std::string title = "app " + std::to_string(kAppTitle);
    const std::string game = "app " + std::to_string(kAppGame) + " game ";
    const std::string world = game + std::to_string(kGameWorld) + " ";
    const std::string map = game + std::to_string(kGameMap), fight = game + std::to_string(kGameFight);
    EXPECT_EQ((std::vector<std::string>{"app " + std::to_string(kAppBuildTitle), title, world + demoworld::kFirstZone,
                                        map, fight, map, world + demoworld::kFirstZone, world + demoworld::kSecondZone,
                                        title, world + demoworld::kSecondZone, world + demoworld::kFirstZone, map,
                                        fight, map, world + demoworld::kFirstZone, world + demoworld::kSecondZone}),
              driver.Passed());
}

}  // namespace
