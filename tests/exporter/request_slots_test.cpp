// SPDX-License-Identifier: Apache-2.0
#include "exporter/request_slots.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = RequestSlots::Clock;
using Outcome = RequestSlots::Outcome;

TEST(RequestSlots, AWaiterGetsAFreedPlaceAndAClientPastItsShareIsRefusedAtOnce) {
    RequestSlots slots(2, 2);
    ASSERT_EQ(slots.Take("a", Clock::now() + 1s), Outcome::kTaken);
    ASSERT_EQ(slots.Take("b", Clock::now() + 1s), Outcome::kTaken);
    // Full: a waits for a place ...
    auto waiting =
        std::async(std::launch::async, [&] { return slots.Take("a", Clock::now() + 10s); });
    std::this_thread::sleep_for(50ms);
    // ... and a third request of a, running and waiting counted, is past its share.
    const auto start = Clock::now();
    EXPECT_EQ(slots.Take("a", Clock::now() + 10s), Outcome::kClientShareFull);
    EXPECT_LT(Clock::now() - start, 5s);
    slots.Give("b");
    EXPECT_EQ(waiting.get(), Outcome::kTaken);
    // Nothing freed: a wait ends at its time.
    EXPECT_EQ(slots.Take("c", Clock::now() + 50ms), Outcome::kTimedOut);
    slots.Give("a");
    slots.Give("a");
    EXPECT_EQ(slots.Take("c", Clock::now() + 50ms), Outcome::kTaken);
}

}  // namespace
}  // namespace prninfo::cli
