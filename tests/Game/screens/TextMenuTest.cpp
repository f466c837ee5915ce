#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <algorithm>
#include <vector>

#include "Game/gui/MenuFont.h"
#include "Game/screens/TextMenu.h"
#include "WindowFixture.h"

namespace {

std::pair<int, int> Pt(int x, int y) { return {x, y}; }
std::pair<int, int> Pt(const POINT& p) { return {int(p.x), int(p.y)}; }

// The conversation window's messages as "index text" with "focus" for a focus message.
class ChoiceLog : public CHandler {
public:
    ChoiceLog() { gMessageDispatcher.Register(this); }
    ~ChoiceLog() { gMessageDispatcher.Unregister(this); }
    ChoiceLog(const ChoiceLog&) = delete;
    ChoiceLog& operator=(const ChoiceLog&) = delete;
    void HandleMessage(CMessage* message) override {
        if (auto* m = dynamic_cast<CTextMenuMessage*>(message))
            seen.push_back(std::to_string(m->index) + " " + m->text + (m->flag ? " focus" : ""));
    }
    std::vector<std::string> Take() {
        gMessageDispatcher.Dispatch();
        return std::exchange(seen, {});
    }
    std::vector<std::string> seen;
};

class TextMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The layout's three special pictures: the bottom edge, one never drawn, the backdrop.
        TLayout layout{"text_menu.mnu", "textMenu"};
        for (const char* name : {"edge", "hidden", "backdrop"}) {
            TWidget w;
            w.section = "staticObject";
            w.type = "class CStaticObject";
            w.name = name;
            w.texture = "pop";
            layout.widgets.push_back(w);
        }
        WriteLayout("text_menu.mnu", layout);
        Begin();
        ASSERT_EQ(0, menu.Init());
        font = menu.text.GetFont();
        ASSERT_NE(nullptr, font);
        choices.Take();
    }

    // Words enough for the given number of lines at the first wrap width.
    std::string Lines(int count) {
        std::string text;
        for (int words = 1;; ++words) {
            std::string next = text;
            if (!next.empty()) next.push_back(' ');
            next.append("word").append(std::to_string(words));
            const std::string wrapped = font->WrapText(next, CTextMenu::kFirstWrap);
            if (std::count(wrapped.begin(), wrapped.end(), '\n') + 1 > count) return text;
            text = std::move(next);
        }
    }
    // The texts added beside and under the portrait.
    CStaticObject* Beside() { return menu.statics[size_t(menu.layoutStatics)]; }
    CStaticObject* Under() { return menu.statics[size_t(menu.layoutStatics) + 1]; }
    void PressKey(BYTE key) {
        keys->Tap(key);
        menu.UpdateKeys();
    }

    CTextMenu menu;
    menu::CFont* font = nullptr;
    ChoiceLog choices;
};

TEST_F(TextMenuTest, SentencesUpToFourLinesStayBesideThePortraitLongerOnesContinueUnder) {
    // Four wrapped lines have three line feeds: all beside the portrait.
    const std::string four = Lines(4);
    menu.ShowSentence({four}, "c");
    ASSERT_EQ(size_t(menu.layoutStatics) + 2, menu.statics.size());
    EXPECT_EQ(font->WrapText(four, CTextMenu::kFirstWrap), Beside()->text.GetText());
    EXPECT_EQ("", Under()->text.GetText());
    EXPECT_EQ(200, menu.height);
    EXPECT_EQ(Pt(0, 180), Pt(menu.statics[0]->GetPosition()));
    EXPECT_EQ(Pt(220, 55), Pt(Beside()->GetPosition()));

    // A fifth line goes under the portrait, wrapped wider, its line feeds made spaces first.
    const std::string seven = Lines(7);
    menu.ShowSentence({seven}, "c");
    const std::string wrapped = font->WrapText(seven, CTextMenu::kFirstWrap);
    size_t cut = 0;
    for (int i = 0; i < 4; ++i) cut = wrapped.find('\n', i ? cut + 1 : 0);
    std::string rest = wrapped.substr(cut + 1);
    std::replace(rest.begin(), rest.end(), '\n', ' ');
    EXPECT_EQ(wrapped.substr(0, cut), Beside()->text.GetText());
    EXPECT_EQ(font->WrapText(rest, CTextMenu::kWideWrap), Under()->text.GetText());
    const int underY = 55 + font->GetTextHeight(Beside()->text.GetText()) - 4;
    EXPECT_EQ(Pt(90, underY), Pt(Under()->GetPosition()));
    const int bottom = underY + font->GetTextHeight(Under()->text.GetText());
    EXPECT_EQ(std::max(200, bottom + 25), menu.height);
    EXPECT_EQ(menu.height - 20, menu.statics[0]->GetPosition().y);
    // Only the layout's objects and the two texts stay: the earlier texts went.
    EXPECT_EQ(size_t(menu.layoutStatics) + 2, menu.statics.size());
    ASSERT_EQ(1u, menu.dynamics.size());
}

TEST_F(TextMenuTest, AnswersSkipEmptyTextsAndKeepTheirPlaceInTheList) {
    menu.ShowChoices({""}, {"First", "", "Third"}, "conv7");
    ASSERT_EQ(2u, menu.dynamics.size());
    std::vector<std::tuple<int, std::string, bool>> press, focus;
    for (CDynamicObject* button : menu.dynamics) {
        auto* p = dynamic_cast<CTextMenuMessage*>(button->GetPressMessages().at(0).get());
        auto* f = dynamic_cast<CTextMenuMessage*>(button->focusMessages.at(0).get());
        ASSERT_TRUE(p && f);
        press.emplace_back(p->index, p->text, p->flag);
        focus.emplace_back(f->index, f->text, f->flag);
    }
    EXPECT_EQ((std::vector<std::tuple<int, std::string, bool>>{{0, "conv7", false}, {2, "conv7", false}}), press);
    EXPECT_EQ((std::vector<std::tuple<int, std::string, bool>>{{0, "conv7", true}, {2, "conv7", true}}), focus);
    // The first answer is announced as soon as the list shows.
    EXPECT_EQ((std::vector<std::string>{"0 conv7 focus"}), choices.Take());
}

TEST_F(TextMenuTest, AnswersStartUnderTheSentenceAndStackWithTheirSpacing) {
    const std::string longAnswer = Lines(3);
    menu.ShowChoices({""}, {"Yes", longAnswer, "No"}, "c");
    ASSERT_EQ(3u, menu.dynamics.size());
    // No text under the portrait: the layout gives 200, the answers start 20 above.
    int y = 180;
    for (CDynamicObject* button : menu.dynamics) {
        EXPECT_EQ(Pt(90, y), Pt(button->GetPosition())) << button->text.GetText();
        y += font->GetTextHeight(button->text.GetText()) + menu.GetAnswerSpacing();
    }
    EXPECT_EQ(font->WrapText(longAnswer, CTextMenu::kWideWrap), menu.dynamics[1]->text.GetText());
    const CDynamicObject* last = menu.dynamics.back();
    EXPECT_EQ(last->GetPosition().y + font->GetTextHeight("No") + 25, menu.height);
    // The sentence's texts are gone again; only the buttons were added.
    EXPECT_EQ(size_t(menu.layoutStatics), menu.statics.size());
}

TEST_F(TextMenuTest, KeysMoveOverTheAnswersAndTheActionKeyDeliversTheChoiceAtOnce) {
    menu.ShowChoices({""}, {"A", "B", "C"}, "c");
    choices.Take();
    PressKey(keyDown);
    PressKey(keyDown);
    PressKey(keyUp);
    EXPECT_EQ(1, menu.focused);
    // The press is delivered inside the update, after the focus messages (each answer's voice).
    PressKey(keyAction);
    EXPECT_EQ((std::vector<std::string>{"1 c focus", "2 c focus", "1 c focus", "1 c"}), choices.seen);
    choices.Take();

    // The menu key swallows the frame: nothing moves, nothing is pressed.
    menu.ShowChoices({""}, {"A", "B"}, "c");
    choices.Take();
    PressKey(keyMenu);
    EXPECT_EQ(0, menu.focused);
    EXPECT_TRUE(choices.Take().empty());
}

TEST_F(TextMenuTest, TheMouseFocusesAnAnswerAndAClickPressesTheFocusedOne) {
    menu.ShowChoices({""}, {"A", "B"}, "c");
    choices.Take();
    const POINT second = menu.dynamics[1]->GetPosition();
    Hover(menu, second.x + 2, second.y + 2);
    EXPECT_EQ(1, menu.focused);
    // Clicking elsewhere still presses the focused answer.
    Click(menu, 5, 5);
    EXPECT_EQ((std::vector<std::string>{"1 c focus", "1 c"}), choices.Take());

    // A single sentence continues wherever the click is.
    menu.ShowSentence({"Hello."}, "c");
    Click(menu, 1000, 700);
    EXPECT_EQ((std::vector<std::string>{"0 c"}), choices.Take());
}

TEST_F(TextMenuTest, BackContinuesASentenceButNotAnAnswerList) {
    menu.ShowSentence({"Hello."}, "c");
    menu.OnMouse(WM_RBUTTONDOWN, POINT{0, 0});
    EXPECT_EQ((std::vector<std::string>{"0 c"}), choices.Take());

    menu.ShowChoices({""}, {"A", "B"}, "c");
    choices.Take();
    menu.OnBack();
    EXPECT_TRUE(choices.Take().empty());
}

TEST_F(TextMenuTest, DrawsBackdropPortraitAndWindowButNeverTheSecondLayoutPicture) {
    CTexture portrait("tall");
    portrait.Load();
    menu.position = POINT{10, 20};
    menu.SetPortrait(&portrait);
    menu.ShowSentence({"Hello."}, "c");
    Pictures();
    menu.Render(0, 0);
    const std::vector<TPicture> drawn = Pictures();
    ASSERT_EQ(4u, drawn.size());  // the backdrop, the portrait, the panel, the edge
    EXPECT_EQ(0, PictureAt(drawn, 0, 0));
    EXPECT_EQ(1, PictureAt(drawn, 85, 64));
    EXPECT_EQ(2, PictureAt(drawn, 10, 20));
    EXPECT_EQ(3, PictureAt(drawn, 10, 20 + 200 - 20));
    // The panel stretches to the window's height less 3.
    EXPECT_FLOAT_EQ(197.0f, drawn[2].height);

    // Without a portrait nothing is drawn in its place.
    menu.SetPortrait(nullptr);
    menu.Render(0, 0);
    EXPECT_EQ(-1, PictureAt(Pictures(), 85, 64));
}

}  // namespace
