// SPDX-License-Identifier: Apache-2.0
// The timed loop of a benchmark that reads a record through a port the caller opened.
#ifndef PRNINFO_BENCH_TIMED_RECORD_H
#define PRNINFO_BENCH_TIMED_RECORD_H

#include <benchmark/benchmark.h>

#include "export_calls.h"
#include "memory_port.h"

namespace bench {

// One untimed call first, so the handle holds its texts as between a host's polls; *traffic gets
// what the timed calls sent and took in. False (the run already skipped) when that first call
// failed; a failing timed call ends the run with an error, but its traffic still counts.
bool TimeRecord(benchmark::State& state, CDevicePort& link, ExportCall call, Traffic* traffic);

}  // namespace bench

#endif
