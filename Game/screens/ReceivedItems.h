#pragma once

#include <deque>

#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"

class CTexture;

// The pop-up in the lower right corner: the icons of items just gained (on
// green) or lost (on red, with the count), one after the other.
class CDVReceivedItemsMenu : public CWindow {
public:
    struct TEntry {
        CTexture* icon = nullptr;  // the template's icon, not owned
        bool gained = true;
        int count = 0;
    };

    CDVReceivedItemsMenu();

    // Queues an entry; the first one starts its time at once.
    void AddItem(CTexture* icon, bool gained, int count);
    // Moves on to the next entry when the current one's time is over, then
    // draws the current one.
    void Render(int originX, int originY) override;

    // The entry shown, or null.
    const TEntry* Current() const { return queue.empty() ? nullptr : &queue.front(); }
    double NextChange() const { return nextChange; }

    static constexpr double kDisplayTime = 3.0;

private:
    POINT offset{26, 20};
    double nextChange = 0.0;  // engine time the current entry ends; 0 nothing shown
    std::deque<TEntry> queue;
};

// The pop-up as the game's screen of received items.
class CDVReceivedItemsScreen : public IGameScreen {
public:
    void Render(int32_t x, int32_t y) override { menu.Render(x, y); }

    CDVReceivedItemsMenu menu;
};

// The game makes its received-items screen from this, and scripts add to it
// through the game's "AddItemToReceivedMenu", "AddItemToReceivedMenuWithNumber",
// "AddItemToRemovedMenu" and "AddItemToRemovedMenuWithNumber".
void InstallReceivedItemsScreen();
