/*
 * Builds the shared world of the inventory tests and tears it down again. SetUp rebinds the game
 * script class, empties the script type and class registries, starts the script host and the
 * window fixture, and writes a solid picture for every screen picture and item icon plus the
 * layouts and the potion's script. It then calls Begin, creates the game with one template per row
 * of Items, and creates the hero that gHeroInventory points at. TearDown releases these in close
 * to the reverse order, and Give, HeroItems, Template and Drag serve the tests run after SetUp.
 */
#include "InventoryFixture.h"

#include "Game/characters/ItemRecord.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/ScriptValues.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"
#include "platform/window/Window.h"

// The table is a function-local static, so it is built on the first call and every later test
// shares it. Rows that give no numbers keep attack, defence and strength at zero, and SWORD and
// AXE take the type numbers two and three past kItemDagger.
const std::vector<TFixtureItem>& InventoryTest::Items() {
    static const std::vector<TFixtureItem> items = {
        {"SWORD", int8_t(kItemDagger + 2), 0xFFE00000, "", 12, 3, 0.6f},
        {"AXE", int8_t(kItemDagger + 3), 0xFFE08000, "", 15, 1, 0.8f},
        {"RING", kItemRing, 0xFFE0E000, ""},
        {"ARMOUR", kItemArmour, 0xFF8000E0, "", 0, 7},
        {"BOOTS", kItemBoots, 0xFF804000, "", 0, 2},
        {"POTION", kItemBottle, 0xFFE000E0, "potion.sc"},
        {"QUEST", kItemAdventure, 0xFF00E0E0, ""},
        {"GOLD", kItemAdventure, 0xFFFFD700, ""},
        {"RUNE", kItemRune, 0xFF4040FF, ""},
    };
    return items;
}

void InventoryTest::SetUp() {
    BindGameScriptClass();
    // The type and class registries are emptied before InitScriptHost, so the script host starts
    // without the types and classes of an earlier test.
    ombric::CTypes::DeleteAll();
    ombric::CClassRegistry::Clear();
    InitScriptHost();
    WindowTest::SetUp();

    std::vector<inventorydata::TPicture> pictures = inventorydata::ScreenPictures();
    // The icons join the screen's pictures so that one loop writes both, each icon carrying its
    // item's id and colour from the table.
    for (const TFixtureItem& item : Items()) pictures.push_back(inventorydata::Icon(item.id, item.iconColour));
    for (const inventorydata::TPicture& p : pictures)
        Write("menu/default/" + p.name + ".tga", SolidTga(p.width, p.height, p.colour));
    for (const inventorydata::TLayoutFile& layout : inventorydata::ScreenLayouts())
        Write("menu/default/" + layout.fileName, layout.text);
    Write("potion.sc", "bool Use(CDVCharacter c) { return true; }\n");
    // Begin comes only after every picture, layout and script file of the fixture has been
    // written.
    Begin();

    game = std::make_unique<CDVGame>();
    for (const TFixtureItem& item : Items()) AddTemplate(item);
    hero = std::make_unique<CDVCharacter>();
    hero->id = "HERO";
    // The global names the hero owned by this fixture; TearDown sets it back to nullptr before
    // hero is reset, so it never outlives the object.
    gHeroInventory = hero.get();
}

void InventoryTest::TearDown() {
    // Messages still pending are delivered while the hero and the game still exist, before
    // anything is released.
    gMessageDispatcher.Dispatch();
    gHeroInventory = nullptr;
    hero.reset();
    game.reset();
    ReleaseItemSlotTextures();
    WindowTest::TearDown();
    SetScriptWorld(nullptr);
    ShutdownScriptHost();
    // The four script class bindings are set back to null after the script host is shut down.
    BindScriptClass(kClassGame, nullptr, nullptr);
    BindScriptClass(kClassItem, nullptr, nullptr);
    BindScriptClass(kClassInventoryObject, nullptr, nullptr);
    BindScriptClass(kClassCharacter, nullptr, nullptr);
}

// Sends the item through the game's own reading path. Its name and description keys get texts, the
// record is serialised with ItemRecordBytes and read back by ReadItemTemplate, and a second call
// with the same id replaces the earlier template.
void InventoryTest::AddTemplate(const TFixtureItem& item) {
    app.texts["NAME_" + item.id] = "Name " + item.id;
    app.texts["DESC_" + item.id] = "About " + item.id;
    TItemRecord record;
    record.id = item.id;
    record.name = "NAME_" + item.id;
    record.description = "DESC_" + item.id;
    record.type = item.type;
    record.script = item.script;
    record.attack = item.attack;
    record.defence = item.defence;
    record.strength = item.strength;
    const std::vector<char> bytes = ItemRecordBytes(record);
    CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
    game->itemTemplates[item.id] = ReadItemTemplate(reader);
}

// AddItem runs count times before the lookup; with a count of zero or less nothing is added, and
// the call only finds an existing stack or throws.
CDVMultipleItem& InventoryTest::Give(const std::string& id, int32_t count) {
    for (int32_t i = 0; i < count; ++i) hero->AddItem(id);
    CDVMultipleItem* stack = hero->GetItem(id);
    if (!stack) throw std::runtime_error("no stack " + id);
    return *stack;
}

std::vector<CDVItem*> InventoryTest::HeroItems() const {
    std::vector<CDVItem*> out;
    for (const auto& stack : hero->GetItemList()) out.push_back(stack.get());
    return out;
}

// An unknown id throws std::out_of_range from at, and a template that is not a CDVItem throws
// runtime_error.
CDVItem& InventoryTest::Template(const std::string& id) {
    auto* item = dynamic_cast<CDVItem*>(game->itemTemplates.at(id).get());
    if (!item) throw std::runtime_error("no template " + id);
    return *item;
}

void InventoryTest::Drag(CWindow& screen, POINT a, POINT b) {
    screen.OnMouse(WM_LBUTTONDOWN, a);
    // The midpoint uses integer division, so a drag from (0, 0) to (5, 9) passes through (2, 4)
    // before reaching b.
    screen.OnMouse(WM_MOUSEMOVE, POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
    screen.OnMouse(WM_MOUSEMOVE, b);
    screen.OnMouse(WM_LBUTTONUP, b);
}
