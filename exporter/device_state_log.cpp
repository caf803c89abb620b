// SPDX-License-Identifier: Apache-2.0
#include "device_state_log.h"

#include "report/result_code_names.h"

namespace prninfo::cli {

// Failed parts only matter once the device has been opened and has answered; before that it is
// down whatever the list holds.
DeviceState StateOf(const DeviceReport& report) {
    if (!report.opened || !report.answered) return DeviceState::kDown;
    return report.failures.empty() ? DeviceState::kUp : DeviceState::kPartial;
}

// A device that could not be opened gives only that reason. Otherwise the pieces are joined with
// "; ": an answered poll with one failed part and two untried ones reads "part: NAME (code); 2
// more parts not read".
std::string WhatFailed(const DeviceReport& report) {
    if (!report.opened) return report.open_error.empty() ? "cannot open" : report.open_error;
    std::string what = report.answered ? "" : "no answer";
    auto add = [&](const std::string& text) { what += (what.empty() ? "" : "; ") + text; };
    size_t not_tried = 0;
    for (const FailedPart& failure : report.failures) {
        // Untried parts are counted, not named, so that a poll cut short does not fill the line.
        if (failure.not_tried) {
            ++not_tried;
            continue;
        }
        add(failure.part + ": " + ResultCodeName(failure.code) + " (" +
            std::to_string(failure.code) + ")");
    }
    if (not_tried > 0) add(std::to_string(not_tried) + " more parts not read");
    if (report.deadline_passed) add("deadline passed");
    return what;
}

void LogStateChange(ExporterLog& log, const std::string& uri, DeviceState before,
                    const DeviceReport& poll) {
    const DeviceState now = StateOf(poll);
    // A partial device whose failing parts differ from last time stays silent too, while a first
    // poll that finds it down or partial is logged.
    if (now == before || (before == DeviceState::kUnknown && now == DeviceState::kUp)) return;
    switch (now) {
        case DeviceState::kDown:
            log.Write(LogLevel::kWarning, "device down",
                      {{"device", uri}, {"failed", WhatFailed(poll)}});
            break;
        case DeviceState::kPartial:
            log.Write(LogLevel::kWarning, "device answers, some parts failed",
                      {{"device", uri}, {"failed", WhatFailed(poll)}});
            break;
        case DeviceState::kUp:
            log.Write(LogLevel::kInfo, "device answers again", {{"device", uri}});
            break;
        // StateOf() does not return this value; the case keeps the switch complete.
        case DeviceState::kUnknown:
            break;
    }
}

}  // namespace prninfo::cli
