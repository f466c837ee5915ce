/*
 * Holds one owned screen per EGameScreen slot and an open flag per slot. The flags alone decide
 * modality, update blocking, mouse and wheel routing, and what draws over the frame. Screens are
 * made through ScreenParts().MakeScreen.
 */
#include "Game/core/ScreenStack.h"

#include "Game/core/Services.h"

void CScreenStack::MakeScreens() {
    // The conversation slot stays empty here; Prepare makes it when it is first needed.
    for (int32_t i = 0; i < kGameScreenCount; ++i)
        if (i != kScreenConversation) screens[static_cast<size_t>(i)] = ScreenParts().MakeScreen(EGameScreen(i));
}

void CScreenStack::Clear() {
    for (auto& screen : screens) screen.reset();
    open = {};
}

void CScreenStack::Set(EGameScreen screen, std::unique_ptr<IGameScreen> made) { screens[screen] = std::move(made); }

IGameScreen* CScreenStack::Remake(EGameScreen screen) {
    screens[screen] = ScreenParts().MakeScreen(screen);
    // Init runs on every remake, unlike Prepare, which skips a screen whose initialised flag is
    // set.
    if (screens[screen]) screens[screen]->Init();
    return screens[screen].get();
}

IGameScreen* CScreenStack::Prepare(EGameScreen screen) {
    if (!screens[screen]) screens[screen] = ScreenParts().MakeScreen(screen);
    IGameScreen* made = screens[screen].get();
    if (made && !made->initialised) made->Init();
    return made;
}

bool CScreenStack::Modal() const {
    return open[kScreenInventory] || open[kScreenShop] || open[kScreenInGameMenu] || open[kScreenProperties];
}

bool CScreenStack::BlocksUpdate() const { return Modal() || open[kScreenSpellBook] || open[kScreenMapToMap]; }

std::optional<IGameScreen*> CScreenStack::MouseTarget() const {
    // The order sets priority. With shop and inventory open and properties closed, the mouse goes
    // to the inventory. With shop and properties open, the loop picks inventory or menu first,
    // else properties. An open slot with no screen gives a filled optional holding null, not
    // nullopt.
    if (open[kScreenSpellBook]) return Get(kScreenSpellBook);
    if (open[kScreenShop] && !open[kScreenProperties])
        return Get(open[kScreenInventory] ? kScreenInventory : kScreenShop);
    for (EGameScreen screen : {kScreenInventory, kScreenInGameMenu, kScreenProperties, kScreenConversation})
        if (open[screen]) return Get(screen);
    return std::nullopt;
}

std::optional<IGameScreen*> CScreenStack::WheelTarget() const {
    // A filled optional holding null, so the wheel is swallowed rather than passed to the game
    // state.
    if (open[kScreenSpellBook]) return nullptr;
    if (open[kScreenShop] && !open[kScreenProperties]) return Get(kScreenShop);
    for (EGameScreen screen : {kScreenInventory, kScreenInGameMenu, kScreenConversation, kScreenProperties})
        if (open[screen]) return Get(screen);
    return std::nullopt;
}

void CScreenStack::RenderOverFrame() const {
    // Drawn in order, so the later screens lie on top of the shop.
    if (!open[kScreenProperties]) RenderIfOpen(kScreenShop);
    for (EGameScreen screen : {kScreenInventory, kScreenProperties, kScreenInGameMenu}) RenderIfOpen(screen);
}

void CScreenStack::RenderIfOpen(EGameScreen screen) const {
    if (open[screen] && screens[screen]) screens[screen]->Render(0, 0);
}

void CScreenStack::Update(EGameScreen screen) const {
    if (screens[screen]) screens[screen]->Update();
}
