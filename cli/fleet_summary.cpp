// SPDX-License-Identifier: Apache-2.0
#include "fleet_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "report/text_escape.h"
#include "text_layout.h"

namespace prninfo::cli {

namespace {

constexpr size_t kColumns = 5;
using Row = std::array<std::string, kColumns>;

std::string Answered(const DeviceReport& report) {
    if (!report.opened) return "cannot open";
    return report.answered ? "yes" : "no";
}

std::string TextOr(const Reading<std::string>& reading, const char* none) {
    // A text that was read but is empty shows the same placeholder as one that failed.
    return reading.ok() && !reading.value.empty() ? TerminalText(reading.value) : none;
}

std::string Percent(double fraction) {
    char text[32];
    // The cap turns the infinite fraction of an exceeded zero limit into a printable 99900%; 45 of
    // 60 gives 75%.
    std::snprintf(text, sizeof text, "%.0f%%", std::min(fraction, 999.0) * 100);
    return text;
}

std::string NearestText(const DeviceReport& report, const WarnLimits& limits) {
    if (limits.empty()) return "(no --warn)";
    const std::optional<NearestLimit> nearest = FindNearestLimit(report, limits);
    if (!nearest) return "-";
    return std::string(nearest->reading->counter->cli_name) + " " +
           std::to_string(nearest->reading->current) + "/" + std::to_string(nearest->limit) + " (" +
           Percent(nearest->fraction) + (nearest->over ? ", beyond" : "") + ")";
}

Row RowOf(const DeviceReport& report, const WarnLimits& limits) {
    return {TerminalText(report.uri), TextOr(report.identity.maker, "-"),
            TextOr(report.identity.serial, "-"), Answered(report),
            report.opened ? NearestText(report, limits) : "-"};
}

}  // namespace

// The result points into report.counters, so it is valid only while the report lives and that list
// is unchanged.
std::optional<NearestLimit> FindNearestLimit(const DeviceReport& report, const WarnLimits& limits) {
    std::optional<NearestLimit> nearest;
    for (const CounterReading& reading : report.counters) {
        const std::optional<uint64_t> limit = LimitOf(limits, reading.counter);
        if (!reading.ok() || !limit) continue;
        NearestLimit candidate;
        candidate.reading = &reading;
        candidate.limit = *limit;
        // A zero limit can't be divided by: a count of 0 is exactly at it (1.0), and a higher
        // count is infinitely far beyond, ahead of every finite fraction.
        candidate.fraction = *limit == 0 ? (reading.current == 0 ? 1.0 : HUGE_VAL)
                                         : static_cast<double>(reading.current) / *limit;
        candidate.over = OverLimit(limits, reading);
        // The strict comparison keeps the earlier counter on a tie.
        if (!nearest || candidate.fraction > nearest->fraction) nearest = candidate;
    }
    return nearest;
}

std::string SummaryTable(const std::vector<DeviceReport>& reports, const WarnLimits& limits) {
    std::vector<Row> rows = {{"Device", "Maker", "Serial", "Answered", "Nearest limit"}};
    for (const DeviceReport& report : reports) rows.push_back(RowOf(report, limits));
    std::array<size_t, kColumns> widths{};
    // The heading is row 0, so it takes part in the widths. They are measured in terminal columns,
    // not bytes, because a character may take several bytes.
    for (const Row& row : rows) {
        for (size_t i = 0; i < kColumns; ++i)
            widths[i] = std::max(widths[i], DisplayColumns(row[i]));
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < kColumns; ++i) {
            line += row[i];
            // widths[i] is the maximum over these same rows, so the subtraction can't wrap: a
            // 5-column cell in a 9-column column gets 6 spaces. The last column gets none, which
            // avoids trailing blanks.
            if (i + 1 < kColumns) line += std::string(widths[i] + 2 - DisplayColumns(row[i]), ' ');
        }
        out += line + '\n';
    }
    return out;
}

Json SummaryJson(const DeviceReport& report, const WarnLimits& limits) {
    Json summary = Json::object();
    // Unlike the table, an empty text that was read stays here as an empty string; the key is left
    // out only when the reading failed.
    if (report.identity.maker.ok()) summary["maker"] = ValidUtf8(report.identity.maker.value);
    if (report.identity.serial.ok()) summary["serial"] = ValidUtf8(report.identity.serial.value);
    summary["answered"] = report.opened && report.answered;
    // Without a limited counter that was read, the key is absent rather than null.
    if (const std::optional<NearestLimit> nearest = FindNearestLimit(report, limits)) {
        summary["nearest_limit"] = {{"name", nearest->reading->counter->cli_name},
                                    {"current", nearest->reading->current},
                                    {"limit", nearest->limit},
                                    {"over_limit", nearest->over}};
    }
    return summary;
}

}  // namespace prninfo::cli
