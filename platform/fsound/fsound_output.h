#pragma once

// Where the FSOUND layer sends its sound; chosen before FSOUND_Init.
namespace dvsound {

enum class Output {
    Device,    // the system's sound device; the null output when none opens
    Null,      // mixed in real time and dropped
    Loopback,  // mixed only when RenderLoopback asks, as fast as it can
};

void SetOutput(Output output);
// The output that the running FSOUND_Init opened (Null when none is open).
Output GetOutput();

// With the loopback output: mixes frames stereo frames (interleaved floats,
// left first) into out, feeding the streams as it goes. False with another output.
bool RenderLoopback(float* out, int frames);

}  // namespace dvsound
