/*
 * Builds the equipment window's slot buttons once its layout is loaded and fills them from the
 * hero's equipped items. Init lays the buttons out column by column. Refresh reads each slot from
 * the hero and hands the items to SetItems, which gives each filled button a use message and a
 * current-item message naming the inventory's weapons grid. Mouse presses reach the window only
 * inside its frame.
 */
#include "Game/screens/EquipmentWindow.h"

#include "Game/characters/Character.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/ItemDescription.h"

CDVEquippedMenu::CDVEquippedMenu() : CWindow("equipped_menu.mnu") {
    name = "equipped";
    visible = true;
}

int CDVEquippedMenu::Init() {
    const int result = CWindow::Init();
    // Init can run again, so the buttons of an earlier call are destroyed first; otherwise
    // slotButtons would grow past kEquipSlotCount.
    for (CDV3DButton* button : slotButtons) Destroy(button);
    slotButtons.clear();
    for (int slot = 0; slot < kEquipSlotCount; ++slot) {
        // Slot 5 is column 1, row 1: x = 600 + 263 = 863 and y = 100 + 89 = 189 with the default
        // fields.
        const int column = slot / 4, row = slot % 4;
        CDV3DButton* button = AddDynamic(std::make_unique<CDV3DButton>(nullptr, firstColumnX + column * columnStep,
                                                                       firstRowY + row * rowStep, nullptr, 0, nullptr));
        button->Init();
        slotButtons.push_back(button);
    }
    return result;
}

void CDVEquippedMenu::SetItems(const std::array<CDVItem*, kEquipSlotCount>& items) {
    CDVMainInventoryMenu* inventory = GameInventoryWindow();
    const CWindow* grid = inventory ? inventory->GetWeaponsGrid() : nullptr;
    // The name is empty when there is no inventory window or weapons grid; the messages are still
    // made.
    const std::string gridName = grid ? grid->name : std::string();
    for (size_t slot = 0; slot < slotButtons.size() && slot < items.size(); ++slot) {
        CDV3DButton* button = slotButtons[slot];
        button->SetItem(items[slot]);
        if (items[slot])
            button->SetItemMessages(MakeUseItemMessage(items[slot]), MakeCurrentItemMessage(*button, gridName));
        else
            button->SetItemMessages(nullptr, nullptr);
    }
}

void CDVEquippedMenu::Refresh() {
    std::array<CDVItem*, kEquipSlotCount> items{};
    // If gHeroInventory is not a CDVCharacter, every slot stays null and SetItems empties every
    // button.
    if (const auto* hero = dynamic_cast<const CDVCharacter*>(gHeroInventory))
        for (int slot = 0; slot < kEquipSlotCount; ++slot) items[size_t(slot)] = hero->GetEquippedItem(slot);
    SetItems(items);
}

bool CDVEquippedMenu::InFrame(const POINT& point) { return !statics.empty() && statics.front()->HitTest(point, 10); }

void CDVEquippedMenu::OnMouseDown(const POINT& position) {
    if (InFrame(Relative(position))) CWindow::OnMouseDown(position);
}
