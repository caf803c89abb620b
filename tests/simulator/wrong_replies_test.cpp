// SPDX-License-Identifier: Apache-2.0
// What a misbehaving device sends for each command, against bytes written out by hand: each
// wrong reply changes only the replies it fits.
#include <gtest/gtest.h>

#include "hex.h"
#include "session.h"
#include "sim_target.h"

namespace {

using prninfo::sim::Session;
using prninfo::sim::TimePoint;
using simtest::Hex;
using simtest::ToHex;

// Drives a simulated device in memory and compares what comes back with bytes written out by hand.
// Each Wire parses a target string into a profile with its faults and owns one Session over a new
// device, so no state passes between cases. Send hands over a command with the time it arrives,
// and Arrived drains what is due by a later time. The tests choose those times themselves, so idle
// periods are exact to the millisecond without waiting. One test runs a table of single commands,
// the other follows stray bytes over time.
struct Wire {
    explicit Wire(const std::string& target) {
        prninfo::sim::SimTarget parsed;
        std::string error;
        // Records a failure without leaving the constructor; the fatal ASSERT form returns from
        // its function and cannot be used in one.
        EXPECT_TRUE(prninfo::sim::ParseSimTarget(target, &parsed, &error))
            << target << ": " << error;
        session = std::make_unique<Session>(std::make_shared<prninfo::sim::Device>(parsed.profile),
                                            parsed.profile.faults);
    }

    void Send(const std::string& command, TimePoint at) {
        const simtest::Bytes bytes = Hex(command);
        session->Receive(bytes.data(), bytes.size(), at);
    }

    // What has come by `until`, in hex; "-" for nothing.
    std::string Arrived(TimePoint until) {
        simtest::Bytes got;
        uint8_t buffer[256];
        // Take hands over at most one buffer per call, so the loop runs until it returns 0. Bytes
        // taken once do not come again in a later Arrived.
        for (size_t n; (n = session->Take(until, buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
        return got.empty() ? "-" : ToHex(got);
    }

    std::unique_ptr<Session> session;
};

struct WrongCase {
    const char* faults;  // after "receipt80?answer=0&"
    const char* command;
    const char* reply;  // hand-written, or "-" for none
};

// In the counter commands the number is low byte first: 32 00 is 50 and B2 00 is 178, which is 50
// + 128, so a fault on counter 50 shows in both. Rows where the fault doesn't fit expect the
// ordinary reply.
const WrongCase kWrong[] = {
    {"no_end=all", "1D 49 41", "5F 'R80 Ver 2.04'"},
    {"no_end=all", "1D 49 21", "3D 21 48 40 41"},
    {"no_end=all", "1D 49 01", "20"},  // a lone byte has no 00 to leave off
    {"no_end=info:41", "1D 49 42", "5F 'Simulated Devices' 00"},
    {"no_end=counter:20", "1D 67 32 00 94 00", "5F '982311'"},  // the cumulative read too
    {"no_digits=counter:20", "1D 67 32 00 14 00", "5F 00"},
    {"no_digits=all", "1D 49 41", "5F 'R80 Ver 2.04' 00"},  // only counters have digits
    {"letters=counter:50", "1D 67 32 00 32 00", "5F '3A83' 00"},
    {"letters=counter:50", "1D 67 32 00 B2 00", "5F '2A4557' 00"},
    {"letters=counter:50", "1D 67 32 00 14 00", "5F '15320' 00"},
    {"short_dip=all", "1D 49 6F", "5F 01 11 22 00"},
    {"short_dip=all", "1D 49 44", "5F 'R80A0012345' 00"},
    {"dip_zero=all", "1D 49 70", "5F 01 01 00 05 00"},
    {"dip_zero=info:70", "1D 49 6F", "5F 01 11 22 22 00"},
    {"short_number=all", "1D 49 74", "5F '2' 00"},
    {"no_header=all", "1D 49 44", "'R80A0012345' 00"},
    {"no_header=all", "1D 67 32 00 14 00", "5F '15320' 00"},  // a counter is no text
    {"no_header=all", "1D 49 74", "5F '42' 00"},
    {"twice=info:60", "1D 49 60", "3D 60 41 00 3D 60 41 00"},
    {"twice=all", "1D 49 01", "20 20"},
    {"twice=all&no_end=all", "1D 49 45", "5F 'ANK' 5F 'ANK'"},
    {"silent=counter:20", "1D 67 32 00 14 00", "-"},
    {"silent=counter:20", "1D 67 32 00 94 00", "-"},  // 20 + 128, its cumulative value
    {"silent=counter:20", "1D 67 32 00 16 00", "5F '15502' 00"},
};

TEST(WrongReplies, EachChangesOnlyTheRepliesItFits) {
    for (const WrongCase& c : kWrong) {
        Wire wire(std::string("receipt80?answer=0&") + c.faults);
        const TimePoint start{};
        wire.Send(c.command, start);
        // Passing the expected text through Hex and ToHex turns quoted text into the same spaced
        // hex that Arrived returns. The first character alone marks a row that expects silence.
        const std::string expected = *c.reply == '-' ? "-" : ToHex(Hex(c.reply));
        EXPECT_EQ(wire.Arrived(start + std::chrono::seconds(1)), expected)
            << c.faults << ", " << c.command;
    }
}

// False for no bytes at all, so stray bytes that never came cannot pass as junk.
bool AllJunk(const std::string& hex) {
    const simtest::Bytes bytes = Hex(hex);
    for (uint8_t b : bytes) {
        if (b < 0x80) return false;
    }
    return !bytes.empty();
}

TEST(WrongReplies, StrayBytesFollowTheReplyOrComeWhenTheDeviceHasBeenIdle) {
    const TimePoint start{};
    using std::chrono::milliseconds;

    Wire behind("receipt80?answer=0&stray=3");
    behind.Send("1D 49 60", start);
    const std::string got = behind.Arrived(start);
    // Four bytes make 4 * 2 digits and 3 spaces, 11 characters. Each stray byte then adds a space
    // and two digits, 20 in all, and the junk starts at 12, after the space.
    ASSERT_EQ(got.substr(0, 11), "3D 60 41 00");
    EXPECT_EQ(got.size(), 11u + 3 * 3);
    EXPECT_TRUE(AllJunk(got.substr(12))) << got;  // never a header, never 00

    Wire idle("receipt80?answer=0&stray=2&stray_after=50");
    idle.Send("1D 49 60", start);
    EXPECT_EQ(idle.Arrived(start + milliseconds(49)), "3D 60 41 00");
    // The reply was already taken at 49 ms, so this holds just the two stray bytes: "XX XX", five
    // characters.
    const std::string later = idle.Arrived(start + milliseconds(50));
    EXPECT_EQ(later.size(), 5u);
    EXPECT_TRUE(AllJunk(later)) << later;

    // A command answered before then: the device is busy again and sends nothing of its own.
    Wire busy("receipt80?answer=0&stray=2&stray_after=50");
    busy.Send("1D 49 60", start);
    EXPECT_EQ(busy.Arrived(start + milliseconds(20)), "3D 60 41 00");
    busy.Send("1D 49 6E", start + milliseconds(20));
    // The answer at 20 ms starts the idle time again: 20 + 50 = 70, so at 69 there is still
    // nothing but the reply.
    EXPECT_EQ(busy.Arrived(start + milliseconds(69)), "3D 6E 42 00");
    EXPECT_TRUE(AllJunk(busy.Arrived(start + milliseconds(70))));

    // One it leaves unanswered keeps it idle.
    Wire silent("receipt80?answer=0&stray=2&stray_after=50&silent=info:6E");
    silent.Send("1D 49 60", start);
    silent.Send("1D 49 6E", start + milliseconds(20));
    // Here the idle time still counts from the first command, so the stray bytes are due at 50 ms
    // and not at 70.
    EXPECT_EQ(silent.Arrived(start + milliseconds(49)), "3D 60 41 00");
    EXPECT_TRUE(AllJunk(silent.Arrived(start + milliseconds(50))));
}

}  // namespace
