// Each fault of the simulator seen where a host sees it: the real library's result codes, values
// and the simulated time its calls take (the library's pauses run on the same clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "sim_printer.h"

namespace {

using simtest::SimPrinter;

int32_t FirmwareVersion(SimPrinter& printer) {
    char text[64] = {};
    return GetFirmVer(printer.handle, text, sizeof text);
}

int32_t DeviceId(SimPrinter& printer) {
    int32_t id = 0;
    return GetDeviceID(printer.handle, &id);
}

int32_t LineFeeds(SimPrinter& printer) {
    uint32_t value = 0;
    return GetLineFeedCounter(printer.handle, &value);
}

struct FaultCase {
    const char* what;
    const char* target;
    std::function<int32_t(SimPrinter&)> call;
    int32_t result;
    long long millis;  // simulated time of the call
    uint32_t pauses;   // the library's own pauses in it
};

const FaultCase kCases[] = {
    {"an answer within the first-byte wait costs just that", "receipt80?answer=50", FirmwareVersion,
     RC_SUCCESS, 50, 0},
    {"a later answer is found by the library's polls", "receipt80?answer=250", FirmwareVersion,
     RC_SUCCESS, 300, 2},
    {"pieces within the quiet gap come as one reply", "receipt80?answer=0&split=4&split_gap=1",
     FirmwareVersion, RC_SUCCESS, 3, 0},
    {"pieces further apart than the gap cut the reply short",
     "receipt80?answer=0&split=4&split_gap=50", FirmwareVersion, RC_ERR_RESPONSE, 2, 0},
    {"a wider gap joins them again", "receipt80?answer=0&split=4&split_gap=50&gap=60",
     FirmwareVersion, RC_SUCCESS, 150, 0},
    {"a silenced command is no answer at all", "receipt80?silent=info:41", FirmwareVersion,
     RC_ERR_NO_RESPONSE, 100 + 50 * 100, 50},
    {"other commands still answer", "receipt80?answer=0&silent=info:41", DeviceId, RC_SUCCESS, 2,
     0},
    {"a silenced counter", "receipt80?silent=counter:20", LineFeeds, RC_ERR_NO_RESPONSE,
     100 + 50 * 100, 50},
    {"silent=all, with the device ID's own attempt limit", "receipt80?silent=all", DeviceId,
     RC_ERR_NO_RESPONSE, 100 + 15 * 100, 15},
    {"garbage before the block: the text parser passes over it", "receipt80?answer=0&garbage=5",
     FirmwareVersion, RC_SUCCESS, 0, 0},
    {"9600 baud: 14 bytes of 1.04 ms each", "receipt80?answer=0&baud=9600", FirmwareVersion,
     RC_SUCCESS, 14, 0},
    {"1200 baud: the gap follows the wire speed", "receipt80?answer=0&baud=1200", FirmwareVersion,
     RC_SUCCESS, 116, 0},
};

TEST(FaultsThroughTheLibrary, ResultCodesAndTimes) {
    for (const FaultCase& c : kCases) {
        SimPrinter printer(c.target);
        int32_t result = 0;
        const long long millis = printer.Millis([&] { result = c.call(printer); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(millis, c.millis) << c.what;
        EXPECT_EQ(simtest::PausesTaken(), c.pauses) << c.what;
    }
}

TEST(FaultsThroughTheLibrary, GarbageBeforeARawByteAnswerIsTakenForTheAnswer) {
    SimPrinter printer("receipt80?garbage=1");
    int32_t id = 0;
    ASSERT_EQ(GetDeviceID(printer.handle, &id), RC_SUCCESS);
    EXPECT_GE(id, 0x80);  // a junk byte, not the device's 32
}

TEST(FaultsThroughTheLibrary, JitterSpreadsTheAnswerTimeWithinItsBound) {
    SimPrinter printer("receipt80?answer=10&jitter=40&seed=7");
    std::set<long long> seen;
    for (int i = 0; i < 30; ++i) {
        const long long millis = printer.Millis([&] { FirmwareVersion(printer); });
        EXPECT_GE(millis, 10);
        EXPECT_LE(millis, 50 + 1);
        seen.insert(millis);
    }
    EXPECT_GE(seen.size(), 5u);
}

TEST(FaultsThroughTheLibrary, ABusyDeviceRefusesWritesUntilItIsFree) {
    // Busy for 1.2 s after each command: the next send is retried every 500 ms and gets through.
    SimPrinter printer("receipt80?answer=0&busy=1200");
    ASSERT_EQ(FirmwareVersion(printer), RC_SUCCESS);
    EXPECT_EQ(printer.Millis([&] { EXPECT_EQ(FirmwareVersion(printer), RC_SUCCESS); }), 1500);
    EXPECT_EQ(simtest::PausesTaken(), 3u);

    // Busy longer than the library's five retries: the send fails.
    SimPrinter longer("receipt80?answer=0&busy=3000");
    ASSERT_EQ(FirmwareVersion(longer), RC_SUCCESS);
    EXPECT_EQ(FirmwareVersion(longer), RC_ERR_PORT_IO);
}

TEST(FaultsThroughTheLibrary, TheLinkDropsAfterItsCommands) {
    SimPrinter printer("receipt80?drop=2");
    EXPECT_EQ(FirmwareVersion(printer), RC_SUCCESS);
    EXPECT_EQ(ResetLineFeedCounter(printer.handle), RC_SUCCESS);
    EXPECT_EQ(LineFeeds(printer), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(FirmwareVersion(printer), RC_ERR_PORT_OFFLINE);
}

TEST(FaultsThroughTheLibrary, WearGrowsTheCountersAsSimulatedTimePasses) {
    SimPrinter printer("receipt80?wear=10");
    uint32_t before = 0, after = 0;
    ASSERT_EQ(GetLineFeedCounter(printer.handle, &before), RC_SUCCESS);
    printer.clock->Advance(std::chrono::seconds(60));
    ASSERT_EQ(GetLineFeedCounter(printer.handle, &after), RC_SUCCESS);
    EXPECT_EQ(after - before, 600u);
    MaintenanceCounterRecord record{};
    record.nRequestFlags = MCF_LINE_FEED | MCF_AUTO_CUT;
    ASSERT_EQ(GetMaintenanceCounterValue(printer.handle, &record), RC_SUCCESS);
    EXPECT_EQ(record.nLineFeedCumulative - record.nLineFeed, 982311u - 15320u);
    EXPECT_EQ(record.nAutoCut, 383u + 600 / prninfo::sim::kLinesPerCut);
}

}  // namespace
