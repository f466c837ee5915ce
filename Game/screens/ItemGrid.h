#pragma once

#include <string>
#include <vector>

#include "Game/gui/ScrollWindow.h"

class CDVItem;

// A grid of item buttons (5 columns, 3 visible rows, scrolled by rows) over a
// list of item stacks its owner hands it. Each button uses its item when
// pressed and has it described when focused.
class CDVInventory : public C2DWindow {
public:
    explicit CDVInventory(const std::string& mnuFileName);

    int Init() override;
    void Render(int originX, int originY) override;
    // The back keys leave the grid at its first row; the up key in the first
    // row gives the keyboard back to the main inventory's tabs.
    void Update(int originX, int originY) override;

    // One button per item, keeping the focus and the scroll position where
    // they still fit; the description follows at once.
    virtual void SetItems(const std::vector<CDVItem*>& items);

private:
    // The focused button loses its focus and the grid has none.
    void LeaveGrid();
};
