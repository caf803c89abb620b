// SPDX-License-Identifier: Apache-2.0
// The counters known by name and the counter record, through the exports, as exact port traffic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/printer_info_engine.h"
#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Placed in outputs before a call. None of the replies queued here carries this number, so finding
// it afterwards means nothing was stored.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

// Builds a well-formed reply: the byte 5F, the value as decimal digits and a closing 00. For 1000
// the text given to Hex is 5F '1000' 00.
Bytes CounterReply(uint32_t value) {
    return Hex("5F '" + std::to_string(value) + "' 00");
}

std::string Write(const char* hex) {
    return std::string("Write ") + hex;
}

// One complete read as the port sees it.
std::vector<std::string> ReadTraffic(const std::string& command) {
    // The order is part of the check. The single Read holds when the whole reply arrives at once,
    // as with the replies queued through CounterReply.
    return {"Purge", "CheckStatus", "Write " + command, "Read"};
}

// Named reads

using ReadExport = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t*);

// The name becomes part of the test name, so it must be unique within the table and made of
// letters, digits or underscores.
struct NamedRead {
    const char* name;
    ReadExport call;
    const char* command;
};

// Each command differs from the matching reset in kNamedResets only in its third byte, 32 for a
// read and 30 for a reset.
const NamedRead kNamedReads[] = {
    {"GetLineFeedCounter", GetLineFeedCounter, "1D 67 32 00 14 00"},
    {"GetAutoCutCounter", GetAutoCutCounter, "1D 67 32 00 32 00"},
    {"GetHeadEnergizationCounter", GetHeadEnergizationCounter, "1D 67 32 00 15 00"},
    {"GetProductActiveTimeCounter", GetProductActiveTimeCounter, "1D 67 32 00 46 00"},
    {"GetMachineLineFeedCounter", GetMachineLineFeedCounter, "1D 67 32 00 16 00"},
};

class NamedReads : public PortFixture, public ::testing::WithParamInterface<NamedRead> {};

TEST_P(NamedReads, SendTheirCommandAndReturnTheValue) {
    // 4000000123 is above the signed 32-bit maximum of 2147483647 but fits in uint32_t, so parsing
    // through a signed 32-bit integer would be caught.
    port.Reply(CounterReply(4000000123u));
    uint32_t value = kSentinel;
    EXPECT_EQ(GetParam().call(handle, &value), RC_SUCCESS);
    EXPECT_EQ(value, 4000000123u);
    EXPECT_THAT(log.Lines(), ElementsAreArray(ReadTraffic(GetParam().command)));
}

// The lambda replaces the default numeric suffix, so a failure shows up under a name ending in
// /GetLineFeedCounter, for example.
INSTANTIATE_TEST_SUITE_P(Counters, NamedReads, ::testing::ValuesIn(kNamedReads),
                         [](const auto& info) { return std::string(info.param.name); });

// Named resets

using ResetExport = int32_t(PRNINFO_CALL*)(PrnInfoHandle);

struct NamedReset {
    const char* name;
    ResetExport call;
    const char* command;
};

// ResetReadMicrCounter and ResetASFCounter send identical bytes, so the command alone does not
// tell which export was called.
const NamedReset kNamedResets[] = {
    {"ResetLineFeedCounter", ResetLineFeedCounter, "1D 67 30 00 14 00"},
    {"ResetAutoCutCounter", ResetAutoCutCounter, "1D 67 30 00 32 00"},
    {"ResetHeadEnergizationCounter", ResetHeadEnergizationCounter, "1D 67 30 00 15 00"},
    {"ResetProductActiveTimeCounter", ResetProductActiveTimeCounter, "1D 67 30 00 46 00"},
    {"ResetMachineLineFeedCounter", ResetMachineLineFeedCounter, "1D 67 30 00 16 00"},
    {"ResetFrontSlipCharCounter", ResetFrontSlipCharCounter, "1D 67 30 00 0B 00"},
    {"ResetBackSlipCharCounter", ResetBackSlipCharCounter, "1D 67 30 00 29 00"},
    {"ResetReadMicrCounter", ResetReadMicrCounter, "1D 67 30 00 3C 00"},
    {"ResetReadMicrCounterOrvik", ResetReadMicrCounterOrvik, "1D 67 30 00 3F 00"},
    {"ResetASFCounter", ResetASFCounter, "1D 67 30 00 3C 00"},
    {"ResetCheckScanCounter", ResetCheckScanCounter, "1D 67 30 00 3D 00"},
    {"ResetCardScanCounter", ResetCardScanCounter, "1D 67 30 00 3E 00"},
};

class NamedResets : public PortFixture, public ::testing::WithParamInterface<NamedReset> {};

// A reset is done once its bytes are written: a reply waiting at the port is never read.
TEST_P(NamedResets, SendTheirCommandAndNeverRead) {
    // The waiting reply gives a mistaken read something to take. Without it, such a read might
    // pass for an ordinary silent port.
    port.Reply(CounterReply(7));
    EXPECT_EQ(GetParam().call(handle), RC_SUCCESS);
    EXPECT_THAT(log.Lines(), ElementsAre("Purge", "CheckStatus", Write(GetParam().command)));
    EXPECT_EQ(port.reads, 0u);
}

INSTANTIATE_TEST_SUITE_P(Counters, NamedResets, ::testing::ValuesIn(kNamedResets),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures of one read or reset

class CounterFailures : public PortFixture {};

// For a failure, value is the sentinel, meaning the caller's variable must be left as it was.
struct ReadOutcome {
    const char* name;
    Bytes reply;
    int32_t result;
    uint32_t value;
};

TEST_F(CounterFailures, ReadReturnsTheParseOrReceptionFailureAndKeepsTheValue) {
    // The first reply has a stray 41 before the 5F, which must be skipped. In '1A' the leading 1
    // is a valid digit, yet no partial value may be stored.
    const ReadOutcome outcomes[] = {
        {"digits", Hex("41 5F '123' 00"), RC_SUCCESS, 123},
        {"no digits", Hex("5F 00"), RC_ERR_RESPONSE, kSentinel},
        {"no terminator", Hex("5F '12'"), RC_ERR_RESPONSE, kSentinel},
        {"not a digit", Hex("5F '1A' 00"), RC_ERR_RESPONSE, kSentinel},
        {"silent", Bytes{}, RC_ERR_NO_RESPONSE, kSentinel},
    };
    for (const ReadOutcome& outcome : outcomes) {
        // The handle and port are shared by all the cases, so the log is emptied to let each
        // comparison cover one call alone.
        log.Clear();
        port.Reply(outcome.reply);
        uint32_t value = kSentinel;
        EXPECT_EQ(GetLineFeedCounter(handle, &value), outcome.result) << outcome.name;
        EXPECT_EQ(value, outcome.value) << outcome.name;
        // The traffic is the same for success and failure: a bad or absent reply causes no second
        // write and no further read.
        EXPECT_THAT(log.Lines(), ElementsAreArray(ReadTraffic("1D 67 32 00 14 00")))
            << outcome.name;
    }
}

TEST_F(CounterFailures, FailedSendIsReturnedUnchangedWithoutARead) {
    // This failure applies to one status check only: the reset further down passes its own check
    // and gets as far as its write.
    port.CheckStatusResult(PORT_ERR_OFFLINE);
    uint32_t value = kSentinel;
    EXPECT_EQ(GetAutoCutCounter(handle, &value), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(value, kSentinel);

    port.WriteResult(PORT_ERR_DEVICE, 0);
    EXPECT_EQ(ResetAutoCutCounter(handle), RC_ERR_PORT_DEVICE);
    // The log was not cleared between the calls. The first two lines belong to the read, which
    // stopped at the status check, and the last three to the reset, which failed at its write.
    EXPECT_THAT(log.Lines(), ElementsAre("Purge", "CheckStatus", "Purge", "CheckStatus",
                                         Write("1D 67 30 00 32 00")));
}

// An ID the counter table has no length for is refused after the purge, before anything is built.
TEST_F(CounterFailures, IdWithoutALengthIsNotSupported) {
    // The named exports take no ID, so arbitrary IDs have to go straight to the engine, with the
    // port set by hand.
    CPrinterInfoEngine engine;
    engine.m_pPort = &port;
    // Read before the loop and compared after it, so the refusals must leave the number of live
    // allocations as they found it.
    const int64_t live = alloc_failure::Live();
    // 139 and 155 border the range 140 to 154, 509 follows 508, 120 belongs to the information
    // table and 0 is the closing key.
    for (int32_t id : {139, 155, 120, 509, 0}) {
        log.Clear();
        uint32_t value = kSentinel;
        EXPECT_EQ(engine.ReadCounter(id, &value), RC_ERR_NOT_SUPPORTED) << id;
        EXPECT_EQ(value, kSentinel) << id;
        EXPECT_EQ(engine.ResetCounter(id), RC_ERR_NOT_SUPPORTED) << id;
        // One purge comes from the read and one from the reset. No status check or write follows
        // either.
        EXPECT_THAT(log.Lines(), ElementsAre("Purge", "Purge")) << id;
    }
    EXPECT_EQ(alloc_failure::Live(), live);
}

// A read and a reset allocate nothing: with the first allocation armed to fail, both work as
// usual and it is never reached.
TEST_F(CounterFailures, NeedNoAllocation) {
    // The reply is built before the failure is armed, because making its strings may allocate and
    // would use up the armed failure.
    port.WhenReadsRunOut(PORT_OK, CounterReply(55));
    uint32_t value = kSentinel;
    alloc_failure::Scope failing(1);
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
    EXPECT_EQ(value, 55u);
    EXPECT_EQ(ResetASFCounter(handle), RC_SUCCESS);
    // Success alone would not prove the point, since a failed allocation could be handled quietly.
    // This shows that none was attempted.
    EXPECT_FALSE(alloc_failure::Reached());
}

// The counter record

struct RecordRow {
    uint32_t mask;
    const char* current;
    // A pointer to member lets the loops over kRows store into a different field for each row
    // without a switch.
    uint32_t MaintenanceCounterRecord::*currentField;
    const char* cumulative;
    uint32_t MaintenanceCounterRecord::*cumulativeField;
    // The percentage reported once the row is done, whether or not its bit was set.
    int32_t progress;
};

using Rec = MaintenanceCounterRecord;

// Row order is the order of the reads. The fifth byte of a cumulative command is that of the
// current one plus 80 hex, such as 16 and 96 or 3C and BC. Progress rises by 8 per row, but the
// twelfth row reports 100 instead of 96. The rows for 0x00100000 and 0x08000000 name the same two
// fields.
const RecordRow kRows[] = {
    {0x00000001, "1D 67 32 00 16 00", &Rec::nMachineLineFeed, "1D 67 32 00 96 00",
     &Rec::nMachineLineFeedCumulative, 8},
    {0x00000002, "1D 67 32 00 14 00", &Rec::nLineFeed, "1D 67 32 00 94 00",
     &Rec::nLineFeedCumulative, 16},
    {0x00000004, "1D 67 32 00 32 00", &Rec::nAutoCut, "1D 67 32 00 B2 00", &Rec::nAutoCutCumulative,
     24},
    {0x00000008, "1D 67 32 00 15 00", &Rec::nHeadEnergization, "1D 67 32 00 95 00",
     &Rec::nHeadEnergizationCumulative, 32},
    {0x00000010, "1D 67 32 00 46 00", &Rec::nProductActiveTime, "1D 67 32 00 C6 00",
     &Rec::nProductActiveTimeCumulative, 40},
    {0x00010000, "1D 67 32 00 0B 00", &Rec::nFrontSlipChar, "1D 67 32 00 8B 00",
     &Rec::nFrontSlipCharCumulative, 48},
    {0x00020000, "1D 67 32 00 29 00", &Rec::nBackSlipChar, "1D 67 32 00 A9 00",
     &Rec::nBackSlipCharCumulative, 56},
    {0x00100000, "1D 67 32 00 3C 00", &Rec::nReadMicr, "1D 67 32 00 BC 00",
     &Rec::nReadMicrCumulative, 64},
    {0x01000000, "1D 67 32 00 3C 00", &Rec::nASF, "1D 67 32 00 BC 00", &Rec::nASFCumulative, 72},
    {0x02000000, "1D 67 32 00 3D 00", &Rec::nCheckScan, "1D 67 32 00 BD 00",
     &Rec::nCheckScanCumulative, 80},
    {0x04000000, "1D 67 32 00 3E 00", &Rec::nCardScan, "1D 67 32 00 BE 00",
     &Rec::nCardScanCumulative, 88},
    {0x08000000, "1D 67 32 00 3F 00", &Rec::nReadMicr, "1D 67 32 00 BF 00",
     &Rec::nReadMicrCumulative, 100},
};

// One report at the start plus one for each of the twelve rows, written out by hand so it can also
// check the list that Expect derives from kRows.
const std::vector<std::string> kAllProgress = {
    "Progress 0",  "Progress 8",  "Progress 16", "Progress 24", "Progress 32",
    "Progress 40", "Progress 48", "Progress 56", "Progress 64", "Progress 72",
    "Progress 80", "Progress 88", "Progress 100"};

using Fields = std::array<uint32_t, sizeof(MaintenanceCounterRecord) / sizeof(uint32_t)>;

// Turns the record into an array of words, so one comparison covers the whole record, including
// fields a test does not mention, and a mismatch prints as numbers.
Fields FieldsOf(const MaintenanceCounterRecord& record) {
    Fields fields;
    std::memcpy(fields.data(), &record, sizeof record);
    return fields;
}

MaintenanceCounterRecord SentinelRecord(uint32_t flags) {
    MaintenanceCounterRecord record;
    Fields fields;
    fields.fill(kSentinel);
    std::memcpy(&record, fields.data(), sizeof record);
    // The flags go in after the copy, which would otherwise overwrite them with the sentinel.
    record.nRequestFlags = flags;
    return record;
}

// Expect and RunAndCheck work as a pair through expectedRecord and expectedLog. Expect must come
// first and with the same flags, as it also queues the replies the call will consume.
class CounterRecord : public PortFixture {
protected:
    // Queues one distinct answer for every read the flags ask for, and works out the traffic and
    // the record they should give. Answers count up from firstValue in the order of the reads.
    void Expect(uint32_t flags, uint32_t firstValue = 1000) {
        expectedRecord = SentinelRecord(flags);
        expectedLog = {"Progress 0"};
        uint32_t answer = firstValue;
        // Walking the rows in read order matters where two rows share fields: the later row
        // overwrites the earlier one here just as in the real query.
        for (const RecordRow& row : kRows) {
            if ((flags & row.mask) != 0) {
                port.Reply(CounterReply(answer));
                // The answer counts up after each use: with the default start the first requested
                // row gets 1000 and 1001, the next 1002 and 1003. Distinct values expose a swapped
                // pair or a wrong field.
                expectedRecord.*row.currentField = answer++;
                port.Reply(CounterReply(answer));
                expectedRecord.*row.cumulativeField = answer++;
                expectedLog =
                    Concat({expectedLog, ReadTraffic(row.current), ReadTraffic(row.cumulative)});
            }
            // Outside the condition on purpose, since a row that is not requested still reports
            // its progress.
            expectedLog.push_back("Progress " + std::to_string(row.progress));
        }
    }
    MaintenanceCounterRecord RunAndCheck(uint32_t flags) {
        MaintenanceCounterRecord record = SentinelRecord(flags);
        EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_SUCCESS);
        EXPECT_THAT(log.Lines(), ElementsAreArray(expectedLog));
        EXPECT_EQ(FieldsOf(record), FieldsOf(expectedRecord));
        // Compares against the handwritten list, so a wrong percentage in kRows cannot confirm
        // itself through expectedLog.
        EXPECT_EQ(log.Only("Progress"), kAllProgress);
        return record;
    }

    MaintenanceCounterRecord expectedRecord{};
    std::vector<std::string> expectedLog;
};

TEST_F(CounterRecord, NoKnownBitReportsAllProgressWithoutTraffic) {
    // The known bits add up to 0x0F13001F, and the last value is its exact complement, so it sets
    // every unknown bit at once. Bits 5 and 15 lie right beside known ones.
    const uint32_t unknownOnly[] = {0, 1u << 5, 1u << 15, 0xF0000000u, 0xF0ECFFE0u};
    for (uint32_t flags : unknownOnly) {
        log.Clear();
        MaintenanceCounterRecord record = SentinelRecord(flags);
        EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_SUCCESS) << flags;
        EXPECT_EQ(log.Lines(), kAllProgress) << flags;
        EXPECT_EQ(FieldsOf(record), FieldsOf(SentinelRecord(flags))) << flags;
    }
}

class CounterRecordRows : public CounterRecord, public ::testing::WithParamInterface<RecordRow> {};

// Each bit alone: its two reads, current first, into its two fields and no other.
TEST_P(CounterRecordRows, OneBitReadsItsPairIntoItsFields) {
    Expect(GetParam().mask);
    RunAndCheck(GetParam().mask);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex(GetParam().current), Hex(GetParam().cumulative)));
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterRecordRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) {
                             // Progress is the one column that suits as a name: it is unique per
                             // row, while commands and fields repeat.
                             return "Progress" + std::to_string(info.param.progress);
                         });

TEST_F(CounterRecord, EveryBitReadsTwentyFourCountersInTableOrder) {
    uint32_t flags = 0;
    for (const RecordRow& row : kRows) flags |= row.mask;
    // Answers run from 1000 to 1023. The eighth row stores 1014 and 1015 in the MICR fields, and
    // the twelfth replaces them with 1022 and 1023.
    Expect(flags);
    RunAndCheck(flags);
    std::vector<Bytes> commands;
    for (const RecordRow& row : kRows) {
        commands.push_back(Hex(row.current));
        commands.push_back(Hex(row.cumulative));
    }
    EXPECT_EQ(port.Commands(), commands);
    // Each read purges the port for itself, so twelve pairs give 24 purges rather than one for the
    // whole query.
    EXPECT_EQ(log.Count("Purge"), 24u);
}

// Both MICR numberings fill the same pair: the second one's answers stay.
TEST_F(CounterRecord, BothMicrNumberingsLeaveTheSecondOnesValues) {
    const uint32_t flags = MCF_READ_MICR | MCF_READ_MICR_ORVIK;
    // The first pair of answers is 60 and 61, and the second, 62 and 63, overwrites it in the same
    // fields.
    Expect(flags, 60);
    const MaintenanceCounterRecord record = RunAndCheck(flags);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 67 32 00 3C 00"), Hex("1D 67 32 00 BC 00"),
                                             Hex("1D 67 32 00 3F 00"), Hex("1D 67 32 00 BF 00")));
    EXPECT_EQ(record.nReadMicr, 62u);
    EXPECT_EQ(record.nReadMicrCumulative, 63u);
}

// MICR and ASF share a counter number: the same two commands go out twice, into different fields.
TEST_F(CounterRecord, MicrAndAsfSendTheSameCommandsIntoTheirOwnFields) {
    const uint32_t flags = MCF_READ_MICR | MCF_ASF;
    // The MICR row comes before the ASF row, so it takes 10 and 11 and leaves 12 and 13. Reusing
    // the first answers for the second pair would fail here.
    Expect(flags, 10);
    const MaintenanceCounterRecord record = RunAndCheck(flags);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 67 32 00 3C 00"), Hex("1D 67 32 00 BC 00"),
                                             Hex("1D 67 32 00 3C 00"), Hex("1D 67 32 00 BC 00")));
    EXPECT_EQ(record.nReadMicr, 10u);
    EXPECT_EQ(record.nReadMicrCumulative, 11u);
    EXPECT_EQ(record.nASF, 12u);
    EXPECT_EQ(record.nASFCumulative, 13u);
}

// The first failing read ends the query: its row and later rows report nothing, and the fields
// of the failed read and of every later read keep what the caller left there.
TEST_F(CounterRecord, SilentPrinterAtACumulativeReadEndsTheQuery) {
    const uint32_t flags = MCF_MACHINE_LINE_FEED | MCF_LINE_FEED | MCF_AUTO_CUT;
    // Three replies cover the first row and the current read of the second. The fourth read, the
    // cumulative line feed, meets silence.
    port.Reply(CounterReply(1)).Reply(CounterReply(2)).Reply(CounterReply(3));
    port.EmptyReads(PORT_ERR_NO_DATA, 51);
    MaintenanceCounterRecord record = SentinelRecord(flags);
    EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_ERR_NO_RESPONSE);

    MaintenanceCounterRecord expected = SentinelRecord(flags);
    expected.nMachineLineFeed = 1;
    expected.nMachineLineFeedCumulative = 2;
    // Already stored values are not rolled back: the current line feed stays even though its
    // partner failed.
    expected.nLineFeed = 3;
    EXPECT_EQ(FieldsOf(record), FieldsOf(expected));
    EXPECT_THAT(log.Only("Progress"), ElementsAre("Progress 0", "Progress 8"));
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 67 32 00 16 00"), Hex("1D 67 32 00 96 00"),
                                             Hex("1D 67 32 00 14 00"), Hex("1D 67 32 00 94 00")));
    // Three reads were answered, and the silent one was tried 51 times before the query gave up.
    EXPECT_EQ(port.reads, 3u + 51u);
    // Nothing follows the last attempt: no progress report and no command for the auto cut row.
    EXPECT_EQ(log.Lines().back(), "Read");
}

TEST_F(CounterRecord, MalformedAnswerAtACurrentReadSkipsItsCumulativeRead) {
    const uint32_t flags = MCF_CHECK_SCAN | MCF_CARD_SCAN;
    port.Reply(Hex("5F 00"));
    MaintenanceCounterRecord record = SentinelRecord(flags);
    EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_ERR_RESPONSE);
    EXPECT_EQ(FieldsOf(record), FieldsOf(SentinelRecord(flags)));
    // The first ten reports run from 0 to 72, those of the rows before check scan. Then comes a
    // single read, and neither 80 nor the cumulative command follows.
    EXPECT_THAT(log.Lines(),
                ElementsAreArray(Concat(
                    {std::vector<std::string>(kAllProgress.begin(), kAllProgress.begin() + 10),
                     ReadTraffic("1D 67 32 00 3D 00")})));
}

TEST_F(CounterRecord, NeedsNoAllocation) {
    // One standing answer serves all four reads, so nothing has to be queued once the allocation
    // failure is armed.
    port.WhenReadsRunOut(PORT_OK, CounterReply(9));
    const uint32_t flags = MCF_LINE_FEED | MCF_CARD_SCAN;
    MaintenanceCounterRecord record = SentinelRecord(flags);
    alloc_failure::Scope failing(1);
    EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_SUCCESS);
    EXPECT_FALSE(alloc_failure::Reached());
    EXPECT_EQ(record.nLineFeed, 9u);
    EXPECT_EQ(record.nCardScanCumulative, 9u);
}

// The callback is looked up afresh for every report: one that unregisters itself on hearing 8
// hears nothing after it.
struct SelfRemovingCallback {
    // Passed to the callback as a plain pointer and not owned by it, so the object must outlive
    // the query.
    PrnInfoHandle handle;
    EventLog* log;
};

void PRNINFO_CALL RemoveItselfAtEight(int32_t percent, void* value) {
    SelfRemovingCallback* self = static_cast<SelfRemovingCallback*>(value);
    self->log->Add("Progress " + std::to_string(percent));
    // The report is logged before the callback removes itself, so 8 still appears in the log.
    if (percent == 8) UnregisterCallback(self->handle);
}

TEST_F(CounterRecord, EveryReportLooksTheCallbackUpAgain) {
    SelfRemovingCallback self{handle, &log};
    // Takes the place of the callback that records progress for the other tests, which is why each
    // percentage is logged once and not twice.
    ASSERT_EQ(RegisterCallback(handle, RemoveItselfAtEight, &self), RC_SUCCESS);
    // Used here for the queued replies and the expected record. Its expected log does not apply,
    // because it lists reports up to 100.
    Expect(MCF_LINE_FEED);
    MaintenanceCounterRecord record = SentinelRecord(MCF_LINE_FEED);
    EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_SUCCESS);
    // Line feed is the second row, so its reads come after the report of 8. They still run in
    // full: losing the callback silences the reports but does not stop the query.
    EXPECT_THAT(log.Lines(), ElementsAreArray(Concat({{"Progress 0", "Progress 8"},
                                                      ReadTraffic("1D 67 32 00 14 00"),
                                                      ReadTraffic("1D 67 32 00 94 00")})));
    EXPECT_EQ(FieldsOf(record), FieldsOf(expectedRecord));
}

// A handle over no port: every counter export refuses before any progress.
TEST(CounterNullPort, EveryCounterExportRefuses) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    // A null port does not prevent the handle from being created. The refusal comes later, from
    // each export.
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    for (const NamedRead& read : kNamedReads) {
        uint32_t value = kSentinel;
        EXPECT_EQ(read.call(handle, &value), RC_ERR_PARAMETER) << read.name;
        EXPECT_EQ(value, kSentinel) << read.name;
    }
    for (const NamedReset& reset : kNamedResets) {
        EXPECT_EQ(reset.call(handle), RC_ERR_PARAMETER) << reset.name;
    }
    // With all bits set, a query that got past the port check would have every row to read, so the
    // refusal cannot be mistaken for an empty request.
    MaintenanceCounterRecord record = SentinelRecord(0xFFFFFFFFu);
    EXPECT_EQ(GetMaintenanceCounterValue(handle, &record), RC_ERR_PARAMETER);
    EXPECT_EQ(FieldsOf(record), FieldsOf(SentinelRecord(0xFFFFFFFFu)));
    // Not even the report of 0 that otherwise starts a record query may appear.
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

}  // namespace
