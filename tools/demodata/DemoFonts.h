#pragma once

#include <vector>

#include "Game/gui/FontMaker.h"

// The demo's fonts: the program loads them in this order, so a layout names
// them by these indexes ("fontId"). Their heights (texels) suit 1024 x 768:
// the dialog font stays readable at the screens' smaller scales, the fight
// font fits two lines into a fight menu's row of 35 pixels.
namespace demofonts {

constexpr int kDialog = 0, kMenu = 1, kFight = 2;
constexpr int kDialogHeight = 26, kMenuHeight = 30, kFightHeight = 17;

// The empty rows above each font's glyphs (its line gap): a text drawn at y
// shows its letters from about y + gap.
constexpr int kDialogGap = 7, kMenuGap = 25, kFightGap = 0;

// A focused widget's caption is drawn in its font's highlight ("Light") font.
constexpr uint32_t kHighlightInk = 0xFFD65A;

// The styles, with the spacing and line gap the program sets for each, and
// their highlight fonts in gold: the program draws those with spacings and
// offsets of their own (dialog 9 and 5 at (1, 1), menu as the menu font,
// fight 6 and 0 at (-2, -3)), which the ink's shift takes back.
inline std::vector<TFontStyle> Fonts() {
    return {{"Dialog", kDialogHeight, 11, kDialogGap},
            {"MenuFont", kMenuHeight, 8, kMenuGap},
            {"BojMenuBig", kFightHeight, 1, kFightGap},
            {"DialogLight", kDialogHeight, 9, 5, kHighlightInk, 0, 1},
            {"MenuFontLight", kMenuHeight, 8, kMenuGap, kHighlightInk},
            {"BojMenuBigLight", kFightHeight, 6, 0, kHighlightInk, 2, 3}};
}

// The font's height and gap by its index (the dialog font's for any other).
inline int Height(int fontId) {
    return fontId == kMenu ? kMenuHeight : fontId == kFight ? kFightHeight : kDialogHeight;
}
inline int Gap(int fontId) { return fontId == kMenu ? kMenuGap : fontId == kFight ? kFightGap : kDialogGap; }

}  // namespace demofonts
