/*
 * Fills the conversation window for each line of a conversation. ShowSentence clears the objects
 * added for the previous line, adds one invisible continue button and lays the sentence out beside
 * and under the portrait. ShowChoices places a column of answer buttons from the sentence's height
 * down. Both end in Resize, which fits the window and its background to the content. The portrait
 * lives outside the window's object lists, so Render, FadeIn and the destructor handle it by hand.
 */
#include "Game/screens/TextMenu.h"

#include <algorithm>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// Where the text beside the portrait starts, and the answers' column.
constexpr int kTextX = 220, kTextY = 55;
constexpr int kUnderX = 90;
constexpr int kAnswerX = 90, kAnswerY = 10;
constexpr int kMinButtonsY = 170;
constexpr int kMinHeight = 200;

}  // namespace

CTextMenu::CTextMenu() : CWindow("text_menu.mnu") {}

CTextMenu::~CTextMenu() {
    if (gConvWindow == this) gConvWindow = nullptr;
    // The portrait's texture is borrowed: let it go before the portrait does.
    if (portrait) portrait->texture = CTexture();
    portrait.reset();
}

int CTextMenu::Init() {
    const int result = CWindow::Init();
    answerSpacing = 5;
    // Read after CWindow::Init so they hold the layout's values; Resize scales from the
    // background's loaded display height.
    loadedHeight = height;
    loadedDisplayHeight = texture.displaySize[1];
    if (!portrait) {
        portrait = std::make_unique<CStaticObject>("", 75, 44, 0);
        portrait->Init();
        if (gGame)
            if (auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero.Get())) portrait->texture = hero->portraitTalk;
    }
    return result;
}

void CTextMenu::SetPortrait(const CTexture* picture) {
    if (!portrait) return;
    portrait->texture = picture ? *picture : CTexture();
}

menu::CFont* CTextMenu::Font() {
    if (text.GetFont()) return text.GetFont();
    return gMenuBase ? gMenuBase->GetFont(text.fontId) : nullptr;
}

CStaticObject* CTextMenu::AddText(int x, int y, const std::string& value) {
    CStaticObject* object = AddStatic(std::make_unique<CStaticObject>("", x, y, 0));
    object->text.fontId = text.fontId;
    object->text.SetText(value);
    object->Init();
    return object;
}

// layoutStatics counts the layout's own statics; destroying from the back stops there, and a
// negative count removes every static.
void CTextMenu::RemoveAddedStatics() {
    while (int(statics.size()) > std::max(0, layoutStatics)) Destroy(statics.back());
}

void CTextMenu::RemoveAddedAll() { RemoveAddedObjects(); }

int CTextMenu::LayOutSentence(const std::string& sentence) {
    RemoveAddedStatics();
    menu::CFont* font = Font();
    const std::string wrapped = font ? font->WrapText(sentence, kFirstWrap) : sentence;
    std::string first = wrapped, rest;
    size_t cut = std::string::npos;
    // The cut falls at the fourth line feed: a sentence wrapped to six lines keeps four beside the
    // portrait, and the last two are joined with spaces and rewrapped at kWideWrap under it.
    for (size_t i = 0, feeds = 0; i < wrapped.size(); ++i)
        if (wrapped[i] == '\n' && ++feeds == 4) {
            cut = i;
            break;
        }
    if (cut != std::string::npos) {
        first = wrapped.substr(0, cut);
        rest = wrapped.substr(cut + 1);
        // A leading space or line feed is dropped so the text under the portrait does not start
        // with a blank.
        if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\n')) rest.erase(0, 1);
        std::replace(rest.begin(), rest.end(), '\n', ' ');
        if (font) rest = font->WrapText(rest, kWideWrap);
    }
    CStaticObject* beside = AddText(kTextX, kTextY, first);
    const int underY = beside->position.y + beside->text.GetHeight() - 4;
    CStaticObject* under = AddText(kUnderX, underY, rest);
    // Without a second part the height is kMinHeight; otherwise 25 below the lower text, e.g. a
    // lower text at y 130 and 90 high gives 245.
    if (rest.empty()) return kMinHeight;
    return std::max(kMinHeight, under->position.y + under->text.GetHeight() + 25);
}

void CTextMenu::Resize(int newHeight) {
    // The background's display height becomes newHeight - 3, as the loaded height cancels out (200
    // gives 197); a loaded height of 0 leaves it as it was.
    height = newHeight;
    // The background stretches to (h - 3) / its loaded height of itself.
    if (loadedDisplayHeight > 0)
        texture.displaySize[1] = int(double(loadedDisplayHeight) * double(newHeight - 3) / double(loadedDisplayHeight));
    if (layoutStatics > 0 && !statics.empty()) statics[0]->SetPosition(0, newHeight - 20);
}

void CTextMenu::ShowSentence(const std::vector<std::string>& sentences, const std::string& convName) {
    RemoveAddedAll();
    // The continue button carries answer 0; OnBack and OnMouseDown press it when it is the
    // window's only dynamic object.
    CDynamicObject* button = AddDynamic(std::make_unique<CDynamicObject>(
        "", kTextX, kTextY, std::make_unique<CTextMenuMessage>(0, convName, false), -1, nullptr));
    button->Init();
    Resize(LayOutSentence(sentences.empty() ? std::string() : sentences.front()));
}

void CTextMenu::ShowChoices(const std::vector<std::string>& sentences, const std::vector<std::string>& answers,
                            const std::string& convName) {
    const int textBottom = LayOutSentence(sentences.empty() ? std::string() : sentences.front());
    RemoveAddedAll();
    menu::CFont* font = Font();
    // Buttons start 20 above the sentence's height but never above y 170: a height of 200 starts
    // them at 180.
    int y = std::max(textBottom - 20, kMinButtonsY);
    int bottom = y;
    CDynamicObject* firstButton = nullptr;
    for (size_t i = 0; i < answers.size(); ++i) {
        // An empty answer gets no button but keeps its index, so each button's message carries the
        // answer's place in the list.
        if (answers[i].empty()) continue;
        const int index = int(i);
        CDynamicObject* button = AddDynamic(std::make_unique<CDynamicObject>(
            "", kAnswerX, kAnswerY, std::make_unique<CTextMenuMessage>(index, convName, false), -1,
            std::make_unique<CTextMenuMessage>(index, convName, true)));
        button->text.fontId = text.fontId;
        button->text.SetText(answers[i]);
        button->Init();
        if (font) button->text.SetText(font->WrapText(answers[i], kWideWrap));
        button->SetPosition(kAnswerX, y);
        button->UpdateSize();
        bottom = y + button->text.GetHeight();
        y = bottom + answerSpacing;
        if (!firstButton) firstButton = button;
    }
    Resize(bottom + 25);
    if (firstButton) firstButton->PostFocusMessages();
}

void CTextMenu::FadeIn(double duration, uint32_t colour, double offset) {
    CWindow::FadeIn(duration, colour, offset);
    // The portrait is not among the window's objects, so it fades separately.
    if (portrait) portrait->FadeIn(duration, colour, offset);
}

void CTextMenu::Render(int originX, int originY) {
    if (hidden) return;
    const int wx = originX + position.x, wy = originY + position.y;
    // The layout's third static is drawn first, at the screen origin rather than the window's;
    // then come the portrait, the window's own texture, the other statics and the buttons.
    if (layoutStatics > 2 && statics.size() > 2) statics[2]->Render(0, 0);
    if (portrait) portrait->Render(wx, wy);
    CStaticObject::Render(originX, originY);
    for (size_t i = 0; i < statics.size(); ++i) {
        if (int(i) < layoutStatics && (i == 1 || i == 2)) continue;
        statics[i]->Render(wx, wy);
    }
    RenderDynamics(wx, wy);
}

void CTextMenu::OnBack() {
    // Back acts only when there is exactly one dynamic object, such as the continue button; with
    // several answers it does nothing.
    if (dynamics.size() != 1) return;
    if (HasFocusedObject())
        PressFocused();
    else
        dynamics.front()->Press();
}

void CTextMenu::OnMouseDown(const POINT& point) {
    const POINT relative = Relative(point);
    if (dynamics.size() == 1)
        dynamics.front()->PressAt(relative);
    else if (HasFocusedObject() && !dynamics[size_t(focused)]->IsDisabled())
        dynamics[size_t(focused)]->PressAt(relative);
    if (HasActiveSubMenu()) {
        CWindow* child = windows[size_t(activeSubMenu)];
        child->OnMouseDown(ChildPoint(child, point));
    }
    CDragObject::OnMouseDown(point);
}

void CTextMenu::UpdateKeys() {
    const KeyProfile& keys = MenuKeys();
    if (JustPressed(keys.GetMenuKey())) return;
    if (JustPressed(keys.GetUpKey())) FocusPrevious();
    if (JustPressed(keys.GetDownKey())) FocusNext();
    if (JustPressed(keys.GetActionKey())) {
        PressFocused();
        gMessageDispatcher.Dispatch();
    }
}

// ---- the game's screen ----------------------------------------------------------------

CTextMenuScreen::CTextMenuScreen() { gConvWindow = &window; }

CTextMenuScreen::~CTextMenuScreen() {
    if (gConvWindow == &window) gConvWindow = nullptr;
}

void CTextMenuScreen::Init() {
    window.Init();
    initialised = true;
}

void CTextMenuScreen::Render(int32_t x, int32_t y) { window.Render(x, y); }

void CTextMenuScreen::Update() { window.UpdateKeys(); }

void CTextMenuScreen::HandleMouse(int32_t message, int32_t x, int32_t y) { window.OnMouse(UINT(message), POINT{x, y}); }
