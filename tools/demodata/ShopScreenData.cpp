#include "tools/demodata/ShopScreenData.h"

#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/DemoMenus.h"
#include "tools/demodata/ScreenArt.h"

namespace shopscreendata {

namespace {

// The labels' and headings' menu numbers.
constexpr int kMoneyLabel = 190, kPriceLabel = 191, kTakeAll = 192, kHeroHeading = 193, kTraderHeading = 194;
constexpr int kDescriptionHint = 218, kLeaveHint = 272;
constexpr int kButtonWidth = 160, kButtonHeight = 40;

struct TRect {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Edge(int x, int y) const { return x < left + 2 || y < top + 2 || x >= right - 2 || y >= bottom - 2; }
};
// The portraits, money and price; the hero's grid and the trader's; their
// descriptions. The grids' cells (where the program puts them: the first at
// (36, 221) and (584, 221), five slots of 80 at steps of 83) show as empty
// slots in both grids' panels, so that the two sides' items stand alike in
// their slots; each panel frames its slots with a margin of 12 on either
// side, and the scroll bars (the hero's at x 470, the trader's at 528, drawn
// only when the items do not fit) stand in the gap between the panels. The
// descriptions' panels stand under the grids', as wide.
constexpr int kHeroCellX = 36, kTraderCellX = 584, kCellY = 221;
constexpr int kGridWidth = 4 * 83 + 80, kMargin = 12;
constexpr int kHeroLeft = kHeroCellX - kMargin, kHeroRight = kHeroCellX + kGridWidth + kMargin;
constexpr int kTraderLeft = kTraderCellX - kMargin, kTraderRight = kTraderCellX + kGridWidth + kMargin;
constexpr TRect kPanels[] = {{kHeroLeft, 92, kTraderRight, 192},
                             {kHeroLeft, 200, kHeroRight, 500},
                             {kTraderLeft, 200, kTraderRight, 500},
                             {kHeroLeft, 516, kHeroRight, 704},
                             {kTraderLeft, 516, kTraderRight, 704}};
// The portraits above the grids' first columns, the labels beside them, the
// money and the price right-aligned over the grids' last columns.
constexpr int kLabelOffset = 94, kHintX = 16;

menudata::TWidget Text(const char* name, int x, int y, int stringId) {
    menudata::TWidget text = menudata::Picture(name, "", x, y);
    text.stringId = stringId;
    return text;
}

// A hint (a description panel's, MENU_218, unless told), in the dialog font at 70 %.
menudata::TWidget Hint(const char* name, int x, int y, int stringId = kDescriptionHint) {
    menudata::TWidget text = Text(name, x, y, stringId);
    text.fontId = demofonts::kDialog;
    text.fontScale = 70;
    return text;
}

}  // namespace

menudata::TLayoutFile ShopLayout() {
    menudata::TLayout shop{"shop_menu.mnu", "shop_menu", "shop_back"};
    menudata::TWidget takeAll = menudata::Captioned(
        menudata::Button("takeAll", "shop_button", (1024 - kButtonWidth) / 2, 716, "class CGameMessage", "TakeAll", 0),
        kTakeAll, demofonts::kDialog, kButtonWidth, kButtonHeight);
    shop.widgets = {Text("money", kHeroCellX + kGridWidth - 12, 100, 0),
                    Text("price", kTraderCellX + kGridWidth - 12, 100, 0),
                    menudata::Picture("heroPortrait", "", kHeroCellX, 102),
                    menudata::Picture("traderPortrait", "", kTraderCellX, 102),
                    Text("moneyLabel", kHeroCellX + kLabelOffset, 112, kMoneyLabel),
                    Text("priceLabel", kTraderCellX + kLabelOffset, 112, kPriceLabel),
                    // The grids' headings beside the portraits, under the labels.
                    Text("heroHeading", kHeroCellX + kLabelOffset, 150, kHeroHeading),
                    Text("traderHeading", kTraderCellX + kLabelOffset, 150, kTraderHeading),
                    // What the description panels are for, at their foot (under the item's numbers at y 655).
                    Hint("heroHint", kHeroLeft + kHintX, 680), Hint("traderHint", kTraderLeft + kHintX, 680),
                    // How to leave, under the hero's panel, beside the take-all button.
                    Hint("leaveHint", kHeroLeft + kHintX, 720, kLeaveHint), takeAll};
    return shop.File();
}

std::vector<menudata::TPicture> ShopPictures() {
    std::vector<menudata::TPicture> out;
    demomenus::AddButtonPictures(out, "shop_button", kButtonWidth, kButtonHeight, 0xFF405848);
    return out;
}

uint32_t BackgroundTexel(int x, int y) {
    for (const TRect& panel : kPanels)
        if (panel.Holds(x, y)) {
            if (panel.Edge(x, y)) return screenart::kEdge;
            return screenart::GridTexel(x < kTraderLeft ? kHeroCellX : kTraderCellX, kCellY, x, y);
        }
    return screenart::kDimmed;
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"MENU_190", "Your gold:", "Tvoje zlato:"}, {"MENU_191", "Price:", "Cena:"},
        {"MENU_192", "Take all", "Vziať všetko"},   {"MENU_193", "Your goods", "Tvoje veci"},
        {"MENU_194", "For sale", "Na predaj"},      {"MENU_272", "Esc: leave", "Esc: odísť"},
    };
    return texts;
}

}  // namespace shopscreendata
