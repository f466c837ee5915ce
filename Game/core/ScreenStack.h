#pragma once

#include <array>
#include <memory>
#include <optional>

#include "Game/core/GameParts.h"

// The game's screens and which of them are open: every screen but the
// conversation's is made with the game, the conversation's at its first use
// and the game-over screen anew at each game over. The stack answers which
// open screen takes the mouse and the wheel, whether the open ones freeze the
// world, and draws those that lie over the world's frame.
class CScreenStack {
public:
    // Every screen but the conversation's, made by the environment's screens.
    void MakeScreens();
    // Every screen goes; none is open.
    void Clear();

    IGameScreen* Get(EGameScreen screen) const { return screens[screen].get(); }
    // The screen of a slot put in place of the one before.
    void Set(EGameScreen screen, std::unique_ptr<IGameScreen> made);
    // The slot's screen made anew (the game-over screen) and initialised.
    IGameScreen* Remake(EGameScreen screen);
    // The slot's screen, made when it is missing, initialised once; null
    // when the screens make none for the slot.
    IGameScreen* Prepare(EGameScreen screen);

    bool IsOpen(EGameScreen screen) const { return open[screen]; }
    void Open(EGameScreen screen) { open[screen] = true; }
    void Close(EGameScreen screen) { open[screen] = false; }

    // Inventory, shop, in-game menu or character properties: the frozen frame shows.
    bool Modal() const;
    // The same with the spell book and the map-to-map screen: the game state's
    // own update pauses.
    bool BlocksUpdate() const;
    // The open screen that takes the mouse, and the wheel: none (the game
    // state's own takes it), or that screen (null when its slot is empty: the
    // event goes nowhere). The spell book takes the wheel away from everything.
    std::optional<IGameScreen*> MouseTarget() const;
    std::optional<IGameScreen*> WheelTarget() const;
    // The screens drawn over the world's frame, when open: the shop (not under
    // the character screen), the inventory, the character screen, the in-game menu.
    void RenderOverFrame() const;
    // The slot's screen drawn at the origin when it is open and made.
    void RenderIfOpen(EGameScreen screen) const;
    // The slot's screen's update, when it is made.
    void Update(EGameScreen screen) const;

    // Set by the shop's opening: the game's update leaves the shop alone for that frame.
    bool openedThisFrame = false;

private:
    std::array<std::unique_ptr<IGameScreen>, kGameScreenCount> screens;
    std::array<bool, kGameScreenCount> open{};
};
