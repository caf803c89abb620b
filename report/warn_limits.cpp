// SPDX-License-Identifier: Apache-2.0
#include "warn_limits.h"

#include "number_argument.h"

namespace prninfo::cli {

// Turns the --warn entries into a map from counter to limit and tests readings against it. The map
// is keyed by the pointer FindCounter returns, so LimitOf finds a limit only when a reading points
// to that same CounterName object; equal names in two objects would not match. Parsing stops at
// the first bad entry and returns its Failure, never a partial map.
Result<WarnLimits> ParseWarnLimits(const std::vector<std::string>& entries) {
    WarnLimits limits;
    for (const std::string& entry : entries) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            return Failure{"--warn '" + entry + "': expected COUNTER=N, e.g. auto-cuts=1000000"};
        }
        const std::string name = entry.substr(0, equals);
        const CounterName* counter = FindCounter(name);
        if (counter == nullptr) {
            return Failure{"--warn '" + entry + "': " + UnknownCounterMessage(name)};
        }
        const std::optional<uint64_t> limit = ParseUnsigned(entry.substr(equals + 1), UINT32_MAX);
        if (!limit) {
            return Failure{"--warn '" + entry +
                           "': the limit must be a whole number from 0 to 4294967295"};
        }
        // A later entry for the same counter replaces the earlier one.
        limits[counter] = *limit;
    }
    return limits;
}

std::optional<uint64_t> LimitOf(const WarnLimits& limits, const CounterName* counter) {
    const auto found = limits.find(counter);
    if (found == limits.end()) return std::nullopt;
    return found->second;
}

// A failed reading or a counter without a limit is never over. The bound itself is still within:
// with N = 1000000, 1000000 passes and 1000001 is flagged. `limit` tests presence, not value, so a
// limit of 0 counts and flags from 1 up.
bool OverLimit(const WarnLimits& limits, const CounterReading& reading) {
    const std::optional<uint64_t> limit = LimitOf(limits, reading.counter);
    return reading.ok() && limit && reading.current > *limit;
}

}  // namespace prninfo::cli
