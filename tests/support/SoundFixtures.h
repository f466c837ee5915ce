#pragma once

#include <string>
#include <vector>

// Sound files made for the tests: a tone written as wav, ogg or mp3 through
// libsndfile and as wma through FFmpeg's encoder.
namespace soundfix {

// Interleaved frames of a sine tone, the same in every channel.
std::vector<float> Tone(int rate, int channels, double seconds, double frequency = 440.0, double amplitude = 0.5);

// Writes the frames to path in the format named by its extension ("wav", "ogg",
// "mp3" or "wma"); false when that fails.
bool WriteSound(const std::string& path, int rate, int channels, const std::vector<float>& frames);

// Mixes seconds of the loopback output (stereo frames at rate).
std::vector<float> Render(double seconds, int rate = 44100);

// Root mean square of one channel of interleaved stereo frames [from, to).
double Rms(const std::vector<float>& stereo, int channel, size_t from, size_t to);

}  // namespace soundfix
