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
        if (uri.compare(0, scheme.size(), scheme) != 0) continue;
        const std::string file = sim::TraceReplayFile(uri.substr(scheme.size()));
        std::error_code error;
        if (!file.empty() && std::filesystem::equivalent(file, trace, error)) return uri;
    }
#else
    (void)devices;
    (void)trace;
#endif
    return {};
}

}  // namespace

std::chrono::steady_clock::time_point RunContext::DeadlineFromNow() const {
    const auto timeout = std::chrono::duration<double>(global->timeout_seconds);
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
}

std::unique_ptr<transport::Port> RunContext::WrapPort(std::unique_ptr<transport::Port> port) const {
    if (!trace) return port;
    return trace->Wrap(std::move(port));
}

std::ostream& RunContext::Out() const {
    return output->Stream();
}

std::shared_ptr<DataOutput> OpenDataOutput(const GlobalOptions& global, int* status) {
    std::string error;
    std::shared_ptr<DataOutput> output = DataOutput::Open(global.output_file, &error);
    if (!output) *status = CommandLineError(global, "--output " + error);
    return output;
}

int FinishDataOutput(const GlobalOptions& global, DataOutput& output, int status) {
    std::string error;
    if (output.Finish(&error)) return status;
    ShowMessages(global, {Error("--output " + error)});
    return status | kExitInternalError;
}

int CommandLineError(const GlobalOptions& global, const std::string& text) {
    if (!global.quiet) std::cerr << "prninfo: " << text << '\n';
    if (global.Format() == OutputFormat::Json) {
        Json document = DocumentFrame(global.argv);
        FinishDocument(document, kExitCommandLine, {Error(text)});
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

bool CheckGlobalOptions(const GlobalOptions& global, Metrics metrics, int* status) {
    std::string error;
    if (global.format != "table" && global.format != "json" && global.format != "prometheus") {
        error = "--format '" + global.format + "': expected table, json or prometheus";
    } else if (global.Format() == OutputFormat::Prometheus && metrics == Metrics::NotAllowed) {
        error = "--format prometheus: only info, counters and get give metrics";
    } else if (!(global.timeout_seconds > 0 && global.timeout_seconds <= 86400)) {
        error = "--timeout: expected seconds above 0, at most 86400";
    } else {
        ParseWarnLimits(global.warn, &error);
    }
    if (error.empty()) return true;
    *status = CommandLineError(global, error);
    return false;
}

std::optional<RunContext> PrepareRun(const GlobalOptions& global, Metrics metrics, int* status) {
    if (!CheckGlobalOptions(global, metrics, status)) return std::nullopt;
    RunContext context;
    context.global = &global;
    std::string error;
    context.limits = *ParseWarnLimits(global.warn, &error);
    std::string hint;
    context.devices = ChosenDevices(global.devices, &hint);
    if (context.devices.empty()) {
        *status = CommandLineError(global, hint);
        return std::nullopt;
    }
    if (!global.trace_file.empty()) {
        const std::string replay = ReplayOfTraceFile(context.devices, global.trace_file);
        if (!replay.empty()) {
            *status = CommandLineError(global, "--trace " + TerminalText(global.trace_file) +
                                                   " would overwrite the trace that " +
                                                   TerminalText(replay) + " plays back");
            return std::nullopt;
        }
        context.trace = TraceLog::Open(global.trace_file, &error);
        if (!context.trace) {
            *status = CommandLineError(global, "--trace: " + error);
            return std::nullopt;
        }
    }
    context.output = OpenDataOutput(global, status);
    if (!context.output) return std::nullopt;
    context.format = global.Format();
    context.show_progress = !global.no_progress && !global.quiet && StderrIsCapableTerminal();
    return context;
}

}  // namespace prninfo::cli
