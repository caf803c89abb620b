// SPDX-License-Identifier: Apache-2.0
#include "traffic_counters.h"

namespace bench {

namespace {

// Turns a run's raw totals into benchmark counters. ReportTraffic first rejects runs whose times
// would mislead, then sends its totals through PerCall, where the benchmark library divides by the
// iteration count. WireSeconds gets the bytes of both directions together.
constexpr double kBitsPerByte = 10;  // 8N1

}  // namespace

benchmark::Counter PerCall(double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

// For example, 960 bytes at 9600 baud take 960 * 10 / 9600 = 1 second.
double WireSeconds(uint64_t bytes, double baud) {
    return static_cast<double>(bytes) * kBitsPerByte / baud;
}

void ReportTraffic(benchmark::State& state, const Traffic& traffic, const HeapCounts& heap) {
    if (traffic.polls != 0) {
        state.SkipWithError("the library read again: it would have paused");
        return;
    }
    if (traffic.unknown != 0) {
        state.SkipWithError("a command the memory port cannot answer");
        return;
    }
    const uint64_t bytes = traffic.bytesOut + traffic.bytesIn;
    state.counters["exchanges"] = PerCall(static_cast<double>(traffic.writes));
    state.counters["bytes_out"] = PerCall(static_cast<double>(traffic.bytesOut));
    state.counters["bytes_in"] = PerCall(static_cast<double>(traffic.bytesIn));
    state.counters["allocs"] = PerCall(static_cast<double>(heap.allocations));
    state.counters["wire_9600"] = PerCall(WireSeconds(bytes, 9600));
    state.counters["wire_115200"] = PerCall(WireSeconds(bytes, 115200));
    // The inverted rate is time divided by writes, so a run without writes has no such figure and
    // leaves the counter out.
    if (traffic.writes != 0) {
        state.counters["per_exchange"] =
            benchmark::Counter(static_cast<double>(traffic.writes),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

}  // namespace bench
