// SPDX-License-Identifier: Apache-2.0
#include "poll_schedule.h"

#include <algorithm>

namespace prninfo::cli {

// Works out when one device is polled next: Next counts misses and hands the count to RetryPause,
// while an answer resets it and, if identity was read, restarts the interval WantsIdentity checks.
bool PollSchedule::WantsIdentity(Clock::time_point now) const {
    return !identity_known_ || now - identity_read_ >= settings_.identity_interval;
}

std::chrono::milliseconds PollSchedule::RetryPause(unsigned misses) const {
    const auto bound = std::max(settings_.max_retry, settings_.interval);
    // At least 1 ms, since zero would stay zero when doubled. By default the pauses run 10, 20,
    // 40, 80, 160, 300 s.
    auto pause =
        std::max(std::min(settings_.first_retry, settings_.interval), std::chrono::milliseconds(1));
    for (unsigned i = 1; i < misses && pause < bound; ++i) pause *= 2;
    return std::min(pause, bound);
}

PollSchedule::Clock::time_point PollSchedule::Next(Clock::time_point started, bool answered,
                                                   bool read_identity) {
    if (!answered) {
        // It may be another device when it answers again.
        identity_known_ = false;
        ++misses_;
        return started + RetryPause(misses_);
    }
    misses_ = 0;
    if (read_identity) {
        identity_known_ = true;
        identity_read_ = started;
    }
    return started + settings_.interval;
}

}  // namespace prninfo::cli
