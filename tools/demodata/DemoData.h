#pragma once

#include <string>

#include "tools/minidata/MiniData.h"

// Writes the demo data set's texts, fonts, configuration, menus, tables and
// scripts into the folder (made when missing; files already there are
// replaced). The same bytes on every run. False (with the reason) when a file
// could not be written or the font file cannot be used.
bool WriteDemoData(const std::string& folder, std::string& error, const std::string& fontFile = kDefaultFontFile);
