/*
 * Runs the grid of item buttons for the inventory and the shop. The constructor and Init fix the
 * layout of five columns and three rows, along with the scroll bar's place and height. Update
 * catches the back keys and the up key before the base window sees them. SetItems rebuilds every
 * button from the owner's list, restores the focus and the first row as far as they still fit, and
 * dispatches the queued messages so the description follows at once.
 */
#include "Game/screens/ItemGrid.h"

#include <algorithm>

#include "Common/Keywick/Input.h"
#include "Game/core/DVGame.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/ItemDescription.h"
#include "framework/Messages.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

bool InventoryOpen() { return gGame && gGame->IsScreenOpen(kScreenInventory); }

}  // namespace

CDVInventory::CDVInventory(const std::string& mnuFileName) : C2DWindow(mnuFileName, 3) {
    columns = 5;
    gridRows = 3;
    itemOriginX = 80;
    itemOriginY = 221;
    itemStepX = 83;
    itemStepY = 85;
    scrollBar.position = POINT{511, 217};
}

int CDVInventory::Init() {
    const int result = C2DWindow::Init();
    // Set after the base Init, so the base cannot replace it.
    scrollBar.height = 235;
    return result;
}

void CDVInventory::Render(int originX, int originY) { C2DWindow::Render(originX, originY); }

void CDVInventory::Update(int originX, int originY) {
    // While a submenu is active, the keys are left to it and the base.
    if (!HasActiveSubMenu()) {
        const KeyProfile& keys = MenuKeys();
        if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey())) {
            LeaveGrid();
            // The next visit starts from the top.
            firstRow = 0;
        } else if (JustPressed(keys.GetUpKey()) && InventoryOpen() && focused < columns) {
            LeaveGrid();
            PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
            // The base Update is skipped this frame.
            return;
        }
    }
    C2DWindow::Update(originX, originY);
}

void CDVInventory::LeaveGrid() {
    // The guard keeps -1 from being used as an index.
    if (HasFocusedObject()) dynamics[size_t(focused)]->OnUnfocus();
    focused = -1;
}

void CDVInventory::SetItems(const std::vector<CDVItem*>& items) {
    const int oldFocus = focused;
    const int oldFirstRow = firstRow;
    // Iterates a copy, so Destroy may change addedDynamics while the loop runs.
    for (CDynamicObject* button : std::vector<CDynamicObject*>(addedDynamics)) Destroy(button);
    for (CDVItem* item : items) {
        CDV3DButton* button = AddDynamic(std::make_unique<CDV3DButton>(item, 0, 0, nullptr, 0, nullptr));
        button->Init();
        button->SetItemMessages(MakeUseItemMessage(item), MakeCurrentItemMessage(*button, name));
    }

    const int count = int(dynamics.size());
    // Clamped to the new count, so 12 items and an old focus of 14 give 11; an empty list gives
    // -1.
    focused = std::min(oldFocus, count - 1);
    if (HasFocusedObject()) {
        CDynamicObject* button = dynamics[size_t(focused)];
        const CDVMainInventoryMenu* inventory = GameInventoryWindow();
        // The button is refocused when the inventory is closed (so in the shop), or when this grid
        // is the inventory's active submenu.
        const bool ours = !InventoryOpen() || (inventory && inventory->HasActiveSubMenu() &&
                                               inventory->windows[size_t(inventory->activeSubMenu)]->name == name);
        if (button->GetState() != CDynamicObject::focused && ours) button->SetFocused();
    }
    // With 17 items: 16/5 is 3, minus 2 gives 1, so rows 1 to 3 show.
    const int lastRow = std::max(0, (count - 1) / columns - (gridRows - 1));
    firstRow = std::clamp(oldFirstRow, 0, lastRow);
    if (count <= columns * gridRows) firstRow = 0;
    // Steps up one row when the last visible row would start at or past the last item.
    if (firstRow > 0 && (gridRows + firstRow - 1) * columns >= count) --firstRow;
    // Dispatched now, so the focus messages and the description take effect within this call.
    gMessageDispatcher.Dispatch();
}
