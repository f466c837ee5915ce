#pragma once

#include <memory>

class CWindow;

// The screens that list saved games, as the title screen and the in-game menu
// hold them: the load screen, the save screen and the screenshot viewer.
enum class ESaveScreen { kLoad, kSave, kScreenshot };

// The load, save or screenshot screen, for the caller to own.
std::unique_ptr<CWindow> MakeSaveScreen(ESaveScreen screen);
