// SPDX-License-Identifier: Apache-2.0
// GetDeviceID through the export: the one-byte answer, the second step it may call for, and the
// progress each course reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port_fixture.h"
#include "reply_bytes.h"

using ::testing::ElementsAreArray;

namespace {

// Runs GetDeviceID against a scripted port and compares the whole event log, in order, with the
// expected one. Step builds the lines of one command and its reads, and the tables join such steps
// with the closing progress lines. The fixture supplies the handle, the port and a log that takes
// both port calls and progress, so a missing, extra or misplaced event fails a test. Replies must
// be queued before Query runs. The destination starts at kUntouched, which no expected answer
// equals, so a result that was never written can be told from a real one.
constexpr int32_t kUntouched = -0x5A5A5A5B;

// One step as the port and the callback see it: progress 50 comes between the write and the
// first read.
std::vector<std::string> Step(const std::string& command, size_t reads = 1) {
    std::vector<std::string> lines = {"Progress 0",       "Purge",       "CheckStatus",
                                      "Write " + command, "Progress 50", "Read"};
    // Each read after the first follows a pause, so Step(command, 16) holds 6 + 15 * 2 = 36 lines:
    // sixteen reads with fifteen pauses between them.
    for (size_t i = 1; i < reads; ++i) {
        lines.push_back("Pause 100");
        lines.push_back("Read");
    }
    return lines;
}

// Built once and shared by the tables below, so these must stay defined above them: objects at
// namespace scope in one file are initialised in order of definition.
const std::vector<std::string> kIdStep = Step("1D 49 01");
const std::vector<std::string> kNumberStep = Step("1D 49 24");
const std::vector<std::string> kDone = {"Progress 100"};

class DeviceId : public PortFixture {
protected:
    int32_t Query() { return GetDeviceID(handle, &deviceId); }
    int32_t deviceId = kUntouched;
};

struct FirstReplyCase {
    const char* name;
    Bytes reply;
    int32_t deviceId;
};

class FirstReplies : public DeviceId, public ::testing::WithParamInterface<FirstReplyCase> {};

// Any first byte but 1 is the answer, taken unsigned; whatever follows it is ignored.
TEST_P(FirstReplies, FirstByteIsTheIdentifier) {
    port.Reply(GetParam().reply);
    EXPECT_EQ(Query(), RC_SUCCESS);
    EXPECT_EQ(deviceId, GetParam().deviceId);
    EXPECT_THAT(log.Lines(), ElementsAreArray(Concat({kIdStep, kDone})));
}

// FF must give 255, not -1. The last row follows its 02 with a well-formed number block, yet the
// answer is 2 and no second command goes out.
const FirstReplyCase kFirstReplies[] = {
    {"Zero", Hex("00"), 0},
    {"Space", Hex("20"), 32},
    {"AllBits", Hex("FF"), 255},
    {"Two", Hex("02 3D 24 '9' 00"), 2},
};

INSTANTIATE_TEST_SUITE_P(DeviceId, FirstReplies, ::testing::ValuesIn(kFirstReplies),
                         [](const auto& info) { return std::string(info.param.name); });

struct SecondStepCase {
    const char* name;
    Bytes firstReply;
    void (*script)(ScriptedPort&);
    int32_t result;
    int32_t deviceId;
    std::vector<std::string> traffic;
};

class SecondStep : public DeviceId, public ::testing::WithParamInterface<SecondStepCase> {};

TEST_P(SecondStep, AnswerOneAsksForTheNumber) {
    // The order of these two lines matters: the first reply must be queued ahead of what the
    // script adds, since the first step reads first.
    port.Reply(GetParam().firstReply);
    GetParam().script(port);
    EXPECT_EQ(Query(), GetParam().result);
    EXPECT_EQ(deviceId, GetParam().deviceId);
    EXPECT_THAT(log.Lines(), ElementsAreArray(GetParam().traffic));
}

// Success reports 100 twice in a row, a failure in the second step reports none, and the
// destination then keeps its old value although the first step had an answer. The last row queues
// PORT_OK ahead of the failing status, because the first step's own status check takes the first
// result.
const SecondStepCase kSecondSteps[] = {
    {"Number", Hex("01"), [](ScriptedPort& p) { p.Reply(Hex("3D 24 '12' 00")); }, RC_SUCCESS, 12,
     Concat({kIdStep, kNumberStep, kDone, kDone})},
    {"Negative", Hex("01"), [](ScriptedPort& p) { p.Reply(Hex("3D 24 '-7' 00")); }, RC_SUCCESS, -7,
     Concat({kIdStep, kNumberStep, kDone, kDone})},
    {"FirstReplyLonger", Hex("01 41 42"), [](ScriptedPort& p) { p.Reply(Hex("3D 24 '5' 00")); },
     RC_SUCCESS, 5, Concat({kIdStep, kNumberStep, kDone, kDone})},
    {"WrongBlock", Hex("01"), [](ScriptedPort& p) { p.Reply(Hex("5F '1' 00")); }, RC_ERR_RESPONSE,
     kUntouched, Concat({kIdStep, kNumberStep})},
    {"EmptyBlock", Hex("01"), [](ScriptedPort& p) { p.Reply(Hex("3D 24 00")); }, RC_ERR_RESPONSE,
     kUntouched, Concat({kIdStep, kNumberStep})},
    {"NeverAnswers", Hex("01"), [](ScriptedPort& p) { p.WhenReadsRunOut(PORT_ERR_NO_DATA); },
     RC_ERR_NO_RESPONSE, kUntouched, Concat({kIdStep, Step("1D 49 24", 16)})},
    {"SendFails", Hex("01"),
     [](ScriptedPort& p) { p.CheckStatusResult(PORT_OK).CheckStatusResult(PORT_ERR_OFFLINE); },
     RC_ERR_PORT_OFFLINE, kUntouched, Concat({kIdStep, {"Progress 0", "Purge", "CheckStatus"}})},
};

INSTANTIATE_TEST_SUITE_P(DeviceId, SecondStep, ::testing::ValuesIn(kSecondSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceId, FirstStepFailuresKeepTheDestination) {
    struct Case {
        const char* name;
        void (*script)(ScriptedPort&);
        int32_t result;
        std::vector<std::string> traffic;
    };
    const Case cases[] = {
        // Fifteen pauses at most: a printer without the command is given up on after 1.5 s.
        {"NeverAnswers", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_NO_DATA, 16); },
         RC_ERR_NO_RESPONSE, Step("1D 49 01", 16)},
        {"EmptyRead", [](ScriptedPort&) {}, RC_ERR_NO_RESPONSE, kIdStep},
        {"ReadFails", [](ScriptedPort& p) { p.EmptyReads(PORT_ERR_OFFLINE); }, RC_ERR_PORT_OFFLINE,
         kIdStep},
        {"Offline",
         [](ScriptedPort& p) { p.CheckStatusResult(PORT_ERR_NOT_READY); },
         RC_ERR_PORT_OFFLINE,
         {"Progress 0", "Purge", "CheckStatus"}},
    };
    // All cases share one handle and one port, so a script must queue just what its call uses up;
    // a leftover would be taken by the next case.
    for (const Case& c : cases) {
        log.Clear();
        c.script(port);
        EXPECT_EQ(Query(), c.result) << c.name;
        EXPECT_EQ(deviceId, kUntouched) << c.name;
        EXPECT_THAT(log.Lines(), ElementsAreArray(c.traffic)) << c.name;
    }
}

// Both steps over short replies need no memory at all.
TEST_F(DeviceId, NeedsNoAllocation) {
    // One answer serves both steps: its first byte asks for the number that follows.
    port.WhenReadsRunOut(PORT_OK, Hex("01 3D 24 '77' 00"));
    // Arms the very first allocation to fail, so Reached() staying false shows that none was
    // attempted.
    alloc_failure::Scope failing(1);
    EXPECT_EQ(Query(), RC_SUCCESS);
    EXPECT_FALSE(alloc_failure::Reached());
    EXPECT_EQ(deviceId, 77);
}

TEST(DeviceIdNullPort, IsRefusedWithoutProgress) {
    EventLog log;
    PrnInfoHandle handle = Initialize(nullptr);
    ASSERT_NE(handle, nullptr);
    // The callback is registered so that the empty log below means something: the refusal comes
    // before progress 0 is reported, not merely before the port is used.
    ASSERT_EQ(RegisterCallback(handle, RecordProgress, &log), RC_SUCCESS);
    int32_t deviceId = kUntouched;
    EXPECT_EQ(GetDeviceID(handle, &deviceId), RC_ERR_PARAMETER);
    EXPECT_EQ(deviceId, kUntouched);
    EXPECT_TRUE(log.Lines().empty());
    Finalize(&handle);
}

}  // namespace
