// SPDX-License-Identifier: Apache-2.0
// info, counters, all and get: read devices in parallel and show what they said.
#ifndef PRNINFO_CLI_REPORT_COMMANDS_H
#define PRNINFO_CLI_REPORT_COMMANDS_H

#include <CLI/CLI.hpp>

#include "report/global_options.h"

namespace prninfo::cli {

void AddInfoCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);
void AddCountersCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);
void AddGetCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);
void AddAllCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);

}  // namespace prninfo::cli

#endif
