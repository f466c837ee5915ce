/*
 * Tests packed ARGB8888 colour interpolation, where each channel is blended and floored and the
 * fraction is clamped. It also tests CDVColorGradient's sorted keys and lookups, and the same
 * gradient driven from a script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "Game/core/ColorGradient.h"

namespace coretest {
namespace {

TEST(ColorGradient, InterpolationOfPackedColours) {
    struct TCase {
        float fraction;
        uint32_t from, to, expected;
    };
    // Trace: at 0.25, alpha goes 0x80 to 0x00, giving 96 = 0x60. Red goes 255 to 0, giving 191.25,
    // floored to 0xBF. Blue goes 0 to 255, giving 63.75, floored to 0x3F. Equal channels such as
    // 0xFF and 0xFF can come out one lower, at 0xFE.
    const TCase cases[] = {
        {0.25f, 0x80FF0000u, 0x000000FFu, 0x60BF003Fu},
        {0.5f, 0xFF000000u, 0xFFFFFFFFu, 0xFE7F7F7Fu},
        {1.0f, 0x12345678u, 0x9ABCDEF0u, 0x9ABCDEF0u},
        {0.0f, 0x12345678u, 0x9ABCDEF0u, 0x12345678u},
        {0.999f, 0x00000000u, 0xFFFFFFFFu, 0xFEFEFEFEu},  // a = 255
        {0.5f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},    // floors, no carry
        {0.5f, 0x01010101u, 0x00000000u, 0x00000000u},
        // Out of 0..1 it stays at the ends.
        {-2.0f, 0x11223344u, 0x55667788u, 0x11223344u},
        {7.0f, 0x11223344u, 0x55667788u, 0x55667788u},
        {std::numeric_limits<float>::quiet_NaN(), 0x11223344u, 0x55667788u, 0x11223344u},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CInterpolatorARGB8888::Interpolate(c.fraction, c.from, c.to), c.expected)
            << std::hex << c.from << " " << c.to << " at " << c.fraction;
}

TEST(ColorGradient, KeysStaySortedAndLookupsInterpolate) {
    CDVColorGradient gradient;
    // With no keys every lookup gives 0.
    EXPECT_EQ(gradient.Get(0.5f), 0u) << "no keys";
    EXPECT_EQ(gradient.Add(1.0f, 0xFFFFFFFFu), &gradient) << "chained";
    EXPECT_EQ(gradient.Get(-3.0f), 0xFFFFFFFFu) << "one key gives its value everywhere";
    gradient.Add(0.0f, 0xFF000000u)->Add(0.5f, 0x11111111u)->Add(0.5f, 0x80808080u);
    ASSERT_EQ(gradient.GetKeys().size(), 3u) << "a second key at 0.5 replaces the first";
    EXPECT_EQ(gradient.GetKeys()[1].value, 0x80808080u);
    gradient.Add(std::numeric_limits<float>::quiet_NaN(), 0x12345678u);
    EXPECT_EQ(gradient.GetKeys().size(), 3u) << "a key at no position is refused";

    // Trace for 0.25: it is halfway between the keys at 0 (0xFF000000) and 0.5 (0x80808080). Alpha
    // gives 191.5, floored to 0xBF, and each colour channel gives 0x40. NaN gives the first key.
    const std::pair<float, uint32_t> lookups[] = {
        {-5.0f, 0xFF000000u}, {0.0f, 0xFF000000u},
        {0.25f, 0xBF404040u}, {0.5f, 0x80808080u},
        {0.75f, 0xBFBFBFBFu}, {1.0f, 0xFFFFFFFFu},
        {5.0f, 0xFFFFFFFFu},  {std::numeric_limits<float>::quiet_NaN(), 0xFF000000u},
    };
    for (const auto& [t, colour] : lookups) EXPECT_EQ(gradient.Get(t), colour) << t;
}

class ColorGradientScript : public CoreTest {};

TEST_F(ColorGradientScript, ScriptsChainAddsAndReadColours) {
    ombric::CProgram* program =
        Compile("gradient.sc",
                "CDVColorGradient g;\n"
                "int Build() { g.Add(1.0, 0xFFFFFFFF).Add(0.0, 0xFF000000); return g.Get(0.5); }\n");
    CDVColorGradient gradient;
    // Binding the script's variable to this object makes the script's Adds land on these keys.
    program->SetObjectVariable("g", &gradient);
    // CallInt returns a signed int, so the packed colour is cast back. 0.5 between black and white
    // floors to 0xFE7F7F7F.
    EXPECT_EQ(static_cast<uint32_t>(CallInt(program, "Build")), 0xFE7F7F7Fu);
    EXPECT_EQ(gradient.GetKeys().size(), 2u);
}

}  // namespace
}  // namespace coretest
