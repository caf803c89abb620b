// SPDX-License-Identifier: Apache-2.0
// The real library over an in-process simulated device on a hand-driven clock.
#ifndef PRNINFO_SIM_TEST_SIM_PRINTER_H
#define PRNINFO_SIM_TEST_SIM_PRINTER_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "in_process_port.h"
#include "prninfo.h"
#include "simulated_pause.h"

namespace simtest {

// Ties one simulated port, the library handle opened on it and the library's pauses to a single
// ManualClock, so Millis reads simulated time. The constructor opens the port, redirects the
// pauses, then initializes the handle. The pause clock is process-wide, so a second live instance
// would take it over.
struct SimPrinter {
    explicit SimPrinter(const std::string& target)
        : clock(std::make_shared<prninfo::sim::ManualClock>()) {
        std::string error;
        port = prninfo::sim::OpenInProcessPort(target, &error, clock);
        EXPECT_TRUE(port) << target << ": " << error;
        UsePauseClock(clock.get());
        if (port) handle = Initialize(port.get());
    }
    ~SimPrinter() {
        // Members are destroyed after this body, so the port is still there for Finalize and the
        // pause clock is cleared before its owner goes.
        Finalize(&handle);
        UsePauseClock(nullptr);
    }
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // Simulated milliseconds that `call` took, pauses and waits included.
    template <typename Call>
    long long Millis(Call call) {
        const auto start = clock->Now();
        call();
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - start).count();
    }

    const prninfo::sim::Profile& profile() const { return port->profile(); }

    std::shared_ptr<prninfo::sim::ManualClock> clock;
    std::unique_ptr<prninfo::sim::InProcessPort> port;
    PrnInfoHandle handle = nullptr;
};

}  // namespace simtest

#endif
