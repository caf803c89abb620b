// SPDX-License-Identifier: Apache-2.0
// The benchmark executables replace the global allocation functions so that every allocation the
// library makes on a thread is counted there, with its size, and the bytes still held.
#ifndef PRNINFO_BENCH_COUNTING_ALLOCATOR_H
#define PRNINFO_BENCH_COUNTING_ALLOCATOR_H

#include <cstdint>

namespace bench {

struct HeapCounts {
    uint64_t allocations = 0;  // calls of any operator new on this thread
    uint64_t bytes = 0;        // bytes they asked for
    int64_t liveBytes = 0;     // asked for minus released, on this thread
};

// What this thread has allocated since it started.
HeapCounts ThreadHeap();

// The difference between two readings of ThreadHeap().
HeapCounts operator-(const HeapCounts& after, const HeapCounts& before);

}  // namespace bench

#endif
