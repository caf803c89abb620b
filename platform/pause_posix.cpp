// SPDX-License-Identifier: Apache-2.0
#include <time.h>

#include <cerrno>

#include "pause.h"

// Sleeps against the monotonic clock's absolute deadline, so a signal that interrupts the sleep
// neither shortens the pause nor makes it drift.
void PlatformPause(uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
