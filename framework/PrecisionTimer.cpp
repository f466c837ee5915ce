/*
 * Measures seconds on std::chrono::steady_clock, counted in nanoseconds, so the frequency is
 * always one billion. Hold freezes the reading, and releasing it restarts from the frozen value.
 */
#include "PrecisionTimer.h"

#include <chrono>

int64_t CPrecisionTimer::Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t CPrecisionTimer::Frequency() { return 1000000000; }

CPrecisionTimer::CPrecisionTimer()
    : frequency(Frequency()), secondsPerCount(1.0 / static_cast<double>(frequency)), start(Counter()) {}

void CPrecisionTimer::Restart(double seconds) {
    frequency = Frequency();
    int64_t now = Counter();
    secondsPerCount = 1.0 / static_cast<double>(frequency);
    // Backdates start: Restart(2.5) puts it 2,500,000,000 counts before now, so GetElapsed then
    // reads 2.5.
    start = now - static_cast<int64_t>(static_cast<double>(frequency) * seconds);
    heldSeconds = seconds;
}

double CPrecisionTimer::GetElapsed() {
    if (held) return heldSeconds;
    elapsedCounts = Counter() - start;
    return static_cast<double>(elapsedCounts) * secondsPerCount;
}

void CPrecisionTimer::Hold(bool hold) {
    if (hold == held) return;
    // Releasing restarts at heldSeconds, so the time spent held is not counted.
    if (hold)
        heldSeconds = GetElapsed();
    else
        Restart(heldSeconds);
    held = hold;
}
