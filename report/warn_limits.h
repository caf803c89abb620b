// SPDX-License-Identifier: Apache-2.0
// Maintenance alerts: --warn COUNTER=N flags a counter whose current value is beyond N, such as
// a cutter past its rated cuts.
#ifndef PRNINFO_REPORT_WARN_LIMITS_H
#define PRNINFO_REPORT_WARN_LIMITS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "counter_names.h"
#include "device_report.h"
#include "transport/result.h"

namespace prninfo::cli {

using WarnLimits = std::map<const CounterName*, uint64_t>;

// Fails on a bad entry, saying which and why.
Result<WarnLimits> ParseWarnLimits(const std::vector<std::string>& entries);

// The limit of a counter, if one was given.
std::optional<uint64_t> LimitOf(const WarnLimits& limits, const CounterName* counter);

bool OverLimit(const WarnLimits& limits, const CounterReading& reading);

}  // namespace prninfo::cli

#endif
