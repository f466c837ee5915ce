/*
 * Builds the load, save or screenshot screen for the given kind and hands ownership to the caller.
 */
#include "Game/screens/SaveScreenMakers.h"

#include "Game/gui/Window.h"
#include "Game/screens/LoadSaveMenu.h"

std::unique_ptr<CWindow> MakeSaveScreen(ESaveScreen screen) {
    switch (screen) {
    case ESaveScreen::kLoad: return std::make_unique<CDVLoadMenu>();
    case ESaveScreen::kSave: return std::make_unique<CDVSaveMenu>();
    case ESaveScreen::kScreenshot: return std::make_unique<CDVScreenshotMenu>();
    }
    // Reached only for a value outside the three enumerators: it returns an empty, unnamed window.
    return std::make_unique<CWindow>(std::string());
}
