#pragma once

#include <cstdint>
#include <vector>

#include "tools/demodata/MenuLayout.h"

// The shop screen's data: its layout, its background and pictures, its texts.
namespace shopscreendata {

// "shop_menu.mnu": the window over the whole screen on the background
// "shop_back"; its static objects in the order the screen reads them (the
// hero's money, the price of the item focused, the hero's and the trader's
// portraits, the money's label, the price's label), then the two sides'
// headings and the hints at the foot of their description panels; its one
// button "takeAll" (taking a container's things).
menudata::TLayoutFile ShopLayout();
// The take-all button's looks and the ring round the active side's portrait ("kruzok_active").
std::vector<menudata::TPicture> ShopPictures();

// The background, 1024 x 768 (ARGB, rows from the top): the game dimmed
// under it, with panels behind the portraits and money, the two grids and
// the two descriptions.
constexpr int kBackWidth = 1024, kBackHeight = 768;
uint32_t BackgroundTexel(int x, int y);

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
const std::vector<TText>& Texts();

}  // namespace shopscreendata
