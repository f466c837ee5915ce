/*
 * Writes the globals of a script program into a "%script" block and restores them from parsed save
 * variables. Numbers are written straight from their slots; other values go through a variant
 * whose object addresses become save identities. Arrays of plain elements become braced lists, or
 * a nested block for strings. Reading goes through CScriptReader, which matches saved variables to
 * globals by name, converts values into their slots and leaves object references to callbacks the
 * save runs when it resolves identities. CheckSavedArray holds the array rules that both
 * CheckScriptBlock and the reader apply, so a load can be refused before any slot changes.
 */
#include "Game/save/ScriptRecords.h"

#include <algorithm>
#include <string>

#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/ScriptValues.h"
#include "Game/save/ConvQuestRecords.h"
#include "Game/save/GameRecord.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Program.h"

using namespace ombric;

namespace {

// Basic and class types are the ones a single value can be written for.
bool IsPlain(TypePtr type) { return CTypes::IsBasic(type) || CTypes::IsClass(type); }

// Only one level of array is written: WriteGlobal skips an array of arrays, or any other type,
// without a line.
bool IsWritten(TypePtr type) { return IsPlain(type) || (CTypes::IsArray(type) && IsPlain(type->GetElementType())); }

// A value as it is written: objects that are not kept by id become identities
// of this save (their addresses are never followed). Null when it converts to
// nothing.
CVariant Written(CDVLoadSave& save, TypePtr type, TSlot value) {
    CVariant stored;
    ScriptValueToVariant(stored, type, value, false);
    // The pointer becomes a reference to the identity the save gives that address, so restoring
    // works through ids.
    if (stored.vt == CVariant::vtPointer) stored = SaveRef(save.IdOf(stored.ptrVal));
    return stored;
}

// The test relies on the kinds from vtBool to vtPointer lying next to each other in the
// enumeration; the callers refuse a kind outside that span, as of a value that converted to
// nothing.
bool HasForm(const CVariant& value) { return value.vt >= CVariant::vtBool && value.vt <= CVariant::vtPointer; }

// Integers (and truth values) and reals are written straight from the slot,
// as their saved form would write them.
bool IsNumber(TypePtr type) {
    const std::int32_t code = CTypes::BasicCode(type);
    return code == CType::btBool || code == CType::btInt || code == CType::btFloat;
}

void PutNumber(CDVLoadSave& save, TypePtr type, TSlot value) {
    // Truth values go through PutInt, so they are written as integers.
    if (CTypes::BasicCode(type) == CType::btFloat)
        save.PutFloat(SlotFloat(value));
    else
        save.PutInt(SlotInt(value));
}

// A global's line is begun only after its value or all of its elements have converted, so a
// failing check throws before any text of that global is written.
void WriteGlobal(CDVLoadSave& save, const CProgram& program, const TGlobalVar& global) {
    if (!IsWritten(global.type)) return;
    const std::string& typeName = global.type->GetName();
    auto head = [&] {
        save.BeginLine();
        save.PutText(typeName);
        save.PutText(" ");
        save.PutName(program.StringConstantText(global.name));
    };
    // Number scalars are taken from the slot with no conversion that could fail.
    if (IsNumber(global.type)) {
        head();
        save.PutText(" ");
        PutNumber(save, global.type, global.value);
        save.EndLine();
        return;
    }
    if (!CTypes::IsArray(global.type)) {
        const CVariant value = Written(save, global.type, global.value);
        // The messages are made only for a failure.
        if (!HasForm(value))
            DV_TCHECK_E(CInternalError, HasForm(value), GameText("Save nevie uložiť skriptovú premennú \""),
                        program.GetStringConstant(global.name), "\"", GameText(" typu "), typeName, ".");
        head();
        save.PutText(" ");
        save.PutValue(value);
        save.EndLine();
        return;
    }
    TypePtr element = global.type->GetElementType();
    auto* array = SlotPtr<CArrayObject>(global.value);
    if (IsNumber(element)) {
        head();
        save.PutText(" {");
        // Because the array and HoldsSlots are tested again in the loop condition, a null array or
        // one without slots writes just the empty braces.
        for (std::uint32_t i = 0; array && array->HoldsSlots() && i < array->SlotCount(); ++i) {
            save.PutText(" ");
            PutNumber(save, element, array->SlotData()[i]);
        }
        save.PutText(" }");
        save.EndLine();
        return;
    }
    // Every element is converted before head(), so a failing element leaves no half-written line.
    std::vector<CVariant> values;
    if (array && array->HoldsSlots()) {
        values.reserve(array->SlotCount());
        for (std::uint32_t i = 0; i < array->SlotCount(); ++i) {
            values.push_back(Written(save, element, array->SlotData()[i]));
            if (!HasForm(values.back()))
                DV_TCHECK_E(CInternalError, HasForm(values.back()), GameText("Save nevie uložiť skriptové pole typu "),
                            typeName, ".");
        }
    }
    head();
    // String elements go on lines of their own inside an opened block; other elements stay on the
    // head line between braces.
    if (element == CTypes::String) {
        save.EndLineOpeningBlock();
        for (const CVariant& value : values) {
            save.BeginLine();
            save.PutValue(value);
            save.EndLine();
        }
        save.CloseBlock();
        return;
    }
    save.PutText(" {");
    for (const CVariant& value : values) {
        save.PutText(" ");
        save.PutValue(value);
    }
    save.PutText(" }");
    save.EndLine();
}

template <class... A>
void Log(const char* format, A... args) {
    // Nothing is logged when there is no log file.
    if (gLog) gLog->Log(format, args...);
}

// The class of the object is the type's or derives from it; any object fits "object".
bool Fits(CObjectInterface* object, TypePtr type) {
    if (type == CTypes::Object) return true;
    TypePtr own = object->GetType();
    if (!own) return false;
    const std::int32_t index = CClassRegistry::FindClass(own->GetName());
    const std::int32_t wanted = CClassRegistry::FindClass(type->GetName());
    return index >= 0 && wanted >= 0 && CClassRegistry::IsSameOrDerived(index, wanted);
}

// An arraySize of -1 marks a scalar, so the copy describes one element of the saved array's type.
TSaveType ElementOf(TSaveType type) {
    type.arraySize = -1;
    return type;
}

// Lives for one ReadScriptBlock call and holds references to the save and the program it writes
// into.
class CScriptReader {
public:
    CScriptReader(CDVLoadSave& save, CProgram& program) : save(save), program(program) {}

    void Variable(const TSaveVariable& saved) {
        TGlobalVar* global = program.FindGlobalVariable(saved.name);
        // A saved name the program no longer has is skipped.
        if (!global) return;
        if (CTypes::IsArray(global->type)) {
            Array(*global, saved);
            return;
        }
        // A scalar global given a saved array or a braced value is logged and keeps its value;
        // unlike an array global, it does not throw.
        if (saved.type.IsArray() || saved.braced) {
            Log("Load: saved variable \"%s\" is no value of type %s; it keeps its value.\n", saved.name.c_str(),
                global->type->Name());
            return;
        }
        Convert(global->type, global->value, saved.type, saved.value, saved.name);
    }

private:
    void Array(TGlobalVar& global, const TSaveVariable& saved) {
        // The check runs before the first slot changes, so a mismatched array throws with the
        // global untouched.
        CheckSavedArray(global, saved);
        const TSaveType element = ElementOf(saved.type);
        auto* array = SlotPtr<CArrayObject>(global.value);
        if (!array || !array->HoldsSlots()) return;
        // Only as many elements as both sides have are converted. Five saved into three slots
        // converts three and drops two; two saved into three slots leaves the third slot as it
        // was.
        const std::size_t count = std::min<std::size_t>(saved.elements.size(), array->SlotCount());
        for (std::size_t i = 0; i < count; ++i)
            Convert(element.ScriptType(), array->SlotData()[i], element, saved.elements[i],
                    saved.name + "[" + std::to_string(i) + "]");
    }

    // The saved value in the slot as the type; an object reference is set
    // when the references are resolved.
    void Convert(TypePtr type, TSlot& slot, const TSaveType& savedType, const CVariant& value,
                 const std::string& name) {
        TypePtr source = savedType.ScriptType();
        if (ScriptValueFromVariant(type, slot, source, value, false)) {
            // The conversion can succeed but leave a class slot null while the saved value is a
            // non-empty string; that means the named object was not found, which is logged.
            if (CTypes::IsClass(type) && !slot && value.vt == CVariant::vtString && value.stringVal && *value.stringVal)
                Log("Load: %s \"%s\" of variable \"%s\" was not found; it is null.\n", type->Name(), value.stringVal,
                    name.c_str());
            return;
        }
        // Otherwise only an object type whose saved type is the same type is handled, as an
        // identity; any other failed conversion leaves the slot as it was.
        const bool object = type == CTypes::Object || CTypes::IsClass(type);
        if (!object || type != source) return;
        const std::uint32_t id = SaveIdOf(value);
        // Id 0 sets the slot to null; no log line is written when the value was a pointer variant.
        if (id == 0) {
            if (value.vt != CVariant::vtPointer)
                Log("Load: variable \"%s\" of type %s holds no reference; it is null.\n", name.c_str(), type->Name());
            slot = 0;
            return;
        }
        // The callback writes through this address later, so the global or array element must stay
        // where it is until the save resolves its references.
        TSlot* where = &slot;
        // On resolution, a missing object or one whose class does not fit leaves the slot null
        // with a log line; otherwise the slot gets the object.
        save.DeferScriptObject(id, [where, type, id, name](CObjectInterface* found) {
            if (!found)
                Log("Load: variable \"%s\" refers to %s, which was not restored; it is null.\n", name.c_str(),
                    FormatSaveRef(id).c_str());
            else if (!Fits(found, type)) {
                Log("Load: variable \"%s\" of type %s refers to a %s; it is null.\n", name.c_str(), type->Name(),
                    found->GetType() ? found->GetType()->Name() : "object of no class");
                found = nullptr;
            }
            *where = PtrSlot(found);
        });
    }

    CDVLoadSave& save;
    CProgram& program;
};

}  // namespace

void WriteScriptBlock(CDVLoadSave& save, const CProgram* program) {
    save.OpenBlock("%script");
    // A null program gives an empty block.
    if (program)
        for (const TGlobalVar& global : program->GetGlobals()) WriteGlobal(save, *program, global);
    save.CloseBlock();
}

void CheckSavedArray(const TGlobalVar& global, const TSaveVariable& saved) {
    const std::string& typeName = global.type->GetName();
    // -1 marks a scalar; any other size must be one an array can have.
    const std::int32_t size = saved.type.arraySize;
    // Example: size 3 with 2 elements passes; size 0, a size above kMaxCount, or size 2 with 3
    // elements throws.
    DV_TCHECK(size == -1 || (size >= 1 && size <= CArrayObject::kMaxCount &&
                             saved.elements.size() <= static_cast<std::size_t>(size)),
              "Saved array \"", saved.name, "\" has the size ", size, " and ", saved.elements.size(),
              " elements; the size must be 1 to ", CArrayObject::kMaxCount, " and hold the elements.");
    DV_TCHECK(saved.type.IsArray(), "Saved variable \"", saved.name, "\" is not compatible with an array of type ",
              typeName, ".");
    const TSaveType element = ElementOf(saved.type);
    // The element type must be the same script type as the global's element type, not merely one
    // convertible to it.
    DV_TCHECK(element.ScriptType() == global.type->GetElementType(), "Array base type ", element.Name(),
              " of saved variable \"", saved.name, "\" is not compatible with ", typeName, ".");
}

void CheckScriptBlock(const CProgram* program, const TSaveVariables& variables) {
    if (!program) return;
    // Only array globals are checked; scalar mismatches are left to the reader, which logs them.
    for (const TSaveVariable& variable : variables)
        if (const TGlobalVar* global = program->FindGlobalVariable(variable.name);
            global && CTypes::IsArray(global->type))
            CheckSavedArray(*global, variable);
}

void ReadScriptBlock(CDVLoadSave& save, CProgram* program, const TSaveVariables& variables) {
    if (!program) return;
    CScriptReader reader(save, *program);
    // Variables are applied in their saved order.
    for (const TSaveVariable& variable : variables) reader.Variable(variable);
}
