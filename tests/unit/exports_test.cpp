// SPDX-License-Identifier: Apache-2.0
// The exports' own argument tests, handles and the progress-callback registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "alloc_failure.h"
#include "port_fixture.h"

using ::testing::ElementsAre;

namespace {

// Tests the exports through two tables of named calls that take only a handle, so one loop can run
// the same calls against different handles. The first table holds calls with acceptable arguments,
// which must still be refused for a null handle and for a handle made without a port. The second
// holds calls with one bad argument each, refused even on a working handle. Later tests cover
// creating and releasing handles, and which callback receives progress after registering,
// replacing or unregistering. Refusal is checked twice over: by the returned code and by an event
// log that stays empty.
struct ExportCall {
    const char* name;
    std::function<int32_t(PrnInfoHandle)> call;
};

// Shared destinations for the table calls. No test reads them back, only result codes are
// compared, so one variable can serve several exports and even both outputs of GetDipSwitchValue.
// As a callback value, &g_value is merely a non-null pointer for registrations that must be
// refused; those that must succeed pass an EventLog.
uint32_t g_value;
uint16_t g_word;
int32_t g_number;
// The tables pass the literal 64 as the size of this array and of g_bytes, so shrinking either
// means changing those calls too.
char g_text[64];
uint8_t g_bytes[64];
uint32_t g_length;
PrinterInformationRecord g_info;
MaintenanceCounterRecord g_counters;

// Every export that takes a handle, called with arguments it accepts.
const std::vector<ExportCall>& WellFormedCalls() {
    // RegisterCallback and UnregisterCallback are left out because they succeed on a handle
    // without a port, where every entry here must be refused.
    static const std::vector<ExportCall> calls = {
        {"GetPrinterInformation",
         [](PrnInfoHandle h) { return GetPrinterInformation(h, &g_info, 0); }},
        {"ResetLineFeedCounter", [](PrnInfoHandle h) { return ResetLineFeedCounter(h); }},
        {"ResetAutoCutCounter", [](PrnInfoHandle h) { return ResetAutoCutCounter(h); }},
        {"ResetHeadEnergizationCounter",
         [](PrnInfoHandle h) { return ResetHeadEnergizationCounter(h); }},
        {"ResetProductActiveTimeCounter",
         [](PrnInfoHandle h) { return ResetProductActiveTimeCounter(h); }},
        {"GetLineFeedCounter", [](PrnInfoHandle h) { return GetLineFeedCounter(h, &g_value); }},
        {"GetAutoCutCounter", [](PrnInfoHandle h) { return GetAutoCutCounter(h, &g_value); }},
        {"GetHeadEnergizationCounter",
         [](PrnInfoHandle h) { return GetHeadEnergizationCounter(h, &g_value); }},
        {"GetProductActiveTimeCounter",
         [](PrnInfoHandle h) { return GetProductActiveTimeCounter(h, &g_value); }},
        {"GetMaintenanceCounterValue",
         [](PrnInfoHandle h) { return GetMaintenanceCounterValue(h, &g_counters); }},
        {"GetPrinterName", [](PrnInfoHandle h) { return GetPrinterName(h, g_text, 64); }},
        {"ResetMachineLineFeedCounter",
         [](PrnInfoHandle h) { return ResetMachineLineFeedCounter(h); }},
        {"GetMachineLineFeedCounter",
         [](PrnInfoHandle h) { return GetMachineLineFeedCounter(h, &g_value); }},
        {"GetDipSwitchValue",
         [](PrnInfoHandle h) { return GetDipSwitchValue(h, &g_word, &g_word, 0); }},
        {"ResetFrontSlipCharCounter", [](PrnInfoHandle h) { return ResetFrontSlipCharCounter(h); }},
        {"ResetBackSlipCharCounter", [](PrnInfoHandle h) { return ResetBackSlipCharCounter(h); }},
        {"ResetReadMicrCounter", [](PrnInfoHandle h) { return ResetReadMicrCounter(h); }},
        {"GetDeviceID", [](PrnInfoHandle h) { return GetDeviceID(h, &g_number); }},
        {"ResetReadMicrCounterOrvik", [](PrnInfoHandle h) { return ResetReadMicrCounterOrvik(h); }},
        {"ResetASFCounter", [](PrnInfoHandle h) { return ResetASFCounter(h); }},
        {"ResetCheckScanCounter", [](PrnInfoHandle h) { return ResetCheckScanCounter(h); }},
        {"ResetCardScanCounter", [](PrnInfoHandle h) { return ResetCardScanCounter(h); }},
        {"GetFirmVer", [](PrnInfoHandle h) { return GetFirmVer(h, g_text, 64); }},
        {"GetPrinterInfo",
         [](PrnInfoHandle h) { return GetPrinterInfo(h, 0x44, g_bytes, 64, &g_length); }},
        {"GetMaintenanceCounter",
         [](PrnInfoHandle h) { return GetMaintenanceCounter(h, 20, 0, &g_value); }},
        {"ResetMaintenanceCounter", [](PrnInfoHandle h) { return ResetMaintenanceCounter(h, 20); }},
    };
    return calls;
}

// Calls each export refuses on a valid handle, besides a null handle.
const std::vector<ExportCall>& RefusedCalls() {
    // The part after the slash tells apart entries for the same export. Negative sizes are listed
    // beside 0 because a size treated as unsigned would pass a plain zero test: -1 would become
    // 4294967295.
    static const std::vector<ExportCall> calls = {
        {"RegisterCallback/no callback",
         [](PrnInfoHandle h) { return RegisterCallback(h, nullptr, &g_value); }},
        {"RegisterCallback/no value",
         [](PrnInfoHandle h) { return RegisterCallback(h, RecordProgress, nullptr); }},
        {"GetPrinterInformation/no record",
         [](PrnInfoHandle h) { return GetPrinterInformation(h, nullptr, 0); }},
        {"GetLineFeedCounter", [](PrnInfoHandle h) { return GetLineFeedCounter(h, nullptr); }},
        {"GetAutoCutCounter", [](PrnInfoHandle h) { return GetAutoCutCounter(h, nullptr); }},
        {"GetHeadEnergizationCounter",
         [](PrnInfoHandle h) { return GetHeadEnergizationCounter(h, nullptr); }},
        {"GetProductActiveTimeCounter",
         [](PrnInfoHandle h) { return GetProductActiveTimeCounter(h, nullptr); }},
        {"GetMachineLineFeedCounter",
         [](PrnInfoHandle h) { return GetMachineLineFeedCounter(h, nullptr); }},
        {"GetMaintenanceCounterValue",
         [](PrnInfoHandle h) { return GetMaintenanceCounterValue(h, nullptr); }},
        {"GetPrinterName/no buffer",
         [](PrnInfoHandle h) { return GetPrinterName(h, nullptr, 64); }},
        {"GetPrinterName/size 0", [](PrnInfoHandle h) { return GetPrinterName(h, g_text, 0); }},
        {"GetPrinterName/size -1", [](PrnInfoHandle h) { return GetPrinterName(h, g_text, -1); }},
        {"GetPrinterName/size min",
         [](PrnInfoHandle h) { return GetPrinterName(h, g_text, INT32_MIN); }},
        {"GetDipSwitchValue/no first",
         [](PrnInfoHandle h) { return GetDipSwitchValue(h, nullptr, &g_word, 0); }},
        {"GetDipSwitchValue/no second",
         [](PrnInfoHandle h) { return GetDipSwitchValue(h, &g_word, nullptr, 1); }},
        {"GetDeviceID/no destination", [](PrnInfoHandle h) { return GetDeviceID(h, nullptr); }},
        {"GetFirmVer/no buffer", [](PrnInfoHandle h) { return GetFirmVer(h, nullptr, 64); }},
        {"GetFirmVer/size 0", [](PrnInfoHandle h) { return GetFirmVer(h, g_text, 0); }},
        {"GetFirmVer/size -5", [](PrnInfoHandle h) { return GetFirmVer(h, g_text, -5); }},
        {"GetMaintenanceCounter/no value",
         [](PrnInfoHandle h) { return GetMaintenanceCounter(h, 20, 1, nullptr); }},
    };
    return calls;
}

class ExportArguments : public PortFixture {};

TEST_F(ExportArguments, NullHandleIsRefusedByEveryExport) {
    // A copy, since the table is one static object shared with NullPortHandle; entries added to
    // the original would make that test fail.
    std::vector<ExportCall> calls = WellFormedCalls();
    calls.push_back({"RegisterCallback", [](PrnInfoHandle h) {
                         return RegisterCallback(h, RecordProgress, &g_value);
                     }});
    calls.push_back({"UnregisterCallback", [](PrnInfoHandle h) { return UnregisterCallback(h); }});
    for (const ExportCall& export_ : calls) {
        EXPECT_EQ(export_.call(nullptr), RC_ERR_PARAMETER) << export_.name;
    }
    // The fixture's own port and callback write to this log, so a call that fell through to them
    // would show up here.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ExportArguments, BadArgumentsAreRefusedWithoutTrafficOrProgress) {
    for (const ExportCall& export_ : RefusedCalls()) {
        EXPECT_EQ(export_.call(handle), RC_ERR_PARAMETER) << export_.name;
    }
    // The streamed front() is evaluated only when the expectation fails, that is when the log has
    // at least one line, so it is not called on an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// Refusals leave the earlier registration in force: progress still reaches the first callback.
TEST_F(ExportArguments, RefusedRegistrationKeepsTheEarlierOne) {
    EXPECT_EQ(RegisterCallback(handle, RecordProgress, nullptr), RC_ERR_PARAMETER);
    EXPECT_EQ(RegisterCallback(handle, nullptr, &g_value), RC_ERR_PARAMETER);
    // The reply must be queued before the query that reads it: four data bytes between the opening
    // 5F and the closing 0.
    port.Reply({0x5F, 1, 2, 3, 4, 0});
    uint16_t first = 0, second = 0;
    EXPECT_EQ(GetDipSwitchValue(handle, &first, &second, 0), RC_SUCCESS);
    // Only() filters out the port traffic that shares this log. Seeing both lines here shows that
    // neither refused call cleared or half replaced the callback and its value.
    EXPECT_THAT(log.Only("Progress"), ElementsAre("Progress 0", "Progress 100"));
}

TEST(NullPortHandle, EveryQueryIsRefusedWithoutProgress) {
    EventLog log;
    // A null port is accepted at this point and yields a real handle; the refusal comes later,
    // from each query.
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    for (const ExportCall& export_ : WellFormedCalls()) {
        EXPECT_EQ(export_.call(handle), RC_ERR_PARAMETER) << export_.name;
    }
    // Not even "Progress 0" may appear, so the port has to be checked before progress starts.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(UnregisterCallback(handle), RC_SUCCESS);
    Finalize(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST(Handles, FinalizeClearsTheVariableAndIgnoresNull) {
    Finalize(nullptr);
    PrnInfoHandle none = nullptr;
    Finalize(&none);
    EXPECT_EQ(none, nullptr);

    // Counted before Initialize, so the final comparison covers everything the handle allocated.
    const int64_t live = alloc_failure::Live();
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    Finalize(&handle);
    EXPECT_EQ(handle, nullptr);
    // The variable is null by now, which makes the second call a no-op instead of a double
    // release.
    Finalize(&handle);
    EXPECT_EQ(alloc_failure::Live(), live);
}

TEST(Handles, InitializeReturnsNullWhenTheEngineCannotBeAllocated) {
    // Makes the first allocation fail. Reached() then confirms that the failure was really hit, so
    // the null result is not put down to it wrongly.
    alloc_failure::Scope failing(1);
    EXPECT_EQ(Initialize(nullptr), nullptr);
    EXPECT_TRUE(alloc_failure::Reached());
}

class Callbacks : public PortFixture {
protected:
    // Queues one reply per query and returns only the code; the switch values are dropped because
    // these tests look at progress alone.
    int32_t ReadDipSwitches() {
        port.Reply({0x5F, 1, 2, 3, 4, 0});
        uint16_t first = 0, second = 0;
        return GetDipSwitchValue(handle, &first, &second, 0);
    }
};

TEST_F(Callbacks, UnregisteredHandleReportsNothing) {
    EXPECT_EQ(UnregisterCallback(handle), RC_SUCCESS);
    // Unregistering with nothing registered still succeeds.
    EXPECT_EQ(UnregisterCallback(handle), RC_SUCCESS);
    EXPECT_EQ(ReadDipSwitches(), RC_SUCCESS);
    EXPECT_TRUE(log.Only("Progress").empty());
}

TEST_F(Callbacks, NewRegistrationReplacesTheOldOneWithItsValue) {
    EventLog other;
    EXPECT_EQ(RegisterCallback(handle, RecordProgress, &other), RC_SUCCESS);
    EXPECT_EQ(ReadDipSwitches(), RC_SUCCESS);
    // Filtered because the port traffic of the query still goes to the fixture's log; the other
    // log receives nothing but progress and is compared whole.
    EXPECT_TRUE(log.Only("Progress").empty());
    EXPECT_THAT(other.Lines(), ElementsAre("Progress 0", "Progress 100"));
}

}  // namespace
