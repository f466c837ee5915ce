#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/akcie/ActionAnimation.h"
#include "Game/gui/MenuText.h"
#include "Game/akcie/ActionRegistry.h"

// A short text above a character's head for a time: it rises by 30 pixels
// over the action's life, stays opaque for the first half and fades out
// linearly in the second. A character that is gone ends it.
class CActionWriteAboveHead : public CActionImpl<CActionWriteAboveHead> {
public:
    static constexpr const char* kTypeName = "write-above-head";

    // colour is packed ARGB; with fadeout the text item's own fade-out starts too.
    CActionWriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                          bool fadeout);

    void Update(double now) override;
    // The duration is saved as the time still to run.
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    // An unknown character (CRuntimeError).
    static void CheckState(const prop_map& state, const TActionCheck& game);

    CDVCharacter* GetCharacter() const { return character.Get(); }
    // As handed to the character in the last update.
    const menu::CText& GetTextItem() const { return textItem; }
    uint32_t GetColour() const { return colour; }
    float GetDuration() const { return duration; }
    bool GetFadeout() const { return fadeout; }

private:
    CActionCharacter character;
    menu::CText textItem;
    uint32_t colour;
    float duration;
    bool fadeout;
};

// The character script's "CAWriteAboveHead": the new action goes into the
// created-action list; its id.
int32_t CreateActionWriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                                   bool fadeout);
