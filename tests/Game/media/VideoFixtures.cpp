/*
 * Builds test videos: EncodeClip paints RGBA frames and hands them to the videofile encoder,
 * MakeAvi and MakeClip wrap them into AVI bytes, and FrameOffset and FrameSize find frame n's data
 * by scanning for chunk tags.
 */
#include "VideoFixtures.h"

#include <stdexcept>

#include "tools/videofile/VideoFile.h"

namespace videofix {

// Levels run from 16 to 235 and repeat every 44 frames: frame 3 gives 31, and frame 44 gives 16
// again.
uint8_t GreyOf(int frame) { return static_cast<uint8_t>(16 + (5 * frame) % 220); }

std::vector<std::vector<uint8_t>> EncodeClip(int width, int height, int frames) {
    return videofile::EncodeFrames(width, height, frames, [&](int n, std::vector<uint8_t>& picture) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t v = x < 8 && y < 8 ? 255 : GreyOf(n);
                uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
    });
}

std::string MakeAvi(int width, int height, int fps, const std::vector<std::vector<uint8_t>>& frames, int junkBefore,
                    size_t junkSize) {
    return videofile::MakeAvi(width, height, fps, frames, junkBefore, junkSize);
}

namespace {

size_t ChunkOf(const std::string& avi, int n) {
    size_t at = avi.find("movi");
    // Walks to the (n+1)th "00dc" tag after "movi", so n = 0 is the first frame; fewer tags, or no
    // "movi" at all, throw.
    for (int i = 0; i <= n && at != std::string::npos; ++i) at = avi.find("00dc", at + 4);
    if (at == std::string::npos) throw std::runtime_error("no such frame");
    return at;
}

}  // namespace

size_t FrameOffset(const std::string& avi, int n) { return ChunkOf(avi, n) + 8; }

size_t FrameSize(const std::string& avi, int n) {
    const size_t at = ChunkOf(avi, n) + 4;
    size_t size = 0;
    // Reads the four size bytes after the tag as little-endian: 10 02 00 00 gives 0x210, which is
    // 528.
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(avi[at + i]);
    return size;
}

std::string MakeClip(int width, int height, int frames, int fps) {
    return MakeAvi(width, height, fps, EncodeClip(width, height, frames));
}

}  // namespace videofix
