#include "Game/core/ExitSignals.h"

#include <atomic>

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGXFSZ};

std::atomic<bool> exitSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteExitSignal(int) { exitSignalled.store(true, std::memory_order_relaxed); }

}  // namespace

CExitSignals::CExitSignals() {
    exitSignalled = false;
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        action.sa_handler = kSignals[i] == SIGXFSZ ? SIG_IGN : NoteExitSignal;
        sigaction(kSignals[i], &action, &previous[i]);
    }
}

CExitSignals::~CExitSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

bool TakeExitSignal() { return exitSignalled.exchange(false, std::memory_order_relaxed); }
