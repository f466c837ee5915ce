#include "LogFile.h"
#include "MessageDispatcher.h"

// The program-wide objects of one deliverable, built in this order before main runs.

CMessageDispatcher gMessageDispatcher;

// "log.txt", created anew.
static CLogFile programLog;
CLogFile* gLog = &programLog;
