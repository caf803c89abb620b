// SPDX-License-Identifier: Apache-2.0
#include "counter_memory.h"

#include <algorithm>

namespace prninfo::cli {
namespace {

// Counters are matched by address, so `counter` must point to the same object the reading refers
// to, not to a copy of equal name.
bool Holds(const DeviceReport& report, const CounterName* counter) {
    return std::any_of(report.counters.begin(), report.counters.end(),
                       [&](const CounterReading& reading) { return reading.counter == counter; });
}

bool StoppedInCounters(const DeviceReport& report) {
    return std::any_of(report.failures.begin(), report.failures.end(),
                       [](const FailedPart& f) { return f.not_tried && f.part == "counters"; });
}

}  // namespace

std::vector<const CounterName*> CounterMemory::Selection(const std::string& uri,
                                                         Clock::time_point now) {
    std::set<const CounterName*> lacking;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(uri);
        if (found != devices_.end()) {
            // The age runs from when the entry was made, not from the last poll, so a device
            // polled constantly is still asked for everything again after a day.
            if (now - found->second.since > kForgetAfter)
                devices_.erase(found);
            else
                lacking = found->second.lacking;
        }
    }
    // `lacking` is a copy, so the selection is built without the lock. An unknown or forgotten
    // device gets every counter.
    std::vector<const CounterName*> selection;
    for (const CounterName& counter : CounterNames())
        if (!lacking.count(&counter)) selection.push_back(&counter);
    return selection;
}

void CounterMemory::Learn(const std::string& uri, const std::vector<const CounterName*>& asked,
                          const DeviceReport& report, Clock::time_point now) {
    // Only a device that answered says anything about what it has.
    if (!report.opened || !report.answered) return;
    // Past the last counter the poll reached, nothing was asked if it stopped early.
    size_t reached = asked.size();
    // The last counter that was read shows how far the poll came. If A, B, C and D were asked and
    // A and C read, `reached` is 3: B is lacking and D stays open. With none read it is 0 and
    // nothing is learnt.
    if (StoppedInCounters(report)) {
        reached = 0;
        for (size_t i = 0; i < asked.size(); ++i)
            if (Holds(report, asked[i])) reached = i + 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A device already remembered adds no entry, so it never causes the clearing.
    if (devices_.size() >= kMaxDevices && !devices_.count(uri)) devices_.clear();
    Entry& entry = devices_[uri];
    const std::string serial = report.identity.serial.ok() ? report.identity.serial.value : "";
    // A default `since` marks an entry that operator[] has just created. A serial that could not
    // be read proves no change, so what was learnt stays.
    if (entry.since == Clock::time_point{} ||
        (report.identity.serial.ok() && serial != entry.serial)) {
        entry = Entry{{}, serial, now};  // another device at the same address
    }
    for (size_t i = 0; i < reached; ++i)
        if (!Holds(report, asked[i])) entry.lacking.insert(asked[i]);
}

}  // namespace prninfo::cli
