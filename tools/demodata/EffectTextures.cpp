/*
 * Builds the effects' pictures texel by texel and writes them out. TorchTexels lays the torch's
 * frames on one sheet, each drawn by FlameTexel at a phase from 0 up to but not reaching 1, so the
 * last frame leads back into the first. InsectTexels draws the insect from ellipse tests.
 * WriteEffectTextures encodes the sheet as TGA and the insect as a one-level A8R8G8B8 DDS, and Put
 * writes each file after making its folders.
 */
#include "tools/demodata/EffectTextures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "platform/d3d/core/ImageFile.h"

namespace effecttextures {

namespace {

namespace fs = std::filesystem;

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Rounds each channel and clamps it to 0..255 before packing, so callers may pass out-of-range
// floats: 300 packs as 255, -3 as 0, 127.5 as 128.
uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// One frame's texel at (x, y) of the frame, the frame at phase t (0 to 1).
uint32_t FlameTexel(int x, int y, float t) {
    const float f = float(kTorchFrame);
    // Height above the frame's bottom and the flame's height, both 0 to 1.
    const float up = (f - 6.0f - float(y)) / f;
    // The height wavers between about 0.68 and 0.88 of the frame; at t = 0 it is 0.78 + 0.04 sin
    // 1, about 0.81.
    const float height = 0.78f + 0.06f * std::sin(kTau * 2 * t) + 0.04f * std::sin(kTau * 5 * t + 1.0f);
    if (up < 0.0f || up > height) return 0;
    const float h = up / height;
    // Tongues lick up the sides; the tip sways.
    const float sway = 0.06f * h * h * std::sin(kTau * (t + h * 0.7f));
    // Half-width in frame widths: the first factor shrinks it to nothing at the tip, the min holds
    // the base at 0.35 of that until h reaches about 0.22, and the last factor ripples it as t
    // moves.
    const float width = 0.26f * std::pow(1.0f - h, 0.7f) * std::min(1.0f, 0.35f + 3.0f * h) *
                        (1.0f + 0.15f * std::sin(kTau * (3.0f * h - 2.0f * t)));
    if (width <= 0.0f) return 0;
    const float d = std::fabs((float(x) + 0.5f) / f - 0.5f - sway) / width;
    if (d >= 1.0f) return 0;
    const float heat = (1.0f - d * d) * (1.0f - 0.6f * h);
    const float alpha = 255.0f * std::min(1.0f, 1.6f * (1.0f - d * d)) * std::sqrt(1.0f - std::pow(h, 1.5f));
    // White-yellow in the core, orange, then red at the edges.
    const float red = 255.0f;
    // At the core of the base heat is 1, giving green 250 and blue 200; blue appears only above
    // heat 0.5, and at the edge heat 0 leaves (255, 60, 10).
    const float green = 60.0f + 190.0f * std::clamp(heat * 1.2f, 0.0f, 1.0f);
    const float blue = 10.0f + 190.0f * std::clamp(heat * 2.0f - 1.0f, 0.0f, 1.0f);
    return Argb(alpha, red, green, blue);
}

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // Checked after close so that a failed open, write or close all throw.
    if (!out) throw std::runtime_error("could not write " + file.string());
}

}  // namespace

std::vector<uint32_t> TorchTexels() {
    std::vector<uint32_t> out(size_t(kTorchSide) * kTorchSide, 0);
    // perRow is 1024 / 120 = 8, so frame 9 sits at left 120, top 120; the 64 frames fill eight
    // rows of 960 texels, and the sheet's last 64 columns and rows keep their zeros.
    const int perRow = kTorchSide / kTorchFrame;
    for (int frame = 0; frame < kTorchFrames; ++frame) {
        const float t = float(frame) / float(kTorchFrames);
        const int left = (frame % perRow) * kTorchFrame, top = (frame / perRow) * kTorchFrame;
        for (int y = 0; y < kTorchFrame; ++y)
            for (int x = 0; x < kTorchFrame; ++x)
                out[size_t(top + y) * kTorchSide + size_t(left + x)] = FlameTexel(x, y, t);
    }
    return out;
}

std::vector<uint32_t> InsectTexels() {
    std::vector<uint32_t> out;
    const float half = float(kInsectSide) / 2;
    for (int y = 0; y < kInsectSide; ++y)
        for (int x = 0; x < kInsectSide; ++x) {
            const float px = (float(x) + 0.5f - half) / half, py = (float(y) + 0.5f - half) / half;
            // The body along x, striped; the head a little darker at its front.
            const float body = (px * px) / 0.49f + (py * py) / 0.06f;
            if (body < 1.0f) {
                const bool stripe = int(std::floor((px + 1.0f) * 6.0f)) % 2 == 0;
                const float shade = px > 0.45f ? 90.0f : (stripe ? 250.0f : 70.0f);
                out.push_back(Argb(255, shade, shade, shade));
                continue;
            }
            // Two wings above and below the body's middle.
            const float wing =
                ((px + 0.1f) * (px + 0.1f)) / 0.12f + ((std::fabs(py) - 0.42f) * (std::fabs(py) - 0.42f)) / 0.08f;
            out.push_back(wing < 1.0f ? Argb(150.0f * (1.0f - wing * 0.5f), 235, 240, 255) : 0);
        }
    return out;
}

void WriteEffectTextures(const fs::path& root) {
    const fs::path dir = root / kFolder;
    Put(dir / "fakla.tga", dv::d3d::EncodeTga(TorchTexels().data(), kTorchSide, kTorchSide, {32, true, true}));
    Put(dir / "insect.dds",
        dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                           {{dv::d3d::ImageLevel{UINT(kInsectSide), UINT(kInsectSide), 1, InsectTexels()}}}));
}

}  // namespace effecttextures
