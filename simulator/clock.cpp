#include "clock.h"

#include <thread>

namespace prninfo::sim {

TimePoint RealClock::Now() {
    return std::chrono::steady_clock::now();
}

void RealClock::SleepUntil(TimePoint when) {
    std::this_thread::sleep_until(when);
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
