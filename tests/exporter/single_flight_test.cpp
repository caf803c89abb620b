// SPDX-License-Identifier: Apache-2.0
#include "exporter/single_flight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits, within a bound, until a second caller is attached to the poll of key.
bool WaitForWaiter(SingleFlight<int>& flight, const std::string& key) {
    // At most 1000 rounds of 5 ms, about 5 s, so a caller that never attaches fails the test
    // instead of hanging it.
    for (int i = 0; i < 1000; ++i) {
        if (flight.Waiters(key) == 1) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Holds a poll open until the test lets it go, so that a second caller surely overlaps it.
class Gate {
public:
    void Open() {
        // Set under the mutex, so a thread that has just found the gate closed cannot miss the
        // notification. The gate never closes again, and later polls pass straight through.
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a gate opened before the wait and spurious wakeups. After 10 s it
        // gives false, which fails the poll's own expectation.
        return changed_.wait_for(lock, 10s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(SingleFlight, OverlappingCallersShareOnePollAndLaterOnesPollAgain) {
    SingleFlight<int> flight;
    Gate gate;
    std::atomic<int> polls{0};
    std::promise<void> started;
    auto poll = [&] {
        const int n = ++polls;
        // Only the first time: the last Run of this test polls again, and setting a promise twice
        // throws.
        if (n == 1) started.set_value();
        EXPECT_TRUE(gate.WaitOpen());
        // The result names the poll it came from: 101 is the first, 102 the second.
        return 100 + n;
    };
    auto late = [] { return -1; };
    auto first = std::async(std::launch::async, [&] {
        return flight.Run("tcp://a", Clock::now() + 10s, poll, late, late);
    });
    // Makes sure the first caller's poll is running before anyone else asks for the same key.
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    auto second = std::async(std::launch::async, [&] {
        return flight.Run("tcp://a", Clock::now() + 10s, poll, late, late);
    });
    // Another device is not held up by the first one's poll.
    EXPECT_EQ(flight.Run(
                  "tcp://b", Clock::now() + 10s, [] { return 7; }, late, late),
              7);
    // Must come before the gate opens. A second caller arriving after the poll had ended would
    // start its own and get 102.
    ASSERT_TRUE(WaitForWaiter(flight, "tcp://a"));
    gate.Open();
    EXPECT_EQ(first.get(), 101);
    EXPECT_EQ(second.get(), 101);
    EXPECT_EQ(polls.load(), 1);
    // The finished result is not kept for later callers: this one polls anew.
    EXPECT_EQ(flight.Run("tcp://a", Clock::now() + 10s, poll, late, late), 102);
}

TEST(SingleFlight, AWaiterGivesUpAtItsOwnDeadlineAndErrorsReachEveryone) {
    SingleFlight<int> flight;
    Gate gate;
    std::promise<void> started;
    auto first = std::async(std::launch::async, [&] {
        return flight.Run(
            "tcp://a", Clock::now() + 10s,
            [&]() -> int {
                started.set_value();
                EXPECT_TRUE(gate.WaitOpen());
                // Thrown inside the shared poll, and expected from the caller that started it as
                // well as from the one that only waited.
                throw std::runtime_error("link lost");
            },
            [] { return -1; }, [] { return -2; });
    });
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    const auto before = Clock::now();
    // The three functions return different values, so -1 shows that this caller gave up waiting: 1
    // would mean it had polled itself, -2 that no poll could start.
    EXPECT_EQ(
        flight.Run(
            "tcp://a", Clock::now() + 50ms, [] { return 1; }, [] { return -1; }, [] { return -2; }),
        -1);
    // Far more than the 50 ms deadline to allow for a slow machine, yet under the 10 s the gate
    // can hold the poll.
    EXPECT_LT(Clock::now() - before, 5s);
    auto waiter = std::async(std::launch::async, [&] {
        return flight.Run(
            "tcp://a", Clock::now() + 10s, [] { return 1; }, [] { return -1; }, [] { return -2; });
    });
    ASSERT_TRUE(WaitForWaiter(flight, "tcp://a"));
    gate.Open();
    EXPECT_THROW(first.get(), std::runtime_error);
    EXPECT_THROW(waiter.get(), std::runtime_error);
    // The error is not remembered either: the next caller polls again and gets 5.
    EXPECT_EQ(
        flight.Run(
            "tcp://a", Clock::now() + 1s, [] { return 5; }, [] { return -1; }, [] { return -2; }),
        5);
}

TEST(SingleFlight, NoCallerWaitsPastItsDeadlineAndPollsStillRunningAreBounded) {
    Gate gate;  // before the flights: a poll may still hold it when they go
    std::atomic<int> polls{0};
    auto held = [&] {
        ++polls;
        EXPECT_TRUE(gate.WaitOpen());
        return 1;
    };
    auto late = [] { return -1; };
    auto unstarted = [] { return -2; };
    // Two polls may run at once. With a and b both held at the gate, c gets -2 without its poll
    // being run, although its deadline is 10 s away.
    SingleFlight<int> flight(2);
    const auto before = Clock::now();
    // The caller leaves after 50 ms with -1, but its poll cannot end before the gate opens and
    // goes on holding its place.
    EXPECT_EQ(flight.Run("tcp://a", Clock::now() + 50ms, held, late, unstarted), -1);
    EXPECT_EQ(flight.Run("tcp://b", Clock::now() + 50ms, held, late, unstarted), -1);
    EXPECT_LT(Clock::now() - before, 5s);
    // Both polls go on past their callers; a third device waits for neither.
    EXPECT_EQ(flight.Running(), 2u);
    EXPECT_EQ(flight.Run(
                  "tcp://c", Clock::now() + 10s, [] { return 3; }, late, unstarted),
              -2);
    // A later caller of a device gets the poll that is still running, not a second one.
    auto again = std::async(std::launch::async, [&] {
        return flight.Run("tcp://a", Clock::now() + 10s, held, late, unstarted);
    });
    ASSERT_TRUE(WaitForWaiter(flight, "tcp://a"));
    gate.Open();
    EXPECT_EQ(again.get(), 1);
    // One poll for a and one for b; had the later caller of a started its own, this would be 3.
    EXPECT_EQ(polls.load(), 2);
    // A caller can have its result before the poll stops counting as running, so wait for the
    // places to be free; otherwise c could be turned away with -2 again.
    for (int i = 0; i < 1000 && flight.Running() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(flight.Run(
                  "tcp://c", Clock::now() + 10s, [] { return 3; }, late, unstarted),
              3);
}

}  // namespace
}  // namespace prninfo::cli
