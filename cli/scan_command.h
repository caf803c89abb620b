// SPDX-License-Identifier: Apache-2.0
// scan: the candidate devices on this machine, and with --probe what each one answers.
#ifndef PRNINFO_CLI_SCAN_COMMAND_H
#define PRNINFO_CLI_SCAN_COMMAND_H

#include <CLI/CLI.hpp>

#include "report/global_options.h"

namespace prninfo::cli {

void AddScanCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);

}  // namespace prninfo::cli

#endif
