#include "exporter/collection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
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
    std::atomic<int> running{0}, most{0}, calls{0};
    std::mutex mutex;
    std::vector<Clock::duration> deadlines_left;

    Collector Get() {
        return [this](const std::string& uri, Clock::time_point deadline) {
            {
                // Calls arrive from several threads, and the vector, unlike the atomic counters,
                // needs the lock. The time left is noted on entry, before the sleep uses it up.
                std::lock_guard<std::mutex> lock(mutex);
                deadlines_left.push_back(deadline - Clock::now());
            }
            ++calls;
            const int now = ++running;
            // Keeps the highest overlap seen: the exchange is retried until most is at least now.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            if (uri == "tcp://throws") {
                // Counted down before the throw, since tests wait on running and a lost decrement
                // would leave it above zero.
                --running;
                throw std::runtime_error("out of luck");
            }
            // A well-behaved poll stops at its deadline, while overruns sleeps the full time past
            // it.
            std::this_thread::sleep_until(overruns ? Clock::now() + takes
                                                   : std::min(deadline, Clock::now() + takes));
            --running;
            DeviceReport report;
            // Deliberately not the configured URI: the first test passes only if the collection
            // puts the device's own URI on the report.
            report.uri = "as the collector saw it";
            report.opened = report.answered = true;
            return report;
        };
    }
};

// The label repeats the index, so a report in the wrong place shows up as a wrong "till".
std::vector<ConfiguredDevice> Devices(int count) {
    std::vector<ConfiguredDevice> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back({"tcp://10.0.0." + std::to_string(i), {{"till", std::to_string(i)}}});
    return devices;
}

TEST(DeviceCollection, PollsEachDeviceWithinBothDeadlinesAndABoundAtOnce) {
    NotingCollector collector;
    collector.takes = 30ms;
    // Ten polls of 30 ms, three at a time, overlap enough for a peak of at least 2 to be expected.
    DeviceCollection collection(collector.Get(), {3, 2000ms});
    const auto devices = Devices(10);
    auto reports = collection.CollectAll(devices, Clock::now() + 60s);
    ASSERT_EQ(reports.size(), devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(reports[i].uri, devices[i].uri);
        EXPECT_EQ(reports[i].labels,
                  (std::map<std::string, std::string>{{"till", std::to_string(i)}}));
        EXPECT_TRUE(reports[i].answered);
    }
    EXPECT_EQ(collector.calls.load(), 10);
    EXPECT_LE(collector.most.load(), 3);
    EXPECT_GE(collector.most.load(), 2);
    // The device's own timeout when the scrape leaves more; the scrape's when it leaves less.
    for (auto left : collector.deadlines_left) {
        EXPECT_LE(left, 2000ms);
        EXPECT_GT(left, 1500ms);
    }
    // Cleared so that the one entry checked below belongs to the second collection, where 300 ms
    // is less than the device's 2000 ms.
    collector.deadlines_left.clear();
    collection.CollectAll(Devices(1), Clock::now() + 300ms);
    ASSERT_EQ(collector.deadlines_left.size(), 1u);
    EXPECT_LE(collector.deadlines_left[0], 300ms);
}

TEST(DeviceCollection, DevicesWhoseTurnComesAfterTheDeadlineAreReportedNotPolled) {
    NotingCollector collector;
    collector.takes = 10s;  // each poll lasts until its deadline
    // Two polls fill both places for the whole 200 ms, so devices 2 to 5 never get a turn and the
    // collector is called twice.
    DeviceCollection collection(collector.Get(), {2, 10000ms});
    const auto start = Clock::now();
    auto reports = collection.CollectAll(Devices(6), Clock::now() + 200ms);
    // The bound lies well below the 10 s a poll would take if the deadline did not cut it.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(collector.calls.load(), 2);
    for (size_t i = 2; i < reports.size(); ++i) {
        EXPECT_FALSE(reports[i].opened);
        EXPECT_TRUE(reports[i].deadline_passed);
        EXPECT_THAT(reports[i].open_error, HasSubstr("deadline passed before its turn"));
        EXPECT_EQ(reports[i].labels.at("till"), std::to_string(i));
    }
}

TEST(DeviceCollection, OverlappingScrapesShareAPollAndKeepTheirOwnLabels) {
    NotingCollector collector;
    collector.takes = 300ms;
    DeviceCollection collection(collector.Get(), {4, 5000ms});
    const ConfiguredDevice labelled{"tcp://10.0.0.1", {{"till", "7"}}};
    auto metrics = std::async(
        std::launch::async, [&] { return collection.CollectAll({labelled}, Clock::now() + 10s); });
    // Waits for the first poll to be running; without this the probe might come first and the
    // order of the two would be left to chance.
    for (int i = 0; i < 1000 && collector.running.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    // Same URI but no labels: it joins the running poll, so calls stays at 1, and "till" must not
    // leak into its report.
    auto probe = collection.CollectOne({"tcp://10.0.0.1", {}}, Clock::now() + 10s);
    EXPECT_EQ(collector.calls.load(), 1);
    EXPECT_TRUE(probe.labels.empty());
    EXPECT_EQ(metrics.get()[0].labels.at("till"), "7");
    // A failing collector is a device that is down, not a failed scrape.
    auto broken = collection.CollectOne({"tcp://throws", {}}, Clock::now() + 1s);
    EXPECT_FALSE(broken.opened);
    EXPECT_THAT(broken.open_error, HasSubstr("internal error: out of luck"));
}

TEST(DeviceCollection, AScrapeEndsByItsDeadlineWhenPollsOverrunItAndTheirNumberIsBounded) {
    NotingCollector collector;
    collector.takes = 1500ms;
    collector.overruns = true;
    {
        CollectionLimits limits{3, 10000ms};
        // Three devices may be polled at once by the first limit, but only two polls may exist, so
        // one device is refused.
        limits.max_polls = 2;
        DeviceCollection collection(collector.Get(), limits);
        const auto start = Clock::now();
        auto reports = collection.CollectAll(Devices(3), Clock::now() + 300ms);
        // Between the 300 ms deadline and the 1500 ms a poll takes, so passing shows that the
        // scrape did not wait for its polls.
        EXPECT_LT(Clock::now() - start, 1200ms);
        EXPECT_EQ(collector.calls.load(), 2);
        size_t late = 0, refused = 0;
        for (const auto& report : reports) {
            EXPECT_FALSE(report.opened);
            if (report.open_error.find("no report by the deadline") != std::string::npos) {
                ++late;
                // The time it cost, as the scrape duration says it.
                EXPECT_GT(report.duration.count(), 0.2);
            }
            refused += report.open_error.find("2 polls were running") != std::string::npos;
        }
        EXPECT_EQ(late, 2u);
        EXPECT_EQ(refused, 1u);
    }
    // The polls end on their own; the collector must outlive them.
    for (int i = 0; i < 1000 && collector.running.load() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(collector.running.load(), 0);
}

}  // namespace
}  // namespace prninfo::cli
