#pragma once

// Everything the program installs before its main loop: item, character,
// world, action, fight and conversation parts, the game's screens and saving.
void InstallProgramParts();
