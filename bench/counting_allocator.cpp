// SPDX-License-Identifier: Apache-2.0
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Each block starts with its size, so a release can be counted without a table; 16 bytes keep
// malloc's alignment.
struct alignas(16) Header {
    std::size_t size;
};

// Per thread, so no locking is needed. A block released on another thread lowers that thread's
// liveBytes, which can therefore go negative.
thread_local bench::HeapCounts t_heap;

void* Allocate(std::size_t size) noexcept {
    // A request for 100 bytes takes 116 from malloc and returns the address 16 bytes in. A zero
    // request still gets one byte behind the header, yet is counted as 0 bytes.
    void* raw = std::malloc(sizeof(Header) + (size == 0 ? 1 : size));
    if (raw == nullptr) return nullptr;
    Header* header = static_cast<Header*>(raw);
    header->size = size;
    ++t_heap.allocations;
    t_heap.bytes += size;
    t_heap.liveBytes += static_cast<int64_t>(size);
    return header + 1;
}

// The ordinary operator new must not return null, so failure becomes an exception here.
void* AllocateOrThrow(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Release(void* p) noexcept {
    // Must come before the step back to the header, since deleting null is legal.
    if (p == nullptr) return;
    Header* header = static_cast<Header*>(p) - 1;
    // Read before the block is freed; the allocations and bytes totals never go down.
    t_heap.liveBytes -= static_cast<int64_t>(header->size);
    std::free(header);
}

}  // namespace

namespace bench {

HeapCounts ThreadHeap() {
    return t_heap;
}

// Pass the later reading first: the two unsigned totals would wrap if swapped.
HeapCounts operator-(const HeapCounts& after, const HeapCounts& before) {
    HeapCounts difference;
    difference.allocations = after.allocations - before.allocations;
    difference.bytes = after.bytes - before.bytes;
    difference.liveBytes = after.liveBytes - before.liveBytes;
    return difference;
}

}  // namespace bench

// These forms must be replaced together, because Release expects a Header in front of every
// pointer it gets.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
// The size argument is ignored, as the header already holds it.
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
