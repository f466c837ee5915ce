#include "LogFile.h"
#include "MessageDispatcher.h"
#include "SubtractiveRandom.h"

// The program-wide objects of one deliverable, built in this order before main runs.

CMessageDispatcher gMessageDispatcher;

// "log.txt", created anew.
static CLogFile programLog;
CLogFile* gLog = &programLog;

// Constant-initialised, so a draw made while other globals are built already
// comes from the sequence of seed -1.
constinit CSubtractiveRandom gRandom(-1);
