// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// A collector that answers after a while and notes what it was asked; the real one cannot be
// made to overlap, throw or run late on demand.
struct NotingCollector {
    std::chrono::milliseconds takes{0};
    bool overruns = false;  // takes its time whatever the deadline, as a hung open or lookup
    std::atomic<bool> answering{true};
    std::atomic<int> running{0}, calls{0};
    std::mutex mutex;
    std::vector<Clock::duration> deadlines_left;
    std::vector<std::string> uris;

    PollCollector Get() {
        return [this](const std::string& uri, const PollRequest& request) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                deadlines_left.push_back(request.deadline - Clock::now());
                uris.push_back(uri);
            }
            ++calls;
            ++running;
            if (uri == "tcp://throws") {
                --running;
                throw std::runtime_error("out of luck");
            }
            std::this_thread::sleep_until(
                overruns ? Clock::now() + takes : std::min(request.deadline, Clock::now() + takes));
            --running;
            DeviceReport report;
            report.uri = "as the collector saw it";
            report.opened = report.answered = answering;
            return report;
        };
    }
};

ProbeLimits Limits(std::chrono::milliseconds device_timeout, std::chrono::milliseconds keep) {
    ProbeLimits limits;
    limits.device_timeout = device_timeout;
    limits.keep = keep;
    return limits;
}

TEST(ProbeCache, EachPollWithinTheDeviceTimeoutAndTheScrapesDeadline) {
    NotingCollector collector;
    ProbeCache probes(collector.Get(), Limits(2000ms, 0ms));
    probes.Poll("tcp://a", "tcp://10.0.0.1:9100", Clock::now() + 60s);
    probes.Poll("tcp://b", "tcp://10.0.0.2:9100", Clock::now() + 300ms);
    ASSERT_EQ(collector.deadlines_left.size(), 2u);
    // The device's own timeout when the scrape leaves more; the scrape's when it leaves less.
    EXPECT_LE(collector.deadlines_left[0], 2000ms);
    EXPECT_GT(collector.deadlines_left[0], 1500ms);
    EXPECT_LE(collector.deadlines_left[1], 300ms);
    // The poll went to the address given; the reading is the target's.
    EXPECT_EQ(collector.uris[0], "tcp://10.0.0.1:9100");
    // With too little time left, no poll at all.
    auto unpolled = probes.Poll("tcp://c", "tcp://c", Clock::now() + 10ms);
    EXPECT_EQ(collector.calls.load(), 2);
    EXPECT_TRUE(unpolled.report.deadline_passed);
    EXPECT_THAT(unpolled.report.open_error, HasSubstr("deadline passed before its turn"));
    EXPECT_EQ(unpolled.report.uri, "tcp://c");
}

TEST(ProbeCache, ProbesOfOneTargetShareAPollAndItsReadingAnswersForAWhile) {
    NotingCollector collector;
    collector.takes = 300ms;
    ProbeCache probes(collector.Get(), Limits(5000ms, 400ms));
    EXPECT_FALSE(probes.Kept("tcp://a"));
    auto first = std::async(std::launch::async,
                            [&] { return probes.Poll("tcp://a", "tcp://a", Clock::now() + 10s); });
    for (int i = 0; i < 1000 && collector.running.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    auto second = probes.Poll("tcp://a", "tcp://a", Clock::now() + 10s);
    EXPECT_EQ(collector.calls.load(), 1);
    EXPECT_TRUE(second.report.answered);
    EXPECT_EQ(second.report.uri, "tcp://a");
    EXPECT_EQ(first.get().times.last_attempt, second.times.last_attempt);
    auto kept = probes.Kept("tcp://a");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->times.last_attempt, second.times.last_attempt);
    // Past its time it answers no more; a poll that gets no answer keeps the last answer's time.
    std::this_thread::sleep_for(450ms);
    EXPECT_FALSE(probes.Kept("tcp://a"));
    collector.answering = false;
    collector.takes = 0ms;
    auto down = probes.Poll("tcp://a", "tcp://a", Clock::now() + 10s);
    EXPECT_FALSE(down.report.answered);
    EXPECT_EQ(down.times.last_success, second.times.last_success);
    EXPECT_GT(*down.times.last_attempt, *down.times.last_success);
    // A failing collector is a device that is down, not a failed scrape.
    auto broken = probes.Poll("tcp://throws", "tcp://throws", Clock::now() + 1s);
    EXPECT_FALSE(broken.report.opened);
    EXPECT_THAT(broken.report.open_error, HasSubstr("internal error: out of luck"));
}

TEST(ProbeCache, AProbeEndsByItsDeadlineWhenPollsOverrunItAndTheirNumberIsBounded) {
    NotingCollector collector;
    collector.takes = 1500ms;
    collector.overruns = true;
    {
        ProbeLimits limits = Limits(10000ms, 60000ms);
        limits.max_polls = 2;
        ProbeCache probes(collector.Get(), limits);
        const auto start = Clock::now();
        std::vector<std::future<DeviceReading>> polls;
        for (const char* target : {"tcp://a", "tcp://b", "tcp://c"}) {
            polls.push_back(std::async(std::launch::async, [&probes, target] {
                return probes.Poll(target, target, Clock::now() + 300ms);
            }));
            for (int i = 0; i < 1000 && collector.calls.load() < std::min<int>(polls.size(), 2);
                 ++i)
                std::this_thread::sleep_for(1ms);
        }
        size_t late = 0, refused = 0;
        for (auto& poll : polls) {
            const DeviceReport report = poll.get().report;
            EXPECT_FALSE(report.opened);
            if (report.open_error.find("no report by the deadline") != std::string::npos) {
                ++late;
                // The time it cost, as the scrape duration says it.
                EXPECT_GT(report.duration.count(), 0.2);
            }
            refused += report.open_error.find("2 probes were polling") != std::string::npos;
        }
        EXPECT_LT(Clock::now() - start, 1200ms);
        EXPECT_EQ(collector.calls.load(), 2);
        EXPECT_EQ(late, 2u);
        EXPECT_EQ(refused, 1u);
        // What a late poll read once it ended answers the next probe.
        std::optional<DeviceReading> kept;
        for (int i = 0; i < 500 && !(kept = probes.Kept("tcp://a")); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->report.answered);
    }
    // The polls end on their own; the collector must outlive them.
    for (int i = 0; i < 1000 && collector.running.load() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(collector.running.load(), 0);
}

}  // namespace
}  // namespace prninfo::cli
