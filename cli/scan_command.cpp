#include "scan_command.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "data_output.h"
#include "device_list.h"
#include "format_table.h"
#include "parallel_devices.h"
#include "report/device_report.h"
#include "report/exit_status.h"
#include "report/format_json.h"
#include "report/text_escape.h"
#include "report_assessment.h"
#include "run_context.h"
#include "transport/open_port.h"

namespace prninfo::cli {

namespace {

struct ScanRequest {
    bool probe = false;
};

// Probing asks only for what names a device: a port with no answer costs one timeout.
DeviceReport Probe(const std::string& uri, std::chrono::steady_clock::time_point deadline) {
    CollectOptions options;
    options.counters = false;
    options.deadline = deadline;
    return CollectReport(uri, options);
}

std::string ProbeSummary(const DeviceReport& report) {
    if (!report.opened) return "cannot open: " + OpenFailureReason(report.uri, report.open_error);
    if (!report.answered) return "no answer";
    std::string summary = "answers";
    const Identity& id = report.identity;
    if (id.name.ok()) summary += ": " + TerminalText(id.name.value);
    if (id.maker.ok()) summary += ", maker " + TerminalText(id.maker.value);
    if (id.firmware.ok()) summary += ", firmware " + TerminalText(id.firmware.value);
    return summary;
}

Json ProbeJson(const DeviceReport& report) {
    Json entry = {{"uri", ValidUtf8(report.uri)}, {"opened", report.opened}};
    if (!report.opened) {
        entry["open_error"] = ValidUtf8(report.open_error);
        return entry;
    }
    entry["transport"] = report.transport;
    entry["answered"] = report.answered;
    const Identity& id = report.identity;
    if (id.name.ok()) entry["name"] = ValidUtf8(id.name.value);
    if (id.maker.ok()) entry["maker"] = ValidUtf8(id.maker.value);
    if (id.firmware.ok()) entry["firmware"] = ValidUtf8(id.firmware.value);
    return entry;
}

int RunScan(const GlobalOptions& global, const ScanRequest& request) {
    Result<void> checked = CheckGlobalOptions(global, Metrics::NotAllowed);
    if (!checked) return CommandLineError(global, checked.Error());
    Result<std::shared_ptr<DataOutput>> opened = OpenDataOutput(global);
    if (!opened) return CommandLineError(global, opened.Error());
    DataOutput& output = **opened;
    std::ostream& out = output.Stream();
    // Network printers cannot be found by looking: the ones given with -d join the list.
    std::vector<std::string> found = transport::ListDevices();
    for (const std::string& uri : global.devices) {
        if (std::find(found.begin(), found.end(), uri) == found.end()) found.push_back(uri);
    }
    std::vector<DeviceReport> reports(found.size());
    if (request.probe) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(global.timeout_seconds));
        ForEachDevice(
            found.size(), global.jobs, [&](size_t i) { reports[i] = Probe(found[i], deadline); },
            [](size_t) {}, [&](size_t i, const char*) { reports[i].uri = found[i]; });
    }
    if (global.Format() == OutputFormat::Json) {
        Json document = DocumentFrame(global.argv);
        Json devices = Json::array();
        for (size_t i = 0; i < found.size(); ++i) {
            devices.push_back(request.probe ? ProbeJson(reports[i])
                                            : Json{{"uri", ValidUtf8(found[i])}});
        }
        document["devices"] = std::move(devices);
        Json simulated = Json::array();
        for (const std::string& uri : SimulatorUris()) simulated.push_back(uri);
        document["simulated"] = std::move(simulated);
        FinishDocument(document, 0, {});
        out << DumpDocument(document, false) << std::endl;
        return FinishDataOutput(global, output, 0);
    }
    if (found.empty() && !global.quiet) std::cerr << "prninfo: no candidate devices found\n";
    size_t width = 0;
    for (const std::string& uri : found) width = std::max(width, TerminalText(uri).size());
    for (size_t i = 0; i < found.size(); ++i) {
        std::string uri = TerminalText(found[i]);
        if (request.probe) uri.resize(width + 2, ' ');
        out << uri << (request.probe ? ProbeSummary(reports[i]) : "") << '\n';
    }
    return FinishDataOutput(global, output, 0);
}

}  // namespace

void AddScanCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ScanRequest>();
    CLI::App* command = app.add_subcommand(
        "scan", "List candidate devices on this machine (USB printers, serial ports)");
    command->add_flag("--probe", request->probe,
                      "Open each and ask what it is, all of them within --timeout");
    command->footer(
        "Examples:\n"
        "  prninfo scan\n"
        "  prninfo scan --probe --timeout 10\n"
        "  prninfo scan --probe -d tcp://192.168.1.40 -d tcp://192.168.1.41\n"
        "Network printers are not looked for: the ones given with -d are listed and\n"
        "probed with the rest.");
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunScan(global, *request); };
    });
}

}  // namespace prninfo::cli
