#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/gui/Window.h"
#include "GameTestSupport.h"
#include "GuiFixture.h"

// The demo data's screens as the game opens them: the script host, a bare
// game whose item templates are read from the data's "dv.nei" and the hero
// holding none yet, the texts of "dv.net" (English) and the data's fonts.
class CDemoScreens {
public:
    // The data folder must be indexed by the engine's loader already.
    explicit CDemoScreens(const std::filesystem::path& data, TestApp& app);
    ~CDemoScreens();
    CDemoScreens(const CDemoScreens&) = delete;
    CDemoScreens& operator=(const CDemoScreens&) = delete;

    // The data's fonts in the order the game makes them: "Dialog", "MenuFont", "BojMenuBig".
    static const std::vector<std::string>& FontNames();

    // The program's assembly with the game's parts doubled.
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    std::unique_ptr<CDVCharacter> hero;
    std::vector<std::unique_ptr<menu::CMenuFont>> fonts;

private:
    TestApp& app;
};

// The file names a window and its children found, and the pictures they
// name but did not load ("picture (layout)": buttons' focused and pressed
// looks too) with the layouts not found.
struct TWindowFiles {
    std::vector<std::string> layouts;
    std::vector<std::string> missing;
};
TWindowFiles WindowFiles(const CWindow& window);
