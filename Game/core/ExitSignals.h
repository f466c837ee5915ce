#pragma once

#include <csignal>

// The signals of a running game: SIGTERM, SIGINT and SIGHUP (a closed
// terminal) ask it to end as its "Exit" does (the main loop takes the request
// up, so settings are written and logs closed on the way out); SIGXFSZ and
// SIGPIPE are ignored, so that a write past the file-size limit or into a
// closed pipe (standard error read by a program gone) fails as a write error
// and ends nothing. SIGQUIT keeps its default. The handlers of before come
// back when the object goes.
class CExitSignals {
public:
    CExitSignals();
    ~CExitSignals();
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

    static constexpr int kCount = 5;

private:
    struct sigaction previous[kCount];
};

// Whether an ending signal came since the last call; the request is taken.
bool TakeExitSignal();
