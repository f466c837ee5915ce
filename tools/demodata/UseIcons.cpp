#include "tools/demodata/UseIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/d3d/core/ImageFile.h"

namespace useicons {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A shape as its signed distance (negative inside), in frame pixels from the
// frame's middle.
using TShape = std::function<float(float x, float y)>;

float Circle(float x, float y, float r) { return std::hypot(x, y) - r; }

float Box(float x, float y, float hx, float hy, float round) {
    const float dx = std::fabs(x) - hx + round, dy = std::fabs(y) - hy + round;
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f) - round;
}

// A stroke from a to b of radius r.
float Capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - ax - t * dx, y - ay - t * dy) - r;
}

// Talk: a bubble with three dots, breathing.
float Bubble(float x, float y, int k) {
    const float s = 1.0f + 0.07f * std::sin(2 * kPi * float(k) / 9);
    x /= s;
    y /= s;
    const float body = std::hypot(x / 13.0f, (y + 2) / 10.0f) * 10.0f - 10.0f;
    const float tail = Capsule(x, y, -4, 6, -9, 14, 2.2f);
    float shape = std::min(body, tail);
    for (float dx : {-6.0f, 0.0f, 6.0f}) shape = std::max(shape, -Circle(x - dx, y + 2, 1.8f));
    return shape * s;
}

// Search: a magnifying glass, swaying.
float Glass(float x, float y, int k) {
    const float a = 0.25f * std::sin(2 * kPi * float(k) / 5);
    const float c = std::cos(a), s = std::sin(a);
    const float rx = c * x + s * y, ry = -s * x + c * y;
    const float ring = std::fabs(Circle(rx + 3, ry + 3, 8)) - 2.2f;
    const float handle = Capsule(rx, ry, 3, 3, 11, 11, 2.6f);
    return std::min(ring, handle);
}

// Take: an open hand reaching down, closing as it goes.
float Hand(float x, float y, int k) {
    const float t = 0.5f - 0.5f * std::cos(2 * kPi * float(k) / 15);
    y -= 3 * t;
    float shape = Box(x, y + 4, 7, 6, 3);
    const float curl = 4 * t;
    for (int f = 0; f < 4; ++f) {
        const float fx = -5.4f + 3.6f * float(f);
        const float length = (f == 1 || f == 2 ? 10.0f : 8.5f) - curl;
        shape = std::min(shape, Capsule(x, y, fx, 0, fx, length, 1.6f));
    }
    shape = std::min(shape, Capsule(x, y, -7, -3, -13 + 3 * t, -8, 1.8f));
    return shape;
}

// Use: a cog of eight teeth, turning.
float Cog(float x, float y, int k) {
    const float turn = 2 * kPi * float(k) / 12 / 8;
    const float r = std::hypot(x, y);
    const float a = std::atan2(y, x) + turn;
    const float teeth = std::cos(8 * a) > 0.3f ? 2.8f : 0.0f;
    const float outer = r - (9.5f + teeth);
    return std::max(outer, -Circle(x, y, 3.5f));
}

// Door: a frame and its leaf swinging open.
float Door(float x, float y, int k) {
    const float open = float(k) / 3;
    const float frame = std::max(Box(x, y, 10, 14, 1), -Box(x, y + 1, 7.5f, 12.5f, 0.5f));
    const float width = 7.5f * (1 - 0.75f * open);
    const float leaf = Box(x + 7.5f - width, y + 1, width, 12.5f, 0.5f);
    return std::min(frame, std::max(leaf, -Circle(x + 7.5f - 2 * width + 2.5f, y + 1, 1.2f)));
}

// Map door: a small open door high in the frame and a pointer under it, so
// that over the hero seen from the map's steep camera his head stays in view.
float MapDoor(float x, float y) {
    constexpr float kScale = 0.6f;
    const float door = Door(x / kScale, (y + 6.0f) / kScale, 2) * kScale;
    const float pointer = std::max(7.0f - y, std::fabs(x) - (13.0f - y) * 0.7f);
    return std::min(door, pointer);
}

// The shape of a frame by its number.
float Shape(int frame, float x, float y) {
    if (frame <= 8) return Bubble(x, y, frame);
    if (frame <= 13) return Glass(x, y, frame - 9);
    if (frame <= 28) return Hand(x, y, frame - 14);
    if (frame <= 40) return Cog(x, y, frame - 29);
    if (frame <= 44) return Door(x, y, frame - 41);
    return MapDoor(x, y);
}

uint32_t Colour(float alpha, float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return c(alpha * 255) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

std::vector<uint32_t> Sheet() {
    std::vector<uint32_t> pixels(size_t(kSheetWidth) * kSheetHeight, 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        const int cx = (frame % kFramesPerRow) * kCell, cy = (frame / kFramesPerRow) * kCell;
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                // Four samples per pixel smooth the edges.
                float fill = 0, line = 0;
                for (const auto& [ox, oy] : {std::pair{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}}) {
                    // The glyph sits high in its frame, clear of the head under it.
                    const float d = Shape(frame, float(x) + ox - 17.5f, float(y) + oy - 14.5f);
                    fill += d < 0 ? 0.25f : 0.0f;
                    line += d < 1.6f ? 0.25f : 0.0f;
                }
                if (line <= 0) continue;
                // Gold, lighter at the top, inside a dark outline.
                const float light = 1.1f - 0.35f * float(y) / kFrame;
                const float r = 250 * light, g = 200 * light, b = 90 * light;
                const float k = line > 0 ? fill / line : 0;
                pixels[size_t(cy + y) * kSheetWidth + size_t(cx + x)] =
                    Colour(line, 50 + (r - 50) * k, 30 + (g - 30) * k, 15 + (b - 15) * k);
            }
    }
    return pixels;
}

std::string SheetDds() {
    return dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                              {{dv::d3d::ImageLevel{UINT(kSheetWidth), UINT(kSheetHeight), 1, Sheet()}}});
}

}  // namespace useicons
