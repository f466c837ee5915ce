#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Videos written with libxvidcore's encoder and wrapped in a minimal AVI file,
// as the game's video decoder reads them.
namespace videofile {

// Fills the picture of frame n: width x height pixels, 4 bytes each in BGRA
// order, rows from the top.
using TPaint = std::function<void(int n, std::vector<uint8_t>& bgra)>;

// The encoded frames (a key frame every 12), at 30 frames a second.
// Throws std::runtime_error when the encoder fails.
std::vector<std::vector<uint8_t>> EncodeFrames(int width, int height, int frames, const TPaint& paint);

// The bytes of an AVI file ("RIFF" "AVI ") holding the encoded frames as one
// video stream at fps, with its index at the end. With junkSize, a "JUNK"
// chunk of that many zero bytes stands before frame junkBefore.
std::string MakeAvi(int width, int height, int fps, const std::vector<std::vector<uint8_t>>& frames,
                    int junkBefore = -1, size_t junkSize = 0);

}  // namespace videofile
