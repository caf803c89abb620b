// SPDX-License-Identifier: Apache-2.0
// sim: opens the in-process simulator behind the same Port as the links.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "every_export.h"
#include "open_port.h"
#include "prninfo.h"

using namespace prninfo::transport;
using Clock = std::chrono::steady_clock;

namespace {

// Runs library calls against simulated printers inside the test process, each opened by a sim:
// URI. The tests use several profiles at once from separate threads, check how an unknown profile
// is refused, end a query by a deadline, and compare the lines from slow devices with those from
// the default one.
TEST(SimPort, EachProfileGivesItsOwnNameOnItsOwnThreadAtOnce) {
    const std::pair<const char*, const char*> profiles[] = {
        {"sim:", "SIM-R80 Receipt"},
        {"sim:receipt58", "SIM-R58 Receipt"},
        {"sim:slip-micr", "SIM-S90 Slip MICR"},
        {"sim:check-scanner", "SIM-C20 Check Scanner"},
    };
    std::vector<std::unique_ptr<Port>> ports;
    for (const auto& [uri, name] : profiles) {
        OpenResult opened = OpenPort(uri);
        ASSERT_EQ(opened.Error(), "") << uri;
        EXPECT_EQ(opened.Value()->Transport(), "sim");
        EXPECT_EQ(opened.Value()->Uri(), uri);
        ports.push_back(std::move(opened.Value()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i) {
        // The index is copied because the loop variable moves on; what is captured by reference
        // outlives the threads, which are joined below. Each thread uses its own port and handle,
        // and the atomic counter is the only thing they all write.
        threads.emplace_back([&, i] {
            PrnInfoHandle handle = Initialize(ports[i].get());
            for (int round = 0; round < 200; ++round) {
                char name[300] = {};
                if (GetPrinterName(handle, name, sizeof name) != RC_SUCCESS ||
                    std::string(name) != profiles[i].second) {
                    ++wrong;
                }
            }
            char firmware[64] = {};
            if (GetFirmVer(handle, firmware, sizeof firmware) != RC_SUCCESS) ++wrong;
            Finalize(&handle);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(SimPort, BadTargetsAreRefusedAndADeadlineEndsQueriesAtOnce) {
    OpenResult unknown = OpenPort("sim:no-such-profile");
    EXPECT_FALSE(unknown.Ok());
    // A match at position 0 means the message starts with the URI and a colon.
    EXPECT_EQ(unknown.Error().rfind("sim:no-such-profile: ", 0), 0u) << unknown.Error();
    EXPECT_NE(unknown.Error().find("no-such-profile"), std::string::npos);

    OpenResult silent = OpenPort("sim:?silent=all");
    ASSERT_EQ(silent.Error(), "");
    // The deadline has already passed when the first command runs. The silent device would never
    // answer, so the expected code is the port I/O error of a passed deadline and not the one for
    // no response.
    silent.Value()->SetDeadline(Clock::now());
    Clock::time_point start = Clock::now();
    PrnInfoHandle handle = Initialize(silent.Value().get());
    uint32_t value = 0;
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_ERR_PORT_IO);
    Finalize(&handle);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

// In process as over a link: a device slower than the library waits gives each reply to its own
// command.
TEST(SimPort, ASlowDeviceGivesWhatAFastOneGives) {
    OpenResult fast = OpenPort("sim:");
    ASSERT_EQ(fast.Error(), "");
    // Finished before the slow runs start, so the threads have no part in the reference lines.
    const std::vector<std::string> expected = RunInformationExports(fast.Value().get());
    const char* slow[] = {"sim:?answer=250", "sim:?jitter=1000&seed=5"};
    std::vector<std::string> got[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::thread([&, i] {
            OpenResult opened = OpenPort(slow[i]);
            // If the port does not open, the result stays empty and differs from the expected
            // three lines, so the failure shows in the comparison after the join.
            if (opened.Ok()) got[i] = RunInformationExports(opened.Value().get());
        });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(got[0], expected) << slow[0];
    EXPECT_EQ(got[1], expected) << slow[1];
}

}  // namespace
