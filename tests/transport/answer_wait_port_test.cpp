// SPDX-License-Identifier: Apache-2.0
// The answer-wait port over the in-process simulator, through the real library: a command the
// device leaves unanswered is given up once the port below would take no reply as its own any
// more (ten times the slowest answer, at least the floor and 300 ms, once the device has answered
// three times; the port's longest wait before), instead of after the library's own 5 s.
#include "answer_wait_port.h"

#include <gtest/gtest.h>

#include <chrono>

#include "prninfo.h"

using namespace prninfo::transport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(AnswerWaitPort, GivesUpOnASilentCommandOnceNoReplyWouldBeItsOwn) {
    const struct {
        const char* uri;
        int answers;  // before the silent command
        std::chrono::milliseconds floor;
        std::chrono::milliseconds at_least;
        std::chrono::milliseconds below;
    } cases[] = {
        {"sim:", 3, 300ms, 300ms, 2000ms},            // answers within milliseconds: the floor
        {"sim:?answer=40", 3, 100ms, 400ms, 2000ms},  // answers in 40 ms: ten of those
        {"sim:", 1, 100ms, 2000ms, 4000ms},           // too few answers to go by
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + ", " + std::to_string(c.answers) + " answers");
        OpenResult opened = OpenPort(c.uri);
        ASSERT_EQ(opened.Error(), "");
        AnswerWaitPort port(std::move(opened.Value()), c.floor);
        PrnInfoHandle handle = Initialize(&port);
        for (int i = 0; i < c.answers; ++i) {
            char firmware[64] = {};
            ASSERT_EQ(GetFirmVer(handle, firmware, sizeof firmware), RC_SUCCESS);
        }
        EXPECT_FALSE(port.TakeGaveUp());

        MaintenanceCounterRecord lacking = {};
        lacking.nRequestFlags = MCF_CHECK_SCAN;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(GetMaintenanceCounterValue(handle, &lacking), RC_ERR_PORT_IO);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_GE(waited.count(), c.at_least.count());
        EXPECT_LT(waited.count(), c.below.count());  // the library alone waits 5 s
        EXPECT_TRUE(port.TakeGaveUp());
        EXPECT_FALSE(port.TakeGaveUp());

        uint32_t line_feeds = 0;
        EXPECT_EQ(GetLineFeedCounter(handle, &line_feeds), RC_SUCCESS);
        EXPECT_FALSE(port.TakeGaveUp());
        Finalize(&handle);
    }
}

}  // namespace
