// A FIFO in the file system, with a helper thread that keeps opening and
// closing its writing end while it lives: a reader that waits in open() or
// read() is let go (with no bytes), so code that blocks on the FIFO fails its
// test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace testfiles {

class CFifo {
public:
    explicit CFifo(std::filesystem::path at) : path(std::move(at)) {
        made = ::mkfifo(path.c_str(), 0600) == 0;
        if (made)
            writer = std::thread([this] {
                while (!done.load()) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~CFifo() {
        done = true;
        if (writer.joinable()) writer.join();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    CFifo(const CFifo&) = delete;
    CFifo& operator=(const CFifo&) = delete;

    bool Made() const { return made; }

private:
    std::filesystem::path path;
    bool made = false;
    std::atomic<bool> done{false};
    std::thread writer;
};

}  // namespace testfiles
