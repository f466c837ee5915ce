#pragma once

#include <string>

// Conversions of conversation texts. Windows-1250 is the game's 8-bit text;
// a character it lacks becomes '?'. Invalid UTF-8 and unpaired surrogates
// become U+FFFD.
std::string ToCp1250(const std::u16string& text);
std::u16string FromCp1250(const std::string& text);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

// Leading and trailing space, tab, CR and LF removed; inner runs become one space.
std::u16string CollapseSpace(const std::u16string& text);
std::string CollapseSpace(const std::string& text);
