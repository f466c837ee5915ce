#pragma once

#include <string>
#include <utility>

// The lock of a game's folder ("dornvale.lock"), its data folder or its
// profile's, held while a game runs on it, so that a second game there is
// refused. It is the system's lock on the open file: released when the holder
// closes it or dies, so the file a dead game left blocks nobody. The file
// names the process that took it last.
class CProfileLock {
public:
    static constexpr const char* kFileName = "dornvale.lock";

    // What the folder is to the player ("profile", "data folder"), for the refusal.
    explicit CProfileLock(std::string what = "profile") : what(std::move(what)) {}
    ~CProfileLock() { Release(); }
    CProfileLock(const CProfileLock&) = delete;
    CProfileLock& operator=(const CProfileLock&) = delete;

    // Takes the folder's lock. False, with the reason in `refusal`, only when
    // another process holds it; a lock file that cannot be made is logged and
    // does not stop the game.
    bool Take(const std::string& folder, std::string& refusal);
    void Release();
    bool Held() const { return fd >= 0; }

private:
    std::string what;
    int fd = -1;
};
