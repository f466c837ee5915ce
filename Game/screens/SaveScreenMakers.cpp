#include "Game/screens/SaveScreenMakers.h"

#include "Game/gui/Window.h"

std::function<CWindow*(ESaveScreen)> gMakeSaveScreen;

CWindow* MakeSaveScreen(ESaveScreen screen) {
    if (gMakeSaveScreen)
        if (CWindow* made = gMakeSaveScreen(screen)) return made;
    return new CWindow(std::string());
}
