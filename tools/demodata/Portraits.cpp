/*
 * Draws the demo's portraits from code and writes them as DDS files. Colour maps a point of the
 * square from -1 to 1 to a colour by testing ellipses in a fixed order: hood or helmet first, then
 * the face's features, then beard, neck, shoulders and ground. PortraitTexels samples Colour at
 * each texel's centre, clears the corners of round portraits and frames square ones.
 * WritePortraits writes a square and a round portrait for each look, plus the hero's party
 * pictures and level copies, then the ring. It stops at the first file that fails.
 */
#include "tools/demodata/Portraits.h"

#include <algorithm>
#include <cmath>

#include "tools/demodata/DemoMenus.h"
#include "tools/minidata/MiniData.h"

namespace portraits {

namespace {

// The channels run from 0 to 255 as floats and are scaled by the light before rounding.
struct TRgb {
    float r, g, b;
};

// How a person looks: skin, hair, clothes and the ground behind, and what he wears on his head.
struct TLook {
    const char* id;
    TRgb skin, hair, clothes, ground;
    enum { kHair, kBeard, kHelmet, kHood } head;
};
// The first entry is also the look for an id that matches none.
const TLook kLooks[] = {
    {"HERO", {225, 180, 150}, {100, 60, 30}, {60, 115, 60}, {40, 60, 95}, TLook::kHair},
    {"ELDER", {215, 175, 150}, {232, 232, 226}, {125, 92, 60}, {75, 55, 40}, TLook::kBeard},
    {"GUARD", {210, 165, 135}, {150, 152, 162}, {70, 82, 140}, {40, 42, 62}, TLook::kHelmet},
    {"MERCHANT", {220, 172, 140}, {35, 28, 24}, {130, 70, 110}, {85, 65, 30}, TLook::kHair},
    {"BANDIT", {190, 150, 120}, {62, 60, 58}, {75, 62, 50}, {62, 30, 30}, TLook::kHood},
};

// Edges count as inside. For example, (0.36, -0.1) against the head's ellipse gives du = 1, dv =
// 0, so it is inside.
bool InEllipse(float u, float v, float cu, float cv, float ru, float rv) {
    const float du = (u - cu) / ru, dv = (v - cv) / rv;
    return du * du + dv * dv <= 1.0f;
}

uint32_t Argb(float a, TRgb c, float light) {
    // Light can push a channel past 255, so the result is clamped after rounding.
    auto byte = [light](float v) { return uint32_t(std::clamp(std::lround(v * light), 0L, 255L)); };
    return uint32_t(std::clamp(std::lround(a), 0L, 255L)) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The colour at (u, v), both -1 to 1, v down.
TRgb Colour(const TLook& look, float u, float v) {
    const TRgb eye{40, 30, 30}, mouth{150, 80, 70};
    const bool head = InEllipse(u, v, 0.0f, -0.1f, 0.36f, 0.46f);
    // The hood is the band between two ellipses, with the face showing through the inner one. It
    // is tested before the head, so it covers it.
    if (look.head == TLook::kHood && InEllipse(u, v, 0.0f, -0.08f, 0.52f, 0.62f) &&
        !InEllipse(u, v, 0.0f, 0.0f, 0.29f, 0.36f))
        return look.hair;
    // The helmet is the part of its ellipse above v -0.14, plus a nose guard where |u| < 0.05.
    if (look.head == TLook::kHelmet && InEllipse(u, v, 0.0f, -0.24f, 0.43f, 0.4f) &&
        (v < -0.14f || std::fabs(u) < 0.05f))
        return look.hair;
    if (head) {
        if (InEllipse(u, v, -0.13f, -0.08f, 0.045f, 0.045f) || InEllipse(u, v, 0.13f, -0.08f, 0.045f, 0.045f))
            return eye;
        // A shadow under the hood's brim. It is tested after the eyes, so the eyes still show in
        // it.
        if (look.head == TLook::kHood && v > -0.16f && v < 0.0f) return TRgb{45, 40, 38};
        // Hair and beard looks both get a cap of hair above v -0.28.
        if ((look.head == TLook::kHair || look.head == TLook::kBeard) && v < -0.28f) return look.hair;
        if (look.head == TLook::kBeard && v > 0.1f) return look.hair;
        if (std::fabs(u) < 0.1f && std::fabs(v - 0.2f) < 0.02f) return mouth;
        return look.skin;
    }
    // Below the chin, outside the head's ellipse.
    if (look.head == TLook::kBeard && InEllipse(u, v, 0.0f, 0.32f, 0.3f, 0.36f)) return look.hair;
    // The neck is 85 % of the skin's colour.
    if (std::fabs(u) < 0.16f && v > 0.25f && v < 0.7f)
        return TRgb{look.skin.r * 0.85f, look.skin.g * 0.85f, look.skin.b * 0.85f};
    // The shoulders' ellipse is centred below the picture, so only its top shows.
    if (InEllipse(u, v, 0.0f, 1.1f, 0.88f, 0.52f)) return look.clothes;
    // The ground, lighter towards the top.
    const float f = 1.15f - 0.3f * (v + 1.0f) / 2.0f;
    return TRgb{look.ground.r * f, look.ground.g * f, look.ground.b * f};
}

}  // namespace

std::vector<uint32_t> PortraitTexels(const std::string& id, int side, bool round) {
    // The last look whose id matches wins; an unknown id keeps the first look.
    const TLook* look = &kLooks[0];
    for (const TLook& l : kLooks)
        if (id == l.id) look = &l;
    std::vector<uint32_t> out;
    out.reserve(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Texel centres are used. For example, with side 80, x 0 gives 0.5 / 80 * 2 - 1 =
            // -0.9875.
            const float u = (float(x) + 0.5f) / float(side) * 2.0f - 1.0f;
            const float v = (float(y) + 0.5f) / float(side) * 2.0f - 1.0f;
            const float r = std::hypot(u, v);
            if (round && r > 1.0f) {
                // Fully transparent outside the circle.
                out.push_back(0);
                continue;
            }
            // Lit from the upper left; a dark rim round the circle. The square
            // one (a conversation's) in its own frame: a dark line, a bronze
            // band lit from the top left, a dark line.
            if (!round) {
                const int edge = std::min({x, y, side - 1 - x, side - 1 - y});
                if (edge < kTalkFrame) {
                    // The frame is kTalkFrame wide: the outermost and innermost rings are dark
                    // lines, the ones between are bronze. The diagonal x + y < side splits the
                    // bronze into a lit and a shaded shade.
                    const bool line = edge == 0 || edge == kTalkFrame - 1;
                    const TRgb bronze = x + y < side ? TRgb{196, 160, 104} : TRgb{120, 92, 60};
                    out.push_back(Argb(255, line ? TRgb{24, 18, 12} : bronze, 1.0f));
                    continue;
                }
            }
            const bool rim = round && r > 0.93f;
            // Light falls off along u + v. For example, (-0.7, -0.7) gets 1.168 and (0.7, 0.7)
            // gets 0.832. The rim, where r is over 0.93, is flat at 0.35.
            const float light = rim ? 0.35f : 1.0f - 0.12f * (u + v);
            out.push_back(Argb(255, Colour(*look, u, v), light));
        }
    return out;
}

uint32_t PartyPortraitTexel(const std::vector<uint32_t>& circle, int x, int y) {
    // The portrait fills the top left kCircleSide square and the rest is clear. The circle must
    // hold kCircleSide² texels.
    return x < kCircleSide && y < kCircleSide ? circle[size_t(y * kCircleSide + x)] : 0u;
}

uint32_t PartyFrameTexel(int x, int y) {
    // Distance from the centre of the place the game draws the portrait: (19 + 40, 38 + 40) = (59,
    // 78).
    const float r = std::hypot(float(x) + 0.5f - float(kPartyPortraitX + kCircleSide / 2),
                               float(y) + 0.5f - float(kPartyPortraitY + kCircleSide / 2));
    const float inner = kCircleSide / 2.0f;
    if (r <= inner) return 0u;  // the portrait shows through
    // The ring is 4 texels wide, from radius 40 to 44.
    if (r <= inner + 4.0f) return 0xFFE6BE3Cu;
    // A dark plate behind the ring, its corners clear.
    const bool plate = x >= 8 && x < kPartySide - 8 && y >= 24 && y < kPartySide - 2;
    return plate ? 0xC0302818u : 0u;
}

bool WritePortraits(const std::filesystem::path& root, std::string& error) {
    const std::filesystem::path dir = root / "menu" / "default";
    // Writes row-major texels as a side × side DDS. The reason for a failure goes into error.
    auto put = [&](const std::string& name, const std::vector<uint32_t>& texels, int side) {
        return WriteDataFile(dir / (name + ".dds"),
                             demomenus::Dds(side, side, [&](int x, int y) { return texels[size_t(y * side + x)]; }),
                             error);
    };
    for (const TLook& look : kLooks) {
        const std::string id = look.id;
        const std::vector<uint32_t> circle = PortraitTexels(id, kCircleSide, true);
        const std::vector<uint32_t> talk = PortraitTexels(id, kTalkSide, false);
        if (!put(id + "_hovor", talk, kTalkSide)) return false;
        // Other people's "_kruh" is their circle. The hero's "HERO_kruh" is the party picture
        // instead.
        if (id != "HERO") {
            if (!put(id + "_kruh", circle, kCircleSide)) return false;
            continue;
        }
        // The hero's own round portrait is his picture in the party.
        if (!WriteDataFile(
                dir / "HERO_kruh.dds",
                demomenus::Dds(kPartySide, kPartySide, [&](int x, int y) { return PartyPortraitTexel(circle, x, y); }),
                error) ||
            !WriteDataFile(dir / "kamarati.dds", demomenus::Dds(kPartySide, kPartySide, PartyFrameTexel), error))
            return false;
        // Each of the four levels gets the same circle and square.
        for (int level = 0; level < 4; ++level)
            if (!put("HERO_kruh" + std::to_string(level), circle, kCircleSide) ||
                !put("HERO_hovor" + std::to_string(level), talk, kTalkSide))
                return false;
    }
    // A gold ring just inside the portrait's circle.
    std::vector<uint32_t> ring;
    for (int y = 0; y < kCircleSide; ++y)
        for (int x = 0; x < kCircleSide; ++x) {
            // r is in circle radii, so 0.86 to 1.0 is 34.4 to 40 texels from the centre.
            const float r = std::hypot(float(x) + 0.5f - kCircleSide / 2.0f, float(y) + 0.5f - kCircleSide / 2.0f) /
                            (kCircleSide / 2.0f);
            ring.push_back(r > 0.86f && r <= 1.0f ? 0xFFE6BE3Cu : 0u);
        }
    // The result of this last write is the function's result.
    return put("kruzok_active", ring, kCircleSide);
}

}  // namespace portraits
