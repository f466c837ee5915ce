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

    std::string id;
    // Preparation time in seconds: the fighter's gauge.
    float time = 0.0f;
    int type = 0;
};
