#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/demodata/MenuLayout.h"

// The demo data's title screen, pause menu, game-over window and credits:
// their layouts and pictures, the title's background and its materials, and
// the credits' files.
namespace titledata {

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// The texts these screens name.
const std::vector<TText>& Texts();

// The title's buttons, in their order on the screen.
enum ETitleButton { kNewGame, kLoadGame, kCredits, kExit };

std::vector<menudata::TLayoutFile> Layouts();
std::vector<menudata::TPicture> Pictures();

// The mouse cursor ("cursor"): an arrow whose tip is in its top left corner,
// white with a black outline, clear round it (ARGB, rows from the top).
constexpr int kCursorSide = 32;
std::vector<uint32_t> CursorTexels();
// The game's name over the title's buttons ("title_logo"): gold letters of
// the font file with a dark shadow, clear round them. False, with the
// reason, when the font file cannot be used.
constexpr int kLogoWidth = 560, kLogoHeight = 150;
bool LogoTexels(const std::string& fontFile, std::vector<uint32_t>& out, std::string& error);

// The timetable and the lines of the credits.
std::string CreditsImages();
std::string CreditsLines();

// Writes the layouts and pictures (the logo's letters from the font file) to
// "menu/default", the background textures with their material scripts and
// the credits' files to "menu/credits". False, with the reason, when a file
// could not be written.
bool WriteTitle(const std::filesystem::path& root, const std::string& fontFile, std::string& error);

}  // namespace titledata
