#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTexture;

// The window in which a running conversation shows its sentences and answers.
// The screens folder implements it; the player's choice comes back as a
// CTextMenuMessage addressed by the conversation's name.
class IConvWindow {
public:
    virtual ~IConvWindow() = default;
    // The first sentence with one continue button.
    virtual void ShowSentence(const std::vector<std::string>& sentences, const std::string& convName) = 0;
    // A button per non-empty answer; the message index is the answer's place in the list.
    virtual void ShowChoices(const std::vector<std::string>& sentences, const std::vector<std::string>& answers,
                             const std::string& convName) = 0;
    virtual void FadeIn(double duration, uint32_t colour, double offset) = 0;
    // The speaker's portrait (borrowed); null shows none.
    virtual void SetPortrait(const CTexture* texture) = 0;
};

// The game's conversation window once it exists; null before (and in tests
// that run conversations without one).
inline IConvWindow* gConvWindow = nullptr;
