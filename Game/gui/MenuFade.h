#pragma once

#include <cstdint>

// The timed fades of pictures and captions: progress on the engine's second
// clock and the texture factor that the menu material modulates with.
namespace menufade {

// The four channels (red, green, blue, alpha) of an ARGB colour, each 0 to 1.
void SplitColour(uint32_t argb, float channels[4]);

// (now - start) / duration + startProgress. A fade of no duration is over at once.
double Progress(double start, double duration, double startProgress);

// A channel value as a byte: 255 from 1 up, 0 from 0 down, else rounded.
uint32_t ChannelByte(double value);

// The factor of a fade at progress p: each channel p + p * colour (fading in)
// or 1 - (p + p * colour) (fading out).
uint32_t Factor(double p, const float colour[4], bool fadingOut);

// 1 - transparency in all four channels.
uint32_t TransparencyFactor(double transparency);

}  // namespace menufade
