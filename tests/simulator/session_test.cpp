// SPDX-License-Identifier: Apache-2.0
// A session's queue of replies against a client that sends and never reads.
#include "session.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace {

using prninfo::sim::Device;
using prninfo::sim::Profile;
using prninfo::sim::Session;
using prninfo::sim::TimePoint;
using simtest::Hex;
using simtest::ToHex;

// Floods a session with 20000 commands before reading anything, then drains it, to show that the
// reply queue has an upper limit and that the session still answers afterwards.
TEST(Session, RepliesNobodyReadsStayBoundedAndTheSessionGoesOnAnswering) {
    Profile profile;
    std::string error;
    ASSERT_TRUE(prninfo::sim::LoadProfile("receipt80", &profile, &error)) << error;
    Session session(std::make_shared<Device>(profile), profile.faults);
    const simtest::Bytes command = Hex("1D 49 42");  // 19 bytes of reply each
    simtest::Bytes flood;
    for (int i = 0; i < 20000; ++i) flood.insert(flood.end(), command.begin(), command.end());
    const TimePoint start{};
    session.Receive(flood.data(), flood.size(), start);

    // An hour later every queued reply is due, so the loop below ends because the queue is empty
    // and not because something is still waiting for its time.
    const TimePoint later = start + std::chrono::hours(1);
    size_t queued = 0;
    uint8_t buffer[4096];
    for (size_t n; (n = session.Take(later, buffer, sizeof buffer)) > 0;) queued += n;
    EXPECT_GT(queued, 0u);
    // Unbounded, the queue would hold 20000 times 19, or 380000 bytes.
    EXPECT_LE(queued, Session::kMaxQueuedBytes);
    // Dropped replies still count as commands received.
    EXPECT_EQ(session.Commands(), 20000u);

    const simtest::Bytes next = Hex("1D 49 01");
    session.Receive(next.data(), next.size(), later);
    const TimePoint after = later + std::chrono::seconds(1);
    ASSERT_EQ(session.Take(after, buffer, sizeof buffer), 1u);
    EXPECT_EQ(ToHex(simtest::Bytes(buffer, buffer + 1)), "20");
}

}  // namespace
