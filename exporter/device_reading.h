// SPDX-License-Identifier: Apache-2.0
// What the exporter holds of one device between polls: the latest readings of each part and when
// they were made.
#ifndef PRNINFO_EXPORTER_DEVICE_READING_H
#define PRNINFO_EXPORTER_DEVICE_READING_H

#include <chrono>
#include <optional>

#include "report/device_report.h"

namespace prninfo::cli {

using WallClock = std::chrono::system_clock;

struct PollTimes {
    // When the last poll ended, whatever came of it; nothing before the first.
    std::optional<WallClock::time_point> last_attempt;
    // When the last poll that the device answered ended.
    std::optional<WallClock::time_point> last_success;
};

struct DeviceReading {
    // Each part as last read; whether the device was opened and answered, how long it took and
    // what failed are those of the last poll.
    DeviceReport report;
    PollTimes times;
};

// Opened and answered: the device is there, whatever single parts failed.
inline bool Answered(const DeviceReport& report) {
    return report.opened && report.answered;
}

}  // namespace prninfo::cli

#endif
