#pragma once

#include <string>

#include "Game/conversation/ConvGraph.h"

// Sets a text in one language; the current language stays as it was.
void SetText(TConvText& text, int language, const std::u16string& value);

// Everything the file keeps, one line per item (texts as code units), so two
// graphs compare as strings and a failure shows where they differ.
std::string Describe(const CConversation& graph);

// Written and read back through memory.
void RoundTrip(const CConversation& from, CConversation& to);

// A graph with every kind of node, transition, rule and variable:
//   0 (start, speaker 0) -> 1 (dummy) -> 2 (end, speaker 1) and 0 -> 3 (speaker 5,
//   type 5 = end and another bit) with 3 -> 2; rules of each class on nodes and
//   transitions; texts in Slovak and English; three variables.
void BuildSample(CConversation& graph);

// Saves the current 16-bit text language and puts it back.
class CLanguageGuard {
public:
    CLanguageGuard() : language(TConvText::GetCurrentLanguage()) {}
    ~CLanguageGuard() { TConvText::SetCurrentLanguage(language); }

private:
    int language;
};
