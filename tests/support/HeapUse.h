#pragma once

// Counts the C heap blocks taken and not yet given back, across every library
// of the test program (C++ allocations and strdup copies alike). Under the
// address sanitizer, which checks leaks itself, and the thread sanitizer, whose
// allocator must see every block, the count stays 0.
class HeapUse {
public:
    HeapUse();
    // Blocks allocated since construction and still live.
    long Change() const;

private:
    long start;
};
