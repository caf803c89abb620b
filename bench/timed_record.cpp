// SPDX-License-Identifier: Apache-2.0
#include "timed_record.h"

#include "counting_port.h"

namespace bench {

// Runs one record call in the benchmark loop over a CountingPort laid on the caller's link, and
// hands back that port's counts.
bool TimeRecord(benchmark::State& state, CDevicePort& link, ExportCall call, Traffic* traffic) {
    CountingPort port(link);
    PrnInfoHandle handle = Initialize(&port);
    if (handle == nullptr || call(handle) != RC_SUCCESS) {
        state.SkipWithError("the warm-up record failed");
        Finalize(&handle);
        return false;
    }
    // Drops what Initialize and the warm-up call counted, so neither weighs on the per-call
    // figures.
    port.traffic = {};
    for (auto _ : state) {
        if (call(handle) != RC_SUCCESS) {
            state.SkipWithError("the record failed");
            break;
        }
    }
    Finalize(&handle);
    *traffic = port.traffic;
    return true;
}

}  // namespace bench
