#pragma once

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
    const char* slovak;
};
// The texts these screens name.
const std::vector<TText>& Texts();

// The title's buttons, in their order on the screen.
enum ETitleButton { kNewGame, kLoadGame, kCredits, kExit };

std::vector<menudata::TLayoutFile> Layouts();
std::vector<menudata::TPicture> Pictures();

// The timetable and the lines of the credits.
std::string CreditsImages();
std::string CreditsLines();

// Writes the layouts and pictures to "menu/default", the background
// textures with their material scripts and the credits' files to
// "menu/credits". False, with the reason, when a file could not be written.
bool WriteTitle(const std::filesystem::path& root, std::string& error);

}  // namespace titledata
