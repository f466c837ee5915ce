#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"
#include "Game/screens/ScreenSlot.h"

// The overview picture of the whole world map ("MapToMap") with a cross
// ("cross") over the hero's place. Made from its texture alone, no layout.
class DVMapToMap : public CWindow {
public:
    // Pixels of the picture that the map's 0..1 span covers, and where the
    // picture's corner lies against the screen.
    static constexpr int kSpanX = 1950;
    static constexpr int kSpanY = 1450;
    static constexpr int kOffsetX = -650;
    static constexpr int kOffsetY = -350;

    DVMapToMap();
    ~DVMapToMap() override;

    int Init() override;
    void Render(int originX, int originY) override;

    CStaticObject* GetCross() const { return cross.get(); }

    // The hero's place, each 0..1; by default the game's world map answers
    // ((0, 0) without a game or map).
    std::function<std::pair<double, double>()> heroPosition;
    // Where the picture's corner lies for the cross: by default what the
    // game's scripts set (kOffsetX, kOffsetY without a game).
    std::function<std::pair<int32_t, int32_t>()> pictureOffset;

private:
    std::unique_ptr<CStaticObject> cross;
};

// The game's screen slot for the overview window.
class CMapToMapScreen : public TWindowScreen<DVMapToMap> {
public:
    // One picture: no items, pages or selection.
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}
};
