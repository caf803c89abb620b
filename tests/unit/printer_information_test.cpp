// SPDX-License-Identifier: Apache-2.0
// GetPrinterInformation through the export: the steps its request bits select, their order,
// traffic and progress, what each writes into the record, how a failing step ends the request,
// and the life of the texts it hands out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Record = PrinterInformationRecord;
using Lines = std::vector<std::string>;

constexpr uint32_t kUnset = 0xA5A5A5A5u;
const char kCallerText[] = "caller's";

const char kName[] = "Bench";
const char kMaker[] = "Maker";
const char kSerial[] = "SN-0042";
const char kFirmware[] = "FW 1.07";
const char kFonts[] = "Kanji";

Bytes TextReply(const char* text) {
    return Hex(std::string("5F '") + text + "' 00");
}

Lines Exchange(const char* command, bool purges, size_t reads = 1) {
    Lines lines;
    if (purges) lines.push_back("Purge");
    lines.push_back("CheckStatus");
    lines.push_back(std::string("Write ") + command);
    lines.push_back("Read");
    for (size_t i = 1; i < reads; ++i) {
        lines.push_back("Pause 100");
        lines.push_back("Read");
    }
    return lines;
}

// One step of the request, in run order, with the answer it gets in a run where all goes well
// and the fields that answer writes.
struct Step {
    const char* name;
    uint32_t mask;
    Lines traffic;
    Bytes reply;        // empty: the step asks the port, not the printer
    int progressAfter;  // -1: none
    void (*write)(Record&);
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"PrinterName", PIF_PRINTER_NAME, {"Name"}, {}, 14, [](Record&) {}},
        {"MakerName", PIF_MAKER_NAME, Exchange("1D 49 42", false), TextReply(kMaker), 28,
         [](Record&) {}},
        {"SerialNumber", PIF_SERIAL_NUMBER, Exchange("1D 49 44", false), TextReply(kSerial), 42,
         [](Record&) {}},
        {"FirmwareVersion", PIF_FIRMWARE_VERSION, Exchange("1D 49 41", false), TextReply(kFirmware),
         56, [](Record&) {}},
        {"AdditionalFonts", PIF_ADDITIONAL_FONTS, Exchange("1D 49 45", false), TextReply(kFonts),
         70, [](Record&) {}},
        {"DipSwitch", PIF_DIP_SWITCH,
         Concat({{"Progress 0"}, Exchange("1D 49 6F", false), {"Progress 100"}}),
         Hex("5F 01 02 03 04 00"), 84,
         [](Record& r) {
             r.nDipSwitch1 = 513;
             r.nDipSwitch2 = 1027;
         }},
        {"StatusFlags", PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_9 | PIF_STATUS_FLAGS_12,
         Exchange("1D 49 21", true), Hex("3D 21 08 20 00"), -1,
         [](Record& r) {
             r.nStatusFlag1 = 1;
             r.nStatusFlag2 = 0;
             r.nStatusFlag3 = 1;
         }},
        {"NumericInfo", PIF_NUMERIC_INFO, Exchange("1D 49 74", false), Hex("5F '42' 00"), -1,
         [](Record&) {}},
        {"FlagPair", PIF_FLAG_PAIR, Exchange("1D 49 70", true), Hex("5F 00 02 00"), -1,
         [](Record& r) {
             r.nPairFlag1 = 0;
             r.nPairFlag2 = 1;
         }},
        {"SingleFlag", PIF_SINGLE_FLAG, Exchange("1D 49 60", true), Hex("3D 60 01 00"), -1,
         [](Record& r) {
             r.nSingleFlag = 1;
             r.nSingleFlagCopy = 1;
         }},
        {"StatusFlag4", PIF_STATUS_FLAG_4, Exchange("1D 49 21", true), Hex("3D 21 00 00 01"), -1,
         [](Record& r) { r.nStatusFlag4 = 1; }},
        {"PaperInfo", PIF_PAPER_INFO, Exchange("1D 49 6E", true), Hex("3D 6E 02 00"), -1,
         [](Record& r) {
             r.nPaperWidth = 80;
             r.nResolution = 203;
         }},
    };
    return steps;
}

constexpr int32_t kNumericAnswer = 42;

uint32_t AllBits() {
    uint32_t bits = 0;
    for (const Step& step : Steps()) bits |= step.mask;
    return bits;
}

struct TextField {
    uint32_t mask;
    const char* Record::*field;
    const char* text;
};

const TextField kTextFields[] = {
    {PIF_SERIAL_NUMBER, &Record::pszSerialNumber, kSerial},
    {PIF_PRINTER_NAME, &Record::pszPrinterName, kName},
    {PIF_MAKER_NAME, &Record::pszMakerName, kMaker},
    {PIF_FIRMWARE_VERSION, &Record::pszFirmwareVersion, kFirmware},
    {PIF_ADDITIONAL_FONTS, &Record::pszAdditionalFonts, kFonts},
};

Record CallersRecord(uint32_t flags) {
    Record record;
    for (const TextField& text : kTextFields) record.*text.field = kCallerText;
    record.nDipSwitch1 = record.nDipSwitch2 = static_cast<uint16_t>(kUnset);
    record.nRequestFlags = flags;
    record.nStatusFlag1 = record.nStatusFlag2 = record.nStatusFlag3 = kUnset;
    record.nNumericInfo = static_cast<int32_t>(kUnset);
    record.nPairFlag1 = record.nSingleFlag = record.nSingleFlagCopy = record.nStatusFlag4 = kUnset;
    record.nPaperWidth = record.nResolution = static_cast<int32_t>(kUnset);
    record.nPairFlag2 = kUnset;
    return record;
}

// Every field but the five text pointers, in record order.
std::array<int64_t, 14> Numbers(const Record& r) {
    return {r.nDipSwitch1,  r.nDipSwitch2,  r.nRequestFlags, r.nStatusFlag1, r.nStatusFlag2,
            r.nStatusFlag3, r.nNumericInfo, r.nPairFlag1,    r.nSingleFlag,  r.nSingleFlagCopy,
            r.nStatusFlag4, r.nPaperWidth,  r.nResolution,   r.nPairFlag2};
}

void ExpectCallersTexts(const Record& record) {
    for (const TextField& text : kTextFields) {
        EXPECT_EQ(record.*text.field, kCallerText) << text.text;
    }
}

void ExpectTexts(const Record& record, uint32_t flags) {
    for (const TextField& text : kTextFields) {
        if ((flags & text.mask) != 0) {
            EXPECT_STREQ(record.*text.field, text.text);
        } else {
            EXPECT_EQ(record.*text.field, nullptr) << text.text;
        }
    }
}

class PrinterInformation : public PortFixture {
protected:
    void SetUp() override {
        PortFixture::SetUp();
        port.SetName(kName);
    }

    // Queues the good answers of the selected steps before the given one, and works out the
    // traffic and the fields they give.
    void RunUpTo(uint32_t flags, size_t end) {
        expectedLog = {"Progress 0", "Purge"};
        expected = CallersRecord(flags);
        for (size_t i = 0; i < end; ++i) {
            const Step& step = Steps()[i];
            if ((flags & step.mask) != 0) {
                if (!step.reply.empty()) port.Reply(step.reply);
                expectedLog = Concat({expectedLog, step.traffic});
                step.write(expected);
            }
            if (step.progressAfter >= 0) {
                expectedLog.push_back("Progress " + std::to_string(step.progressAfter));
            }
        }
    }

    // A whole request with every selected step answered.
    Record RunAll(uint32_t flags, int32_t selector = 0) {
        RunUpTo(flags, Steps().size());
        expectedLog.push_back("Progress 100");
        expected.nNumericInfo = (flags & PIF_NUMERIC_INFO) != 0 ? kNumericAnswer : 0;
        Record record = CallersRecord(flags);
        EXPECT_EQ(GetPrinterInformation(handle, &record, selector), RC_SUCCESS);
        EXPECT_THAT(log.Lines(), ElementsAreArray(expectedLog));
        EXPECT_EQ(Numbers(record), Numbers(expected));
        ExpectTexts(record, flags);
        return record;
    }

    Lines expectedLog;
    Record expected{};
};

TEST_F(PrinterInformation, EveryStepRunsOnceInItsOrder) {
    RunAll(AllBits());
    EXPECT_THAT(
        log.Only("Progress"),
        ElementsAre("Progress 0", "Progress 14", "Progress 28", "Progress 42", "Progress 56",
                    "Progress 70", "Progress 0", "Progress 100", "Progress 84", "Progress 100"));
    EXPECT_THAT(port.Commands(),
                ElementsAre(Hex("1D 49 42"), Hex("1D 49 44"), Hex("1D 49 41"), Hex("1D 49 45"),
                            Hex("1D 49 6F"), Hex("1D 49 21"), Hex("1D 49 74"), Hex("1D 49 70"),
                            Hex("1D 49 60"), Hex("1D 49 21"), Hex("1D 49 6E")));
    EXPECT_EQ(log.Count("Purge"), 6u);
}

// Bits that name no step: one purge, every progress point, null texts and the cached number.
TEST_F(PrinterInformation, BitsOfNoStepOnlyReportProgress) {
    const uint32_t cases[] = {0, 0xE0, 0x0C00, 0x000CE000, 0xFF000000u, ~AllBits()};
    for (uint32_t flags : cases) {
        log.Clear();
        RunAll(flags);
        EXPECT_THAT(log.Lines(),
                    ElementsAre("Progress 0", "Purge", "Progress 14", "Progress 28", "Progress 42",
                                "Progress 56", "Progress 70", "Progress 84", "Progress 100"))
            << flags;
    }
}

struct SingleBit {
    const char* name;
    uint32_t bit;
};

class SingleBits : public PrinterInformation, public ::testing::WithParamInterface<SingleBit> {};

// Each bit alone runs its step, into its fields and no other.
TEST_P(SingleBits, RunTheirStepAlone) {
    RunAll(GetParam().bit);
}

const SingleBit kSingleBits[] = {
    {"Bit0", PIF_SERIAL_NUMBER},    {"Bit1", PIF_PRINTER_NAME},     {"Bit2", PIF_MAKER_NAME},
    {"Bit3", PIF_FIRMWARE_VERSION}, {"Bit4", PIF_ADDITIONAL_FONTS}, {"Bit8", PIF_STATUS_FLAGS_8},
    {"Bit9", PIF_STATUS_FLAGS_9},   {"Bit12", PIF_STATUS_FLAGS_12}, {"Bit16", PIF_DIP_SWITCH},
    {"Bit17", PIF_NUMERIC_INFO},    {"Bit20", PIF_FLAG_PAIR},       {"Bit21", PIF_SINGLE_FLAG},
    {"Bit22", PIF_STATUS_FLAG_4},   {"Bit23", PIF_PAPER_INFO},
};

INSTANTIATE_TEST_SUITE_P(Record, SingleBits, ::testing::ValuesIn(kSingleBits),
                         [](const auto& info) { return std::string(info.param.name); });

// Bits 8, 9 and 12 share one exchange however many of them are set.
TEST_F(PrinterInformation, StatusFlagBitsShareOneExchange) {
    RunAll(PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_12);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 49 21")));
}

TEST_F(PrinterInformation, NonZeroSelectorAsksForTheOtherDipSwitchCommand) {
    port.Reply(Hex("5F 01 02 03 04 00"));
    Record record = CallersRecord(PIF_DIP_SWITCH);
    EXPECT_EQ(GetPrinterInformation(handle, &record, -3), RC_SUCCESS);
    EXPECT_THAT(port.Commands(), ElementsAre(Hex("1D 49 70")));
    EXPECT_EQ(record.nDipSwitch1, 513);
}

// A step that fails

struct Failure {
    const char* name;
    size_t step;
    void (*script)(ScriptedPort& port, size_t checksBefore);
    int32_t result;
    Lines traffic;  // of the failing step
};

void Silent(ScriptedPort&, size_t) {}

template <uint8_t... kBytes>
void Answers(ScriptedPort& port, size_t) {
    port.Reply(Bytes{kBytes...});
}

void SendFails(ScriptedPort& port, size_t checksBefore) {
    for (size_t i = 0; i < checksBefore; ++i) port.CheckStatusResult(PORT_OK);
    port.CheckStatusResult(PORT_ERR_OFFLINE);
}

const std::vector<Failure>& Failures() {
    static const std::vector<Failure> failures = {
        {"NoNameProvider", 0, [](ScriptedPort& p, size_t) { p.RemoveName(); }, RC_ERR_UNKNOWN, {}},
        {"NameFunctionFails",
         0,
         [](ScriptedPort& p, size_t) {
             p.SetName({'A', 0}, PORT_ERR_DEVICE);
         },
         RC_ERR_PORT_DEVICE,
         {"Name"}},
        // The text steps hand a failed reception on unchanged.
        {"MakerSilent", 1, Silent, RC_ERR_NO_RESPONSE, Exchange("1D 49 42", false)},
        {"MakerSendFails", 1, SendFails, RC_ERR_PORT_OFFLINE, {"CheckStatus"}},
        {"SerialWithoutBlock", 2, Answers<'S', 'N', 0>, RC_ERR_RESPONSE,
         Exchange("1D 49 44", false)},
        {"FirmwareSilent", 3, Silent, RC_ERR_NO_RESPONSE, Exchange("1D 49 41", false)},
        {"FontsWithoutTerminator", 4, Answers<0x5F, 'K'>, RC_ERR_RESPONSE,
         Exchange("1D 49 45", false)},
        {"DipSwitchSilent", 5, Silent, RC_ERR_NO_RESPONSE,
         Concat({{"Progress 0"}, Exchange("1D 49 6F", false), {"Progress 100"}})},
        {"DipSwitchShortBlock", 5, Answers<0x5F, 1, 2, 3, 0>, RC_ERR_RESPONSE,
         Concat({{"Progress 0"}, Exchange("1D 49 6F", false), {"Progress 100"}})},
        // The flag steps report every failed reception as unknown, but a failed send unchanged.
        {"StatusFlagsSilent", 6, Silent, RC_ERR_UNKNOWN, Exchange("1D 49 21", true)},
        {"StatusFlagsNeverAnswer", 6,
         [](ScriptedPort& p, size_t) { p.EmptyReads(PORT_ERR_NO_DATA, 51); }, RC_ERR_UNKNOWN,
         Exchange("1D 49 21", true, 51)},
        {"StatusFlagsReadFails", 6, [](ScriptedPort& p, size_t) { p.EmptyReads(PORT_ERR_IO_9); },
         RC_ERR_UNKNOWN, Exchange("1D 49 21", true)},
        {"StatusFlagsWithoutBlock", 6, Answers<0x5F, 0>, RC_ERR_RESPONSE,
         Exchange("1D 49 21", true)},
        {"StatusFlagsSendFails", 6, SendFails, RC_ERR_PORT_OFFLINE, {"Purge", "CheckStatus"}},
        {"FlagPairSilent", 8, Silent, RC_ERR_UNKNOWN, Exchange("1D 49 70", true)},
        {"FlagPairWithoutBlock", 8, Answers<'A', 0x5F>, RC_ERR_RESPONSE,
         Exchange("1D 49 70", true)},
        {"SingleFlagSilent", 9, Silent, RC_ERR_UNKNOWN, Exchange("1D 49 60", true)},
        {"SingleFlagWithoutBlock", 9, Answers<0x3D, 0x21, 1, 0>, RC_ERR_RESPONSE,
         Exchange("1D 49 60", true)},
        {"StatusFlag4Silent", 10, Silent, RC_ERR_UNKNOWN, Exchange("1D 49 21", true)},
        {"StatusFlag4Short", 10, Answers<0x3D, 0x21, 0, 0>, RC_ERR_RESPONSE,
         Exchange("1D 49 21", true)},
        {"PaperInfoSilent", 11, Silent, RC_ERR_UNKNOWN, Exchange("1D 49 6E", true)},
        {"PaperInfoEmptyBlock", 11, Answers<0x3D, 0x6E, 0>, RC_ERR_RESPONSE,
         Exchange("1D 49 6E", true)},
        {"PaperInfoSendFails", 11, SendFails, RC_ERR_PORT_OFFLINE, {"Purge", "CheckStatus"}},
    };
    return failures;
}

size_t ExchangesBefore(size_t end) {
    size_t n = 0;
    for (size_t i = 0; i < end; ++i) n += Steps()[i].reply.empty() ? 0 : 1;
    return n;
}

class FailingSteps : public PrinterInformation, public ::testing::WithParamInterface<Failure> {};

// The request ends with the step's code: nothing after it is sent or reported, the earlier steps'
// fields stay written, and the texts and the number are not handed out.
TEST_P(FailingSteps, EndTheRequestWithTheirCode) {
    const Failure& failure = GetParam();
    RunUpTo(AllBits(), failure.step);
    failure.script(port, ExchangesBefore(failure.step));
    expectedLog = Concat({expectedLog, failure.traffic});

    Record record = CallersRecord(AllBits());
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), failure.result);
    EXPECT_THAT(log.Lines(), ElementsAreArray(expectedLog));
    EXPECT_EQ(Numbers(record), Numbers(expected));
    ExpectCallersTexts(record);
}

INSTANTIATE_TEST_SUITE_P(Record, FailingSteps, ::testing::ValuesIn(Failures()),
                         [](const auto& info) { return std::string(info.param.name); });

// The number

// A printer that does not know the command gets one pause to answer, and the request goes on.
TEST_F(PrinterInformation, SilentNumberStepGivesZeroAndTheRequestGoesOn) {
    const uint32_t flags = PIF_NUMERIC_INFO | PIF_PAPER_INFO;
    port.EmptyReads(PORT_ERR_NO_DATA, 2).Reply(Hex("3D 6E 01 00"));
    Record record = CallersRecord(flags);
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    EXPECT_EQ(record.nNumericInfo, 0);
    EXPECT_EQ(record.nPaperWidth, 58);
    EXPECT_EQ(record.nResolution, 180);
    EXPECT_THAT(
        log.Lines(),
        ElementsAreArray(Concat({{"Progress 0", "Purge", "Progress 14", "Progress 28",
                                  "Progress 42", "Progress 56", "Progress 70", "Progress 84"},
                                 Exchange("1D 49 74", false, 2),
                                 Exchange("1D 49 6E", true),
                                 {"Progress 100"}})));
}

// Every way the number step can fail leaves 0, never the earlier number, and never ends the
// request.
TEST_F(PrinterInformation, NumberStepFailuresGiveZero) {
    struct Case {
        const char* name;
        void (*script)(ScriptedPort&);
    };
    const Case cases[] = {
        {"OneDigit", [](ScriptedPort& p) { p.Reply(Hex("5F '7' 00")); }},
        {"NoBlock", [](ScriptedPort& p) { p.Reply(Hex("'77' 00")); }},
        {"EmptyRead", [](ScriptedPort&) {}},
        {"ReadFails", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_DEVICE); }},
        {"SendFails", [](ScriptedPort& p) { p.CheckStatusResult(PORT_ERR_NOT_READY); }},
    };
    for (const Case& c : cases) {
        port.Reply(Hex("5F '42' 00"));
        Record first = CallersRecord(PIF_NUMERIC_INFO);
        ASSERT_EQ(GetPrinterInformation(handle, &first, 0), RC_SUCCESS) << c.name;
        ASSERT_EQ(first.nNumericInfo, kNumericAnswer) << c.name;

        c.script(port);
        Record second = CallersRecord(PIF_NUMERIC_INFO);
        EXPECT_EQ(GetPrinterInformation(handle, &second, 0), RC_SUCCESS) << c.name;
        EXPECT_EQ(second.nNumericInfo, 0) << c.name;
    }
}

// The number is kept by the handle: a request without bit 17 repeats the last one read, and a
// failing request does not hand it out.
TEST_F(PrinterInformation, NumberIsCarriedOverToLaterRequests) {
    Record record = CallersRecord(0);
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    EXPECT_EQ(record.nNumericInfo, 0);

    port.Reply(Hex("5F '-120' 00"));
    record = CallersRecord(PIF_NUMERIC_INFO);
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    EXPECT_EQ(record.nNumericInfo, -120);

    record = CallersRecord(PIF_STATUS_FLAG_4);
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_ERR_UNKNOWN);
    EXPECT_EQ(record.nNumericInfo, static_cast<int32_t>(kUnset));

    record = CallersRecord(PIF_MAKER_NAME);
    port.Reply(TextReply(kMaker));
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    EXPECT_EQ(record.nNumericInfo, -120);
}

// The texts handed out

struct Invalidator {
    const char* name;
    int32_t (*call)(PrnInfoHandle);
    int64_t released;  // allocations gone afterwards
};

// Each of these passes its argument tests and so releases the texts of the last request, also
// when it then fails.
const Invalidator kInvalidators[] = {
    {"GetPrinterInformation",
     [](PrnInfoHandle h) {
         Record record = CallersRecord(0);
         return GetPrinterInformation(h, &record, 0);
     },
     5},
    {"GetPrinterNameTooSmall",
     [](PrnInfoHandle h) {
         char text[2];
         return GetPrinterName(h, text, sizeof text);
     },
     5 - 1},
    {"GetFirmVerOffline",
     [](PrnInfoHandle h) {
         char text[16];
         return GetFirmVer(h, text, sizeof text);
     },
     5},
};

class HandedOutTexts : public PrinterInformation,
                       public ::testing::WithParamInterface<Invalidator> {};

TEST_P(HandedOutTexts, StayUntilTheNextTextRequestPassesItsTests) {
    const uint32_t texts = PIF_PRINTER_NAME | PIF_MAKER_NAME | PIF_SERIAL_NUMBER |
                           PIF_FIRMWARE_VERSION | PIF_ADDITIONAL_FONTS;
    const Record record = RunAll(texts);
    const int64_t live = alloc_failure::Live();

    // Refused requests, and queries that keep away from the texts, leave them valid.
    char text[16];
    uint16_t first, second;
    int32_t deviceId;
    EXPECT_EQ(GetPrinterInformation(handle, nullptr, 0), RC_ERR_PARAMETER);
    EXPECT_EQ(GetPrinterName(handle, text, 0), RC_ERR_PARAMETER);
    EXPECT_EQ(GetFirmVer(handle, nullptr, 16), RC_ERR_PARAMETER);
    port.Reply(Hex("5F 01 02 03 04 00")).Reply(Hex("20"));
    EXPECT_EQ(GetDipSwitchValue(handle, &first, &second, 0), RC_SUCCESS);
    EXPECT_EQ(GetDeviceID(handle, &deviceId), RC_SUCCESS);
    ExpectTexts(record, texts);
    ASSERT_EQ(alloc_failure::Live(), live);

    // The five texts go, whatever the request's outcome; a name request caches a new name.
    port.CheckStatusResult(PORT_ERR_OFFLINE);
    GetParam().call(handle);
    EXPECT_EQ(live - alloc_failure::Live(), GetParam().released);
}

INSTANTIATE_TEST_SUITE_P(Record, HandedOutTexts, ::testing::ValuesIn(kInvalidators),
                         [](const auto& info) { return std::string(info.param.name); });

// Allocations

// Every allocation of a full request may fail, and the request ends with the memory code, except
// in the number step, which gives 0 and lets the request go on. The replies are short enough to
// be held and parsed without allocating, so neither the number step nor a reception fails for want
// of memory (a flag step would report that as unknown).
TEST_F(PrinterInformation, AllocationFailuresEndTheRequestExceptInTheNumberStep) {
    // One answer that every step can read its block from.
    port.WhenReadsRunOut(PORT_OK, Hex("5F '1234' 00 3D 21 08 20 00 3D 60 01 00 3D 6E 02 00"));

    // How many allocations the number step makes on its own.
    Record record = CallersRecord(PIF_NUMERIC_INFO);
    alloc_failure::Off();
    ASSERT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    ASSERT_EQ(record.nNumericInfo, 1234);
    const uint64_t numberAllocations = alloc_failure::Made();

    uint64_t survived = 0;
    uint64_t unknown = 0;
    uint64_t n = 1;
    for (;; ++n) {
        record = CallersRecord(AllBits());
        int32_t result;
        {
            alloc_failure::Scope failing(n);
            result = GetPrinterInformation(handle, &record, 0);
            if (!alloc_failure::Reached()) break;
        }
        if (result == RC_SUCCESS) {
            ++survived;
            EXPECT_EQ(record.nNumericInfo, 0) << "allocation " << n;
            EXPECT_EQ(record.nPaperWidth, 80) << "allocation " << n;
            continue;
        }
        if (result == RC_ERR_UNKNOWN) {
            ++unknown;
        } else {
            EXPECT_EQ(result, RC_ERR_MEMORY) << "allocation " << n;
        }
        ExpectCallersTexts(record);
        EXPECT_EQ(record.nNumericInfo, static_cast<int32_t>(kUnset)) << "allocation " << n;
    }
    EXPECT_EQ(survived, numberAllocations);
    EXPECT_EQ(unknown, 0u);
    EXPECT_EQ(record.nNumericInfo, 1234);
    EXPECT_STREQ(record.pszFirmwareVersion, "1234");
    // The name and the four texts: with replies this short, nothing else allocates.
    EXPECT_EQ(n, 6u);
}

TEST(PrinterInformationNullPort, IsRefusedWithoutProgress) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    Record record = CallersRecord(AllBits());
    EXPECT_EQ(GetPrinterInformation(handle, &record, 0), RC_ERR_PARAMETER);
    EXPECT_EQ(Numbers(record), Numbers(CallersRecord(AllBits())));
    ExpectCallersTexts(record);
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

}  // namespace
