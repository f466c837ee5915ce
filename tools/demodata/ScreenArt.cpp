#include "tools/demodata/ScreenArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace screenart {

namespace {

struct TRgb {
    float r, g, b;
};

TRgb Rgb(uint32_t argb) { return {float(argb >> 16 & 0xFFu), float(argb >> 8 & 0xFFu), float(argb & 0xFFu)}; }

uint32_t Argb(float a, TRgb c) {
    auto byte = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return byte(a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

TRgb Mix(TRgb a, TRgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
TRgb Scale(TRgb a, float f) { return {a.r * f, a.g * f, a.b * f}; }

// The colour a over b, both ARGB.
uint32_t Over(uint32_t a, uint32_t b) {
    const float aa = float(a >> 24) / 255.0f, ba = float(b >> 24) / 255.0f;
    const float out = aa + ba * (1.0f - aa);
    if (out <= 0.0f) return 0;
    const TRgb ca = Rgb(a), cb = Rgb(b);
    const TRgb c{(ca.r * aa + cb.r * ba * (1.0f - aa)) / out, (ca.g * aa + cb.g * ba * (1.0f - aa)) / out,
                 (ca.b * aa + cb.b * ba * (1.0f - aa)) / out};
    return Argb(out * 255.0f, c);
}

// How far inside a w x h rectangle a texel lies (0 on its edge).
int Inside(int x, int y, int w, int h) { return std::min({x, y, w - 1 - x, h - 1 - y}); }

// Distance from a point to the segment a-b.
float Segment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Coverage of a stroke of that half width at distance d (a soft edge one texel wide).
float Stroke(float d, float half) { return std::clamp(half + 0.5f - d, 0.0f, 1.0f); }

// A slot's look: the ground in the middle and at the edges, the frame's light and dark sides.
struct TSlotLook {
    TRgb middle, outer, light, dark;
};

TSlotLook Look(ESlot slot) {
    switch (slot) {
    case ESlot::kWorn: return {{58, 72, 96}, {30, 38, 54}, {150, 172, 205}, {52, 62, 84}};
    case ESlot::kGained: return {{58, 84, 52}, {30, 44, 28}, {150, 190, 130}, {50, 70, 44}};
    case ESlot::kLost: return {{96, 50, 44}, {52, 26, 24}, {205, 140, 120}, {84, 44, 38}};
    default: return {{66, 56, 44}, {36, 30, 24}, {176, 146, 104}, {74, 58, 40}};
    }
}

}  // namespace

uint32_t SlotTexel(ESlot slot, int x, int y) {
    const TSlotLook look = Look(slot);
    const int edge = Inside(x, y, kSlotSide, kSlotSide);
    if (edge < 1) return Argb(255, {16, 12, 10});
    // A bevel two texels wide: lit from the top left.
    if (edge < 3) return Argb(255, x + y < kSlotSide - 1 ? look.light : look.dark);
    // The ground: lighter in the middle, with a thin inner shadow under the bevel.
    const float r = std::hypot(float(x) - 39.5f, float(y) - 39.5f) / 40.0f;
    TRgb ground = Mix(look.middle, look.outer, std::clamp(r * r, 0.0f, 1.0f));
    if (edge < 5) ground = Scale(ground, 0.75f);
    return Argb(255, ground);
}

uint32_t FocusTexel(int x, int y) {
    const int edge = Inside(x, y, kSlotSide, kSlotSide);
    if (edge >= 4) return 0;
    // Gold, brightest in the middle of the frame's width.
    const float f = edge == 1 || edge == 2 ? 1.0f : 0.7f;
    return Argb(255, Scale({255, 214, 90}, f));
}

uint32_t EmptySlotTexel(int x, int y) {
    const int edge = Inside(x, y, kSlotSide, kSlotSide);
    if (edge < 0) return 0;
    if (edge < 1) return Argb(255, {104, 84, 60});  // a thin bronze line round it
    // Sunk: a shadow along the top and the left.
    const bool shadow = (x < 5 || y < 5) && x + y < kSlotSide * 2 - 10;
    return Argb(255, shadow ? TRgb{18, 14, 11} : TRgb{30, 25, 20});
}

uint32_t GridTexel(int left, int top, int x, int y) {
    const int dx = x - left, dy = y - top;
    if (dx >= 0 && dy >= 0) {
        const int column = dx / 83, row = dy / 85;
        if (column < 5 && row < 3) {
            const uint32_t slot = EmptySlotTexel(dx - column * 83, dy - row * 85);
            if (slot && dx - column * 83 < kSlotSide && dy - row * 85 < kSlotSide) return slot;
        }
    }
    return kPanel;
}

namespace {

// The picture without its outline, or the outline round a picture: a dark
// texel where a neighbour is mostly covered.
uint32_t Outlined(uint32_t (*core)(int, int), int x, int y) {
    if (const uint32_t texel = core(x, y)) return texel;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && x + dx >= 0 && y + dy >= 0 && x + dx < kSlotSide && y + dy < kSlotSide &&
                core(x + dx, y + dy) >> 24 > 0x80u)
                return 0x90100C08u;
    return 0;
}

uint32_t SwordCore(int x, int y) {
    // Along the diagonal from the tip at the top left (a) down to the pommel (d).
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    const float along = (px + py) / std::sqrt(2.0f), across = (px - py) / std::sqrt(2.0f);
    const float tip = 9.0f * std::sqrt(2.0f), guard = 55.0f * std::sqrt(2.0f);
    uint32_t out = 0;
    // The blade: widening from the tip, its ridge along the middle.
    if (along >= tip && along < guard) {
        const float half = std::min(4.5f, (along - tip) * 0.6f + 0.8f);
        const float cover = Stroke(std::abs(across), half);
        if (cover > 0.0f) {
            TRgb steel = Rgb(kSwordSteel);
            if (std::abs(across) > 1.5f) steel = across < 0 ? TRgb{214, 220, 232} : TRgb{120, 128, 142};
            out = Argb(255 * cover, steel);
        }
    }
    // The guard across the blade, the grip of leather and the pommel.
    const float gx = guard / std::sqrt(2.0f);
    const float crossGuard = Segment(px, py, gx - 11.0f, gx + 11.0f, gx + 11.0f, gx - 11.0f);
    const float grip = Segment(px, py, gx + 3.0f, gx + 3.0f, gx + 13.0f, gx + 13.0f);
    const float pommel = std::hypot(px - (gx + 16.0f), py - (gx + 16.0f));
    if (const float c = Stroke(crossGuard, 2.6f); c > 0.0f)
        out = Over(Argb(255 * c, crossGuard < 1.0f ? TRgb{232, 196, 96} : TRgb{176, 136, 58}), out);
    if (const float c = Stroke(grip, 2.4f); c > 0.0f)
        out = Over(Argb(255 * c, (x + y) % 4 < 2 ? TRgb{108, 66, 36} : TRgb{84, 50, 28}), out);
    if (const float c = Stroke(pommel, 3.6f); c > 0.0f)
        out = Over(Argb(255 * c, pommel < 1.8f ? TRgb{240, 208, 120} : TRgb{176, 136, 58}), out);
    return out;
}

uint32_t MoneyCore(int x, int y) {
    // Three coins: two lying, one standing behind them.
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    struct TCoin {
        float cx, cy, rx, ry;
    };
    const TCoin coins[] = {{46, 34, 15, 15}, {30, 52, 17, 8}, {50, 58, 17, 8}};
    uint32_t out = 0;
    for (const TCoin& c : coins) {
        // A coin's rim below its face when it lies (its thickness).
        const bool lying = c.ry < c.rx;
        for (int layer = lying ? 1 : 0; layer >= 0; --layer) {
            const float oy = c.cy + float(layer) * 4.0f;
            const float d = std::hypot((px - c.cx) / c.rx, (py - oy) / c.ry);
            if (d > 1.0f) continue;
            TRgb gold{236, 190, 64};
            if (layer == 1)
                gold = {150, 108, 30};
            else if (d > 0.78f)
                gold = {196, 148, 40};
            else if ((px - c.cx) + (py - oy) < -c.rx * 0.4f)
                gold = {252, 226, 130};
            out = Over(Argb(255, gold), out);
        }
    }
    return out;
}

}  // namespace

// A dark outline one texel round each, so that it stands on any ground.
uint32_t SwordTexel(int x, int y) { return Outlined(SwordCore, x, y); }
uint32_t MoneyTexel(int x, int y) { return Outlined(MoneyCore, x, y); }

uint32_t Centred(uint32_t (*texel64)(int, int), int x, int y) {
    constexpr int margin = (kSlotSide - 64) / 2;
    if (x < margin || y < margin || x >= margin + 64 || y >= margin + 64) return 0;
    return texel64(x - margin, y - margin);
}

uint32_t FigureTexel(int x, int y) {
    // A standing figure seen from the front: head, body, arms, legs; a
    // faint fill in a bronze outline.
    const float px = float(x) + 0.5f, py = float(y) + 0.5f, cx = kFigureWidth / 2.0f;
    float d = 1e9f;
    d = std::min(d, std::hypot((px - cx) / 22.0f, (py - 40.0f) / 27.0f) * 22.0f - 22.0f);  // head
    d = std::min(d, Segment(px, py, cx, 66, cx, 80) - 9.0f);                               // neck
    // The body, wider at the shoulders.
    if (py >= 80 && py <= 190) {
        const float half = 44.0f - (py - 80.0f) * 0.12f;
        d = std::min(d, std::abs(px - cx) - half);
    }
    d = std::min(d, Segment(px, py, cx - 46, 88, cx - 60, 200) - 9.0f);  // arms
    d = std::min(d, Segment(px, py, cx + 46, 88, cx + 60, 200) - 9.0f);
    d = std::min(d, Segment(px, py, cx - 18, 190, cx - 22, 326) - 13.0f);  // legs
    d = std::min(d, Segment(px, py, cx + 18, 190, cx + 22, 326) - 13.0f);
    if (d > 1.5f) return 0;
    if (d > -1.5f) return Argb(150, {140, 112, 80});
    return Argb(46, {140, 112, 80});
}

uint32_t SlotHintTexel(int slot, int x, int y) {
    const uint32_t ground = EmptySlotTexel(x, y);
    // The outline of what goes there, in the upper part of the square (the
    // slot's name is written under it).
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float d = 1e9f;
    switch (slot) {
    case 0:  // a headband: a band round a head's outline
        d = std::min(std::abs(std::hypot((px - 40) / 16.0f, (py - 34) / 18.0f) - 1.0f) * 16.0f,
                     std::abs(py - 28.0f) < 3.0f && std::abs(px - 40.0f) < 16.0f ? 0.0f : 1e9f);
        break;
    case 1:  // a tunic
        d = std::min({Segment(px, py, 26, 14, 54, 14), Segment(px, py, 26, 14, 16, 26), Segment(px, py, 54, 14, 64, 26),
                      Segment(px, py, 28, 22, 28, 52), Segment(px, py, 52, 22, 52, 52),
                      Segment(px, py, 28, 52, 52, 52)});
        break;
    case 2:  // a belt with its buckle
        d = std::min({Segment(px, py, 12, 28, 68, 28), Segment(px, py, 12, 40, 68, 40),
                      std::abs(std::max(std::abs(px - 40.0f), std::abs(py - 34.0f)) - 8.0f)});
        break;
    case 3:  // a sword
        d = std::min(
            {Segment(px, py, 20, 14, 52, 46), Segment(px, py, 46, 52, 58, 40), Segment(px, py, 52, 46, 62, 56)});
        break;
    case 4:  // a necklace with a pendant
        d = std::min(py >= 14.0f ? std::abs(std::hypot((px - 40) / 20.0f, (py - 14) / 24.0f) - 1.0f) * 20.0f : 1e9f,
                     std::abs(std::hypot(px - 40, py - 44) - 5.0f));
        break;
    case 5:  // a bracelet seen aslant
        d = std::abs(std::hypot((px - 40) / 20.0f, (py - 32) / 10.0f) - 1.0f) * 12.0f;
        break;
    case 6:  // a ring with its stone
        d = std::min(std::abs(std::hypot(px - 40, py - 36) - 12.0f), std::abs(std::hypot(px - 40, py - 18) - 4.0f));
        break;
    default:  // a boot
        d = std::min({Segment(px, py, 30, 12, 30, 44), Segment(px, py, 44, 12, 44, 36), Segment(px, py, 44, 36, 60, 44),
                      Segment(px, py, 30, 50, 60, 50), Segment(px, py, 60, 44, 60, 50)});
        break;
    }
    const float cover = Stroke(d, 1.2f);
    if (cover <= 0.0f) return ground;
    return Over(Argb(110 * cover, {170, 140, 100}), ground);
}

uint32_t SignTexel(bool plus, uint32_t colour, int x, int y) {
    // The button 14 x 14 at (2, 5), clear round it.
    constexpr int side = 14;
    x -= 2;
    y -= 5;
    if (x < 0 || y < 0 || x >= side || y >= side) return 0;
    const int edge = Inside(x, y, side, side);
    const int corner = std::min(x, side - 1 - x) + std::min(y, side - 1 - y);
    if (corner < 2) return 0;
    const bool across = y >= 6 && y <= 7 && x >= 3 && x <= 10;
    const bool down = plus && x >= 6 && x <= 7 && y >= 3 && y <= 10;
    if (across || down) return kInk;
    if (edge < 1) return Argb(255, {224, 212, 184});
    return Argb(255, Scale(Rgb(colour), (125.0f - 3.5f * float(y)) / 100.0f));
}

uint32_t ListTexel(int width, int height, int x, int y) {
    const int edge = Inside(x, y, width, height);
    if (x < 2 || y < 2) return Argb(255, Rgb(kEdge));
    if (edge < 4 && (x < 4 || y < 4)) return Argb(240, {52, 44, 34});
    // Dark, a little lighter towards the top.
    return Argb(236, Mix({40, 34, 28}, {22, 19, 16}, float(y) / float(std::max(1, height))));
}

uint32_t ListEdgeTexel(bool bottom, int length, int x, int y) {
    // The closing piece: the ground's end, then the bronze line.
    const int across = bottom ? y : x;
    (void)length;
    if (across >= 10) return Argb(255, Rgb(kEdge));
    if (across >= 8) return Argb(240, {52, 44, 34});
    return Argb(236, {22, 19, 16});
}

uint32_t ListCornerTexel(int x, int y) {
    if (x >= 10 || y >= 10) return Argb(255, Rgb(kEdge));
    if (x >= 8 || y >= 8) return Argb(240, {52, 44, 34});
    return Argb(236, {22, 19, 16});
}

uint32_t HourglassTexel(int x, int y) {
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    // Two glass cones meeting in the middle between two wooden plates.
    if (py < 2.5f || py > 13.5f) return std::abs(px - 8.0f) < 6.5f && (py > 0.5f && py < 15.5f) ? 0xFFA07840u : 0;
    const float half = 1.0f + std::abs(py - 8.0f) * 0.85f;
    if (std::abs(px - 8.0f) > half) return 0;
    // Sand in the lower cone and a thread falling into it.
    const bool sand = (py > 10.0f && std::abs(px - 8.0f) < half - 0.8f) || std::abs(px - 8.0f) < 0.6f;
    if (sand) return 0xFFF0C050u;
    return std::abs(px - 8.0f) > half - 1.0f ? 0xFFE8E0D0u : 0x80C8D8E8u;
}

uint32_t GaugeColourTexel(int x, int y) {
    // The bar's closed end, at the screen's right edge, where the fight draws it to.
    if (x >= kGaugeWidth - 3) return Argb(255, Rgb(kEdge));
    // Amber sand, lighter along the bar's top, deeper towards its empty end.
    const float u = (float(x) + 0.5f) / kGaugeWidth, v = (float(y) + 0.5f) / kGaugeHeight;
    const TRgb sand = Mix({200, 120, 30}, {255, 204, 80}, u);
    const float light = 1.15f - 0.45f * v;
    return Argb(255, Scale(sand, light));
}

uint32_t GaugeMaskTexel(int x, int) {
    const float u = (float(x) + 0.5f) / kGaugeWidth;
    constexpr float kStart = 0.128f;
    if (u < kStart) return 0;
    // A notch every second: the mask moves by a sixth of its width a second.
    const float seconds = (u - kStart) * 6.0f;
    const float notch = std::abs(seconds - std::round(seconds)) * kGaugeWidth / 6.0f;
    if (seconds > 0.5f && notch < 1.0f) return 0;
    return 0xFFFFFFFFu;
}

}  // namespace screenart
