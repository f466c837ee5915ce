/*
 * Supplies the game's screens and the application's title state. MakeScreen and MakeFightMenu
 * build a fresh object for each request. The title menu and the mouse cursor are owned here.
 * BuildTitle waits for the intro, then rebuilds the title around the shared cursor. TitleFrame,
 * TitleMouse and TitleWheel drive the title, and each does nothing while no title exists.
 * cursorShown remembers the last ShowCursor call, so a cursor created later starts in that state.
 */
#include "Game/screens/ScreenParts.h"

#include "Game/akcie/TitleIntro.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/MouseCursor.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

CScreenParts::CScreenParts() = default;

CScreenParts::~CScreenParts() = default;

std::unique_ptr<IGameScreen> CScreenParts::MakeScreen(EGameScreen screen) {
    switch (screen) {
    case kScreenInventory: return std::make_unique<CMainInventoryScreen>();
    case kScreenShop: return std::make_unique<CShopScreen>();
    case kScreenInGameMenu: return std::make_unique<CInGameMenuScreen>();
    case kScreenSpellBook: return std::make_unique<CSpellBookScreen>();
    case kScreenMapToMap: return std::make_unique<CMapToMapScreen>();
    case kScreenGameOver: return std::make_unique<CGameOverScreen>();
    case kScreenProperties: return std::make_unique<CPropertiesScreen>();
    case kScreenReceivedItems: return std::make_unique<CReceivedItemsScreen>();
    case kScreenConversation: return std::make_unique<CTextMenuScreen>();
    case kGameScreenCount: break;
    }
    // kGameScreenCount, or any value cast from an out-of-range int, ends here as an internal
    // error.
    throw CInternalError("There is no game screen " + std::to_string(int(screen)) + ".");
}

// On the engine's second clock, which runs on behind the menus as the lines
// do, and which a test holding the engine's clocks holds too.
std::unique_ptr<IGameConsole> CScreenParts::MakeConsole() {
    return std::make_unique<CMessageConsole>([] { return ei.timer2.GetElapsed(); });
}

void CScreenParts::ShowCursor(bool show) {
    // The flag is recorded before the null check, so RenderCursor can apply it to a cursor it
    // creates later.
    cursorShown = show;
    if (!cursor) return;
    if (show)
        cursor->Show();
    else
        cursor->Hide();
}

void CScreenParts::MoveCursor(int32_t x, int32_t y) {
    if (cursor) cursor->SetPosition(x, y);
}

void CScreenParts::RenderCursor() {
    // The cursor is created lazily and only once the engine has materials; until then nothing is
    // drawn.
    if (!cursor && ei.mats) {
        cursor = std::make_unique<CDVCursor>("cursor");
        cursor->Init();
        if (!cursorShown) cursor->Hide();
    }
    if (cursor) cursor->Render(0, 0);
}

std::unique_ptr<CCursor> CScreenParts::MakeTutorialArrow() {
    // A separate, non-animated cursor that starts hidden; the caller owns it and chooses when to
    // show it.
    auto arrow = std::make_unique<CDVCursor>("tutorialArrowSimple");
    arrow->SetAnimated(false);
    arrow->Init();
    arrow->Hide();
    return arrow;
}

void CScreenParts::SetTitleIntro(int32_t animId, const std::string& music) {
    // An id of 0 drops any intro that was set earlier.
    intro = animId ? std::make_unique<CTitleIntro>(animId, music) : nullptr;
}

void CScreenParts::BuildTitle(CDVApp& app) {
    // The intro holds the title back while it plays (not without an engine).
    if (intro && !intro->Finished() && app.engine && intro->Frame()) return;
    title.reset();
    if (!cursor) {
        cursor = std::make_unique<CDVCursor>("cursor");
        cursor->Init();
    }
    ShowCursor(true);
    // Every call that gets past the intro builds a new title and discards the previous one.
    title = std::make_unique<CDVMenu>();
    // The title only borrows the cursor, which is why ShutDown releases the title before the
    // cursor.
    title->cursor = cursor.get();
    // The lambda holds app by reference, so app must outlive the title.
    title->profileDirectory = [&app] { return app.profileDirectory ? app.profileDirectory() : std::string(); };
    title->Init();
    // A title without a button leaves the player nothing to do (a run told to
    // leave at the title fails as well).
    if (title->dynamics.empty())
        throw CRuntimeError("The title screen has nothing on it: its layout " + title->mnuFileName +
                            " was not found or does not read, so there is nothing to start a game with. Check the "
                            "data folder and its config.cfg.");
    app.state = kAppTitle;
    cursor->SetPosition(app.mouseX, app.mouseY);
}

void CScreenParts::TitleFrame(CDVApp& app) {
    // exitPosted makes sure "Exit" is posted only once, even though this runs every frame.
    if (exitAtTitle && !exitPosted) {
        gLog->Log("Title screen reached: leaving.\n");
        gMessageDispatcher.Post(std::make_unique<CAppMessage>("Exit", 0, ""));
        exitPosted = true;
    }
    if (!title) return;
    title->Update(app.mouseX, app.mouseY);
    // Ending the scene and presenting happen only while the application is in its title state and
    // a device exists.
    if (app.state != kAppTitle || !ei.pd3dDevice) return;
    ei.pd3dDevice->EndScene();
    ei.pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void CScreenParts::TitleMouse(const TMouseEvent& event) {
    if (!title) return;
    // A click takes the application's message away and goes no further.
    if (IGameHost& host = GameHost(); host.MessageShown()) {
        if (event.message == WM_LBUTTONDOWN || event.message == WM_RBUTTONDOWN) host.CloseMessage();
        // With a message shown, every event except a mouse move stops here, so the title can still
        // track the pointer.
        if (event.message != WM_MOUSEMOVE) return;
    }
    title->OnMouse(UINT(event.message), POINT{event.x, event.y});
}

void CScreenParts::TitleWheel(bool up) {
    if (title) title->OnWheel(up);
}

IRuneWindow* CScreenParts::RuneWindow() {
    // This is null when there is no game or when the inventory slot holds some other screen type.
    auto* inventory = gGame ? dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory)) : nullptr;
    return inventory ? inventory->Window().runes : nullptr;
}

void CScreenParts::DeleteTitle() { title.reset(); }

void CScreenParts::ShutDown() {
    // The title is released first because it holds a raw pointer to the cursor.
    title.reset();
    cursor.reset();
}

void CScreenParts::AddGameMethods(TGameMethodBuilder& builder) { AddReceivedItemsGameMethods(builder); }

std::unique_ptr<IFightMenu> CScreenParts::MakeFightMenu(CDVFight& fight) { return std::make_unique<CFightHud>(fight); }

CDVMenu* GetTitleScreen() {
    TGameEnvironment* environment = CurrentEnvironment();
    // This is null when no environment exists or when its screens object is not a CScreenParts.
    auto* screens = environment ? dynamic_cast<CScreenParts*>(environment->screens) : nullptr;
    return screens ? screens->Title() : nullptr;
}
