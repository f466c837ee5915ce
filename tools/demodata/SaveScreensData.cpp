#include "tools/demodata/SaveScreensData.h"

#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/DemoMenus.h"

namespace savescreensdata {

namespace {

constexpr const char* kWindowMessage = "class CWindowMessage";
// The question's texts by menu text number ("MENU_170" ...).
constexpr int kQuestionText = 170, kYesText = 171, kNoText = 172;

constexpr int kAnswerWidth = 100, kAnswerHeight = 36;
// "No picture", in the frame of a save without one.
constexpr int kNoPictureText = 173;

menudata::TWidget Answer(const char* command, int x, int text) {
    return menudata::Captioned(menudata::Button(command, "question_button", x, 64, kWindowMessage, command, 0), text,
                               demofonts::kDialog, kAnswerWidth, kAnswerHeight);
}

// The list's rows as the program lays them out in the list's own font, the
// menu font at the title buttons' size: within the picture's margin, beside
// the scroll bar, two lines of letters with their padding, and a gap between
// rows. The rows' pictures are the rows' size.
constexpr int kMargin = 16, kBarWidth = 16, kBarGap = 8, kPadding = 8, kLineSpace = 4, kRowGap = 6;
constexpr int kRowHeight = 2 * kPadding + 2 * demofonts::kMenuHeight + kLineSpace;
// Wide enough for a name and a place of the demo beside each other; five rows high.
constexpr int kListWidth = 440, kRows = 5;
constexpr int kRowWidth = kListWidth - 2 * kMargin - kBarWidth - kBarGap;
constexpr int kListHeight = 2 * kMargin + kRows * (kRowHeight + kRowGap) - kRowGap;
// The picture's frame: the save's 256 x 192 picture lies 25 pixels right of
// its corner, at its top, so the frame's picture is drawn a little higher.
constexpr int kFrameWidth = 306, kFrameHeight = 200, kFrameLift = 4, kViewerGap = 16;
// The list and the picture beside it, together in the middle of the screen.
constexpr int kListX = (1024 - kListWidth - kViewerGap - kFrameWidth) / 2, kListY = (768 - kListHeight) / 2;
// The list's heading and the keys' hint under it on a band over the list
// (the program cuts the list's picture to its rows: nothing lies under it).
constexpr int kHeadingText = 270, kKeysText = 271;
constexpr int kHeadingHeight = 40, kHintHeight = 30, kBandHeight = kHeadingHeight + kHintHeight, kBandGap = 8;
// The overwrite question (300 x 120) under the save's picture, clear of it and of the list.
constexpr int kQuestionWidth = 300, kQuestionHeight = 120;
constexpr int kQuestionX = kListX + kListWidth + kViewerGap + (kFrameWidth - kQuestionWidth) / 2;
constexpr int kQuestionY = kListY + kFrameHeight + kViewerGap;

}  // namespace

std::vector<menudata::TLayoutFile> Layouts() {
    // The title's and the pause menu's own buttons give way to the list (it
    // opens over them alone), so it lies in the middle of the screen.
    menudata::TLayout list{"loadsavemenu.mnu", "loadsavemenu", "loadsavemenu", kListX, kListY};
    // The rows' texts in the menu font, as large as the title's buttons'.
    list.fontId = demofonts::kMenu;
    constexpr int bandY = -kBandHeight - kBandGap;
    list.widgets = {menudata::Captioned(menudata::Picture("heading", "loadsavemenu_heading", 0, bandY), kHeadingText,
                                        demofonts::kMenu, kListWidth, kHeadingHeight, 80),
                    menudata::Captioned(menudata::Picture("keys", "", 0, bandY + kHeadingHeight), kKeysText,
                                        demofonts::kDialog, kListWidth, kHintHeight, 75)};
    menudata::TLayout question{"overwrite.mnu", "overwrite", "question_panel", kQuestionX, kQuestionY};
    menudata::TWidget text = menudata::Picture("question", "", 20, 16);
    text.stringId = kQuestionText;
    question.widgets = {text, Answer("yes", 40, kYesText), Answer("no", 160, kNoText)};
    menudata::TLayout viewer{"screenshot.mnu", "screenshot", "", kListX + kListWidth + kViewerGap, kListY + kFrameLift};
    // Without a picture the frame says so.
    menudata::TWidget frame = menudata::Captioned(menudata::Picture("frame", "screenshot_frame", 0, 0), kNoPictureText,
                                                  demofonts::kMenu, kFrameWidth, kFrameHeight - 2 * kFrameLift);
    frame.textureY = -kFrameLift;
    viewer.widgets = {frame};
    return {list.File(), question.File(), viewer.File()};
}

std::vector<menudata::TPicture> Pictures() {
    std::vector<menudata::TPicture> out = {
        {"loadsavemenu", kListWidth, kListHeight, 0xFF282420},
        {"loadsavemenu_scroll_bar", kBarWidth, kListHeight - 2 * kMargin, 0xFF808080},
        {"loadsavemenu_scroll_bar_slider", kBarWidth, 30, 0xFFC0C0C0},
        {"loadsavemenu_heading", kListWidth, kBandHeight, 0xFF3C3226},
        {"question_panel", kQuestionWidth, kQuestionHeight, 0xF0302820},
        {"question_button", kAnswerWidth, kAnswerHeight, 0xFF506070},
        {"question_button_active", kAnswerWidth, kAnswerHeight, 0xFF7890A8},
        {"question_button_enter", kAnswerWidth, kAnswerHeight, 0xFF303A44},
        {"screenshot_frame", kFrameWidth, kFrameHeight, 0xFF302C28}};
    // The rows look like the title's buttons.
    demomenus::AddButtonPictures(out, "loadsavemenu_row", kRowWidth, kRowHeight, 0xFF404858);
    return out;
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"EMPTY_SAVE", "New save", "Nová pozícia"},
        {"SAVE_DAMAGED", "Damaged save", "Poškodená pozícia"},
        {"__QUICK_SAVE", "Quick save", "Rýchla pozícia"},
        {"MENU_170", "Overwrite this save?", "Prepísať túto pozíciu?"},
        {"MENU_171", "Yes", "Áno"},
        {"MENU_172", "No", "Nie"},
        {"MENU_173", "No picture", "Bez obrázka"},
        {"MENU_270", "Saved games", "Uložené hry"},
        {"MENU_271", "Enter or a click: choose      Esc: back", "Enter alebo kliknutie: vybrať      Esc: späť"},
    };
    return texts;
}

}  // namespace savescreensdata
