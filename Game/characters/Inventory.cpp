/*
 * Keeps an inventory's item stacks in one vector ordered by id and then description, so every
 * lookup is a binary search through LowerBound. FindKind and FindId narrow that search to an exact
 * kind or to the first stack of an id. Adding either merges into an existing stack of the same
 * kind by raising its count, or inserts a new stack at its sorted place, priced from its base
 * price and the inventory's multiplier. Removing lowers a count and unlinks the stack when it is
 * down to one piece. Buy, CopyTo and MoveAllTo build trades and transfers on these, and the
 * registration functions expose the class and CreateInventoryObject to scripts.
 */
#include "Game/characters/Inventory.h"

#include <algorithm>

#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuBase.h"
#include "Game/media/FSoundManager.h"
#include "framework/LogFile.h"
#include "libs/ombric/Errors.h"

void PlayCoinSound() { gSoundManager.PlaySample("snd_coins_pickup.wav"); }

namespace {

void PlayCoins() { PlayCoinSound(); }

// The sort order of the list: id first, and description only between equal ids. An empty
// description is the least of any id, which lets FindId land on the first stack of an id. Example:
// ("SWORD", "b") is less than ("SWORD", "c") and greater than ("AXE", "z").
bool Less(const CDVItem& a, const std::string& itemId, const std::string& description) {
    return a.id != itemId ? a.id < itemId : a.description < description;
}

// The inventory with this id is treated apart: the destructor drops the shared portraits, and Buy
// applies its money check and one-sided payments.
const char* const kHeroId = "HERO";

// "GetCharacter": its result is of the script class "CDVCharacter", which has
// no native class of its own here.
class CGetCharacterMethod : public ombric::interface_method_known_params {
public:
    // Declared with no parameters and the character script type as its result, so scripts see
    // GetCharacter as returning a CDVCharacter.
    CGetCharacterMethod() : interface_method_known_params("GetCharacter", GetScriptClassType(kClassCharacter), {}) {}
    void Invoke(ombric::CVirtualMachine&, ombric::CObjectInterface* object, ombric::TSlot* result, int32_t count,
                ombric::TSlot*, const ombric::TypePtr*) const override {
        // CheckArgCount is reached only for a call that passes arguments.
        if (count != 0) CheckArgCount(count);
        // The receiving script object is taken as an inventory; the result slot holds null unless
        // that inventory is a character.
        auto* self = ombric::Receiver<CDVInventoryObject>(object, "Method", "called", GetName());
        *result = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(self->GetCharacter()));
    }
};

}  // namespace

CDVScriptable* CDVInventoryObject::GetCharacter() {
    // When the character type is missing, every object gets null instead of matching a null type.
    const ombric::TypePtr character = GetScriptClassType(kClassCharacter);
    return character && GetType() == character ? this : nullptr;
}

CDVInventoryObject::~CDVInventoryObject() {
    // The shared portraits that LoadPortraitTextures fills go with the hero's inventory.
    if (id == kHeroId) gInventoryPortraits.clear();
    // Clears the global so nothing reaches this object through it after destruction.
    if (gHeroInventory == this) gHeroInventory = nullptr;
    // Called by qualified name, so this class's Clear runs and the stacks are destroyed while the
    // rest of the object still exists.
    CDVInventoryObject::Clear();
}

int32_t CDVInventoryObject::LoadPortraitTextures() {
    // The shared set is loaded at most once, by whichever inventory loads portraits first; the
    // reference that emplace_back returns is loaded in place.
    if (gInventoryPortraits.empty())
        for (int i = 0; i < 4; ++i) gInventoryPortraits.emplace_back("HERO_kruh" + std::to_string(i)).Load();
    // Replaces any earlier portrait; the return value reports only this texture's load, not the
    // shared ones.
    portrait = CTexture(id + "_kruh");
    return portrait.Load();
}

// --- search ----------------------------------------------------------------------

CDVInventoryObject::TList::const_iterator CDVInventoryObject::LowerBound(const std::string& itemId,
                                                                         const std::string& description) const {
    // This binary search holds only while items stay sorted by Less, which is why new stacks go in
    // through Insert.
    return std::partition_point(items.begin(), items.end(),
                                [&](const auto& stack) { return Less(*stack, itemId, description); });
}

CDVInventoryObject::TList::const_iterator CDVInventoryObject::FindKind(const CDVItem& stack) const {
    const auto at = LowerBound(stack.id, stack.description);
    // The lower bound is the kind's place whether or not the kind exists, so both fields are
    // compared before it counts as found.
    if (at != items.end() && (*at)->id == stack.id && (*at)->description == stack.description) return at;
    return items.end();
}

CDVInventoryObject::TList::const_iterator CDVInventoryObject::FindId(const std::string& itemId) const {
    // With an empty description the bound lands on the first stack of that id, if there is one.
    const auto at = LowerBound(itemId, std::string());
    return at != items.end() && (*at)->id == itemId ? at : items.end();
}

void CDVInventoryObject::Insert(std::unique_ptr<CDVMultipleItem> stack) {
    // Inserting at the lower bound keeps the order; RestoreItemObject also comes here, so unmerged
    // saved stacks of one kind end up side by side.
    const auto at = LowerBound(stack->id, stack->description);
    items.insert(at, std::move(stack));
}

void CDVInventoryObject::Remove(TList::const_iterator at) {
    // Out of the list first: the stack's destructor may run scripts' bookkeeping.
    std::unique_ptr<CDVMultipleItem> stack = std::move(items[static_cast<size_t>(at - items.begin())]);
    // The slot is already empty when it is erased; the stack is destroyed on return, with the list
    // already consistent.
    items.erase(at);
}

// --- adding ------------------------------------------------------------------------

void CDVInventoryObject::SetPriceMultiplier(float multiplier) {
    priceMultiplier = multiplier;
    // Every stack is repriced at once. Example: base price 120 at multiplier 1.5 becomes 180, and
    // the default multiplier of 0 prices everything at 0 until it is set.
    for (const auto& stack : items) stack->currentPrice = ItemPrice(stack->basePrice, priceMultiplier);
}

void CDVInventoryObject::AddItem(const std::string& itemId) {
    // A null game or an id without a template leaves made empty and takes the logging path below.
    std::unique_ptr<IGameItem> made = gGame ? gGame->CreateItem(itemId) : nullptr;
    // Ownership passes to stack only when the made item is a CDVMultipleItem; otherwise made keeps
    // it and frees it on return.
    std::unique_ptr<CDVMultipleItem> stack(dynamic_cast<CDVMultipleItem*>(made.get()));
    if (stack) made.release();
    if (!stack) {
        if (gLog) gLog->LogError("Pridava sa neznamy predmet: %s\n", itemId.c_str());
        return;
    }
    // OnCreate runs with the price already set by this inventory's multiplier.
    stack->currentPrice = ItemPrice(stack->basePrice, priceMultiplier);
    stack->CallOnCreate(level);
    // True means the item merged into an existing stack of its kind, so this fresh one is freed on
    // return. False means the list took ownership, so stack must let go.
    if (!AddItemObject(stack.get())) stack.release();
}

bool CDVInventoryObject::AddItemObject(CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    if (at != items.end()) {
        (*at)->count = SaturatingAdd((*at)->count, 1);
        return true;
    }
    stack->currentPrice = ItemPrice(stack->basePrice, priceMultiplier);
    // Takes ownership of the caller's raw pointer.
    Insert(std::unique_ptr<CDVMultipleItem>(stack));
    return false;
}

bool CDVInventoryObject::InsertCopy(const CDVMultipleItem& stack, int32_t count) {
    std::unique_ptr<CDVMultipleItem> copy;
    try {
        // The copy constructor clones the item's script program, and that clone may throw a script
        // exception.
        copy = std::make_unique<CDVMultipleItem>(stack);
    } catch (const ombric::CScriptException& error) {
        // Its program's copy would pass the machine's bound.
        ReportScriptError("a copy of the item " + stack.id, error);
        return false;
    }
    // The copy gets the requested count and starts unequipped, whatever the source's state.
    copy->count = count;
    copy->equipped = false;
    copy->currentPrice = ItemPrice(copy->basePrice, priceMultiplier);
    Insert(std::move(copy));
    // Returns false on success as well as after a reported failure; Buy tells the two apart by
    // looking the kind up again.
    return false;
}

bool CDVInventoryObject::AddItemCopy(const CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    if (at == items.end()) return InsertCopy(*stack, stack->count);
    (*at)->count = SaturatingAdd((*at)->count, stack->count);
    return true;
}

bool CDVInventoryObject::AddSingleCopy(const CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    // Buy uses this: exactly one piece changes hands, so a new copy has count 1.
    if (at == items.end()) return InsertCopy(*stack, 1);
    (*at)->count = SaturatingAdd((*at)->count, 1);
    return true;
}

void CDVInventoryObject::AddItems(const std::vector<std::unique_ptr<CDVMultipleItem>>& stacks) {
    // By id first: adding to a list while walking it would move its entries.
    std::vector<std::string> ids;
    for (const auto& stack : stacks) ids.push_back(stack->id);
    // Each id goes through AddItem, so each fresh item runs its own OnCreate with this inventory's
    // level.
    for (const std::string& itemId : ids) AddItem(itemId);
}

IGameItem* CDVInventoryObject::AddItemObject(std::unique_ptr<IGameItem> stack) {
    // Anything that is not a CDVMultipleItem is refused, and the unique_ptr frees it on return.
    auto* own = dynamic_cast<CDVMultipleItem*>(stack.get());
    if (!own) return nullptr;
    const auto at = FindKind(*own);
    if (at != items.end()) {
        (*at)->count = SaturatingAdd((*at)->count, own->count);
        return at->get();
    }
    // The list owns the object from here on; own stays valid as the returned pointer.
    stack.release();
    own->currentPrice = ItemPrice(own->basePrice, priceMultiplier);
    Insert(std::unique_ptr<CDVMultipleItem>(own));
    return own;
}

// --- looking and removing ---------------------------------------------------------------

int32_t CDVInventoryObject::GetItemsCount(const std::string& itemId) const {
    int32_t n = 0;
    // Stacks of one id sit next to each other in the sorted list, so the count runs from the first
    // until the id changes. It counts stacks, not pieces: SWORD stacks of 3 and 1 pieces give 2.
    for (auto at = FindId(itemId); at != items.end() && (*at)->id == itemId; ++at) ++n;
    return n;
}

CDVMultipleItem* CDVInventoryObject::GetItem(const std::string& itemId) const {
    const auto at = FindId(itemId);
    // With several stacks of one id, this is the one with the smallest description.
    return at == items.end() ? nullptr : at->get();
}

bool CDVInventoryObject::IsItemInInventory(const std::string& itemId) const { return FindId(itemId) != items.end(); }

bool CDVInventoryObject::RemoveItem(const std::string& itemId) {
    const auto at = FindId(itemId);
    if (at == items.end()) return false;
    // A stack down to one piece is unlinked and destroyed instead of dropping to a count of zero.
    if ((*at)->count <= 1)
        Remove(at);
    else
        --(*at)->count;
    return true;
}

bool CDVInventoryObject::RemoveItemObject(const CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    if (at == items.end()) return false;
    // Same rule as RemoveItem, but the kind is matched by the given stack's id and description;
    // that stack need not be the one in the list.
    if ((*at)->count <= 1)
        Remove(at);
    else
        --(*at)->count;
    return true;
}

std::unique_ptr<IGameItem> CDVInventoryObject::RemoveItemObject(IGameItem* stack) {
    // Matched by pointer identity, not by kind; the whole stack comes out with its count
    // untouched, and the caller owns it.
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& own) { return own.get() == stack; });
    if (at == items.end()) return nullptr;
    std::unique_ptr<IGameItem> taken = std::move(*at);
    items.erase(at);
    return taken;
}

bool CDVInventoryObject::DeleteItemStack(const CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    if (at == items.end()) return false;
    // The whole stack goes at once, whatever its count.
    Remove(at);
    return true;
}

bool CDVInventoryObject::DetachItemObject(CDVMultipleItem* stack) {
    if (!stack) return false;
    const auto at = FindKind(*stack);
    if (at == items.end()) return false;
    if ((*at)->count > 1) {
        --(*at)->count;
        return false;
    }
    // The stack found is the one of that kind here; the caller owns it now.
    items[static_cast<size_t>(at - items.begin())].release();
    items.erase(at);
    return true;
}

void CDVInventoryObject::EraseInventory() { CDVInventoryObject::Clear(); }

void CDVInventoryObject::Clear() {
    // Moving the list out first leaves items empty while the stacks in gone are destroyed on
    // return, so code run by their destructors sees an empty inventory.
    TList gone = std::move(items);
    // A moved-from vector is only in a valid but unspecified state; clear makes sure it is empty.
    items.clear();
}

CDVItem* CDVInventoryObject::GetFirstItem() const { return items.empty() ? nullptr : items.front().get(); }

CDVItem* CDVInventoryObject::GetNextItem(CDVItem* item) const {
    // A linear search by pointer, so walking all n stacks with GetFirstItem and GetNextItem costs
    // on the order of n squared.
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& own) { return own.get() == item; });
    if (at == items.end() || at + 1 == items.end()) return nullptr;
    return (at + 1)->get();
}

// --- trade and moving ---------------------------------------------------------------------

void CDVInventoryObject::Buy(CDVMultipleItem* item, CDVInventoryObject* seller) {
    if (!item || !seller) return;
    // The price is read before anything changes, since item may be deleted further down.
    const int32_t price = item->currentPrice;
    // Only a hero buyer is held to its money; any other buyer may go below zero.
    if (money < price && id == kHeroId) {
        if (gGame) gGame->ShowConsoleText(gMenuBase ? gMenuBase->GetText("__NOT_ENOUGH_MONEY") : "__NOT_ENOUGH_MONEY");
        return;
    }
    // A copy that could not be made (reported) leaves the trade undone.
    if (!AddSingleCopy(item) && FindKind(*item) == items.end()) return;
    if (price != 0) PlayCoins();
    const bool buyerIsHero = id == kHeroId;
    const bool sellerIsHero = seller->id == kHeroId;
    // True means the seller gave up its last piece and the stack now has no owner, so it is
    // deleted here.
    if (seller->DetachItemObject(item)) delete item;
    // Only the hero's money moves in a trade with the hero. Example at price 30: a hero buying
    // from a shop pays 30 and the shop gains nothing. A hero selling to a shop gains 30 and the
    // shop pays nothing. Between two non-hero inventories the seller gains 30 and the buyer pays
    // 30.
    if (!buyerIsHero) seller->AddMoney(price);
    if (!sellerIsHero) money = SaturatingSub(money, price);
}

void CDVInventoryObject::CopyTo(CDVInventoryObject* target) {
    // Copying onto itself is skipped silently here; the script entry points raise it as an error.
    if (!target || target == this) return;
    target->AddItems(items);
}

void CDVInventoryObject::MoveAllTo(CDVInventoryObject* target) {
    if (!target || target == this) return;
    while (!items.empty()) {
        // Taking from the back avoids shifting the rest of the list. Each original stack is
        // destroyed at the end of its iteration, after the target has its copy or its money.
        std::unique_ptr<CDVMultipleItem> stack = std::move(items.back());
        items.pop_back();
        if (stack->id == "MONEY") {
            PlayCoins();
            // A MONEY stack's piece count becomes the amount added, and the stack itself is not
            // copied.
            target->AddMoney(stack->count);
        } else {
            // Merges by kind with the full count, so counts survive the move, unlike with CopyTo.
            target->AddItemCopy(stack.get());
        }
    }
}

CDVItem* CDVInventoryObject::ScriptGetItem(const std::string& itemId) { return GetItem(itemId); }

void CDVInventoryObject::ScriptCopy(CDVInventoryObject* target) {
    if (!target) throw ombric::CScriptRuntimeError("Copy: the target inventory is null.");
    if (target == this) throw ombric::CScriptRuntimeError("Copy: an inventory cannot be copied onto itself.");
    CopyTo(target);
}

void CDVInventoryObject::ScriptMove(CDVInventoryObject* target) {
    if (!target) throw ombric::CScriptRuntimeError("Move: the target inventory is null.");
    if (target == this) throw ombric::CScriptRuntimeError("Move: an inventory cannot be moved onto itself.");
    MoveAllTo(target);
}

void RegisterCDVInventoryObject() {
    using C = CDVInventoryObject;
    // The order of calls shapes the script documentation: each SetGroup starts a group, and
    // AddParamDoc and AddReturnDoc attach to the method added just before them.
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Premenné inventáru");  // inventory variables
    b.AddProperty(&C::money, "money", "The amount of money the object has.");
    b.AddProperty(&C::id, "id", "Id of the inventory or the character.");
    b.AddProperty(&C::level, "level", "Level of the character or the inventory.");
    b.SetGroup("Cena predmetov");  // item prices
    b.AddMethod(&C::GetPriceMultiplier, "GetPriceMultiplier", "Multiplier of the base prices in trade.");
    b.AddMethod(&C::SetPriceMultiplier, "SetPriceMultiplier", "Sets the multiplier and reprices the items.");
    b.SetGroup("Obsah inventára");  // inventory contents
    b.AddMethod(&C::GetItemsCount, "GetItemsCount", "Number of stacks with this id.");
    b.AddParamDoc("itemId", "Id of the item.");
    b.AddMethod(&C::IsItemInInventory, "IsItemInInventory", "Is the item in the inventory?");
    b.AddMethod(&C::AddItem, "AddItem", "Adds a new item.");
    b.AddParamDoc("itemId", "Id of the item.");
    // The cast picks the string overload, since RemoveItem also takes a stack pointer.
    b.AddMethod(static_cast<bool (C::*)(const std::string&)>(&C::RemoveItem), "RemoveItem", "Removes one piece.");
    b.AddParamDoc("itemId", "Id of the item.");
    b.AddReturnDoc("false when the character has no such item.");
    b.AddMethod(&C::EraseInventory, "EraseInventory", "Empties the inventory.");
    b.AddMethod(&C::IsEmpty, "IsEmpty", "Is the inventory empty?");
    b.AddMethod(&C::GetFirstItem, "GetFirstItem", "The first stack, null for an empty inventory.");
    b.AddMethod(&C::GetNextItem, "GetNextItem", "The next stack, null after the last.");
    b.AddParamDoc("item", "The item.");
    b.AddMethod(&C::ScriptCopy, "Copy", "Copies the items to another inventory.");
    b.AddMethod(&C::ScriptMove, "Move", "Moves the items to another inventory.");
    b.SetGroup("Pomocné metódy");  // helper methods
    // Added as a hand-written method object, since its result type is a class that exists only in
    // scripts.
    b.AddMethod(std::make_unique<CGetCharacterMethod>(), "The character this inventory is, else null.");
    b.AddMethod(&C::ScriptGetItem, "GetItem", "The first stack with this id, else null.");
    b.WriteClassInfo("The inventory.");
    // Makes the script class a child of CDVScriptable, so scripts can use inventories where that
    // base is expected.
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}

CDVInventoryObject* CreateInventoryObject(CDVGame* game, const std::string& id, int32_t level) {
    // The level given here is the one that later AddItem calls pass to each item's OnCreate.
    auto made = std::make_unique<CDVInventoryObject>(level);
    made->id = id;
    CDVInventoryObject* inventory = made.get();
    // The game's list owns the inventory; the returned raw pointer stays valid only while the game
    // keeps it.
    game->inventoryObjects.push_back(std::move(made));
    return inventory;
}

void AddInventoryGameMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    b.SetGroup("Obchodovanie");  // trading
    b.AddFunction(&CreateInventoryObject, "CreateInventoryObject", "Creates a trade inventory with an id and a level.");
    b.AddParamDoc("id", "Id of the inventory.");
    b.AddParamDoc("level", "The level.");
    // Resets the group so game methods added after these are not filed under trading.
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}
