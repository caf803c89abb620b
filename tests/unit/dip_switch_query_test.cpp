// SPDX-License-Identifier: Apache-2.0
// GetDipSwitchValue through the export: the command each selector sends, the two words, the
// failures, and the progress that brackets every outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/printer_info_engine.h"
#include "lock_recorder.h"
#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint16_t kUntouched = 0xA5A5;

const Bytes kDipReply = Hex("5F 01 02 03 04 00");

std::vector<std::string> Exchange(const std::string& command, size_t reads = 1) {
    std::vector<std::string> lines = {"CheckStatus", "Write " + command, "Read"};
    for (size_t i = 1; i < reads; ++i) {
        lines.push_back("Pause 100");
        lines.push_back("Read");
    }
    return lines;
}

std::vector<std::string> Bracketed(const std::vector<std::string>& traffic) {
    return Concat({{"Progress 0"}, traffic, {"Progress 100"}});
}

class DipSwitch : public PortFixture {
protected:
    int32_t Query(int32_t selector) { return GetDipSwitchValue(handle, &first, &second, selector); }
    uint16_t first = kUntouched;
    uint16_t second = kUntouched;
};

struct SelectorCase {
    int32_t selector;
    const char* command;
};

TEST_F(DipSwitch, SelectorZeroAsksWithOneCommandAnyOtherWithTheSecond) {
    const SelectorCase cases[] = {
        {0, "1D 49 6F"}, {1, "1D 49 70"}, {-1, "1D 49 70"}, {INT_MIN, "1D 49 70"}};
    for (const SelectorCase& c : cases) {
        log.Clear();
        first = second = kUntouched;
        port.Reply(kDipReply);
        EXPECT_EQ(Query(c.selector), RC_SUCCESS) << c.selector;
        EXPECT_EQ(first, 513) << c.selector;
        EXPECT_EQ(second, 1027) << c.selector;
        // No purge: a stale reply at the port would be taken for the answer.
        EXPECT_THAT(log.Lines(), ElementsAreArray(Bracketed(Exchange(c.command)))) << c.selector;
    }
}

struct FailureCase {
    const char* name;
    void (*script)(ScriptedPort&);
    int32_t result;
    std::vector<std::string> traffic;
};

// Whatever goes wrong past the argument tests, the callback sees 0 and 100 and the words stay.
TEST_F(DipSwitch, FailuresKeepTheWordsAndStillReportBothProgressPoints) {
    const FailureCase cases[] = {
        {"ShortBlock", [](ScriptedPort& p) { p.Reply(Hex("5F 01 02 03 00")); }, RC_ERR_RESPONSE,
         Exchange("1D 49 6F")},
        {"NoBlock", [](ScriptedPort& p) { p.Reply(Hex("01 02 03 04 00")); }, RC_ERR_RESPONSE,
         Exchange("1D 49 6F")},
        {"EmptyRead", [](ScriptedPort&) {}, RC_ERR_NO_RESPONSE, Exchange("1D 49 6F")},
        {"NeverAnswers", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_NO_DATA, 51); },
         RC_ERR_NO_RESPONSE, Exchange("1D 49 6F", 51)},
        {"ReadFails", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_DEVICE); }, RC_ERR_PORT_DEVICE,
         Exchange("1D 49 6F")},
        {"Offline",
         [](ScriptedPort& p) { p.CheckStatusResult(PORT_ERR_OFFLINE); },
         RC_ERR_PORT_OFFLINE,
         {"CheckStatus"}},
        {"WriteBusy",
         [](ScriptedPort& p) { p.WriteResult(PORT_ERR_WRITE_BUSY); },
         RC_ERR_PORT_BUSY,
         {"CheckStatus", "Write 1D 49 6F"}},
    };
    for (const FailureCase& c : cases) {
        log.Clear();
        c.script(port);
        EXPECT_EQ(Query(0), c.result) << c.name;
        EXPECT_EQ(first, kUntouched) << c.name;
        EXPECT_EQ(second, kUntouched) << c.name;
        EXPECT_THAT(log.Lines(), ElementsAreArray(Bracketed(c.traffic))) << c.name;
    }
}

// The exchange runs on an engine of its own: the reply the handle holds from its last exchange
// is still there afterwards.
TEST_F(DipSwitch, HandlesOwnReplyIsLeftAsItWas) {
    port.Reply(Hex("5F 'V1' 00"));
    char text[8];
    ASSERT_EQ(GetFirmVer(handle, text, sizeof text), RC_SUCCESS);
    const CPrinterInfoEngine* engine = reinterpret_cast<const CPrinterInfoEngine*>(handle);
    const uint8_t* held = engine->m_pResponse;
    const Bytes before(held, held + engine->m_nResponseLen);

    port.Reply(kDipReply);
    EXPECT_EQ(Query(0), RC_SUCCESS);
    EXPECT_EQ(engine->m_pResponse, held);
    EXPECT_EQ(Bytes(engine->m_pResponse, engine->m_pResponse + engine->m_nResponseLen), before);
    EXPECT_EQ(before, Hex("5F 'V1' 00"));
}

struct HostFailure {};

void PRNINFO_CALL ThrowAtTheEnd(int32_t percent, void* log) {
    RecordProgress(percent, log);
    if (percent == 100) throw HostFailure{};
}

// A host callback that throws is caught at the export; the local engine goes all the same.
TEST_F(DipSwitch, CallbackThatThrowsLeavesNoLocalEngineBehind) {
    ASSERT_EQ(RegisterCallback(handle, ThrowAtTheEnd, &log), RC_SUCCESS);
    port.Reply(kDipReply);
    const int64_t live = alloc_failure::Live();
    EXPECT_EQ(Query(0), RC_ERR_UNKNOWN);
    EXPECT_EQ(alloc_failure::Live(), live);
    EXPECT_EQ(first, 513);
    EXPECT_EQ(second, 1027);
    EXPECT_THAT(log.Lines(), ElementsAreArray(Bracketed(Exchange("1D 49 6F"))));
}

// A short reply needs no memory; one longer than a read's worth needs it to be held (the first
// allocation) and for the parser's copy (the second). Either failing gives the memory code
// between the two progress points, after the exchange, and nothing leaks.
TEST_F(DipSwitch, AllocationFailuresGiveTheMemoryCode) {
    port.Reply(kDipReply);
    {
        alloc_failure::Scope failing(1);
        EXPECT_EQ(Query(0), RC_SUCCESS);
        EXPECT_FALSE(alloc_failure::Reached());
    }
    Bytes longReply = kDipReply;
    longReply.resize(PORT_READ_CHUNK, 0x41);
    uint64_t n = 1;
    for (;; ++n) {
        log.Clear();
        port.Reply(longReply, PORT_ERR_READ_PENDING).Reply({0x41});
        first = second = kUntouched;
        int32_t result;
        {
            alloc_failure::Scope failing(n);
            result = Query(0);
            if (!alloc_failure::Reached()) break;
        }
        EXPECT_EQ(result, RC_ERR_MEMORY) << "allocation " << n;
        EXPECT_EQ(first, kUntouched) << "allocation " << n;
        EXPECT_EQ(second, kUntouched) << "allocation " << n;
        EXPECT_THAT(log.Lines(), ElementsAreArray(Bracketed(Exchange("1D 49 6F", 2))))
            << "allocation " << n;
    }
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(first, 513);
}

TEST(DipSwitchNullPort, IsRefusedWithoutProgress) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    uint16_t first = kUntouched, second = kUntouched;
    alloc_failure::Off();
    {
        // A local engine would show as its lock initialised and deleted.
        EventLog::Active() = &log;
        LockRecording recording;
        EXPECT_EQ(GetDipSwitchValue(handle, &first, &second, 0), RC_ERR_PARAMETER);
        EventLog::Active() = nullptr;
    }
    EXPECT_EQ(alloc_failure::Made(), 0u);
    EXPECT_EQ(first, kUntouched);
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

}  // namespace
