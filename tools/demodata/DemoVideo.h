#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The video the program plays full screen before its title screen: a sun
// rising over the vale, a second and a half of generated frames.
namespace demovideo {

// The file the program looks for at its start, and the folder it is written to.
inline const std::string kIntroVideo = "logo_tarsel.avi";
inline const std::string kFolder = "intro2";
constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kFrames = 45;
constexpr int kFps = 30;

// Frame n's picture: kWidth x kHeight pixels, BGRA bytes, rows from the top.
void PaintFrame(int n, std::vector<uint8_t>& bgra);

// The soundtrack beside the video, of the video's name with ".ogg".
inline const std::string kIntroSoundtrack = "logo_tarsel.ogg";
constexpr int kSoundRate = 22050;

// The soundtrack's mono samples: a chord swelling as the sun rises.
std::vector<float> Soundtrack();

// Makes an Ogg file's bytes the same on every run: the encoder's random
// stream serial number becomes a fixed one, each page's checksum made again.
void FixOggSerial(std::string& ogg, uint32_t serial);

// Writes folder/kFolder/kIntroVideo and its soundtrack; the same bytes on
// every run. Throws std::runtime_error when they cannot be written.
void WriteIntroVideo(const std::filesystem::path& folder);

}  // namespace demovideo
