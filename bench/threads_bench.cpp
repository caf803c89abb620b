// SPDX-License-Identifier: Apache-2.0
// N handles on N threads, each over its own port, reading the counter record; beside it the
// same port calls made without the library, which is as far as this machine scales such a loop.
#include <benchmark/benchmark.h>

#include <thread>

#include "export_calls.h"
#include "memory_port.h"

namespace {

using bench::MemoryPort;

void ThreadCounts(benchmark::internal::Benchmark* b) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    int n = 1;
    for (; n < cores; n *= 2) b->Threads(n);
    b->Threads(cores > 1 ? cores : 1);
}

void CounterRecordThreads(benchmark::State& state) {
    MemoryPort port;
    PrnInfoHandle handle = Initialize(&port);
    if (handle == nullptr) {
        state.SkipWithError("no handle");
        return;
    }
    for (auto _ : state) {
        if (bench::CallCounterRecord(handle) != RC_SUCCESS) {
            state.SkipWithError("the record failed");
            break;
        }
    }
    Finalize(&handle);
    if (port.traffic.polls != 0) state.SkipWithError("the library would have paused");
    state.SetItemsProcessed(state.iterations());
}

// The port calls of the counter record in its order, each exchange a purge, a status test, the
// command and one read, through the port's vtable as the library makes them.
void PortOnlyThreads(benchmark::State& state) {
    MemoryPort memory;
    CDevicePort* port = &memory;
    benchmark::DoNotOptimize(port);
    uint8_t commands[bench::kCounterRecordExchanges][6];
    for (int i = 0; i < bench::kCounterRecordExchanges; ++i) {
        bench::CounterRecordCommand(i, commands[i]);
    }
    uint8_t chunk[PORT_READ_CHUNK];
    for (auto _ : state) {
        for (const uint8_t* command : commands) {
            port->PurgeInput();
            if (port->CheckStatus() != PORT_OK) state.SkipWithError("status");
            uint32_t written = 0;
            port->Write(command, 6, &written, PORT_TIMEOUT_INFINITE);
            uint32_t count = 0;
            port->Read(chunk, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE);
            benchmark::DoNotOptimize(chunk);
        }
    }
    if (memory.traffic.polls != 0) state.SkipWithError("a read found no reply");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CounterRecordThreads)->Name("Threads/CounterRecord")->Apply(ThreadCounts)->UseRealTime();
BENCHMARK(PortOnlyThreads)->Name("Threads/PortOnly")->Apply(ThreadCounts)->UseRealTime();

}  // namespace
