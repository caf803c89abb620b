// SPDX-License-Identifier: Apache-2.0
// How the exporter runs: in the foreground, or on Windows as a service that the service manager
// starts and stops (`prninfo exporter --service ...`, the command line of `sc create`).
#ifndef PRNINFO_EXPORTER_SERVICE_H
#define PRNINFO_EXPORTER_SERVICE_H

#include <CLI/CLI.hpp>
#include <functional>
#include <ostream>

namespace prninfo::cli {

// What the serving code tells the one who runs it.
struct ServeHooks {
    std::function<void()> listening;              // the exporter serves now
    std::function<void(int status)> exiting_now;  // the process ends at once, with this status
};

// Runs until stopped, with its readiness line on out and its log on err; returns the status.
using ServeFunction = std::function<int(std::ostream& out, std::ostream& err, ServeHooks hooks)>;

// Adds --service where the system has services (Windows); elsewhere nothing.
void AddServiceOption(CLI::App& command, bool* service);

// service false: serve in the foreground on stdout and stderr. true: as the service, logging to
// the system's log, stopped by the service manager.
int RunServing(bool service, const ServeFunction& serve);

}  // namespace prninfo::cli

#endif
