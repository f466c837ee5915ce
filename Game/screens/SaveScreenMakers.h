#pragma once

#include <functional>

class CWindow;

// The screens that list saved games, as the title screen and the in-game menu
// hold them: the load screen, the save screen and the screenshot viewer.
enum class ESaveScreen { kLoad, kSave, kScreenshot };

// Set in place of the real screens (tests); each call makes a new window
// (made with new; the caller takes it over). A null answer: an empty window
// stands in, so the holders' submenu numbers stay the same.
extern std::function<CWindow*(ESaveScreen)> gMakeSaveScreen;

// The load, save or screenshot screen (or what gMakeSaveScreen makes).
CWindow* MakeSaveScreen(ESaveScreen screen);
