// SPDX-License-Identifier: Apache-2.0
// How the exporter reads one device: CollectReport with identity (when asked) and every counter
// the device has, leaving out those it was found to lack (CounterMemory). Tests and benchmarks
// may give another collector of the same shape.
#ifndef PRNINFO_EXPORTER_REPORT_COLLECTOR_H
#define PRNINFO_EXPORTER_REPORT_COLLECTOR_H

#include <chrono>
#include <functional>
#include <string>

#include "report/device_report.h"

namespace prninfo::cli {

using Clock = std::chrono::steady_clock;

struct PollRequest {
    // No port call of the poll may wait past it.
    Clock::time_point deadline = Clock::time_point::max();
    bool identity = true;  // identity and configuration besides the counters
};

// Reads one device; must not throw past its own failures (the callers catch what it throws).
using PollCollector = std::function<DeviceReport(const std::string& uri, const PollRequest&)>;

PollCollector ReportCollector(std::chrono::milliseconds answer_wait = CollectOptions{}.answer_wait);

}  // namespace prninfo::cli

#endif
