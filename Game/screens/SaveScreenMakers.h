#pragma once

class CWindow;

// The screens that list saved games, as the title screen and the in-game menu
// hold them: the load screen, the save screen and the screenshot viewer.
enum class ESaveScreen { kLoad, kSave, kScreenshot };

// The load, save or screenshot screen, made with new (the caller takes it over).
CWindow* MakeSaveScreen(ESaveScreen screen);
