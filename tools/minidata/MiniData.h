#pragma once

#include <string>

// Writes the smallest data folder the game starts on: the text table
// "dv.net" (the launcher's and a few menu texts in Slovak and English), the
// language file "l" naming English, and "config.cfg" indexing the folder
// "Materials" with the engine's first material script. The folder is made when missing; files
// already there are replaced. False (with the reason) when a file could not be
// written.
bool WriteMiniData(const std::string& folder, std::string& error);
