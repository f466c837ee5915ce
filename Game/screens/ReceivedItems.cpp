/*
 * Shows item pop-ups one at a time, three seconds each, timed by the engine clock. Script
 * functions look up the template id and pass it to the screen slot. The slot looks it up again and
 * queues the icon with its count. A gain also writes a line to the game console.
 */
#include "Game/screens/ReceivedItems.h"

#include <cstdlib>
#include <string>

#include "Game/characters/Item.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/screens/ScreenSlot.h"

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/MenuTexture.h"
#include "Game/screens/ItemButton.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"

CDVReceivedItemsMenu::CDVReceivedItemsMenu() : CWindow(std::string()) {}

void CDVReceivedItemsMenu::AddItem(CTexture* icon, bool gained, int count) {
    queue.push_back({icon, gained, count});
    // The timer restarts at once only when nothing is being timed or the current entry's time has
    // run out. Otherwise the entry waits in the queue.
    if (nextChange == 0.0 || ei.time > nextChange) Start();
}

void CDVReceivedItemsMenu::Start() {
    shownSince = ei.time;
    nextChange = ei.time + kDisplayTime;
}

void CDVReceivedItemsMenu::Render(int originX, int originY) {
    if (nextChange == 0.0) return;
    // Past its end, or the clock went back: the next entry.
    if (ei.time > nextChange || ei.time < shownSince) {
        if (!queue.empty()) {
            queue.pop_front();
            Start();
        }
        // An emptied queue sets the window back to idle, so the next AddItem starts its time at
        // once.
        if (queue.empty()) nextChange = 0.0;
    }
    if (queue.empty()) return;
    const TEntry& entry = queue.front();
    // The offset shifts the whole pop-up. At origin 0, the background is at (918, 668), the icon 5
    // pixels inside it, and the count at (998, 713).
    const int x = originX - offset.x;
    const int y = originY - offset.y;
    DrawSlotTexture(entry.gained ? "green_bg" : "red_bg", x + 944, y + 688);
    if (entry.icon) entry.icon->Render(x + 949, y + 693);
    // A count of 0 draws no number. The functions without a number pass 0.
    if (entry.count == 0) return;
    if (menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(0) : nullptr) {
        font->SetScale(1.0f, 1.0f);
        font->DrawText(1024 - offset.x, 733 - offset.y, 0xFFFFFFFF, std::to_string(entry.count));
    }
}

namespace {

// The item template's icon gained or lost, with |number|; a gain also goes to the console.
void ShowItem(CDVGame* game, const std::string& id, bool gained, int32_t number) {
    const auto found = game->itemTemplates.find(id);
    auto* item = found == game->itemTemplates.end() ? nullptr : dynamic_cast<CDVItem*>(found->second.get());
    // An unknown id or a non-item template is only logged, and nothing is shown.
    if (!item) {
        if (gLog) gLog->Log("item with id %s not found!\n", id.c_str());
        return;
    }
    // Unless the slot is the received-items screen, only the console line appears.
    if (auto* screen = dynamic_cast<IGameReceivedItems*>(game->GetScreen(kScreenReceivedItems)))
        screen->AddItem(id, number, gained);
    if (gained)
        game->ShowConsoleText((gApp ? gApp->GetText("MENU_GAINEDITEM") : std::string("MENU_GAINEDITEM")) + " " +
                              item->name);
}

void AddItemToReceivedMenu(CDVGame* game, const std::string& id) { ShowItem(game, id, true, 0); }
void AddItemToReceivedMenuWithNumber(CDVGame* game, const std::string& id, int32_t number) {
    ShowItem(game, id, true, number);
}
void AddItemToRemovedMenu(CDVGame* game, const std::string& id) { ShowItem(game, id, false, 0); }
void AddItemToRemovedMenuWithNumber(CDVGame* game, const std::string& id, int32_t number) {
    ShowItem(game, id, false, number);
}

}  // namespace

void AddReceivedItemsGameMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    // Each function is followed by the docs for its parameters. The group is reset afterwards, so
    // later methods are not filed under the pop-up.
    b.SetGroup("ReceivedItemsMenu");
    b.AddFunction(&AddItemToReceivedMenu, "AddItemToReceivedMenu", "Shows an item's picture on green.");
    b.AddParamDoc("s", "Id of the item.");
    b.AddFunction(&AddItemToRemovedMenu, "AddItemToRemovedMenu", "Shows an item's picture on red.");
    b.AddParamDoc("s", "Id of the item.");
    b.AddFunction(&AddItemToReceivedMenuWithNumber, "AddItemToReceivedMenuWithNumber",
                  "Shows an item's picture on green with a count.");
    b.AddParamDoc("s", "Id of the item.");
    b.AddParamDoc("i", "The count.");
    b.AddFunction(&AddItemToRemovedMenuWithNumber, "AddItemToRemovedMenuWithNumber",
                  "Shows an item's picture on red with a count.");
    b.AddParamDoc("s", "Id of the item.");
    b.AddParamDoc("i", "The count.");
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}

bool CReceivedItemsScreen::AddItem(const std::string& itemId, int32_t number, bool gained) {
    if (!gGame) return false;
    const auto at = gGame->itemTemplates.find(itemId);
    auto* item = at == gGame->itemTemplates.end() ? nullptr : dynamic_cast<CDVItem*>(at->second.get());
    if (!item) return false;
    // std::abs(INT32_MIN) would overflow, so it is mapped to INT32_MAX. Other values lose their
    // sign: -5 shows 5.
    window.AddItem(&item->icon, gained, number == INT32_MIN ? INT32_MAX : std::abs(number));
    return true;
}
