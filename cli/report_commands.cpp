// SPDX-License-Identifier: Apache-2.0
#include "report_commands.h"

#include <iostream>
#include <memory>

#include "data_output.h"
#include "fleet_summary.h"
#include "format_table.h"
#include "parallel_devices.h"
#include "progress_display.h"
#include "report/device_report.h"
#include "report/exit_status.h"
#include "report/format_json.h"
#include "report/format_prometheus.h"
#include "report/text_escape.h"
#include "report_assessment.h"
#include "run_context.h"

namespace prninfo::cli {

namespace {

// Builds the info, counters, get and all subcommands, which differ only in the request they fill
// in. Parsing stores a runner, and running it leads to RunReports, which prepares the context,
// collects the devices' reports through ForEachDevice and assesses each one as it finishes. Table
// and JSON output is written device by device, while the summary table and the metrics wait until
// the reports are in. The reports vector, the exit status and the progress display are shared by
// the callbacks, and the data output is finished last, because that can still change the exit
// status.
struct ReportRequest {
    bool identity = false;
    bool counters = false;
    int32_t dip_selector = 0;
    std::vector<std::string> counter_names;  // get: each must be there
    bool summary = false;                    // all --summary: a line per device at the end
};

// get asked for counters by name: a device without one of them has failed the request.
void AddMissingCounters(const ReportRequest& request, DeviceReport& report) {
    // Without names, as in counters and all, a counter the device lacks is not a failure.
    if (request.counter_names.empty()) return;
    for (const CounterReading& lacking : report.lacking) {
        // The last two values are not_tried and missing: the counter was asked for, and the device
        // does not have it. Assess then words it with MissingCounterText instead of counting it
        // among the skipped parts.
        report.failures.push_back({lacking.counter->cli_name, lacking.code, false, true});
    }
}

// Gives the text for one device. The heading and the blank line after the block appear only with
// several devices, so a single device prints just its tables.
std::string RenderTable(const ReportRequest& request, const DeviceReport& report,
                        const RunContext& context) {
    // One device that could not be opened has its message on stderr and nothing else to show.
    if (context.devices.size() == 1 && !report.opened) return {};
    std::string text;
    if (context.devices.size() > 1) text += "=== " + DeviceHeading(report) + "\n";
    // With several devices the failure also goes into the table, under its heading, so that no
    // device is absent from the output.
    if (!report.opened)
        return text + "cannot open: " + OpenFailureReason(report.uri, report.open_error) + "\n\n";
    if (request.identity) text += InfoTable(report);
    if (request.identity && request.counters) text += "\n";
    if (request.counters) text += CountersTable(report, context.limits);
    if (context.devices.size() > 1) text += "\n";
    return text;
}

// The device block of a report's document, for a summary that has nothing else.
Json DeviceBlock(const DeviceReport& report) {
    Json document;
    // Both sections are switched off and the limits are empty, so only the device block is taken
    // from the document.
    AddReport(document, report, {false, false}, {});
    return document["device"];
}

// Runs one request on all chosen devices and returns the combined exit status. A failure in
// PrepareRun ends it before any device is contacted.
int RunReports(const GlobalOptions& global, const ReportRequest& request) {
    int status = 0;
    Result<RunContext> prepared = PrepareRun(global, Metrics::Allowed);
    if (!prepared) return CommandLineError(global, prepared.Error());
    const RunContext& context = *prepared;
    const size_t count = context.devices.size();

    // The options common to all devices are set once here; work copies them and adds the deadline
    // and progress callback of its own device.
    CollectOptions base;
    base.identity = request.identity;
    base.counters = request.counters;
    base.dip_selector = request.dip_selector;
    base.answer_wait = std::chrono::milliseconds(global.answer_wait_ms);
    for (const std::string& name : request.counter_names) {
        base.counter_selection.push_back(FindCounter(name));
    }
    if (context.trace) {
        // The hook is set only when tracing. It holds a reference to the local context, which is
        // valid because the collecting happens before this function returns.
        base.wrap_port = [&context](std::unique_ptr<transport::Port> port) {
            return context.WrapPort(std::move(port));
        };
    }

    ProgressDisplay progress(context.devices, context.show_progress);
    // Sized up front and not resized afterwards, so devices worked on at the same time can each
    // write their own element.
    std::vector<DeviceReport> reports(count);
    std::vector<int> exit_statuses(count, 0);
    const bool one_line = count > 1;

    auto work = [&](size_t i) {
        CollectOptions options = base;
        // Taken when the work on this device starts, so time spent waiting for a free job does not
        // count against its timeout.
        options.deadline = context.DeadlineFromNow();
        if (context.show_progress) {
            options.progress = [&progress, i](int percent) { progress.Update(i, percent); };
        }
        reports[i] = CollectReport(context.devices[i], options);
        // Must come before Assess in done, which turns these added failures into messages and exit
        // bits.
        AddMissingCounters(request, reports[i]);
    };
    // Changes status, which failed changes too, with no lock here; the two callbacks must
    // therefore not run at the same time.
    auto done = [&](size_t i) {
        progress.Finish(i);
        Assessment assessment = Assess(reports[i], context.limits, global.answer_wait_ms);
        // A deadline that passed after everything had been read left no failures, and is not
        // reported.
        if (reports[i].deadline_passed && !reports[i].failures.empty()) {
            assessment.messages.push_back(
                Error(TimeoutText(reports[i].uri, global.timeout_seconds)));
        }
        // Bits are joined over the devices: one over its limit and another that did not open leave
        // both bits set.
        status |= assessment.exit_status;
        if (request.summary) exit_statuses[i] = assessment.exit_status;
        // The messages and data of a device go out within one Above call, which keeps them
        // together and apart from the progress display.
        progress.Above([&] {
            ShowMessages(global, assessment.messages);
            if (request.summary) {
                // Returns from this lambda only. The summary table is written once, after the last
                // device.
                if (context.format != OutputFormat::Json) return;
                Json document = DocumentFrame(global.argv);
                document["device"] = DeviceBlock(reports[i]);
                document["summary"] = SummaryJson(reports[i], context.limits);
                FinishDocument(document, assessment.exit_status, assessment.messages);
                // One line whatever the number of devices, unlike the full report below, which is
                // put on one line only when there are several.
                context.Out() << DumpDocument(document, true) << std::endl;
            } else if (context.format == OutputFormat::Table) {
                context.Out() << RenderTable(request, reports[i], context) << std::flush;
            } else if (context.format == OutputFormat::Json) {
                Json document = DocumentFrame(global.argv);
                AddReport(document, reports[i], {request.identity, request.counters},
                          context.limits);
                // Comes after the timeout message was added, so the document carries the same
                // messages as stderr.
                FinishDocument(document, assessment.exit_status, assessment.messages);
                context.Out() << DumpDocument(document, one_line) << std::endl;
            }
        });
    };
    auto failed = [&](size_t i, const char* what) {
        progress.Finish(i);
        status |= kExitInternalError;
        // If collecting ended before its result was assigned, the report is still a default one.
        // The summary table and the metrics go over all reports, so the URI is filled in here.
        reports[i].uri = context.devices[i];
        progress.Above([&] {
            ShowMessages(global,
                         {Error(TerminalText(context.devices[i]) + ": internal error: " + what)});
        });
    };
    ForEachDevice(count, global.jobs, work, done, failed);

    if (request.summary && context.format == OutputFormat::Table) {
        progress.Above([&] { context.Out() << SummaryTable(reports, context.limits); });
    }
    // The metrics are written in one go from all the reports; done writes nothing but messages for
    // this format.
    if (context.format == OutputFormat::Prometheus) WritePrometheus(context.Out(), reports);
    return FinishDataOutput(global, *context.output, status);
}

// Shared by info and all. CLI11 writes the parsed value through the pointer later, so the request
// it belongs to must still exist then.
CLI::Option* AddDipSelector(CLI::App& command, int32_t* selector) {
    return command.add_option("--dip-selector", *selector,
                              "Which DIP-switch command to ask: 0 (the default) or any other "
                              "value for the second one");
}

}  // namespace

void AddInfoCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    // Shared because this function returns before the command line is parsed. The callback and the
    // runner each hold a copy of the pointer; global and runner are held by reference and must
    // outlive them.
    auto request = std::make_shared<ReportRequest>();
    request->identity = true;
    CLI::App* command = app.add_subcommand(
        "info",
        "Identity and configuration: name, maker, serial, firmware, fonts, device ID, DIP "
        "switches, flags, paper width and resolution");
    AddDipSelector(*command, &request->dip_selector);
    command->footer(
        "Examples:\n"
        "  prninfo info -d tcp://192.168.1.40\n"
        "  prninfo info -d serial:/dev/ttyUSB0?baud=38400 --json\n"
        "  prninfo info -d sim:slip-micr --dip-selector 1");
    // The callback runs during parsing and only stores the work; no device is touched until the
    // caller invokes the runner.
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunReports(global, *request); };
    });
}

void AddCountersCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ReportRequest>();
    request->counters = true;
    CLI::App* command =
        app.add_subcommand("counters", "Every wear counter the device has, current and cumulative");
    command->footer(
        "Examples:\n"
        "  prninfo counters -d tcp://192.168.1.40\n"
        "  prninfo counters -d tcp://till-1 -d tcp://till-2 --json   (a line per device)\n"
        "  prninfo counters -d tcp://till-1 --warn auto-cuts=1500000  (8 when beyond)\n"
        "  prninfo counters -d tcp://till-1 --format prometheus \\\n"
        "      -o /var/lib/prometheus/node-exporter/prninfo.prom   (textfile collector)");
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunReports(global, *request); };
    });
}

void AddGetCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ReportRequest>();
    request->counters = true;
    CLI::App* command = app.add_subcommand("get", "Named counters, current and cumulative");
    // Names are checked during parsing, so RunReports can look them up without handling an unknown
    // one.
    command->add_option("COUNTER", request->counter_names, "Counter names: " + CounterNameList())
        ->type_name("")
        ->required()
        ->check(UnknownCounterMessage);
    command->footer(
        "Examples:\n"
        "  prninfo get auto-cuts -d tcp://192.168.1.40\n"
        "  prninfo get line-feeds head-energization -d sim:receipt58 --json");
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunReports(global, *request); };
    });
}

void AddAllCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ReportRequest>();
    request->identity = true;
    request->counters = true;
    CLI::App* command = app.add_subcommand(
        "all",
        "Everything in one run: identity, configuration and every counter, one document "
        "per device");
    AddDipSelector(*command, &request->dip_selector);
    command->add_flag("--summary", request->summary,
                      "One line per device: URI, maker, serial, whether it answered, and the "
                      "counter nearest its --warn limit");
    command->footer(
        "Examples:\n"
        "  prninfo all -d tcp://192.168.1.40\n"
        "  prninfo all -d tcp://192.168.1.40 --json > till-1.json   (one document)\n"
        "  prninfo all --summary -d tcp://till-1 -d tcp://till-2 --warn auto-cuts=1500000");
    command->callback([&global, &runner, request] {
        runner = [&global, request] {
            // Tested when the runner starts, once all options are parsed and before any device is
            // opened.
            if (request->summary && global.Format() == OutputFormat::Prometheus) {
                return CommandLineError(global,
                                        "--summary: a table or --json; the metrics are "
                                        "all's without it");
            }
            return RunReports(global, *request);
        };
    });
}

}  // namespace prninfo::cli
