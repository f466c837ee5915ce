// Experience, levels, statistics, perks and conviction.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Game/characters/Character.h"

#include "Game/characters/CharacterActions.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/ScriptHost.h"
#include "Game/env/GameEnvironment.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/VirtualMachine.h"

// Holds the points the hero may still spend in the level-up menu and how many have gone to each
// stat. LevelUp fills it before it opens the character menu.
TLevelUpPoints gLevelUpPoints;

namespace {

// Severity that HasPerk passes to DV_RCHECK for its registration checks.
constexpr int32_t kSeverityTrivial = 1;

// Gives localized text for an id. Without the menu system it returns the id itself, so callers
// always get a string.
std::string Text(const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : id; }

}  // namespace

// Calls a game-script function by name only when the game, its program and the function all exist;
// otherwise it does nothing. Script exceptions are reported and not rethrown, so callers such as
// SetEndurance carry on after a failing script.
void CallGameScriptFunction(const char* function, const ombric::CArgs& args) {
    ombric::CProgram* program = gGame ? gGame->GetGameProgram() : nullptr;
    if (!program || !program->FindFunction(function)) return;
    try {
        GetVirtualMachine()->InvokeByName(program, function, args);
    } catch (const std::exception& error) {
        ReportScriptError(function, error);
    }
}

namespace {

// An int function of the game script without arguments; 0 without it or on an error.
int32_t CallGameInt(const char* function) {
    ombric::CProgram* program = gGame ? gGame->GetGameProgram() : nullptr;
    const ombric::CFunctionDecl* declaration = program ? program->FindFunction(function) : nullptr;
    if (!declaration) return 0;
    int32_t result = 0;
    try {
        GetVirtualMachine()->RInvoke(program, declaration, &result, ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        ReportScriptError(function, error);
        return 0;
    }
    return result;
}

// Logs a message with up to two %s arguments. The second defaults to empty, so a one-argument
// format still receives a valid pointer.
void LogError(const char* format, const std::string& a, const std::string& b = {}) {
    if (gLog) gLog->LogError(format, a.c_str(), b.c_str());
}

// The conviction's text identifier with the thresholds 150, 400, 600.
const char* ConvictionTextId(int32_t v) {
    // Configured thresholds are used only when there are at least three; otherwise the defaults
    // 150, 400 and 600 apply. The 800 and 1000 levels are fixed in both cases.
    const std::vector<int>& t =
        gConvictionThresholds.size() >= 3 ? gConvictionThresholds : std::vector<int>{150, 400, 600};
    // With the defaults, 100 and -100 are neutral, 150 gives PRESV_DOBRA_200, 450 gives
    // PRESV_DOBRA_400, -650 gives PRESV_ZLA_600 and -900 gives PRESV_ZLA_800.
    if (std::abs(v) < t[0]) return "PRESV_NEUTRAL";
    if (v > 0) {
        if (v >= 1000) return "PRESV_DOBRA_1000";
        if (v >= 800) return "PRESV_DOBRA_800";
        if (v >= t[2]) return "PRESV_DOBRA_600";
        if (v >= t[1]) return "PRESV_DOBRA_400";
        return "PRESV_DOBRA_200";
    }
    if (v <= -1000) return "PRESV_ZLA_1000";
    if (v <= -800) return "PRESV_ZLA_800";
    if (v <= -t[2]) return "PRESV_ZLA_600";
    if (v <= -t[1]) return "PRESV_ZLA_400";
    return "PRESV_ZLA_200";
}

}  // namespace

// --- values ---------------------------------------------------------------------------------

void CDVCharacter::SetBaseStat(size_t at, int32_t value) {
    // The index is not checked. Per the setters and the record order: 0 strength, 1 agility, 2
    // endurance, 3 HP, 4 intelligence, 5 perception. Speeds are recomputed after every write.
    stats[at] = value;
    UpdateSpeeds();
}
void CDVCharacter::SetStrength(int32_t value) { SetBaseStat(0, value); }
void CDVCharacter::SetAgility(int32_t value) { SetBaseStat(1, value); }
void CDVCharacter::SetIntelligence(int32_t value) { SetBaseStat(4, value); }
void CDVCharacter::SetPerception(int32_t value) { SetBaseStat(5, value); }

void CDVCharacter::SetEndurance(int32_t value) {
    // The old value is read before the write, so the script receives the difference. Endurance set
    // from 10 to 13 sends +3; an unchanged value sends nothing.
    const int32_t old = stats[2];
    SetBaseStat(2, value);
    if (value != old)
        CallGameScriptFunction("__ReactToEnduranceChange",
                               ombric::CArgsImpl<int32_t, CDVCharacter*>(value - old, this));
}

namespace {

template <size_t N>
int32_t& Skill(std::array<int32_t, N>& skills, int32_t index, const char* what) {
    // An out-of-range index throws a script runtime error rather than being clamped. The message
    // names the method and the allowed range; for example, index 6 on weapon skills reports
    // outside 0..5.
    if (index < 0 || static_cast<size_t>(index) >= N)
        throw ombric::CScriptRuntimeError(std::string(what) + ": index " + std::to_string(index) + " is outside 0.." +
                                          std::to_string(N - 1));
    return skills[static_cast<size_t>(index)];
}

}  // namespace

int32_t CDVCharacter::GetWeaponSkill(int32_t index) const {
    // The const_cast only lets the shared checker be reused; the skill is read, not written. A
    // negative stored skill, which perks can cause, reads as 0.
    return std::max(0, Skill(const_cast<CDVCharacter*>(this)->weaponSkills, index, "GetWeaponSkill"));
}
int32_t CDVCharacter::GetMagicalSkill(int32_t index) const {
    return std::max(0, Skill(const_cast<CDVCharacter*>(this)->magicSkills, index, "GetMagicalSkill"));
}
void CDVCharacter::SetWeaponSkill(int32_t index, int32_t value) {
    Skill(weaponSkills, index, "SetWeaponSkill") = value;
}
void CDVCharacter::SetMagicalSkill(int32_t index, int32_t value) {
    Skill(magicSkills, index, "SetMagicalSkill") = value;
}

namespace {

// Each stat block holds pointers to its values, so the value is dereferenced. An out-of-range
// index is logged and reads as 0 instead of throwing, unlike the skill accessors.
int32_t BlockValue(const TCharacterStats& block, int32_t index) {
    constexpr int32_t count = static_cast<int32_t>(std::tuple_size_v<decltype(block.values)>);
    if (index < 0 || index >= count) {
        if (gLog) gLog->LogError("index: %d je mimo max moze byt: %d", index, count);
        return 0;
    }
    return *block.values[static_cast<size_t>(index)];
}

}  // namespace

int32_t CDVCharacter::GetStatMax(int32_t index) const { return BlockValue(statsMax, index); }
int32_t CDVCharacter::GetStatMin(int32_t index) const { return BlockValue(statsMin, index); }

// Returns the index of the first threshold above the negated conviction, the last index if none is
// above it, and -1 without thresholds. With 150, 400, 600 and conviction -500, the negated value
// 500 passes 150 and 400 but not 600, so the result is 2. Conviction 0 gives 0.
int32_t CDVCharacter::GetPortraitLevel() const {
    const std::vector<int>& t = gConvictionThresholds;
    if (t.empty()) return -1;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] > -presvedcenie) return static_cast<int32_t>(i);
    return static_cast<int32_t>(t.size() - 1);
}

int32_t CDVCharacter::GetHeroDamage() const { return CallGameInt("__GetHeroDamage"); }
int32_t CDVCharacter::GetHeroDefense() const { return CallGameInt("__GetHeroDefense"); }

void CDVCharacter::GetStatValues(std::vector<int32_t>& out) const {
    // The 13 positions are fixed: damage, defense, HP, experience, next-level experience, money,
    // level, strength, agility, endurance, intelligence, perception, maximum HP. Damage and
    // defense come from the game script, and 0 without it.
    out = {
        GetHeroDamage(), GetHeroDefense(), stats[3], experience, nextLevelExperience, money, level, stats[0], stats[1],
        stats[2],        stats[4],         stats[5], maxHp};
}

void CDVCharacter::GetBaseStatValues(std::vector<int32_t>& out) {
    // Returns the values without perk bonuses: the perks are taken off, the values read, then the
    // perks put back. The two calls must stay paired, or the bonuses are lost.
    TakeOffPerks();
    GetStatValues(out);
    PutOnPerks();
}

// --- perks ----------------------------------------------------------------------------------

int32_t CDVCharacter::HasPerk(const std::string& perkID) const {
    // Both checks only report. A missing registration does not change the result, which comes only
    // from the character's own perk map.
    const TPerk* perk = gGame ? gGame->GetPerk(perkID) : nullptr;
    if (DV_RCHECK(kSeverityTrivial, perk != nullptr, id, ".HasPerk(", perkID, "), neregistrovany perk!"))
        DV_RCHECK(kSeverityTrivial, perk->popisType != 0, id, ".HasPerk(", perkID, "), popisType==0!");
    const auto found = perks.find(perkID);
    if (found == perks.end()) return 0;
    // A stored value of 0 or below returns -1. A first insertion of 0 stays in the map, because
    // AddToPerkMap erases only when an existing sum reaches zero.
    return found->second.value > 0.0f ? 1 : -1;
}

float CDVCharacter::GetPerkValue(const std::string& perkID) const {
    const auto found = perks.find(perkID);
    if (found == perks.end()) return 0.0f;
    float value = found->second.value;
    // Registered perks are clamped to plus or minus clip: with clip 5, a stored 8 reads 5 and -8
    // reads -5. MENU_ entries with no registration return their raw value.
    if (const TPerk* perk = found->second.perk) value = std::clamp(value, -perk->clip, perk->clip);
    return value;
}

bool CDVCharacter::ApplyPerkEffect(const std::string& perkID, int32_t amount) {
    // Every stat reachable through statPointers moves by the amount. Endurance is among them
    // (MENU_112 below maps to its slot), so the endurance hook is told of the change.
    if (perkID == "PERK_ENHANCE_ALLBASIC") {
        for (int32_t* stat : statPointers) *stat += amount;
        if (amount != 0)
            CallGameScriptFunction("__ReactToEnduranceChange", ombric::CArgsImpl<int32_t, CDVCharacter*>(amount, this));
        return true;
    }
    // Ids without MENU_ have no effect on stats and are only recorded. The number is parsed from
    // the sixth character on, so MENU_112 gives 112, while PERK_MENU_112 parses "MENU_112" as 0
    // and is rejected.
    const size_t menu = perkID.find("MENU_");
    if (menu == std::string::npos) return true;
    // The number after the id's first five characters.
    const int number = perkID.size() > 5 ? std::atoi(perkID.c_str() + 5) : 0;
    // 110..114 map to statPointers 0..4, with 112 also notifying endurance. 142 changes HP and
    // maximum HP together, 150..155 the weapon skills and 160..162 the magic skills. Any other
    // number is logged and returns false, so the caller stores nothing.
    if (number >= 110 && number <= 114) {
        *statPointers[static_cast<size_t>(number - 110)] += amount;
        if (number == 112 && amount != 0)
            CallGameScriptFunction("__ReactToEnduranceChange", ombric::CArgsImpl<int32_t, CDVCharacter*>(amount, this));
    } else if (number == 142) {
        stats[3] += amount;
        maxHp += amount;
    } else if (number >= 150 && number <= 155) {
        weaponSkills[static_cast<size_t>(number - 150)] += amount;
    } else if (number >= 160 && number <= 162) {
        magicSkills[static_cast<size_t>(number - 160)] += amount;
    } else {
        LogError("zly nazov perku: %s\n", perkID);
        return false;
    }
    return true;
}

// Adds to the perk's entry, creating it with its registration if absent. Unregistered ids are
// accepted only when they contain MENU_, and then hold a null perk pointer. An existing entry is
// erased only when its sum is exactly 0.0f.
bool CDVCharacter::AddToPerkMap(const std::string& perkID, float value) {
    const auto found = perks.find(perkID);
    if (found == perks.end()) {
        const TPerk* perk = gGame ? gGame->GetPerk(perkID) : nullptr;
        if (!perk && perkID.find("MENU_") == std::string::npos) {
            LogError("Neznamy perk s idckom %s\n", perkID);
            return false;
        }
        perks[perkID] = TPerkEntry{perk, value};
    } else {
        found->second.value += value;
        if (found->second.value == 0.0f) perks.erase(found);
    }
    // Speeds are recomputed after each accepted change, including an erasure.
    UpdateSpeeds();
    return true;
}

// The stat effect uses the truncated integer while the map stores the float. Adding 2.7 raises
// stats by 2 but records 2.7; adding -2.7 later lowers them by 2 and erases the entry.
void CDVCharacter::AddPerkValue(const std::string& perkId, float value) {
    // Truncated toward zero; NaN and out-of-range values count as 0 or saturate.
    const int32_t amount = std::isnan(value)         ? 0
                           : value >= 2147483647.0f  ? INT32_MAX
                           : value <= -2147483648.0f ? INT32_MIN
                                                     : static_cast<int32_t>(value);
    // A rejected MENU_ id changes neither the stats nor the map.
    if (!ApplyPerkEffect(perkId, amount)) return;
    AddToPerkMap(perkId, value);
}

// Unlike AddPerkValue, this leaves stats and skills untouched and only changes the map.
void CDVCharacter::RestorePerkValue(const std::string& perkID, float value) { AddToPerkMap(perkID, value); }

// Applies the perk and also records it under the key (id, index) so the RemoveTempPerks methods
// can undo it. Repeated calls with the same key add up.
void CDVCharacter::AddTempPerkValue(const std::string& perkID, float value, int32_t index) {
    AddPerkValue(perkID, value);
    RestoreTempPerk(perkID, value, index);
}

void CDVCharacter::RestoreTempPerk(const std::string& perkID, float value, int32_t index) {
    tempPerks[TTempPerkKey{perkID, index}] += value;
}

int32_t CDVCharacter::AddFightTempPerkValue(const std::string& perkID, float value) {
    // The index comes from a per-character counter that only increases here, so each call gets a
    // new key.
    const int32_t index = nextFightTempPerkIndex++;
    AddTempPerkValue(perkID, value, index);
    RebuildFightTempPerkNames();
    return index;
}

// Collects the localized texts of temp perks whose index is above 999. The map is keyed by text,
// so perks with the same text appear once.
void CDVCharacter::RebuildFightTempPerkNames() {
    fightTempPerkNames.clear();
    for (const auto& [key, value] : tempPerks)
        if (key.index > 999) fightTempPerkNames[Text(key.id)] = 1;
}

int32_t CDVCharacter::RemoveTempPerks1(int32_t indexMin, int32_t indexMax) {
    int32_t removed = 0;
    if (indexMin == -1 && indexMax == -1) {
        // std::exchange leaves tempPerks empty. Every moved-out entry is then reversed by adding
        // its negated value, and the count is the number of distinct (id, index) keys.
        const std::map<TTempPerkKey, float> all = std::exchange(tempPerks, {});
        for (const auto& [key, value] : all) AddPerkValue(key.id, -value);
        removed = static_cast<int32_t>(all.size());
    } else {
        // Reversed bounds are logged and swapped, so (5, 2) acts as (2, 5).
        if (indexMax < indexMin) {
            if (gLog) gLog->LogError("removetempperks: min > max\n");
            std::swap(indexMin, indexMax);
        }
        for (auto it = tempPerks.begin(); it != tempPerks.end();) {
            if (it->first.index < indexMin || it->first.index > indexMax) {
                ++it;
                continue;
            }
            const TTempPerkKey key = it->first;
            const float value = it->second;
            // erase returns the next iterator, which keeps the loop valid while entries are
            // removed.
            it = tempPerks.erase(it);
            AddPerkValue(key.id, -value);
            ++removed;
        }
    }
    RebuildFightTempPerkNames();
    return removed;
}

int32_t CDVCharacter::RemoveTempPerks2(const std::string& perkID, int32_t indexMin, int32_t indexMax) {
    if (indexMax < indexMin) {
        if (gLog) gLog->LogError("removetempperks: min > max\n");
        std::swap(indexMin, indexMax);
    }
    // Both -1 selects every index of this id. The swap above leaves (-1, -1) unchanged.
    const bool all = indexMin == -1 && indexMax == -1;
    int32_t removed = 0;
    // Starts at the smallest index of perkID and stops at the first key of another id. This relies
    // on keys sorting by id before index.
    for (auto it = tempPerks.lower_bound(TTempPerkKey{perkID, INT32_MIN});
         it != tempPerks.end() && it->first.id == perkID;) {
        if (!all && (it->first.index < indexMin || it->first.index > indexMax)) {
            ++it;
            continue;
        }
        const float value = it->second;
        it = tempPerks.erase(it);
        AddPerkValue(perkID, -value);
        ++removed;
    }
    RebuildFightTempPerkNames();
    return removed;
}

void CDVCharacter::TakeOffPerks() {
    // Copies of both maps are kept for PutOnPerks. Each permanent perk is then reversed by its
    // negated value, which also erases it through AddToPerkMap.
    tempPerksBackup = tempPerks;
    perksBackup = perks;
    for (const auto& [perkID, entry] : perksBackup) AddPerkValue(perkID, -entry.value);
    // An entry can survive when ApplyPerkEffect rejects its id, because AddPerkValue then skips
    // the map. Survivors are logged, and both maps are cleared anyway.
    if (!perks.empty() && gLog) gLog->Log("Warning: pri backupovani perkov neostali vsetky perky zmazane\n");
    perks.clear();
    tempPerks.clear();
}

void CDVCharacter::PutOnPerks() {
    // Saved permanent perks are reapplied with their effects. Temp perks come back as records
    // only, because AddTempPerkValue already folded their values into the permanent entries.
    for (const auto& [perkID, entry] : perksBackup) AddPerkValue(perkID, entry.value);
    tempPerks = tempPerksBackup;
    perksBackup.clear();
    tempPerksBackup.clear();
}

// Resets the perk and shade state before loading. Unlike TakeOffPerks, the stat changes made by
// perks are not reversed here.
void CDVCharacter::ClearForLoad() {
    RemoveSecMat();
    perks.clear();
    perksBackup.clear();
    tempPerks.clear();
    tempPerksBackup.clear();
    fightTempPerkNames.clear();
    shade = shadeTarget = -1.0f;
    groundFace = -1;
    shadeSnapFrames = 2;
}

// --- experience, levels and abilities ------------------------------------------------------

void CDVCharacter::ShowTextAboveHead(const std::string& text, uint32_t colour) {
    if (!gGame) return;
    // Outside a fight the action goes on the game's timeline. During a fight it goes on the
    // timeline of the fight's script object, and nothing is shown when that object is not a
    // CDVScenar.
    CDVScenar* scenar = gGame;
    if (gGame->state == kGameFight) {
        IGameFight* fight = gGame->GetFight();
        scenar = fight ? dynamic_cast<CDVScenar*>(fight->GetScriptObject()) : nullptr;
        if (!scenar) return;
    }
    // The maker returns an action id. The created action is taken by that id and its pointer is
    // released to the timeline at the current time.
    const int32_t actionId = ActionMakers().WriteAboveHead(*this, text, colour, 2.0f, true);
    if (std::unique_ptr<CAction> action = TakeCreatedAction(actionId))
        scenar->GetTimeline().AddActionAt(action.release(), ei.time);
}

void CDVCharacter::AddXp(int32_t points) {
    // This only raises experience; the level is not changed.
    experience += points;
    ShowTextAboveHead("+ " + std::to_string(points) + " XP", 0xFF6C6FFFu);
}

void CDVCharacter::LevelUp(int32_t pointsToLevelUp) {
    if (IsHero()) {
        // The hero's points go to the menu state, the spent counts are reset, and then the
        // character menu opens.
        gLevelUpPoints.left = pointsToLevelUp;
        gLevelUpPoints.spent.fill(0);
        if (gGame) gGame->LoadCharacterMenu(true);
        // The endurance hook runs with the perks off, so the script sees base values. PutOnPerks
        // then reapplies them before the properties screen refreshes.
        TakeOffPerks();
        CallGameScriptFunction("__LevelUpEnduranceChange", ombric::CArgsImpl<int32_t, int32_t>(0, 0));
        PutOnPerks();
        if (IGameScreen* menu = gGame ? gGame->GetScreen(kScreenProperties) : nullptr) menu->Refresh();
    } else {
        // Each point of another character raises one stat in statPointers, chosen by
        // gRandom.Rand(5).
        for (int32_t i = 0; i < pointsToLevelUp; ++i) ++*statPointers[static_cast<size_t>(gRandom.Rand(5))];
    }
    // Both branches end with every ability refilled.
    RegenerateAbilities();
}

// Linear search by id; entries with a null ability are skipped.
TAbilityEntry* CDVCharacter::FindAbility(const std::string& abilityID) {
    for (TAbilityEntry& entry : abilities)
        if (entry.ability && entry.ability->id == abilityID) return &entry;
    return nullptr;
}

TAbilityEntry* CDVCharacter::GetAbility(int32_t index) {
    // An index outside the list gives null instead of throwing.
    if (index < 0 || index >= GetAbilitiesCount()) return nullptr;
    return &abilities[static_cast<size_t>(index)];
}

bool CDVCharacter::HasAbility(const std::string& abilityID) const {
    // The const_cast only reuses the non-const search; nothing is changed.
    return const_cast<CDVCharacter*>(this)->FindAbility(abilityID) != nullptr;
}

bool CDVCharacter::HasRecipe(const std::string& abilityID) const {
    const TAbilityEntry* entry = const_cast<CDVCharacter*>(this)->FindAbility(abilityID);
    return entry && entry->recipeKnown;
}

void CDVCharacter::RegenerateAbilities() {
    // Remaining uses return to the total. A single-shot entry has total 0, so its extra use is
    // gone after a refill.
    for (TAbilityEntry& entry : abilities) entry.remaining = entry.total;
}

void CDVCharacter::ConsumeAbility(const std::string& abilityID) {
    // These two ids are never counted, whether they are held or not.
    if (abilityID == "MISC_POTION" || abilityID == "MISC_ESCAPE_ALL") return;
    TAbilityEntry* entry = FindAbility(abilityID);
    if (!entry) {
        // Windows-1250 text.
        const std::string line =
            "Sna\x9e\xed\x9a sa skonzumova\x9d abilitu " + abilityID + ", ktor\xfa postava " + id + " nevlastn\xed.";
        if (gLog) gLog->LogError("%s", line.c_str());
        return;
    }
    // Only charge abilities count down, and never below 0; other types keep their remaining uses.
    if (entry->ability->type == CFightAbility::kCharges && entry->remaining > 0) --entry->remaining;
}

// The ability must be known to the current fight object. Without a fight nothing is added and the
// error is logged.
void CDVCharacter::AddAbilityEntry(const std::string& abilityID, int32_t total, int32_t uses, bool recipe) {
    IGameFight* fight = gGame ? gGame->GetFight() : nullptr;
    CFightAbility* ability = fight ? fight->FindAbility(abilityID) : nullptr;
    if (!ability) {
        LogError("Skusas pridat postave %s neznamu abilitu s idckom %s\n", name, abilityID);
        return;
    }
    // An existing entry is merged only for charge abilities: totals and uses add, and a known
    // recipe stays known. For any other type the second add is refused.
    if (TAbilityEntry* entry = FindAbility(abilityID)) {
        if (ability->type != CFightAbility::kCharges) {
            LogError("Nekuzelnu abilitu %s mozno pridat iba raz (postava je %s).\n", abilityID, name);
            return;
        }
        entry->total += total;
        entry->remaining += uses;
        if (recipe) entry->recipeKnown = true;
        return;
    }
    abilities.push_back({ability, total, uses, recipe});
}

void CDVCharacter::AddAbility(const std::string& abilityID) {
    AddAbilityEntry(abilityID, 1, 1, false);
    IGameFight* fight = gGame ? gGame->GetFight() : nullptr;
    // Only a fighting comrade refreshes the fight menu here, while AddSingleShotAbility refreshes
    // it for any fighting character.
    if (fighting && fight && fight->IsComrade(this)) fight->RefreshMenu();
}

void CDVCharacter::AddSingleShotAbility(const std::string& abilityID) {
    AddAbilityEntry(abilityID, 0, 1, false);
    IGameFight* fight = gGame ? gGame->GetFight() : nullptr;
    if (fighting && fight) fight->RefreshMenu();
}

void CDVCharacter::AddRecipe(const std::string& abilityID, bool openBook) {
    // A known recipe returns early, so the book is not reopened. For a held non-charge ability the
    // merge is refused and the recipe stays unknown.
    if (HasRecipe(abilityID)) return;
    AddAbilityEntry(abilityID, 0, 0, true);
    if (openBook && gGame) gGame->LoadSpellBook();
}

// --- conviction -------------------------------------------------------------------------------

void CDVCharacter::SetPresvedcenie(int32_t value) {
    // The value is clamped to -1000..1000 first. Crossing zero loads the matching hero tint: 50 to
    // -20 loads the evil one, -20 to 0 loads none, and 0 to 30 loads the good one.
    value = std::clamp(value, -1000, 1000);
    if (value == presvedcenie) return;
    if (value < 0 && presvedcenie >= 0)
        LoadHeroTint("vila_zla.dds");
    else if (value > 0 && presvedcenie <= 0)
        LoadHeroTint("vila_dobra.dds");
    presvedcenie = value;
    // The text and the hero texture follow every real change; an equal value returned above.
    presvedcenieText = Text(ConvictionTextId(value));
    UpdateHeroTexture(true);
}

// --- hit points in a fight ------------------------------------------------------------------

void CDVCharacter::ReactToHPChange(int32_t pribudlo, CDVCharacter*) {
    // Outside a fight nothing happens. HP must already hold the new value, because stats[3] is
    // read.
    if (!gGame || gGame->state != kGameFight) return;
    // HP below 1 plays the dying animation and, for non-heroes, calls the AI's OnDeath. A hit on a
    // living character that has not surrendered, with a bone root and no realBoneRoot, plays the
    // blocking animation instead.
    if (stats[3] < 1) {
        SetAnimationOfType(ANIM_FIGHT_DYING, false, 0.2f, 0.0f);
        if (!IsHero() && aiProgram) GetVirtualMachine()->InvokeByName(aiProgram.get(), "OnDeath", ombric::CArgsImpl0());
    } else if (pribudlo < 0 && surrendered == 0 && boneRoot && !realBoneRoot) {
        SetAnimationOfType(ANIM_FIGHT_BLOCKING, false, 0.2f, 0.0f);
    }
    // A gain shows with a plus, as +5, and a loss with its own minus, as -3, in another colour.
    // Zero shows as a miss, in Polish when the language is 7.
    if (pribudlo != 0) {
        std::string text = pribudlo >= 1 ? "+" : "";
        text += std::to_string(pribudlo);
        ShowTextAboveHead(text, pribudlo > 0 ? 0xFF80FF50u : 0xFFFF0A40u);
    } else {
        const bool polish = gMenuBase && gMenuBase->GetLanguage() == 7;
        ShowTextAboveHead(polish ? "pud\xb3o" : "missed", 0xFFFFFFFFu);
    }
}

// --- the script class -----------------------------------------------------------------------

void RegisterCharacterStatMethods(ombric::CClassExportBuilder<CDVCharacter>& b) {
    using C = CDVCharacter;
    // Each AddParamDoc and AddReturnDoc follows the method it documents, and SetGroup starts the
    // group that the following methods join.
    b.SetGroup("Vlastnosti postavy");  // the character's properties
    b.AddMethod(&C::GetName, "GetName", "The character's display name.");
    b.AddMethod(&C::GetId, "GetId", "The character's id.");
    b.AddMethod(&C::LevelUp, "LevelUp",
                "Next level: the hero gets the level-up menu, other characters spend the points at random.");
    b.AddParamDoc("pointsToLevelUp", "Points to spend on the base stats.");
    b.AddMethod(&C::SetHP, "SetHP", "Hit points: the smaller of the value and the maximum.");
    b.AddParamDoc("hp", "Hit points.");
    b.AddMethod(&C::GetHP, "GetHP", "Hit points, 0 when negative.");
    b.AddMethod(&C::SetMaxHP, "SetMaxHP", "Sets the maximum hit points.");
    b.AddParamDoc("hp", "Maximum hit points.");
    b.AddMethod(&C::GetMaxHP, "GetMaxHP", "Maximum hit points.");
    b.AddMethod(&C::SetExperience, "SetExperience", "Sets the experience.");
    b.AddParamDoc("experience", "Experience points.");
    b.AddMethod(&C::GetExperience, "GetExperience", "Experience points.");
    b.AddMethod(&C::AddXp, "AddXp", "Adds experience and shows it above the head.");
    b.AddParamDoc("points", "Experience points.");
    b.AddMethod(&C::SetNextLevelExperience, "SetNextLevelExperience", "Experience needed for the next level.");
    b.AddParamDoc("experience", "Experience points.");
    b.AddMethod(&C::GetNextLevelExperience, "GetNextLevelExperience", "Experience needed for the next level.");
    b.AddMethod(&C::SetStrength, "SetStrength", "Strength.");
    b.AddParamDoc("value", "Strength.");
    b.AddMethod(&C::GetStrength, "GetStrength", "Strength, at least 1.");
    b.AddMethod(&C::SetAgility, "SetAgility", "Agility.");
    b.AddParamDoc("value", "Agility.");
    b.AddMethod(&C::GetAgility, "GetAgility", "Agility, at least 1.");
    b.AddMethod(&C::SetEndurance, "SetEndurance", "Endurance; the game script hears of a change.");
    b.AddParamDoc("value", "Endurance.");
    b.AddMethod(&C::GetEndurance, "GetEndurance", "Endurance, at least 1.");
    b.AddMethod(&C::SetIntelligence, "SetIntelligence", "Intelligence.");
    b.AddParamDoc("value", "Intelligence.");
    b.AddMethod(&C::GetIntelligence, "GetIntelligence", "Intelligence, at least 1.");
    b.AddMethod(&C::SetPerception, "SetPerception", "Perception.");
    b.AddParamDoc("value", "Perception.");
    b.AddMethod(&C::GetPerception, "GetPerception", "Perception, at least 1.");
    b.AddMethod(&C::GetWeaponSkill, "GetWeaponSkill", "Skill with a weapon kind, at least 0.");
    b.AddParamDoc("wpnTypeIndex", "Weapon kind 0..5 (dagger, short sword, long sword, axe, hammer, club).");
    b.AddMethod(&C::GetMagicalSkill, "GetMagicalSkill", "Skill of a magic kind, at least 0.");
    b.AddParamDoc("magicTypeIndex", "Magic kind 0..2 (damage, heal, support).");
    b.AddMethod(&C::SetWeaponSkill, "SetWeaponSkill", "Sets a weapon skill.");
    b.AddParamDoc("wpnTypeIndex", "Weapon kind 0..5.");
    b.AddParamDoc("value", "The skill.");
    b.AddMethod(&C::SetMagicalSkill, "SetMagicalSkill", "Sets a magic skill.");
    b.AddParamDoc("magicTypeIndex", "Magic kind 0..2.");
    b.AddParamDoc("value", "The skill.");
    b.AddMethod(&C::GetStatMin, "GetStatMin", "A value of the template's weakest stat block.");
    b.AddParamDoc("index", "0..15: stats, weapon skills, magic skills, level.");
    b.AddMethod(&C::GetStatMax, "GetStatMax", "A value of the template's strongest stat block.");
    b.AddParamDoc("index", "0..15: stats, weapon skills, magic skills, level.");

    b.SetGroup("Perky");  // perks
    b.AddMethod(&C::AddPerkValue, "AddPerkValue",
                "Adds to a perk's value; a missing perk is created, a perk that reaches zero is removed.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddParamDoc("value", "Value to add.");
    b.AddMethod(&C::GetPerkValue, "GetPerkValue", "The perk's value, limited by its registered maximum.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddReturnDoc("0 means inactive.");
    b.AddMethod(&C::HasPerk, "HasPerk", "State of the perk.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddReturnDoc("0 not held, 1 held with a value above 0, -1 otherwise.");
    b.AddMethod(&C::AddTempPerkValue, "AddTempPerkValue",
                "Adds a temporary perk under an index; indexes of 1000 and more are removed after every fight.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddParamDoc("value", "Value to add.");
    b.AddParamDoc("index", "Index of the temporary perk.");
    b.AddMethod(&C::AddFightTempPerkValue, "AddFightTempPerkValue",
                "Adds a temporary perk for the rest of the fight under a generated index.");
    b.AddParamDoc("perkID", "Id of the perk.");
    b.AddParamDoc("value", "Value to add.");
    b.AddReturnDoc("The generated index.");
    b.AddMethod(&C::RemoveTempPerks1, "RemoveTempPerks1",
                "Removes the temporary perks with an index in the range (both -1: all); their number.");
    b.AddMethod(&C::RemoveTempPerks2, "RemoveTempPerks2",
                "Removes the temporary perks of one id with an index in the range (both -1: all); their number.");
    b.AddParamDoc("perkID", "Id of the perk.");

    b.SetGroup("Presvedčenie postavy");  // the character's conviction
    b.AddMethod(&C::AddBadPoints, "AddBadPoints", "Conviction falls by the points.");
    b.AddParamDoc("bp", "Points.");
    b.AddMethod(&C::AddGoodPoints, "AddGoodPoints", "Conviction rises by the points.");
    b.AddParamDoc("bp", "Points.");
    b.AddMethod(&C::GetPresvedcenie, "GetPresvedcenie", "Conviction: 0 neutral, 1000 best, -1000 worst.");
    b.AddMethod(&C::GetPresvedcenieText, "GetPresvedcenieText", "The text of the current conviction level.");

    b.SetGroup("Ability - pridavanie/uberanie");  // abilities: adding and removing
    b.AddMethod(&C::AddAbility, "AddAbility", "Adds the ability with a count of 1 and one use, without its recipe.");
    b.AddParamDoc("abilityId", "Id of the ability.");
    b.AddMethod(&C::AddSingleShotAbility, "AddSingleShotAbility",
                "One more use of an ability (created without recipe when absent).");
    b.AddParamDoc("abilityId", "Id of the ability.");
    b.AddMethod(&C::AddRecipe, "AddRecipe", "The recipe of an ability.");
    b.AddParamDoc("abilityId", "Id of the ability.");
    b.AddParamDoc("openBook", "Show the ability in the spell book.");
    b.AddMethod(&C::RegenerateAbilities, "RegenerateAbilities", "Refills the abilities to their maximum.");
    b.AddMethod(&C::HasAbility, "HasAbility", "Does the character have the ability.");
    b.AddParamDoc("abilityId", "Id of the ability.");
    b.AddMethod(&C::HasRecipe, "HasRecipe", "Does the character know the ability's recipe.");
    b.AddParamDoc("abilityId", "Id of the ability.");

    b.SetGroup("Bojové");  // fighting
    b.AddMethod(&C::SetAbilityId, "SetAbilityId",
                "The ability or action chosen for the fight (attack, spell, potion).");
    b.AddParamDoc("abilityId", "Id of the ability; empty: none.");
    b.AddMethod(&C::ReactToHPChange, "ReactToHPChange",
                "Reacts in a fight to a change of hit points already made: block or death animation and the "
                "change shown above the head.");
    b.AddParamDoc("pribudlo", "The change of hit points.");
    b.AddParamDoc("attacker", "Not used.");
    b.AddMethod(&C::GetFightCondition, "GetFightCondition", "The character's state in the fight.");
    b.AddReturnDoc("-1 surrendered, 0 lying dead, 1 fighting.");

    b.SetGroup("Nezatriedené");  // miscellaneous
    b.AddMethod(&C::IsInMap, "IsInMap", "Is the character on the world map.");
}
