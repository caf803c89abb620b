#include "scan_command.h"

#include <iostream>
#include <memory>

#include "device_list.h"
#include "device_report.h"
#include "exit_status.h"
#include "format_json.h"
#include "format_table.h"
#include "parallel_devices.h"
#include "report_assessment.h"
#include "run_context.h"
#include "text_escape.h"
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
    const std::vector<std::string> found = transport::ListDevices();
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
        std::cout << DumpDocument(document, false) << std::endl;
        return 0;
    }
    if (found.empty() && !global.quiet) std::cerr << "prninfo: no candidate devices found\n";
    for (size_t i = 0; i < found.size(); ++i) {
        std::cout << TerminalText(found[i]);
        if (request.probe) std::cout << "  " << ProbeSummary(reports[i]);
        std::cout << '\n';
    }
    std::cout.flush();
    return 0;
}

}  // namespace

void AddScanCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ScanRequest>();
    CLI::App* command = app.add_subcommand(
        "scan", "List candidate devices on this machine (USB printers, serial ports)");
    command->add_flag("--probe", request->probe,
                      "Open each and ask what it is (each silent port costs up to --timeout)");
    command->footer(
        "Examples:\n"
        "  prninfo scan\n"
        "  prninfo scan --probe --timeout 10\n"
        "Network printers are not scanned for: name them with -d tcp://HOST.");
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunScan(global, *request); };
    });
}

}  // namespace prninfo::cli
