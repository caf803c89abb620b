#include "report_assessment.h"

#include <cstdio>

#include "format_table.h"
#include "report/exit_status.h"
#include "report/result_code_names.h"
#include "report/text_escape.h"

namespace prninfo::cli {

std::string OpenFailureReason(const std::string& uri, const std::string& error) {
    const std::string prefix = uri + ": ";
    return TerminalText(error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size())
                                                                     : error);
}

std::string OpenFailureText(const std::string& uri, const std::string& error) {
    return TerminalText(uri) + ": cannot open: " + OpenFailureReason(uri, error);
}

std::string TimeoutText(const std::string& uri, double timeout_seconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
    return TerminalText(uri) + ": its --timeout of " + seconds +
           " s ran out: what was left failed at once";
}

std::string DescribeFailure(const FailedPart& failure) {
    if (failure.missing) {
        return failure.part + ": the device does not have this counter (" +
               ResultCodeName(failure.code) + ", " + std::to_string(failure.code) + ")";
    }
    return failure.part + ": " + FailureText(failure.code);
}

Assessment Assess(const DeviceReport& report, const WarnLimits& limits) {
    Assessment assessment;
    const std::string device = TerminalText(report.uri) + ": ";
    if (!report.opened) {
        assessment.exit_status |= kExitOpenFailed;
        assessment.messages.push_back(Error(OpenFailureText(report.uri, report.open_error)));
        return assessment;
    }
    // The parts skipped after the device went silent make one message, not one each.
    std::string not_tried;
    int32_t stop_code = kNotRead;
    for (const FailedPart& failure : report.failures) {
        assessment.exit_status |=
            failure.part == "internal" ? kExitInternalError : kExitDeviceFailed;
        if (failure.not_tried) {
            not_tried += (not_tried.empty() ? "" : ", ") + failure.part;
            stop_code = failure.code;
        } else {
            assessment.messages.push_back(Error(device + DescribeFailure(failure)));
        }
    }
    if (!not_tried.empty()) {
        assessment.messages.push_back(Error(device +
                                            "not read, the device had stopped answering (" +
                                            FailureText(stop_code) + "): " + not_tried));
    }
    for (const CounterReading& reading : report.counters) {
        if (!OverLimit(limits, reading)) continue;
        assessment.exit_status |= kExitOverLimit;
        assessment.messages.push_back(
            Warning(device + reading.counter->cli_name + " is " + std::to_string(reading.current) +
                    ", beyond the limit " + std::to_string(*LimitOf(limits, reading.counter))));
    }
    return assessment;
}

}  // namespace prninfo::cli
