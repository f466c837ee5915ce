#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Targeting flags of an ability.
enum EAbilityTarget : int32_t {
    kTargetSelf = 0x1,               // the current character, dead or alive
    kTargetComrade = 0x2,            // one comrade
    kTargetEnemy = 0x4,              // one enemy
    kTargetAllComrades = 0x8,        // every valid comrade
    kTargetAllEnemies = 0x10,        // every valid enemy
    kTargetDead = 0x20,              // dead fighters too; a dead target keeps the ability
    kTargetStartOnComrades = 0x100,  // the choice starts on the comrades' side
};

// Fight conditions of a fighter.
enum EFightCondition : int32_t {
    kConditionSurrendered = -1,
    kConditionDead = 0,
    kConditionAlive = 1,
};

// What the targeting rules need to know of a fighter.
struct TTargetFighter {
    bool comrade = false;
    bool self = false;  // the fight's current character
    int32_t condition = kConditionAlive;
};

// Whether an ability with these flags may target the fighter.
bool IsValidTargetFor(int32_t flags, const TTargetFighter& fighter);

// The next (or previous) index of a side of `count` fighters, from `start`,
// whose fighter is valid; the start itself comes last. A start above the side
// is taken as its last index, a negative one (nothing chosen yet) searches the
// whole side. When no fighter of the side is valid, the error is logged and
// the start returned.
int32_t NextValidIndex(int32_t count, int32_t start, const std::function<bool(int32_t)>& valid);
int32_t PrevValidIndex(int32_t count, int32_t start, const std::function<bool(int32_t)>& valid);

class CDVCharacter;
class CFightAbility;

// Whether the target is valid for the ability (the fight's IsValidTarget).
using TValidTargetFor = std::function<bool(const CFightAbility& ability)>;

// Appends the attacker's abilities, in the order of its list, that it can use
// now on the target: weapon abilities whose weapon mask has the bit of the
// equipped weapon (none without a weapon), and spells of the schools 1 to 3.
// A null attacker is logged.
void GetValidFightAbilities(CDVCharacter* attacker, const TValidTargetFor& valid, std::vector<CFightAbility*>& list);
void GetValidSpellAbilities(CDVCharacter* attacker, const TValidTargetFor& valid, std::vector<CFightAbility*>& list);
