#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class IGameCharacter;
namespace ombric {
class CProgram;
}

// One ability of the fight's table: what a fighter can prepare and use, with
// the script that decides what it does. The table owns it.
class CFightAbility {
public:
    // Kinds of ability: weapon attacks, and spells (type 1, with charges).
    static constexpr int32_t kWeapon = 0;
    static constexpr int32_t kSpell = 1;
    static constexpr int32_t kCharges = kSpell;

    CFightAbility() = default;
    CFightAbility(std::string abilityId, float preparation, int32_t abilityType)
        : id(std::move(abilityId)), time(preparation), type(abilityType) {}
    virtual ~CFightAbility();
    CFightAbility(const CFightAbility&) = delete;
    CFightAbility& operator=(const CFightAbility&) = delete;

    // Compiles the script file with the parent (the fight program) in sight;
    // its "GetName" replaces the name. A file that cannot be loaded throws
    // CRuntimeError, a compile error the compiler's error.
    void LoadScript(ombric::CProgram* parent);
    ombric::CProgram* GetProgram() const { return program.get(); }
    bool HasFunction(const char* function) const;

    // The script's functions, each skipped when the script lacks it or holds
    // it back (ReportRepeatedCallError).
    // "Action" (attacker, target, value).
    void CallAction(IGameCharacter* attacker, IGameCharacter* target, int32_t value);
    // "OnAbilityChosen" for the fighter that chose it.
    virtual void CallOnAbilityChosen(IGameCharacter* character);
    // "Description": text added to the description ("" without it).
    std::string CallDescription();
    // "OnCreate", when the spell is made from its runes.
    void CallOnCreate();

    std::string name;
    std::string id;
    std::string description;
    // Preparation time in seconds: the fighter's gauge.
    float time = 0.0f;
    int32_t flags = 0;  // targeting flags
    int32_t type = 0;
    std::string runes;        // a spell's runes in placing order
    int32_t weaponMask = 0;   // weapon abilities: bit (item type - 5) per weapon kind
    int32_t school = 0;       // spells: magic school 1 to 3
    float multiplier = 0.0f;  // damage multiplier
    std::string scriptFile;

private:
    // Shared so that a call keeps it alive while the script runs.
    std::shared_ptr<ombric::CProgram> program;
};
