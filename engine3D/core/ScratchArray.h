#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

// A per-thread array of at least n elements, for data that is built in place
// and then copied whole into its vector (vector(first, last) is one copy): it
// is reused, so neither allocated nor value-initialised on each use, which a
// vector's resize would do before the data is written. The elements hold
// what the last use left. Valid until the next call for the same type on the
// same thread; it keeps the largest size asked for.
template <class T>
T* ScratchArray(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    thread_local std::vector<T> scratch;
    if (scratch.size() < n) scratch.resize(n);
    return scratch.data();
}
