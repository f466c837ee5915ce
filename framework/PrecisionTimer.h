#pragma once

#include <cstdint>

#include "platform/dv_export.h"

// Elapsed time in seconds on the monotonic high-resolution counter. The timer
// runs unless held; reading it does not move its start.
class DV_EXPORT CPrecisionTimer {
public:
    CPrecisionTimer();

    // Starts anew so that the timer reads `seconds` at once.
    void Restart(double seconds);
    double GetElapsed();
    // A held timer reads what it was last restarted at, as a fixed clock does;
    // let go, it runs on from there.
    void Hold(bool hold);
    bool IsHeld() const { return held; }

    // The counter and its counts per second.
    static int64_t Counter();
    static int64_t Frequency();

private:
    int64_t frequency;
    double secondsPerCount;
    int64_t start;
    int64_t elapsedCounts = 0;
    bool held = false;
    double heldSeconds = 0.0;
};
