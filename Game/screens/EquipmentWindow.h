#pragma once

#include <array>
#include <vector>

#include "Game/characters/Item.h"
#include "Game/gui/Window.h"

class CDV3DButton;

// The hero's eight equipment slots as item buttons in two columns of four
// (headband, armour, belt, weapon; necklace, bracelet, ring, boots).
class CDVEquippedMenu : public CWindow {
public:
    CDVEquippedMenu();

    // The layout, then the eight empty slot buttons.
    int Init() override;
    // The hero's equipment.
    void Refresh() override;
    // Only inside the window's frame (its first static object, margin 10).
    void OnMouseDown(const POINT& position) override;

    // Slot i shows items[i] (null: empty, without messages).
    virtual void SetItems(const std::array<CDVItem*, kEquipSlotCount>& items);
    // Whether the window-relative point lies in the frame (margin 10).
    bool InFrame(const POINT& point);

    int firstColumnX = 600;
    int firstRowY = 100;
    int columnStep = 263;
    int rowStep = 89;
    std::vector<CDV3DButton*> slotButtons;
};
