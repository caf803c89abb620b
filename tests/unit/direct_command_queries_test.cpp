// SPDX-License-Identifier: Apache-2.0
// The direct printer-information and counter commands, through the exports, as exact traffic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Drives GetPrinterInfo, GetMaintenanceCounter and ResetMaintenanceCounter through a scripted port
// and checks result, outputs and the exact order of port events. The information query and the
// reset run bare, while the counter read is wrapped in Begin and End, which must balance on
// failure too. Replies and error results are queued on the port before the call that uses them.
// Outputs are preset to marker values, so the tests can tell which ones a failing call writes. The
// closing tests run one shared list of calls under failing allocations and with a null port.
constexpr uint32_t kUnset = 0xA5A5A5A5u;
constexpr uint8_t kFill = 0xEE;

// GetPrinterInfo

struct InfoCase {
    const char* name;
    uint32_t selector;
    const char* command;
    Bytes reply;
    uint32_t bufferSize;
    int32_t result;
    uint32_t length;  // kUnset: not written
    Bytes buffer;     // the caller's buffer afterwards, all of it
};

// Must stay above kInfoCases: the table copies it and FilledAfter reads its size while the table
// is being initialised, and objects in one file are initialised in order of definition.
const Bytes kUntouched(8, kFill);

// Gives the data followed by fill up to eight bytes: 'ABC' becomes 41 42 43 EE EE EE EE EE.
// Comparing the whole buffer catches a stray terminator or a write past the data.
Bytes FilledAfter(const std::string& data) {
    Bytes bytes = Hex(data);
    bytes.resize(kUntouched.size(), kFill);
    return bytes;
}

// When the buffer is too small the length is still written but no byte is copied; when the reply
// is malformed neither is touched. Size 80000000 would be negative if taken as signed, and must
// pass as plenty of room. Size 0 is refused even when there are no data bytes to copy. The command
// carries the selector's low byte alone, so 145 sends 45 and expects 45 in the header.
const InfoCase kInfoCases[] = {
    {"UnderscoreText", 0x44, "1D 49 44", Hex("5F 'ABC' 00"), 3, RC_SUCCESS, 3,
     FilledAfter("'ABC'")},
    {"RoomToSpareAddsNoTerminator", 0x44, "1D 49 44", Hex("5F 'ABC' 00"), 8, RC_SUCCESS, 3,
     FilledAfter("'ABC'")},
    {"BufferShortOfTheData", 0x44, "1D 49 44", Hex("5F 'ABC' 00"), 2, RC_ERR_BUFFER_SIZE, 3,
     kUntouched},
    {"ZeroSize", 0x44, "1D 49 44", Hex("5F 'ABC' 00"), 0, RC_ERR_BUFFER_SIZE, 3, kUntouched},
    {"SizeIsUnsigned", 0x44, "1D 49 44", Hex("5F 'ABC' 00"), 0x80000000u, RC_SUCCESS, 3,
     FilledAfter("'ABC'")},
    {"EqualsHeader", 0x44, "1D 49 44", Hex("3D 44 'XY' 00"), 8, RC_SUCCESS, 2, FilledAfter("'XY'")},
    {"EqualsHeaderOfAnotherSelector", 0x44, "1D 49 44", Hex("3D 45 'X' 00"), 8, RC_ERR_RESPONSE,
     kUnset, kUntouched},
    {"NoHeader", 0x44, "1D 49 44", Hex("'ABC'"), 8, RC_ERR_RESPONSE, kUnset, kUntouched},
    {"NoTerminator", 0x44, "1D 49 44", Hex("5F 'AB'"), 8, RC_ERR_RESPONSE, kUnset, kUntouched},
    {"HeaderEndsTheReply", 0x44, "1D 49 44", Hex("41 5F"), 8, RC_ERR_RESPONSE, kUnset, kUntouched},
    {"EmptyEqualsBlock", 0x44, "1D 49 44", Hex("41 3D 44 00"), 8, RC_SUCCESS, 0, kUntouched},
    {"EmptyUnderscoreBlock", 0x44, "1D 49 44", Hex("5F 00"), 1, RC_SUCCESS, 0, kUntouched},
    {"EmptyDataZeroSize", 0x44, "1D 49 44", Hex("5F 00"), 0, RC_ERR_BUFFER_SIZE, 0, kUntouched},
    {"SelectorTwoTakesTheFirstByte", 0x02, "1D 49 02", Hex("5F 'A' 00"), 1, RC_SUCCESS, 1,
     FilledAfter("5F")},
    {"LowByteTwo", 0x102, "1D 49 02", Hex("3D 02 00"), 8, RC_SUCCESS, 1, FilledAfter("3D")},
    {"LowByteSelects", 0x145, "1D 49 45", Hex("3D 45 'Z' 00"), 8, RC_SUCCESS, 1,
     FilledAfter("'Z'")},
    {"LowByteIsTheHeaderCode", 0x145, "1D 49 45", Hex("3D 44 'Z' 00"), 8, RC_ERR_RESPONSE, kUnset,
     kUntouched},
};

class PrinterInfoReplies : public PortFixture, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(PrinterInfoReplies, GiveTheDataAndItsLength) {
    const InfoCase& c = GetParam();
    port.Reply(c.reply);
    Bytes buffer = kUntouched;
    uint32_t length = kUnset;
    EXPECT_EQ(GetPrinterInfo(handle, c.selector, buffer.data(), c.bufferSize, &length), c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer, c.buffer);
    // No purge, no bracket, no progress.
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", std::string("Write ") + c.command, "Read"));
}

INSTANTIATE_TEST_SUITE_P(Direct, PrinterInfoReplies, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PrinterInfo : public PortFixture {};

// A caller asks once without a buffer to learn the length, then again with that many bytes; each
// call is a full exchange of its own.
TEST_F(PrinterInfo, LengthFirstThenExactBuffer) {
    // Two replies are queued because the length query uses up the first; no data is kept for the
    // second call.
    port.Reply(Hex("5F 'ABC' 00")).Reply(Hex("5F 'ABC' 00"));
    uint32_t length = kUnset;
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, nullptr, 0, &length), RC_ERR_BUFFER_SIZE);
    ASSERT_EQ(length, 3u);
    Bytes buffer(length, kFill);
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, buffer.data(), length, &length), RC_SUCCESS);
    EXPECT_EQ(buffer, Hex("'ABC'"));
    EXPECT_EQ(length, 3u);
    EXPECT_THAT(log.Lines(), ElementsAre("CheckStatus", "Write 1D 49 44", "Read", "CheckStatus",
                                         "Write 1D 49 44", "Read"));
}

TEST_F(PrinterInfo, NullBufferWithEmptyDataStillReportsTheSize) {
    port.Reply(Hex("5F 00"));
    uint32_t length = kUnset;
    // Size 16 would hold the empty data, so it is the null buffer itself that is refused; the
    // length of 0 is reported all the same.
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, nullptr, 16, &length), RC_ERR_BUFFER_SIZE);
    EXPECT_EQ(length, 0u);
}

TEST_F(PrinterInfo, LengthPointerMayBeNull) {
    port.Reply(Hex("5F 'ABC' 00"));
    Bytes buffer(3, kFill);
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, buffer.data(), 3, nullptr), RC_SUCCESS);
    EXPECT_EQ(buffer, Hex("'ABC'"));
}

TEST_F(PrinterInfo, ExchangeFailuresAreReturnedUnchanged) {
    Bytes buffer = kUntouched;
    uint32_t length = kUnset;
    // Stops the first call before its write, which is why one command is expected at the end for
    // two calls, and why the 51 reads all belong to the second.
    port.CheckStatusResult(PORT_ERR_NOT_READY);
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, buffer.data(), 8, &length), RC_ERR_PORT_OFFLINE);
    // 51 pending reads exhaust the query: one at once and fifty more, each after a 100 ms pause,
    // about 5 s in all.
    port.EmptyReads(PORT_ERR_READ_PENDING, 51);
    EXPECT_EQ(GetPrinterInfo(handle, 0x44, buffer.data(), 8, &length), RC_ERR_NO_RESPONSE);
    EXPECT_EQ(length, kUnset);
    EXPECT_EQ(buffer, kUntouched);
    EXPECT_EQ(port.reads, 51u);
    EXPECT_EQ(log.Count("Pause 100"), 50u);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 49 44")));
}

// GetMaintenanceCounter

std::vector<std::string> BracketedRead(const std::string& command) {
    return {"Begin", "CheckStatus", "Write " + command, "Read", "End"};
}

struct CounterNumberCase {
    uint32_t number;
    uint32_t cumulative;
    const char* command;
};

TEST(DirectCounterNumbers, TakeTheLowSixteenBitsAndTheFlagsLowByte) {
    // The flag counts only when its low byte is exactly 1: 101 sets it, 2 and 100 do not. It adds
    // 128 to the number, and the sum is cut to sixteen bits: 20 gives 148 (94 00), 300 gives 428
    // (AC 01), and 65535 gives 65663, cut to 127 (7F 00). Without the flag, 10016 is cut to 16.
    const CounterNumberCase cases[] = {
        {20, 0, "1D 67 32 00 14 00"},     {20, 1, "1D 67 32 00 94 00"},
        {20, 0x101, "1D 67 32 00 94 00"}, {20, 2, "1D 67 32 00 14 00"},
        {20, 0x100, "1D 67 32 00 14 00"}, {300, 0, "1D 67 32 00 2C 01"},
        {300, 1, "1D 67 32 00 AC 01"},    {65535, 1, "1D 67 32 00 7F 00"},
        {65535, 0, "1D 67 32 00 FF FF"},  {0x10016, 0, "1D 67 32 00 16 00"},
    };
    for (const CounterNumberCase& c : cases) {
        EventLog log;
        // Each row gets its own log, port and handle, so nothing carries over. The handle is
        // finalized while the port it was given still exists.
        ScriptedPort port{log};
        PrnInfoHandle handle = Initialize(&port);
        ASSERT_NE(handle, nullptr);
        port.Reply(Hex("5F '42' 00"));
        uint32_t value = kUnset;
        EXPECT_EQ(GetMaintenanceCounter(handle, c.number, c.cumulative, &value), RC_SUCCESS)
            << c.command;
        EXPECT_EQ(value, 42u) << c.command;
        EXPECT_THAT(log.Lines(), ElementsAreArray(BracketedRead(c.command)));
        Finalize(&handle);
    }
}

struct DirectCounterReply {
    const char* name;
    Bytes reply;
    int32_t result;
    uint32_t value;
};

// A malformed reply gives value 0 here, though the parser alone leaves its output untouched.
// NoDigit also gives 0 but with success, so only the result code tells the two apart.
const DirectCounterReply kDirectCounterReplies[] = {
    {"Digits", Hex("5F '123' 00"), RC_SUCCESS, 123},
    {"LeadingSpace", Hex("5F ' 45' 00"), RC_SUCCESS, 45},
    {"NoDigit", Hex("5F 'A' 00"), RC_SUCCESS, 0},
    {"Minus", Hex("5F '-1' 00"), RC_SUCCESS, 4294967295u},
    {"Saturates", Hex("5F '4294967296' 00"), RC_SUCCESS, 4294967295u},
    {"AfterOtherBytes", Hex("41 00 5F '7' 00"), RC_SUCCESS, 7},
    {"NoTerminator", Hex("5F '12'"), RC_ERR_RESPONSE, 0},
    {"NoUnderscore", Hex("'12' 00"), RC_ERR_RESPONSE, 0},
    {"UnderscoreLast", Hex("'1' 5F"), RC_ERR_RESPONSE, 0},
};

class DirectCounterReplies : public PortFixture,
                             public ::testing::WithParamInterface<DirectCounterReply> {};

// The value is 0 from the start, so a failed parse leaves 0, not what the caller had.
TEST_P(DirectCounterReplies, AreConvertedAfterTheBracketCloses) {
    port.Reply(GetParam().reply);
    uint32_t value = kUnset;
    EXPECT_EQ(GetMaintenanceCounter(handle, 20, 0, &value), GetParam().result);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_THAT(log.Lines(), ElementsAreArray(BracketedRead("1D 67 32 00 14 00")));
}

INSTANTIATE_TEST_SUITE_P(Direct, DirectCounterReplies, ::testing::ValuesIn(kDirectCounterReplies),
                         [](const auto& info) { return std::string(info.param.name); });

class DirectCounter : public PortFixture {};

// Every path past the argument tests opens the bracket once and closes it once.
TEST_F(DirectCounter, BracketClosesOnEveryFailure) {
    uint32_t value = kUnset;
    port.CheckStatusResult(PORT_ERR_OFFLINE);
    EXPECT_EQ(GetMaintenanceCounter(handle, 20, 1, &value), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(value, 0u);
    EXPECT_THAT(log.Lines(), ElementsAre("Begin", "CheckStatus", "End"));

    log.Clear();
    // Set back before each call; otherwise the 0 left by the previous failure would satisfy the
    // check without being written again.
    value = kUnset;
    port.WriteResult(PORT_ERR_DEVICE, 2);
    EXPECT_EQ(GetMaintenanceCounter(handle, 20, 1, &value), RC_ERR_PORT_DEVICE);
    EXPECT_EQ(value, 0u);
    EXPECT_THAT(log.Lines(), ElementsAre("Begin", "CheckStatus", "Write 1D 67 32 00 94 00", "End"));

    log.Clear();
    value = kUnset;
    // The first read brings a byte with a pending status, so the query pauses and reads on. The
    // error from the second read then decides the result, and the byte already received is
    // dropped.
    port.Reply({0x5F}, PORT_ERR_READ_PENDING).Reply({}, PORT_ERR_DEVICE);
    EXPECT_EQ(GetMaintenanceCounter(handle, 20, 1, &value), RC_ERR_PORT_DEVICE);
    EXPECT_EQ(value, 0u);
    EXPECT_THAT(log.Lines(), ElementsAre("Begin", "CheckStatus", "Write 1D 67 32 00 94 00", "Read",
                                         "Pause 100", "Read", "End"));
    // The count runs over the whole test: the two earlier calls failed before reading, so both
    // reads come from this one.
    EXPECT_EQ(port.reads, 2u);
}

// A silent printer is polled 301 times, 100 ms apart, inside the bracket.
TEST_F(DirectCounter, SilentPrinterIsPolledThreeHundredTimesMore) {
    // Answers every read alike, so the query ends by its own limit and not because the script ran
    // dry. 300 pauses of 100 ms make about 30 s, six times the wait of GetPrinterInfo.
    port.WhenReadsRunOut(PORT_ERR_READ_PENDING);
    uint32_t value = kUnset;
    EXPECT_EQ(GetMaintenanceCounter(handle, 21, 0, &value), RC_ERR_NO_RESPONSE);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(port.reads, 301u);
    EXPECT_EQ(log.Count("Pause 100"), 300u);
    // Only the two ends of the log are compared in order; the counts above cover the long run of
    // reads and pauses between them.
    const std::vector<std::string>& lines = log.Lines();
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre("Begin", "CheckStatus", "Write 1D 67 32 00 15 00", "Read"));
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()), ElementsAre("Read", "End"));
    EXPECT_EQ(log.Count("Begin"), 1u);
    EXPECT_EQ(log.Count("End"), 1u);
}

// ResetMaintenanceCounter

TEST_F(DirectCounter, ResetSendsTheLowSixteenBitsAndNeverReads) {
    // A valid reply is on offer to any read, so a reset that waited for an answer would succeed
    // unnoticed but for the read count at the end.
    port.WhenReadsRunOut(PORT_OK, Hex("5F '1' 00"));
    EXPECT_EQ(ResetMaintenanceCounter(handle, 22), RC_SUCCESS);
    // 10016 hex is cut to 0016, which is 22, so this sends the same bytes as the call before it.
    EXPECT_EQ(ResetMaintenanceCounter(handle, 0x10016), RC_SUCCESS);
    EXPECT_EQ(ResetMaintenanceCounter(handle, 300), RC_SUCCESS);
    port.WriteResult(PORT_ERR_WRITE_BUSY);
    EXPECT_EQ(ResetMaintenanceCounter(handle, 22), RC_ERR_PORT_BUSY);
    EXPECT_THAT(log.Lines(),
                ElementsAre("CheckStatus", "Write 1D 67 30 00 16 00", "CheckStatus",
                            "Write 1D 67 30 00 16 00", "CheckStatus", "Write 1D 67 30 00 2C 01",
                            "CheckStatus", "Write 1D 67 30 00 16 00"));
    EXPECT_EQ(port.reads, 0u);
}

// Allocation failures: each direct export sweeps every allocation it makes.

struct DirectCall {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; their outputs
    // therefore go to the variables below, which keep their values from one test to the next.
    int32_t (*run)(PrnInfoHandle);
};

uint8_t g_buffer[16];
uint32_t g_value;
uint32_t g_length;

const DirectCall kDirectCalls[] = {
    {"GetPrinterInfo",
     [](PrnInfoHandle h) { return GetPrinterInfo(h, 0x44, g_buffer, sizeof g_buffer, &g_length); }},
    {"GetMaintenanceCounter",
     [](PrnInfoHandle h) { return GetMaintenanceCounter(h, 20, 1, &g_value); }},
    {"ResetMaintenanceCounter", [](PrnInfoHandle h) { return ResetMaintenanceCounter(h, 20); }},
};

TEST_F(DirectCounter, AllocationFailuresGiveTheMemoryCodeAndBalanceTheBracket) {
    port.WhenReadsRunOut(PORT_OK, Hex("5F '77' 00"));
    for (const DirectCall& call : kDirectCalls) {
        uint64_t n = 1;
        int32_t result = 0;
        // Fails the first allocation, then the second, and so on, one per pass. The sweep ends at
        // the first n the call never reaches, so a new allocation in an export is covered without
        // changing the test.
        for (;; ++n) {
            log.Clear();
            alloc_failure::Scope failing(n);
            result = call.run(handle);
            if (!alloc_failure::Reached()) break;
            EXPECT_EQ(result, RC_ERR_MEMORY) << call.name << " allocation " << n;
            // For the two calls that open no bracket this compares 0 with 0; for the counter read
            // it shows that End follows even when memory runs out inside.
            EXPECT_EQ(log.Count("Begin"), log.Count("End")) << call.name << " allocation " << n;
        }
        // Past the last allocation the call goes through.
        EXPECT_EQ(result, RC_SUCCESS) << call.name;
        // If n were still 1 the loop would have ended without making anything fail, and the checks
        // above would never have run.
        EXPECT_GT(n, 1u) << call.name << " allocates nothing";
    }
}

TEST(DirectNullPort, EveryDirectExportRefusesWithoutTraffic) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    // An earlier test may have left results in these variables, so they are set again. Finding
    // them unchanged shows that the port is tested even before GetMaintenanceCounter clears its
    // output to 0.
    g_value = kUnset;
    g_length = kUnset;
    for (const DirectCall& call : kDirectCalls) {
        EXPECT_EQ(call.run(handle), RC_ERR_PARAMETER) << call.name;
    }
    EXPECT_EQ(g_value, kUnset);
    EXPECT_EQ(g_length, kUnset);
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

TEST_F(DirectCounter, NullValueIsRefusedBeforeTheBracket) {
    EXPECT_EQ(GetMaintenanceCounter(handle, 20, 0, nullptr), RC_ERR_PARAMETER);
    // Not even Begin is logged, so there is no bracket left to close.
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
