#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Item.h"
#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"

// The coin sound of trades and of money moved ("snd_coins_pickup.wav").
void PlayCoinSound();

// An owner of item stacks and money: a character, a shop, a chest, a loot.
// Stacks are kept sorted by id and then by description; two stacks are of
// one kind when both are equal. Prices are the stacks' base prices times the
// multiplier. The operations a character overrides are virtual.
class CDVInventoryObject : public ombric::CExportedObject<CDVInventoryObject, CDVScriptable>, public IGameInventory {
public:
    explicit CDVInventoryObject(int32_t level = 0) : level(level) {}
    CDVInventoryObject(const CDVInventoryObject&) = delete;
    CDVInventoryObject& operator=(const CDVInventoryObject&) = delete;
    ~CDVInventoryObject() override;

    // IGameInventory: the game's view (the shop's "MONEY" stack goes in and out whole).
    std::string GetInventoryId() const override { return id; }
    int32_t GetMoney() const override { return money; }
    float GetPriceMultiplier() const override { return priceMultiplier; }
    IGameItem* AddItemObject(std::unique_ptr<IGameItem> stack) override;
    std::unique_ptr<IGameItem> RemoveItemObject(IGameItem* stack) override;

    void SetPriceMultiplier(float multiplier);
    void AddMoney(int32_t amount) { money = SaturatingAdd(money, amount); }

    // The trade rule, called on the buyer with a stack of the seller.
    virtual void Buy(CDVMultipleItem* item, CDVInventoryObject* seller);
    virtual int32_t GetItemsCount(const std::string& itemId) const;
    virtual CDVMultipleItem* GetItem(const std::string& itemId) const;
    // A new item of the template, its "OnCreate" run with this level.
    virtual void AddItem(const std::string& itemId);
    // True when merged: the caller keeps the stack. False: this inventory owns it.
    virtual bool AddItemObject(CDVMultipleItem* stack);
    // The given stack stays with its owner; true when merged.
    virtual bool AddItemCopy(const CDVMultipleItem* stack);
    virtual bool AddSingleCopy(const CDVMultipleItem* stack);
    // One fresh item per stack, whatever its count.
    virtual void AddItems(const std::vector<std::unique_ptr<CDVMultipleItem>>& stacks);
    // A stack as it was saved: not merged, its price and description kept.
    void RestoreItemObject(std::unique_ptr<CDVMultipleItem> stack) { Insert(std::move(stack)); }
    virtual bool IsItemInInventory(const std::string& itemId) const;
    // One piece less; false when there is none.
    virtual bool RemoveItem(const std::string& itemId);
    virtual bool RemoveItemObject(const CDVMultipleItem* stack);
    virtual bool DeleteItemStack(const CDVMultipleItem* stack);
    // True when the last piece was unlinked: the caller owns the stack now.
    virtual bool DetachItemObject(CDVMultipleItem* stack);
    virtual void EraseInventory();
    virtual void Clear();
    virtual bool IsEmpty() const { return items.empty(); }
    // A fresh item for each stack here (counts and money stay).
    virtual void CopyTo(CDVInventoryObject* target);
    // Every stack into the target ("MONEY" stacks as money); this ends empty.
    virtual void MoveAllTo(CDVInventoryObject* target);
    const std::vector<std::unique_ptr<CDVMultipleItem>>& GetItemList() const { return items; }

    // This object when it is a character (script class "CDVCharacter"), else null.
    CDVScriptable* GetCharacter();

    // Null when empty, or after the last stack or a stack of another inventory.
    CDVItem* GetFirstItem() const;
    CDVItem* GetNextItem(CDVItem* item) const;

    // Loads the hero's four shared round portraits when there are none, then
    // this inventory's ("<id>_kruh"); the result of its load.
    int32_t LoadPortraitTextures();

    float priceMultiplier = 0.0f;
    int32_t money = 0;
    std::string id;
    int32_t level = 0;
    CTexture portrait;

private:
    using TList = std::vector<std::unique_ptr<CDVMultipleItem>>;
    // The first stack not less than (id, description).
    TList::const_iterator LowerBound(const std::string& itemId, const std::string& description) const;
    // The stack of the same kind, or end.
    TList::const_iterator FindKind(const CDVItem& stack) const;
    TList::const_iterator FindId(const std::string& itemId) const;
    // A new copy of the stack with that count, priced here, inserted; false.
    // A copy whose program the machine refuses is reported and not made.
    bool InsertCopy(const CDVMultipleItem& stack, int32_t count);
    void Insert(std::unique_ptr<CDVMultipleItem> stack);
    void Remove(TList::const_iterator at);

    CDVItem* ScriptGetItem(const std::string& itemId);
    // The script methods "Copy" and "Move": onto itself or a null one is an error.
    void ScriptCopy(CDVInventoryObject* target);
    void ScriptMove(CDVInventoryObject* target);
    friend void RegisterCDVInventoryObject();

    TList items;
};

void RegisterCDVInventoryObject();
// The game's "CreateInventoryObject": a stand-alone inventory the game keeps and frees.
CDVInventoryObject* CreateInventoryObject(CDVGame* game, const std::string& id, int32_t level);
// The game script's method of the inventories: "CreateInventoryObject".
void AddInventoryGameMethods(ombric::CClassExportBuilder<CDVGame>& builder);
