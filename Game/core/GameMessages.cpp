// The game object's messages, its screens and where the mouse goes.
#include <exception>
#include <optional>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/ScrollWindow.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

// The mouse message codes compared in HandleMouse; either one advances a tutorial message that is
// showing.
constexpr int32_t kLeftDown = 513;
constexpr int32_t kRightDown = 516;

void ShowCursor(bool show) { ScreenParts().ShowCursor(show); }

}  // namespace

void CDVGame::HandleMessage(CMessage* message) {
    // The save service gets the first look, and a message it takes goes no further.
    if (SaveService().SaveFromMessage(message)) return;
    if (auto* game = dynamic_cast<CGameMessage*>(message)) {
        const std::string& name = game->name;
        // Among these names "LoadGame" only sets the world state; an unknown name is logged and
        // otherwise ignored.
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
            // The shop takes everything when its screen exists, and the shop closes whether or not
            // it did.
            if (auto* shop = dynamic_cast<IGameShop*>(screens.Get(kScreenShop))) shop->TakeAll();
            CloseShopMenu();
        } else if (gLog)
            gLog->Log("unhandled game message: %s\n", name.c_str());
    } else if (auto* ability = dynamic_cast<CAbilityMessage*>(message)) {
        // The message's abilityId is passed as the text to show.
        if (ability->name == "ShowSpellDesc")
            ShowSpellDescription(ability->abilityId);
        else if (ability->name == "CloseSpellDesc" && spellDescription)
            spellDescription->visible = false;
    }
}

CWindow* CDVGame::GetSpellDescription() const { return spellDescription.get(); }

void CDVGame::ShowSpellDescription(const std::string& text) {
    CExtensibleMenu* window = spellDescription.get();
    if (!window) return;
    window->visible = true;
    // The window goes to a fixed place and keeps only the new static, so a second call replaces
    // the old text.
    window->SetPosition(525, 593);
    window->DeleteStatics();
    CStaticObject* object = window->AddStatic(std::make_unique<CStaticObject>("", 57, 42, 0));
    object->text.fontId = 2;
    object->Init();
    const int width = window->texture.displaySize[0];
    menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(2) : nullptr;
    // The text wraps at the window's display width less 93, so a width of 400 wraps at 307;
    // without font 2 the text is shown unwrapped.
    object->text.SetText(font ? font->WrapText(text, width - 93) : text);
    window->width = width;
    // The height is the text's height plus 35, so text 120 high gives 155.
    window->height = object->text.GetHeight() + 35;
}

// --- openers -------------------------------------------------------------------

void CDVGame::LoadInGameMenu() {
    // While keys are not accepted, the menu does not open at all.
    if (!acceptKeys) return;
    // It opens on its main page, whatever submenu it was left in.
    if (IGameScreen* menu = screens.Prepare(kScreenInGameMenu)) menu->ResetSelection();
    ShowCursor(true);
    screens.Open(kScreenInGameMenu);
    RequestCapture();
    // The hook is called after Open because it picks its function from the screens that are open.
    CallMenuScriptHook(false);
}

void CDVGame::LoadInventory() {
    // In a fight the fight can refuse the inventory, and then nothing opens.
    if (state == kGameFight && fight && !fight->CanOpenInventory()) return;
    IGameScreen* inventory = screens.Prepare(kScreenInventory);
    ShowCursor(true);
    if (inventory) {
        inventory->Refresh();
        // Each opening refreshes the contents and shows page 0.
        inventory->SelectPage(0);
    }
    screens.Open(kScreenInventory);
    RequestCapture();
    // The fight learns of the inventory only after the screen is open.
    if (state == kGameFight && fight) fight->OnInventoryOpened();
    CallMenuScriptHook(false);
}

void CDVGame::LoadCharacterMenu(bool levelUp) {
    IGameScreen* properties = screens.Prepare(kScreenProperties);
    if (levelUp) ShowConsoleText(gApp ? gApp->GetText("MENU_LEVELUP") : "MENU_LEVELUP");
    // LoadSpellBook reads this flag and refuses to open while the properties screen is open in
    // level-up mode.
    propertiesLevelUp = levelUp;
    if (properties) {
        if (auto* character = dynamic_cast<IGameProperties*>(properties)) character->SetLevelUpMode(levelUp);
        if (levelUp) properties->SelectPage(0);
        properties->Refresh();
    }
    RequestCapture();
    ShowCursor(true);
    screens.Open(kScreenProperties);
    CallMenuScriptHook(false);
}

void CDVGame::LoadSpellBook() {
    if (screens.IsOpen(kScreenProperties) && propertiesLevelUp) return;
    IGameScreen* book = screens.Prepare(kScreenSpellBook);
    screens.Open(kScreenSpellBook);
    ShowCursor(true);
    if (book) book->Refresh();
    CallMenuScriptHook(false);
}

void CDVGame::LoadMapToMap() {
    if (screens.IsOpen(kScreenMapToMap)) return;
    screens.Prepare(kScreenMapToMap);
    screens.Open(kScreenMapToMap);
    ShowCursor(true);
    CallMenuScriptHook(false);
}

void CDVGame::LoadConv() {
    screens.Prepare(kScreenConversation);
    // The answers follow the mouse, so the pointer shows as over every screen.
    ShowCursor(true);
    screens.Open(kScreenConversation);
    CallMenuScriptHook(false);
}

void CDVGame::LoadShopMenu(IGameInventory* shopTrader) {
    screens.openedThisFrame = true;
    auto* shop = dynamic_cast<IGameShop*>(screens.Prepare(kScreenShop));
    ShowCursor(true);
    screens.Open(kScreenShop);
    // trader and moneyStack hold what CloseShopMenu later undoes; moneyStack starts empty for each
    // opening.
    trader = THandle<IGameInventory>(shopTrader);
    moneyStack = THandle<IGameItem>();
    if (shop) shop->SetTrader(shopTrader);
    // The trader's money shows as a stack among its goods while the shop is open.
    if (trader && trader->GetMoney() > 0) {
        // The money stack is added only when the trader has money above 0 and a "MONEY" item can
        // be made; moneyStack remembers it so closing can take it out again.
        if (std::unique_ptr<IGameItem> money = CreateItem("MONEY")) {
            money->SetCount(trader->GetMoney());
            moneyStack = THandle<IGameItem>(trader->AddItemObject(std::move(money)));
        }
    }
    if (shop) shop->Refresh();
    RequestCapture();
    // A price multiplier of exactly 0 hides buying and selling and also skips the tutorial hook.
    const bool buyAndSell = trader && trader->GetPriceMultiplier() != 0.0f;
    if (shop) shop->ShowBuyAndSell(buyAndSell);
    if (buyAndSell) CallMenuScriptHook(false);
}

// --- closers -------------------------------------------------------------------

namespace {

// Unless the shop, the inventory or the conversation is open or a fight runs.
void HideCursorAgain(const CDVGame& game) {
    if (!game.IsScreenOpen(kScreenShop) && !game.IsScreenOpen(kScreenInventory) &&
        !game.IsScreenOpen(kScreenConversation) && game.state != kGameFight)
        ShowCursor(false);
}

}  // namespace

void CDVGame::ReturnPlacedRunes() {
    // Runes are returned only while the inventory is open, whereas DropPlacedRunes below acts
    // whenever the inventory screen exists.
    if (!screens.IsOpen(kScreenInventory)) return;
    if (auto* inventory = dynamic_cast<IGameInventoryScreen*>(screens.Get(kScreenInventory)))
        inventory->ReturnPlacedRunes();
}

void CDVGame::DropPlacedRunes() {
    if (auto* inventory = dynamic_cast<IGameInventoryScreen*>(screens.Get(kScreenInventory)))
        inventory->DropPlacedRunes();
}

void CDVGame::ResumeGame() {
    ReturnPlacedRunes();
    // Only the in-game menu, the conversation and the inventory close; other open screens stay
    // open.
    for (EGameScreen screen : {kScreenInGameMenu, kScreenConversation, kScreenInventory}) screens.Close(screen);
    ShowCursor(false);
    GameHost().SetTextureDetail();
    // The texture detail is applied before the settings are saved.
    GameHost().SaveSettings();
    ei.ResetTimer();
}

void CDVGame::CloseInventory() {
    ReturnPlacedRunes();
    screens.Close(kScreenInventory);
    // A shop that is still open is refreshed once the inventory closes.
    if (IGameScreen* shop = screens.Get(kScreenShop); shop && screens.IsOpen(kScreenShop)) shop->Refresh();
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CloseShopMenu() {
    screens.Close(kScreenShop);
    // The shop screen forgets its trader before the handles are dropped below.
    if (auto* shop = dynamic_cast<IGameShop*>(screens.Get(kScreenShop))) shop->SetTrader(nullptr);
    // A trader deleted while the shop was open reads null here.
    if (trader && trader == loot.get()) {
        // A trader that is the loot is released as a whole, the money stack with it; any other
        // trader only loses the stack.
        loot.reset();
    } else if (IGameItem* money = moneyStack.Get(); trader && money) {
        // The display stack goes back out of the trader's inventory, which frees
        // it; a stack bought or deleted meanwhile is not looked at.
        trader->RemoveItemObject(money);
    }
    // Both handles end empty, so the next shop opening starts with none.
    trader = nullptr;
    moneyStack = THandle<IGameItem>();
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::ClosePropertiesMenu() {
    screens.Close(kScreenProperties);
    propertiesLevelUp = false;
    HideCursorAgain(*this);
    if (IGameScreen* properties = screens.Get(kScreenProperties)) {
        if (auto* character = dynamic_cast<IGameProperties*>(properties)) character->SetLevelUpMode(false);
        properties->SelectPage(0);
    }
    // The timer is reset only when no shop stays open behind the properties screen.
    if (!screens.IsOpen(kScreenShop)) ei.ResetTimer();
}

void CDVGame::CloseSpellBook() {
    screens.Close(kScreenSpellBook);
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CloseMapToMap() {
    screens.Close(kScreenMapToMap);
    HideCursorAgain(*this);
    ei.ResetTimer();
}

void CDVGame::CallMenuScriptHook(bool help) {
    // Hooks run only while tutorials are switched on in the settings.
    if (!GameHost().Settings().showTutorial) return;
    static constexpr std::pair<EGameScreen, const char*> kHooks[] = {
        {kScreenInGameMenu, "__LoadIngameMenu"}, {kScreenSpellBook, "__LoadSpellBook"},
        {kScreenConversation, "__LoadConv"},     {kScreenProperties, "__LoadCharacterMenu"},
        {kScreenShop, "__LoadShopMenu"},         {kScreenInventory, "__LoadInventory"},
        {kScreenMapToMap, "__LoadMapToMap"},
    };
    // The first open screen in table order picks the hook, and only that hook is tried: with the
    // shop and the inventory both open, "__LoadShopMenu" runs. If the program lacks that function,
    // nothing runs, not even a later match.
    for (const auto& [screen, hook] : kHooks) {
        if (!screens.IsOpen(screen)) continue;
        ombric::CProgram* program = GetGameProgram();
        if (!program || !program->FindFunction(hook)) return;
        const ombric::CArgsImpl<bool> args(help);
        try {
            GetVirtualMachine()->InvokeByName(program, hook, args);
        } catch (const std::exception& error) {
            // A script error is reported here and never reaches the caller.
            ReportScriptError(hook, error);
        }
        return;
    }
}

// --- the mouse -----------------------------------------------------------------

void CDVGame::HandleMouse(int32_t message, int32_t x, int32_t y) {
    if (messageShown) {
        // While a tutorial message shows, every mouse message is swallowed, and only a left or
        // right press moves to the next one.
        if (message == kLeftDown || message == kRightDown) NextTutorialMessage();
        return;
    }
    if (const std::optional<IGameScreen*> target = screens.MouseTarget()) {
        // A target that is present but null takes the mouse without passing it on, so the fight
        // and the game-over screen do not see it.
        if (*target) (*target)->HandleMouse(message, x, y);
    } else if (state == kGameFight) {
        if (fight) fight->HandleMouse(message, x, y);
    } else if (state == kGameOver) {
        // In game over the mouse goes to the game-over screen only when no other screen takes it.
        if (IGameScreen* over = screens.Get(kScreenGameOver)) over->HandleMouse(message, x, y);
    }
}

void CDVGame::HandleMouseWheel(bool up) {
    // The wheel follows the same order but has no game-over case.
    if (const std::optional<IGameScreen*> target = screens.WheelTarget()) {
        if (*target) (*target)->OnMouseWheel(up);
    } else if (state == kGameFight) {
        if (fight) fight->OnMouseWheel(up);
    }
}
