#pragma once

#include "Game/core/GameParts.h"
#include "platform/window/Window.h"

// A screen of the game that is one window of this folder: the game's window
// calls go to the window (its update and drawing at the screen's origin).
// What each screen does with its items, pages and selection is its own.
template <class TWindow, class TSlot = IGameScreen>
class TWindowScreen : public TSlot {
public:
    void Init() override {
        this->initialised = true;
        window.Init();
    }
    void Refresh() override { window.Refresh(); }
    void Render(int32_t x, int32_t y) override { window.Render(x, y); }
    void Update() override { window.Update(0, 0); }
    void HandleMouse(int32_t message, int32_t x, int32_t y) override { window.OnMouse(UINT(message), POINT{x, y}); }
    void OnMouseWheel(bool up) override { window.OnWheel(up); }

    TWindow& Window() { return window; }

protected:
    TWindow window;
};
