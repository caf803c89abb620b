// SPDX-License-Identifier: Apache-2.0
// The two records a monitoring host reads, through the simulator in real time: in this process,
// and over TCP to prninfo-sim. Each beside the bound the simulated device sets, its answer time
// and the wire time of its reply for every exchange (it takes in commands at once).
#include <benchmark/benchmark.h>

#include <string>

#include "export_calls.h"
#include "in_process_port.h"
#include "open_port.h"
#include "sim_server.h"
#include "timed_record.h"
#include "traffic_counters.h"

namespace {

constexpr double kAnswerSeconds = 0.002;
constexpr double kBaud = 115200;
const char kFaultOptions[] = "answer=2&baud=115200";

void ReportBound(benchmark::State& state, const bench::Traffic& traffic) {
    using bench::PerCall;
    state.counters["exchanges"] = PerCall(static_cast<double>(traffic.writes));
    state.counters["bytes_out"] = PerCall(static_cast<double>(traffic.bytesOut));
    state.counters["bytes_in"] = PerCall(static_cast<double>(traffic.bytesIn));
    // A read that brought nothing cost the library a 100 ms pause.
    state.counters["empty_reads"] = PerCall(static_cast<double>(traffic.polls));
    state.counters["limit"] = PerCall(static_cast<double>(traffic.writes) * kAnswerSeconds +
                                      bench::WireSeconds(traffic.bytesIn, kBaud));
}

void Record(benchmark::State& state, CDevicePort& link, bench::ExportCall call) {
    bench::Traffic traffic;
    if (bench::TimeRecord(state, link, call, &traffic)) ReportBound(state, traffic);
}

void InProcess(benchmark::State& state, bench::ExportCall call) {
    std::string error;
    const auto link = prninfo::sim::OpenInProcessPort(
        std::string(PRNINFO_BENCH_PROFILE) + "?" + kFaultOptions, &error);
    if (!link) {
        state.SkipWithError(error.c_str());
        return;
    }
    Record(state, *link, call);
}

void Tcp(benchmark::State& state, bench::ExportCall call) {
    bench::SimServer server;
    std::string error;
    if (!server.Start(PRNINFO_SIM_EXECUTABLE,
                      {"--profile", std::string(PRNINFO_BENCH_PROFILE) + "?" + kFaultOptions},
                      &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const prninfo::transport::OpenResult opened =
        prninfo::transport::OpenPort("tcp://" + server.Address() + "?name=BENCH");
    if (!opened.Ok()) {
        state.SkipWithError(opened.Error().c_str());
        return;
    }
    Record(state, *opened.Value(), call);
}

BENCHMARK_CAPTURE(InProcess, CounterRecord, bench::CallCounterRecord)
    ->Name("Ports/InProcess/CounterRecord")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, InformationRecord, bench::CallInformationRecord)
    ->Name("Ports/InProcess/InformationRecord")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tcp, CounterRecord, bench::CallCounterRecord)
    ->Name("Ports/Tcp/CounterRecord")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tcp, InformationRecord, bench::CallInformationRecord)
    ->Name("Ports/Tcp/InformationRecord")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
