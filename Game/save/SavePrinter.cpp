#include "Game/save/SavePrinter.h"

std::string FormatSaveFloat(float) { return {}; }
std::string FormatSaveDouble(double) { return {}; }
std::string FormatSaveRef(std::uint32_t) { return {}; }
std::string FormatSaveString(const std::string&) { return {}; }
std::string FormatSaveName(const std::string&, const TSaveClassLookup&) { return {}; }
std::string FormatSaveValue(const CVariant&) { return {}; }
void PrintSaveTree(std::string&, const TSaveRoot&, const TSaveClassLookup&) {}
std::string PrintSaveTree(const TSaveRoot&, const TSaveClassLookup&) { return {}; }
