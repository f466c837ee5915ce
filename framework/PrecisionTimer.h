#pragma once

#include <cstdint>

#include "../platform/dv_export.h"

// Elapsed time in seconds on the monotonic high-resolution counter. The timer
// never stops; reading it does not move its start.
class DV_EXPORT CPrecisionTimer {
public:
    CPrecisionTimer();

    // Starts anew so that the timer reads `seconds` at once.
    void Restart(double seconds);
    double GetElapsed();

    // The counter and its counts per second.
    static int64_t Counter();
    static int64_t Frequency();

private:
    int64_t frequency;
    double secondsPerCount;
    int64_t start;
    int64_t elapsedCounts = 0;
};
