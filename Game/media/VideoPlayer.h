#pragma once

#include <string>

#include "framework/PrecisionTimer.h"

struct FSOUND_STREAM;

// One full-screen playback of a video with its soundtrack (the ".ogg" of the
// same name beside it).
class CVideoPlayer {
public:
    // Blocks until the video ends or Escape or Space is pressed; shows the
    // frame due by the clock, so frames are dropped rather than shown late.
    // With the timer held (a fixed clock) every frame is shown in turn and
    // nothing waits: the timer moves on by a frame after each.
    void PlayFullScreenVideo(const std::string& name, int volume, int fps);

    // The state of the playback.
    int frameIndex = 0;
    FSOUND_STREAM* soundtrack = nullptr;
    int channel = -1;
    CPrecisionTimer timer;
    int fps = 30;

private:
    // Moves the soundtrack to the frame asked for.
    void ReSync();
};
