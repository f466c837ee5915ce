/*
 * Builds the pause menu and the game-over window and routes keys, clicks and Back through them.
 * CDVInGameMenu adds four submenus after its layout's own children in Init, so the header's index
 * helpers (layoutWindows plus 0 to 3) name them. LoadSubMenu, OnBack and Update each choose the
 * quit question or the save lists by those indices. CDVGameOver leaves once, on a key, a click or
 * after kShownFor seconds counted from shownAt, which CGameOverScreen::Init sets from the engine
 * timer.
 */
#include "Game/screens/InGameMenu.h"

#include "Common/Keywick/Input.h"
#include "Game/core/DVGame.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/SaveScreenMakers.h"
#include "Game/screens/ScreenSlot.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Messages.h"

namespace {

// Key codes are narrowed to a byte for the input layer's just-pressed test.
bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

constexpr const char* kQuitWindow = "quit";

// False while gGame is null.
bool InFight() { return gGame && gGame->state == kGameFight; }

// The left and right keys move the window's focus.
void SideKeysMoveFocus(CWindow& window) {
    const KeyProfile& keys = MenuKeys();
    if (JustPressed(keys.GetLeftKey())) window.FocusPrevious();
    if (JustPressed(keys.GetRightKey())) window.FocusNext();
}

}  // namespace

CDVInGameMenu::CDVInGameMenu() : CWindow("in_game_menu.mnu") {}

int CDVInGameMenu::Init() {
    // The base Init runs first, so the layout's own windows come before the four added here and
    // LoadIndex() through QuitIndex() point at them.
    const int result = CWindow::Init();
    CWindow* load = AddWindow(MakeSaveScreen(ESaveScreen::kLoad));
    CWindow* save = AddWindow(MakeSaveScreen(ESaveScreen::kSave));
    CWindow* screenshots = AddWindow(MakeSaveScreen(ESaveScreen::kScreenshot));
    CWindow* quit = AddWindow(std::make_unique<CWindow>("quit.mnu"));
    for (CWindow* child : {load, save, quit}) child->parentName = name;
    for (CWindow* child : {load, save, screenshots, quit}) child->Init();
    // The question is re-wrapped to a width of 260; a quit layout without statics is left as it
    // is.
    if (!quit->statics.empty()) {
        menu::CText& question = quit->statics.front()->text;
        question.SetText(question.GetWrappedText(260));
    }
    return result;
}

void CDVInGameMenu::LoadSubMenu(int index) {
    // In a fight the save and load lists are neither refreshed nor opened.
    if ((index == SaveIndex() || index == LoadIndex()) && InFight()) return;
    if ((index == SaveIndex() || index == LoadIndex()) && index < int(windows.size()))
        windows[size_t(index)]->Refresh();
    CWindow::LoadSubMenu(index);
}

void CDVInGameMenu::OnBack() {
    // The resume message is only posted, so Return() below still runs after it.
    if (!HasActiveSubMenu()) PostMenuMessage(std::make_unique<CGameMessage>("ResumeGame"));
    // From the quit question Back goes to that window and the pause menu stays on it; from any
    // other submenu, or none, the menu returns.
    if (activeSubMenu == QuitIndex() && HasActiveSubMenu())
        windows[size_t(activeSubMenu)]->OnBack();
    else
        Return();
}

void CDVInGameMenu::HandleMessage(CMessage* message) {
    if (auto* window = dynamic_cast<CWindowMessage*>(message); window && window->windowName == kQuitWindow) OnBack();
    CWindow::HandleMessage(message);
}

void CDVInGameMenu::LeaveSubMenu() {
    if (!HasActiveSubMenu()) return;
    windows[size_t(activeSubMenu)]->OnBack();
    // The posted Return is delivered now rather than on the next dispatch.
    gMessageDispatcher.Dispatch();
}

void CDVInGameMenu::Update(int originX, int originY) {
    // Left and right move focus on the main page or inside the quit question, but not in the save
    // lists.
    if (!HasActiveSubMenu())
        SideKeysMoveFocus(*this);
    else if (activeSubMenu == QuitIndex())
        SideKeysMoveFocus(*windows[size_t(activeSubMenu)]);
    CWindow::Update(originX, originY);
}

CDVGameOver::CDVGameOver() : CWindow("game_over.mnu") {}

void CDVGameOver::Leave() {
    // Stops a second exit request when a key, click or timeout comes again after the first.
    if (left) return;
    left = true;
    RequestExitToMainMenu();
}

void CDVGameOver::Update(int originX, int originY) {
    const KeyProfile& keys = MenuKeys();
    if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey()) ||
        ei.timer.GetElapsed() - shownAt > kShownFor || JustPressed(keys.GetActionKey()))
        Leave();
    // The base update runs only when the window has dynamic objects.
    if (!dynamics.empty()) CWindow::Update(originX, originY);
}

void CDVGameOver::OnMouse(UINT message, const POINT& position) {
    // A left press, a left double-click or a right press leaves without passing the click on.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN) {
        Leave();
        return;
    }
    CWindow::OnMouse(message, position);
}

void CInGameMenuScreen::ResetSelection() { window.LeaveSubMenu(); }

void CGameOverScreen::Init() {
    TWindowScreen<CDVGameOver>::Init();
    // The clock starts after the base Init, so kShownFor counts from here.
    window.shownAt = ei.timer.GetElapsed();
}
