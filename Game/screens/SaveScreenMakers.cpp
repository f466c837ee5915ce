#include "Game/screens/SaveScreenMakers.h"

#include "Game/gui/Window.h"
#include "Game/screens/LoadSaveMenu.h"

std::function<CWindow*(ESaveScreen)> gMakeSaveScreen;

CWindow* MakeSaveScreen(ESaveScreen screen) {
    if (gMakeSaveScreen) {
        if (CWindow* made = gMakeSaveScreen(screen)) return made;
        return new CWindow(std::string());
    }
    switch (screen) {
        case ESaveScreen::kLoad:
            return new CDVLoadMenu;
        case ESaveScreen::kSave:
            return new CDVSaveMenu;
        case ESaveScreen::kScreenshot:
            return new CDVScreenshotMenu;
    }
    return new CWindow(std::string());
}
