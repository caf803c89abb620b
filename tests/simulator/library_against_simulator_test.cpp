// SPDX-License-Identifier: Apache-2.0
// The real library, through its exports, against the in-process simulator, for every built-in
// profile: what the library returns is what the profile says, resets zero what they should, and
// what a device lacks gives the library's documented codes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "sim_printer.h"

namespace {

using prninfo::sim::Profile;
using simtest::SimPrinter;

// Runs the library's exported calls against a simulated printer, once per built-in profile name,
// and compares each result with the same profile the simulator was built from. A test opens its
// own SimPrinter, takes expected values from printer.profile() and calls the library through
// printer.handle. Where the profile lacks an item, the expected value turns into an error code, so
// one test body serves devices with different equipment. The two SimulatedTime tests at the end
// use a fixed profile instead and check exact simulated milliseconds and the number of pauses the
// library took.
class EveryProfile : public testing::TestWithParam<std::string> {};

// Returns a pointer into p.counters, so the profile must outlive it and its counter list must not
// change meanwhile. Null means the device has no such counter, which the callers turn into an
// expected RC_ERR_NO_RESPONSE.
const prninfo::sim::ProfileCounter* CounterByNumber(const Profile& p, uint16_t number) {
    for (const auto& c : p.counters)
        if (c.number == number) return &c;
    return nullptr;
}

// Null means the profile has no text for the selector. A text that is present but empty gives a
// pointer to an empty string, so the two cases stay apart and an empty text still counts as an
// answer.
const char* Text(const Profile& p, uint8_t selector) {
    const auto it = p.texts.find(selector);
    return it == p.texts.end() ? nullptr : it->second.c_str();
}

TEST_P(EveryProfile, IdentityTextsAndTheNameOfThePort) {
    SimPrinter printer(GetParam());
    const Profile& p = printer.profile();

    char name[300] = {};
    // Success is expected without a condition, because a profile with no printer_name is refused
    // when it is parsed.
    EXPECT_EQ(GetPrinterName(printer.handle, name, sizeof name), RC_SUCCESS);
    EXPECT_EQ(std::string(name), p.printerName);

    char firmware[100] = {};
    const char* expected = Text(p, prninfo::sim::kSelectorFirmware);
    EXPECT_EQ(GetFirmVer(printer.handle, firmware, sizeof firmware),
              expected ? RC_SUCCESS : RC_ERR_NO_RESPONSE);
    if (expected) {
        EXPECT_STREQ(firmware, expected);
    }

    // These are the serial number, maker, firmware and fonts selectors, in the order the record
    // test below uses them.
    for (uint8_t selector : {0x44, 0x42, 0x41, 0x45}) {
        uint8_t data[64] = {};
        uint32_t length = 0;
        const char* text = Text(p, selector);
        EXPECT_EQ(GetPrinterInfo(printer.handle, selector, data, sizeof data, &length),
                  text ? RC_SUCCESS : RC_ERR_NO_RESPONSE)
            << std::hex << int{selector};
        if (text) {
            // The string is built from the returned length and not from a terminating 00, so a
            // wrong length fails here even if the leading bytes are right.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), text);
        }
    }
}

TEST_P(EveryProfile, ConfigurationThroughTheSingleQueries) {
    SimPrinter printer(GetParam());
    const Profile& p = printer.profile();

    for (int32_t selector : {0, 1, -1}) {
        // Both outputs start at 0xEEEE so that a failed query can be seen to leave them alone.
        // Selector 0 means the first pair and any other value the second; -1 is in the list to
        // show that a negative selector behaves like 1.
        uint16_t first = 0xEEEE, second = 0xEEEE;
        const auto& pair = p.dipSwitches[selector == 0 ? 0 : 1];
        EXPECT_EQ(GetDipSwitchValue(printer.handle, &first, &second, selector),
                  pair ? RC_SUCCESS : RC_ERR_NO_RESPONSE);
        EXPECT_EQ(first, pair ? (*pair)[0] : 0xEEEE);
        EXPECT_EQ(second, pair ? (*pair)[1] : 0xEEEE);
    }

    int32_t id = 12345;
    EXPECT_EQ(GetDeviceID(printer.handle, &id), p.deviceId ? RC_SUCCESS : RC_ERR_NO_RESPONSE);
    if (p.deviceId) {
        // A device ID has two forms: a plain one that fits in one byte, and an extended one that
        // carries a number. The profile's extended flag tells which of the two fields the library
        // should have returned.
        EXPECT_EQ(id, p.deviceId->extended ? p.deviceId->number : p.deviceId->byte);
    }

    // The status flags come back as the three data bytes of their equals block.
    uint8_t flags[8] = {};
    uint32_t length = 0;
    EXPECT_EQ(GetPrinterInfo(printer.handle, 0x21, flags, sizeof flags, &length),
              p.statusFlags ? RC_SUCCESS : RC_ERR_NO_RESPONSE);
    if (p.statusFlags) {
        // Just the length is checked here; the flag values themselves are compared through the
        // information record in the next test.
        EXPECT_EQ(length, 3u);
    }
}

// Each step asks for one item with a record of its own, so an item the device lacks cannot hide
// the result of another. After a success the test also checks that the text pointers of items not
// asked for stayed null.
TEST_P(EveryProfile, PrinterInformationRecordStepByStep) {
    SimPrinter printer(GetParam());
    const Profile& p = printer.profile();
    // Picks the expected code for one step: RC_SUCCESS if the profile has the item, otherwise the
    // code that kind of item fails with. The code is a parameter because it differs: a missing
    // DIP-switch pair gives RC_ERR_NO_RESPONSE for PIF_DIP_SWITCH but RC_ERR_UNKNOWN for
    // PIF_FLAG_PAIR.
    const auto has = [](bool present, int32_t missingCode) {
        return present ? RC_SUCCESS : missingCode;
    };
    struct Step {
        uint32_t bits;
        int32_t expected;  // texts and DIP switches pass the reception's -64 on, flags give -9999
    };
    const Step steps[] = {
        {PIF_PRINTER_NAME, RC_SUCCESS},
        {PIF_SERIAL_NUMBER, has(Text(p, 0x44), RC_ERR_NO_RESPONSE)},
        {PIF_MAKER_NAME, has(Text(p, 0x42), RC_ERR_NO_RESPONSE)},
        {PIF_FIRMWARE_VERSION, has(Text(p, 0x41), RC_ERR_NO_RESPONSE)},
        {PIF_ADDITIONAL_FONTS, has(Text(p, 0x45), RC_ERR_NO_RESPONSE)},
        {PIF_DIP_SWITCH, has(p.dipSwitches[1].has_value(), RC_ERR_NO_RESPONSE)},
        {PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_9, has(p.statusFlags.has_value(), RC_ERR_UNKNOWN)},
        {PIF_NUMERIC_INFO, RC_SUCCESS},
        {PIF_FLAG_PAIR, has(p.dipSwitches[1].has_value(), RC_ERR_UNKNOWN)},
        {PIF_SINGLE_FLAG, has(p.singleFlag.has_value(), RC_ERR_UNKNOWN)},
        {PIF_STATUS_FLAG_4, has(p.statusFlags.has_value(), RC_ERR_UNKNOWN)},
        {PIF_PAPER_INFO, has(p.paper.has_value(), RC_ERR_UNKNOWN)},
    };
    for (const Step& step : steps) {
        PrinterInformationRecord r{};
        r.nRequestFlags = step.bits;
        // The last argument selects the DIP-switch pair: 1 here, so dipSwitches[1] is expected,
        // while the test of everything at once passes 0 and expects dipSwitches[0].
        ASSERT_EQ(GetPrinterInformation(printer.handle, &r, 1), step.expected)
            << "bits " << std::hex << step.bits;
        // The checks below dereference the profile's optionals. They may do so because success was
        // expected only where has() found the item present; a step added to the table must keep
        // that link.
        if (step.expected != RC_SUCCESS) continue;
        // Null is a value of its own here: an item not requested must come back as a null pointer,
        // not as an empty string. strcmp is reached only when both pointers are non-null.
        const auto same = [](const char* got, const char* want) {
            return want == nullptr ? got == nullptr : got != nullptr && std::strcmp(got, want) == 0;
        };
        EXPECT_TRUE(
            same(r.pszSerialNumber, step.bits == PIF_SERIAL_NUMBER ? Text(p, 0x44) : nullptr));
        EXPECT_TRUE(same(r.pszMakerName, step.bits == PIF_MAKER_NAME ? Text(p, 0x42) : nullptr));
        EXPECT_TRUE(same(r.pszFirmwareVersion,
                         step.bits == PIF_FIRMWARE_VERSION ? Text(p, 0x41) : nullptr));
        EXPECT_TRUE(same(r.pszAdditionalFonts,
                         step.bits == PIF_ADDITIONAL_FONTS ? Text(p, 0x45) : nullptr));
        if (step.bits == PIF_PRINTER_NAME) {
            EXPECT_STREQ(r.pszPrinterName, p.printerName.c_str());
        }
        if (step.bits == PIF_DIP_SWITCH) {
            EXPECT_EQ(r.nDipSwitch1, (*p.dipSwitches[1])[0]);
            EXPECT_EQ(r.nDipSwitch2, (*p.dipSwitches[1])[1]);
        }
        // This step sets two bits together, so it is recognised by a mask; comparing for equality
        // with one of the bits would skip these checks silently.
        if (step.bits & PIF_STATUS_FLAGS_8) {
            EXPECT_EQ(r.nStatusFlag1, p.statusFlags->flag1 ? 1u : 0u);
            EXPECT_EQ(r.nStatusFlag2, p.statusFlags->flag2 ? 1u : 0u);
            EXPECT_EQ(r.nStatusFlag3, p.statusFlags->flag3 ? 1u : 0u);
        }
        if (step.bits == PIF_STATUS_FLAG_4) {
            EXPECT_EQ(r.nStatusFlag4, p.statusFlags->flag4 ? 1u : 0u);
        }
        if (step.bits == PIF_NUMERIC_INFO) {
            // The numeric step succeeds even on a device without a number and then reports 0,
            // which is why its expected code in the table has no condition.
            EXPECT_EQ(r.nNumericInfo, p.number.value_or(0));
        }
        if (step.bits == PIF_FLAG_PAIR) {
            // The pair is read from the same reply as the second DIP-switch pair.
            const uint16_t word = (*p.dipSwitches[1])[0];
            // The flags are bit 0 and bit 9 of the pair's first word. For 4369, which is 0x1111,
            // bit 0 gives 1, and 4369 >> 9 is 8, whose lowest bit gives 0.
            EXPECT_EQ(r.nPairFlag1, word & 1u);
            EXPECT_EQ(r.nPairFlag2, (word >> 9) & 1u);
        }
        if (step.bits == PIF_SINGLE_FLAG) {
            EXPECT_EQ(r.nSingleFlag, *p.singleFlag ? 1u : 0u);
            EXPECT_EQ(r.nSingleFlagCopy, r.nSingleFlag);
        }
        if (step.bits == PIF_PAPER_INFO) {
            EXPECT_EQ(r.nPaperWidth, p.paper->widthMm);
            EXPECT_EQ(r.nResolution, p.paper->resolutionDpi);
        }
    }
}

// The library hands back the pointer given to RegisterCallback, which must therefore be a
// std::vector<int32_t> that lives until the callback is unregistered. PRNINFO_CALL has to match
// the calling convention the library expects.
void PRNINFO_CALL Collect(int32_t percent, void* value) {
    static_cast<std::vector<int32_t>*>(value)->push_back(percent);
}

TEST_P(EveryProfile, EverythingAtOnceWhereTheDeviceHasIt) {
    SimPrinter printer(GetParam());
    const Profile& p = printer.profile();
    std::vector<int32_t> progress;
    ASSERT_EQ(RegisterCallback(printer.handle, Collect, &progress), RC_SUCCESS);
    PrinterInformationRecord r{};
    r.nRequestFlags = 0x00F3131F;  // every step
    const bool complete = p.texts.size() == 4 && p.dipSwitches[0] && p.dipSwitches[1] &&
                          p.statusFlags && p.singleFlag && p.paper;
    const int32_t rc = GetPrinterInformation(printer.handle, &r, 0);
    if (complete) {
        EXPECT_EQ(rc, RC_SUCCESS);
        // The whole sequence is compared because it does not simply rise: it climbs in steps of 14
        // to 70, returns to 0, then reports 100, 84 and 100. Reordering the library's steps would
        // show up here.
        EXPECT_EQ(progress, (std::vector<int32_t>{0, 14, 28, 42, 56, 70, 0, 100, 84, 100}));
        EXPECT_EQ(r.nDipSwitch1, (*p.dipSwitches[0])[0]);
        EXPECT_EQ(r.nNumericInfo, *p.number);
    } else {
        EXPECT_NE(rc, RC_SUCCESS);
        // A failed request must not finish by telling the caller it is 100 percent done.
        EXPECT_NE(progress.back(), 100);
    }
    progress.clear();
    ASSERT_EQ(UnregisterCallback(printer.handle), RC_SUCCESS);
    char name[300];
    EXPECT_EQ(GetPrinterName(printer.handle, name, sizeof name), RC_SUCCESS);
    // The vector was emptied before the callback was unregistered, so a value in it now would mean
    // that the library still calls Collect.
    EXPECT_TRUE(progress.empty());
}

using CounterRead = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t*);

TEST_P(EveryProfile, CountersByNameByRecordAndByNumber) {
    SimPrinter printer(GetParam());
    const Profile& p = printer.profile();

    const std::pair<CounterRead, uint16_t> named[] = {
        {GetLineFeedCounter, 20},         {GetAutoCutCounter, 50},
        {GetHeadEnergizationCounter, 21}, {GetProductActiveTimeCounter, 70},
        {GetMachineLineFeedCounter, 22},
    };
    for (const auto& [read, number] : named) {
        // The named reads leave the output untouched on failure, so 77 must survive.
        // GetMaintenanceCounter, at the end of this test, behaves differently and sets it to 0.
        uint32_t value = 77;
        const auto* c = CounterByNumber(p, number);
        EXPECT_EQ(read(printer.handle, &value), c ? RC_SUCCESS : RC_ERR_NO_RESPONSE) << number;
        EXPECT_EQ(value, c ? c->current : 77u) << number;
    }

    // The pointers to members let one loop check every field of the record. The table is not one
    // to one: MCF_READ_MICR and MCF_ASF both read counter 60, while MCF_READ_MICR_ORVIK puts
    // counter 63 into the same fields as MCF_READ_MICR.
    struct Row {
        uint32_t bit;
        uint16_t number;
        uint32_t MaintenanceCounterRecord::*current;
        uint32_t MaintenanceCounterRecord::*cumulative;
    };
    using R = MaintenanceCounterRecord;
    const Row rows[] = {
        {MCF_MACHINE_LINE_FEED, 22, &R::nMachineLineFeed, &R::nMachineLineFeedCumulative},
        {MCF_LINE_FEED, 20, &R::nLineFeed, &R::nLineFeedCumulative},
        {MCF_AUTO_CUT, 50, &R::nAutoCut, &R::nAutoCutCumulative},
        {MCF_HEAD_ENERGIZATION, 21, &R::nHeadEnergization, &R::nHeadEnergizationCumulative},
        {MCF_PRODUCT_ACTIVE_TIME, 70, &R::nProductActiveTime, &R::nProductActiveTimeCumulative},
        {MCF_FRONT_SLIP_CHAR, 11, &R::nFrontSlipChar, &R::nFrontSlipCharCumulative},
        {MCF_BACK_SLIP_CHAR, 41, &R::nBackSlipChar, &R::nBackSlipCharCumulative},
        {MCF_READ_MICR, 60, &R::nReadMicr, &R::nReadMicrCumulative},
        {MCF_ASF, 60, &R::nASF, &R::nASFCumulative},
        {MCF_CHECK_SCAN, 61, &R::nCheckScan, &R::nCheckScanCumulative},
        {MCF_CARD_SCAN, 62, &R::nCardScan, &R::nCardScanCumulative},
        {MCF_READ_MICR_ORVIK, 63, &R::nReadMicr, &R::nReadMicrCumulative},
    };
    uint32_t supported = 0;
    for (const Row& row : rows) {
        R record{};
        record.nRequestFlags = row.bit;
        const auto* c = CounterByNumber(p, row.number);
        EXPECT_EQ(GetMaintenanceCounterValue(printer.handle, &record),
                  c ? RC_SUCCESS : RC_ERR_NO_RESPONSE)
            << row.number;
        if (!c) continue;
        supported |= row.bit;
        EXPECT_EQ(record.*row.current, c->current) << row.number;
        EXPECT_EQ(record.*row.cumulative, c->cumulative) << row.number;
    }
    // All the device has in one record, 24 exchanges at most.
    R all{};
    // Twelve rows with a current and a cumulative value each make the 24 exchanges. Bits of
    // missing counters are left out, since each of them made its own request fail above.
    all.nRequestFlags = supported;
    EXPECT_EQ(GetMaintenanceCounterValue(printer.handle, &all), RC_SUCCESS);

    for (const auto& c : p.counters) {
        uint32_t current = 0, cumulative = 0;
        EXPECT_EQ(GetMaintenanceCounter(printer.handle, c.number, 0, &current), RC_SUCCESS);
        EXPECT_EQ(GetMaintenanceCounter(printer.handle, c.number, 1, &cumulative), RC_SUCCESS);
        EXPECT_EQ(current, c.current) << c.name;
        EXPECT_EQ(cumulative, c.cumulative) << c.name;
    }
    uint32_t value = 5;
    // No built-in profile has a counter 99, and the 5 put in beforehand must be overwritten with 0
    // although the call fails.
    EXPECT_EQ(GetMaintenanceCounter(printer.handle, 99, 0, &value), RC_ERR_NO_RESPONSE);
    EXPECT_EQ(value, 0u);
}

using CounterReset = int32_t(PRNINFO_CALL*)(PrnInfoHandle);

TEST_P(EveryProfile, EachResetZeroesItsCounterAndNothingElse) {
    const std::pair<CounterReset, uint16_t> resets[] = {
        {ResetLineFeedCounter, 20},         {ResetAutoCutCounter, 50},
        {ResetHeadEnergizationCounter, 21}, {ResetProductActiveTimeCounter, 70},
        {ResetMachineLineFeedCounter, 22},  {ResetFrontSlipCharCounter, 11},
        {ResetBackSlipCharCounter, 41},     {ResetReadMicrCounter, 60},
        {ResetReadMicrCounterOrvik, 63},    {ResetASFCounter, 60},
        {ResetCheckScanCounter, 61},        {ResetCardScanCounter, 62},
    };
    // std::function is used so that the plain exported functions and the lambda for the reset by
    // number fit in one list.
    std::vector<std::pair<std::function<int32_t(PrnInfoHandle)>, uint16_t>> all;
    for (const auto& [reset, number] : resets) all.emplace_back(reset, number);
    // The counter number is 70, or 0x46. The extra 0x10000 shows that what lies above the low 16
    // bits does not change which counter is reset.
    all.emplace_back([](PrnInfoHandle h) { return ResetMaintenanceCounter(h, 0x10046); }, 70);

    for (const auto& [reset, number] : all) {
        // A new printer for each reset brings the counters back to the profile's values; with a
        // shared one, zeros left by earlier resets would fail the comparison below.
        SimPrinter printer(GetParam());
        // Success is expected even where the profile lacks the counter, since no answer could tell
        // the library so. In that case number matches no entry in the loop below and every counter
        // must be unchanged.
        EXPECT_EQ(reset(printer.handle), RC_SUCCESS) << number;  // sent, never answered
        for (const auto& c : printer.profile().counters) {
            // Both start at 1, so a zero found below was written by the read and is not left over.
            uint32_t current = 1, cumulative = 1;
            ASSERT_EQ(GetMaintenanceCounter(printer.handle, c.number, 0, &current), RC_SUCCESS);
            ASSERT_EQ(GetMaintenanceCounter(printer.handle, c.number, 1, &cumulative), RC_SUCCESS);
            EXPECT_EQ(current, c.number == number ? 0u : c.current)
                << c.name << " after " << number;
            EXPECT_EQ(cumulative, c.cumulative) << c.name << " after " << number;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builtin, EveryProfile,
                         testing::Values("receipt80", "receipt58", "slip-micr", "check-scanner"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "slip-micr" becomes "slip_micr".
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(SimulatedTime, AReplyCostsItsAnswerTimeNotAPoll) {
    SimPrinter printer("receipt80?answer=5");
    char firmware[64];
    // Ends with 00: handed over as soon as it is complete.
    EXPECT_EQ(printer.Millis([&] { GetFirmVer(printer.handle, firmware, sizeof firmware); }), 5);
    EXPECT_EQ(simtest::PausesTaken(), 0u);
    // One byte: the quiet gap of 2 ms tells it is complete.
    int32_t id = 0;
    // 5 ms of answer time plus the 2 ms gap make 7. The firmware text above needs no gap because
    // its 00 already marks the end.
    EXPECT_EQ(printer.Millis([&] { GetDeviceID(printer.handle, &id); }), 7);
    EXPECT_EQ(id, 32);
}

TEST(SimulatedTime, ASilentDeviceCostsTheFirstByteWaitAndTheLibraryPolls) {
    SimPrinter printer("check-scanner");
    char fonts[64];
    uint32_t length = 0;
    // 100 ms first-byte wait, then 50 polls 100 ms apart.
    EXPECT_EQ(printer.Millis([&] {
        // The check-scanner profile has no fonts text, so the query runs through every poll before
        // it gives up. In simulated time the 5100 ms total can be compared exactly.
        EXPECT_EQ(GetPrinterInfo(printer.handle, 0x45, reinterpret_cast<uint8_t*>(fonts),
                                 sizeof fonts, &length),
                  RC_ERR_NO_RESPONSE);
    }),
              100 + 50 * 100);
    EXPECT_EQ(simtest::PausesTaken(), 50u);
}

}  // namespace
