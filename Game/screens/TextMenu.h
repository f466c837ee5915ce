#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/conversation/ConvWindow.h"
#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"

// The conversation window ("text_menu.mnu"): the speaker's portrait, the
// sentence beside and under it, and either one invisible continue button or a
// column of answer buttons. Its buttons post CTextMenuMessages carrying the
// conversation's name, so one window serves every conversation.
//
// The layout's first three static objects are special: the first sits at the
// window's bottom edge, the second is never drawn, the third is drawn first at
// the screen origin.
class CTextMenu : public CWindow, public IConvWindow {
public:
    CTextMenu();
    ~CTextMenu() override;

    int Init() override;
    void Render(int originX, int originY) override;
    void OnBack() override;
    void OnMouseDown(const POINT& position) override;

    void ShowSentence(const std::vector<std::string>& sentences, const std::string& convName) override;
    void ShowChoices(const std::vector<std::string>& sentences, const std::vector<std::string>& answers,
                     const std::string& convName) override;
    void FadeIn(double duration, uint32_t colour, double offset) override;
    void SetPortrait(const CTexture* texture) override;

    // The per-frame keys: the menu key does nothing this frame; otherwise up
    // and down move the focus and the action key presses and delivers the
    // messages at once.
    void UpdateKeys();

    CStaticObject* GetPortrait() const { return portrait.get(); }
    int GetAnswerSpacing() const { return answerSpacing; }

    // Wrap widths of the text beside the portrait and of the text under it.
    static constexpr int kFirstWrap = 305;
    static constexpr int kWideWrap = 425;

private:
    // Lays the sentence out in one or two text objects; the y at which buttons may start.
    int LayOutSentence(const std::string& sentence);
    void Resize(int newHeight);
    CStaticObject* AddText(int x, int y, const std::string& value);
    menu::CFont* Font();
    // Removes every object added after the layout's own.
    void RemoveAddedStatics();
    void RemoveAddedAll();

    std::unique_ptr<CStaticObject> portrait;
    int answerSpacing = 0;
    int loadedHeight = 0;
    int loadedDisplayHeight = 0;
};

// The game's screen slot for the conversation window: made once by the game,
// it keeps the window and points gConvWindow at it while it lives.
class CTextMenuScreen : public IGameScreen {
public:
    CTextMenuScreen();
    ~CTextMenuScreen() override;

    void Init() override;
    void Refresh() override { window.Refresh(); }
    void Render(int32_t x, int32_t y) override;
    void Update() override;
    void HandleMouse(int32_t message, int32_t x, int32_t y) override;
    // The wheel moves the focus over the answers.
    void OnMouseWheel(bool up) override { window.OnWheel(up); }
    // It shows no items and has no pages; its answers are made anew with
    // each sentence, so there is no selection to forget.
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}

    CTextMenu& Window() { return window; }

private:
    CTextMenu window;
};
