// SPDX-License-Identifier: Apache-2.0
#include "simulated_pause.h"

#include <atomic>

#include "../../platform/pause.h"

namespace {
// Implements PlatformPause without sleeping: a call is counted, its milliseconds are summed and,
// if a clock is set, that clock moves forward by the same amount.
std::atomic<prninfo::sim::ManualClock*> g_clock{nullptr};
std::atomic<uint32_t> g_pauses{0};
std::atomic<uint64_t> g_milliseconds{0};
}  // namespace

namespace simtest {

void UsePauseClock(prninfo::sim::ManualClock* clock) {
    g_clock = clock;
    g_pauses = 0;
    g_milliseconds = 0;
}

uint32_t PausesTaken() {
    return g_pauses;
}
uint64_t PausedMilliseconds() {
    return g_milliseconds;
}

}  // namespace simtest

void PlatformPause(uint32_t milliseconds) {
    ++g_pauses;
    g_milliseconds += milliseconds;
    // Loaded once, so the null check and the call use the same pointer.
    if (prninfo::sim::ManualClock* clock = g_clock)
        clock->Advance(std::chrono::milliseconds(milliseconds));
}
