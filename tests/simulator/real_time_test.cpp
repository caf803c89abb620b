// SPDX-License-Identifier: Apache-2.0
// The shipped library against the in-process simulator in real time: what the simulated clock
// stands for in the other tests, checked once on the real one. Bounds are generous; they show a
// fault's absence, not a speed.
#include <gtest/gtest.h>

#include <chrono>

#include "in_process_port.h"
#include "prninfo.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(RealTime, AnAnswerCostsItsAnswerTimeAndSilenceTheWaitAndOnePoll) {
    std::string error;
    auto port = prninfo::sim::OpenInProcessPort("receipt80?answer=30&silent=info:74", &error);
    ASSERT_TRUE(port) << error;
    PrnInfoHandle handle = Initialize(port.get());

    char firmware[64] = {};
    auto start = Clock::now();
    ASSERT_EQ(GetFirmVer(handle, firmware, sizeof firmware), RC_SUCCESS);
    const long long answered = MillisSince(start);
    EXPECT_STREQ(firmware, "R80 Ver 2.04");
    EXPECT_GE(answered, 30);
    EXPECT_LT(answered, 90);  // well before the library's first 100 ms poll

    // The number step allows two reads: the 100 ms first-byte wait and one 100 ms pause.
    PrinterInformationRecord record{};
    record.nRequestFlags = PIF_NUMERIC_INFO;
    start = Clock::now();
    ASSERT_EQ(GetPrinterInformation(handle, &record, 0), RC_SUCCESS);
    const long long silent = MillisSince(start);
    EXPECT_EQ(record.nNumericInfo, 0);
    EXPECT_GE(silent, 190);  // a host's sleep may end a little early
    EXPECT_LT(silent, 1500);
    Finalize(&handle);
}

}  // namespace
