#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "LogFile.h"
#include "MessageDispatcher.h"
#include "SubtractiveRandom.h"

// The program-wide objects of one deliverable, built in this order before main runs.

CMessageDispatcher gMessageDispatcher;

namespace {

// Another game runs in the working folder: it holds the folder's lock
// ("dornvale.lock", taken at start-up; the game then refuses to start).
bool FolderInUse() {
    const int file = ::open("dornvale.lock", O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(file);
    return held;
}

}  // namespace

// "log.txt", created anew, unless it is another running game's.
static CLogFile programLog("log.txt", !FolderInUse());
CLogFile* gLog = &programLog;

// Constant-initialised, so a draw made while other globals are built already
// comes from the sequence of seed -1.
constinit CSubtractiveRandom gRandom(-1);
