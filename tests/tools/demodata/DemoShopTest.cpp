// The court's things to take and its merchant on the demo data, through the
// game's objects on the null device: the action key at a thing's point gives
// it to the hero once, the armour worn raises his defence, and the merchant's
// point opens his shop, where the hero sells the ring and buys a potion.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/world/Zone.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "DemoNewGame.h"
#include "tests/support/TestKeyboard.h"

namespace {

class DemoShop : public DemoNewGame {
protected:
    void SetUp() override {
        DemoNewGame::SetUp();
        if (HasFatalFailure()) return;
        game->StartNewGame();
        hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
        ASSERT_NE(nullptr, hero);
        // Screens and used-up items reach the hero's inventory through it.
        EXPECT_EQ(static_cast<CDVInventoryObject*>(hero), gHeroInventory);
    }

    // The hero on the point, a frame's look at the points with or without the action key.
    void StandAt(const std::string& point, bool action) {
        ASSERT_TRUE(game->world.zone->HasActivePoint(point)) << point;
        game->hero->PlaceAtActivePoint(point);
        if (action) keyboard.Tap(BYTE(gProfiles.keys[CProfiles::kAction]));
        game->ProcessActivePoints();
        keyboard.Idle();
    }
    // Whether the zone model's nodes of that name (the first two) are drawn.
    bool NodeShown(const std::string& name) const {
        CSceneNode* zone = game->world.zone->GetZoneSceneNode();
        CSceneNode* found[2] = {};
        const int count = zone ? zone->CollectNodesByName(name, found, 2, true) : 0;
        return count > 0 && std::all_of(found, found + count, [](CSceneNode* n) { return n->Enabled(); });
    }
    // Pieces of the item the inventory holds.
    static int32_t Pieces(const CDVInventoryObject* owner, const std::string& item) {
        const CDVMultipleItem* stack = owner ? owner->GetItem(item) : nullptr;
        return stack ? stack->GetCount() : 0;
    }
    CDVCharacter* Merchant() const { return dynamic_cast<CDVCharacter*>(game->GetDVCharacter(demoshop::kMerchant)); }
    void ExpectNoScriptError() const {
        const std::string text = ReadFile((dir.path / "log.txt").string());
        EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
    }

    CDVCharacter* hero = nullptr;
    // The action key as Keywick reports it.
    Keyboard keyboard;
};

TEST_F(DemoShop, EachThingIsTakenOnceAtItsPointAndStaysTakenAfterTheZoneIsLeft) {
    auto* received = dynamic_cast<CReceivedItemsScreen*>(game->GetScreen(kScreenReceivedItems));
    ASSERT_NE(nullptr, received);
    const struct {
        const std::string& item;
        const std::string& node;
    } things[] = {{demoshop::kArmour, demoshop::kArmourNode}, {demoshop::kRing, demoshop::kRingNode}};
    for (const auto& thing : things) {
        SCOPED_TRACE(thing.item);
        // Walking over it takes nothing; the action key does.
        StandAt(thing.item, false);
        EXPECT_FALSE(hero->IsItemInInventory(thing.item));
        EXPECT_TRUE(NodeShown(thing.node));
        StandAt(demoworld::kStartPoint, false);
        StandAt(thing.item, true);
        EXPECT_EQ(1, Pieces(hero, thing.item));
        EXPECT_FALSE(NodeShown(thing.node));
        const CDVReceivedItemsMenu::TEntry* shown = received->Window().Current();
        ASSERT_NE(nullptr, shown);
        EXPECT_TRUE(shown->gained);
        // The spent point gives nothing more.
        StandAt(demoworld::kStartPoint, false);
        StandAt(thing.item, true);
        EXPECT_EQ(1, Pieces(hero, thing.item));
    }
    ASSERT_NE(nullptr, Merchant());
    EXPECT_EQ(demoshop::kMerchantPotions, Pieces(Merchant(), "POTION"));

    // Through the gate and back: the things stay taken, the merchant is
    // stocked once and stands on his spot again.
    StandAt(demoworld::kExitPoint, false);
    ASSERT_EQ(demoworld::kSecondZone, ZoneId());
    StandAt("GUARD", false);
    StandAt(demoworld::kEntryPoint, false);
    ASSERT_EQ(demoworld::kFirstZone, ZoneId());
    EXPECT_FALSE(NodeShown(demoshop::kArmourNode));
    EXPECT_FALSE(NodeShown(demoshop::kRingNode));
    EXPECT_TRUE(NodeShown("fakla"));
    EXPECT_EQ(demoshop::kMerchantPotions, Pieces(Merchant(), "POTION"));
    EXPECT_EQ(game->GetCharactersNode(), Merchant()->GetModelRoot()->parent);
    const TGroundPlace spot = Merchant()->GetGroundPlace();
    EXPECT_FLOAT_EQ(demoshop::kMerchantX, spot.x);
    EXPECT_FLOAT_EQ(demoshop::kMerchantSpotY, spot.y);
    ExpectNoScriptError();
}

TEST_F(DemoShop, TheArmourWornRaisesTheHeroesDefenceByItsNumber) {
    StandAt(demoshop::kArmour, true);
    CDVMultipleItem* armour = hero->GetItem(demoshop::kArmour);
    ASSERT_NE(nullptr, armour);
    const int32_t damage = hero->GetHeroDamage();
    const int32_t defence = hero->GetHeroDefense();
    // He holds his sword from the start.
    const CDVItem* sword = hero->GetWeapon();
    ASSERT_NE(nullptr, sword);
    EXPECT_EQ(hero->stats[0] / 2 + sword->attack, damage);
    EXPECT_EQ(hero->stats[1] / 3 + sword->defence, defence);
    hero->Equip(demoshop::kArmour);
    EXPECT_TRUE(hero->IsEquipped(armour));
    EXPECT_EQ(defence + armour->defence, hero->GetHeroDefense());
    EXPECT_GT(armour->defence, 0);
    EXPECT_EQ(damage, hero->GetHeroDamage());
    ExpectNoScriptError();
}

TEST_F(DemoShop, TheMerchantsPointOpensHisShopWhereTheRingPaysForAPotion) {
    StandAt(demoshop::kRing, true);
    ASSERT_TRUE(hero->IsItemInInventory(demoshop::kRing));
    EXPECT_EQ(0, hero->money);
    StandAt(demoshop::kMerchantPoint, true);
    CDVCharacter* merchant = Merchant();
    ASSERT_NE(nullptr, merchant);
    EXPECT_EQ(static_cast<IGameInventory*>(merchant), game->trader.Get());
    EXPECT_NE(0.0f, merchant->GetPriceMultiplier());

    // Without money the potion stays; the ring sells at half its price.
    CDVMultipleItem* potion = merchant->GetItem("POTION");
    ASSERT_NE(nullptr, potion);
    EXPECT_EQ(shop::ETrade::kNotEnoughMoney, shop::BuyFrom(*hero, *merchant, potion));
    const int32_t ringPrice = hero->GetItem(demoshop::kRing)->GetPrice();
    const int32_t potionPrice = potion->GetPrice();
    EXPECT_EQ(shop::ETrade::kDone, shop::Sell(*hero, *merchant, hero->GetItem(demoshop::kRing)));
    EXPECT_FALSE(hero->IsItemInInventory(demoshop::kRing));
    EXPECT_TRUE(merchant->IsItemInInventory(demoshop::kRing));
    EXPECT_EQ(ringPrice / 2, hero->money);
    EXPECT_EQ(shop::ETrade::kDone, shop::BuyFrom(*hero, *merchant, merchant->GetItem("POTION")));
    EXPECT_EQ(1, Pieces(hero, "POTION"));
    EXPECT_EQ(demoshop::kMerchantPotions - 1, Pieces(merchant, "POTION"));
    EXPECT_EQ(ringPrice / 2 - potionPrice, hero->money);
    EXPECT_GE(hero->money, 0);
    ExpectNoScriptError();
}

}  // namespace
