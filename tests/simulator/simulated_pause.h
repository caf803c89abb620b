// SPDX-License-Identifier: Apache-2.0
// The library's pauses moved onto the simulator's hand-driven clock: a test of the real library
// against the in-process port then runs in simulated time, retries and polls included.
#ifndef PRNINFO_SIM_TEST_SIMULATED_PAUSE_H
#define PRNINFO_SIM_TEST_SIMULATED_PAUSE_H

#include <cstdint>

#include "clock.h"

namespace simtest {

// The clock the pauses advance (none: pauses return at once); the count and sum are reset.
void UsePauseClock(prninfo::sim::ManualClock* clock);
uint32_t PausesTaken();
uint64_t PausedMilliseconds();

}  // namespace simtest

#endif
