#include "LogFile.h"

// The program's log: "log.txt", created anew before main runs.
static CLogFile programLog;
CLogFile* gLog = &programLog;
