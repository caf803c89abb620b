// SPDX-License-Identifier: Apache-2.0
#include "reading_merge.h"

#include <algorithm>

namespace prninfo::cli {
namespace {

// A value read now replaces the one before; a failure replaces only a value never read.
template <typename T>
void Fold(Reading<T>& latest, const Reading<T>& poll) {
    // A good value survives a failed poll. Where `latest` holds a failure, a newer failure takes
    // its place, but kNotRead does not, so the last real error stays visible.
    if (poll.ok() || (!latest.ok() && poll.code != kNotRead)) latest = poll;
}

// Tells a poll that tried the identity from one that read counters alone: one reading with a code
// other than kNotRead is enough, even a failed one.
bool AskedIdentity(const DeviceReport& poll) {
    const Identity& i = poll.identity;
    return i.maker.code != kNotRead || i.serial.code != kNotRead || i.firmware.code != kNotRead ||
           i.device_id.code != kNotRead || !poll.unanswered.empty();
}

// Both serials must have been read, so a first poll or a failed serial counts as the same device.
bool AnotherDevice(const DeviceReport& latest, const DeviceReport& poll) {
    return latest.identity.serial.ok() && poll.identity.serial.ok() &&
           latest.identity.serial.value != poll.identity.serial.value;
}

void FoldIdentity(DeviceReport& latest, const DeviceReport& poll) {
    Identity& to = latest.identity;
    const Identity& from = poll.identity;
    Fold(to.name, from.name);
    Fold(to.maker, from.maker);
    Fold(to.serial, from.serial);
    Fold(to.firmware, from.firmware);
    Fold(to.fonts, from.fonts);
    Fold(to.device_id, from.device_id);
    Configuration& c = latest.configuration;
    const Configuration& p = poll.configuration;
    // Copied, not folded, as `unanswered` is below: a poll that never asked for the identity would
    // overwrite both, hence the AskedIdentity test in MergePoll.
    c.dip_selector = p.dip_selector;
    Fold(c.dip_switches, p.dip_switches);
    Fold(c.status_flags, p.status_flags);
    Fold(c.numeric_info, p.numeric_info);
    Fold(c.flag_pair, p.flag_pair);
    Fold(c.single_flag, p.single_flag);
    Fold(c.status_flag_4, p.status_flag_4);
    Fold(c.paper, p.paper);
    latest.unanswered = poll.unanswered;
}

// Compares addresses, not names: a pointer from outside the CounterNames() table ranks
// names.size() and sorts last.
size_t Rank(const CounterName* counter) {
    const auto& names = CounterNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (&names[i] == counter) return i;
    return names.size();
}

template <typename Readings>
auto Find(Readings& readings, const CounterName* counter) {
    return std::find_if(readings.begin(), readings.end(),
                        [&](const CounterReading& r) { return r.counter == counter; });
}

void FoldCounters(DeviceReport& latest, const DeviceReport& poll) {
    for (const CounterReading& reading : poll.counters) {
        auto known = Find(latest.counters, reading.counter);
        // Unlike Fold, a failed reading replaces an earlier failure whatever its code.
        if (known == latest.counters.end())
            latest.counters.push_back(reading);
        else if (reading.ok() || !known->ok())
            *known = reading;
        auto lacked = Find(latest.lacking, reading.counter);
        if (reading.ok() && lacked != latest.lacking.end()) latest.lacking.erase(lacked);
    }
    // A counter the device now does without is no longer served with its old value.
    for (const CounterReading& lacking : poll.lacking) {
        // Runs after the readings are folded, so a counter the poll has in both lists ends up only
        // in `lacking`.
        auto known = Find(latest.counters, lacking.counter);
        if (known != latest.counters.end()) latest.counters.erase(known);
        auto lacked = Find(latest.lacking, lacking.counter);
        if (lacked == latest.lacking.end())
            latest.lacking.push_back(lacking);
        else
            *lacked = lacking;
    }
    auto by_rank = [](const CounterReading& a, const CounterReading& b) {
        return Rank(a.counter) < Rank(b.counter);
    };
    // New counters were appended at the end; sorting puts them back in table order. With ranks 0
    // and 2 held, a new rank 1 gives 0, 2, 1 and then 0, 1, 2.
    std::stable_sort(latest.counters.begin(), latest.counters.end(), by_rank);
    std::stable_sort(latest.lacking.begin(), latest.lacking.end(), by_rank);
}

}  // namespace

void MergePoll(DeviceReport& latest, const DeviceReport& poll) {
    // Must come before the folding, which would overwrite the old serial and hide the change.
    if (AnotherDevice(latest, poll)) {
        // Copied first, because the assignment below overwrites the whole report.
        const std::string uri = latest.uri;
        const auto labels = latest.labels;
        latest = poll;
        latest.uri = uri;
        latest.labels = labels;
        return;
    }
    latest.transport = poll.transport;
    latest.opened = poll.opened;
    latest.open_error = poll.open_error;
    latest.answered = poll.answered;
    latest.deadline_passed = poll.deadline_passed;
    latest.failures = poll.failures;
    latest.duration = poll.duration;
    if (AskedIdentity(poll)) FoldIdentity(latest, poll);
    FoldCounters(latest, poll);
}

}  // namespace prninfo::cli
