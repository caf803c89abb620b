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

// "RC_ERR_NO_RESPONSE (-64): the device did not answer"
std::string FailureText(int32_t code);

}  // namespace prninfo::cli

#endif
