#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/FightAbility.h"
#include "Game/fight/AbilityRecord.h"

namespace ombric {
class CProgram;
}

// The ability read from its record: the name and the description as texts of
// the text table, the weapon mask or school by type; no script yet.
std::unique_ptr<CFightAbility> MakeAbility(const TAbilityRecord& record);

// The records of a whole ability table: a count and that many records, with
// nothing after the last. A damaged table throws CRuntimeError naming the file.
std::vector<TAbilityRecord> DecodeAbilityTable(const std::string& fileName, const char* data, int32_t length);

// Every ability of the game by id, read once per game load from "dv.nea" with
// their scripts. Owns the abilities and their programs.
class CFightAbilities {
public:
    static constexpr const char* kFileName = "dv.nea";

    // Reads the file through the directory loader and compiles every
    // ability's script with the fight program as parent; a later record with
    // an id seen before replaces the earlier ability. A missing or damaged
    // file or a script that cannot be loaded throws CRuntimeError, and the
    // table keeps what it held.
    void Load(ombric::CProgram* fightProgram);
    void Load(const char* data, int32_t length, ombric::CProgram* fightProgram);
    void Clear() { abilities.clear(); }

    // Null when there is none of that id.
    CFightAbility* Find(const std::string& id) const;
    // The same for scripts: an unknown id is a script error.
    CFightAbility& Get(const std::string& id) const;
    // The script methods "GetAbilityMultiplikator" and "SetAbilityName".
    float GetMultiplier(const std::string& id) const { return Get(id).multiplier; }
    void SetName(const std::string& id, const std::string& name) { Get(id).name = name; }

    const std::map<std::string, std::unique_ptr<CFightAbility>>& All() const { return abilities; }

private:
    std::map<std::string, std::unique_ptr<CFightAbility>> abilities;
};
