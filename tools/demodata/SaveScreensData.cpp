#include "tools/demodata/SaveScreensData.h"

#include "tools/demodata/DemoFonts.h"

namespace savescreensdata {

namespace {

constexpr const char* kWindowMessage = "class CWindowMessage";
// The question's texts by menu text number ("MENU_170" ...).
constexpr int kQuestionText = 170, kYesText = 171, kNoText = 172;

constexpr int kAnswerWidth = 100, kAnswerHeight = 36;

menudata::TWidget Answer(const char* command, int x, int text) {
    return menudata::Captioned(menudata::Button(command, "question_button", x, 64, kWindowMessage, command, 0), text,
                               demofonts::kDialog, kAnswerWidth, kAnswerHeight);
}

}  // namespace

std::vector<menudata::TLayoutFile> Layouts() {
    // Over the title's name, the list and the picture beside it cover its
    // letters (x 290 to 744) from one end to the other.
    menudata::TLayout list{"loadsavemenu.mnu", "loadsavemenu", "loadsavemenu", 280, 120};
    // The rows' small texts in the menu font, the largest.
    list.fontId = demofonts::kMenu;
    menudata::TLayout question{"overwrite.mnu", "overwrite", "question_panel", 362, 320};
    menudata::TWidget text = menudata::Picture("question", "", 20, 16);
    text.stringId = kQuestionText;
    question.widgets = {text, Answer("yes", 40, kYesText), Answer("no", 160, kNoText)};
    menudata::TLayout viewer{"screenshot.mnu", "screenshot", "", 680, 120};
    viewer.widgets = {menudata::Picture("frame", "screenshot_frame", 0, 0)};
    return {list.File(), question.File(), viewer.File()};
}

std::vector<menudata::TPicture> Pictures() {
    return {{"loadsavemenu", 400, 480, 0xFF282420},
            {"loadsavemenu_scroll_bar", 16, 448, 0xFF808080},
            {"loadsavemenu_scroll_bar_slider", 16, 30, 0xFFC0C0C0},
            {"question_panel", 300, 120, 0xF0302820},
            {"question_button", kAnswerWidth, kAnswerHeight, 0xFF506070},
            {"question_button_active", kAnswerWidth, kAnswerHeight, 0xFF7890A8},
            {"question_button_enter", kAnswerWidth, kAnswerHeight, 0xFF303A44},
            {"screenshot_frame", 306, 200, 0xFF605040}};
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"EMPTY_SAVE", "New save", "Nova pozicia"},
        {"SAVE_DAMAGED", "Damaged save", "Poskodena pozicia"},
        {"__QUICK_SAVE", "Quick save", "Rychla pozicia"},
        {"MENU_170", "Overwrite this save?", "Prepisat tuto poziciu?"},
        {"MENU_171", "Yes", "Ano"},
        {"MENU_172", "No", "Nie"},
    };
    return texts;
}

}  // namespace savescreensdata
