#pragma once

#include <deque>

#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"

class CDVGame;
class CTexture;
namespace ombric {
template <class C>
class CClassExportBuilder;
}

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
    // The current entry's time starts now.
    void Start();

    POINT offset{26, 20};
    double shownSince = 0.0;  // engine time the current entry started
    double nextChange = 0.0;  // engine time the current entry ends; 0 nothing shown
    std::deque<TEntry> queue;
};

// The game's screen slot for the pop-up: entries by item template id.
class CReceivedItemsScreen : public IGameReceivedItems {
public:
    void Init() override {
        initialised = true;
        window.Init();
    }
    void Refresh() override { window.Refresh(); }
    void Render(int32_t x, int32_t y) override { window.Render(x, y); }
    // The game only draws the pop-up and adds entries to it: it takes no keys,
    // mouse or wheel (it moves on to its next entry as it draws), and has no
    // items of the hero, pages or selection.
    void Update() override {}
    void HandleMouse(int32_t, int32_t, int32_t) override {}
    void OnMouseWheel(bool) override {}
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}
    // The template's icon; a loss shows the number of pieces (its absolute value).
    bool AddItem(const std::string& itemId, int32_t number, bool gained) override;

    CDVReceivedItemsMenu& Window() { return window; }

private:
    CDVReceivedItemsMenu window;
};

// The game script's methods of the pop-up ("AddItemToReceivedMenu" ...).
void AddReceivedItemsGameMethods(ombric::CClassExportBuilder<CDVGame>& builder);
