// SPDX-License-Identifier: Apache-2.0
// GetPrinterName and GetFirmVer through the exports: where each text comes from, how it is
// narrowed or cut out of the reply, and what reaches the caller's buffer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint8_t kFill = 0xEE;
constexpr size_t kBufferBytes = 300;

// The caller's buffer afterwards: the given bytes at its start, the rest as the caller left it.
Bytes Filled(Bytes start = {}) {
    start.resize(kBufferBytes, kFill);
    return start;
}

Bytes Xs(size_t n) {
    return Bytes(n, 'x');
}

Bytes Terminated(Bytes text) {
    text.push_back(0);
    return text;
}

std::vector<uint16_t> CharsOf(const Bytes& text) {
    return std::vector<uint16_t>(text.begin(), text.end());
}

// Printer name

struct NameCase {
    const char* name;
    std::vector<uint16_t> chars;  // as the port's function leaves them
    uint32_t status;
    int32_t size;
    int32_t result;
    Bytes buffer;
};

const std::vector<std::string> kNameDone = {"Progress 0", "Name", "Progress 100"};
const std::vector<std::string> kNameRefused = {"Progress 0", "Name"};

const NameCase kNameCases[] = {
    {"Ascii", {'A', 'B', 'C', 0}, PORT_OK, 64, RC_SUCCESS, Filled(Hex("'ABC' 00"))},
    {"ExactFit", {'A', 'B', 'C', 0}, PORT_OK, 4, RC_SUCCESS, Filled(Hex("'ABC' 00"))},
    {"OneShort", {'A', 'B', 'C', 0}, PORT_OK, 3, RC_ERR_PARAMETER, Filled()},
    {"LowBytesOnly",
     {0x0041, 0x0142, 0xFF43, 0},
     PORT_OK,
     4,
     RC_SUCCESS,
     Filled(Hex("41 42 43 00"))},
    {"StopsAtTheFirstZero", {'A', 0, 'B', 0}, PORT_OK, 64, RC_SUCCESS, Filled(Hex("41 00"))},
    // A character whose low byte is 00 ends the cached text there, and the size test with it.
    {"NarrowedToZero", {'A', 0x0100, 'C', 0}, PORT_OK, 2, RC_SUCCESS, Filled(Hex("41 00"))},
    {"Empty", {0}, PORT_OK, 1, RC_SUCCESS, Filled(Hex("00"))},
    // The port breaks its promise of a 0 within the buffer: the scan stops at the buffer's end.
    {"NoZeroInTheWholeBuffer", CharsOf(Xs(260)), PORT_OK, 261, RC_SUCCESS,
     Filled(Terminated(Xs(260)))},
    {"NoZeroInTheWholeBufferOneShort", CharsOf(Xs(260)), PORT_OK, 260, RC_ERR_PARAMETER, Filled()},
    {"FunctionFails", {'A', 0}, PORT_ERR_OFFLINE, 64, RC_ERR_PORT_OFFLINE, Filled()},
    {"FunctionReportsNoName", {0}, PORT_ERR_NO_NAME, 64, RC_ERR_UNKNOWN, Filled()},
};

class PrinterNames : public PortFixture, public ::testing::WithParamInterface<NameCase> {};

// The name comes from the port alone: no purge, nothing written to the printer.
TEST_P(PrinterNames, AreNarrowedAndCopiedWithTheirTerminator) {
    const NameCase& c = GetParam();
    port.SetName(c.chars, c.status);
    Bytes buffer = Filled();
    EXPECT_EQ(GetPrinterName(handle, reinterpret_cast<char*>(buffer.data()), c.size), c.result);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_THAT(log.Lines(), ElementsAreArray(c.result == RC_SUCCESS ? kNameDone : kNameRefused));
}

INSTANTIATE_TEST_SUITE_P(Identity, PrinterNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PrinterName : public PortFixture {
protected:
    int32_t Query(int32_t size = 64) {
        return GetPrinterName(handle, reinterpret_cast<char*>(buffer.data()), size);
    }
    Bytes buffer = Filled();
};

struct HostFailure {};

uint32_t PRNINFO_CALL ThrowingNameFunction(uint16_t*) {
    throw HostFailure{};
}

// No name, however the port fails to give one: -9999 after progress 0, the buffer untouched and
// nothing held. A throwing name function is caught at the export.
TEST_F(PrinterName, PortsThatGiveNoNameGiveUnknown) {
    struct Case {
        const char* name;
        void (*setup)(ScriptedPort&);
    };
    const Case cases[] = {
        {"NoProvider", [](ScriptedPort& p) { p.RemoveName(); }},
        // A flag without a function is taken as no name rather than a call through null.
        {"ProviderWithoutFunction",
         [](ScriptedPort& p) {
             p.m_hNameProvider = 1;
             p.m_pfnGetPrinterName = nullptr;
         }},
        {"FunctionThrows",
         [](ScriptedPort& p) {
             p.m_hNameProvider = 1;
             p.m_pfnGetPrinterName = ThrowingNameFunction;
         }},
    };
    for (const Case& c : cases) {
        log.Clear();
        c.setup(port);
        const int64_t live = alloc_failure::Live();
        EXPECT_EQ(Query(), RC_ERR_UNKNOWN) << c.name;
        EXPECT_EQ(alloc_failure::Live(), live) << c.name;
        EXPECT_EQ(buffer, Filled()) << c.name;
        EXPECT_THAT(log.Lines(), ElementsAre("Progress 0")) << c.name;
    }
}

// The port's function writes only the name's characters; the rest of what it is handed must be
// zero already, also when the memory held a longer name before.
TEST_F(PrinterName, FunctionIsHandedAZeroedBuffer) {
    port.SetName(CharsOf(Xs(260)));
    ASSERT_EQ(Query(300), RC_SUCCESS);
    port.SetName({'A', 'B'});
    buffer = Filled();
    EXPECT_EQ(Query(), RC_SUCCESS);
    EXPECT_EQ(buffer, Filled(Hex("'AB' 00")));
}

// The name is the one allocation; the buffer the port fills needs none.
TEST_F(PrinterName, AllocationFailuresGiveTheMemoryCode) {
    port.SetName("Bench");
    uint64_t n = 1;
    for (;; ++n) {
        log.Clear();
        buffer = Filled();
        int32_t result;
        {
            alloc_failure::Scope failing(n);
            result = Query();
            if (!alloc_failure::Reached()) break;
        }
        EXPECT_EQ(result, RC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(buffer, Filled()) << "allocation " << n;
        EXPECT_THAT(log.Only("Progress"), ElementsAre("Progress 0")) << "allocation " << n;
    }
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buffer, Filled(Hex("'Bench' 00")));
}

// Firmware version

struct FirmwareCase {
    const char* name;
    void (*script)(ScriptedPort&);
    int32_t size;
    int32_t result;
    Bytes buffer;
    std::vector<std::string> traffic;
};

std::vector<std::string> FirmwareExchange(size_t reads = 1) {
    std::vector<std::string> lines = {"Progress 0", "CheckStatus", "Write 1D 49 41", "Read"};
    for (size_t i = 1; i < reads; ++i) {
        lines.push_back("Pause 100");
        lines.push_back("Read");
    }
    return lines;
}

const std::vector<std::string> kFirmwareDone = Concat({FirmwareExchange(), {"Progress 100"}});

const FirmwareCase kFirmwareCases[] = {
    {"Text", [](ScriptedPort& p) { p.Reply(Hex("5F 'FW 1.07' 00")); }, 64, RC_SUCCESS,
     Filled(Hex("'FW 1.07' 00")), kFirmwareDone},
    {"ExactFit", [](ScriptedPort& p) { p.Reply(Hex("5F 'FW 1.07' 00")); }, 8, RC_SUCCESS,
     Filled(Hex("'FW 1.07' 00")), kFirmwareDone},
    {"OneShort", [](ScriptedPort& p) { p.Reply(Hex("5F 'FW 1.07' 00")); }, 7, RC_ERR_PARAMETER,
     Filled(), FirmwareExchange()},
    {"EmptyText", [](ScriptedPort& p) { p.Reply(Hex("5F 00")); }, 1, RC_SUCCESS, Filled(Hex("00")),
     kFirmwareDone},
    {"AmidOtherBytes", [](ScriptedPort& p) { p.Reply(Hex("41 00 5F 'V2' 00 'junk' 00")); }, 3,
     RC_SUCCESS, Filled(Hex("'V2' 00")), kFirmwareDone},
    {"NoBlock", [](ScriptedPort& p) { p.Reply(Hex("'V2' 00")); }, 64, RC_ERR_RESPONSE, Filled(),
     FirmwareExchange()},
    {"NoTerminator", [](ScriptedPort& p) { p.Reply(Hex("5F 'V2'")); }, 64, RC_ERR_RESPONSE,
     Filled(), FirmwareExchange()},
    {"EmptyRead", [](ScriptedPort&) {}, 64, RC_ERR_NO_RESPONSE, Filled(), FirmwareExchange()},
    {"NeverAnswers", [](ScriptedPort& p) { p.WhenReadsRunOut(PORT_ERR_NO_DATA); }, 64,
     RC_ERR_NO_RESPONSE, Filled(), FirmwareExchange(51)},
    {"ReadFails", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_IO_5); }, 64, RC_ERR_PORT_IO,
     Filled(), FirmwareExchange()},
    {"Offline",
     [](ScriptedPort& p) { p.CheckStatusResult(PORT_ERR_OFFLINE); },
     64,
     RC_ERR_PORT_OFFLINE,
     Filled(),
     {"Progress 0", "CheckStatus"}},
};

class FirmwareVersions : public PortFixture, public ::testing::WithParamInterface<FirmwareCase> {};

// No purge before the command; the text is the first underscore block of the reply.
TEST_P(FirmwareVersions, AreCutOutOfTheReplyAndCopiedWithTheirTerminator) {
    const FirmwareCase& c = GetParam();
    c.script(port);
    Bytes buffer = Filled();
    EXPECT_EQ(GetFirmVer(handle, reinterpret_cast<char*>(buffer.data()), c.size), c.result);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_THAT(log.Lines(), ElementsAreArray(c.traffic));
}

INSTANTIATE_TEST_SUITE_P(Identity, FirmwareVersions, ::testing::ValuesIn(kFirmwareCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FirmwareVersion : public PortFixture {};

// The text slot is the one allocation.
TEST_F(FirmwareVersion, AllocationFailuresGiveTheMemoryCode) {
    port.WhenReadsRunOut(PORT_OK, Hex("5F 'V3' 00"));
    uint64_t n = 1;
    Bytes buffer;
    for (;; ++n) {
        log.Clear();
        buffer = Filled();
        int32_t result;
        {
            alloc_failure::Scope failing(n);
            result = GetFirmVer(handle, reinterpret_cast<char*>(buffer.data()), 64);
            if (!alloc_failure::Reached()) break;
        }
        EXPECT_EQ(result, RC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(buffer, Filled()) << "allocation " << n;
        EXPECT_THAT(log.Only("Progress"), ElementsAre("Progress 0")) << "allocation " << n;
    }
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buffer, Filled(Hex("'V3' 00")));
}

TEST(IdentityNullPort, BothExportsAreRefusedWithoutProgress) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    Bytes buffer = Filled();
    char* text = reinterpret_cast<char*>(buffer.data());
    EXPECT_EQ(GetPrinterName(handle, text, 64), RC_ERR_PARAMETER);
    EXPECT_EQ(GetFirmVer(handle, text, 64), RC_ERR_PARAMETER);
    EXPECT_EQ(buffer, Filled());
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

}  // namespace
