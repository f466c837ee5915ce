// Inventory, item and character records: fields set in a loaded game, saved,
// loaded into a fresh game and compared; the losses of the format, and
// damaged or hand-made records.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/NullParts.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterRecord.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/GameGlobals.h"
#include "Game/gui/MenuBase.h"
#include "Game/save/CharacterRecords.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "GameTestSupport.h"
#include "../characters/ItemFixture.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"
#include "libs/ombric/ObjectInterface.h"

namespace {

// Each text id comes back in angle brackets, so a test sees which id was looked up, as
// "<DESC_RING>" below; no font is needed.
class Texts : public MenuBase {
public:
    std::string GetText(const std::string& id) override { return "<" + id + ">"; }
    menu::CMenuFont* GetFont(int) override { return nullptr; }
};

// The fight's ability table, which characters' abilities are looked up in.
class AbilityFight : public gametest::NullFight {
public:
    // ATTACK and BLOCK are kWeapon abilities and SPELL_FIRE is kCharges; FindAbility gives null
    // for any other id.
    AbilityFight() {
        for (const char* id : {"ATTACK", "BLOCK"})
            table[id] = std::make_unique<CFightAbility>(id, 1.0f, CFightAbility::kWeapon);
        table["SPELL_FIRE"] = std::make_unique<CFightAbility>("SPELL_FIRE", 2.0f, CFightAbility::kCharges);
    }
    CFightAbility* FindAbility(const std::string& id) override {
        const auto found = table.find(id);
        return found == table.end() ? nullptr : found->second.get();
    }
    std::map<std::string, std::unique_ptr<CFightAbility>> table;
};

// Weakest and strongest are the same. stats[0] to stats[5] are 10, 11, 12, 40, 13 and 14, which
// the tests read as strenght, agility, endurance, hp, intelligence and perception, so a record
// without endurance leaves 12.
TCharacterRecord Person(const std::string& id) {
    TCharacterRecord r;
    r.name = "NAME_" + id;
    r.id = id;
    r.weakest.stats = {10, 11, 12, 40, 13, 14};
    r.weakest.weaponSkills = {1, 2, 3, 4, 5, 6};
    r.weakest.magicSkills = {7, 8, 9};
    r.strongest = r.weakest;
    return r;
}

// A record text around the given inventory and character blocks.
std::string SaveText(const std::string& inventories, const std::string& characters) {
    // Inventories come before characters, and the savegame, map and scenar blocks carry only empty
    // script blocks, so a test writes just the parts it is about.
    return "%savegame\n{\n%script {\n}\n" + inventories + characters + "%map\n{\n%script {\n}\n}\n%scenar {\n}\n}\n";
}

// A character block with the given keys and inventory contents.
std::string CharacterBlock(const std::string& id, const std::string& keys, const std::string& inventory = {}) {
    // Keys come first, then empty perks, temp-perks and script blocks, then the character's own
    // inventory under identity #77 holding the given item blocks.
    return "%character " + id + " {\n" + keys + "%perks {\n}\n%temp-perks {\n}\n%script {\n}\n%inventory #77 {\n" +
           inventory + "}\n}\n";
}

std::string ItemBlock(const std::string& templateId, const std::string& identity, const std::string& keys,
                      const std::string& perks = {}) {
    // The identity follows the template id on the %item line; perks fill the item's %perks block
    // and its script block stays empty.
    return "%item " + templateId + " " + identity + " {\n" + keys + "%perks {\n" + perks + "}\n%script {\n}\n}\n";
}

class CharacterRecordsTest : public coretest::CoreTest {
protected:
    // The parts flags and the game script class are set before CoreTest::SetUp runs. The folder
    // then gets scripts, tables, two portrait images, the item table dv.nei and the character
    // table dv.nec, and is indexed before NewGame loads from it.
    void SetUp() override {
        BindGameScriptClass();
        parts.realItems = true;
        parts.realCharacters = true;
        CoreTest::SetUp();
        gMenuBase = &texts;
        ei.animations = &animations;
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Put("vila_dobra.tga", gametest::SolidTga(0xFF10E020u));
        folder.Put("vila_zla.tga", gametest::SolidTga(0xFFE01020u));
        std::vector<std::vector<char>> items;
        // RING's base price is 40, which the losses test expects back, and its script ring.sc
        // starts `charges` at 3.
        const TItemRecord ring = itemtest::Record("RING", 40, kItemRing, "ring.sc");
        folder.Put("ring.sc", "int charges = 3;\n");
        folder.Put("wolf.sc", "int hunger = 1;\n");
        for (const TItemRecord& r :
             {ring, itemtest::Record("SWORD", 100, kItemDagger + 2), itemtest::Record("BOOTS", 25, kItemBoots),
              itemtest::Record("POTION", 5, kItemBottle)})
            items.push_back(ItemRecordBytes(r));
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable(items)));
        std::vector<std::vector<char>> people;
        for (const char* id : {"HERO", "WOLF", "BEAR"}) {
            TCharacterRecord person = Person(id);
            // Only WOLF gets an AI script; its `hunger` global is what the script-record test
            // changes.
            if (person.id == "WOLF") person.aiScript = "wolf.sc";
            people.push_back(CharacterRecordBytes(person));
        }
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable(people)));
        folder.Index();
        NewGame();
    }
    void TearDown() override {
        // Programs and the game go before CoreTest::TearDown. After it, the globals set in SetUp,
        // the portrait lists and the item slot textures are cleared, and the four script classes
        // are unbound.
        programs.clear();
        game.reset();
        CoreTest::TearDown();
        ei.animations = nullptr;
        gHeroTalkPortraits.clear();
        gInventoryPortraits.clear();
        ReleaseItemSlotTextures();
        gMenuBase = nullptr;
        for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter})
            BindScriptClass(c, nullptr, nullptr);
    }

    // The game of the data folder, as the player starts it.
    void NewGame() {
        // The old game is destroyed before the new one is made, so two CDVGame objects never exist
        // together; the fight and the two perks are set only after Load.
        game.reset();
        game = std::make_unique<CDVGame>();
        game->Load();
        game->fight = std::make_unique<AbilityFight>();
        game->RegisterPerk("PERK_FIRE", 100.0f, true, 1.0f, 2.0f, 0);
        game->RegisterPerk("PERK_ICE", 100.0f, true, 1.0f, 2.0f, 0);
    }
    // A new CDVLoadSave is made for each call, so nothing held by an earlier writer carries over
    // into this text.
    std::string Save() {
        CDVLoadSave save;
        return save.WriteText();
    }
    // The text loaded into a fresh game.
    void LoadFresh(const std::string& text) {
        // The text goes into a game made from the data folder alone, so a value that comes back
        // can only have come through the text.
        NewGame();
        CDVLoadSave save;
        RestoreGameRecord(save, text);
    }
    // Find is static and searches whichever game exists now, so tests call Get again after each
    // load instead of keeping a reference.
    CDVCharacter& Get(const std::string& id) { return *CDVCharacter::Find(id); }
    // The created item is cast to a stack and handed to the inventory, which then holds it; the
    // returned reference lets a test change the stored stack. Characters pass here too, as they
    // are inventories.
    CDVMultipleItem& Add(CDVInventoryObject& inventory, const std::string& itemId) {
        std::unique_ptr<IGameItem> made = game->CreateItem(itemId);
        auto* stack = dynamic_cast<CDVMultipleItem*>(made.release());
        inventory.RestoreItemObject(std::unique_ptr<CDVMultipleItem>(stack));
        return *stack;
    }
    // A linear search by text id, giving null if none matches. After a load the old objects are
    // gone with the old game, so tests look chests up again each time, as the lambdas below do.
    CDVInventoryObject* Chest(const std::string& id) {
        for (const auto& inventory : game->inventoryObjects)
            if (inventory->GetInventoryId() == id) return dynamic_cast<CDVInventoryObject*>(inventory.get());
        return nullptr;
    }
    // A skeleton with an animation player, hung under the game's characters node.
    void GiveModel(CDVCharacter& character) {
        // The model's physics is an animation container, which Player reads back; charactersNode
        // is made on first use and takes each model as a child.
        auto* model = new CBoneRootNode;
        model->SetPhysics(new CAnimContainer);
        for (const char* name : {"naplecnikx", "naplecnik1x", "opasok01", "opasok"}) {
            auto* node = new CSceneNode;
            node->SetName(name);
            model->AddChild(node);
        }
        character.boneRoot = model;
        if (!game->charactersNode) game->charactersNode = new CSceneNode;
        game->charactersNode->AddChild(model);
    }
    // A 30-frame animation with a static controller goes into `animations`, the list SetUp hands
    // to the engine through ei.animations.
    void AddAnimation(const std::string& file) {
        auto* node = new CAnimNode(file);
        node->SetNumFrames(30);
        node->SetControler(new CControler_RotPos_Static);
        animations.Add(new itemtest::MemoryAnimation(file, node));
    }
    // Works only for a character given a model by GiveModel: the cast reads back the container set
    // as its physics.
    CAnimContainer& Player(CDVCharacter& character) {
        return *dynamic_cast<CAnimContainer*>(character.boneRoot->GetPhysics());
    }
    CDVMultipleItem* Stack(CDVInventoryObject& inventory, const std::string& itemId) {
        for (const auto& stack : inventory.GetItemList())
            if (stack->GetId() == itemId) return stack.get();
        return nullptr;
    }

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    Texts texts;
    CAnimations animations;
};

// Formats with operator<<, so floats print with six significant digits and bools as 1 or 0; the
// values set below, such as 1.375 or 0.125, print the same before and after a load.
template <class T>
std::string Str(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// One saved field: how a test sets it and how it reads it back.
template <class T>
struct TField {
    const char* name;
    // set must move the field away from its fresh value, which ExpectFieldsComeBack checks.
    std::function<void(T&)> set;
    std::function<std::string(T&)> get;
};

// Every field is set away from the fresh game's value, saved, loaded into a
// fresh game and read back.
template <class T>
void ExpectFieldsComeBack(const std::vector<TField<T>>& fields, const std::function<T&()>& target,
                          const std::function<void()>& saveAndLoad) {
    // All fields are read fresh, then all are set, then all are read again, so each is compared in
    // its final state even if a setter moves another field. target is called at every step because
    // saveAndLoad replaces the object.
    std::vector<std::string> fresh, set;
    for (const TField<T>& field : fields) fresh.push_back(field.get(target()));
    for (const TField<T>& field : fields) field.set(target());
    for (const TField<T>& field : fields) set.push_back(field.get(target()));
    saveAndLoad();
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        // A row whose set leaves the value unchanged would pass the round trip without the format
        // keeping anything, so it fails here.
        EXPECT_NE(fresh[i], set[i]) << "the row does not change the field";
        EXPECT_EQ(set[i], fields[i].get(target()));
    }
}

}  // namespace

TEST_F(CharacterRecordsTest, InventoryAndItemFieldsComeBackInAFreshGame) {
    // The chest starts at level 0, so setting 7 changes it; the ring fields are those of the RING
    // stack put in it.
    Add(*CreateInventoryObject(game.get(), "CHEST", 0), "RING");
    auto chest = [this]() -> CDVInventoryObject& { return *Chest("CHEST"); };
    auto ring = [this]() -> CDVMultipleItem& { return *Stack(*Chest("CHEST"), "RING"); };
    auto saveAndLoad = [this] { LoadFresh(Save()); };
    ExpectFieldsComeBack<CDVInventoryObject>(
        {
            {"level", [](auto& i) { i.level = 7; }, [](auto& i) { return Str(i.level); }},
            {"money", [](auto& i) { i.money = -12345; }, [](auto& i) { return Str(i.money); }},
            {"price-multiplier", [](auto& i) { i.priceMultiplier = 1.375f; },
             [](auto& i) { return Str(i.priceMultiplier); }},
        },
        chest, saveAndLoad);
    // The description holds a tab, quotes, a backslash and a newline, each of which must survive
    // the text format; the perks row reads the modifier back through GetPerkModifier.
    ExpectFieldsComeBack<CDVMultipleItem>(
        {
            {"count", [](auto& s) { s.count = 17; }, [](auto& s) { return Str(s.count); }},
            {"description", [](auto& s) { s.description = "tab\there, \"quoted\", back\\slash\nline"; },
             [](auto& s) { return s.description; }},
            {"price", [](auto& s) { s.currentPrice = 777; }, [](auto& s) { return Str(s.currentPrice); }},
            {"equipped", [](auto& s) { s.equipped = true; }, [](auto& s) { return Str(s.equipped); }},
            {"strength-dependency", [](auto& s) { s.strengthDependency = 0.1f; },
             [](auto& s) { return Str(s.strengthDependency); }},
            {"attack-number", [](auto& s) { s.attack = -9; }, [](auto& s) { return Str(s.attack); }},
            {"defense-number", [](auto& s) { s.defence = 123; }, [](auto& s) { return Str(s.defence); }},
            {"sellable", [](auto& s) { s.sellable = true; }, [](auto& s) { return Str(s.sellable); }},
            {"perks", [](auto& s) { s.AddPerkModifier("PERK_FIRE", 2.5f); },
             [](auto& s) { return Str(s.GetPerkModifier("PERK_FIRE")); }},
        },
        ring, saveAndLoad);
}

// All rows are set on WOLF before a single save and load. presvedcenie is tried on HERO alone,
// since a non-hero's presvedcenie comes back as 0 in the losses test.
TEST_F(CharacterRecordsTest, CharacterFieldsComeBackInAFreshGame) {
    using C = CDVCharacter;
    const std::vector<TField<C>> fields = {
        {"experience", [](C& c) { c.SetExperience(4321); }, [](C& c) { return Str(c.experience); }},
        {"next-level-experience", [](C& c) { c.SetNextLevelExperience(9000); },
         [](C& c) { return Str(c.nextLevelExperience); }},
        {"hp", [](C& c) { c.stats[3] = 33; }, [](C& c) { return Str(c.stats[3]); }},
        {"strenght", [](C& c) { c.stats[0] = 21; }, [](C& c) { return Str(c.stats[0]); }},
        {"agility", [](C& c) { c.stats[1] = 22; }, [](C& c) { return Str(c.stats[1]); }},
        {"endurance", [](C& c) { c.stats[2] = 23; }, [](C& c) { return Str(c.stats[2]); }},
        {"intelligence", [](C& c) { c.stats[4] = 24; }, [](C& c) { return Str(c.stats[4]); }},
        {"perception", [](C& c) { c.stats[5] = 25; }, [](C& c) { return Str(c.stats[5]); }},
        {"weapon skills", [](C& c) { c.weaponSkills = {31, 32, 33, 34, 35, 36}; },
         [](C& c) {
             std::string out;
             for (int32_t v : c.weaponSkills) out += Str(v) + " ";
             return out;
         }},
        {"magic skills",
         [](C& c) {
             c.magicSkills = {41, 42, 43};
         },
         [](C& c) { return Str(c.magicSkills[0]) + " " + Str(c.magicSkills[1]) + " " + Str(c.magicSkills[2]); }},
        {"attack-defense-slider", [](C& c) { c.bezecUtok = 0.125; }, [](C& c) { return Str(c.bezecUtok); }},
        {"max-hp", [](C& c) { c.SetMaxHP(99); }, [](C& c) { return Str(c.GetMaxHP()); }},
        {"position and direction", [](C& c) { c.SetPosition(1.5f, -2.25f, 3.125f, 0.75f); },
         [](C& c) { return Str(c.pos.x) + " " + Str(c.pos.y) + " " + Str(c.pos.z) + " " + Str(c.heading); }},
        {"look-target-id", [](C& c) { c.SetLookTargetID("BEAR"); }, [](C& c) { return c.lookTargetId; }},
        {"is-in-map", [](C& c) { c.inWorldMap = true; }, [](C& c) { return Str(c.inWorldMap); }},
        {"transparency",
         [](C& c) {
             // All six values are exact in binary, so their text is the same before and after.
             // oldTransparency is not among them, because the losses test shows it is not written.
             c.transparencyCentre = 0.5f;
             c.transparencyAmplitude = 0.25f;
             c.transparencyCycle = 3.0f;
             c.transparencyStart = 12.5f;
             c.transparencyBlendLen = 0.75f;
             c.transparency = 0.625f;
         },
         [](C& c) {
             return Str(c.transparencyCentre) + " " + Str(c.transparencyAmplitude) + " " + Str(c.transparencyCycle) +
                    " " + Str(c.transparencyStart) + " " + Str(c.transparencyBlendLen) + " " + Str(c.transparency);
         }},
        {"substitute model names",
         [](C& c) {
             c.fakeModelName = "wolf2.tnd";
             c.fakeStandName = "stand.ani";
             c.fakeWalkName = "walk.ani";
             c.fakeRunName = "run.ani";
         },
         [](C& c) { return c.fakeModelName + c.fakeStandName + c.fakeWalkName + c.fakeRunName; }},
        {"interier-walk-mode", [](C& c) { c.interior = true; }, [](C& c) { return Str(c.interior); }},
        {"random animations",
         [](C& c) {
             // One located animation and one tied to active point AP_BENCH; the getter also
             // compares randomAnimPrioritySum after the load.
             c.AddRandomAnimLocated("yawn.ani", 2.0f);
             c.AddRandomAnim("sit.ani", "AP_BENCH", 0.5f);
         },
         [](C& c) {
             std::string out;
             for (const TRandomAnim& a : c.GetRandomAnims())
                 out += a.file + "|" + a.activePoint + "|" + Str(a.located) + "|" + Str(a.priority) + ";";
             return out + Str(c.randomAnimPrioritySum);
         }},
        {"perks",
         [](C& c) {
             c.RestorePerkValue("PERK_FIRE", 1.5f);
             c.RestorePerkValue("PERK_ICE", -2.0f);
         },
         [](C& c) {
             std::string out;
             for (const auto& [id, entry] : c.GetPerks()) out += id + "=" + Str(entry.value) + ";";
             return out;
         }},
        {"temp-perks",
         [](C& c) {
             // Both temp perks share an id and differ in index, 3 and 1001. They must come back as
             // two entries, as the getter prints each key's id and index.
             c.RestoreTempPerk("PERK_FIRE", 0.5f, 3);
             c.RestoreTempPerk("PERK_FIRE", 1.25f, 1001);
         },
         [](C& c) {
             std::string out;
             for (const auto& [key, value] : c.GetTempPerks())
                 out += key.id + "/" + Str(key.index) + "=" + Str(value) + ";";
             return out;
         }},
        {"abilities",
         [](C& c) {
             // BLOCK and SPELL_FIRE are in AbilityFight's table, and the getter reads each entry's
             // ability id, so after the load each entry must point at an ability again. SPELL_FIRE
             // also carries total 5, remaining 2 and a known recipe.
             c.AddAbility("BLOCK");
             c.AddAbilityEntry("SPELL_FIRE", 5, 2, true);
         },
         [](C& c) {
             std::string out;
             for (const TAbilityEntry& e : c.abilities)
                 out += e.ability->id + " " + Str(e.total) + " " + Str(e.remaining) + " " + Str(e.recipeKnown) + ";";
             return out;
         }},
        {"level and money",
         [](C& c) {
             c.level = 6;
             c.money = 250;
         },
         [](C& c) { return Str(c.level) + " " + Str(c.money); }},
        {"items and equipment",
         [this](C& c) {
             // BOOTS is flagged equipped and put in its slot; the getter lists each stack with its
             // count, then each slot holding an item.
             Add(c, "BOOTS").equipped = true;
             Add(c, "POTION").count = 3;
             c.SetEquippedItem(Stack(c, "BOOTS"));
         },
         [](C& c) {
             std::string out;
             for (const auto& s : c.GetItemList()) out += s->GetId() + " x" + Str(s->count) + ";";
             for (int32_t slot = 0; slot < kEquipSlotCount; ++slot)
                 if (CDVItem* worn = c.GetEquippedItem(slot)) out += "slot " + Str(slot) + " " + worn->GetId() + ";";
             return out;
         }},
    };
    ExpectFieldsComeBack<C>(
        fields, [this]() -> C& { return Get("WOLF"); }, [this] { LoadFresh(Save()); });

    // Only HERO's presvedcenie is kept, so this row runs on the hero alone.
    const std::vector<TField<C>> heroFields = {
        {"presvedcenie", [](C& c) { c.SetPresvedcenie(-300); }, [](C& c) { return Str(c.GetPresvedcenie()); }},
    };
    ExpectFieldsComeBack<C>(
        heroFields, [this]() -> C& { return Get("HERO"); }, [this] { LoadFresh(Save()); });
}

TEST_F(CharacterRecordsTest, AGameSavedLoadedAndSavedAgainGivesTheSameText) {
    // Characters of a running game have stood at least once (a status of -1 comes back as standing).
    for (const char* id : {"HERO", "WOLF", "BEAR"}) Get(id).animType = ANIM_STANDING;
    CDVCharacter& wolf = Get("WOLF");
    wolf.SetExperience(55);
    wolf.RestorePerkValue("PERK_ICE", 0.25f);
    wolf.RestoreTempPerk("PERK_ICE", 0.125f, 4);
    wolf.AddAbilityEntry("SPELL_FIRE", 3, 1, false);
    wolf.AddRandomAnim("sit.ani", "AP", 1.0f);
    Add(wolf, "SWORD").equipped = true;
    Get("HERO").SetPresvedcenie(120);
    CDVInventoryObject* chest = CreateInventoryObject(game.get(), "CHEST", 2);
    chest->SetPriceMultiplier(1.5f);
    CDVMultipleItem& ring = Add(*chest, "RING");
    ring.AddPerkModifier("PERK_FIRE", 3.0f);
    ring.SetDescriptionPrefix("PREFIX_RING");
    ring.GenerateDescription();
    Add(*chest, "POTION").count = 9;
    CreateInventoryObject(game.get(), "EMPTY", 0);
    // The first text is loaded into a fresh game and saved again; equal texts mean each written
    // field comes back in the form it was written. The finds pin the tab indent, that experience
    // opens WOLF's block, and that id then level open the chest's block.
    const std::string first = Save();
    LoadFresh(first);
    EXPECT_EQ(first, Save());
    EXPECT_NE(std::string::npos, first.find("\t%character WOLF {\n\t\texperience 55\n")) << first;
    EXPECT_NE(std::string::npos, first.find("\t%inventory #1 {\n\t\tid \"CHEST\"\n\t\tlevel 2\n")) << first;
}

// What the format does not keep, or keeps in another form.
TEST_F(CharacterRecordsTest, DocumentedLossesOfTheCharacterRecord) {
    using C = CDVCharacter;
    struct TLoss {
        const char* what;
        const char* who;
        std::function<void(C&)> set;
        std::function<std::string(C&)> get;
        std::string after;
    };
    // `after` is what a load gives back, not the value set. All rows are set on their characters
    // before one save and load.
    const std::vector<TLoss> losses = {
        {"a base stat of 0 comes back as 1", "WOLF", [](C& c) { c.stats[1] = 0; }, [](C& c) { return Str(c.stats[1]); },
         "1"},
        {"a negative weapon skill comes back as 0", "WOLF", [](C& c) { c.weaponSkills[2] = -5; },
         [](C& c) { return Str(c.weaponSkills[2]); }, "0"},
        {"a negative magic skill comes back as 0", "WOLF", [](C& c) { c.magicSkills[1] = -5; },
         [](C& c) { return Str(c.magicSkills[1]); }, "0"},
        {"a walking character comes back standing", "WOLF", [](C& c) { c.animType = ANIM_WALKING; },
         [](C& c) { return Str(c.animType); }, Str(int(ANIM_STANDING))},
        {"one that never had an animation too", "BEAR", [](C& c) { c.animType = kAnimNone; },
         [](C& c) { return Str(c.animType); }, Str(int(ANIM_STANDING))},
        {"the previous transparency is not written", "WOLF", [](C& c) { c.oldTransparency = 0.25f; },
         [](C& c) { return Str(c.oldTransparency); }, "1"},
        {"the conviction of others than the hero is not kept", "WOLF", [](C& c) { c.presvedcenie = 300; },
         [](C& c) { return Str(c.presvedcenie); }, "0"},
        {"the hero's display states need a loaded model", "HERO", [](C& c) { c.naplecnikVisibility = 2; },
         [](C& c) { return Str(c.naplecnikVisibility); }, "0"},
    };
    for (const TLoss& loss : losses) loss.set(Get(loss.who));
    LoadFresh(Save());
    for (const TLoss& loss : losses) EXPECT_EQ(loss.after, loss.get(Get(loss.who))) << loss.what;

    // An item's base price is the template's again: only the current price is kept.
    CDVInventoryObject* chest = CreateInventoryObject(game.get(), "CHEST", 0);
    // SetPrice(500) changes the stack's current price, but after the load GetPrice reports 40,
    // RING's price in dv.nei.
    Add(*chest, "RING").SetPrice(500);
    LoadFresh(Save());
    EXPECT_EQ(40, Stack(*Chest("CHEST"), "RING")->GetPrice());
}

// Items are read from hand-written inventory text into a fresh game. "<DESC_RING>" is the
// template's description id passed through Texts; with perks, the prefix id is looked up and each
// perk is added on its own line, as "<PRE>\nPERK_FIRE +2".
TEST_F(CharacterRecordsTest, ItemRecordsByTheirKeys) {
    struct TCase {
        const char* what;
        std::string item;
        std::string count;
        std::string description;
    };
    const std::vector<TCase> cases = {
        {"no count is a stack of 1", ItemBlock("RING", "#5", "description \"kept\"\n"), "1", "kept"},
        {"no description keeps the template's", ItemBlock("RING", "#5", "count 4\n"), "4", "<DESC_RING>"},
        {"an empty perks block keeps the saved description",
         ItemBlock("RING", "#5", "description \"saved\"\ndesc-prefix \"PRE\"\n"), "1", "saved"},
        {"perks and a prefix regenerate the description",
         ItemBlock("RING", "#5", "description \"saved\"\ndesc-prefix \"PRE\"\n", "PERK_FIRE 2\n"), "1",
         "<PRE>\nPERK_FIRE +2"},
        {"unknown keys are ignored", ItemBlock("RING", "#5", "colour 7\ncount 2\n"), "2", "<DESC_RING>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // LoadFresh runs for each case, so stacks from earlier cases are not in the chest.
        LoadFresh(SaveText("%inventory #9 {\nid \"CHEST\"\n" + c.item + "}\n", ""));
        CDVInventoryObject* chest = Chest("CHEST");
        ASSERT_NE(nullptr, chest);
        CDVMultipleItem* ring = Stack(*chest, "RING");
        ASSERT_NE(nullptr, ring);
        EXPECT_EQ(c.count, Str(ring->count));
        EXPECT_EQ(c.description, ring->description);
    }
}

TEST_F(CharacterRecordsTest, DamagedOrForeignRecordsAreSkippedOrRefused) {
    // A text id is needed for a stand-alone inventory; unknown templates and characters are skipped.
    CreateInventoryObject(game.get(), "OLD", 0);
    // This restore goes into the current game, so OLD, made just before, must be gone afterwards.
    // WOLF keeps any value its block lacks, such as endurance 12 from Person.
    CDVLoadSave save;
    RestoreGameRecord(save, SaveText("%inventory #1 {\nid 5\n}\n%inventory #2 {\nid \"KEPT\"\n" +
                                         ItemBlock("NO_SUCH_ITEM", "#3", "") + ItemBlock("POTION", "#4", "") + "}\n",
                                     CharacterBlock("NOBODY", "hp 1\n") +
                                         CharacterBlock("WOLF", "presvedcenie 500\nnaplecnikVisible 2\nhp 7\n")));
    // Of the two inventory blocks only KEPT stays, the one with a text id; the one with numeric id
    // 5 is dropped. In KEPT the item of an unknown template is skipped and POTION stays, and
    // NOBODY is skipped without error.
    ASSERT_EQ(1u, game->inventoryObjects.size()) << "the old inventories are gone";
    CDVInventoryObject* kept = Chest("KEPT");
    ASSERT_NE(nullptr, kept);
    ASSERT_EQ(1u, kept->GetItemList().size());
    EXPECT_EQ("POTION", kept->GetItemList()[0]->GetId());
    CDVCharacter& wolf = Get("WOLF");
    EXPECT_EQ(7, wolf.stats[3]);
    EXPECT_EQ(0, wolf.presvedcenie) << "only the hero's conviction is read";
    EXPECT_EQ(0, wolf.naplecnikVisibility);
    EXPECT_EQ("WOLF", wolf.GetId()) << "a character keeps its own id";
    EXPECT_EQ(12, wolf.stats[2]) << "deleted keys keep the values the game had";

    // Counts below 1 are refused with a clear error.
    for (const char* count : {"0", "-3"}) {
        // Both a zero and a negative count throw, and the message names the count read, e.g.
        // "count of -3".
        SCOPED_TRACE(count);
        CDVLoadSave again;
        try {
            RestoreGameRecord(again, SaveText("%inventory #1 {\nid \"C\"\n" +
                                                  ItemBlock("RING", "#2", std::string("count ") + count + "\n") + "}\n",
                                              ""));
            ADD_FAILURE() << "loaded";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("count of " + std::string(count)))
                << error.what();
        }
    }
}

TEST_F(CharacterRecordsTest, InventoriesItemsAndCharactersAreFoundByTheirIdentities) {
    ombric::CObjectInterface* chest = nullptr;
    ombric::CObjectInterface* potion = nullptr;
    ombric::CObjectInterface* wolf = nullptr;
    // `missing` starts non-null so the test can tell that an identity no object in the text has
    // sets its slot to null.
    ombric::CObjectInterface* missing = reinterpret_cast<ombric::CObjectInterface*>(&chest);
    CDVLoadSave save;
    // DeferPointer ties an identity to a slot that the restore fills. The identities in the text
    // are hexadecimal, so #10 fills the slot given 0x10. The wolf's inventory block carries #12,
    // which fills that slot with the wolf itself.
    save.DeferPointer(0x10, &chest);
    save.DeferPointer(0x11, &potion);
    save.DeferPointer(0x12, &wolf);
    save.DeferPointer(0x13, &missing);
    RestoreGameRecord(save, SaveText("%inventory #10 {\nid \"CHEST\"\n" + ItemBlock("POTION", "#11", "") + "}\n",
                                     "%character WOLF {\n%perks {\n}\n%temp-perks {\n}\n%script {\n}\n"
                                     "%inventory #12 {\n}\n}\n"));
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(Chest("CHEST")), chest);
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(Stack(*Chest("CHEST"), "POTION")), potion);
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(&Get("WOLF")), wolf);
    EXPECT_EQ(nullptr, missing);

    // Written references use the same identities.
    CDVLoadSave writer;
    // The writer gives a character's inventory block the character's own identity, as
    // SaveIdentityOf reports it, so written references match the read ones.
    const std::string text = writer.WriteText();
    const uint32_t wolfId = SaveIdentityOf(writer, &Get("WOLF"));
    EXPECT_NE(std::string::npos, text.find("\t\t%inventory " + FormatSaveRef(wolfId) + " {\n")) << text;
}

TEST_F(CharacterRecordsTest, ScriptBlocksGoThroughTheScriptRecordsWithTheObjectsPrograms) {
    Add(*CreateInventoryObject(game.get(), "CHEST", 0), "RING");
    ombric::CProgram* ring = Stack(*Chest("CHEST"), "RING")->GetProgram();
    ombric::CProgram* wolf = Get("WOLF").aiProgram.get();
    ASSERT_NE(nullptr, ring);
    ASSERT_NE(nullptr, wolf);
    // ring.sc starts `charges` at 3 and wolf.sc starts `hunger` at 1. After 7 and 9 are set and
    // the game is reloaded, each program must hold its own saved value, not its script's start
    // value or the other program's.
    ring->FindGlobalVariable("charges")->value = ombric::IntSlot(7);
    wolf->FindGlobalVariable("hunger")->value = ombric::IntSlot(9);
    LoadFresh(Save());
    // The pointers are fetched again from the new game's objects.
    ring = Stack(*Chest("CHEST"), "RING")->GetProgram();
    wolf = Get("WOLF").aiProgram.get();
    ASSERT_NE(nullptr, ring);
    ASSERT_NE(nullptr, wolf);
    EXPECT_EQ(7, ombric::SlotInt(ring->FindGlobalVariable("charges")->value)) << "the chest's item's own";
    EXPECT_EQ(9, ombric::SlotInt(wolf->FindGlobalVariable("hunger")->value)) << "the wolf's AI's own";
}

// The wolf plays dance.ani looped from 0.25, which is written as status -2 with its path and loop
// flag; the hero's two display states are written because GiveModel gave it a model.
TEST_F(CharacterRecordsTest, AScriptedAnimationGoesOnFromItsPlaceAndTheHerosDisplayStatesNeedAModel) {
    for (const char* file : {"stand.ani", "dance.ani"}) AddAnimation(file);
    CDVCharacter& hero = Get("HERO");
    CDVCharacter& wolf = Get("WOLF");
    GiveModel(hero);
    GiveModel(wolf);
    hero.SetNaplecnikVisibility(2);
    hero.SetOpasokVisibility(1);
    ei.SetTimeBack(10.0);
    wolf.SetAnimationByFileName("dance.ani", true, 0.25f, 0.0f, -1.0f);
    // The bear plays something that is not in the engine's list: the first one is written.
    Get("BEAR").animType = kAnimByName;
    GiveModel(Get("BEAR"));
    // The bear has a model but no assigned animation, so the text gets stand.ani, the first of the
    // two added, with loop 0, and the log gets the message checked below.
    const std::string text = Save();
    EXPECT_NE(std::string::npos, text.find("\t\tstatus -2\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\t\tanim-path \"dance.ani\"\n\t\tanim-loop 1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\t\tanim-path \"stand.ani\"\n\t\tanim-loop 0\n")) << text;
    EXPECT_NE(std::string::npos, parts.LogText().find("postava BEAR nema priradenu ziadnu animaciu, bude zly save"));

    // The saved game stands in a zone with the three of them.
    NewGame();
    // Models are given before the restore, so the wolf's player gets dance.ani, looped at 0.25,
    // and the hero gets its display states.
    for (const char* id : {"HERO", "WOLF", "BEAR"}) GiveModel(Get(id));
    CDVLoadSave save;
    RestoreGameRecord(save, text);
    CDVCharacter& loaded = Get("WOLF");
    EXPECT_EQ(kAnimByName, loaded.animType);
    ASSERT_NE(nullptr, Player(loaded).GetAssignedAnimation());
    EXPECT_EQ("dance.ani", Player(loaded).GetAssignedAnimation()->GetName());
    EXPECT_TRUE(Player(loaded).GetLoop());
    EXPECT_NEAR(0.25, Player(loaded).GetAnimPos(), 1e-3);
    EXPECT_EQ(2, Get("HERO").GetNaplecnikVisibility());
    EXPECT_EQ(1, Get("HERO").GetOpasokVisibility());

    // A finished animation starts at its end; without a model the hero's states are not written.
    NewGame();
    GiveModel(Get("WOLF"));
    CDVLoadSave finished;
    // anim-pos -1 is passed to the player as it is read, which the check below reads back.
    RestoreGameRecord(finished, SaveText("", CharacterBlock("WOLF",
                                                            "status -2\nanim-pos -1\nanim-path \"dance.ani\"\n"
                                                            "anim-loop 0\n")));
    EXPECT_EQ(-1.0, Player(Get("WOLF")).GetAnimPos());
    // This game's hero has no model, so its naplecnikVisibility of 2 is left out of the text and a
    // warning is logged instead.
    Get("HERO").naplecnikVisibility = 2;
    const std::string withoutModel = Save();
    EXPECT_EQ(std::string::npos, withoutModel.find("naplecnikVisible")) << withoutModel;
    EXPECT_NE(std::string::npos, parts.LogText().find("Warning: HERO nema pri loade naloadovany model!"));
}
