#pragma once

// The C run-time's random generator as the game's platform had it: a linear
// congruential generator giving 0 to 32767, its state starting at 1 in every
// thread. Game code calls these wherever it draws from the C library's rand(),
// so ranges and sequences match.
namespace crt {

inline constexpr int randMax = 32767;

void srand(unsigned int seed);
int rand();

}  // namespace crt
