// SPDX-License-Identifier: Apache-2.0
// Time as the simulator sees it: real by default, a hand-driven clock in unit tests so that
// answer times, gaps and wire speeds cost nothing to test.
#ifndef PRNINFO_SIM_CLOCK_H
#define PRNINFO_SIM_CLOCK_H

#include <chrono>
#include <memory>
#include <mutex>

namespace prninfo::sim {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepUntil(TimePoint when) = 0;
};

class RealClock : public Clock {
public:
    TimePoint Now() override;
    void SleepUntil(TimePoint when) override;
};

// Starts at a fixed point and moves only when someone sleeps on it or advances it.
class ManualClock : public Clock {
public:
    TimePoint Now() override;
    void SleepUntil(TimePoint when) override;
    void Advance(Duration by);
    // Time passed since the clock was made.
    Duration Elapsed();

private:
    std::mutex m_mutex;
    TimePoint m_start = TimePoint{} + std::chrono::hours(1);
    TimePoint m_now = m_start;
};

std::shared_ptr<Clock> MakeRealClock();

}  // namespace prninfo::sim

#endif
