#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Pictures the program's effects name: the burning torch's frames (the
// animated sprite "fakla" of a zone's torches) and the insect of the swarm
// spell's particles.
namespace effecttextures {

// The folder under the data folder they go to.
inline const std::string kFolder = "effects";

// The torch's sheet: 64 frames of 120 x 120 texels, 8 to a row, on a texture
// of 1024 x 1024, a flame rising from the bottom of each frame that flickers
// from frame to frame; clear round it (ARGB, rows from the top).
constexpr int kTorchSide = 1024, kTorchFrame = 120, kTorchFrames = 64;
std::vector<uint32_t> TorchTexels();

// The insect: a striped body with two pale wings, 32 x 32, clear round it;
// white and greys, so that the swarm's colours tint it.
constexpr int kInsectSide = 32;
std::vector<uint32_t> InsectTexels();

// "fakla.tga" and "insect.dds" under the data folder; throws
// std::runtime_error when a file cannot be written.
void WriteEffectTextures(const std::filesystem::path& root);

}  // namespace effecttextures
