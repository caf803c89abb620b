// SPDX-License-Identifier: Apache-2.0
#include "exporter/reading_merge.h"

#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

// Checks how MergePoll folds a new poll into the report kept for a device. Answered, CountersOnly
// and Down build the reports that go in, with Counter making single readings, and Current reads a
// counter back as its value or as one of two negative marks. The first test merges once per table
// row; the second merges twice into the same report, so its later checks depend on the state the
// first merge left. Counters are matched by the pointer FindCounter returns, not by name.
const CounterName* Named(const char* name) {
    return FindCounter(name);
}

// A device that answered with serial S, a maker and the given counters (value, code).
DeviceReport Answered(const char* serial, std::vector<CounterReading> counters) {
    DeviceReport report;
    report.opened = report.answered = true;
    report.identity.serial = {serial, RC_SUCCESS};
    report.identity.maker = {"Maker", RC_SUCCESS};
    report.configuration.paper = {{80, 203}, RC_SUCCESS};
    report.counters = std::move(counters);
    return report;
}

// A poll without identity: only the counters asked for and the outcome.
DeviceReport CountersOnly(std::vector<CounterReading> counters) {
    // Serial, maker and paper stay at their defaults, which the merge has to take as not read
    // rather than as empty values.
    DeviceReport report;
    report.opened = report.answered = true;
    report.counters = std::move(counters);
    return report;
}

DeviceReport Down(const char* why) {
    DeviceReport report;
    // The opened and answered flags keep their defaults; the row for a device that is down expects
    // answered to be false.
    report.open_error = why;
    return report;
}

CounterReading Counter(const char* name, uint32_t current, int32_t code = RC_SUCCESS) {
    // The third field is ten times the current value, so a mix-up of the two shows: a counter of 5
    // would come back as 50.
    return {Named(name), current, current * 10, code};
}

// The current value of a counter in the merged report; -1 when it is not there, -2 when it is
// there without a value.
int64_t Current(const DeviceReport& report, const char* name) {
    for (const CounterReading& reading : report.counters)
        if (reading.counter == Named(name)) return reading.ok() ? int64_t{reading.current} : -2;
    return -1;
}

TEST(ReadingMerge, KeepsWhatAPollDidNotReadAndTakesWhatItDid) {
    struct Case {
        const char* what;
        DeviceReport before, poll;
        // Expected after the merge.
        bool answered;
        const char* serial;  // "" when not read
        bool paper;
        // As Current returns them. When auto-cuts fails in the poll, 7 is expected if the report
        // had 7 before, and -2 if it had no auto-cuts at all.
        int64_t line_feeds, auto_cuts, head;
    } cases[] = {
        {"first poll", DeviceReport{},
         Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)}), true, "S1", true, 5,
         7, -1},
        {"counters only: identity and paper stay",
         Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)}),
         CountersOnly({Counter("line-feeds", 6), Counter("auto-cuts", 8)}), true, "S1", true, 6, 8,
         -1},
        {"a counter that failed keeps its last value",
         Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)}),
         CountersOnly({Counter("line-feeds", 6), Counter("auto-cuts", 0, RC_ERR_RESPONSE)}), true,
         "S1", true, 6, 7, -1},
        {"a failure with no value before is shown as one",
         Answered("S1", {Counter("line-feeds", 5)}),
         CountersOnly({Counter("line-feeds", 6), Counter("auto-cuts", 0, RC_ERR_PORT_IO)}), true,
         "S1", true, 6, -2, -1},
        {"down: the outcome is the poll's, every value stays",
         Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)}),
         Down("cannot connect"), false, "S1", true, 5, 7, -1},
        {"another serial number: nothing of the device before",
         Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)}),
         Answered("S2", {Counter("head-energization", 9)}), true, "S2", true, -1, -1, 9},
    };
    for (auto& c : cases) {
        DeviceReport merged = c.before;
        // Set on the kept report only. The polls carry neither URI nor labels, so the last two
        // checks of the loop show that the merge does not overwrite them with empty ones.
        merged.uri = "tcp://till";
        merged.labels = {{"till", "3"}};
        MergePoll(merged, c.poll);
        EXPECT_EQ(merged.answered, c.answered) << c.what;
        EXPECT_EQ(merged.opened, c.poll.opened) << c.what;
        // The outcome comes from the latest poll even where the values do not, so a device that is
        // down shows its old counters beside the new error.
        EXPECT_EQ(merged.open_error, c.poll.open_error) << c.what;
        EXPECT_EQ(merged.identity.serial.ok() ? merged.identity.serial.value : "",
                  std::string(c.serial))
            << c.what;
        // Paper follows the same rule as the serial: kept through a poll that did not read it.
        EXPECT_EQ(merged.configuration.paper.ok(), c.paper) << c.what;
        EXPECT_EQ(Current(merged, "line-feeds"), c.line_feeds) << c.what;
        EXPECT_EQ(Current(merged, "auto-cuts"), c.auto_cuts) << c.what;
        EXPECT_EQ(Current(merged, "head-energization"), c.head) << c.what;
        EXPECT_EQ(merged.uri, "tcp://till") << c.what;
        EXPECT_EQ(merged.labels.at("till"), "3") << c.what;
    }
}

TEST(ReadingMerge, ACounterTheDeviceNowLacksGoesAndTheOrderStaysTheLibrarys) {
    DeviceReport merged = Answered("S1", {Counter("line-feeds", 5), Counter("auto-cuts", 7)});
    DeviceReport poll = CountersOnly({Counter("machine-line-feeds", 3)});
    // Being listed as lacking is what removes the counter. A mere failed reading among the poll's
    // counters would have left the 7 in place.
    poll.lacking = {{Named("auto-cuts"), 0, 0, RC_ERR_RESPONSE}};
    MergePoll(merged, poll);
    EXPECT_EQ(Current(merged, "auto-cuts"), -1);
    ASSERT_EQ(merged.lacking.size(), 1u);
    // The kept line-feeds and the new machine-line-feeds. Fatal on a mismatch, because the checks
    // below index both elements.
    ASSERT_EQ(merged.counters.size(), 2u);
    // machine line feeds (22) is read before line feeds (20) by the library.
    EXPECT_EQ(merged.counters[0].counter, Named("machine-line-feeds"));
    // It was in the report first and still comes second, so new counters are not simply appended.
    EXPECT_EQ(merged.counters[1].counter, Named("line-feeds"));
    // Found again later: served again, no longer lacking.
    MergePoll(merged, CountersOnly({Counter("auto-cuts", 8)}));
    // The 8 is the new reading; the 7 from before the counter went missing must not come back.
    EXPECT_EQ(Current(merged, "auto-cuts"), 8);
    EXPECT_TRUE(merged.lacking.empty());
}

}  // namespace
}  // namespace prninfo::cli
