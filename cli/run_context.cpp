// SPDX-License-Identifier: Apache-2.0
#include "run_context.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "data_output.h"
#include "device_list.h"
#include "report/exit_status.h"
#include "report/format_json.h"
#include "report/text_escape.h"
#include "terminal.h"
#include "trace_log.h"
#include "transport/open_port.h"

#ifdef PRNINFO_HAVE_SIMULATOR
#include "simulator/trace_replay.h"
#endif

namespace prninfo::cli {

namespace {

// The device a --trace file would overwrite before it is read: a replay of that same file.
std::string ReplayOfTraceFile(const std::vector<std::string>& devices, const std::string& trace) {
#ifdef PRNINFO_HAVE_SIMULATOR
    const std::string scheme = "sim:";
    for (const std::string& uri : devices) {
        // Only simulator URIs can name a trace to replay; compare with 0 and the scheme's length
        // tests the start of the URI.
        if (uri.compare(0, scheme.size(), scheme) != 0) continue;
        const std::string file = sim::TraceReplayFile(uri.substr(scheme.size()));
        std::error_code error;
        // Compares the files themselves, not their spelling, so a link or another path to the same
        // file is found. With the error argument it returns false instead of throwing, for example
        // when the trace file does not exist yet.
        if (!file.empty() && std::filesystem::equivalent(file, trace, error)) return uri;
    }
#else
    (void)devices;
    (void)trace;
#endif
    // An empty string means no conflict.
    return {};
}

}  // namespace

// Counts from the moment of the call, so each device, and each reset after a prompt, gets the full
// timeout.
std::chrono::steady_clock::time_point RunContext::DeadlineFromNow() const {
    const auto timeout = std::chrono::duration<double>(global->timeout_seconds);
    // The cast is needed because the timeout is a double and the clock counts whole ticks: 2.5 s
    // becomes 2500 ms worth of ticks. CheckGlobalOptions bounds the value, which keeps the
    // conversion in range.
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
}

std::unique_ptr<transport::Port> RunContext::WrapPort(std::unique_ptr<transport::Port> port) const {
    // Without a trace the port is handed back as it came, so callers need not test for one.
    if (!trace) return port;
    return trace->Wrap(std::move(port));
}

std::ostream& RunContext::Out() const {
    return output->Stream();
}

Result<std::shared_ptr<DataOutput>> OpenDataOutput(const GlobalOptions& global) {
    Result<std::shared_ptr<DataOutput>> output = DataOutput::Open(global.output_file);
    if (!output) return Failure{"--output " + output.Error()};
    return output;
}

int FinishDataOutput(const GlobalOptions& global, DataOutput& output, int status) {
    Result<void> finished = output.Finish();
    if (finished) return status;
    ShowMessages(global, {Error("--output " + finished.Error())});
    // Adds its bit to the status, so what the devices reported is kept.
    return status | kExitInternalError;
}

int CommandLineError(const GlobalOptions& global, const std::string& text) {
    // Quiet silences only this line; the JSON document below is still written.
    if (!global.quiet) std::cerr << "prninfo: " << text << '\n';
    if (global.Format() == OutputFormat::Json) {
        Json document = DocumentFrame(global.argv);
        FinishDocument(document, kExitCommandLine, {Error(text)});
        // Goes to stdout, not to the --output file, since the error may have come before that file
        // was opened.
        std::cout << DumpDocument(document, false) << std::endl;
    }
    return kExitCommandLine;
}

void ShowMessages(const GlobalOptions& global, const Messages& messages) {
    if (global.quiet) return;
    for (const Message& message : messages) {
        const char* prefix = message.severity == Message::Severity::Error     ? "error: "
                             : message.severity == Message::Severity::Warning ? "warning: "
                                                                              : "";
        std::cerr << "prninfo: " << prefix << message.text << '\n';
    }
    std::cerr.flush();
}

// Checks in a fixed order and reports only the first problem. The format name is checked first, so
// Format() is only asked about a known one.
Result<void> CheckGlobalOptions(const GlobalOptions& global, Metrics metrics) {
    if (global.format != "table" && global.format != "json" && global.format != "prometheus")
        return Failure{"--format '" + global.format + "': expected table, json or prometheus"};
    if (global.Format() == OutputFormat::Prometheus && metrics == Metrics::NotAllowed)
        return Failure{"--format prometheus: only info, counters, all and get give metrics"};
    // Written as a negation so that NaN is refused too: every comparison with it is false, which
    // makes the whole condition true.
    if (!(global.timeout_seconds > 0 && global.timeout_seconds <= 86400))
        return Failure{"--timeout: expected seconds above 0, at most 86400"};
    // Parsed only to find errors; the limits are dropped, and PrepareRun parses the same text
    // again.
    Result<WarnLimits> limits = ParseWarnLimits(global.warn);
    if (!limits) return limits.TakeFailure();
    return {};
}

// Builds the context step by step and returns at the first failure. Options are checked before the
// trace and output files are opened, so a mistake in them touches neither file.
Result<RunContext> PrepareRun(const GlobalOptions& global, Metrics metrics) {
    Result<void> checked = CheckGlobalOptions(global, metrics);
    if (!checked) return checked.TakeFailure();
    RunContext context;
    // Only a pointer is kept, so the options must outlive the context.
    context.global = &global;
    // Value() needs no test here, as CheckGlobalOptions has already parsed the same text
    // successfully.
    context.limits = ParseWarnLimits(global.warn).Value();
    Result<std::vector<std::string>> devices = ChosenDevices(global.devices);
    if (!devices) return devices.TakeFailure();
    context.devices = std::move(devices).Value();
    if (!global.trace_file.empty()) {
        // Must come before TraceLog::Open, since the replay has yet to read the file that the
        // trace would overwrite.
        const std::string replay = ReplayOfTraceFile(context.devices, global.trace_file);
        if (!replay.empty()) {
            return Failure{"--trace " + TerminalText(global.trace_file) +
                           " would overwrite the trace that " + TerminalText(replay) +
                           " plays back"};
        }
        Result<std::shared_ptr<TraceLog>> trace = TraceLog::Open(global.trace_file);
        if (!trace) return Failure{"--trace: " + trace.Error()};
        context.trace = std::move(trace).Value();
    }
    Result<std::shared_ptr<DataOutput>> output = OpenDataOutput(global);
    if (!output) return output.TakeFailure();
    context.output = std::move(output).Value();
    context.format = global.Format();
    // Progress needs all three: neither --no-progress nor -q given, and a stderr that can show it.
    context.show_progress = !global.no_progress && !global.quiet && StderrIsCapableTerminal();
    return context;
}

}  // namespace prninfo::cli
