/*
 * CText draws one caption through a font it borrows from the menu base, so it pushes its own scale
 * into that shared font before every measurement or draw. Init (or SetFont) must run first,
 * because without a font nothing is measured or drawn. Render advances the fade state, which
 * FadeIn and FadeOut start on the engine's time2 clock. It then sets the texture factor, shrinks
 * the scale to fit maxWidth and draws by alignment. RenderHighlighted swaps in the Light variant
 * for one Render call and then restores the font.
 */
#include "Game/gui/MenuText.h"

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFade.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/eng_interface.h"

namespace menu {

CText::CText(int stringId) : stringId(stringId) {}

// Fonts are shared between captions, so without this a text would be measured and drawn at the
// scale the last caption left on the font.
void CText::HandScaleToFont() {
    if (font) font->SetScale({scale[0], scale[1]});
}

int CText::GetWidth() {
    if (!font) return 0;
    HandScaleToFont();
    return font->GetTextWidth(text);
}

int CText::GetHeight() {
    if (!font) return 0;
    HandScaleToFont();
    return font->GetTextHeight(text);
}

// For example, 0.5 gives 0.2. Any value of 0.3 or less gives 0, which leaves Render's fade factor
// untouched.
void CText::SetTransparency(double value) { transparency = value - 0.3 < 0.0 ? 0.0 : value - 0.3; }

int CText::Init() {
    if (gMenuBase) {
        // Ids 0 and -1 keep whatever text SetText already put there.
        if (stringId != -1 && stringId != 0) text = gMenuBase->GetMenuText(stringId);
        font = gMenuBase->GetFont(fontId);
    }
    return 0;
}

void CText::Render(int x, int y) {
    if (finished || text.empty() || !font) return;
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;

    // Both flags are set when FadeOut came during a fade-in, because FadeOut leaves fadingIn on.
    // The fade then runs as a fade-out and ends in finished.
    bool setFactor = true;
    uint32_t factor = 0xFFFFFFFF;
    if (fadingIn || fadingOut) {
        const double q = menufade::Progress(fadeStart, fadeDuration, startProgress);
        if (fadingIn) {
            if (q > 1.0) {
                fadingIn = false;
                if (fadingOut) {
                    finished = true;
                    return;
                }
                setFactor = false;
            } else {
                factor = menufade::Factor(q, fadeColour, fadingOut);
            }
        } else {
            if (q > 1.0) {
                fadingOut = false;
                finished = true;
                return;
            }
            factor = menufade::Factor(q, fadeColour, true);
        }
    }
    // A nonzero transparency replaces any fade factor.
    if (transparency != 0.0) {
        factor = menufade::TransparencyFactor(transparency);
        setFactor = true;
    }
    if (setFactor) device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);

    const double px = x + offset[0], py = y + offset[1];
    HandScaleToFont();
    // For example, maxWidth 200 and width 250 give shrink 0.8, so scale 1.0 becomes 0.8. The
    // shrunk scale is stored, so later renders start from it.
    if (maxWidth != 0) {
        const int width = GetWidth();
        if (width > maxWidth) {
            const double shrink = double(maxWidth) / width;
            scale[0] *= shrink;
            scale[1] *= shrink;
            HandScaleToFont();
        }
    }
    if (rightAligned)
        font->DrawTextRight(px, py, colour, text);
    else if (centred)
        font->DrawTextCentered(px, py, text, 2000);
    else
        font->DrawText(px, py, colour, text);
    // The factor is put back so that later draws on the device are not tinted.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
}

void CText::RenderHighlighted(int x, int y) {
    auto* menuFont = dynamic_cast<CMenuFont*>(font);
    if (!menuFont || !menuFont->GetLightFont() || !menuFont->GetLightFont()->IsLoaded()) return;
    CFont* own = font;
    // Render reads the font member, so the swap must bracket the call. Fade state advanced there
    // belongs to this text.
    font = menuFont->GetLightFont();
    Render(x + menuFont->lightOffset[0], y + menuFont->lightOffset[1]);
    font = own;
}

void CText::SetText(const std::string& value) {
    text = value;
    sourceText = value;
}

void CText::AppendText(const std::string& value) { text += value; }

void CText::SetScale(std::pair<double, double> value) {
    scale[0] = value.first;
    scale[1] = value.second;
    HandScaleToFont();
}

std::string CText::GetWrappedText(int width) const {
    if (!font) return text;
    // This is a const method, so it sets the font's scale directly instead of calling
    // HandScaleToFont.
    font->SetScale({scale[0], scale[1]});
    return font->WrapText(text, width);
}

void CText::StartFade(double duration, uint32_t fadeArgb, double progress) {
    startProgress = progress;
    menufade::SplitColour(fadeArgb, fadeColour);
    fadeDuration = duration;
    fadeStart = ei.time2;
}

void CText::FadeIn(double duration, uint32_t fadeArgb, double progress) {
    StartFade(duration, fadeArgb, progress);
    fadingIn = true;
    fadingOut = false;
    // Clearing finished lets a text ended by a fade-out draw again.
    finished = false;
}

void CText::FadeOut(double duration, uint32_t fadeArgb, double progress) {
    StartFade(duration, fadeArgb, progress);
    fadingOut = true;
}

}  // namespace menu
