// SPDX-License-Identifier: Apache-2.0
// `prninfo exporter`: serves the devices' identity and counters to Prometheus and to a person.
#ifndef PRNINFO_EXPORTER_COMMAND_H
#define PRNINFO_EXPORTER_COMMAND_H

#include <CLI/CLI.hpp>

#include "report/global_options.h"

namespace prninfo::cli {

// The subcommand serves until SIGINT or SIGTERM. It prints "listening on HOST:PORT" on stdout once
// it accepts connections, messages on stderr; its exit status is 0 after a signal, else the
// command-line or internal-error bit. The global options name its devices, limits, jobs and
// timeouts as they do for every subcommand.
void AddExporterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner);

}  // namespace prninfo::cli

#endif
