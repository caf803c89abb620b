// SPDX-License-Identifier: Apache-2.0
#include "exporter/page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/counter_names.h"

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// Renders the status page from hand-built readings and searches the HTML for the words a person
// should see. Of wraps one report and its poll times in the Readings that RenderStatusPage takes.
// The tests pass this same fixed time as the page's present, so an age such as "12 s ago" does not
// depend on when they run.
const WallClock::time_point kNow = WallClock::time_point{} + 1000000s;

// One device's reading as the poller holds it: polled a moment ago unless told otherwise.
Readings Of(const DeviceReport& report, PollTimes times = {kNow - 1s, std::nullopt}) {
    // A report that answered must have a success time, so one is filled in from the attempt. One
    // that did not answer keeps none and shows as never read; times passed as {} stay empty, which
    // the page shows as not polled yet.
    if (Answered(report) && times.last_attempt && !times.last_success)
        times.last_success = times.last_attempt;
    return {std::make_shared<DeviceReading>(DeviceReading{report, times})};
}

// Each way a device's visit can end, as the page tells a person.
TEST(StatusPage, SaysInWordsHowEachDevicesVisitEnded) {
    struct Case {
        const char* what;
        DeviceReport report;
        std::vector<std::string> says, never;
    };
    auto report = [](bool opened, bool answered, bool deadline_passed) {
        DeviceReport r;
        // The ampersand must come out escaped, with a possible line break before it; the first
        // case looks for both.
        r.uri = "tcp://10.0.0.9?name=Till&timeout=900";
        r.opened = opened;
        r.answered = answered;
        r.deadline_passed = deadline_passed;
        // Rows that name the deadline expect this as "2.0 s".
        r.duration = std::chrono::milliseconds(2000);
        return r;
    };
    Case cases[] = {
        {"read", report(true, true, false), {">answered<", "?name=Till<wbr>&amp;timeout"}, {}},
        {"stopped",
         report(true, true, true),
         {">answered<", "stopped at its deadline, after 2.0 s; not read: counters"},
         {}},
        {"silent",
         report(true, false, true),
         {">did not answer<", "no answer within its deadline of 2.0 s"},
         {"RC_ERR_PORT_IO"}},
        {"no reply",
         report(true, false, false),
         {">did not answer<", "no answer<", "information: RC_ERR_NO_RESPONSE (-64"},
         {}},
        {"late", report(false, false, true), {">not read in time<", "had not ended"}, {}},
        {"unreachable", report(false, false, false), {">could not open<", "refused"}, {}},
    };
    // The failures and open errors are set by position in the table: a row inserted or moved above
    // needs these indexes changed too.
    cases[1].report.failures = {{"counters", RC_ERR_PORT_IO, true}};
    // With the deadline passed, the page must give that as the reason and leave out the code of
    // the port error. The next row has no passed deadline, so there the code is shown.
    cases[2].report.failures = {{"information", RC_ERR_PORT_IO, false}};
    cases[3].report.failures = {{"information", RC_ERR_NO_RESPONSE, false}};
    // Neither this device nor the next was opened; deadline_passed alone turns "could not open"
    // into "not read in time".
    cases[4].report.open_error = "no report by the deadline: the device's poll had not ended";
    cases[5].report.open_error = "cannot connect to port 9100 (refused)";
    for (const auto& c : cases) {
        const std::string page = RenderStatusPage(Of(c.report), PageContext{"1.0", {}, kNow});
        for (const auto& text : c.says) EXPECT_THAT(page, HasSubstr(text)) << c.what;
        for (const auto& text : c.never) EXPECT_THAT(page, Not(HasSubstr(text))) << c.what;
    }
}

TEST(StatusPage, SaysHowOldEachDevicesReadingsAre) {
    DeviceReport up;
    up.opened = up.answered = true;
    DeviceReport down;
    down.open_error = "cannot connect to port 9100 (refused)";
    struct Case {
        const char* what;
        // "last tried" is expected where the last attempt is not also the last success. Ages come
        // in a larger unit once they are long enough: 72 h reads as 3 d. The row without poll
        // times must say "not polled yet" even though its report carries an open error.
        Readings readings;
        std::vector<std::string> says, never;
    } cases[] = {
        {"fresh", Of(up, {kNow - 12s, kNow - 12s}), {"read 12 s ago"}, {"last tried"}},
        {"down since",
         Of(down, {kNow - 30s, kNow - 3h}),
         {"read 3 h ago, last tried 30 s ago"},
         {}},
        {"never answered",
         Of(down, {kNow - 9min, std::nullopt}),
         {"never read, last tried 9 min ago", ">could not open<"},
         {}},
        {"not polled yet", Of(down, {}), {">not polled yet<"}, {"read ", "last tried"}},
        {"days", Of(up, {kNow - 72h, kNow - 72h}), {"read 3 d ago"}, {}},
    };
    for (const auto& c : cases) {
        const std::string page = RenderStatusPage(c.readings, PageContext{"1.0", {}, kNow});
        for (const auto& text : c.says) EXPECT_THAT(page, HasSubstr(text)) << c.what;
        for (const auto& text : c.never) EXPECT_THAT(page, Not(HasSubstr(text))) << c.what;
    }
}

TEST(StatusPage, WritesCountersInGroupsOfThreeDigits) {
    DeviceReport report;
    report.opened = report.answered = true;
    // 4000000000 does not fit a signed 32-bit integer, so it would show a value narrowed on the
    // way to the page. 999 and 1000 lie on either side of the first separator.
    report.counters = {{&CounterNames()[0], 1234567, 4000000000u, RC_SUCCESS},
                       {&CounterNames()[1], 999, 1000, RC_SUCCESS}};
    const std::string page = RenderStatusPage(Of(report), PageContext{"1.0", {}, kNow});
    const std::string gap = "\xe2\x80\xaf";
    // The angle brackets tie the match to the whole text of an element, so digits inside a longer
    // number cannot satisfy it.
    EXPECT_THAT(page, HasSubstr(">1" + gap + "234" + gap + "567<"));
    EXPECT_THAT(page, HasSubstr(">4" + gap + "000" + gap + "000" + gap + "000<"));
    EXPECT_THAT(page, HasSubstr(">999<"));
    EXPECT_THAT(page, HasSubstr(">1" + gap + "000<"));
}

}  // namespace
}  // namespace prninfo::cli
