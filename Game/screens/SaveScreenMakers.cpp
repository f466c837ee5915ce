#include "Game/screens/SaveScreenMakers.h"

#include "Game/gui/Window.h"
#include "Game/screens/LoadSaveMenu.h"

CWindow* MakeSaveScreen(ESaveScreen screen) {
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
