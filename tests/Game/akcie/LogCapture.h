#pragma once

#include <string>

#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"

// The game's log goes to a file of the test's own while this lives.
class LogCapture {
public:
    LogCapture() : log(dir / "log.txt", true), saved(gLog) { gLog = &log; }
    ~LogCapture() { gLog = saved; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text() { return ReadFile(dir / "log.txt"); }

private:
    TempDir dir;
    CLogFile log;
    CLogFile* saved;
};
