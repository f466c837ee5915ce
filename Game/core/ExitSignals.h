#pragma once

#include <csignal>

// The signals of a running game: SIGTERM and SIGINT ask it to end as its
// "Exit" does (the main loop takes the request up, so settings are written and
// logs flushed on the way out); SIGXFSZ is ignored, so that a write past the
// file-size limit fails as a write error its writer reports. The handlers of
// before come back when the object goes.
class CExitSignals {
public:
    CExitSignals();
    ~CExitSignals();
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

private:
    struct sigaction previous[3];
};

// Whether an ending signal came since the last call; the request is taken.
bool TakeExitSignal();
