#pragma once

#include <string>
#include <utility>

class IGameCharacter;

// One ability of the fight's table: what a fighter can prepare and use.
class CFightAbility {
public:
    // Kinds of ability: type 1 has charges.
    static constexpr int kCharges = 1;

    CFightAbility() = default;
    CFightAbility(std::string abilityId, float preparation, int abilityType)
        : id(std::move(abilityId)), time(preparation), type(abilityType) {}
    virtual ~CFightAbility() = default;

    // The ability script's "OnAbilityChosen" for the fighter that chose it,
    // when the script defines one.
    virtual void CallOnAbilityChosen(IGameCharacter* character) { (void)character; }
    // The ability script's "Action" when a fighter's gauge has run out, when
    // the script defines one.
    virtual void CallAction(IGameCharacter* attacker, IGameCharacter* target, int value) {
        (void)attacker, (void)target, (void)value;
    }

    std::string id;
    // Preparation time in seconds: the fighter's gauge.
    float time = 0.0f;
    int type = 0;
    // Targeting flags (who may be targeted).
    int flags = 0;
};
