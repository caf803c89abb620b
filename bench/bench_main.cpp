// SPDX-License-Identifier: Apache-2.0
// The benchmarks' main: Google Benchmark's own, but a run that reports an error (a failed call,
// a library that would have paused) makes the exit status non-zero, so a smoke run catches it.
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Always the console table on stdout (colours only on a terminal); --benchmark_out=FILE with
// --benchmark_out_format=json writes the figures for tools.
class ErrorCountingReporter : public benchmark::ConsoleReporter {
public:
    ErrorCountingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) ++errors;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors == 0 ? 0 : 1;
}
