// The game object's messages, its screens and where the mouse goes.
#include <exception>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

constexpr int32_t kLeftDown = 513;
constexpr int32_t kRightDown = 516;

void ShowCursor(bool show) { ScreenParts().ShowCursor(show); }

// The screen's one-time initialisation.
void InitOnce(IGameScreen* screen) {
    if (screen && !screen->initialised) screen->Init();
}

}  // namespace

bool CDVGame::ModalForRender() const {
    return open[kScreenInventory] || open[kScreenShop] || open[kScreenInGameMenu] || open[kScreenProperties];
}

bool CDVGame::ScreenOpenForUpdate() const {
    return ModalForRender() || open[kScreenSpellBook] || open[kScreenMapToMap];
}

void CDVGame::HandleMessage(CMessage* message) {
    if (SaveService().SaveFromMessage(message)) return;
    if (auto* game = dynamic_cast<CGameMessage*>(message)) {
        const std::string& name = game->name;
        if (name == "ResumeGame")
            ResumeGame();
        else if (name == "ExitToMainMenu")
            RequestExitToMainMenu();
        else if (name == "LoadGame")
            state = kGameWorld;
        else if (name == "LoadInGameMenu")
            LoadInGameMenu();
        else if (name == "LoadInventory")
            LoadInventory();
        else if (name == "CloseInventory")
            CloseInventory();
        else if (name == "CloseShopMenu")
            CloseShopMenu();
        else if (name == "ClosePropertiesMenu")
            ClosePropertiesMenu();
        else if (name == "CloseSpellBook")
            CloseSpellBook();
        else if (name == "CloseMapToMap")
            CloseMapToMap();
        else if (name == "TakeAll") {
            if (auto* shop = dynamic_cast<IGameShop*>(screens[kScreenShop].get())) shop->TakeAll();
            CloseShopMenu();
        } else if (gLog)
            gLog->Log("unhandled game message: %s\n", name.c_str());
    }
}

// --- openers -------------------------------------------------------------------

void CDVGame::LoadInGameMenu() {
    if (!acceptKeys) return;
    InitOnce(screens[kScreenInGameMenu].get());
    ShowCursor(true);
    open[kScreenInGameMenu] = true;
    RequestCapture();
    CallMenuScriptHook(false);
}

void CDVGame::LoadInventory() {
    if (state == kGameFight && fight && !fight->CanOpenInventory()) return;
    IGameScreen* inventory = screens[kScreenInventory].get();
    InitOnce(inventory);
    ShowCursor(true);
    if (inventory) {
        inventory->Refresh();
        inventory->SelectPage(0);
    }
    open[kScreenInventory] = true;
    RequestCapture();
    if (state == kGameFight && fight) fight->OnInventoryOpened();
    CallMenuScriptHook(false);
}

void CDVGame::LoadCharacterMenu(bool levelUp) {
    IGameScreen* properties = screens[kScreenProperties].get();
    InitOnce(properties);
    if (levelUp) ShowConsoleText(gApp ? gApp->GetText("MENU_LEVELUP") : "MENU_LEVELUP");
    if (properties) {
        if (auto* character = dynamic_cast<IGameProperties*>(properties)) character->SetLevelUpMode(levelUp);
        if (levelUp) properties->SelectPage(0);
        properties->Refresh();
    }
    RequestCapture();
    ShowCursor(true);
    open[kScreenProperties] = true;
    CallMenuScriptHook(false);
}

void CDVGame::LoadSpellBook() {
    IGameScreen* book = screens[kScreenSpellBook].get();
    InitOnce(book);
    open[kScreenSpellBook] = true;
    ShowCursor(true);
    if (book) book->Refresh();
    CallMenuScriptHook(false);
}

void CDVGame::LoadMapToMap() {
    if (open[kScreenMapToMap]) return;
    InitOnce(screens[kScreenMapToMap].get());
    open[kScreenMapToMap] = true;
    ShowCursor(true);
    CallMenuScriptHook(false);
}

void CDVGame::LoadConv() {
    if (!screens[kScreenConversation]) screens[kScreenConversation] = ScreenParts().MakeScreen(kScreenConversation);
    InitOnce(screens[kScreenConversation].get());
    open[kScreenConversation] = true;
    CallMenuScriptHook(false);
}

void CDVGame::LoadShopMenu(IGameInventory* shopTrader) {
    screenOpenedThisFrame = true;
    auto* shop = dynamic_cast<IGameShop*>(screens[kScreenShop].get());
    InitOnce(shop);
    ShowCursor(true);
    open[kScreenShop] = true;
    trader = shopTrader;
    moneyStack = CGameItemHandle();
    if (shop) shop->SetTrader(trader);
    // The trader's money shows as a stack among its goods while the shop is open.
    if (trader && trader->GetMoney() > 0) {
        if (std::unique_ptr<IGameItem> money = CreateItem("MONEY")) {
            money->SetCount(trader->GetMoney());
            moneyStack = CGameItemHandle(trader->AddItemObject(std::move(money)));
        }
    }
    if (shop) shop->Refresh();
    RequestCapture();
    const bool buyAndSell = trader && trader->GetPriceMultiplier() != 0.0f;
    if (shop) shop->ShowBuyAndSell(buyAndSell);
    if (buyAndSell) CallMenuScriptHook(false);
}

// --- closers -------------------------------------------------------------------

namespace {

// Unless the shop, the inventory or the conversation is open or a fight runs.
void HideCursorAgain(const CDVGame& game) {
    if (!game.open[kScreenShop] && !game.open[kScreenInventory] && !game.open[kScreenConversation] &&
        game.state != kGameFight)
        ShowCursor(false);
}

}  // namespace

void CDVGame::ResumeGame() {
    open[kScreenInGameMenu] = false;
    open[kScreenConversation] = false;
    open[kScreenInventory] = false;
    ShowCursor(false);
    GameHost().SetTextureDetail();
    GameHost().SaveSettings();
    ei.ResetTimer();
}

void CDVGame::CloseInventory() {
    open[kScreenInventory] = false;
    if (open[kScreenShop] && screens[kScreenShop]) screens[kScreenShop]->Refresh();
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CloseShopMenu() {
    open[kScreenShop] = false;
    if (auto* shop = dynamic_cast<IGameShop*>(screens[kScreenShop].get())) shop->SetTrader(nullptr);
    if (trader && loot.get() == trader) {
        loot.reset();
    } else if (IGameItem* money = moneyStack.Get(); trader && money) {
        // The display stack goes back out of the trader's inventory, which frees
        // it; a stack bought or deleted meanwhile is not looked at.
        trader->RemoveItemObject(money);
    }
    trader = nullptr;
    moneyStack = CGameItemHandle();
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::ClosePropertiesMenu() {
    open[kScreenProperties] = false;
    HideCursorAgain(*this);
    if (IGameScreen* properties = screens[kScreenProperties].get()) {
        if (auto* character = dynamic_cast<IGameProperties*>(properties)) character->SetLevelUpMode(false);
        properties->SelectPage(0);
    }
    if (!open[kScreenShop]) ei.ResetTimer();
}

void CDVGame::CloseSpellBook() {
    open[kScreenSpellBook] = false;
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CloseMapToMap() {
    open[kScreenMapToMap] = false;
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CallMenuScriptHook(bool help) {
    if (!GameHost().Settings().showTutorial) return;
    static constexpr std::pair<EGameScreen, const char*> kHooks[] = {
        {kScreenInGameMenu, "__LoadIngameMenu"},     {kScreenSpellBook, "__LoadSpellBook"},
        {kScreenConversation, "__LoadConv"},         {kScreenProperties, "__LoadCharacterMenu"},
        {kScreenShop, "__LoadShopMenu"},             {kScreenInventory, "__LoadInventory"},
        {kScreenMapToMap, "__LoadMapToMap"},
    };
    for (const auto& [screen, hook] : kHooks) {
        if (!open[screen]) continue;
        ombric::CProgram* program = GetGameProgram();
        if (!program || !program->FindFunction(hook)) return;
        const ombric::CArgsImpl<bool> args(help);
        try {
            GetVirtualMachine()->InvokeByName(program, hook, args);
        } catch (const std::exception& error) {
            ReportScriptError(hook, error);
        }
        return;
    }
}

// --- the mouse -----------------------------------------------------------------

void CDVGame::HandleMouse(int32_t message, int32_t x, int32_t y) {
    if (messageShown) {
        if (message == kLeftDown || message == kRightDown) NextTutorialMessage();
        return;
    }
    IGameScreen* target = nullptr;
    if (open[kScreenSpellBook])
        target = screens[kScreenSpellBook].get();
    else if (open[kScreenShop] && !open[kScreenProperties])
        target = screens[open[kScreenInventory] ? kScreenInventory : kScreenShop].get();
    else if (open[kScreenInventory])
        target = screens[kScreenInventory].get();
    else if (open[kScreenInGameMenu])
        target = screens[kScreenInGameMenu].get();
    else if (open[kScreenProperties])
        target = screens[kScreenProperties].get();
    else if (open[kScreenConversation])
        target = screens[kScreenConversation].get();
    else if (state == kGameFight) {
        if (fight) fight->HandleMouse(message, x, y);
        return;
    } else if (state == kGameOver)
        target = screens[kScreenGameOver].get();
    if (target) target->HandleMouse(message, x, y);
}

void CDVGame::HandleMouseWheel(bool up) {
    if (open[kScreenSpellBook]) return;
    IGameScreen* target = nullptr;
    if (open[kScreenShop] && !open[kScreenProperties])
        target = screens[kScreenShop].get();
    else if (open[kScreenInventory])
        target = screens[kScreenInventory].get();
    else if (open[kScreenInGameMenu])
        target = screens[kScreenInGameMenu].get();
    else if (open[kScreenConversation])
        target = screens[kScreenConversation].get();
    else if (open[kScreenProperties])
        target = screens[kScreenProperties].get();
    else if (state == kGameFight) {
        if (fight) fight->OnMouseWheel(up);
        return;
    }
    if (target) target->OnMouseWheel(up);
}
