/*
 * Implements the game's items, together with helpers that clamp counts, money and prices to the
 * int32 range. An item template is loaded from a record with its textures, model file and script
 * program, and copying an item clones that program. The item's scripted events (OnCreate, Equip,
 * Unequip, Use) run through the virtual machine with the character and the item as arguments.
 * Equipping adds the item's perk modifiers to the character, and unequipping takes them off.
 * Models load on first request under temporary node loaders and stay cached in the item, and
 * registration exposes fields and methods to scripts.
 */
#include "Game/characters/Item.h"

#include "Game/characters/CharacterActions.h"
#include "Game/characters/CharacterNodes.h"
#include "Game/characters/Inventory.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/env/GameEnvironment.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "framework/LogFile.h"
#include "libs/ombric/Array.h"

// The hero's inventory, from which Use removes a used-up item; the inventory's destructor clears
// it when that inventory goes.
CDVInventoryObject* gHeroInventory = nullptr;
// Slot background textures shared by all items, created and loaded by the first LoadTemplate and
// freed by ReleaseItemSlotTextures.
std::vector<std::unique_ptr<CTexture>> gItemSlotTextures;

void ReleaseItemSlotTextures() { gItemSlotTextures.clear(); }

namespace {

// Without a menu, the id itself stands as the text.
std::string Text(const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : id; }

// Arguments whose first is the character as a "CDVCharacter".
template <std::size_t N>
class CCharacterArgs : public ombric::CArgsImplBase<N> {
public:
    // Slot 0 holds the character's script object typed as a character; a null character gives a
    // null pointer of that type.
    explicit CCharacterArgs(IItemCharacter* character) {
        this->values[0] = ombric::PtrSlot(
            static_cast<const ombric::CObjectInterface*>(character ? character->GetScriptObject() : nullptr));
        this->types[0] = GetScriptClassType(kClassCharacter);
    }
    void Set(std::size_t i, ombric::TSlot value, ombric::TypePtr type) {
        this->values[i] = value;
        this->types[i] = type;
    }
};

bool AppliesToCharacter(const std::string& perkId) {
    // A modifier counts when the game knows the perk, or when the id contains MENU_ even without a
    // perk entry.
    return (gGame && gGame->GetPerk(perkId)) || perkId.find("MENU_") != std::string::npos;
}

}  // namespace

int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Widening to 64 bits keeps the true sum exact before clamping. Example: 2147483647 + 1 gives
    // 2147483647, and -2147483648 + -1 gives -2147483648.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

int32_t SaturatingSub(int32_t a, int32_t b) {
    const int64_t difference = static_cast<int64_t>(a) - b;
    // Clamps the same way as SaturatingAdd. Example: 0 - (-2147483648) is 2147483648 and comes
    // back as 2147483647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(difference, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t ItemPrice(int32_t basePrice, float multiplier) {
    // Truncation goes toward zero: base 99 at 0.5 gives 49, and base -3 at 0.5 gives -1.
    const double price = std::trunc(static_cast<double>(basePrice) * static_cast<double>(multiplier));
    // A NaN product prices at 0, and infinities clamp to the int32 ends through the checks below.
    if (std::isnan(price)) return 0;
    if (price >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (price <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(price);
}

// --- CDVItem -------------------------------------------------------------------

CDVItem::CDVItem(const CDVItem& other)
    : CHandleTarget(), ombric::CExportedObject<CDVItem, CDVScriptable>(other), IGameItem(other), type(other.type),
      name(other.name), description(other.description), id(other.id), scriptFile(other.scriptFile), model(other.model),
      modelFile(other.modelFile), icon(other.icon), bigImage(other.bigImage), environmentImage(other.environmentImage),
      strengthDependency(other.strengthDependency), attack(other.attack), defence(other.defence),
      reserved(other.reserved), basePrice(other.basePrice), currentPrice(other.currentPrice), equipped(other.equipped),
      sellable(other.sellable), descriptionPrefix(other.descriptionPrefix), perkModifiers(other.perkModifiers) {
    // The engine time read before cloning is set back and the timer reset afterwards, on success
    // and on a throw alike, so cloning a program does not move the game clock.
    const double clock = ei.time;
    const auto keepClock = [clock] {
        ei.SetTimeBack(clock);
        ei.ResetTimer();
    };
    try {
        // The program is cloned, not shared, so the copy's script state is its own. The handle
        // base is freshly constructed above rather than copied.
        if (other.program) program = other.program->Clone();
    } catch (...) {
        keepClock();
        // Rethrown so that InsertCopy can report the failure; no copy is made.
        throw;
    }
    keepClock();
}

// Clears the script side's references to this item as it is destroyed.
CDVItem::~CDVItem() { ForgetScriptReferences(this); }

std::unique_ptr<IGameItem> CDVItem::MakeStack() const {
    auto stack = std::make_unique<CDVMultipleItem>(*this);
    // The stack starts unequipped, whatever the template's state.
    stack->equipped = false;
    return stack;
}

void CDVItem::LoadTemplate(CRecordReader& reader) {
    const TItemRecord record = ReadItemRecord(reader);
    name = Text(record.name);
    description = Text(record.description);
    id = record.id;
    scriptFile = record.script;
    type = record.type;
    reserved = record.reserved;
    // Current and base price start equal; an inventory reprices the stack with its multiplier when
    // the stack is added.
    basePrice = currentPrice = record.price;
    strengthDependency = record.strength;
    attack = record.attack;
    defence = record.defence;

    // Reset first, so an item reloaded with no model, or with a model not found, has an invalid
    // handle.
    model = Handle();
    modelFile = record.model;
    if (!record.model.empty()) {
        if (ei.dirLoader) model = ei.dirLoader->FindFile(record.model);
        if (!model.Valid() && gLog) gLog->LogError("item tnd file not found (%s)\n", record.model.c_str());
    }
    // A name too short for its extension is used whole.
    std::string iconName = id;
    // The last four characters are dropped as the extension: sword.dds gives sword, while a name
    // of four characters or fewer stays whole. Without an icon, the item id names it.
    if (!record.icon.empty())
        iconName = record.icon.size() > 4 ? record.icon.substr(0, record.icon.size() - 4) : record.icon;
    icon = CTexture(iconName);
    icon.Load();
    // The shared textures are created once for all items and loaded only when the first of them
    // has not been tried yet.
    if (gItemSlotTextures.empty())
        for (const char* slotName : {"3DButton_active", "blueBackground", "greenBackground", "green_bg", "red_bg"})
            gItemSlotTextures.push_back(std::make_unique<CTexture>(slotName));
    if (!gItemSlotTextures.front()->loadAttempted)
        for (const auto& texture : gItemSlotTextures) texture->Load();
    if (ei.dirLoader) {
        // The large and environment images are found by the icon name with fixed suffixes.
        bigImage = ei.dirLoader->FindTexture(iconName + "_big.dds");
        environmentImage = ei.dirLoader->FindTexture(iconName + "_env.dds");
    }

    // Dropped before loading, so a missing or unreadable script leaves the item with no program
    // instead of its previous one.
    program.reset();
    if (!scriptFile.empty()) {
        std::string source;
        if (LoadTextFileStr(scriptFile, source)) {
            // Compiled against the game's program when there is a game, and against none
            // otherwise.
            program = CompileProgram(scriptFile, source, gGame ? gGame->GetGameProgram() : nullptr);
        } else if (gLog) {
            gLog->Log("Warning: Nepodarilo sa naloadovat skript %s\n", scriptFile.c_str());
        }
    }
}

int32_t CDVItem::GetEquipSlot() const {
    static constexpr int32_t kSlots[] = {1, kNoEquipSlot, kNoEquipSlot, kNoEquipSlot, 2, 7, 5, 0, 4, 6};
    // Every type from kItemDagger on is a weapon, in slot 3.
    if (type >= kItemDagger) return 3;
    // Other types index the table from kItemArmour: kItemArmour itself gives slot 1, and
    // kItemArmour+5 gives slot 7. Entries holding kNoEquipSlot, and types below kItemArmour, fall
    // through to the error log.
    if (type >= kItemArmour && kSlots[type - kItemArmour] != kNoEquipSlot) return kSlots[type - kItemArmour];
    if (gLog) gLog->LogError("popletene typy predmetov\n");
    return kNoEquipSlot;
}

// The cached model is freed as a whole tree through DeleteTree, not by delete.
void CDVItem::TTreeDeleter::operator()(CSceneNode* node) const { node->DeleteTree(); }

namespace {

// While an item model loads: type 0 as boundary nodes and 103 as weapon
// trails; afterwards plain scene nodes for 0 and nothing for 103 again.
class CItemModelLoaders {
public:
    CItemModelLoaders() {
        // The loaders are swapped only while the guard object is in scope, and its destructor
        // restores them even when loading throws.
        CNodeLoader::SetLoader(0, new CBoundaryNode);
        CNodeLoader::SetLoader(kWeaponTrailNodeType, ActionMakers().MakeWeaponTrail());
    }
    ~CItemModelLoaders() {
        CNodeLoader::SetLoader(103, nullptr);
        CNodeLoader::SetLoader(0, new CSceneNode);
    }
    CItemModelLoaders(const CItemModelLoaders&) = delete;
    CItemModelLoaders& operator=(const CItemModelLoaders&) = delete;
};

}  // namespace

CSceneNode* CDVItem::GetModelNode() {
    // The model is cached after the first load. A failed load invalidates model, so later calls
    // return null at once without retrying.
    if (modelNode) return modelNode.get();
    if (!model.Valid()) return nullptr;
    CSceneNode* root = nullptr;
    try {
        const CItemModelLoaders loaders;
        CNodeLoader::LoadSceneFromFile(&root, modelFile);
    } catch (const std::exception& error) {
        if (gLog) gLog->LogError("%s\n", error.what());
        root = nullptr;
    }
    if (!root) {
        // The engine log says why; the item goes on without a model.
        if (gLog) gLog->LogError("item tnd file not loaded (%s)\n", modelFile.c_str());
        model = Handle();
        return nullptr;
    }
    // A root that wraps a single child is dropped and the child kept; links are broken first so
    // that DeleteTree frees only the old root.
    if (root->NumChildren() == 1) {
        CSceneNode* child = root->GetChild(0);
        root->BrakeLinksToAllChildren();
        root->DeleteTree();
        root = child;
    }
    modelNode.reset(root);
    // Creation, naming and the engine updates run on whichever node is kept as the root.
    root->CreateAll();
    root->SetName(name);
    if (ei.engine)
        for (int i = 0; i < 2; ++i) ei.engine->UpdateScene(root, false);
    return root;
}

void CDVItem::CallCharacterEvent(const char* event, IItemCharacter* character) {
    const ombric::CFunctionDecl* function = program ? program->FindFunction(event) : nullptr;
    if (!function) return;
    // This shared_ptr copy keeps the program alive through the call, even if the script replaces
    // or frees the item's program.
    const std::shared_ptr<ombric::CProgram> running = program;
    CCharacterArgs<2> args(character);
    // Slot 1 holds the item itself, typed as the item script class, after the character in slot 0.
    args.Set(1, ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(this)), GetScriptClassType(kClassItem));
    GetVirtualMachine()->InvokeFunction(running.get(), function, args);
}

void CDVItem::ApplyModifiers(IItemCharacter* character, float sign) {
    if (!character) return;
    // sign scales each value: 1 adds the modifiers on equip, and -1 takes the same amounts off on
    // unequip.
    for (const auto& [perkId, value] : perkModifiers)
        if (AppliesToCharacter(perkId)) character->AddPerkValue(perkId, sign * value);
}

void CDVItem::OnEquip(IItemCharacter* character) {
    // Set before the event runs, so the script already sees the item as equipped.
    equipped = true;
    // This handle, taken before the script runs, tells afterwards whether the event deleted the
    // item; modifiers are applied only if the item still exists.
    const CScriptableHandle self = GetHandle();
    CallCharacterEvent("Equip", character);
    if (self) ApplyModifiers(character, 1.0f);
}

void CDVItem::OnUnequip(IItemCharacter* character) {
    equipped = false;
    const CScriptableHandle self = GetHandle();
    CallCharacterEvent("Unequip", character);
    if (self) ApplyModifiers(character, -1.0f);
    // Hit points are raised to at least 1 after the modifiers come off, so unequipping never
    // leaves the character with none.
    if (character && character->GetHitPoints() < 1) character->SetHitPoints(1);
}

int32_t CDVItem::Use(IItemCharacter* character) {
    const bool inFight = gGame && gGame->state == kGameFight;
    if (inFight && type == kItemBottle) {
        // In a fight, only the hero may use scrolls and recipes; -1 reports the refusal.
        if ((IsScroll() || IsRecipe()) && !(character && character->IsHero())) return -1;
        if (character) character->SetPotionItemId(id);
        // In a fight a bottle is not used directly: its id is stored on the character, the potion
        // ability is chosen and the inventory is closed. The 0 returned means nothing was used up
        // here.
        if (IGameFight* fight = gGame->GetFight()) fight->ChooseAbility("MISC_POTION", 0);
        if (IGameScreen* inventory = gGame->GetScreen(kScreenInventory)) inventory->ResetSelection();
        gGame->CloseInventory();
        return 0;
    }
    const ombric::CFunctionDecl* function = program ? program->FindFunction("Use") : nullptr;
    if (!function) return 0;
    bool usedUp = false;
    // The id and the program are copied out before the script runs, since the event may delete
    // this stack.
    const std::string itemId = id;
    const std::shared_ptr<ombric::CProgram> running = program;
    CCharacterArgs<1> args(character);
    GetVirtualMachine()->RInvoke(running.get(), function, &usedUp, args);
    // The event or the removal may delete this very stack: nothing of it is read after.
    if (usedUp && !inFight && gHeroInventory) gHeroInventory->RemoveItem(itemId);
    return usedUp ? 1 : 0;
}

void CDVItem::CallOnCreate(int32_t level) {
    const ombric::CFunctionDecl* function = program ? program->FindFunction("OnCreate") : nullptr;
    if (!function) return;
    const std::shared_ptr<ombric::CProgram> running = program;
    // Built with a null character, then slot 0 is overwritten with the item: OnCreate gets the
    // item and the level, and no character.
    CCharacterArgs<2> args(nullptr);
    args.Set(0, ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(this)), GetScriptClassType(kClassItem));
    // The level is passed as a 64-bit integer slot.
    args.Set(1, static_cast<ombric::TSlot>(static_cast<int64_t>(level)), ombric::CTypes::Integer);
    GetVirtualMachine()->InvokeFunction(running.get(), function, args);
}

void CDVItem::GenerateDescription() {
    std::string text = Text(descriptionPrefix);
    for (const auto& [perkId, value] : perkModifiers) {
        text += "\n";
        const TPerk* perk = gGame ? gGame->GetPerk(perkId) : nullptr;
        if (perk) {
            text += perk->text;
            // A perk whose value is not for display shows its text alone.
            if (!perk->dispValue) continue;
        } else {
            text += Text(perkId);
        }
        // A zero modifier shows only its name.
        if (value == 0.0f) continue;
        text += value > 0.0f ? " +" : " ";
        char number[32];
        // Values below 1 in size show as truncated whole percents: 0.25 gives +25% and -0.1 gives
        // -10%. Larger values show truncated through ItemPrice: 2.7 gives +2, and -2 gives -2
        // after the space.
        if (std::fabs(value) < 1.0f)
            std::snprintf(number, sizeof number, "%i%%", static_cast<int>(value * 100.0f));
        else
            std::snprintf(number, sizeof number, "%i", ItemPrice(1, value));
        text += number;
    }
    // The generated text replaces the whole description, including one loaded from the template.
    description = text;
}

float CDVItem::GetPerkModifier(const std::string& perkId) const {
    const auto found = perkModifiers.find(perkId);
    // A perk that the item does not modify reads as 0.
    return found == perkModifiers.end() ? 0.0f : found->second;
}

std::unique_ptr<IGameItem> ReadItemTemplate(CRecordReader& reader) {
    auto item = std::make_unique<CDVItem>();
    item->LoadTemplate(reader);
    return item;
}

void RegisterCDVItem() {
    ombric::CClassExportBuilder<CDVItem> b;
    // Scripts reach these properties by the quoted names, which differ from the C++ member names.
    b.SetGroup("Premenne");  // variables
    b.AddProperty(&CDVItem::description, "popis", "The item's description.");
    b.AddProperty(&CDVItem::attack, "utocneCislo", "Attack number.");
    b.AddProperty(&CDVItem::defence, "obranneCislo", "Defence number.");
    b.AddProperty(&CDVItem::strengthDependency, "zavislostOdSily", "Dependence on strength.");
    b.AddProperty(&CDVItem::sellable, "sellable", "Whether the item can be sold (for quest items).");
    b.SetGroup("Všeobecné metódy");  // general methods
    b.AddMethod(&CDVItem::GetCount, "GetCount", "Number of pieces in this stack.");
    b.AddMethod(&CDVItem::GetItemId, "GetId", "Id of the item.");
    b.AddMethod(&CDVItem::GetItemType, "GetType", "The item's type.");
    b.SetGroup("Cena");  // price
    b.AddMethod(&CDVItem::GetPrice, "GetPrice", "Base price.");
    b.AddMethod(&CDVItem::SetPrice, "SetPrice", "Sets the base price.");
    b.AddParamDoc("price", "The price.");
    b.SetGroup("Generovanie popisu");  // generating the description
    b.AddMethod(&CDVItem::SetDescriptionPrefix, "SetDescriptionPrefix", "Id of the description's first sentence.");
    b.AddParamDoc("prefixID", "Id of the text.");
    b.AddMethod(&CDVItem::GenerateDescription, "GenerateDescription", "Generates the description from the modifiers.");
    b.AddMethod(&CDVItem::SetName, "SetName", "Sets the item's name.");
    b.SetGroup("Modifikátory vlastností");  // property modifiers
    b.AddMethod(&CDVItem::AddPerkModifier, "AddPerkModifier", "Change of a perk while the item is worn.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddParamDoc("value", "The value.");
    b.AddMethod(&CDVItem::GetPerkModifier, "GetPerkModifier",
                "The perk's modifier, 0 when the item does not change it.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddMethod(&CDVItem::GetWeaponType, "GetWeaponType", "Weapon kind: 0 dagger ... 5 club.");
    b.WriteClassInfo("The item.");
    // Makes the item script class a child of CDVScriptable.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVItem>().index, ombric::ClassData<CDVScriptable>().index);
}
