// SPDX-License-Identifier: Apache-2.0
// Each fault of the simulator seen where a host sees it: the real library's result codes, values
// and the simulated time its calls take (the library's pauses run on the same clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "sim_printer.h"

namespace {

using simtest::SimPrinter;

// Runs the library's own calls against a simulated printer whose target string switches faults on,
// and compares what the caller gets. The first helpers return just a result code and serve the
// table that also checks simulated time and pauses; the later ones return an Outcome, code and
// value together, for the table of malformed replies. Each table row opens its own printer, so a
// fault or a dropped link can't reach the next row. The tests at the end need several calls in a
// row on one printer.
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

// The second command after the one that set the device's fault off (busy, dropped).
int32_t FirmwareVersionAgain(SimPrinter& printer) {
    // The result is ignored: this call is there to put the device into its busy or dropped state.
    // When the helper is timed, the time and pauses of both calls count.
    FirmwareVersion(printer);
    return FirmwareVersion(printer);
}

struct FaultCase {
    const char* what;
    const char* target;
    std::function<int32_t(SimPrinter&)> call;
    int32_t result;
    long long millis;  // simulated time of the call
    uint32_t pauses;   // the library's own pauses in it
};

// How the times come about: the first read waits up to 100 ms and each later poll follows a 100 ms
// pause, so an answer due at 250 ms is missed at 100 and 200 and found at 300, after two pauses.
// The firmware reply is 14 bytes, so split=4 makes four pieces with three gaps, 3 ms or 150 ms in
// all. At 9600 baud its 14.6 ms are reported as 14, whole milliseconds only.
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
    {"busy writes: retried like the retry status, and through once the device is free",
     "receipt80?answer=0&busy=1200&busy_write=busy", FirmwareVersionAgain, RC_SUCCESS, 1500, 3},
    {"busy writes for longer than the retries: -71", "receipt80?answer=0&busy=3000&busy_write=busy",
     FirmwareVersionAgain, RC_ERR_PORT_BUSY, 2500, 5},
    {"writes that take nothing count as retries", "receipt80?answer=0&busy=3000&busy_write=nothing",
     FirmwareVersionAgain, RC_ERR_PORT_IO, 2500, 5},
    {"a link that is not ready: -60 at once", "receipt80?answer=0&drop=1&drop_status=not_ready",
     FirmwareVersionAgain, RC_ERR_PORT_OFFLINE, 0, 0},
    {"pending reads: the pieces of a reply are polled for and joined",
     "receipt80?answer=0&split=4&split_gap=50&pending=1", FirmwareVersion, RC_SUCCESS, 204, 2},
    {"pending reads do not make silence last longer", "receipt80?pending=1&silent=info:41",
     FirmwareVersion, RC_ERR_NO_RESPONSE, 100 + 50 * 100, 50},
    {"writes of one byte: the library offers the rest at once",
     "receipt80?answer=0&partial_write=1", LineFeeds, RC_SUCCESS, 0, 0},
    {"silent=counter:20 silences its cumulative read, 148, too", "receipt80?silent=counter:20",
     [](SimPrinter& p) {
         // Counter 20 with the cumulative argument 1, which goes out as number 148. This call
         // polls up to 300 times, so silence costs 30100 ms here against 5100 ms for the plain
         // line feed call.
         uint32_t value = 0;
         return GetMaintenanceCounter(p.handle, 20, 1, &value);
     },
     RC_ERR_NO_RESPONSE, 100 + 300 * 100, 300},
};

TEST(FaultsThroughTheLibrary, ResultCodesAndTimes) {
    for (const FaultCase& c : kCases) {
        SimPrinter printer(c.target);
        int32_t result = 0;
        // The call's code leaves the lambda through the captured variable, because Millis itself
        // returns the simulated time.
        const long long millis = printer.Millis([&] { result = c.call(printer); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(millis, c.millis) << c.what;
        // The pause count is not tied to a printer object, so it is read before the next row makes
        // its own calls.
        EXPECT_EQ(simtest::PausesTaken(), c.pauses) << c.what;
    }
}

// What a call read, as text to compare ("" when it failed), and its code.
struct Outcome {
    int32_t code;
    // Left empty on failure, so that a table row can tell a failed call from one that succeeded
    // with a wrong value such as "0".
    std::string value;
};

Outcome Firmware(SimPrinter& printer) {
    char text[64] = {};
    const int32_t code = GetFirmVer(printer.handle, text, sizeof text);
    // The buffer is looked at only after success; whatever a failed call left in it does not enter
    // the comparison.
    return {code, code == RC_SUCCESS ? text : ""};
}

Outcome Texts(SimPrinter& printer) {
    // Maker then serial in one request: no purge between the two exchanges.
    PrinterInformationRecord r{};
    // With two replies in one request, bytes left over from the maker's reply, as twice and stray
    // produce them, could be mistaken for the start of the serial number.
    r.nRequestFlags = PIF_MAKER_NAME | PIF_SERIAL_NUMBER;
    const int32_t code = GetPrinterInformation(printer.handle, &r, 0);
    return {code, code == RC_SUCCESS ? std::string(r.pszMakerName) + "/" + r.pszSerialNumber : ""};
}

// The flag is a template argument so that each instance is an ordinary function taking only the
// printer, which fits the table's function pointer. It must be a single flag: a combination
// matches no case below.
template <uint32_t kBits>
Outcome Information(SimPrinter& printer) {
    PrinterInformationRecord r{};
    r.nRequestFlags = kBits;
    const int32_t code = GetPrinterInformation(printer.handle, &r, 0);
    if (code != RC_SUCCESS) return {code, ""};
    switch (kBits) {
        case PIF_STATUS_FLAGS_8:
            // Flags are joined without a separator, so 1 0 0 reads "100". The flag pair below is
            // written the same way, as "10".
            return {code, std::to_string(r.nStatusFlag1) + std::to_string(r.nStatusFlag2) +
                              std::to_string(r.nStatusFlag3)};
        case PIF_NUMERIC_INFO:
            return {code, std::to_string(r.nNumericInfo)};
        case PIF_FLAG_PAIR:
            return {code, std::to_string(r.nPairFlag1) + std::to_string(r.nPairFlag2)};
        case PIF_SINGLE_FLAG:
            return {code, std::to_string(r.nSingleFlag)};
        case PIF_STATUS_FLAG_4:
            return {code, std::to_string(r.nStatusFlag4)};
        default:
            // A flag without a case of its own gives a value that no row expects, so such a row
            // fails rather than passing unnoticed.
            return {code, "?"};
    }
}

Outcome DipSwitches(SimPrinter& printer) {
    uint16_t first = 0, second = 0;
    const int32_t code = GetDipSwitchValue(printer.handle, &first, &second, 0);
    // The two values are separated by a space, "4353 8738" for an undisturbed receipt80, so that
    // digits can't move from one to the other unseen.
    return {code, code == RC_SUCCESS ? std::to_string(first) + " " + std::to_string(second) : ""};
}

Outcome Identifier(SimPrinter& printer) {
    int32_t id = 0;
    const int32_t code = GetDeviceID(printer.handle, &id);
    return {code, code == RC_SUCCESS ? std::to_string(id) : ""};
}

Outcome LineFeedCounter(SimPrinter& printer) {
    uint32_t value = 0;
    const int32_t code = GetLineFeedCounter(printer.handle, &value);
    return {code, code == RC_SUCCESS ? std::to_string(value) : ""};
}

Outcome LineFeedPair(SimPrinter& printer) {
    MaintenanceCounterRecord r{};
    // One flag brings back both the current and the cumulative value, so this request needs two
    // good replies where LineFeedCounter needs one.
    r.nRequestFlags = MCF_LINE_FEED;
    const int32_t code = GetMaintenanceCounterValue(printer.handle, &r);
    return {code, code == RC_SUCCESS
                      ? std::to_string(r.nLineFeed) + " " + std::to_string(r.nLineFeedCumulative)
                      : ""};
}

// Reads through the general counter call, 0 for the current value and 1 for the cumulative one. It
// is more lenient with digits than the dedicated calls: a reply with none gives 0, and one with a
// letter gives the digits before it, 9 out of 982311.
template <uint32_t kCumulative>
Outcome DirectLineFeeds(SimPrinter& printer) {
    uint32_t value = 0;
    const int32_t code = GetMaintenanceCounter(printer.handle, 20, kCumulative, &value);
    return {code, code == RC_SUCCESS ? std::to_string(value) : ""};
}

struct WrongReplyCase {
    const char* faults;  // of receipt80, answering at once
    // A plain function pointer is enough, since the helpers and the template instances capture
    // nothing.
    Outcome (*call)(SimPrinter&);
    int32_t code;
    const char* value;  // what the call read; "" when it failed
};

// receipt80 has firmware "R80 Ver 2.04", DIP switches 4353 8738, flags 1 0 0 (and 1 for the
// fourth), the number 42, device ID 32 and 15320 982311 line feeds.
const WrongReplyCase kWrongReplies[] = {
    {"no_end=all", Firmware, RC_ERR_RESPONSE, ""},
    {"no_end=all", DipSwitches, RC_ERR_RESPONSE, ""},
    {"no_end=all", Information<PIF_STATUS_FLAGS_8>, RC_ERR_RESPONSE, ""},
    {"no_end=all", Information<PIF_STATUS_FLAG_4>, RC_SUCCESS, "1"},  // its parse needs no 00
    {"no_end=all", Information<PIF_FLAG_PAIR>, RC_ERR_RESPONSE, ""},
    {"no_end=all", Information<PIF_SINGLE_FLAG>, RC_ERR_RESPONSE, ""},
    {"no_end=all", Information<PIF_NUMERIC_INFO>, RC_SUCCESS, "0"},  // the step never fails
    {"no_end=all", Identifier, RC_SUCCESS, "32"},                    // one byte, no 00 to leave off
    {"no_end=all", LineFeedCounter, RC_ERR_RESPONSE, ""},
    {"no_end=all", DirectLineFeeds<0>, RC_ERR_RESPONSE, ""},
    {"no_digits=counter:20", LineFeedCounter, RC_ERR_RESPONSE, ""},
    {"no_digits=counter:20", DirectLineFeeds<0>, RC_SUCCESS, "0"},  // no digit reads as 0
    {"letters=counter:20", LineFeedPair, RC_ERR_RESPONSE, ""},
    {"letters=counter:20", DirectLineFeeds<1>, RC_SUCCESS, "9"},  // digits up to the letter
    {"short_dip=all", DipSwitches, RC_ERR_RESPONSE, ""},
    {"short_dip=all", Information<PIF_FLAG_PAIR>, RC_SUCCESS, "10"},
    {"dip_zero=all", DipSwitches, RC_ERR_RESPONSE, ""},
    {"dip_zero=all", Information<PIF_FLAG_PAIR>, RC_SUCCESS, "10"},
    {"short_number=all", Information<PIF_NUMERIC_INFO>, RC_SUCCESS, "0"},
    {"no_header=all", Firmware, RC_ERR_RESPONSE, ""},
    {"no_header=all", LineFeedCounter, RC_SUCCESS, "15320"},
    {"twice=all", Texts, RC_SUCCESS, "Simulated Devices/R80A0012345"},
    {"twice=all", Identifier, RC_SUCCESS, "32"},
    {"twice=all", LineFeedPair, RC_SUCCESS, "15320 982311"},
    {"stray=3", Texts, RC_SUCCESS, "Simulated Devices/R80A0012345"},
    {"stray=3", Identifier, RC_SUCCESS, "32"},
    {"stray=1&baud=9600", Texts, RC_SUCCESS, "Simulated Devices/R80A0012345"},
    // The device sends on its own while the library waits for a reply that never comes.
    {"stray=3&stray_after=20&silent=info:44", Texts, RC_ERR_RESPONSE, ""},
    {"silent=counter:20", DirectLineFeeds<0>, RC_ERR_NO_RESPONSE, ""},
    {"silent=counter:20", DirectLineFeeds<1>, RC_ERR_NO_RESPONSE, ""},
};

TEST(FaultsThroughTheLibrary, WrongRepliesGiveTheLibrarysCodes) {
    for (const WrongReplyCase& c : kWrongReplies) {
        // The row's faults are appended after answer=0, so a row may hold several options joined
        // by '&', such as "stray=1&baud=9600".
        SimPrinter printer(std::string("receipt80?answer=0&") + c.faults);
        const Outcome outcome = c.call(printer);
        // Code and value are checked separately because several malformed replies still return
        // RC_SUCCESS, and only the value shows what the library made of them.
        EXPECT_EQ(outcome.code, c.code) << c.faults;
        EXPECT_EQ(outcome.value, c.value) << c.faults;
    }
}

TEST(FaultsThroughTheLibrary, GarbageBeforeARawByteAnswerIsTakenForTheAnswer) {
    // A device ID is one bare byte without a header, so the library has nothing by which to pass
    // over junk in front of it, as it does for the firmware text.
    SimPrinter printer("receipt80?garbage=1");
    int32_t id = 0;
    ASSERT_EQ(GetDeviceID(printer.handle, &id), RC_SUCCESS);
    // The real ID, 32, is 20h and lies below this bound, so the check can't pass on the right
    // answer.
    EXPECT_GE(id, 0x80);  // a junk byte, not the device's 32
}

TEST(FaultsThroughTheLibrary, JitterSpreadsTheAnswerTimeWithinItsBound) {
    // The latest answer, 10 + 40 = 50 ms, still falls within the first read's 100 ms wait.
    // Otherwise the polls would round the times up to steps of 100 ms and hide the spread.
    SimPrinter printer("receipt80?answer=10&jitter=40&seed=7");
    std::set<long long> seen;
    for (int i = 0; i < 30; ++i) {
        const long long millis = printer.Millis([&] { FirmwareVersion(printer); });
        EXPECT_GE(millis, 10);
        EXPECT_LE(millis, 50 + 1);
        seen.insert(millis);
    }
    // A loose lower bound: the thirty answers need not all differ, but a jitter that stayed
    // constant would leave one value in the set.
    EXPECT_GE(seen.size(), 5u);
}

TEST(FaultsThroughTheLibrary, ABusyDeviceRefusesWritesUntilItIsFree) {
    // Busy for 1.2 s after each command: the next send is retried every 500 ms and gets through.
    SimPrinter printer("receipt80?answer=0&busy=1200");
    ASSERT_EQ(FirmwareVersion(printer), RC_SUCCESS);
    // Tries at 0, 500 and 1000 ms are refused, and the one at 1500 ms is the first after the 1200
    // ms have passed: three pauses.
    EXPECT_EQ(printer.Millis([&] { EXPECT_EQ(FirmwareVersion(printer), RC_SUCCESS); }), 1500);
    EXPECT_EQ(simtest::PausesTaken(), 3u);

    // Busy longer than the library's five retries: the send fails.
    SimPrinter longer("receipt80?answer=0&busy=3000");
    ASSERT_EQ(FirmwareVersion(longer), RC_SUCCESS);
    // The last retry comes at 2500 ms, before the device is free at 3000. Without busy_write=busy
    // the refusals end in the I/O code, not in RC_ERR_PORT_BUSY as in the table.
    EXPECT_EQ(FirmwareVersion(longer), RC_ERR_PORT_IO);
}

TEST(FaultsThroughTheLibrary, TheLinkDropsAfterItsCommands) {
    SimPrinter printer("receipt80?drop=2");
    EXPECT_EQ(FirmwareVersion(printer), RC_SUCCESS);
    // The device never answers a reset, yet it counts as the second command, so the link is gone
    // for the read that follows.
    EXPECT_EQ(ResetLineFeedCounter(printer.handle), RC_SUCCESS);
    EXPECT_EQ(LineFeeds(printer), RC_ERR_PORT_OFFLINE);
    // A second failing call shows that the link stays down rather than missing a single command.
    EXPECT_EQ(FirmwareVersion(printer), RC_ERR_PORT_OFFLINE);
}

TEST(FaultsThroughTheLibrary, WearGrowsTheCountersAsSimulatedTimePasses) {
    SimPrinter printer("receipt80?wear=10");
    uint32_t before = 0, after = 0;
    ASSERT_EQ(GetLineFeedCounter(printer.handle, &before), RC_SUCCESS);
    // Time passes here without any call to the library, so the growth has to be worked out at the
    // next read: 60 s at 10 lines a second is 600 lines.
    printer.clock->Advance(std::chrono::seconds(60));
    ASSERT_EQ(GetLineFeedCounter(printer.handle, &after), RC_SUCCESS);
    EXPECT_EQ(after - before, 600u);
    MaintenanceCounterRecord record{};
    record.nRequestFlags = MCF_LINE_FEED | MCF_AUTO_CUT;
    ASSERT_EQ(GetMaintenanceCounterValue(printer.handle, &record), RC_SUCCESS);
    // Wear adds the same amount to both values, so their distance stays at 966991 whatever time
    // the calls themselves took.
    EXPECT_EQ(record.nLineFeedCumulative - record.nLineFeed, 982311u - 15320u);
    // The count starts at the profile's 383 and gains one for each full kLinesPerCut lines of the
    // 600.
    EXPECT_EQ(record.nAutoCut, 383u + 600 / prninfo::sim::kLinesPerCut);
}

}  // namespace
