/*
 * Reproduces the C run-time's rand and srand with one 32-bit linear congruential state per thread.
 */
#include "CrtRand.h"

#include <cstdint>

namespace {
thread_local uint32_t state = 1;
}

void crt::srand(unsigned int seed) { state = seed; }

int crt::rand() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
}
