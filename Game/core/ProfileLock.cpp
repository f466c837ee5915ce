/*
 * Takes an exclusive, non-blocking flock on a lock file in the folder and keeps the descriptor
 * open for as long as the lock is held. Release closes the descriptor, which lets the system drop
 * the lock.
 */
#include "Game/core/ProfileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/LogFile.h"

bool CProfileLock::Take(const std::string& folder, std::string& refusal) {
    // A second Take drops the lock held so far before trying, even on the same folder.
    Release();
    const std::string path = folder + "/" + kFileName;
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        if (gLog) gLog->LogError("The lock %s cannot be made: %s\n", path.c_str(), std::strerror(errno));
        return true;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char holder[32] = {};
        // Reads at most 31 bytes of the holder's process id, so the buffer stays zero-terminated
        // for strcspn.
        const ssize_t n = ::pread(file, holder, sizeof holder - 1, 0);
        ::close(file);
        if (error != EWOULDBLOCK) {
            if (gLog) gLog->LogError("The lock %s cannot be taken: %s\n", path.c_str(), std::strerror(error));
            return true;
        }
        refusal = "The " + what + " " + folder + " is in use by another game";
        if (n > 0) refusal += std::string(" (process ") + std::string(holder, std::strcspn(holder, "\n")) + ")";
        refusal += ". Only one game can run on a " + what + " at a time.";
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // A failed write is only logged; the lock is still held and Take succeeds.
    if (::ftruncate(file, 0) != 0 || ::pwrite(file, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        if (gLog) gLog->LogError("The lock %s cannot be written: %s\n", path.c_str(), std::strerror(errno));
    }
    fd = file;
    return true;
}

void CProfileLock::Release() {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
}
