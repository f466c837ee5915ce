#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "tools/demodata/InventoryData.h"
#include "WindowFixture.h"

// An item of the fixture's table: its type and numbers; the icon is named
// after the id, "NAME_<id>" is its name and "DESC_<id>" its description.
struct TFixtureItem {
    std::string id;
    int8_t type;
    uint32_t iconColour;
    std::string script;  // "" none
    uint8_t attack = 0;
    uint8_t defence = 0;
    float strength = 0.0f;
};

// The item screens' generated layouts and pictures, the application font,
// a script host, a bare game whose item templates are the table below (read by
// the item reader) and the hero, whose inventory is the game's hero inventory.
// Items: SWORD (a sword), AXE, RING, ARMOUR, BOOTS, POTION (a bottle whose
// "Use" uses up a piece), QUEST (an adventure item), GOLD (adventure), RUNE.
class InventoryTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static const std::vector<TFixtureItem>& Items();
    // One more item template of the game, read from its record.
    void AddTemplate(const TFixtureItem& item);
    // Gives the hero count pieces of the item; the hero's stack.
    CDVMultipleItem& Give(const std::string& id, int32_t count = 1);
    // The hero's stacks in inventory order.
    std::vector<CDVItem*> HeroItems() const;
    CDVItem& Template(const std::string& id);
    // A left button pressed at a, moved to b and released there (screen points).
    void Drag(CWindow& screen, POINT a, POINT b);

    // The program's assembly with the game's parts doubled (the screens each
    // test makes are the assembly's).
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    std::unique_ptr<CDVCharacter> hero;
};
