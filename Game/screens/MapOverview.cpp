/*
 * Draws the overview picture of the world map, then puts the cross over the hero's place. Where
 * the hero is and where the picture's corner lies come from two replaceable callbacks; the
 * defaults ask the game's map and the offset set by the game's scripts.
 */
#include "Game/screens/MapOverview.h"

#include "Game/core/DVGame.h"

namespace {

std::pair<double, double> GameHeroPosition() {
    IGameMap* map = gGame ? gGame->GetMap() : nullptr;
    return map ? map->GetHeroMapPosition() : std::pair<double, double>{0.0, 0.0};
}

std::pair<int32_t, int32_t> GamePictureOffset() {
    return gGame ? gGame->mapToMapOffset : std::pair<int32_t, int32_t>{DVMapToMap::kOffsetX, DVMapToMap::kOffsetY};
}

}  // namespace

DVMapToMap::DVMapToMap()
    : CWindow("MapToMap", 0, 0, 0), heroPosition(&GameHeroPosition), pictureOffset(&GamePictureOffset) {}

DVMapToMap::~DVMapToMap() = default;

int DVMapToMap::Init() {
    cross = std::make_unique<CStaticObject>("cross", 0, 0, 0);
    cross->Init();
    return CWindow::Init();
}

void DVMapToMap::Render(int originX, int originY) {
    // An empty callback counts as the map's corner (0, 0).
    const auto [u, v] = heroPosition ? heroPosition() : std::pair<double, double>{0.0, 0.0};
    CWindow::Render(originX, originY);
    // Before Init there is no cross, so only the window's picture is drawn.
    if (!cross) return;
    const auto [offsetX, offsetY] = pictureOffset ? pictureOffset() : std::pair<int32_t, int32_t>{kOffsetX, kOffsetY};
    // Subtracting half the cross centres it on the hero. For example, u = 0.5 and a cross 32
    // pixels wide give 975 - 16 = 959; with offset -650 and origin 0, the cross's left edge is at
    // 309.
    const int x = int(u * kSpanX - cross->width / 2.0);
    const int y = int(v * kSpanY - cross->height / 2.0);
    cross->Render(originX + offsetX + x, originY + offsetY + y);
}
