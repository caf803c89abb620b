// The answer-wait port over the in-process simulator, through the real library: a command the
// device leaves unanswered is given up after the floor, or after ten times the slowest answer
// when that is longer, instead of after the library's own 5 s.
#include "answer_wait_port.h"

#include <gtest/gtest.h>

#include <chrono>

#include "prninfo.h"

using namespace prninfo::transport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(AnswerWaitPort, GivesUpOnASilentCommandAfterTheFloorOrTenSlowestAnswers) {
    const struct {
        const char* uri;
        std::chrono::milliseconds floor;
        std::chrono::milliseconds at_least;
    } cases[] = {
        {"sim:", 300ms, 300ms},            // answers within milliseconds: the floor holds
        {"sim:?answer=40", 100ms, 400ms},  // answers in 40 ms: ten of those
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        OpenResult opened = OpenPort(c.uri);
        ASSERT_EQ(opened.Error(), "");
        AnswerWaitPort port(std::move(opened.Value()), c.floor);
        PrnInfoHandle handle = Initialize(&port);
        char firmware[64] = {};
        ASSERT_EQ(GetFirmVer(handle, firmware, sizeof firmware), RC_SUCCESS);
        EXPECT_FALSE(port.TakeGaveUp());

        MaintenanceCounterRecord lacking = {};
        lacking.nRequestFlags = MCF_CHECK_SCAN;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(GetMaintenanceCounterValue(handle, &lacking), RC_ERR_PORT_IO);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_GE(waited.count(), c.at_least.count());
        EXPECT_LT(waited.count(), 4000);  // the library alone waits 5 s
        EXPECT_TRUE(port.TakeGaveUp());
        EXPECT_FALSE(port.TakeGaveUp());

        uint32_t line_feeds = 0;
        EXPECT_EQ(GetLineFeedCounter(handle, &line_feeds), RC_SUCCESS);
        EXPECT_FALSE(port.TakeGaveUp());
        Finalize(&handle);
    }
}

}  // namespace
