// SPDX-License-Identifier: Apache-2.0
// What every device command needs once its command line is parsed: the devices, the limits, the
// output format, and the shared ways to report.
#ifndef PRNINFO_CLI_RUN_CONTEXT_H
#define PRNINFO_CLI_RUN_CONTEXT_H

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/global_options.h"
#include "report/messages.h"
#include "report/warn_limits.h"
#include "transport/open_port.h"

namespace prninfo::cli {

class DataOutput;
class TraceLog;

struct RunContext {
    const GlobalOptions* global = nullptr;
    std::vector<std::string> devices;
    WarnLimits limits;
    OutputFormat format = OutputFormat::Table;
    bool show_progress = false;
    std::shared_ptr<TraceLog> trace;     // null without --trace
    std::shared_ptr<DataOutput> output;  // stdout, or the --output file

    std::ostream& Out() const;

    std::chrono::steady_clock::time_point DeadlineFromNow() const;
    // Wraps a device's port in the trace, when there is one.
    std::unique_ptr<transport::Port> WrapPort(std::unique_ptr<transport::Port> port) const;
};

// Whether a command can give its output as metrics (only the reports can).
enum class Metrics { Allowed, NotAllowed };

// Fails saying what is wrong with the options every subcommand takes; the caller reports it with
// CommandLineError.
Result<void> CheckGlobalOptions(const GlobalOptions& global, Metrics metrics);

// Fails saying what is wrong, as CheckGlobalOptions does.
Result<RunContext> PrepareRun(const GlobalOptions& global, Metrics metrics);

// The data opened where --output says (stdout without it); fails saying why it cannot be, as
// CheckGlobalOptions does.
Result<std::shared_ptr<DataOutput>> OpenDataOutput(const GlobalOptions& global);

// Puts the data in place: the exit status, with the internal-error bit when that failed.
int FinishDataOutput(const GlobalOptions& global, DataOutput& output, int status);

// Reports a command-line error (on stderr, and as a JSON document with --json); returns its
// exit status.
int CommandLineError(const GlobalOptions& global, const std::string& text);

// Messages on stderr, unless -q.
void ShowMessages(const GlobalOptions& global, const Messages& messages);

}  // namespace prninfo::cli

#endif
