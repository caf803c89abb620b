// SPDX-License-Identifier: Apache-2.0
// The in-process port's targets and read rules, on a hand-driven clock.
#include "in_process_port.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace {

using prninfo::sim::ManualClock;
using prninfo::sim::OpenInProcessPort;
using simtest::Hex;
using simtest::ToHex;

// Opens in-process ports from target strings and checks the errors, the printer name function and
// the rules for reading. A target is a profile name or file, optionally followed by '?' and
// options joined with '&'. The reading tests share a ManualClock with the port, write commands
// with Send and collect what each Read returns with ReadAll, so waiting is measured in simulated
// time and the order of writes, clock steps and reads decides the outcome.
struct TargetCase {
    const char* target;
    const char* error;  // empty: opens
};

// An empty target opens too, as does a '?' with no options after it. Option values are checked
// while opening, so a bad one is reported before any command is sent.
const TargetCase kTargets[] = {
    {"", ""},
    {"receipt58", ""},
    {"slip-micr?answer=5&jitter=2&silent=info:45,counter:20&wait=50&gap=20&wear=2.5", ""},
    {"check-scanner?", ""},
    {"receipt90", "no built-in profile 'receipt90'"},
    {"receipt80?answer", "option 'answer' has no value"},
    {"receipt80?answer=-1", "answer: '-1' is not milliseconds"},
    {"receipt80?volume=11",
     "unknown option 'volume' (known: answer, jitter, split, split_gap, garbage, busy, drop, "
     "baud, seed, stray, stray_after, partial_write, silent, no_end, no_digits, letters, "
     "short_dip, dip_zero, short_number, no_header, twice, busy_write, drop_status, pending, "
     "wait, gap, wear)"},
    {"receipt80?silent=counter:x", "silent: 'counter:x' is not a command"},
    {"receipt80?twice=info:41,counter:20&no_end=all&stray=3&stray_after=5&partial_write=2", ""},
    {"receipt80?letters=counter:", "letters: 'counter:' is not a command"},
    {"receipt80?no_header=info:100", "no_header: 'info:100' is not a command"},
    {"receipt80?busy_write=busy&drop_status=not_ready&pending=1", ""},
    {"receipt80?busy_write=later", "busy_write: 'later' is not retry, busy or nothing"},
    {"receipt80?drop_status=gone", "drop_status: 'gone' is not offline or not_ready"},
    {"receipt80?pending=yes", "pending: 'yes' is not 0 or 1"},
    {"receipt80?stray=5000", "stray: '5000' is not bytes from 0 to 4096"},
    {"receipt80?wear=fast", "wear: 'fast' is not lines per second"},
    {"/nonexistent/profile.json", "/nonexistent/profile.json: cannot be read"},
};

TEST(InProcessPort, OpensGoodTargetsAndNamesWhatIsWrongWithBadOnes) {
    for (const TargetCase& c : kTargets) {
        // A new string for each row, so a message left by an earlier target can't satisfy a later
        // check.
        std::string error;
        auto port = OpenInProcessPort(c.target, &error);
        if (*c.error == '\0') {
            EXPECT_TRUE(port) << c.target << ": " << error;
        } else {
            EXPECT_FALSE(port) << c.target;
            // The expected text need only occur somewhere in the message, which may say more
            // around it.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.target << ": " << error;
        }
    }
}

TEST(InProcessPort, OffersTheProfilesPrinterNameThroughItsOwnFunction) {
    // The error argument may be null when the caller doesn't want the message.
    auto first = OpenInProcessPort("receipt80", nullptr);
    auto second = OpenInProcessPort("check-scanner", nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->m_hNameProvider, 0u);
    // The name function is given only a buffer and no port, so two ports open at the same time
    // need different functions to return different names.
    ASSERT_NE(first->m_pfnGetPrinterName, second->m_pfnGetPrinterName);
    uint16_t buffer[PORT_PRINTER_NAME_CHARS] = {};
    ASSERT_EQ(second->m_pfnGetPrinterName(buffer), PORT_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"SIM-C20 Check Scanner");
    // The buffer still holds the longer name, 21 characters against 15, so this also checks that
    // the function ends its text with a zero; otherwise the old tail would show.
    ASSERT_EQ(first->m_pfnGetPrinterName(buffer), PORT_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"SIM-R80 Receipt");
}

// Reads the way the library does, without its pauses: what each Read returned.
std::vector<std::string> ReadAll(prninfo::sim::InProcessPort& port, int reads) {
    std::vector<std::string> results;
    for (int i = 0; i < reads; ++i) {
        uint8_t buffer[PORT_READ_CHUNK];
        uint32_t count = 0;
        // The infinite timeout is passed on every read, yet reads come back empty: the port's own
        // wait and gap settings decide how long a read lasts.
        const uint32_t status = port.Read(buffer, sizeof buffer, &count, PORT_TIMEOUT_INFINITE);
        // A successful read of no bytes would give an empty string, which stays distinct from
        // "none".
        results.push_back(status == PORT_OK ? ToHex(simtest::Bytes(buffer, buffer + count))
                          : status == PORT_ERR_NO_DATA ? "none"
                                                       : "fail");
    }
    return results;
}

void Send(prninfo::sim::InProcessPort& port, const std::string& hex) {
    const simtest::Bytes bytes = Hex(hex);
    uint32_t count = 0;
    ASSERT_EQ(port.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &count,
                         PORT_TIMEOUT_INFINITE),
              PORT_OK);
    // The whole command must be taken in one write, so this helper doesn't suit targets with
    // partial_write. A failure here ends only Send; the test calling it goes on.
    ASSERT_EQ(count, bytes.size());
}

TEST(InProcessPort, GathersPiecesWithinTheQuietGapAndHandsOverWhatComesLater) {
    auto clock = std::make_shared<ManualClock>();
    // Counter reply 5F 31 35 33 32 30 00 in pieces of 3 bytes, 1 ms apart: within the 2 ms gap.
    auto close = OpenInProcessPort("receipt80?answer=0&split=3&split_gap=1", nullptr, clock);
    // The seven reply bytes come as pieces of 3, 3 and 1 at 0, 1 and 2 ms.
    Send(*close, "1D 67 32 00 14 00");
    EXPECT_EQ(ReadAll(*close, 2), (std::vector<std::string>{"5F 31 35 33 32 30 00", "none"}));
    // The two gaps account for all the time, so the second, empty read didn't wait. This has to be
    // checked before the next port moves the same clock on.
    EXPECT_EQ(clock->Elapsed(), std::chrono::milliseconds(2));

    // 30 ms apart: each piece is its own read, the first after a quiet gap.
    auto far = OpenInProcessPort("receipt80?answer=0&split=3&split_gap=30", nullptr, clock);
    Send(*far, "1D 67 32 00 14 00");
    // The second piece is due only at 30 ms. The first read gives up when the quiet gap has
    // passed, and the second returns at once without it.
    EXPECT_EQ(ReadAll(*far, 2), (std::vector<std::string>{"5F 31 35", "none"}));
}

TEST(InProcessPort, WaitsForTheFirstByteOnlyOnTheFirstReadAfterAWrite) {
    auto clock = std::make_shared<ManualClock>();
    auto port = OpenInProcessPort("receipt80?answer=150", nullptr, clock);
    Send(*port, "1D 49 41");
    const auto start = clock->Now();
    // The answer is due at 150 ms, later than the 100 ms the first read is willing to wait.
    EXPECT_EQ(ReadAll(*port, 2), (std::vector<std::string>{"none", "none"}));
    EXPECT_EQ(clock->Now() - start, std::chrono::milliseconds(100));  // the second did not wait
    // Brings the time since the write to 150 ms, so the next read finds the reply without waiting.
    clock->Advance(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadAll(*port, 1)[0], ToHex(Hex("5F 'R80 Ver 2.04' 00")));
}

TEST(InProcessPort, PurgeDropsWhatHasArrivedAndAnswersNothingToGarbage) {
    auto clock = std::make_shared<ManualClock>();
    auto port = OpenInProcessPort("receipt80?answer=0", nullptr, clock);
    Send(*port, "1D 49 74");
    // Lets the reply arrive first, so the purge has something to drop.
    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(port->PurgeInput(), PORT_OK);
    // The trailing 1D 49 is kept by the device side between writes; the single byte sent further
    // down completes it.
    Send(*port, "FF 00 1D 49");  // garbage and half a command
    EXPECT_EQ(ReadAll(*port, 1)[0], "none");
    Send(*port, "60");  // completes 1D 49 60
    // Only the reply to 60 appears, so nothing of the purged 5F 34 32 00 was left in front of it.
    EXPECT_EQ(ReadAll(*port, 1)[0], "3D 60 41 00");
}

TEST(InProcessPort, AReplyLeftUnreadIsNotTakenForTheNextCommands) {
    auto clock = std::make_shared<ManualClock>();
    auto port = OpenInProcessPort("receipt80?answer=0", nullptr, clock);
    Send(*port, "1D 49 74");  // its reply, 5F '42' 00, comes and nobody reads it
    clock->Advance(std::chrono::milliseconds(5));
    // There is no purge in between, so the port itself has to keep the earlier reply from the
    // reads that follow this write.
    Send(*port, "1D 49 60");
    EXPECT_EQ(ReadAll(*port, 2), (std::vector<std::string>{"3D 60 41 00", "none"}));
}

}  // namespace
