#pragma once

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

namespace ombric {
class CProgram;
struct TGlobalVar;
}  // namespace ombric

// The "%script" block of a program: one line per global in declaration order
// ("type name value", an array's elements in braces), an empty block for no
// program. Arrays of arrays are left out. A global whose value cannot be
// written (void) throws CInternalError and nothing more is written.
void WriteScriptBlock(CDVLoadSave& save, const ombric::CProgram* program);

// Restores saved globals into the program by name; names it no longer has are
// skipped and globals the save lacks keep their values. Object references are
// set when save.Resolve() runs (the program must live until then): to the
// restored object when its class fits the global's, else to null, which is
// logged. An array whose saved type, element type, size or element count does
// not fit throws CRuntimeError.
void ReadScriptBlock(CDVLoadSave& save, ombric::CProgram* program, const TSaveVariables& variables);

// What ReadScriptBlock refuses, checked without reading: a saved array that
// does not fit the program's array global of its name (CRuntimeError).
void CheckSavedArray(const ombric::TGlobalVar& global, const TSaveVariable& saved);
void CheckScriptBlock(const ombric::CProgram* program, const TSaveVariables& variables);
