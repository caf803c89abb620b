// SPDX-License-Identifier: Apache-2.0
// Sending one command and gathering one reply, as exact sequences of port calls and pauses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "engine/printer_info_engine.h"
#include "event_log.h"
#include "scripted_port.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The retry tests rely on there being six bytes: five writes that take one byte each leave exactly
// one for the sixth write, the last one allowed in a run.
const std::vector<uint8_t> kSix = {0x1D, 0x67, 0x32, 0x00, 0x14, 0x00};

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventLog::Active() = &log;
        // The port is put straight into the engine's field, so these tests drive SendCommand and
        // ReceiveResponse without going through Initialize.
        engine.m_pPort = &port;
    }
    void TearDown() override { EventLog::Active() = nullptr; }

    int32_t Send(const std::vector<uint8_t>& bytes) {
        return engine.SendCommand(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    }
    std::vector<uint8_t> Held() const {
        // Copies the reply out of the engine. With no reply held the pointer is null and the
        // length 0, which gives an empty vector.
        return std::vector<uint8_t>(engine.m_pResponse, engine.m_pResponse + engine.m_nResponseLen);
    }
    // "Write <the tail of bytes from offset>"
    static std::string WriteFrom(const std::vector<uint8_t>& bytes, size_t offset) {
        // The offset is the number of bytes already accepted, so this is the write that must come
        // next: from offset 2, kSix gives "Write 32 00 14 00".
        return "Write " + Hex(bytes.data() + offset, bytes.size() - offset);
    }

    EventLog log;
    // Constructed from the log, so it has to stay declared after it.
    ScriptedPort port{log};
    CPrinterInfoEngine engine;
    // Starts at a value no test expects, so a count of 0 after a failure shows that SendCommand
    // stored it.
    uint32_t written = 12345;
};

TEST_F(ExchangeTest, SendWritesOnceAfterTheStatusTest) {
    EXPECT_EQ(Send(kSix), RC_SUCCESS);
    EXPECT_EQ(written, 6u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", "Write 1D 67 32 00 14 00"));
}

// How a port that gets nowhere answers each write, and the code the send must end with.
struct RetryRun {
    const char* name;
    uint32_t status;
    uint32_t accepted;
    int32_t result;
};

class SendRetryRunsOut : public ExchangeTest, public ::testing::WithParamInterface<RetryRun> {};

// Six writes that get nowhere, five pauses of 500 ms between them, then the failure.
TEST_P(SendRetryRunsOut, AfterSixWritesAndFivePauses) {
    // No single results are queued, so this answer applies from the first write on.
    port.WhenWritesRunOut(GetParam().status, GetParam().accepted);
    EXPECT_EQ(Send(kSix), GetParam().result);
    EXPECT_EQ(written, 0u);
    // The first write has no pause before it, and no pause follows the sixth: the send gives up as
    // soon as that write fails, after 5 x 500 ms of waiting.
    std::vector<std::string> expected = {"CheckStatus", WriteFrom(kSix, 0)};
    for (int i = 0; i < 5; ++i) {
        expected.push_back("Pause 500");
        expected.push_back(WriteFrom(kSix, 0));
    }
    EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
}

// The status decides the code once the run is used up: busy is reported as busy, while retry and
// empty success both end as an I/O error.
INSTANTIATE_TEST_SUITE_P(
    Exchange, SendRetryRunsOut,
    ::testing::Values(RetryRun{"Retry", PORT_ERR_WRITE_RETRY, 0, RC_ERR_PORT_IO},
                      RetryRun{"Busy", PORT_ERR_WRITE_BUSY, 0, RC_ERR_PORT_BUSY},
                      // Status 0 with nothing accepted would otherwise never end.
                      RetryRun{"ZeroByteSuccess", PORT_OK, 0, RC_ERR_PORT_IO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ZeroByteSuccessWritesArePausedAndThenTheRestGoes) {
    // Two empty writes are well within the run of six, and the third write, with nothing queued
    // for it, takes all six bytes.
    port.WriteResult(PORT_OK, 0).WriteResult(PORT_OK, 0);
    EXPECT_EQ(Send(kSix), RC_SUCCESS);
    EXPECT_EQ(written, 6u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", WriteFrom(kSix, 0), "Pause 500",
                                         WriteFrom(kSix, 0), "Pause 500", WriteFrom(kSix, 0)));
}

// A write that returns 0 having taken nothing counts toward the same run as the retry statuses.
TEST_F(ExchangeTest, EmptySuccessesAndRetryStatusesShareOneRun) {
    // Three retry statuses and then three empty successes make six writes. Were the two kinds
    // counted apart, or the run reset by status 0 alone, there would be more than six.
    for (int i = 0; i < 3; ++i) port.WriteResult(PORT_ERR_WRITE_RETRY, 0);
    port.WhenWritesRunOut(PORT_OK, 0);
    EXPECT_EQ(Send(kSix), RC_ERR_PORT_IO);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(port.writes, 6u);
    EXPECT_EQ(log.Count("Pause 500"), 5u);
}

struct LastWrite {
    const char* name;
    // With 0 the final write is the first one and takes all six bytes; with 5 it is the sixth and
    // takes the one byte left.
    size_t oneByteRetriesBefore;
    uint32_t status;  // of the write that takes the rest
    int32_t result;
    uint32_t written;
};

class SendEndsOnARetryStatus : public ExchangeTest,
                               public ::testing::WithParamInterface<LastWrite> {};

// With every byte in, a final 0x80000007 is a success and 0x8000000B a failure, also when it is
// the sixth retry status in a row.
TEST_P(SendEndsOnARetryStatus, WithEveryByteAccepted) {
    const LastWrite& c = GetParam();
    // Each of these takes a byte and still counts toward the run, because progress under a retry
    // status does not reset it.
    for (size_t i = 0; i < c.oneByteRetriesBefore; ++i) port.WriteResult(PORT_ERR_WRITE_RETRY, 1);
    port.WriteResult(c.status);
    EXPECT_EQ(Send(kSix), c.result);
    // For busy the count is 0 although the port took all six bytes: a failed send reports nothing
    // as written.
    EXPECT_EQ(written, c.written);
    std::vector<std::string> expected = {"CheckStatus", WriteFrom(kSix, 0)};
    // Each retry moves the next write on by one byte. With five of them the last write starts at
    // offset 5 and is "Write 00".
    for (size_t offset = 1; offset <= c.oneByteRetriesBefore; ++offset) {
        expected.push_back("Pause 500");
        expected.push_back(WriteFrom(kSix, offset));
    }
    EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, SendEndsOnARetryStatus,
    ::testing::Values(LastWrite{"RetryAtOnce", 0, PORT_ERR_WRITE_RETRY, RC_SUCCESS, 6},
                      LastWrite{"BusyAtOnce", 0, PORT_ERR_WRITE_BUSY, RC_ERR_PORT_BUSY, 0},
                      LastWrite{"RetrySixthInARow", 5, PORT_ERR_WRITE_RETRY, RC_SUCCESS, 6},
                      LastWrite{"BusySixthInARow", 5, PORT_ERR_WRITE_BUSY, RC_ERR_PORT_BUSY, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, PartialSuccessfulWritesContinueAtOnce) {
    // Each write takes two bytes with status 0, so the command goes out from offsets 0, 2 and 4.
    // Only retry statuses and empty writes cause a pause.
    port.WhenWritesRunOut(PORT_OK, 2);
    EXPECT_EQ(Send(kSix), RC_SUCCESS);
    EXPECT_EQ(written, 6u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", WriteFrom(kSix, 0), WriteFrom(kSix, 2),
                                         WriteFrom(kSix, 4)));
    // The three pieces must still add up to one command with no byte lost or repeated.
    EXPECT_THAT(port.Commands(), ElementsAre(kSix));
}

TEST_F(ExchangeTest, FiveRetriesThenTheLastByteSucceeds) {
    for (int i = 0; i < 5; ++i) port.WriteResult(PORT_ERR_WRITE_RETRY, 1);
    // Status 0 on the sixth write ends the run at five retries, one short of the limit, and brings
    // in the last byte.
    port.WriteResult(PORT_OK, 1);
    EXPECT_EQ(Send(kSix), RC_SUCCESS);
    EXPECT_EQ(written, 6u);
    std::vector<std::string> expected = {"CheckStatus", WriteFrom(kSix, 0)};
    for (size_t offset = 1; offset < 6; ++offset) {
        expected.push_back("Pause 500");
        expected.push_back(WriteFrom(kSix, offset));
    }
    EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
    EXPECT_THAT(port.Commands(), ElementsAre(kSix));
}

// A status-0 write between two runs of retry statuses starts the count again.
TEST_F(ExchangeTest, RetryRunsSeparatedBySuccessAreCountedApart) {
    // Twelve bytes for twelve writes of one byte each: five retries and a success, twice over.
    const std::vector<uint8_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int run = 0; run < 2; ++run) {
        for (int i = 0; i < 5; ++i) port.WriteResult(PORT_ERR_WRITE_RETRY, 1);
        port.WriteResult(PORT_OK, 1);
    }
    EXPECT_EQ(Send(twelve), RC_SUCCESS);
    EXPECT_EQ(written, 12u);
    // Five pauses in each run and none after the success between them. A count that carried over
    // would fail the send at the seventh write, the sixth retry.
    EXPECT_EQ(log.Count("Pause 500"), 10u);
    EXPECT_EQ(port.writes, 12u);
    EXPECT_THAT(port.Commands(), ElementsAre(twelve));
}

TEST_F(ExchangeTest, SixthRetryInARowFailsEvenAfterProgress) {
    for (int i = 0; i < 5; ++i) port.WriteResult(PORT_ERR_WRITE_RETRY, 1);
    // Five bytes are in and the sixth write takes nothing, so one is still unsent when the run is
    // used up. That missing byte is the difference from the case where the sixth retry status
    // still succeeds.
    port.WriteResult(PORT_ERR_WRITE_RETRY, 0);
    EXPECT_EQ(Send(kSix), RC_ERR_PORT_IO);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(log.Count("Pause 500"), 5u);
}

TEST_F(ExchangeTest, OtherWriteStatusFailsAtOnce) {
    // A status that is neither retry nor busy is not tried again, and the three bytes it took are
    // not reported.
    port.WriteResult(PORT_ERR_DEVICE, 3);
    EXPECT_EQ(Send(kSix), -5000);
    EXPECT_EQ(written, 0u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", WriteFrom(kSix, 0)));
}

TEST_F(ExchangeTest, FailedStatusTestWritesNothing) {
    // The status test's own failure becomes the result, and the count is still set to 0.
    port.CheckStatusResult(PORT_ERR_OFFLINE);
    EXPECT_EQ(Send(kSix), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(written, 0u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus"));
}

TEST_F(ExchangeTest, SendRefusesBadArgumentsWithoutTraffic) {
    uint32_t count = 7;
    EXPECT_EQ(engine.SendCommand(nullptr, 6, &count), RC_ERR_PARAMETER);
    EXPECT_EQ(engine.SendCommand(kSix.data(), 0, &count), RC_ERR_PARAMETER);
    EXPECT_EQ(engine.SendCommand(kSix.data(), 6, nullptr), RC_ERR_PARAMETER);
    // Comes after the other refusals because it takes the port away from the fixture's engine.
    engine.m_pPort = nullptr;
    EXPECT_EQ(engine.SendCommand(kSix.data(), 6, &count), RC_ERR_PARAMETER);
    // Refused arguments leave the caller's count alone, unlike a send that starts and fails, which
    // sets it to 0.
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ExchangeTest, SilentPortIsPolledUpToTheLimit) {
    port.WhenReadsRunOut(PORT_ERR_NO_DATA);
    // The first argument is the attempt limit, the second the expected length, where 0 means none
    // is known. A limit of 50 gives 51 reads with a pause between each two and none after the
    // last.
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_ERR_NO_RESPONSE);
    EXPECT_EQ(port.reads, 51u);
    EXPECT_EQ(log.Count("Pause 100"), 50u);
    EXPECT_EQ(log.Lines().back(), "Read");
}

TEST_F(ExchangeTest, AttemptLimitsGiveLimitPlusOneReads) {
    for (int32_t limit : {-1, 0, 1, 15}) {
        port.WhenReadsRunOut(PORT_ERR_READ_PENDING);
        // One port and one log serve every limit, so the counts start again each time.
        port.reads = 0;
        log.Clear();
        EXPECT_EQ(engine.ReceiveResponse(limit, 0), RC_ERR_NO_RESPONSE);
        // Limits below 1 still give one read, so -1 and 0 behave alike; 15 gives 16.
        const size_t expectedReads = limit < 1 ? 1u : static_cast<size_t>(limit) + 1;
        EXPECT_EQ(port.reads, expectedReads) << "limit " << limit;
        EXPECT_EQ(log.Count("Pause 100"), expectedReads - 1) << "limit " << limit;
    }
}

// Reads with status 0 only: where the reply ends and what it holds.
struct Reception {
    const char* name;
    std::vector<std::vector<uint8_t>> reads;
    // The reply is complete once at least this many bytes are held; with 0 the first bytes
    // complete it.
    uint32_t expectedLength;
    int32_t result;
    size_t readsMade;  // with a pause of 100 ms between each two
    std::vector<uint8_t> held;
};

// In the second case 2 and then 4 bytes fall short of 5, and the third read brings 6, all of which
// are kept. In the unsigned case a signed comparison would see 0x80000000 as negative and stop
// after the first two bytes; instead reading goes on until the empty read. An empty read ends a
// reply that has bytes, but as the first read it means no response.
const Reception kReceptions[] = {
    {"FirstBytesEndItWhenNoLengthIsExpected",
     {{0x5F, 0x31, 0x00}, {9}},
     0,
     RC_SUCCESS,
     1,
     {0x5F, 0x31, 0x00}},
    {"JoinedUntilPastTheLength",
     {{1, 2}, {3, 4}, {5, 6}, {7}},
     5,
     RC_SUCCESS,
     3,
     {1, 2, 3, 4, 5, 6}},
    {"JoinedUntilExactlyTheLength", {{1, 2}, {3, 4}, {5}}, 4, RC_SUCCESS, 2, {1, 2, 3, 4}},
    {"EmptyReadEndsItShortOfTheLength", {{1, 2}, {}, {3}}, 5, RC_SUCCESS, 2, {1, 2}},
    {"LengthIsComparedUnsigned", {{1, 2}, {3}, {}, {4}}, 0x80000000u, RC_SUCCESS, 3, {1, 2, 3}},
    {"EmptyFirstReadIsNoResponse", {{}, {1}}, 0, RC_ERR_NO_RESPONSE, 1, {}},
};

class Receptions : public ExchangeTest, public ::testing::WithParamInterface<Reception> {};

TEST_P(Receptions, EndWhereTheyShould) {
    const Reception& c = GetParam();
    for (const std::vector<uint8_t>& bytes : c.reads) port.Reply(bytes);
    EXPECT_EQ(engine.ReceiveResponse(50, c.expectedLength), c.result);
    std::vector<std::string> expected = {"Read"};
    // Adds a pause and a read for each read after the first, so the log must end with a read and
    // not with a pause.
    for (size_t i = 1; i < c.readsMade; ++i) expected = Concat({expected, {"Pause 100", "Read"}});
    EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
    EXPECT_EQ(Held(), c.held);
}

INSTANTIATE_TEST_SUITE_P(Exchange, Receptions, ::testing::ValuesIn(kReceptions),
                         [](const auto& info) { return std::string(info.param.name); });

// No-data is waited out until the first byte; after that it ends the reply one pause later.
TEST_F(ExchangeTest, NoDataEndsTheReplyOnceBytesAreHeld) {
    // The read that brings 7 and 8 carries the no-data status itself. Its bytes are kept, one
    // pause follows and the reply ends, so the 9 is never read.
    port.EmptyReads(PORT_ERR_NO_DATA, 2).Reply({7, 8}, PORT_ERR_NO_DATA).Reply({9});
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
    EXPECT_THAT(log.Lines(),
                ElementsAre("Read", "Pause 100", "Read", "Pause 100", "Read", "Pause 100"));
    EXPECT_THAT(Held(), ElementsAre(7, 8));
}

TEST_F(ExchangeTest, PendingIsWaitedOutToTheLimitAndKeepsWhatArrived) {
    // The single byte already meets the expected length of 1, yet the pending status keeps the
    // polling going for all 16 reads. Running out of attempts is then a success, because something
    // is held.
    port.Reply({1}, PORT_ERR_READ_PENDING);
    port.WhenReadsRunOut(PORT_ERR_READ_PENDING);
    EXPECT_EQ(engine.ReceiveResponse(15, 1), RC_SUCCESS);
    EXPECT_EQ(port.reads, 16u);
    EXPECT_EQ(log.Count("Pause 100"), 15u);
    EXPECT_THAT(Held(), ElementsAre(1));
}

TEST_F(ExchangeTest, FailedReadKeepsBytesUntilTheNextReception) {
    // The failure comes after two bytes have arrived, so the call returns the port's error with a
    // partial reply still held.
    port.Reply({1, 2}, PORT_ERR_READ_PENDING).EmptyReads(PORT_ERR_OFFLINE);
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_ERR_PORT_OFFLINE);
    EXPECT_THAT(log.Lines(), ElementsAre("Read", "Pause 100", "Read"));
    EXPECT_THAT(Held(), ElementsAre(1, 2));

    port.Reply({3});
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
    // Only the new byte is left, since each reception empties the reply before it reads.
    EXPECT_THAT(Held(), ElementsAre(3));
}

TEST_F(ExchangeTest, ReceptionWithoutPortEmptiesTheReplyFirst) {
    port.Reply({1});
    ASSERT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
    engine.m_pPort = nullptr;
    // The missing port is refused only after the old reply has been dropped, so a caller cannot
    // take the previous answer for a new one.
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_ERR_PARAMETER);
    EXPECT_EQ(engine.m_pResponse, nullptr);
    EXPECT_EQ(engine.m_nResponseLen, 0u);
}

// n bytes counting up from first.
std::vector<uint8_t> Counting(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    // The cast wraps past 255 back to 0, so any length gives defined values.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// A reply of up to one read's worth is held by the engine itself, however many reads bring it.
TEST_F(ExchangeTest, ReplyOfOneChunkIsHeldWithoutAllocating) {
    // The pending status keeps the reply open after the first read, and the one further byte fills
    // it to exactly PORT_READ_CHUNK, the most that fits without the heap.
    port.Reply(Counting(PORT_READ_CHUNK - 1, 0), PORT_ERR_READ_PENDING).Reply({0xEE});
    alloc_failure::Scope failing(1);
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
    // The failure was armed for the very first allocation, so not having reached it shows that
    // none was made.
    EXPECT_FALSE(alloc_failure::Reached());
    std::vector<uint8_t> expected = Counting(PORT_READ_CHUNK - 1, 0);
    expected.push_back(0xEE);
    EXPECT_EQ(Held(), expected);
}

// Beyond one read's worth every growth allocates: 129 bytes is the first, 130 the second. The
// reply held before came from the heap too.
TEST_F(ExchangeTest, AllocationFailuresLeaveTheReplyEmptyAndLeakNothing) {
    const std::vector<uint8_t> chunk = Counting(PORT_READ_CHUNK, 0);
    // There is no upper bound here: the loop ends in the first round where the armed allocation is
    // never reached. Rounds 1 and 2 fail at the growth to 129 and to 130 bytes, and round 3 runs
    // through.
    for (uint64_t n = 1;; ++n) {
        // A new port each round, because a failed reception leaves scripted replies unread that
        // would otherwise run into the next one.
        ScriptedPort fresh(log);
        engine.m_pPort = &fresh;
        fresh.Reply(chunk, PORT_ERR_READ_PENDING).Reply({1, 2});
        // Leaves a reply of 130 bytes held on the heap, for the next reception to release.
        ASSERT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
        // Taken while that reply is still held, which is why a failed round must end at one fewer.
        const int64_t live = alloc_failure::Live();
        // The first 128 bytes fit in the engine, and then each single byte forces a growth.
        fresh.Reply(chunk, PORT_ERR_READ_PENDING).Reply({3}, PORT_ERR_READ_PENDING).Reply({4});
        alloc_failure::Scope failing(n);
        const int32_t result = engine.ReceiveResponse(50, 0);
        if (!alloc_failure::Reached()) {
            EXPECT_EQ(result, RC_SUCCESS);
            std::vector<uint8_t> expected = chunk;
            expected.insert(expected.end(), {3, 4});
            EXPECT_EQ(Held(), expected);
            EXPECT_EQ(n, 3u);
            break;
        }
        EXPECT_EQ(result, RC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(engine.m_pResponse, nullptr);
        EXPECT_EQ(engine.m_nResponseLen, 0u);
        // In round 2 this also covers the block of the first growth, which must be released when
        // the second one fails.
        EXPECT_EQ(alloc_failure::Live(), live - 1) << "only the old reply is gone";
    }
    // The last round's port is gone by now, so the engine must not keep its address.
    engine.m_pPort = nullptr;
}

// Claims more than it was offered, or than the chunk holds; the scripted port never does.
class OverReportingPort : public CDevicePort {
public:
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t) override {
        // Fills only the space that was offered, each byte equal to its index; it is the count
        // alone that claims too much.
        for (uint32_t i = 0; i < capacity; ++i) buffer[i] = static_cast<uint8_t>(i);
        *count = capacity + 72;
        return PORT_OK;
    }
    uint32_t Write(const uint8_t*, uint32_t length, uint32_t* count, uint32_t) override {
        ++writes;
        *count = length + 10;
        // Set by the test, so that the same excessive count can come with a success or with a
        // retry status.
        return writeStatus;
    }
    uint32_t CheckStatus() override { return PORT_OK; }
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override { return PORT_OK; }

    uint32_t writeStatus = PORT_OK;
    int writes = 0;
};

TEST(OverReportingPort, CountsAreHeldToWhatWasOffered) {
    OverReportingPort port;
    CPrinterInfoEngine engine;
    engine.m_pPort = &port;
    // Under both statuses the claimed 16 bytes must be cut to the 6 offered. The command is then
    // complete after one write, which makes even the retry status a success.
    for (uint32_t status : {PORT_OK, PORT_ERR_WRITE_RETRY}) {
        port.writeStatus = status;
        port.writes = 0;
        uint32_t written = 0;
        EXPECT_EQ(engine.SendCommand(kSix.data(), 6, &written), RC_SUCCESS) << status;
        EXPECT_EQ(written, 6u) << status;
        EXPECT_EQ(port.writes, 1) << status;
    }
    EXPECT_EQ(engine.ReceiveResponse(50, 0), RC_SUCCESS);
    // The claimed count exceeds the space by 72; the engine must keep only the chunk it offered.
    ASSERT_EQ(engine.m_nResponseLen, PORT_READ_CHUNK);
    // Index and value agree throughout because the chunk is shorter than 256 bytes.
    for (uint32_t i = 0; i < PORT_READ_CHUNK; ++i) EXPECT_EQ(engine.m_pResponse[i], i);
}

}  // namespace
