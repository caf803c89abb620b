// SPDX-License-Identifier: Apache-2.0
// When each device is polled: every interval while it answers; after a poll it did not answer,
// again after a short pause that doubles with each further miss up to a bound, so a switched-off
// till costs little and is seen again soon after it comes back. Identity and configuration
// change rarely and are read less often: at the first poll, hourly, and whenever a device comes
// back (it may be another one).
#ifndef PRNINFO_EXPORTER_POLL_SCHEDULE_H
#define PRNINFO_EXPORTER_POLL_SCHEDULE_H

#include <chrono>

namespace prninfo::cli {

struct ScheduleSettings {
    std::chrono::milliseconds interval{60000};
    std::chrono::milliseconds identity_interval{3600000};
    // The first pause after a miss is the smaller of this and the interval.
    std::chrono::milliseconds first_retry{10000};
    // No pause after misses is longer than this (or than the interval, if that is longer).
    std::chrono::milliseconds max_retry{300000};
};

// One device's schedule. Not thread-safe: its poller holds it under a lock.
class PollSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit PollSchedule(const ScheduleSettings& settings) : settings_(settings) {}

    // Whether a poll that starts at `now` reads identity and configuration too.
    bool WantsIdentity(Clock::time_point now) const;
    // Notes how the poll that started at `started` ended; returns when the next one is due.
    Clock::time_point Next(Clock::time_point started, bool answered, bool read_identity);

    // Polls in a row that the device did not answer.
    unsigned Misses() const { return misses_; }
    // The pause after the given number of misses in a row (1 or more).
    std::chrono::milliseconds RetryPause(unsigned misses) const;

private:
    ScheduleSettings settings_;
    unsigned misses_ = 0;
    bool identity_known_ = false;
    Clock::time_point identity_read_{};
};

}  // namespace prninfo::cli

#endif
