// SPDX-License-Identifier: Apache-2.0
// Tables for a person at a terminal: names in words, values aligned, a failed part shown with
// its result code's name and meaning. Every printer text goes through TerminalText.
#ifndef PRNINFO_CLI_FORMAT_TABLE_H
#define PRNINFO_CLI_FORMAT_TABLE_H

#include <string>

#include "report/device_report.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

std::string DeviceHeading(const DeviceReport& report);
std::string InfoTable(const DeviceReport& report);
std::string CountersTable(const DeviceReport& report, const WarnLimits& limits);

// "the device did not answer (-64 RC_ERR_NO_RESPONSE)": what happened, the code last.
std::string FailureText(int32_t code);

// Why the parts a visit skipped were not read: "the link closed (-60 RC_ERR_PORT_OFFLINE)".
std::string StopReason(const DeviceReport& report);

// "(-64 RC_ERR_NO_RESPONSE)"
std::string CodeInParentheses(int32_t code);

}  // namespace prninfo::cli

#endif
