/*
 * Turns the ability table into fighting abilities. Load finds the table file through the directory
 * loader and DecodeAbilityTable turns its bytes into records. MakeAbility builds an ability from
 * each record, and LoadScript compiles that ability's script under the fight program. The new map
 * replaces the old table only after every record has gone through. Find and Get look abilities up
 * by id, and Get turns an unknown id into a script error. The log is indented only while the
 * records load.
 */
#include "Game/fight/FightAbilities.h"

#include <utility>

#include "Game/core/GameParts.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "libs/ombric/Errors.h"

namespace {

// Without a menu there is no text table, so the id itself stands as the text.
std::string Text(const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : id; }

// Keeps the log's indentation grown by 2 while the abilities load.
class CLogIndent {
public:
    CLogIndent() {
        if (gLog) gLog->IncIndent(2);
    }
    // Runs when an exception leaves the loading block as well, so a failing decode or script load
    // does not leave the log indented for good.
    ~CLogIndent() {
        if (gLog) gLog->DecIndent(2);
    }
    CLogIndent(const CLogIndent&) = delete;
    CLogIndent& operator=(const CLogIndent&) = delete;
};

}  // namespace

std::unique_ptr<CFightAbility> MakeAbility(const TAbilityRecord& record) {
    auto ability = std::make_unique<CFightAbility>(record.id, record.time, record.type);
    ability->name = Text(record.name);
    ability->description = Text(record.description);
    ability->flags = record.flags;
    ability->runes = record.runes;
    // One record field serves two uses: a weapon reads it as its weapon mask and a spell reads it
    // as its school. Abilities of any other type take it as neither.
    if (record.type == CFightAbility::kWeapon) ability->weaponMask = record.maskOrSchool;
    if (record.type == CFightAbility::kSpell) ability->school = record.maskOrSchool;
    ability->multiplier = record.multiplier;
    ability->scriptFile = record.script;
    return ability;
}

std::vector<TAbilityRecord> DecodeAbilityTable(const std::string& fileName, const char* data, int32_t length) {
    std::vector<TAbilityRecord> records;
    ReadDataTable(fileName, data, length, [&records](CRecordReader& reader) {
        // A count beyond what the bytes can hold fails at the first short record.
        records.push_back(ReadAbilityRecord(reader));
    });
    return records;
}

void CFightAbilities::Load(ombric::CProgram* fightProgram) {
    std::unique_ptr<char[]> data;
    // A length that stays negative marks no data, whether the loader or the file is missing. The
    // decoder then gets a null pointer.
    int32_t length = -1;
    if (ei.dirLoader) {
        const Handle file = ei.dirLoader->FindFile(kFileName);
        if (file.Valid()) length = LoadFileIntoMemory(file, data, false);
    }
    Load(length < 0 ? nullptr : data.get(), length, fightProgram);
}

void CFightAbilities::Load(const char* data, int32_t length, ombric::CProgram* fightProgram) {
    if (gLog) gLog->Log("Loading attacks...:\n");
    // The abilities are built apart and moved in at the end. An exception from decoding or from a
    // script leaves the current table as it was.
    std::map<std::string, std::unique_ptr<CFightAbility>> loaded;
    {
        const CLogIndent indent;
        for (const TAbilityRecord& record : DecodeAbilityTable(kFileName, data, length)) {
            std::unique_ptr<CFightAbility> ability = MakeAbility(record);
            if (gLog) gLog->Log("%s...\n", ability->name.c_str());
            ability->LoadScript(fightProgram);
            // A later record of the same id replaces the earlier one, which goes now.
            loaded[record.id] = std::move(ability);
        }
    }
    abilities = std::move(loaded);
    if (gLog) gLog->Log(" ok\n");
}

CFightAbility* CFightAbilities::Find(const std::string& id) const {
    const auto found = abilities.find(id);
    return found == abilities.end() ? nullptr : found->second.get();
}

CFightAbility& CFightAbilities::Get(const std::string& id) const {
    CFightAbility* ability = Find(id);
    if (!ability) throw ombric::CScriptRuntimeError("There is no fight ability \"" + id + "\".");
    return *ability;
}
