// SPDX-License-Identifier: Apache-2.0
#include "clock.h"

#include <algorithm>
#include <thread>

namespace prninfo::sim {

TimePoint RealClock::Now() {
    return std::chrono::steady_clock::now();
}

// Some runtimes wake a sleep early and round what is left below a millisecond down to no sleep
// at all (MinGW under Wine): a reply due at `when` must have arrived when this returns.
void RealClock::SleepUntil(TimePoint when) {
    for (TimePoint now = Now(); now < when; now = Now()) {
        const Duration left = when - now;
        std::this_thread::sleep_for(std::max<Duration>(left, std::chrono::milliseconds(1)));
    }
}

TimePoint ManualClock::Now() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

void ManualClock::SleepUntil(TimePoint when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (when > m_now) m_now = when;
}

void ManualClock::Advance(Duration by) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (by > Duration::zero()) m_now += by;
}

Duration ManualClock::Elapsed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now - m_start;
}

std::shared_ptr<Clock> MakeRealClock() {
    return std::make_shared<RealClock>();
}

}  // namespace prninfo::sim
