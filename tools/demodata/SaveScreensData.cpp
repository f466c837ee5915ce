#include "tools/demodata/SaveScreensData.h"

namespace savescreensdata {

namespace {

constexpr const char* kWindowMessage = "class CWindowMessage";
// The question's texts by menu text number ("MENU_140" ...).
constexpr int kQuestionText = 140, kYesText = 141, kNoText = 142;

menudata::TWidget Answer(const char* command, int x, int text) {
    menudata::TWidget button = menudata::Button(command, "question_button", x, 64, kWindowMessage, command, 0);
    button.stringId = text;
    return button;
}

}  // namespace

std::vector<menudata::TLayoutFile> Layouts() {
    menudata::TLayout list{"loadsavemenu.mnu", "loadsavemenu", "loadsavemenu", 300, 120};
    menudata::TLayout question{"overwrite.mnu", "overwrite", "question_panel", 362, 320};
    menudata::TWidget text = menudata::Picture("question", "", 20, 16);
    text.stringId = kQuestionText;
    question.widgets = {text, Answer("yes", 40, kYesText), Answer("no", 180, kNoText)};
    menudata::TLayout viewer{"screenshot.mnu", "screenshot", "", 700, 120};
    viewer.widgets = {menudata::Picture("frame", "screenshot_frame", 0, 0)};
    return {list.File(), question.File(), viewer.File()};
}

std::vector<menudata::TPicture> Pictures() {
    return {{"loadsavemenu", 400, 480, 0xE0282420},
            {"loadsavemenu_scroll_bar", 16, 448, 0xFF808080},
            {"loadsavemenu_scroll_bar_slider", 16, 30, 0xFFC0C0C0},
            {"question_panel", 300, 104, 0xF0302820},
            {"question_button", 80, 24, 0xFF506070},
            {"question_button_active", 80, 24, 0xFF7890A8},
            {"question_button_enter", 80, 24, 0xFF303A44},
            {"screenshot_frame", 306, 200, 0xFF605040}};
}

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"EMPTY_SAVE", "New save", "Nova pozicia"},
        {"SAVE_DAMAGED", "Damaged save", "Poskodena pozicia"},
        {"__QUICK_SAVE", "Quick save", "Rychla pozicia"},
        {"MENU_140", "Overwrite this save?", "Prepisat tuto poziciu?"},
        {"MENU_141", "Yes", "Ano"},
        {"MENU_142", "No", "Nie"},
    };
    return texts;
}

}  // namespace savescreensdata
