// Replaces the global allocation functions of one test program (include it in
// exactly one source file) to watch the model's tables come and go.
//
// The reader allocates every table with the no-throw array form, and a
// table's release is the one array release of that pointer, so while
// `allocations::watching` is set the two logs below list the tables in the
// order they were allocated and released. Everything is forwarded to malloc
// and free, so AddressSanitizer still checks each block; `refuseFrom` makes
// the large ones fail instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace allocations {

constexpr int kLogSize = 1 << 16;

inline bool watching = false;
inline const void* allocated[kLogSize];
inline size_t allocatedBytes[kLogSize];
inline int numAllocated = 0;  // may exceed kLogSize; only the first are logged
inline const void* released[kLogSize];
inline int numReleased = 0;
// While non-zero, a no-throw array allocation of at least this many bytes
// gives null, as when the system has no memory left for it.
inline size_t refuseFrom = 0;

inline void start() {
    numAllocated = 0;
    numReleased = 0;
    watching = true;
}
inline void stop() { watching = false; }
// Goes on logging without clearing what was logged.
inline void resume() { watching = true; }

inline size_t bytesAllocated() {
    size_t total = 0;
    for (int i = 0; i < numAllocated && i < kLogSize; ++i) total += allocatedBytes[i];
    return total;
}

// Index in the allocation log of a released block, or -1.
inline int allocationIndex(const void* block) {
    for (int i = 0; i < numAllocated && i < kLogSize; ++i)
        if (allocated[i] == block) return i;
    return -1;
}

// The releases as indices into the allocation log.
inline std::vector<int> releaseOrder() {
    std::vector<int> order;
    for (int i = 0; i < numReleased && i < kLogSize; ++i) order.push_back(allocationIndex(released[i]));
    return order;
}

// Kept out of line: GCC would otherwise see free() of a block from operator
// new once a delete is inlined, and warn.
[[gnu::noinline]] inline void freeBlock(void* block) { std::free(block); }

}  // namespace allocations

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocations::refuseFrom != 0 && size >= allocations::refuseFrom) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (allocations::watching && block) {
        int i = allocations::numAllocated++;
        if (i < allocations::kLogSize) {
            allocations::allocated[i] = block;
            allocations::allocatedBytes[i] = size;
        }
    }
    return block;
}
void operator delete(void* block) noexcept { allocations::freeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { allocations::freeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { allocations::freeBlock(block); }
void operator delete[](void* block) noexcept {
    if (allocations::watching && block) {
        int i = allocations::numReleased++;
        if (i < allocations::kLogSize) allocations::released[i] = block;
    }
    allocations::freeBlock(block);
}
void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }
