// SPDX-License-Identifier: Apache-2.0
#include "exporter/poll_schedule.h"

#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = PollSchedule::Clock;

ScheduleSettings Settings() {
    ScheduleSettings settings;
    settings.interval = 60s;
    settings.identity_interval = 3600s;
    settings.first_retry = 10s;
    settings.max_retry = 300s;
    return settings;
}

TEST(PollSchedule, ADeviceThatDoesNotAnswerIsTriedAgainAfterGrowingPausesUpToTheBound) {
    PollSchedule schedule(Settings());
    const Clock::time_point t0{};
    const std::chrono::seconds expected[] = {10s, 20s, 40s, 80s, 160s, 300s, 300s};
    Clock::time_point at = t0;
    for (auto pause : expected) {
        const auto next = schedule.Next(at, false, true);
        EXPECT_EQ(next - at, pause) << "after " << schedule.Misses() << " misses";
        at = next;
    }
    // Once it answers, the interval again.
    EXPECT_EQ(schedule.Next(at, true, true) - at, 60s);
    EXPECT_EQ(schedule.Misses(), 0u);
    EXPECT_EQ(schedule.Next(at, false, false) - at, 10s);
}

TEST(PollSchedule, PausesFollowTheIntervalWhenItIsShortOrLong) {
    struct Case {
        std::chrono::milliseconds interval, max_retry;
        std::chrono::milliseconds first, fourth, longest;
    } cases[] = {
        // A short interval: the first retry comes no later than the next poll would.
        {1000ms, 300000ms, 1000ms, 8000ms, 300000ms},
        // A long one: still tried again soon.
        {600000ms, 300000ms, 10000ms, 80000ms, 600000ms},
        {30000ms, 60000ms, 10000ms, 60000ms, 60000ms},
        // The bound is never below the interval.
        {900000ms, 1000ms, 10000ms, 80000ms, 900000ms},
    };
    for (const auto& c : cases) {
        ScheduleSettings settings = Settings();
        settings.interval = c.interval;
        settings.max_retry = c.max_retry;
        PollSchedule schedule(settings);
        EXPECT_EQ(schedule.RetryPause(1), c.first) << c.interval.count();
        EXPECT_EQ(schedule.RetryPause(4), c.fourth) << c.interval.count();
        EXPECT_EQ(schedule.RetryPause(1000), c.longest) << c.interval.count();
    }
}

TEST(PollSchedule, IdentityAtFirstHourlyAndWhenADeviceAnswersAgain) {
    PollSchedule schedule(Settings());
    Clock::time_point at{};
    EXPECT_TRUE(schedule.WantsIdentity(at));
    at = schedule.Next(at, true, true);
    EXPECT_FALSE(schedule.WantsIdentity(at));
    // Polls without identity do not move its time.
    for (int i = 0; i < 58; ++i) at = schedule.Next(at, true, false);
    EXPECT_FALSE(schedule.WantsIdentity(at));
    at = schedule.Next(at, true, false);
    EXPECT_TRUE(schedule.WantsIdentity(at));
    at = schedule.Next(at, true, true);
    EXPECT_FALSE(schedule.WantsIdentity(at));
    // A miss: the next poll that reaches the device reads who it is.
    at = schedule.Next(at, false, false);
    EXPECT_TRUE(schedule.WantsIdentity(at));
    // An answer that did not read identity does not count as reading it.
    at = schedule.Next(at, true, false);
    EXPECT_TRUE(schedule.WantsIdentity(at));
}

}  // namespace
}  // namespace prninfo::cli
