#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Proptree/Variant.h"
#include "ScriptHost.h"
#include "libs/ombric/StringRoot.h"
#include "libs/ombric/VirtualMachine.h"

// What the value conversions need of the running game: its single objects,
// and its locations, zones and characters by id. The game's own answers from
// the running game (gGame); a test may put another in its place (null gives
// the game's own back).
class CScriptWorld {
public:
    virtual ~CScriptWorld() = default;
    virtual ombric::CObjectInterface* GetGame() = 0;
    // Null when no fight runs.
    virtual ombric::CObjectInterface* GetFight() = 0;
    virtual ombric::CObjectInterface* GetMap() = 0;
    // kind is kClassLocation, kClassZone or kClassCharacter; null when there is none of that id.
    virtual ombric::CObjectInterface* FindById(EScriptClass kind, const std::string& id) = 0;
    // The id of an object of that kind.
    virtual std::string GetId(EScriptClass kind, ombric::CObjectInterface* object) = 0;
};
void SetScriptWorld(CScriptWorld* world);
CScriptWorld* GetScriptWorld();

// A stored text's escapes: tab "\t", newline "\n", double quote "\"" and
// backslash "\\"; other bytes below 32 are dropped.
std::string EscapeScriptText(const std::string& text);
// Undoes them; a backslash before any other character is dropped with that
// character, and one at the very end is dropped.
std::string UnescapeScriptText(const std::string& text);

// A stored value (of the script type source) as a script value of the type
// target: numbers from numbers or texts; the game, fight and world map are
// found as the single objects; a string is a new string of the machine (held
// by holder when one is given); locations, zones and characters are found by
// id. False, with the slot unchanged, when it cannot convert.
bool ScriptValueFromVariant(ombric::TypePtr target, ombric::TSlot& slot, ombric::TypePtr source, const CVariant& stored,
                            bool unescape, ombric::CStringRoot* holder = nullptr);
// A script value in its stored form: bool and int as int, float, a string's
// text (escaped when asked), the game, fight and world map as int 0,
// locations, zones and characters by id, other objects as a pointer (which
// does not survive a reload); null for arrays, references and void.
void ScriptValueToVariant(CVariant& stored, ombric::TypePtr type, ombric::TSlot value, bool escape);

// Arguments kept by native code for a later call: values with their types. A
// string is copied onto the machine's heap and held by a root, so collections
// in between keep it; a null string stays null.
class CHeldArgs : public ombric::CArgs {
public:
    CHeldArgs() = default;
    CHeldArgs(int32_t count, const ombric::TSlot* values, const ombric::TypePtr* types);

    void Add(ombric::TSlot value, ombric::TypePtr type);
    void Clear();

    const ombric::TSlot* Values() const override { return values.data(); }
    const ombric::TypePtr* Types() const override { return types.data(); }
    int32_t Count() const override { return static_cast<int32_t>(values.size()); }
    // Writable, for a value filled in later (an object resolved after loading).
    ombric::TSlot* Slot(int32_t index) { return &values.at(static_cast<std::size_t>(index)); }

private:
    std::vector<ombric::TSlot> values;
    std::vector<ombric::TypePtr> types;
    std::vector<ombric::CStringRoot> strings;
};
