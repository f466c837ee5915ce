#pragma once

#include <cstdint>

// The pictures of the demo's 2D screens that are more than one colour: the
// item slots and icons, the equipment window's hints, the panels' empty
// slots, the level-up buttons and the fight lists' and gauges' looks. All in
// the palette of the screens' panels: dark brown wood with a bronze edge.
// Texels are ARGB, x right and y down from the picture's top left corner.
namespace screenart {

// The panels' colours: their fill, their edge, the dimmed game round them,
// the light ink of signs and icons.
constexpr uint32_t kPanel = 0xF02A241Eu, kEdge = 0xFF8C7050u, kDimmed = 0xD0141210u, kInk = 0xFFF4ECD8u;

// An item button's square (80 x 80) by what it shows: an item carried, an
// item worn (a blue tint), an item gained or lost in the pop-up (a green or
// a red tint); and the focus frame drawn over it.
constexpr int kSlotSide = 80;
enum class ESlot { kCarried, kWorn, kGained, kLost };
uint32_t SlotTexel(ESlot slot, int x, int y);
uint32_t FocusTexel(int x, int y);
// An empty slot sunk into a panel at (x, y) of an 80 x 80 cell: a darker
// square with a shadow at its top and left; 0 outside it (the panel shows).
uint32_t EmptySlotTexel(int x, int y);
// The panel's texel at a point of the screen: empty slots in the cells of
// a grid (first cell at (left, top), 83 across and 85 down, 5 x 3) over the
// panel's fill.
uint32_t GridTexel(int left, int top, int x, int y);

// The items' icons (80 x 80, the thing in the middle, clear round it). The
// sword's blade runs down the icon's diagonal from its top left, its ridge
// in kSwordSteel.
constexpr uint32_t kSwordSteel = 0xFFB0B8C8u;
uint32_t SwordTexel(int x, int y);
uint32_t MoneyTexel(int x, int y);
// An icon of 64 x 64 texels in the middle of the 80 x 80 square.
uint32_t Centred(uint32_t (*texel64)(int, int), int x, int y);

// The equipment window: a figure between the two columns of slots (160 x
// 340), and each slot's hint (80 x 80): its empty square with a faint
// outline of what goes there, by slot (0 headband, 1 armour, 2 belt,
// 3 weapon, 4 necklace, 5 bracelet, 6 ring, 7 boots).
constexpr int kFigureWidth = 160, kFigureHeight = 340;
uint32_t FigureTexel(int x, int y);
uint32_t SlotHintTexel(int slot, int x, int y);

// The level-up's plus and minus (16 x 20): a light sign in a small rounded
// button of the colour, lighter at its top, 14 x 14 with two clear columns
// on its left (the base value ends just before the plus) and five clear rows
// above it: the program puts the button 3 pixels below its row's text,
// whose digits stand 8 to 22 pixels below it at the screen's scale.
constexpr int kSignSide = 16, kSignHeight = 20;
uint32_t SignTexel(bool plus, uint32_t colour, int x, int y);

// The fight's lists: their dark ground with a bronze line inside its top
// and left edges, and the pieces that close them at the bottom and the
// right (12 texels thick).
uint32_t ListTexel(int width, int height, int x, int y);
uint32_t ListEdgeTexel(bool bottom, int length, int x, int y);
uint32_t ListCornerTexel(int x, int y);
// An hourglass (16 x 16) marking the fighters' time gauges.
constexpr int kHourglassSide = 16;
uint32_t HourglassTexel(int x, int y);
// The time gauge: its colour along the bar (amber sand, darker at the
// empty end), and its mask: opaque from u = 0.128 on, with a notch every
// second of the six the bar shows, clear before (the fight slides the mask
// with the time left, so the bar shortens towards its right end).
constexpr int kGaugeWidth = 256, kGaugeHeight = 16;
uint32_t GaugeColourTexel(int x, int y);
uint32_t GaugeMaskTexel(int x, int y);

}  // namespace screenart
