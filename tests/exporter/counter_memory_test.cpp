// SPDX-License-Identifier: Apache-2.0
#include "exporter/counter_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace prninfo::cli {
namespace {

using Clock = CounterMemory::Clock;

const CounterName* Named(const char* name) {
    return FindCounter(name);
}

// A report of a device that answered and holds `held` (each read, ok or failed).
DeviceReport Answered(const std::vector<const CounterName*>& held, const char* serial = "S1") {
    DeviceReport report;
    report.opened = report.answered = true;
    report.identity.serial = {serial, RC_SUCCESS};
    for (const CounterName* counter : held) report.counters.push_back({counter, 1, 2, RC_SUCCESS});
    return report;
}

bool Asks(const std::vector<const CounterName*>& selection, const char* name) {
    return std::find(selection.begin(), selection.end(), Named(name)) != selection.end();
}

TEST(CounterMemory, LeavesOutWhatADeviceLackedUntilItIsAnotherDevice) {
    CounterMemory memory;
    const auto now = Clock::now();
    const auto all = memory.Selection("tcp://a", now);
    ASSERT_EQ(all.size(), CounterNames().size());
    memory.Learn("tcp://a", all,
                 Answered({Named("line-feeds"), Named("auto-cuts"), Named("check-scans")}), now);
    auto asked = memory.Selection("tcp://a", now);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(Asks(asked, "check-scans"));
    EXPECT_FALSE(Asks(asked, "front-slip-chars"));
    // Another address, and the same address a day later, are asked for everything.
    EXPECT_EQ(memory.Selection("tcp://b", now).size(), all.size());
    EXPECT_EQ(memory.Selection("tcp://a", now + std::chrono::hours(25)).size(), all.size());

    memory.Learn("tcp://a", all, Answered({Named("line-feeds")}), now);
    memory.Learn("tcp://a", memory.Selection("tcp://a", now),
                 Answered({Named("line-feeds"), Named("auto-cuts")}, "S2"), now);
    // A new serial number: what the old device lacked no longer counts.
    EXPECT_TRUE(Asks(memory.Selection("tcp://a", now), "front-slip-chars"));
}

TEST(CounterMemory, LearnsNothingPastWhereAPollStoppedNorFromASilentDevice) {
    CounterMemory memory;
    const auto now = Clock::now();
    const auto all = memory.Selection("tcp://a", now);
    // Read in order: the first two held, the third lacking, the fourth cut by the deadline,
    // then the poll stopped.
    DeviceReport stopped = Answered({all[0], all[1]});
    stopped.counters.push_back({all[3], 0, 0, RC_ERR_PORT_IO});
    stopped.failures.push_back({"counters", RC_ERR_PORT_IO, true});
    memory.Learn("tcp://a", all, stopped, now);
    auto asked = memory.Selection("tcp://a", now);
    EXPECT_EQ(asked.size(), all.size() - 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), all[2]), 0);

    DeviceReport silent;
    silent.opened = true;
    memory.Learn("tcp://b", all, silent, now);
    EXPECT_EQ(memory.Selection("tcp://b", now).size(), all.size());
}

}  // namespace
}  // namespace prninfo::cli
