// SPDX-License-Identifier: Apache-2.0
// A log line when a device's state changes, not at every poll: it stops answering, answers with
// parts failing, or answers again.
#ifndef PRNINFO_EXPORTER_DEVICE_STATE_LOG_H
#define PRNINFO_EXPORTER_DEVICE_STATE_LOG_H

#include <string>

#include "exporter_log.h"
#include "report/device_report.h"

namespace prninfo::cli {

enum class DeviceState {
    kUnknown,  // not polled yet
    kUp,       // answered, nothing failed
    kPartial,  // answered, some parts failed
    kDown,     // could not be opened or did not answer
};

DeviceState StateOf(const DeviceReport& report);

// What failed, in words: why it could not be opened, or each failed part with its code.
std::string WhatFailed(const DeviceReport& report);

// Logs the change from `before` to the state of `poll`; nothing when it stays the same or a
// device is found answering at its first poll.
void LogStateChange(ExporterLog& log, const std::string& uri, DeviceState before,
                    const DeviceReport& poll);

}  // namespace prninfo::cli

#endif
