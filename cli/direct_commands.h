// SPDX-License-Identifier: Apache-2.0
// counter and raw-info: the direct commands, with the number or selector chosen by the user.
#ifndef PRNINFO_CLI_DIRECT_COMMANDS_H
#define PRNINFO_CLI_DIRECT_COMMANDS_H

#include <CLI/CLI.hpp>

#include "report/global_options.h"

namespace prninfo::cli {

void AddCounterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);
void AddRawInfoCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);

}  // namespace prninfo::cli

#endif
