// SPDX-License-Identifier: Apache-2.0
// What a device report means for the exit status, and the messages that say why.
#ifndef PRNINFO_CLI_REPORT_ASSESSMENT_H
#define PRNINFO_CLI_REPORT_ASSESSMENT_H

#include "report/device_report.h"
#include "report/messages.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct Assessment {
    int exit_status = 0;
    Messages messages;
};

// answer_wait_ms: the --answer-wait the visit ran with, for the advice on a silent command.
Assessment Assess(const DeviceReport& report, const WarnLimits& limits, unsigned answer_wait_ms);

// Why a device could not be opened, without the URI the reason may start with; for a terminal.
std::string OpenFailureReason(const std::string& uri, const std::string& error);
// "URI: cannot open: why. What to check."
std::string OpenFailureText(const std::string& uri, const std::string& error);

// "URI: its --timeout of N s ran out: what was left failed at once"
std::string TimeoutText(const std::string& uri, double timeout_seconds);

// "paper: unknown failure ... (-9999 RC_ERR_UNKNOWN)"
std::string DescribeFailure(const FailedPart& failure);

}  // namespace prninfo::cli

#endif
