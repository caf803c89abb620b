// SPDX-License-Identifier: Apache-2.0
// One simulated device: its profile, its counters, and its answer to each command. Shared by
// every session on it (TCP connections), so every member takes the lock.
#ifndef PRNINFO_SIM_DEVICE_H
#define PRNINFO_SIM_DEVICE_H

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "command_decoder.h"
#include "profile.h"
#include "reply_framing.h"

namespace prninfo::sim {

struct CounterValue {
    uint32_t current = 0;
    uint32_t cumulative = 0;
};

class Device {
public:
    explicit Device(Profile profile);

    const Profile& profile() const { return m_profile; }

    // The reply to a command, or nothing when this device does not answer it. Resets change the
    // counters and are never answered.
    std::optional<Reply> Respond(const Command& command, TimePoint now);
    // Respond's bytes alone.
    std::optional<Bytes> Answer(const Command& command, TimePoint now);

    // Printing while it runs: `linesPerSecond` lines from `start` on (0 stops).
    void SetWear(double linesPerSecond, TimePoint start);

    std::optional<CounterValue> Counter(const std::string& name, TimePoint now);
    std::map<std::string, CounterValue> Counters(TimePoint now);
    // Takes the values of the named counters it has; names it lacks are ignored.
    void RestoreCounters(const std::map<std::string, CounterValue>& values);
    // Bumped by every change of a counter, so a saver can tell it has work.
    uint64_t Generation();
    // Counts the wear up to `now`, as a read would, so that a saver sees it without one.
    void CatchUp(TimePoint now);

private:
    std::optional<Reply> AnswerInformation(uint8_t selector) const;
    std::optional<Reply> ReadCounter(uint16_t number);
    void ResetCounter(uint16_t number);
    void ApplyWear(TimePoint now);
    void Grow(const char* name, uint64_t by);

    Profile m_profile;
    std::mutex m_mutex;
    std::map<uint16_t, std::string> m_names;  // by number
    std::map<std::string, CounterValue> m_counters;
    uint64_t m_generation = 0;

    // Counts come from the whole time worn, never from a sum of slices, so they do not depend
    // on how often anyone looks.
    double m_wearRate = 0;
    TimePoint m_wearSince{};
    Duration m_wornAtRate{};  // at the present rate
    Duration m_wornInAll{};   // active time, every rate
    uint64_t m_linesAtEarlierRates = 0;
    uint64_t m_wearLinesCounted = 0;
    uint64_t m_wearSecondsCounted = 0;
};

// Counts that one printed line adds, for --wear.
constexpr uint32_t kHeadEnergizationPerLine = 24;
constexpr uint32_t kLinesPerCut = 40;

}  // namespace prninfo::sim

#endif
