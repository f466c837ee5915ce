#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "Game/save/RecordTree.h"

// Generated record trees for the round trip, and the comparison of trees.

// The script class that the generated trees use and the lookup that knows it.
ombric::TypePtr TestSaveClass();
TSaveClassLookup TestSaveClasses();

// A tree of every record kind, with names that need quoting, every value kind
// and the edge values of each (NaN, infinities, -0, extreme integers).
TSaveRoot GenerateSaveTree(std::mt19937& random);

// Equal values: same tag and payload; reals bit for bit, NaN by its sign.
bool SameSaveValue(const CVariant& a, const CVariant& b);
// Equal trees; the first difference is described in where.
bool SameSaveTree(const TSaveRoot& a, const TSaveRoot& b, std::string& where);
