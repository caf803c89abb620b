// SPDX-License-Identifier: Apache-2.0
#include "exporter/device_poller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// A collector whose devices answer or not as the test says, and that notes every call; the real
// one cannot be made to hang, to overlap or to fail on a cue.
class ScriptedDevices {
public:
    // One poll as it began: when it started, how much time it was given and whether the identity
    // was asked for.
    struct Call {
        std::string uri;
        Clock::time_point at;
        Clock::duration deadline_left;
        bool identity;
    };

    std::chrono::milliseconds takes{0};
    // Until Release(), every poll of a device whose URI holds "hang" waits.
    std::atomic<bool> released{false};

    // Takes effect for polls that have not yet looked the device up. A device that was never set
    // counts as answering.
    void SetAnswering(const std::string& uri, bool answering) {
        std::lock_guard<std::mutex> lock(mutex_);
        answering_[uri] = answering;
    }
    void Release() {
        // The flag is set under the mutex so that a poll between testing it and going to sleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        released = true;
        wake_.notify_all();
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Locks through Calls(), so it must not be called with mutex_ held. The index in the result is
    // the number of that device's poll, counted from 0.
    std::vector<Call> CallsOf(const std::string& uri) {
        std::vector<Call> of;
        for (const Call& call : Calls())
            if (call.uri == uri) of.push_back(call);
        return of;
    }
    int MostAtOnce() const { return most_; }

    // The returned function runs on the poller's threads and uses this object, so the
    // ScriptedDevices must outlive the poller; the tests declare it first.
    PollCollector Get() {
        return [this](const std::string& uri, const PollRequest& request) {
            const int now = ++running_;
            for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
            }
            bool answering = true;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Noted before any waiting, so a test can see that a hanging poll has begun.
                calls_.push_back(
                    {uri, Clock::now(), request.deadline - Clock::now(), request.identity});
                // The wait gives up the lock, so other polls and the test can go on. It ends at
                // Release() or at the poll's own deadline, whichever is first.
                if (uri.find("hang") != std::string::npos)
                    wake_.wait_until(lock, request.deadline, [&] { return released.load(); });
                // Looked up after the wait, so a change made while the poll hung still counts.
                auto found = answering_.find(uri);
                answering = found == answering_.end() || found->second;
            }
            // Slept outside the lock; otherwise the polls would run one after the other and the
            // overlap could not be measured.
            std::this_thread::sleep_for(takes);
            --running_;
            // A device that does not answer gives no counters and no serial number, so any that a
            // reading shows for it were kept by the poller from an earlier poll.
            DeviceReport report;
            report.uri = uri;
            report.opened = report.answered = answering;
            if (!answering) report.open_error = "cannot connect to port 9100 (refused)";
            if (answering && request.identity) report.identity.serial = {"S-" + uri, RC_SUCCESS};
            if (answering) report.counters.push_back({FindCounter("auto-cuts"), 7, 70, RC_SUCCESS});
            return report;
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, bool> answering_;
    std::vector<Call> calls_;
    std::atomic<int> running_{0}, most_{0};
};

std::vector<ConfiguredDevice> Devices(const std::vector<std::string>& uris) {
    std::vector<ConfiguredDevice> devices;
    for (size_t i = 0; i < uris.size(); ++i)
        devices.push_back({uris[i], {{"till", std::to_string(i)}}});
    return devices;
}

std::vector<std::string> Numbered(const std::string& prefix, int count) {
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) uris.push_back(prefix + std::to_string(i));
    return uris;
}

// The interval of 60 s is far longer than these tests run, so a device that answers is polled once
// unless a test shortens the interval.
PollerSettings Fast(size_t jobs) {
    PollerSettings settings;
    settings.jobs = jobs;
    settings.device_timeout = 2000ms;
    settings.schedule.interval = 60s;
    return settings;
}

// Ten polls of 20 ms on three workers. Each poll gets the device timeout of 2000 ms, less the
// moment it took to start, and a first poll asks for the identity.
TEST(DevicePoller, PollsEveryDeviceWithinItsTimeoutAndNoMoreThanJobsAtOnce) {
    ScriptedDevices devices;
    devices.takes = 20ms;
    DevicePoller poller(devices.Get(), Fast(3));
    const auto uris = Numbered("tcp://10.0.0.", 10);
    poller.SetDevices(Devices(uris));
    ASSERT_TRUE(poller.Start().Ok());
    ASSERT_TRUE(poller.WaitFirstRound(Clock::now() + 20s));
    EXPECT_EQ(devices.Calls().size(), 10u);
    EXPECT_LE(devices.MostAtOnce(), 3);
    // Shows that the workers do run in parallel; the limit alone would also hold for a poller with
    // one worker.
    EXPECT_GE(devices.MostAtOnce(), 2);
    for (const auto& call : devices.Calls()) {
        EXPECT_LE(call.deadline_left, 2000ms);
        EXPECT_GT(call.deadline_left, 1500ms);
        EXPECT_TRUE(call.identity);
    }
    const auto readings = poller.Readings();
    ASSERT_EQ(readings.size(), uris.size());
    for (size_t i = 0; i < uris.size(); ++i) {
        EXPECT_EQ(readings[i]->report.uri, uris[i]);
        EXPECT_EQ(readings[i]->report.labels.at("till"), std::to_string(i));
        EXPECT_TRUE(readings[i]->report.answered);
        EXPECT_TRUE(readings[i]->times.last_attempt);
        // After a poll that was answered, both times are those of the same poll.
        EXPECT_EQ(readings[i]->times.last_success, readings[i]->times.last_attempt);
    }
}

TEST(DevicePoller, ReadingsAreThereAtOnceWhilePollsHang) {
    ScriptedDevices devices;
    DevicePoller poller(devices.Get(), Fast(2));
    poller.SetDevices(Devices({"tcp://hang-1", "tcp://hang-2", "tcp://printer"}));
    ASSERT_TRUE(poller.Start().Ok());
    // Both workers wait in a poll that does not end until the test says so.
    for (int i = 0; i < 500 && devices.Calls().size() < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(devices.Calls().size(), 2u);
    const auto readings = poller.Readings();
    ASSERT_EQ(readings.size(), 3u);
    for (const auto& reading : readings) {
        EXPECT_FALSE(reading->times.last_attempt);
        EXPECT_EQ(reading->report.open_error, "not polled yet");
        EXPECT_FALSE(reading->report.answered);
    }
    // Frees both workers ahead of their deadlines, so the third device gets its turn and the first
    // round can end.
    devices.Release();
    EXPECT_TRUE(poller.WaitFirstRound(Clock::now() + 20s));
    EXPECT_TRUE(poller.Reading("tcp://printer")->report.answered);
}

// The device answers once, then goes silent, then comes back; the second device answers throughout
// for comparison.
TEST(DevicePoller, ASilentDeviceIsRetriedWithGrowingPausesAndKeepsItsLastReadings) {
    ScriptedDevices devices;
    PollerSettings settings = Fast(2);
    settings.schedule.interval = 150ms;
    settings.schedule.first_retry = 40ms;
    settings.schedule.max_retry = 200ms;
    DevicePoller poller(devices.Get(), settings);
    poller.SetDevices(Devices({"tcp://off", "tcp://on"}));
    ASSERT_TRUE(poller.Start().Ok());
    ASSERT_TRUE(poller.WaitFirstRound(Clock::now() + 20s));
    devices.SetAnswering("tcp://off", false);
    // Both the number of calls so far and the index of the next one, which is taken as the first
    // miss. Five more calls give four pauses between misses.
    const auto first_miss = devices.CallsOf("tcp://off").size();
    for (int i = 0; i < 400 && devices.CallsOf("tcp://off").size() < first_miss + 5; ++i)
        std::this_thread::sleep_for(10ms);
    const auto off = devices.CallsOf("tcp://off");
    ASSERT_GE(off.size(), first_miss + 5);
    // The pauses between misses grow: 40, 80, 160, then the bound of 200 ms (less a moment: the
    // calls are noted a little after their poll started).
    std::vector<Clock::duration> pauses;
    // Starts one past the first miss, so the ordinary interval that led up to that miss is left
    // out.
    for (size_t i = first_miss + 1; i < off.size(); ++i)
        pauses.push_back(off[i].at - off[i - 1].at);
    // Each lower bound is a little under the planned pause, 35 for 40 and 75 for 80. There are no
    // tight upper bounds, as a loaded machine may only stretch a pause.
    EXPECT_GE(pauses[0], 35ms);
    EXPECT_GE(pauses[1], 75ms);
    EXPECT_GE(pauses[2], 150ms);
    EXPECT_GE(pauses[3], 190ms);
    EXPECT_LT(pauses[0], pauses[2]);
    // Down now, with the counters and serial number of its last answer and that answer's time.
    const auto reading = poller.Reading("tcp://off");
    EXPECT_FALSE(reading->report.opened);
    EXPECT_EQ(reading->report.identity.serial.value, "S-tcp://off");
    ASSERT_EQ(reading->report.counters.size(), 1u);
    EXPECT_EQ(reading->report.counters[0].current, 7u);
    ASSERT_TRUE(reading->times.last_success && reading->times.last_attempt);
    // The failed polls moved last_attempt on and left last_success at the last answer.
    EXPECT_LT(*reading->times.last_success, *reading->times.last_attempt);
    // The device that answers kept to its interval meanwhile, identity read only the first time
    // within the hour.
    const auto on = devices.CallsOf("tcp://on");
    ASSERT_GE(on.size(), 2u);
    EXPECT_TRUE(on[0].identity);
    for (size_t i = 1; i < on.size(); ++i) {
        EXPECT_FALSE(on[i].identity);
        // Allows 10 ms less than the interval of 150 ms, since a call is noted slightly after its
        // poll is due.
        EXPECT_GE(on[i].at - on[i - 1].at, 140ms);
    }
    // Back again: identity is read, as it may be another device.
    devices.SetAnswering("tcp://off", true);
    // Counted after the device answers again, so the call at this index is the first sure to find
    // it answering.
    const auto before = devices.CallsOf("tcp://off").size();
    for (int i = 0; i < 400 && devices.CallsOf("tcp://off").size() < before + 1; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(devices.CallsOf("tcp://off").size(), before);
    EXPECT_TRUE(devices.CallsOf("tcp://off")[before].identity);
}

TEST(DevicePoller, NewDevicesArePolledAtOnceAndThoseThatStayKeepTheirReadings) {
    ScriptedDevices devices;
    DevicePoller poller(devices.Get(), Fast(2));
    poller.SetDevices(Devices({"tcp://a", "tcp://b"}));
    ASSERT_TRUE(poller.Start().Ok());
    ASSERT_TRUE(poller.WaitFirstRound(Clock::now() + 20s));
    const auto a_before = poller.Reading("tcp://a");
    poller.SetDevices({{"tcp://c", {}}, {"tcp://a", {{"store", "7"}}}});
    ASSERT_TRUE(poller.WaitFirstRound(Clock::now() + 20s));
    const auto readings = poller.Readings();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0]->report.uri, "tcp://c");
    EXPECT_TRUE(readings[0]->report.answered);
    // An unchanged attempt time shows that the reading was carried over, though its labels on the
    // next line are the new ones.
    EXPECT_EQ(readings[1]->times.last_attempt, a_before->times.last_attempt);
    EXPECT_EQ(readings[1]->report.labels, (std::map<std::string, std::string>{{"store", "7"}}));
    EXPECT_FALSE(poller.Reading("tcp://b"));
    // With an interval of 60 s, a second call could only come from the change of devices.
    EXPECT_EQ(devices.CallsOf("tcp://a").size(), 1u);
    EXPECT_EQ(devices.CallsOf("tcp://c").size(), 1u);
}

TEST(DevicePoller, LogsEachChangeOfStateOnce) {
    ScriptedDevices devices;
    PollerSettings settings = Fast(1);
    // Interval and retries are all 20 ms, so several polls pass in each state and a line logged
    // per poll would show at once.
    settings.schedule.interval = 20ms;
    settings.schedule.first_retry = 20ms;
    settings.schedule.max_retry = 20ms;
    std::ostringstream out;
    auto log = std::make_shared<ExporterLog>(out);
    DevicePoller poller(devices.Get(), settings, log);
    poller.SetDevices(Devices({"tcp://till-7"}));
    ASSERT_TRUE(poller.Start().Ok());
    // Waits for more polls to finish, for up to 500 turns of 5 ms. A poll already running when the
    // answer is switched may still report the old state, so the callers ask for several.
    auto wait_polls = [&](uint64_t more) {
        const uint64_t until = poller.PollsDone() + more;
        for (int i = 0; i < 500 && poller.PollsDone() < until; ++i)
            std::this_thread::sleep_for(5ms);
    };
    wait_polls(3);
    devices.SetAnswering("tcp://till-7", false);
    wait_polls(4);
    devices.SetAnswering("tcp://till-7", true);
    wait_polls(4);
    // Stopped before the text is read, because the poller writes to the stream from its own
    // threads.
    poller.Stop();
    const std::string text = out.str();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Two lines for at least eleven polls: the first answer is not logged, and neither is a
    // repeated miss or a repeated answer.
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_THAT(lines[0], HasSubstr("level=warn msg=\"device down\" device=tcp://till-7 "
                                    "failed=\"cannot connect to port 9100 (refused)\""));
    EXPECT_THAT(lines[1], HasSubstr("level=info msg=\"device answers again\" device=tcp://till-7"));
}

}  // namespace
}  // namespace prninfo::cli
