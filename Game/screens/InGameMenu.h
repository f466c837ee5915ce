#pragma once

#include "Game/gui/Window.h"
#include "Game/screens/ScreenSlot.h"

// The pause menu ("in_game_menu.mnu"): after the layout's own children, the
// load screen, the save screen, the screenshot viewer and the quit question
// ("quit.mnu") are its submenus. Back without a submenu resumes the game.
class CDVInGameMenu : public CWindow {
public:
    CDVInGameMenu();

    int Init() override;
    // Loading is refused in a fight, saving too; both lists are refreshed first.
    void LoadSubMenu(int index) override;
    void OnBack() override;
    // A window message to "quit" acts as Back.
    void HandleMessage(CMessage* message) override;
    void Update(int originX, int originY) override;
    // A submenu still open (the game resumed from inside the save list) goes
    // back: it posts "Return", delivered at once, so the menu shows its main page.
    void LeaveSubMenu();

    int LoadIndex() const { return layoutWindows; }
    int SaveIndex() const { return layoutWindows + 1; }
    int ScreenshotIndex() const { return layoutWindows + 2; }
    int QuitIndex() const { return layoutWindows + 3; }
};

// The game-over window ("game_over.mnu"): back to the title screen on a key
// or a click, or by itself after two seconds.
class CDVGameOver : public CWindow {
public:
    CDVGameOver();

    void Update(int originX, int originY) override;
    void OnMouse(UINT message, const POINT& position) override;

    // When it was shown, on the engine timer.
    double shownAt = 0.0;
    static constexpr double kShownFor = 2.0;

private:
    void Leave();
    bool left = false;
};

// Opening the menu forgets the submenu it was left in.
class CInGameMenuScreen : public TWindowScreen<CDVInGameMenu> {
public:
    void ResetSelection() override;
    // It shows none of the hero's items, and has no pages but its main one
    // (ResetSelection goes back to it).
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
};

// The game-over window's clock starts when the game makes it (and again when
// it shows the finished game).
class CGameOverScreen : public TWindowScreen<CDVGameOver> {
public:
    void Init() override;
    // It shows no items, one page and nothing to select: any key or click leaves it.
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}
};
