#pragma once

#include "engine3D/core/eng_interface.h"

// The engine clock as it was when made, set back when it goes (a throwing
// call too), so that a script call takes no game time.
class CClockHold {
public:
    CClockHold() : clock(ei.time) {}
    CClockHold(const CClockHold&) = delete;
    CClockHold& operator=(const CClockHold&) = delete;
    ~CClockHold() {
        ei.SetTimeBack(clock);
        ei.ResetTimer();
    }

private:
    double clock;
};
