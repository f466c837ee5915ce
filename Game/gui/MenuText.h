#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace menu {

class CFont;

// The caption of a widget: a text of the application's text table (by number)
// or set directly, drawn with one of the application's fonts at an offset,
// left-aligned, right-aligned or centred, shrunk to a maximum width, faded in
// step with its widget's picture.
class CText {
public:
    explicit CText(int stringId = 0);
    CText(const CText&) = default;
    CText& operator=(const CText&) = default;
    virtual ~CText() = default;

    // Of the text in the font at this text's scale; 0 without a font.
    virtual int GetWidth();
    virtual int GetHeight();
    // A text stays opaque until its widget is more than 0.3 transparent.
    virtual void SetTransparency(double value);
    // Takes the text of the string id (when it is not -1 or 0) and the font of the font id.
    virtual int Init();
    // Draws at position + offset.
    virtual void Render(int x, int y);
    // Draws with the menu font's Light variant, if it has one, at its Light offset.
    virtual void RenderHighlighted(int x, int y);

    void SetText(const std::string& value);
    void AppendText(const std::string& value);
    bool TextDiffers(const std::string& value) const { return text != value; }
    void SetScale(std::pair<double, double> value);
    std::string GetWrappedText(int width) const;
    void FadeIn(double duration, uint32_t colour, double progress);
    void FadeOut(double duration, uint32_t colour, double progress);

    const std::string& GetText() const { return text; }
    CFont* GetFont() const { return font; }
    void SetFont(CFont* value) { font = value; }

    uint32_t colour = 0xFFFFFFFF;
    double scale[2] = {1.0, 1.0};
    bool rightAligned = false;
    bool centred = false;
    bool finished = false;  // a fade-out ended; not drawn until the next fade-in
    int fontId = 0;
    CFont* font = nullptr;  // the application's, borrowed
    int offset[2] = {0, 0};
    int stringId = 0;
    std::string text;
    std::string sourceText;
    bool fadingIn = false;
    bool fadingOut = false;
    float fadeColour[4] = {0, 0, 0, 0};
    double fadeDuration = 0.0;
    double fadeStart = 0.0;  // on the engine's second clock
    double startProgress = 0.0;
    int maxWidth = 0;  // 0: none
    double transparency = 0.0;

private:
    void HandScaleToFont();
    void StartFade(double duration, uint32_t colour, double progress);
};

}  // namespace menu
