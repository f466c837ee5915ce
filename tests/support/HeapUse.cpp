/*
 * Replaces the C allocation functions with wrappers that call the C library's internal versions
 * and keep a global count of live blocks; HeapUse records the count at construction and Change
 * returns the difference. Under either sanitizer the wrappers are left out and the count stays at
 * 0.
 */
#include "HeapUse.h"

#include <atomic>
#include <cstddef>

// The thread sanitizer's allocator must see every block: memory it did not
// hand out, reused by another thread, is reported as a race.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DV_HEAP_COUNT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DV_HEAP_COUNT 0
#endif
#endif
#ifndef DV_HEAP_COUNT
#define DV_HEAP_COUNT 1
#endif

namespace {
std::atomic<long> liveBlocks{0};
}

#if DV_HEAP_COUNT
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    if (block) ++liveBlocks;
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    if (block) ++liveBlocks;
    return block;
}

void* realloc(void* block, std::size_t size) {
    void* moved = __libc_realloc(block, size);
    // Only a call with a null block adds one; moving an existing block keeps the count, and a
    // size-zero call that returns null frees the block and takes one off.
    if (!block && moved) ++liveBlocks;
    if (block && size == 0 && !moved) --liveBlocks;
    return moved;
}

void free(void* block) {
    if (block) --liveBlocks;
    __libc_free(block);
}
}
#endif

HeapUse::HeapUse() : start(liveBlocks.load()) {}

long HeapUse::Change() const { return liveBlocks.load() - start; }
