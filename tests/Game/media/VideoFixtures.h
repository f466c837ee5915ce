#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Videos made for the tests: frames encoded with libxvidcore's encoder and
// wrapped in a minimal AVI file.
namespace videofix {

// One grey level per frame, far enough apart to tell the frames by a pixel
// after lossy coding.
uint8_t GreyOf(int frame);

// The encoded frames of a clip whose frame n is uniformly GreyOf(n), except a
// white 8 x 8 block at the top left.
std::vector<std::vector<uint8_t>> EncodeClip(int width, int height, int frames);

// The bytes of an AVI file ("RIFF" "AVI ") holding the encoded frames as one
// video stream at fps, with its index at the end. With junkSize, a "JUNK"
// chunk of that many zero bytes stands before frame junkBefore.
std::string MakeAvi(int width, int height, int fps, const std::vector<std::vector<uint8_t>>& frames,
                    int junkBefore = -1, size_t junkSize = 0);

// Where the bytes of frame n's chunk start in an AVI file, and how many there are.
size_t FrameOffset(const std::string& avi, int n);
size_t FrameSize(const std::string& avi, int n);

// EncodeClip wrapped by MakeAvi.
std::string MakeClip(int width, int height, int frames, int fps = 30);

}  // namespace videofix
