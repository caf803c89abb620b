// SPDX-License-Identifier: Apache-2.0
#include "exposition.h"

#include <cstdio>
#include <sstream>

#include "report/format_prometheus.h"
#include "report/text_escape.h"

namespace prninfo::cli {
namespace {

// Without any label the result is empty, not "{}". With the device label and a label site=a it is
// {device="URI",site="a"}. Values are escaped, names are not.
std::string SeriesLabels(const DeviceReport& report, bool device_label) {
    std::string labels;
    auto add = [&](const std::string& name, const std::string& value) {
        labels += (labels.empty() ? "{" : ",") + name + "=\"" + PrometheusLabelValue(value) + '"';
    };
    if (device_label) add("device", report.uri);
    for (const auto& [name, value] : report.labels) add(name, value);
    return labels.empty() ? labels : labels + "}";
}

// Works in whole milliseconds, so no digits are lost to floating point: 1740816000120 becomes
// "1740816000.120", and the zero padding keeps 5 ms as ".005".
std::string EpochSeconds(WallClock::time_point when) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

// The member pointer picks which of the two poll times to write, so both families share this code.
// The readings must not be null.
void TimeFamily(std::ostream& out, const Readings& readings, bool device_label, const char* name,
                const char* help, std::optional<WallClock::time_point> PollTimes::*time) {
    bool any = false;
    for (const auto& reading : readings) {
        const auto& when = reading->times.*time;
        if (!when) continue;
        // The header waits for the first device that has this time; a family without samples is
        // left out whole.
        if (!any) out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << " gauge\n";
        any = true;
        out << name << SeriesLabels(reading->report, device_label) << ' ' << EpochSeconds(*when)
            << '\n';
    }
}

}  // namespace

// A device not polled yet appears in neither family, and one that has been polled but has never
// answered appears only in the first.
void WritePollTimes(std::ostream& out, const Readings& readings, bool device_label) {
    TimeFamily(out, readings, device_label, "prninfo_last_attempt_timestamp_seconds",
               "When the last poll of the device ended, whatever came of it (seconds since the "
               "epoch).",
               &PollTimes::last_attempt);
    TimeFamily(out, readings, device_label, "prninfo_last_success_timestamp_seconds",
               "When the last poll that the device answered ended: the age of its readings "
               "(seconds since the epoch).",
               &PollTimes::last_success);
}

std::string RenderExposition(const Readings& readings, bool device_label,
                             const WarnLimits* limits) {
    std::vector<DeviceReport> reports;
    reports.reserve(readings.size());
    // The readings are shared and const, so their reports are copied into the vector that
    // WritePrometheus() is given.
    for (const auto& reading : readings) reports.push_back(reading->report);
    std::ostringstream out;
    PrometheusOptions options;
    options.device_label = device_label;
    options.limits = limits;
    WritePrometheus(out, reports, options);
    // The times follow the reports' own families, each family with its samples kept together.
    WritePollTimes(out, readings, device_label);
    return out.str();
}

}  // namespace prninfo::cli
