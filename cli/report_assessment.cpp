// SPDX-License-Identifier: Apache-2.0
#include "report_assessment.h"

#include <cstdio>

#include "device_advice.h"
#include "format_table.h"
#include "report/exit_status.h"
#include "report/result_code_names.h"
#include "report/text_escape.h"

namespace prninfo::cli {

// Turns a collected device report into exit-status bits and the messages that explain them. A
// device that did not open gives one message and ends the assessment. Otherwise Assess goes
// through the failures, gathers those of a stopped visit into one StopMessage, words the others
// singly through DescribeFailure, and then warns of counters over their limit. The open-failure
// helpers strip a leading URI from the reason, so that it is not shown twice.
std::string OpenFailureReason(const std::string& uri, const std::string& error) {
    const std::string prefix = uri + ": ";
    // An error shorter than the prefix compares unequal, so substr runs only when the prefix is
    // there: URI "sim:x" with error "sim:x: busy" gives "busy".
    return TerminalText(error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size())
                                                                     : error);
}

std::string OpenFailureText(const std::string& uri, const std::string& error) {
    const std::string advice = OpenAdvice(uri, error);
    return TerminalText(uri) + ": cannot open: " + OpenFailureReason(uri, error) +
           (advice.empty() ? "" : ". " + advice);
}

std::string TimeoutText(const std::string& uri, double timeout_seconds) {
    char seconds[32];
    // %g drops trailing zeros: 30.0 is written as 30, and 2.5 stays 2.5.
    std::snprintf(seconds, sizeof seconds, "%g", timeout_seconds);
    return TerminalText(uri) + ": its --timeout of " + seconds +
           " s ran out: what was left failed at once";
}

std::string DescribeFailure(const FailedPart& failure) {
    if (failure.missing) return failure.part + ": " + MissingCounterText(failure.code);
    return failure.part + ": " + FailureText(failure.code);
}

namespace {

// The parts that ended the visit, and those it then skipped, in one message: what happened,
// what to check, the code last.
std::string StopMessage(const DeviceReport& report, int32_t code, const std::string& stopped_at,
                        const std::string& not_read, unsigned answer_wait_ms) {
    std::string text =
        TerminalText(report.uri) + ": " + StopWords(code, report.answered, report.deadline_passed);
    if (!stopped_at.empty()) {
        text += code == RC_ERR_NO_RESPONSE ? " (asked: " + stopped_at + ")" : " at " + stopped_at;
    }
    text += "; not read: " + not_read + ".";
    const std::string advice = StopAdvice(report.uri, code, report.answered, answer_wait_ms);
    if (!advice.empty()) text += " " + advice;
    return text + " " + CodeInParentheses(code);
}

}  // namespace

Assessment Assess(const DeviceReport& report, const WarnLimits& limits, unsigned answer_wait_ms) {
    Assessment assessment;
    const std::string device = TerminalText(report.uri) + ": ";
    if (!report.opened) {
        assessment.exit_status |= kExitOpenFailed;
        assessment.messages.push_back(Error(OpenFailureText(report.uri, report.open_error)));
        return assessment;
    }
    // kNotRead stands for "nothing was skipped". With paper failing on code X and fonts skipped
    // with code X, stop_code becomes X, paper goes to stopped_at and fonts to not_read.
    int32_t stop_code = kNotRead;
    for (const FailedPart& failure : report.failures) {
        if (failure.not_tried) stop_code = failure.code;
    }
    // The parts that failed with the code that stopped the visit, and those skipped after it,
    // make one message, not one each.
    std::string stopped_at;
    std::string not_read;
    for (const FailedPart& failure : report.failures) {
        // Skipped parts set their bit too, and bits add up, so an internal error does not hide a
        // device failure.
        assessment.exit_status |=
            failure.part == "internal" ? kExitInternalError : kExitDeviceFailed;
        if (failure.not_tried) {
            not_read += (not_read.empty() ? "" : ", ") + failure.part;
        } else if (stop_code != kNotRead && failure.code == stop_code && !failure.missing) {
            // A missing counter keeps its own message even when its code equals the stop code.
            stopped_at += (stopped_at.empty() ? "" : ", ") + failure.part;
        } else {
            assessment.messages.push_back(Error(device + DescribeFailure(failure)));
        }
    }
    if (!not_read.empty()) {
        assessment.messages.push_back(
            Error(StopMessage(report, stop_code, stopped_at, not_read, answer_wait_ms)));
    }
    for (const CounterReading& reading : report.counters) {
        if (!OverLimit(limits, reading)) continue;
        assessment.exit_status |= kExitOverLimit;
        // LimitOf is dereferenced unchecked, which relies on OverLimit being true only for a
        // counter that has a limit.
        assessment.messages.push_back(
            Warning(device + reading.counter->cli_name + " is " + std::to_string(reading.current) +
                    ", beyond the limit " + std::to_string(*LimitOf(limits, reading.counter))));
    }
    return assessment;
}

}  // namespace prninfo::cli
