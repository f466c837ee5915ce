#pragma once

#include <functional>
#include <string>

#include "Game/save/RecordTree.h"
#include "libs/ombric/Program.h"

namespace savetest {

// The variables of a "%script" block, parsed inside the smallest save text.
TSaveVariables ParseScriptBlock(const std::string& block);

// Sets a global, or an element of a global array; fails the test for an
// undeclared name.
void SetGlobal(ombric::CProgram* program, const std::string& name, ombric::TSlot value, int index = -1);

// Names an object held by a script value.
using TObjectLabel = std::function<std::string(ombric::CObjectInterface* object)>;

// Every global of the program, one "name=value" line each: numbers, quoted
// texts, "null" or the label of an object, "[a,b]" for an array.
std::string Describe(const ombric::CProgram& program, const TObjectLabel& label);

}  // namespace savetest
