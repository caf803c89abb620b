// SPDX-License-Identifier: Apache-2.0
// One line per device for a fleet: its URI, maker and serial, whether it answered, and the
// counter nearest its --warn limit; as a table for a person or a JSON object for a script.
#ifndef PRNINFO_CLI_FLEET_SUMMARY_H
#define PRNINFO_CLI_FLEET_SUMMARY_H

#include <optional>
#include <string>
#include <vector>

#include "report/device_report.h"
#include "report/format_json.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct NearestLimit {
    const CounterReading* reading = nullptr;
    uint64_t limit = 0;
    double fraction = 0;  // current / limit
    bool over = false;
};

// Of the counters read that have a limit, the one nearest it (or furthest beyond); none when
// no counter read has one.
std::optional<NearestLimit> FindNearestLimit(const DeviceReport& report, const WarnLimits& limits);

// The table: a heading, then a line per report, columns as wide as their widest cell.
std::string SummaryTable(const std::vector<DeviceReport>& reports, const WarnLimits& limits);

// The summary of one device for its JSON document.
Json SummaryJson(const DeviceReport& report, const WarnLimits& limits);

}  // namespace prninfo::cli

#endif
