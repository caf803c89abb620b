// SPDX-License-Identifier: Apache-2.0
// What a run over the memory port puts beside its time: per call, the exchanges, the bytes each
// way, their wire time on a serial line, and the heap allocations; per exchange, the CPU time.
#ifndef PRNINFO_BENCH_TRAFFIC_COUNTERS_H
#define PRNINFO_BENCH_TRAFFIC_COUNTERS_H

#include <benchmark/benchmark.h>

#include "counting_allocator.h"
#include "memory_port.h"

namespace bench {

// A total over the run, shown per call.
benchmark::Counter PerCall(double total);

// Seconds a serial line at the given speed takes for the bytes, with a start and a stop bit.
double WireSeconds(uint64_t bytes, double baud);

// Fails the run when the port saw a poll (the library would have paused) or a command it cannot
// answer; otherwise sets the counters.
void ReportTraffic(benchmark::State& state, const Traffic& traffic, const HeapCounts& heap);

}  // namespace bench

#endif
