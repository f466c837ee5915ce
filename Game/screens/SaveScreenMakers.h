#pragma once

#include <functional>

class CWindow;

// The screens that list saved games, as the title screen and the in-game menu
// hold them: the load screen, the save screen and the screenshot viewer.
enum class ESaveScreen { kLoad, kSave, kScreenshot };

// Installed by the save screens' file; each call makes a new window (made
// with new; the caller takes it over). Empty, or a null answer: an empty
// window stands in, so the holders' submenu numbers stay the same.
extern std::function<CWindow*(ESaveScreen)> gMakeSaveScreen;

// The installed screen, or the empty stand-in.
CWindow* MakeSaveScreen(ESaveScreen screen);
