/*
 * Installs handlers while the object lives: SIGTERM, SIGINT and SIGHUP set an atomic flag, and
 * SIGXFSZ and SIGPIPE are ignored. Each signal's previous action is saved, and the destructor puts
 * it back. The main loop polls TakeExitSignal, which reads the flag and clears it.
 */
#include "Game/core/ExitSignals.h"

#include <atomic>

namespace {

// Ending signals are noted for the main loop; the others are ignored.
constexpr int kSignals[CExitSignals::kCount] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE};

bool Ends(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

std::atomic<bool> exitSignalled{false};
// The handler stores to this flag, so the flag must be lock-free to be written from inside a
// signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteExitSignal(int) { exitSignalled.store(true, std::memory_order_relaxed); }

}  // namespace

CExitSignals::CExitSignals() {
    // A request left over from an earlier object is dropped.
    exitSignalled = false;
    for (int i = 0; i < kCount; ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        action.sa_handler = Ends(kSignals[i]) ? NoteExitSignal : SIG_IGN;
        sigaction(kSignals[i], &action, &previous[i]);
    }
}

CExitSignals::~CExitSignals() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

// Because the exchange clears the flag, each burst of ending signals is reported once.
bool TakeExitSignal() { return exitSignalled.exchange(false, std::memory_order_relaxed); }
