// SPDX-License-Identifier: Apache-2.0
// The two records a monitoring host reads, over tcp:// to prninfo-sim answering in 5 ms, beside
// the bound the device sets: its answer time and the wire time of its reply, per exchange. The
// port's rules one at a time: as shipped; with wait=0 (no first-byte wait until the port has
// learned one from the device's answers); with a 2 ms gap instead of 20. The device ID's first
// reply is one byte without a closing 00, the one reply that waits the gap out: its query shows
// what the gap costs. And the information record of a device answering in 250 ms, slower than
// the library's shortest wait (two reads 100 ms apart), against the same bound.
#include <benchmark/benchmark.h>

#include <string>

#include "export_calls.h"
#include "open_port.h"
#include "sim_server.h"
#include "timed_record.h"
#include "traffic_counters.h"

namespace {

constexpr double kBaud = 115200;

struct Device {
    const char* faults;
    double answerSeconds;
};
const Device kFast = {"answer=5&baud=115200", 0.005};
const Device kSlow = {"answer=250&baud=115200", 0.250};

int32_t CallDeviceId(PrnInfoHandle handle) {
    int32_t id = 0;
    return GetDeviceID(handle, &id);
}

void ReportBound(benchmark::State& state, const bench::Traffic& traffic, double answerSeconds) {
    using bench::PerCall;
    state.counters["exchanges"] = PerCall(static_cast<double>(traffic.writes));
    state.counters["bytes_in"] = PerCall(static_cast<double>(traffic.bytesIn));
    state.counters["empty_reads"] = PerCall(static_cast<double>(traffic.polls));
    state.counters["limit"] = PerCall(static_cast<double>(traffic.writes) * answerSeconds +
                                      bench::WireSeconds(traffic.bytesIn, kBaud));
}

void OverTcp(benchmark::State& state, bench::ExportCall call, const char* portOptions,
             Device device) {
    bench::SimServer server;
    std::string error;
    if (!server.Start(PRNINFO_SIM_EXECUTABLE,
                      {"--profile", std::string(PRNINFO_BENCH_PROFILE) + "?" + device.faults},
                      &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    prninfo::transport::OpenResult opened =
        prninfo::transport::OpenPort("tcp://" + server.Address() + "?name=BENCH" + portOptions);
    if (!opened.Ok()) {
        state.SkipWithError(opened.Error().c_str());
        return;
    }
    bench::Traffic traffic;
    if (bench::TimeRecord(state, *opened.Value(), call, &traffic)) {
        ReportBound(state, traffic, device.answerSeconds);
    }
}

#define TRANSPORT_BENCHMARK_OF(device, record, call, rule, options) \
    BENCHMARK_CAPTURE(OverTcp, record##rule, call, options, device) \
        ->Name("Transport/Tcp/" #record "/" #rule)                  \
        ->UseRealTime()                                             \
        ->Unit(benchmark::kMillisecond)
#define TRANSPORT_BENCHMARK(record, call, rule, options) \
    TRANSPORT_BENCHMARK_OF(kFast, record, call, rule, options)

TRANSPORT_BENCHMARK(CounterRecord, bench::CallCounterRecord, shipped, "");
TRANSPORT_BENCHMARK(InformationRecord, bench::CallInformationRecord, shipped, "");
TRANSPORT_BENCHMARK(DeviceId, CallDeviceId, shipped, "");
TRANSPORT_BENCHMARK(CounterRecord, bench::CallCounterRecord, wait0, "&wait=0")->Iterations(1);
TRANSPORT_BENCHMARK(InformationRecord, bench::CallInformationRecord, wait0, "&wait=0")
    ->Iterations(1);
TRANSPORT_BENCHMARK(CounterRecord, bench::CallCounterRecord, gap2, "&gap=2");
TRANSPORT_BENCHMARK(InformationRecord, bench::CallInformationRecord, gap2, "&gap=2");
TRANSPORT_BENCHMARK(DeviceId, CallDeviceId, gap2, "&gap=2");
TRANSPORT_BENCHMARK_OF(kSlow, InformationRecord, bench::CallInformationRecord, answer250, "")
    ->Iterations(1);

}  // namespace
