#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Game/core/TextTable.h"
#include "Game/gui/FontMaker.h"

inline const std::string kDefaultFontFile = kDejaVuSansFile;

// Writes the smallest data folder the game starts on: the text table
// "dv.net" (the launcher's and a few menu texts in Slovak and English), the
// language file "l" naming English, "config.cfg" indexing the folders
// "Materials" (the engine's first material script and the menu material) and
// "fonts" (the program's fonts in "fonts/default", made from the TrueType
// font file) and "menu" (the loading picture "menu/default/loading.tga" with
// its material script "diffuseNoLit.mtl", and the title screen's layout
// "menu/default/menu.mnu" with one button, "Exit"). The folder is made when missing; files already there are replaced.
// False (with the reason) when a file could not be written or the font file
// cannot be used.
bool WriteMiniData(const std::string& folder, std::string& error, const std::string& fontFile = kDefaultFontFile);
// The same with the fonts of those styles in place of the set's own.
bool WriteMiniData(const std::string& folder, std::string& error, const std::string& fontFile,
                   const std::vector<TFontStyle>& fonts);
// The set's own fonts: "Dialog" (18 texels high), "MenuFont" (30) and "BojMenuBig" (26).
std::vector<TFontStyle> MiniDataFonts();

// The texts of the minimal data set: the launcher's and the title menu's, in
// Slovak and English.
std::vector<TTextEntry> MiniDataTexts();

// A text of the sources (UTF-8) in the game's code page (Windows-1250);
// throws std::invalid_argument when a letter has no code there.
std::string GameText(const std::string& utf8);

// Writes the bytes to the file, replacing it; false (with the reason) when it
// could not be written.
bool WriteDataFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);
