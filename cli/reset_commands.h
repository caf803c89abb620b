// SPDX-License-Identifier: Apache-2.0
// reset and reset-counter: destructive, so each shows the value first, asks (or needs --yes),
// and reads the counter back afterwards.
#ifndef PRNINFO_CLI_RESET_COMMANDS_H
#define PRNINFO_CLI_RESET_COMMANDS_H

#include <CLI/CLI.hpp>

#include "report/global_options.h"

namespace prninfo::cli {

void AddResetCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);
void AddResetCounterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);

}  // namespace prninfo::cli

#endif
