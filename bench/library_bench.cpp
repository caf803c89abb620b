// SPDX-License-Identifier: Apache-2.0
// The library alone: every export that talks to the printer over a port that answers at once, so
// the time is the library's own work, set beside the wire time the same bytes would take.
#include <benchmark/benchmark.h>

#include "counting_allocator.h"
#include "export_calls.h"
#include "memory_port.h"
#include "traffic_counters.h"

namespace {

using bench::HeapCounts;
using bench::MemoryPort;
using bench::ThreadHeap;

// One call before the timed ones, so the handle holds its texts and reply as it does between a
// host's polls.
void Export(benchmark::State& state, bench::ExportCall call) {
    MemoryPort port;
    PrnInfoHandle handle = Initialize(&port);
    if (handle == nullptr || call(handle) != RC_SUCCESS) {
        state.SkipWithError("the warm-up call failed");
        Finalize(&handle);
        return;
    }
    port.traffic = {};
    const HeapCounts before = ThreadHeap();
    for (auto _ : state) {
        if (call(handle) != RC_SUCCESS) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    const HeapCounts heap = ThreadHeap() - before;
    Finalize(&handle);
    bench::ReportTraffic(state, port.traffic, heap);
}

void InitializeFinalize(benchmark::State& state) {
    MemoryPort port;
    const HeapCounts before = ThreadHeap();
    for (auto _ : state) {
        PrnInfoHandle handle = Initialize(&port);
        benchmark::DoNotOptimize(handle);
        if (handle == nullptr) {
            state.SkipWithError("no handle");
            break;
        }
        Finalize(&handle);
    }
    const HeapCounts heap = ThreadHeap() - before;
    state.counters["allocs"] = bench::PerCall(static_cast<double>(heap.allocations));

    // The heap one handle holds: fresh, and once both records have left their texts and reply.
    const HeapCounts start = ThreadHeap();
    PrnInfoHandle handle = Initialize(&port);
    state.counters["handle_bytes"] = static_cast<double>((ThreadHeap() - start).liveBytes);
    if (bench::CallInformationRecord(handle) != RC_SUCCESS ||
        bench::CallCounterRecord(handle) != RC_SUCCESS) {
        state.SkipWithError("a record failed");
    }
    state.counters["held_bytes"] = static_cast<double>((ThreadHeap() - start).liveBytes);
    Finalize(&handle);
}

int RegisterExports() {
    for (int i = 0; i < bench::kExportCaseCount; ++i) {
        const bench::ExportCase& entry = bench::kExportCases[i];
        benchmark::RegisterBenchmark((std::string("Library/") + entry.name).c_str(), Export,
                                     entry.call);
    }
    benchmark::RegisterBenchmark("Library/InitializeFinalize", InitializeFinalize);
    return 0;
}

const int kRegistered = RegisterExports();

}  // namespace
