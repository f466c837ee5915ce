#pragma once

#include <memory>
#include <string>

#include "Game/characters/Item.h"
#include "Game/gui/DynamicObject.h"
#include "framework/Messages.h"

// Item messages. They hold their items through handles (TObjectRef), so a
// message delivered after its item left the inventory carries null:
// - "UseItem" (CCharacterMessage<CDVMultipleItem>) for the hero: use, equip or
//   take off the stack;
// - "SetCurrentItem" (CInventoryMessage<CDVItem>) for the screens: describe
//   what a button shows when the message arrives (null once the button is gone);
// - "SellItem" and "BuyItem" (CPMessage<CDVMultipleItem>) for the shop.
using CUseItemMessage = CCharacterMessage<CDVMultipleItem>;
using CCurrentItemMessage = CInventoryMessage<CDVItem>;

class CDV3DButton;

// "UseItem" with the item; an item that is no stack is sent as null.
std::unique_ptr<CUseItemMessage> MakeUseItemMessage(CDVItem* item);
// "SetCurrentItem" with the button's item field and the name of the window it
// is shown in.
std::unique_ptr<CCurrentItemMessage> MakeCurrentItemMessage(const CDV3DButton& button, const std::string& windowName);

// The item button: one item stack as its icon on a coloured square (blue when
// equipped), with the stack count. Focused in the weapons grid it also marks
// the equipment slot the item would go to; it can be dragged with the mouse to
// equip (onto the equipment window), sell or buy (across the shop) the item.
// Draws a shared item slot texture ("green_bg", "red_bg", ...) when it is there.
void DrawSlotTexture(const char* name, int x, int y);

class CDV3DButton : public menu::CButton, public CDragObject {
public:
    CDV3DButton(CDVItem* item, int x, int y, std::unique_ptr<CMessage> pressMessage, int stringId,
                std::unique_ptr<CMessage> focusMessage);

    // Null when the button is empty or its item is gone.
    CDVItem* GetItem() const { return item->Get(); }
    void SetItem(CDVItem* value) { item->Set(value); }
    // The item field that "SetCurrentItem" messages read.
    const TObjectCell<CDVItem>& ItemField() const { return item; }
    // Empties the press and focus lists, then adds these (either may be null).
    void SetItemMessages(std::unique_ptr<CMessage> press, std::unique_ptr<CMessage> focus);
    // Whether the button is being dragged: held down and moved.
    bool IsDragged() const { return buttonDown && moved; }

    void Render(int originX, int originY) override;
    // Without an item: focused silently (the focus messages still go).
    void OnFocus() override;
    // Item buttons have no per-frame work.
    void Update() override {}
    // A left press starts a drag; the press itself comes on release.
    void PressAt(const POINT& point) override;
    void OnMouseDown(const POINT& point) override;
    // The drop rule: a click presses; a drag equips, sells or buys.
    void OnMouseUp(const POINT& point) override;
    void OnMouseMove(const POINT& point) override;

    bool showCount = true;  // the count, and taking part in drag-to-equip
    POINT countOffset{5, 50};

private:
    // A drag that ended: what it does by where the mouse is (screen point).
    void Drop(const POINT& screen);

    TObjectCell<CDVItem> item;
};
