// SPDX-License-Identifier: Apache-2.0
#include "exporter/exposition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// A reading without counters: only the state, the labels and the times reach the exposition. The
// quote in the store label must come out as \" in each sample.
std::shared_ptr<const DeviceReading> Reading(const std::string& uri, PollTimes times,
                                             bool answered) {
    auto reading = std::make_shared<DeviceReading>();
    reading->report.uri = uri;
    reading->report.opened = reading->report.answered = answered;
    reading->report.labels = {{"store", "00\"42"}, {"till", "3"}};
    reading->times = times;
    return reading;
}

TEST(Exposition, EachDeviceCarriesTheTimesOfItsLastPollAndLastAnswer) {
    // The quarter second shows that fractions survive: the answer is written as 1700000000.250 and
    // the attempt 90 s later as 1700000090.250, with three decimals.
    const WallClock::time_point answered = WallClock::time_point{} + 1700000000s + 250ms;
    const WallClock::time_point tried = answered + 90s;
    // The first device failed its last poll but answered an earlier one, so it is down and still
    // keeps its time of last success. The second has default times, which stand for never polled.
    const Readings readings = {Reading("tcp://10.0.0.5", {tried, answered}, false),
                               Reading("tcp://10.0.0.6", {}, false)};
    const std::string body = RenderExposition(readings, true);
    EXPECT_THAT(body, HasSubstr("# TYPE prninfo_last_attempt_timestamp_seconds gauge\n"
                                "prninfo_last_attempt_timestamp_seconds{device=\"tcp://10.0.0.5\","
                                "store=\"00\\\"42\",till=\"3\"} 1700000090.250\n"));
    EXPECT_THAT(body, HasSubstr("prninfo_last_success_timestamp_seconds{device=\"tcp://10.0.0.5\","
                                "store=\"00\\\"42\",till=\"3\"} 1700000000.250\n"));
    // A device never polled has no times, and is down.
    EXPECT_THAT(body, Not(HasSubstr("timestamp_seconds{device=\"tcp://10.0.0.6\"")));
    EXPECT_THAT(
        body, HasSubstr("prninfo_up{device=\"tcp://10.0.0.6\",store=\"00\\\"42\",till=\"3\"} 0\n"));
    // Each family once, with its samples together.
    EXPECT_EQ(body.find("# HELP prninfo_last_attempt_timestamp_seconds"),
              body.rfind("# HELP prninfo_last_attempt_timestamp_seconds"));
    // For /probe the target is the instance: no device label.
    const std::string probe = RenderExposition({Reading("tcp://p", {tried, tried}, true)}, false);
    // The second argument of RenderExposition decides on the device label. With false, the labels
    // given to the device stay and start the list.
    EXPECT_THAT(probe,
                HasSubstr("prninfo_last_attempt_timestamp_seconds{store=\"00\\\"42\",till=\"3\"} "
                          "1700000090.250\n"));
    EXPECT_THAT(probe, Not(HasSubstr("device=")));
}

}  // namespace
}  // namespace prninfo::cli
