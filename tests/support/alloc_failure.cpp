// SPDX-License-Identifier: Apache-2.0
#include "alloc_failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Every block carries a header saying whether it came from a non-throwing new, so delete can
// keep the live count without a table, and whether from an array new: replacing the operators
// hides the pairing from Valgrind and the sanitizers, so delete checks it here. 16 bytes keep
// malloc's alignment.
struct alignas(16) Header {
    // kMagic while the block is live and 0 once released; Release aborts on any other value than
    // kMagic.
    uint32_t magic;
    uint32_t nothrow;
    uint32_t array;
};
constexpr uint32_t kMagic = 0x51A7C0DEu;

// Atomic and shared, since a block may be freed on another thread than the one that made it. The
// failure point and count below belong to one thread.
std::atomic<int64_t> g_live{0};
thread_local uint64_t t_failAt = 0;
thread_local uint64_t t_made = 0;
thread_local bool t_reached = false;

void* Allocate(std::size_t size, bool nothrow, bool array) {
    if (nothrow) {
        // Counted before the check, so the failing call has its own number: after FailNth(3) calls
        // 1 and 2 succeed, 3 returns null and 4 succeeds again.
        ++t_made;
        if (t_failAt != 0 && t_made == t_failAt) {
            t_reached = true;
            return nullptr;
        }
    }
    void* raw = std::malloc(sizeof(Header) + (size == 0 ? 1 : size));
    if (raw == nullptr) return nullptr;
    Header* header = static_cast<Header*>(raw);
    header->magic = kMagic;
    header->nothrow = nothrow ? 1u : 0u;
    header->array = array ? 1u : 0u;
    if (nothrow) g_live.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

// Passes false for nothrow, so these blocks are neither counted nor made to fail.
void* AllocateOrThrow(std::size_t size, bool array) {
    void* p = Allocate(size, false, array);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Release(void* p, bool array) {
    if (p == nullptr) return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->magic != kMagic) std::abort();
    if (header->array != (array ? 1u : 0u)) {
        std::fprintf(stderr, "alloc_failure: %s of a block from %s\n",
                     array ? "delete[]" : "delete", array ? "new" : "new[]");
        std::abort();
    }
    // Goes by the flag stored in the block, not by the form of delete, as a plain delete also
    // releases non-throwing blocks.
    if (header->nothrow != 0u) g_live.fetch_sub(1, std::memory_order_relaxed);
    header->magic = 0;
    std::free(header);
}

}  // namespace

namespace alloc_failure {

// Restarts the count, so n is relative to this call.
void FailNth(uint64_t n) {
    t_failAt = n;
    t_made = 0;
    t_reached = false;
}
void Off() {
    // 0 matches no allocation. This also clears Made and Reached, so read both before Off or the
    // end of a Scope.
    FailNth(0);
}
bool Reached() {
    return t_reached;
}
uint64_t Made() {
    return t_made;
}
int64_t Live() {
    return g_live.load(std::memory_order_relaxed);
}

}  // namespace alloc_failure

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, false);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, true);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, true, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, true, true);
}
void operator delete(void* p) noexcept {
    Release(p, false);
}
void operator delete[](void* p) noexcept {
    Release(p, true);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p, false);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p, true);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p, false);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p, true);
}
