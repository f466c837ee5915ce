#pragma once

// An X server of the test's own (Xvfb, no window manager) of a given size on
// the first free display; ended when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class CXServer {
public:
    CXServer(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 9);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            ::execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-displayfd", "9",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
    }
    ~CXServer() { Stop(); }
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;

    // ":N", empty when no server started.
    std::string Display() const { return number.empty() ? std::string() : ":" + number; }
    void Stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    std::string number;
};
