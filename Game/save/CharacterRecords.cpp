/*
 * Writes the game's free inventories and its characters into a save, reads them back from a parsed
 * save tree, and checks such a tree before a restore. Writing tags each item and inventory with
 * its save identity so script references to them can be restored. Reading looks values up through
 * a CSaveReadContext over each record's properties; it makes new inventories and item stacks but
 * only updates characters the game already has. The check walks the same records in the read's
 * order, registering the identities a restore will claim and checking each script block, without
 * changing the game.
 */
#include "Game/save/CharacterRecords.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/save/GameRecord.h"
#include "Game/save/SavePrinter.h"
#include "Game/save/ScriptRecords.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "libs/ombric/ObjectInterface.h"

namespace {

// Key i belongs to skill index i: it is written from GetWeaponSkill(i) or GetMagicalSkill(i) and
// read into weaponSkills[i] or magicSkills[i], so the order of the keys is the order of the
// skills.
const std::array<const char*, 6> kWeaponSkillKeys = {"weapon-skill-dagger",    "weapon-skill-shortsword",
                                                     "weapon-skill-longsword", "weapon-skill-axe",
                                                     "weapon-skill-hammer",    "weapon-skill-staff"};
const std::array<const char*, 3> kMagicSkillKeys = {"magical-skill-damage", "magical-skill-heal",
                                                    "magical-skill-support"};

// The script-interface base of an inventory or item, the pointer that save identities are looked
// up and registered by.
ombric::CObjectInterface* ScriptObject(CDVInventoryObject& inventory) { return &inventory; }
ombric::CObjectInterface* ScriptObject(CDVItem& item) { return &item; }

// --- writing ---------------------------------------------------------------------------

void WriteProgramBlock(CDVLoadSave& save, const ombric::CProgram* program) { WriteScriptBlock(save, program); }

void WriteItem(CDVLoadSave& save, CDVMultipleItem& item) {
    // The block carries the item's save identity beside its name; ReadItem registers the new stack
    // under its record's identity.
    save.OpenNamedBlock("%item", item.GetId(), SaveIdentityOf(save, ScriptObject(item)));
    save.WriteInt("count", item.GetCount());
    save.WriteString("description", item.description);
    save.WriteInt("price", item.currentPrice);
    save.WriteBool("equipped", item.equipped);
    save.WriteFloat("strength-dependency", item.strengthDependency);
    save.WriteInt("attack-number", item.attack);
    save.WriteInt("defense-number", item.defence);
    save.WriteBool("sellable", item.sellable);
    // The prefix is written only with perk modifiers present, and ReadItem only looks for it then.
    if (!item.perkModifiers.empty() && !item.descriptionPrefix.empty())
        save.WriteString("desc-prefix", item.descriptionPrefix);
    // The block is written even when empty.
    save.OpenBlock("%perks");
    for (const auto& [perkId, value] : item.perkModifiers) save.WriteFloat(perkId, value);
    save.CloseBlock();
    WriteProgramBlock(save, item.GetProgram());
    save.CloseBlock();
}

void WriteInventory(CDVLoadSave& save, CDVInventoryObject& inventory) {
    save.OpenIdBlock("%inventory", SaveIdentityOf(save, ScriptObject(inventory)));
    save.WriteString("id", inventory.id);
    save.WriteInt("level", inventory.level);
    save.WriteInt("money", inventory.money);
    save.WriteFloat("price-multiplier", inventory.priceMultiplier);
    // Every stack goes in a nested item block after the inventory's own values.
    for (const auto& stack : inventory.GetItemList()) WriteItem(save, *stack);
    save.CloseBlock();
}

// The file name of the character's current animation in the engine's list;
// the first loaded one, with an error logged, when it has none.
std::string CurrentAnimationName(const CDVCharacter& character) {
    if (!ei.animations) return {};
    // A negative index means no current animation; a slot of the engine's list that is empty at
    // that index counts the same.
    const CLoadedAnimation* entry = character.currentAnimIndex < 0
                                        ? nullptr
                                        : ei.animations->GetNoRef(static_cast<uint32_t>(character.currentAnimIndex));
    if (entry) return entry->GetName();
    if (gLog) gLog->LogError("postava %s nema priradenu ziadnu animaciu, bude zly save\n", character.GetId().c_str());
    // The fallback is the lowest occupied slot of the list, so the save still names an animation
    // file.
    for (uint32_t id = 0; id < ei.animations->Capacity(); ++id)
        if (const CLoadedAnimation* first = ei.animations->GetNoRef(id)) return first->GetName();
    return {};
}

void WriteScriptedAnimation(CDVLoadSave& save, CDVCharacter& character) {
    auto* container = dynamic_cast<CAnimContainer*>(character.boneRoot->GetPhysics());
    // Position and loop come from the bone root's physics only when it is an animation container;
    // otherwise the position written is -1, which ReadAnimationState treats as a finished
    // animation, and loop is false.
    save.WriteDouble("anim-pos", container ? container->GetAnimPos() : -1.0);
    save.WriteString("anim-path", CurrentAnimationName(character));
    save.WriteBool("anim-loop", container && container->GetLoop());
}

void WriteCharacter(CDVLoadSave& save, CDVCharacter& character, bool inScene) {
    const bool hero = character.IsHero();
    save.OpenNamedBlock("%character", character.GetId());
    save.WriteInt("experience", character.GetExperience());
    save.WriteInt("next-level-experience", character.GetNextLevelExperience());
    // Reading puts these six values by index: "strenght" into stats[0], "agility" 1, "endurance"
    // 2, "hp" 3, "intelligence" 4, "perception" 5; each key must be spelt alike on both sides.
    save.WriteInt("hp", character.stats[3]);
    save.WriteInt("strenght", character.GetStrength());
    save.WriteInt("agility", character.GetAgility());
    save.WriteInt("endurance", character.GetEndurance());
    save.WriteInt("intelligence", character.GetIntelligence());
    save.WriteInt("perception", character.GetPerception());
    for (size_t i = 0; i < kWeaponSkillKeys.size(); ++i)
        save.WriteInt(kWeaponSkillKeys[i], character.GetWeaponSkill(static_cast<int32_t>(i)));
    for (size_t i = 0; i < kMagicSkillKeys.size(); ++i)
        save.WriteInt(kMagicSkillKeys[i], character.GetMagicalSkill(static_cast<int32_t>(i)));
    save.WriteDouble("attack-defense-slider", character.bezecUtok);
    save.WriteInt("max-hp", character.GetMaxHP());
    save.WriteFloat("pos-x", character.pos.x);
    save.WriteFloat("pos-y", character.pos.y);
    save.WriteFloat("pos-z", character.pos.z);
    save.WriteFloat("direction", character.heading);
    if (hero) save.WriteInt("presvedcenie", character.GetPresvedcenie());
    save.WriteString("hand-item-id", character.handItemId);
    // For a hero without a loaded model the check reports and both visibility keys are skipped;
    // ReadCharacter then leaves both at 0.
    if (hero &&
        DV_RCHECK(kTrivialError, character.boneRoot != nullptr, "Warning: HERO nema pri loade naloadovany model!")) {
        save.WriteInt("naplecnikVisible", character.GetNaplecnikVisibility());
        save.WriteInt("opasokVisible", character.GetOpasokVisibility());
    }
    save.WriteString("look-target-id", character.lookTargetId);
    save.WriteBool("is-in-map", character.IsInMap());
    // The type written here decides reading: any value but kAnimByName puts the character into its
    // standing animation.
    save.WriteInt("status", character.animType);
    save.WriteFloat("transparencyCenter", character.transparencyCentre);
    save.WriteFloat("transparencyAmplitude", character.transparencyAmplitude);
    save.WriteFloat("transparencyCycle", character.transparencyCycle);
    save.WriteFloat("transparencyStart", character.transparencyStart);
    save.WriteFloat("transparencyBlendLen", character.transparencyBlendLen);
    save.WriteFloat("transparency", character.transparency);
    save.WriteString("fakeModelName", character.fakeModelName);
    save.WriteString("fakeStandName", character.fakeStandName);
    save.WriteString("fakeWalkName", character.fakeWalkName);
    save.WriteString("fakeRunName", character.fakeRunName);
    // The scripted animation is kept only for a character in the current scene with a model;
    // otherwise reading finds no "anim-pos" and starts no animation.
    if (character.animType == kAnimByName && inScene && character.boneRoot) WriteScriptedAnimation(save, character);
    save.WriteBool("interier-walk-mode", character.interior);
    for (const TRandomAnim& anim : character.GetRandomAnims()) {
        save.OpenBlock("%random-anim");
        save.WriteBool("located", anim.located);
        save.WriteString("file", anim.file);
        save.WriteFloat("priority", anim.priority);
        // A located animation has no active point, so "ap" is left out and AddRandomAnimLocated
        // takes none on reading.
        if (!anim.located) save.WriteString("ap", anim.activePoint);
        save.CloseBlock();
    }
    save.OpenBlock("%perks");
    // Only each perk's value is kept, under its id; RestorePerkValue puts it back.
    for (const auto& [perkId, entry] : character.GetPerks()) save.WriteFloat(perkId, entry.value);
    save.CloseBlock();
    save.OpenBlock("%temp-perks");
    // A temporary perk is keyed by id and index together, so both go in its block with the value.
    for (const auto& [key, value] : character.GetTempPerks()) {
        save.OpenBlock("%temp-perk");
        save.WriteString("id", key.id);
        save.WriteInt("type", key.index);
        save.WriteFloat("value", value);
        save.CloseBlock();
    }
    save.CloseBlock();
    for (const TAbilityEntry& entry : character.abilities) {
        // Entries with no ability behind them are not written.
        if (!entry.ability) continue;
        save.OpenBlock("%ability");
        save.WriteString("id", entry.ability->id);
        save.WriteInt("total-count", entry.total);
        save.WriteInt("remaining-uses", entry.remaining);
        save.WriteBool("recipe-known", entry.recipeKnown);
        save.CloseBlock();
    }
    WriteProgramBlock(save, character.aiProgram.get());
    // The character is itself the inventory written here, so its stacks are saved inside its own
    // block.
    WriteInventory(save, character);
    save.CloseBlock();
}

// --- reading ---------------------------------------------------------------------------

void ReadProgramBlock(CDVLoadSave& save, ombric::CProgram* program, const TSaveVariables& variables) {
    ReadScriptBlock(save, program, variables);
}

void RegisterIdentity(CDVLoadSave& save, uint32_t id, ombric::CObjectInterface* object) {
    // An identity of 0 is never registered, by the read or by the check.
    if (id != 0) save.Register<ombric::CObjectInterface>(id, object);
}

void ReadItem(CDVLoadSave& save, CDVGame& game, const TSaveItem& record, CDVInventoryObject& inventory) {
    // The new object is checked to be a stack before ownership moves to a typed pointer; an item
    // of another type is destroyed with made on return.
    std::unique_ptr<IGameItem> made = game.CreateItem(record.templateName);
    auto* raw = dynamic_cast<CDVMultipleItem*>(made.get());
    // An unknown template is logged by the game and skips the record.
    if (!raw) return;
    made.release();
    std::unique_ptr<CDVMultipleItem> stack(raw);
    const CSaveReadContext keys(record.props);
    const int32_t count = SavedItemCount(record);
    // The identity is registered before the program is read, the same order in which
    // CheckInventory registers it before checking the script.
    RegisterIdentity(save, record.id, ScriptObject(*stack));
    ReadProgramBlock(save, stack->GetProgram(), record.script);
    // The count is at least 1: SavedItemCount throws on a smaller one before the stack goes into
    // the inventory.
    stack->count = count;
    keys.Text("description", stack->description);
    keys.Bool("equipped", stack->equipped);
    keys.Int("price", stack->currentPrice);
    keys.Float("strength-dependency", stack->strengthDependency);
    keys.Int("attack-number", stack->attack);
    keys.Int("defense-number", stack->defence);
    keys.Bool("sellable", stack->sellable);
    // With a prefix saved, the description is made again from the prefix and the restored
    // modifiers; without one, the saved description stays.
    if (!record.perks.empty()) {
        std::string prefix;
        const bool hasPrefix = keys.Text("desc-prefix", prefix);
        if (hasPrefix) stack->SetDescriptionPrefix(prefix);
        const CSaveReadContext perks(record.perks);
        for (const auto& entry : record.perks) {
            float value = 0.0f;
            // Each perk key of the record is read as a float, and only keys that read are added.
            if (perks.Float(entry.first, value)) stack->AddPerkModifier(entry.first, value);
        }
        if (hasPrefix) stack->GenerateDescription();
    }
    // Stacks are sorted by their description: it is final before the stack goes in.
    inventory.RestoreItemObject(std::move(stack));
}

// A character's record keeps the character's own id: its inventory's "id" is not read.
void ReadInventory(CDVLoadSave& save, CDVGame& game, const TSaveInventory& record, CDVInventoryObject& inventory,
                   bool ofCharacter) {
    // The identity is registered before Clear and before any item is read.
    RegisterIdentity(save, record.id, ScriptObject(inventory));
    inventory.Clear();
    const CSaveReadContext keys(record.props);
    if (!ofCharacter) keys.Text("id", inventory.id);
    keys.Int("level", inventory.level);
    keys.Int("money", inventory.money);
    // The multiplier goes through its setter rather than the field.
    keys.Set<float>("price-multiplier", [&](float multiplier) { inventory.SetPriceMultiplier(multiplier); });
    for (const TSaveItem& item : record.items) ReadItem(save, game, item, inventory);
}

CDVCharacter* FindCharacter(const CDVGame& game, const std::string& id) {
    for (const auto& character : game.characters)
        if (auto* found = dynamic_cast<CDVCharacter*>(character.get()); found && found->GetId() == id) return found;
    return nullptr;
}

void ReadAnimationState(CDVCharacter& character, const CSaveReadContext& keys) {
    // Every status but kAnimByName, a missing one included, puts the character in its standing
    // animation and sets that type.
    character.animType = kAnimNone;
    int32_t status = kAnimNone;
    keys.Int("status", status);
    if (status != kAnimByName) {
        character.SetAnimationOfType(ANIM_STANDING, true, 0.0f, 0.0f);
        character.animType = ANIM_STANDING;
        return;
    }
    character.animType = kAnimByName;
    double position = 0.0;
    // Without "anim-pos" the type stays kAnimByName but no animation is started.
    if (!keys.Double("anim-pos", position)) return;
    std::string path;
    bool loop = false;
    keys.Text("anim-path", path);
    keys.Bool("anim-loop", loop);
    // A finished animation starts at its end.
    const float start = position == -1.0 ? FLT_MAX : static_cast<float>(position);
    character.SetAnimationByFileName(path, loop, start, 0.0f, -1.0f);
}

void ReadCharacter(CDVLoadSave& save, CDVGame& game, const TSaveCharacter& record, CDVCharacter& character) {
    const bool hero = character.IsHero();
    // The inventory is read first so that the restored stacks' equipped flags decide the
    // equipment, whose slots are emptied just before.
    character.ClearForLoad();
    character.SetHandItem("");
    ReadInventory(save, game, record.inventory, character, true);
    character.equipment.fill(nullptr);
    for (const auto& stack : character.GetItemList())
        if (stack->equipped) character.SetEquippedItem(stack.get());
    character.UpdateHeroTexture(true);

    const CSaveReadContext keys(record.props);
    // Experience, next-level experience and max-hp go through setters; the six stats and the
    // skills are written straight into their arrays.
    keys.Set<int32_t>("experience", [&](int32_t value) { character.SetExperience(value); });
    keys.Set<int32_t>("next-level-experience", [&](int32_t value) { character.SetNextLevelExperience(value); });
    keys.Int("hp", character.stats[3]);
    keys.Int("strenght", character.stats[0]);
    keys.Int("agility", character.stats[1]);
    keys.Int("endurance", character.stats[2]);
    keys.Int("intelligence", character.stats[4]);
    keys.Int("perception", character.stats[5]);
    for (size_t i = 0; i < kWeaponSkillKeys.size(); ++i) keys.Int(kWeaponSkillKeys[i], character.weaponSkills[i]);
    for (size_t i = 0; i < kMagicSkillKeys.size(); ++i) keys.Int(kMagicSkillKeys[i], character.magicSkills[i]);
    keys.Double("attack-defense-slider", character.bezecUtok);
    keys.Set<int32_t>("max-hp", [&](int32_t value) { character.SetMaxHP(value); });
    // Position and heading start from the current values and are applied together by one
    // SetPosition call.
    D3DXVECTOR3 position = character.pos;
    float heading = character.heading;
    keys.Float("pos-x", position.x);
    keys.Float("pos-y", position.y);
    keys.Float("pos-z", position.z);
    keys.Float("direction", heading);
    character.SetPosition(position.x, position.y, position.z, heading);
    if (hero) keys.Set<int32_t>("presvedcenie", [&](int32_t value) { character.SetPresvedcenie(value); });
    keys.Bool("is-in-map", character.inWorldMap);
    keys.Set<std::string>("hand-item-id", [&](const std::string& itemId) { character.SetHandItem(itemId); });
    if (hero) {
        // Both visibilities are set to 0 first, so a hero saved without them shows neither.
        character.SetNaplecnikVisibility(0);
        character.SetOpasokVisibility(0);
        keys.Set<int32_t>("naplecnikVisible", [&](int32_t value) { character.SetNaplecnikVisibility(value); });
        keys.Set<int32_t>("opasokVisible", [&](int32_t value) { character.SetOpasokVisibility(value); });
    }
    keys.Set<std::string>("look-target-id", [&](const std::string& id) { character.SetLookTargetID(id); });
    ReadAnimationState(character, keys);

    keys.Float("transparencyCenter", character.transparencyCentre);
    keys.Float("transparencyAmplitude", character.transparencyAmplitude);
    keys.Float("transparencyCycle", character.transparencyCycle);
    keys.Float("transparencyStart", character.transparencyStart);
    keys.Float("transparencyBlendLen", character.transparencyBlendLen);
    keys.Float("transparency", character.transparency);
    keys.Float("oldTransparency", character.oldTransparency);
    // The substitute names start from the current ones; only the hero has SetFakeModel called, but
    // every character gets the names stored.
    std::string model = character.fakeModelName, stand = character.fakeStandName, walk = character.fakeWalkName,
                run = character.fakeRunName;
    keys.Text("fakeModelName", model);
    keys.Text("fakeStandName", stand);
    keys.Text("fakeWalkName", walk);
    keys.Text("fakeRunName", run);
    if (hero) {
        // A substitute of the running game goes first, so that the saved one can be put on.
        if (character.realBoneRoot) character.SetFakeModel("", "", "", "");
        character.SetFakeModel(model, stand, walk, run);
    }
    character.fakeModelName = model;
    character.fakeStandName = stand;
    character.fakeWalkName = walk;
    character.fakeRunName = run;
    keys.Bool("interier-walk-mode", character.interior);

    // Random animations are rebuilt in saved order; a located one is added without an active
    // point.
    character.ClearRandomAnims();
    for (const prop_map& block : record.randomAnims) {
        const CSaveReadContext anim(block);
        bool located = false;
        std::string file, activePoint;
        float priority = 0.0f;
        anim.Bool("located", located);
        anim.Text("file", file);
        anim.Float("priority", priority);
        anim.Text("ap", activePoint);
        if (located)
            character.AddRandomAnimLocated(file, priority);
        else
            character.AddRandomAnim(file, activePoint, priority);
    }
    const CSaveReadContext perks(record.perks);
    for (const auto& entry : record.perks) {
        float value = 0.0f;
        if (perks.Float(entry.first, value)) character.RestorePerkValue(entry.first, value);
    }
    for (const prop_map& block : record.tempPerks) {
        const CSaveReadContext temp(block);
        std::string perkId;
        int32_t index = 0;
        float value = 0.0f;
        // A temporary perk without an id is skipped; its type and value default to 0.
        if (!temp.Text("id", perkId)) continue;
        temp.Int("type", index);
        temp.Float("value", value);
        character.RestoreTempPerk(perkId, value, index);
    }
    character.ClearAbilities();
    for (const prop_map& block : record.abilities) {
        const CSaveReadContext ability(block);
        std::string abilityId;
        if (!ability.Text("id", abilityId)) continue;
        // FindAbility may find no entry after AddAbility; the saved counts are then dropped.
        character.AddAbility(abilityId);
        TAbilityEntry* entry = character.FindAbility(abilityId);
        if (!entry) continue;
        ability.Int("total-count", entry->total);
        ability.Int("remaining-uses", entry->remaining);
        ability.Bool("recipe-known", entry->recipeKnown);
    }
    // The AI program is read once the inventory and all values are in place, and UpdateSpeeds runs
    // last.
    ReadProgramBlock(save, character.aiProgram.get(), record.script);
    character.UpdateSpeeds();
}

// --- checking ahead of a restore --------------------------------------------------------

// The item template of a record's name, without the log line of an unknown one.
const CDVItem* ItemTemplate(const CDVGame& game, const std::string& name) {
    const auto found = game.itemTemplates.find(name);
    return found == game.itemTemplates.end() ? nullptr : dynamic_cast<const CDVItem*>(found->second.get());
}

// An inventory record as ReadInventory reads it: its identity and those of its
// items are registered, the items of unknown templates skipped.
void CheckInventory(CDVLoadSave& identities, const CDVGame& game, const TSaveInventory& record) {
    // Identities are registered with null objects: the pass claims the same ids a restore will, in
    // the same order, with no object behind them.
    if (record.id != 0) identities.Register<ombric::CObjectInterface>(record.id, nullptr);
    for (const TSaveItem& item : record.items) {
        const CDVItem* made = ItemTemplate(game, item.templateName);
        if (!made) continue;
        // Called only for its throw on a count below 1.
        SavedItemCount(item);
        if (item.id != 0) identities.Register<ombric::CObjectInterface>(item.id, nullptr);
        // A stack's program is a copy of its template's.
        CheckScriptBlock(made->GetProgram(), item.script);
    }
}

}  // namespace

int32_t SavedItemCount(const TSaveItem& record) {
    int32_t count = 1;
    // A record without a count key is a single item; 0 or less throws CRuntimeError naming the
    // template, the record's reference and the count.
    CSaveReadContext(record.props).Int("count", count);
    if (count < 1)
        throw CRuntimeError("Savegame corrupt: item " + record.templateName + " " + FormatSaveRef(record.id) +
                            " has a count of " + std::to_string(count) + ".");
    return count;
}

// Only records with an "id" key are checked, as ReadInventoryRecords reads only those.
void CheckInventoryRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root) {
    for (const TSaveInventory& record : root.inventories) {
        std::string id;
        if (CSaveReadContext(record.props).Text("id", id)) CheckInventory(identities, game, record);
    }
}

void CheckCharacterRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root) {
    for (const TSaveCharacter& record : root.characters)
        if (const CDVCharacter* character = FindCharacter(game, record.name)) {
            // The inventory is checked before the AI program, as ReadCharacter reads them.
            CheckInventory(identities, game, record.inventory);
            CheckScriptBlock(character->aiProgram.get(), record.script);
        }
}

uint32_t SaveIdentityOf(CDVLoadSave& save, const ombric::CObjectInterface* object) { return save.IdOf(object); }

void WriteInventoryRecords(CDVLoadSave& save, CDVGame& game) {
    // Inventories of other types are not written.
    for (const auto& inventory : game.inventoryObjects)
        if (auto* own = dynamic_cast<CDVInventoryObject*>(inventory.get())) WriteInventory(save, *own);
}

void WriteCharacterRecords(CDVLoadSave& save, CDVGame& game) {
    // The scene list is fetched once; each character's membership is a linear search in it.
    const std::vector<IGameCharacter*> inScene = game.CharactersInScene();
    for (const auto& character : game.characters)
        if (auto* own = dynamic_cast<CDVCharacter*>(character.get()))
            WriteCharacter(save, *own, std::find(inScene.begin(), inScene.end(), character.get()) != inScene.end());
}

void ReadInventoryRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    // The old inventories are moved out first; the trader pointer is cleared if it held one of
    // them and ForgetScriptReferences is called for each, all before gone.clear() destroys them.
    // The moved-from vector is cleared so that it is surely empty.
    std::vector<std::unique_ptr<IGameInventory>> gone = std::move(game.inventoryObjects);
    game.inventoryObjects.clear();
    for (const auto& inventory : gone) {
        if (game.trader == inventory.get()) game.trader = nullptr;
        if (auto* own = dynamic_cast<CDVInventoryObject*>(inventory.get())) ForgetScriptReferences(own);
    }
    gone.clear();
    for (const TSaveInventory& record : root.inventories) {
        std::string id;
        if (!CSaveReadContext(record.props).Text("id", id)) continue;
        // The new inventory is made with the record's id and filled by ReadInventory, which reads
        // "id" again here.
        ReadInventory(save, game, record, *CreateInventoryObject(&game, id, 0), false);
    }
}

void ReadCharacterRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    // No character is created: records only update characters the game already has, matched by
    // name.
    for (const TSaveCharacter& record : root.characters)
        if (CDVCharacter* character = FindCharacter(game, record.name)) ReadCharacter(save, game, record, *character);
}
