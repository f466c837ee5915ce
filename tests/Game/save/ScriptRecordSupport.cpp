/*
 * Helpers for script-record tests: ParseScriptBlock parses a lone "%script" block, SetGlobal sets
 * a program global or one element of a global array, and Describe prints every global as one
 * "name=value" line. Describe is given a label function so that each test decides how object
 * references print. Two runs of a program can then be compared as text.
 */
#include "ScriptRecordSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "libs/ombric/Array.h"
#include "libs/ombric/StringObject.h"
#include "libs/ombric/TypeMap.h"

using namespace ombric;

namespace savetest {

namespace {

// Strings are quoted but not escaped, objects print as the caller's label or "null", and floats
// print with %.9g so that two floats which differ in any bit print differently. All other types
// print as integers.
std::string Value(TypePtr type, TSlot value, const TObjectLabel& label) {
    if (type == CTypes::String) {
        std::string text = "\"";
        text += ScriptObjectToString(SlotString(value));
        text += '"';
        return text;
    }
    if (CTypes::IsObjectType(type)) {
        auto* object = SlotPtr<CObjectInterface>(value);
        return object ? label(object) : "null";
    }
    if (CTypes::BasicCode(type) == CType::btFloat) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", SlotFloat(value));
        return text;
    }
    return std::to_string(SlotInt(value));
}

}  // namespace

TSaveVariables ParseScriptBlock(const std::string& block) {
    // The block must be a whole "%script {...}" record; it is wrapped with an empty map and an
    // empty scenario so that the parser accepts it, and only the parsed script variables are
    // returned.
    const auto root = ParseSaveText("%savegame\n{\n" + block + "%map\n{\n%script {\n}\n}\n%scenar {\n}\n}\n");
    return root->script;
}

void SetGlobal(CProgram* program, const std::string& name, TSlot value, int index) {
    TGlobalVar* global = program->FindGlobalVariable(name);
    ASSERT_NE(global, nullptr) << name;
    // A negative index replaces the whole value. Otherwise the global must already hold an array
    // long enough for that index.
    if (index < 0)
        global->value = value;
    else
        SlotPtr<CArrayObject>(global->value)->SlotData()[index] = value;
}

std::string Describe(const CProgram& program, const TObjectLabel& label) {
    std::string out;
    for (const TGlobalVar& global : program.GetGlobals()) {
        out += program.GetStringConstant(global.name) + "=";
        if (!CTypes::IsArray(global.type)) {
            out += Value(global.type, global.value, label) + "\n";
            continue;
        }
        const auto* array = SlotPtr<CArrayObject>(global.value);
        out += "[";
        // A global array that holds no array object prints as "[]".
        for (std::uint32_t k = 0; array && k < array->SlotCount(); ++k) {
            if (k) out += ',';
            out += Value(global.type->GetElementType(), array->SlotData()[k], label);
        }
        out += "]\n";
    }
    return out;
}

}  // namespace savetest
