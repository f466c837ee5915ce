/*
 * Draws and drives the item buttons of the inventory, equipment and shop windows, and builds the
 * item messages they send. A button holds its item through a handle, so rendering and the Get
 * calls see null once the item is gone. A mouse press starts a drag through CDragObject. On
 * release an unmoved button presses, while a moved one calls Drop, which reads the inventory or
 * shop window to decide whether to post UseItem or press.
 */
#include "Game/screens/ItemButton.h"

#include <algorithm>
#include <string>

#include "Game/core/DVGame.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/screens/EquipmentWindow.h"
#include "Game/screens/ItemDescription.h"

namespace {

// A shared item slot texture by name; null before the item templates made them.
CTexture* SlotTexture(const std::string& name) {
    // A linear search by name; the first match wins.
    for (const auto& texture : gItemSlotTextures)
        if (texture && texture->GetName() == name) return texture.get();
    return nullptr;
}

}  // namespace

void DrawSlotTexture(const char* name, int x, int y) {
    // A missing texture is skipped, so buttons draw without backgrounds until the slot textures
    // exist.
    if (CTexture* texture = SlotTexture(name)) texture->Render(x, y);
}

namespace {

bool ScreenOpen(EGameScreen screen) { return gGame && gGame->IsScreenOpen(screen); }

// The highest type that drag-to-equip takes: every type below the weapons.
constexpr int kLastWearableType = kItemRing;

}  // namespace

std::unique_ptr<CUseItemMessage> MakeUseItemMessage(CDVItem* item) {
    // The cast yields null for an item that is not a stack.
    return std::make_unique<CUseItemMessage>("UseItem", dynamic_cast<CDVMultipleItem*>(item));
}

std::unique_ptr<CCurrentItemMessage> MakeCurrentItemMessage(const CDV3DButton& button, const std::string& windowName) {
    return std::make_unique<CCurrentItemMessage>("SetCurrentItem", button.ItemField(), windowName);
}

CDV3DButton::CDV3DButton(CDVItem* shown, int x, int y, std::unique_ptr<CMessage> pressMessage, int stringId,
                         std::unique_ptr<CMessage> focusMessage)
    : menu::CButton("", x, y, std::move(pressMessage), stringId, std::move(focusMessage)),
      item(std::make_shared<TObjectRef<CDVItem>>(shown)) {
    // Hit before its first frame too.
    width = height = 80;
}

void CDV3DButton::SetItemMessages(std::unique_ptr<CMessage> press, std::unique_ptr<CMessage> focus) {
    // Both lists are emptied first, so the button carries only these messages; a null press is
    // still handed to AddPressMessage.
    pressMessages.clear();
    focusMessages.clear();
    AddPressMessage(std::move(press));
    if (focus) focusMessages.push_back(std::move(focus));
}

void CDV3DButton::Render(int originX, int originY) {
    CDVItem* shown = GetItem();
    if (hidden || !shown) return;
    // The size is kept at least 80 by 80, the square that the textures and the icon fill.
    width = std::max(width, 80);
    height = std::max(height, 80);
    const int x = originX + position.x, y = originY + position.y;
    DrawSlotTexture(shown->equipped ? "blueBackground" : "greenBackground", x, y);
    if (state == focused) {
        DrawSlotTexture("3DButton_active", x, y);
        CDVMainInventoryMenu* inventory = GameInventoryWindow();
        // When the inventory is open with submenu 0 active, an equippable focused item also lights
        // its equipment slot, placed by adding the inventory, equipment and slot offsets.
        if (ScreenOpen(kScreenInventory) && inventory && inventory->activeSubMenu == 0 && shown->IsEquippable())
            if (CDVEquippedMenu* equipment = inventory->GetShownEquipment()) {
                const int slot = shown->GetEquipSlot();
                if (slot >= 0 && slot < int(equipment->slotButtons.size())) {
                    const POINT at = equipment->slotButtons[size_t(slot)]->GetPosition();
                    DrawSlotTexture("3DButton_active", inventory->position.x + equipment->position.x + at.x,
                                    inventory->position.y + equipment->position.y + at.y);
                }
            }
    }
    if (IsDragged()) {
        const POINT mouse = CDVMainInventoryMenu::MousePosition();
        // A dragged icon is centred on the mouse: 40 is half of the 80-pixel square.
        shown->icon.Render(mouse.x - 40, mouse.y - 40);
    } else {
        shown->icon.Render(x, y);
    }
    const int32_t count = shown->GetCount();
    const bool stack = dynamic_cast<CDVMultipleItem*>(shown) != nullptr;
    // Counts show only on stacks with showCount set; a count of 1 is hidden unless the item's id
    // is GOLD, and a count below 1 is never drawn.
    if (!showCount || !stack || count < 1 || (count == 1 && shown->GetId() != "GOLD")) return;
    if (menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(0) : nullptr) {
        // The scale is set to 1 before drawing the count.
        font->SetScale(1.0f, 1.0f);
        font->DrawText(x + countOffset.x, y + countOffset.y, 0xFFFFFFFF, std::to_string(count));
    }
}

void CDV3DButton::OnFocus() {
    // An empty button skips the button's own focus handling and only takes the focused state.
    if (GetItem()) {
        menu::CButton::OnFocus();
    } else {
        SetFocused();
    }
}

void CDV3DButton::PressAt(const POINT& point) { OnMouseDown(point); }

void CDV3DButton::OnMouseDown(const POINT& point) { CDragObject::OnMouseDown(point); }

void CDV3DButton::OnMouseMove(const POINT& point) {
    // Moves are ignored unless this button was pressed first.
    if (buttonDown) CDragObject::OnMouseMove(point);
}

void CDV3DButton::OnMouseUp(const POINT&) {
    if (!buttonDown) return;
    // A release without movement counts as a click; after a drag the drop is judged at the mouse
    // position.
    if (!moved)
        Press();
    else
        Drop(CDVMainInventoryMenu::MousePosition());
    // The drag state is cleared after either outcome.
    buttonDown = false;
    moved = false;
}

void CDV3DButton::Drop(const POINT& screen) {
    CDVItem* shown = GetItem();
    if (!shown) return;
    if (ScreenOpen(kScreenInventory)) {
        const bool wearable = shown->GetItemType() <= kLastWearableType;
        CDVMainInventoryMenu* inventory = GameInventoryWindow();
        CDVEquippedMenu* equipment = inventory ? inventory->GetShownEquipment() : nullptr;
        const POINT onInventory =
            inventory ? POINT{screen.x - inventory->position.x, screen.y - inventory->position.y} : screen;
        const bool gridShown = inventory && inventory->WeaponsGridShown();
        bool onEquipment = false;
        if (showCount && gridShown && equipment)
            onEquipment =
                equipment->InFrame(POINT{onInventory.x - equipment->position.x, onInventory.y - equipment->position.y});
        // A wearable item is used either when a grid button (showCount set) is dropped on the
        // equipment frame while the weapons grid is shown, or when a slot button (no count) is
        // dropped with screen y under 512.
        if (wearable && (onEquipment || (!showCount && screen.y < 512))) {
            CWindow::PostMenuMessage(MakeUseItemMessage(shown));
            return;
        }
        // Out of its equipment slot onto the grid: taken off.
        const bool fromSlot = equipment && std::find(equipment->slotButtons.begin(), equipment->slotButtons.end(),
                                                     this) != equipment->slotButtons.end();
        CWindow* grid = inventory ? inventory->GetWeaponsGrid() : nullptr;
        if (fromSlot && gridShown && shown->equipped && grid && grid->HitTest(onInventory, 0))
            CWindow::PostMenuMessage(MakeUseItemMessage(shown));
        return;
    }
    CDVMainInventoryMenu* shop = GameShopWindow();
    if (ScreenOpen(kScreenShop) && shop) {
        const int side = shop->GetActiveSide();
        // In the shop a drag counts as a press only when it ends past the middle: above x 562 from
        // side 0, below x 462 from side 1.
        if ((side == 0 && screen.x > 562) || (side == 1 && screen.x < 462)) Press();
    }
}
