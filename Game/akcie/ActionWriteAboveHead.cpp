/*
 * Shows a text item above a character for a set time. The constructor prepares the menu text. Each
 * update recomputes the text's alpha and upward offset from the elapsed fraction of the duration
 * and hands it to the character again. The action ends at its finish time, or in the first update
 * that finds the character gone. Saving stores the character id and the remaining duration;
 * restoring resolves the character by that id.
 */
#include "Game/akcie/ActionWriteAboveHead.h"

#include <algorithm>
#include <cmath>

#include "Game/akcie/ActionRegistry.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"

namespace {

constexpr double kRise = 30.0;  // pixels over the whole time
// This is the target colour of the text item's own FadeOut, used only when fadeout is set.
constexpr uint32_t kFadeColour = 0xFF0000;

}  // namespace

CActionWriteAboveHead::CActionWriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour,
                                             float duration, bool fadeout)
    : character(character), textItem(0), colour(colour), duration(duration), fadeout(fadeout) {
    textItem.Init();
    textItem.SetText(text);
    textItem.colour = colour;
    if (fadeout) textItem.FadeOut(duration, kFadeColour, 0.0);
}

void CActionWriteAboveHead::Update(double now) {
    if (firstUpdate) {
        // A time that is not a positive number ends the action in this frame.
        finishTime = duration > 0.0f ? now + duration : now;
        // The finish is set once, in the first update; startTime is taken from the action.
        hasFinish = true;
    }
    CDVCharacter* target = character.Get();
    if (!target) {
        // A character that disappeared ends the action in this frame, and no text is shown.
        finishTime = now;
        hasFinish = true;
        return;
    }
    // A time of 0 (or less, or not a number) shows the end state.
    const double t = duration > 0.0f ? (now - startTime) / duration : 1.0;
    double alpha = 255.0;
    // Opaque up to half time, then linear. Example: duration 2 and 1.5 s elapsed gives t 0.75 and
    // alpha 127.5, stored as 127.
    if (!(t <= 0.5)) alpha = std::clamp((1.0 - t) * 2.0 * 255.0, 0.0, 255.0);
    // Only the alpha byte is replaced; the RGB of the given colour is kept.
    textItem.colour = (colour & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    textItem.offset[0] = 0;
    // Example: t 0.75 gives -22.5 and an offset of -22; past the end, t is clamped, so the offset
    // stays -30.
    textItem.offset[1] = static_cast<int>(std::clamp(t, 0.0, 1.0) * -kRise);
    target->AddTextAboveHead(textItem);
}

bool CActionWriteAboveHead::SaveState(double now, IStateWriter& state) {
    state["character"] = character.GetId();
    state["text"] = textItem.GetText();
    state["color"] = static_cast<int32_t>(colour);
    state["duration"] = RemainingDuration(*this, duration, now);
    state["fadeout"] = fadeout;
    return true;
}

void CActionWriteAboveHead::CheckState(const prop_map& state, const TActionCheck&) {
    // The check only resolves the character by id, so an unknown id fails before CreateFromState
    // runs.
    RestoredCharacter(state, kTypeName);
}

std::unique_ptr<CAction> CActionWriteAboveHead::CreateFromState(const prop_map& state) {
    return std::make_unique<CActionWriteAboveHead>(RestoredCharacter(state, kTypeName), state.Get("text").ToString(),
                                                   static_cast<uint32_t>(state.Get("color").ToInt()),
                                                   static_cast<float>(state.Get("duration").ToDouble()),
                                                   state.Get("fadeout").ToBool());
}

int32_t CreateActionWriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                                   bool fadeout) {
    return RegisterCreatedAction(std::make_unique<CActionWriteAboveHead>(character, text, colour, duration, fadeout));
}

void RegisterWriteAboveHeadAction() {
    RegisterActionCreator(CActionWriteAboveHead::kTypeName, &CActionWriteAboveHead::CreateFromState);
}
