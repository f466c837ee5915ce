#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The use icon's sprite sheet ("ikonky.dds"): the frames the game shows over
// the hero's head where the action key works, 35 x 35 in cells of 36 x 36,
// fourteen to a row, in the loops the game plays for each kind of active
// point: talk (frames 0 to 8, a speech bubble), search (9 to 13, a
// magnifying glass), take (14 to 28, a reaching hand), use (29 to 40, a
// turning cog) and door (41 to 44, a door opening); frame 45 is the world
// map's door, small and high over a pointer down to the hero's head.
namespace useicons {

constexpr int kCell = 36;
constexpr int kFrame = 35;
constexpr int kSheetWidth = 512;
constexpr int kSheetHeight = 256;
constexpr int kFramesPerRow = kSheetWidth / kCell;
constexpr int kFrames = 46;
constexpr int kMapDoorFrame = 45;

// The sheet's pixels (0xAARRGGBB, rows from the top).
std::vector<uint32_t> Sheet();
// The sheet as a DDS file.
std::string SheetDds();

}  // namespace useicons
