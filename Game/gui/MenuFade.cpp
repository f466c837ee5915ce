/*
 * Helpers for timed fades: splitting colours into channels, progress on ei.time2, and packing
 * channel values into an ARGB factor.
 */
#include "Game/gui/MenuFade.h"

#include <limits>

#include "engine3D/core/eng_interface.h"

namespace menufade {

void SplitColour(uint32_t argb, float channels[4]) {
    const int shifts[4] = {16, 8, 0, 24};
    // Channels come out in the order red, green, blue, alpha; the factor is 1/255.
    for (int i = 0; i < 4; ++i) channels[i] = float((argb >> shifts[i]) & 0xFF) * 0.003921569f;
}

double Progress(double start, double duration, double startProgress) {
    // The negated test also catches a NaN duration. Infinite progress means the fade is over.
    if (!(duration > 0.0)) return std::numeric_limits<double>::infinity();
    return (ei.time2 - start) / duration + startProgress;
}

uint32_t ChannelByte(double value) {
    if (value >= 1.0) return 255;
    if (value <= 0.0) return 0;
    // Rounds half up, so 0.5 gives 128.
    return static_cast<uint32_t>(value * 255.0 + 0.5);
}

namespace {

uint32_t Pack(const double channels[4]) {
    return ChannelByte(channels[3]) << 24 | ChannelByte(channels[0]) << 16 | ChannelByte(channels[1]) << 8 |
           ChannelByte(channels[2]);
}

}  // namespace

uint32_t Factor(double p, const float colour[4], bool fadingOut) {
    double channels[4];
    for (int i = 0; i < 4; ++i) {
        // Example: p 0.5 with a colour channel of 0 gives 0.5, byte 128 both fading in and out.
        // With a channel of 1 it gives 1.0, which is 255 fading in and 0 fading out.
        const double value = p + p * colour[i];
        channels[i] = fadingOut ? 1.0 - value : value;
    }
    return Pack(channels);
}

uint32_t TransparencyFactor(double transparency) {
    const double v = 1.0 - transparency;
    const double channels[4] = {v, v, v, v};
    return Pack(channels);
}

}  // namespace menufade
