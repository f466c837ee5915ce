#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/core/Services.h"
#include "Game/fight/FightMenuSeam.h"

class CDVCursor;
class CDVMenu;
class CTitleIntro;

// The game's screens (the environment's "screens" and "fightMenus"): the
// screen of each slot, the message console, the battle HUD, the received-items
// methods of the game's script, and the application's title state and mouse
// cursor.
class CScreenParts : public IScreenParts, public IFightMenus {
public:
    CScreenParts();
    ~CScreenParts() override;

    std::unique_ptr<IGameScreen> MakeScreen(EGameScreen screen) override;
    std::unique_ptr<IGameConsole> MakeConsole() override;
    void ShowCursor(bool show) override;
    void MoveCursor(int32_t x, int32_t y) override;
    void RenderCursor() override;
    std::unique_ptr<CCursor> MakeTutorialArrow() override;
    IRuneWindow* RuneWindow() override;
    void BuildTitle(CDVApp& app) override;
    void TitleFrame(CDVApp& app) override;
    void TitleMouse(const TMouseEvent& event) override;
    void TitleWheel(bool up) override;
    void DeleteTitle() override;
    void ShutDown() override;
    void AddGameMethods(TGameMethodBuilder& builder) override;

    std::unique_ptr<IFightMenu> MakeFightMenu(CDVFight& fight) override;

    // The intro before the first title screen: the real-time animation of that
    // id with its music; without one (0) none plays.
    void SetTitleIntro(int32_t animId, const std::string& music);
    // "Exit" is posted at the first title frame (unattended runs).
    void SetExitAtTitle(bool exit) { exitAtTitle = exit; }
    // The title screen while it exists, else null.
    CDVMenu* Title() const { return title.get(); }

private:
    std::unique_ptr<CTitleIntro> intro;
    std::unique_ptr<CDVMenu> title;
    // The application's cursor, made with the first title screen (or the
    // first game frame, when a test starts a game without a title).
    std::unique_ptr<CDVCursor> cursor;
    bool cursorShown = true;
    bool exitAtTitle = false;
    bool exitPosted = false;
};
