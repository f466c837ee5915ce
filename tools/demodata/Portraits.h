#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The people's portraits the screens show: a head and shoulders, in a circle
// for the shop ("<id>_kruh", 80 x 80) and square for a conversation
// ("<id>_hovor", 112 x 112, framed); the hero's in each of his four portrait levels
// ("HERO_kruh0" ... "HERO_hovor3"), the party's pictures, and the ring round the active side's
// portrait in the shop ("kruzok_active").
namespace portraits {

// A conversation's portrait stands at (75, 44) in its window, beside the
// sentence (from x 220, y 55) and over the answers (from y 170) and the end
// of a long sentence (at least four lines of 26 below y 55): 112 texels
// high, framed in its outer 4.
constexpr int kCircleSide = 80, kTalkSide = 112, kTalkFrame = 4;
// The party's pictures at the screen's top right: the hero's round portrait
// in the top left corner of a clear square ("HERO_kruh"), and the frame
// ("kamarati"), a gold ring round the place where the game draws the
// portrait (19, 38 into the frame).
constexpr int kPartySide = 128, kPartyPortraitX = 19, kPartyPortraitY = 38;
uint32_t PartyPortraitTexel(const std::vector<uint32_t>& circle, int x, int y);
uint32_t PartyFrameTexel(int x, int y);

// The portrait's texels (ARGB, rows from the top) of a character of the demo
// ("HERO", "ELDER", "GUARD", "MERCHANT", "BANDIT"), round or square.
std::vector<uint32_t> PortraitTexels(const std::string& id, int side, bool round);

// Every portrait and the ring into "menu/default"; false, with the reason,
// when a file could not be written.
bool WritePortraits(const std::filesystem::path& root, std::string& error);

}  // namespace portraits
