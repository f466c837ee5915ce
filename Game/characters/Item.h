#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/ItemRecord.h"
#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"
#include "Game/gui/MenuTexture.h"
#include "framework/DirLoader.h"
#include "libs/ombric/Program.h"

class CDVInventoryObject;
class CSceneNode;

// What an item needs of the character that equips or uses it: the character
// (CDVCharacter) implements it; item tests put a double in its place.
class IItemCharacter {
public:
    virtual ~IItemCharacter() = default;
    // What scripts see as this character (script class "CDVCharacter"); may be null.
    virtual CDVScriptable* GetScriptObject() = 0;
    virtual bool IsHero() const = 0;
    virtual void AddPerkValue(const std::string& perkId, float value) = 0;
    virtual int32_t GetHitPoints() const = 0;
    virtual void SetHitPoints(int32_t hitPoints) = 0;
    // The potion the character drinks in a fight.
    virtual void SetPotionItemId(const std::string& itemId) = 0;
};

// The hero's inventory, where a used-up piece is taken from; set by whoever
// owns the hero (null: none), cleared when that inventory is destroyed.
extern CDVInventoryObject* gHeroInventory;

// Item type codes; every code from kItemDagger up is a weapon.
enum EItemType : int8_t {
    kItemArmour = -5,
    kItemAdventure = -4,
    kItemBottle = -3,
    kItemRune = -2,
    kItemBelt = -1,
    kItemBoots = 0,
    kItemBracelet = 1,
    kItemHeadband = 2,
    kItemNecklace = 3,
    kItemRing = 4,
    kItemDagger = 5,
    kItemClub = 10,
};
constexpr int32_t kEquipSlotCount = 8;
// The equipment slot of a type; kNoEquipSlot for one that cannot be equipped.
constexpr int32_t kNoEquipSlot = -1;

// An item kind, read from "dv.nei" as a template; scripts see it and its
// stacks as "CDVItem". Its own script's functions are its events.
class CDVItem : public ombric::CExportedObject<CDVItem, CDVScriptable>, public IGameItem {
public:
    CDVItem() = default;
    explicit CDVItem(std::string id) : id(std::move(id)) {}
    // A copy clones the program, starts without a model node, and does not
    // advance the engine clock.
    CDVItem(const CDVItem& other);
    CDVItem& operator=(const CDVItem&) = delete;
    ~CDVItem() override;

    // Reads one record and loads what it names (texts, files, script).
    void LoadTemplate(CRecordReader& reader);

    // IGameItem
    std::string GetItemId() const override { return id; }
    std::unique_ptr<IGameItem> MakeStack() const override;
    void SetCount(int32_t) override {}

    virtual int32_t GetCount() const { return 1; }
    int32_t GetEquipSlot() const;
    // Armour, the belt and every type from boots up (jewellery and weapons).
    bool IsEquippable() const { return type == kItemArmour || type >= kItemBelt; }
    // The item's model, loaded on the first call and owned by the item; null
    // without a model or when its file does not load (logged once).
    CSceneNode* GetModelNode();
    int32_t GetItemType() const { return type; }
    int32_t GetWeaponType() const { return type - kItemDagger; }
    const std::string& GetId() const { return id; }
    int32_t GetPrice() const { return basePrice; }
    void SetPrice(int32_t price) { basePrice = price; }
    void SetName(const std::string& text) { name = text; }
    bool IsScroll() const { return id.find("SCROLL_") != std::string::npos; }
    bool IsRecipe() const { return id.find("RECIPE_") != std::string::npos; }

    void OnEquip(IItemCharacter* character);
    void OnUnequip(IItemCharacter* character);
    // 1 when the item's "Use" event used up a piece, 0 otherwise.
    int32_t Use(IItemCharacter* character);
    // "OnCreate" (this item, level), when the script defines it.
    void CallOnCreate(int32_t level);

    void GenerateDescription();
    void AddPerkModifier(const std::string& perkId, float value) { perkModifiers[perkId] = value; }
    float GetPerkModifier(const std::string& perkId) const;
    void SetDescriptionPrefix(const std::string& prefixId) { descriptionPrefix = prefixId; }
    std::string GetDescriptionPrefix() const { return descriptionPrefix; }

    ombric::CProgram* GetProgram() const { return program.get(); }
    // Keeps the program alive through a call of one of its events.
    std::shared_ptr<ombric::CProgram> ShareProgram() const { return program; }

    int8_t type = 0;
    std::string name;
    std::string description;  // "popis"
    std::string id;
    std::string scriptFile;
    Handle model;
    std::string modelFile;
    // Named after the icon's base name (the file name without its extension).
    CTexture icon;
    Handle bigImage;
    Handle environmentImage;
    float strengthDependency = 0.0f;
    int32_t attack = 0;
    int32_t defence = 0;
    int32_t reserved = 0;
    int32_t basePrice = 0;
    int32_t currentPrice = 0;
    bool equipped = false;
    bool sellable = false;
    std::string descriptionPrefix;
    std::map<std::string, float> perkModifiers;

private:
    // Calls an event with the character and this item; skipped when undefined.
    void CallCharacterEvent(const char* event, IItemCharacter* character);
    void ApplyModifiers(IItemCharacter* character, float sign);

    // Shared with the calls of its events, so that an event whose script
    // deletes the item runs to its end.
    std::shared_ptr<ombric::CProgram> program;

    struct TTreeDeleter {
        void operator()(CSceneNode* node) const;
    };
    // Detached from its parent and freed with its tree when the item goes.
    std::unique_ptr<CSceneNode, TTreeDeleter> modelNode;
};

// A stack of pieces of one item: what inventories and characters hold.
class CDVMultipleItem : public CDVItem {
public:
    explicit CDVMultipleItem(const CDVItem& item) : CDVItem(item) {}
    explicit CDVMultipleItem(std::string id) : CDVItem(std::move(id)) {}
    CDVMultipleItem(const CDVMultipleItem& other) : CHandleTarget(), CDVItem(other), count(other.count) {}

    int32_t GetCount() const override { return count; }
    void SetCount(int32_t pieces) override { count = pieces; }

    int32_t count = 1;
};

// The item slots' shared textures ("3DButton_active", "blueBackground",
// "greenBackground", "green_bg", "red_bg"), made and loaded by the first
// template; the application frees them at exit.
extern std::vector<std::unique_ptr<CTexture>> gItemSlotTextures;
void ReleaseItemSlotTextures();

// Counts of pieces and amounts of money never wrap: they stop at the int32 ends.
int32_t SaturatingAdd(int32_t a, int32_t b);
int32_t SaturatingSub(int32_t a, int32_t b);
// base price times the multiplier, truncated toward zero (saturated).
int32_t ItemPrice(int32_t basePrice, float multiplier);

// A template read by the game's item table loop.
std::unique_ptr<IGameItem> ReadItemTemplate(CRecordReader& reader);
// The script class "CDVItem".
void RegisterCDVItem();
