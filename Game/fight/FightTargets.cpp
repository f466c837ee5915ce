/*
 * Decides which fighters an ability's targeting flags admit, steps around one side of fighters to
 * the next or previous admissible index, and gathers the attacker's usable weapon and spell
 * abilities. IsValidTargetFor gives the per-fighter rule. The index search and the two ability
 * gatherers take a predicate as a callback and never look at fighters themselves, so a caller can
 * build that predicate from the rule.
 */
#include "Game/fight/FightTargets.h"

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/FightAbility.h"
#include "framework/LogFile.h"

bool IsValidTargetFor(int32_t flags, const TTargetFighter& fighter) {
    // Surrendered fighters (condition -1) never pass this test, even with kTargetDead set.
    const bool aliveOrAllowedDead =
        fighter.condition == kConditionAlive || ((flags & kTargetDead) && fighter.condition == kConditionDead);
    // Enemies need one of the enemy flags, so an ability with only self or comrade flags never
    // reaches them.
    if (!fighter.comrade) return (flags & (kTargetEnemy | kTargetAllEnemies)) && aliveOrAllowedDead;
    if (!(flags & (kTargetComrade | kTargetSelf | kTargetAllComrades))) return false;
    if (fighter.self) {
        // Self targeting ignores the condition, so a dead current character can still target
        // itself.
        if (flags & kTargetSelf) return true;
        return (flags & (kTargetComrade | kTargetAllComrades)) && aliveOrAllowedDead;
    }
    // A self-only ability, or one whose only other flag is all-comrades, rejects every comrade but
    // the current character.
    if ((flags & kTargetSelf) && !(flags & (kTargetComrade | kTargetEnemy))) return false;
    return aliveOrAllowedDead;
}

namespace {

int32_t Cycle(int32_t count, int32_t start, int32_t step, const std::function<bool(int32_t)>& valid) {
    if (count > 0) {
        // From a negative start every index is a candidate once.
        const int32_t from = start < 0 ? (step > 0 ? count - 1 : 0) : (start < count ? start : count - 1);
        for (int32_t k = 1; k <= count; ++k) {
            // Adding count before the second modulo keeps the index in range when stepping back:
            // count 4, from 0, step -1, k 1 gives (-1 % 4 + 4) % 4 = 3. At k == count the
            // candidate is from itself, so the start is tested last.
            const int32_t candidate = ((from + step * k) % count + count) % count;
            if (valid(candidate)) return candidate;
        }
        // With no match, a start above the side comes back as the last index, a negative start
        // comes back unchanged, and so does any start when count is zero or below.
        if (start >= 0) start = from;
    }
    if (gLog) gLog->LogError("neviem najst v boji nasledujuci target\n");
    return start;
}

}  // namespace

int32_t NextValidIndex(int32_t count, int32_t start, const std::function<bool(int32_t)>& valid) {
    return Cycle(count, start, 1, valid);
}

int32_t PrevValidIndex(int32_t count, int32_t start, const std::function<bool(int32_t)>& valid) {
    return Cycle(count, start, -1, valid);
}

void GetValidFightAbilities(CDVCharacter* attacker, const TValidTargetFor& valid, std::vector<CFightAbility*>& list) {
    if (!attacker) {
        if (gLog) gLog->LogError("attacker v GetValidFightAbilities je Null\n");
        return;
    }
    const CDVItem* weapon = attacker->GetWeapon();
    const int32_t kind = weapon ? weapon->GetWeaponType() : -1;
    // A kind outside 0 to 31 would shift past the 32-bit mask, so such weapons, and no weapon at
    // all (-1), add nothing.
    if (kind < 0 || kind > 31) return;
    const uint32_t bit = 1u << kind;
    for (int32_t i = 0; i < attacker->GetAbilitiesCount(); ++i) {
        CFightAbility* ability = attacker->GetAbility(i)->ability;
        if (ability && ability->type == CFightAbility::kWeapon && (static_cast<uint32_t>(ability->weaponMask) & bit) &&
            valid(*ability))
            list.push_back(ability);
    }
}

void GetValidSpellAbilities(CDVCharacter* attacker, const TValidTargetFor& valid, std::vector<CFightAbility*>& list) {
    if (!attacker) {
        if (gLog) gLog->LogError("attacker v GetValidSpellAbilities je Null\n");
        return;
    }
    for (int32_t i = 0; i < attacker->GetAbilitiesCount(); ++i) {
        CFightAbility* ability = attacker->GetAbility(i)->ability;
        // Spells skip the weapon check and depend only on the school range and the predicate.
        if (ability && ability->school >= 1 && ability->school <= 3 && valid(*ability)) list.push_back(ability);
    }
}
