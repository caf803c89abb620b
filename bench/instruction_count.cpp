// SPDX-License-Identifier: Apache-2.0
// Instructions per call, for callgrind: each export runs a fixed number of times between a reset
// and a dump of callgrind's counters, so each dump holds exactly those calls and nothing of the
// harness. Counts of instructions repeat from run to run where times on a shared machine do not.
// Outside valgrind the requests do nothing and the run prints the allocations per call only.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

#include "counting_allocator.h"
#include "export_calls.h"
#include "memory_port.h"

namespace {

using bench::HeapCounts;
using bench::MemoryPort;
using bench::ThreadHeap;

constexpr int kCalls = 1000;

int32_t InitializeFinalize(PrnInfoHandle handle) {
    PrnInfoHandle made = Initialize(reinterpret_cast<CDevicePort*>(handle));
    if (made == nullptr) return RC_ERR_MEMORY;
    Finalize(&made);
    return RC_SUCCESS;
}

// The port calls of the counter record without the library, as the thread benchmark makes them.
int32_t PortOnlyCounterRecord(PrnInfoHandle handle) {
    CDevicePort* port = reinterpret_cast<CDevicePort*>(handle);
    uint8_t chunk[PORT_READ_CHUNK];
    for (int i = 0; i < bench::kCounterRecordExchanges; ++i) {
        uint8_t command[6];
        bench::CounterRecordCommand(i, command);
        port->PurgeInput();
        if (port->CheckStatus() != PORT_OK) return RC_ERR_UNKNOWN;
        uint32_t written = 0;
        port->Write(command, sizeof command, &written, PORT_TIMEOUT_INFINITE);
        uint32_t count = 0;
        port->Read(chunk, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE);
    }
    return RC_SUCCESS;
}

// Runs call over a warm handle; the two harness rows get the port in the handle's place.
bool Measure(const char* name, bench::ExportCall call, bool overPort) {
    MemoryPort port;
    PrnInfoHandle handle = overPort
                               ? reinterpret_cast<PrnInfoHandle>(static_cast<CDevicePort*>(&port))
                               : Initialize(&port);
    if (handle == nullptr || call(handle) != RC_SUCCESS) {
        std::fprintf(stderr, "%s: the warm-up call failed\n", name);
        return false;
    }
    const HeapCounts before = ThreadHeap();
    CALLGRIND_ZERO_STATS;
    bool failed = false;
    for (int i = 0; i < kCalls; ++i) failed |= call(handle) != RC_SUCCESS;
    CALLGRIND_DUMP_STATS_AT(name);
    const HeapCounts heap = ThreadHeap() - before;
    if (!overPort) Finalize(&handle);
    if (failed || port.traffic.polls != 0) {
        std::fprintf(stderr, "%s: a call failed or would have paused\n", name);
        return false;
    }
    std::printf("%s calls=%d allocs_per_call=%.2f\n", name, kCalls,
                static_cast<double>(heap.allocations) / kCalls);
    return true;
}

}  // namespace

int main() {
    bool ok = true;
    for (int i = 0; i < bench::kExportCaseCount; ++i) {
        ok &= Measure(bench::kExportCases[i].name, bench::kExportCases[i].call, false);
    }
    ok &= Measure("InitializeFinalize", InitializeFinalize, true);
    ok &= Measure("PortOnly/CounterRecord", PortOnlyCounterRecord, true);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
