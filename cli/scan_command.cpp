// SPDX-License-Identifier: Apache-2.0
#include "scan_command.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "data_output.h"
#include "device_list.h"
#include "format_table.h"
#include "parallel_devices.h"
#include "progress_display.h"
#include "report/device_report.h"
#include "report/device_session.h"
#include "report/exit_status.h"
#include "report/format_json.h"
#include "report/text_escape.h"
#include "report_assessment.h"
#include "run_context.h"
#include "terminal.h"
#include "text_layout.h"
#include "transport/open_port.h"
#include "transport/uri.h"

namespace prninfo::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Finds the candidate devices on this machine, adds those named with -d, and prints them as text
// or JSON, with --probe after asking each what it is. AddScanCommand registers the options and
// leaves a closure in the runner; RunScan does the work when that closure is called. Probing goes
// through ProbeDevice, which asks directly or, for a serial URI without a speed, searches the
// common speeds first. Each device fills its own ProbeResult, and one deadline covers them all.
// ProbeSummary and ProbeJson turn that same result into a text line or a JSON entry.
struct ScanRequest {
    bool probe = false;
};

// The speeds receipt printers ship with or are most often set to, the most common first.
constexpr uint32_t kCommonBauds[] = {9600, 38400, 19200, 115200};
// A device at the right speed answers within tens of milliseconds: one that has not after this
// is at another speed, or not there.
constexpr auto kLongestBaudTry = std::chrono::milliseconds(1500);

// The formatters rely on the defaults: baud 0 means that no tried speed answered, and an empty
// tried means that no speed was attempted.
struct ProbeResult {
    DeviceReport report;
    std::string uri;              // the URI it answered at: the one found, with ?baud=N if tried
    uint32_t baud = 0;            // the speed it answered at, when speeds were tried
    std::vector<uint32_t> tried;  // the speeds tried, when they were
};

// A serial port given without a speed: its speed is to be found.
bool SpeedUnknown(const std::string& uri) {
    Result<transport::DeviceUri> parsed = transport::ParseUri(uri);
    // A URI that does not parse counts as known, so it goes to Probe unchanged instead of into the
    // speed search.
    if (!parsed || parsed->scheme != "serial") return false;
    return std::none_of(parsed->options.begin(), parsed->options.end(),
                        [](const transport::UriOption& option) { return option.key == "baud"; });
}

std::string WithBaud(const std::string& uri, uint32_t baud) {
    // serial:/dev/ttyUSB0 becomes serial:/dev/ttyUSB0?baud=9600; a URI that already has a '?' gets
    // &baud=9600 after its other options.
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "baud=" + std::to_string(baud);
}

// Probing asks only for what names a device: a port with no answer costs one timeout.
DeviceReport Probe(const std::string& uri, Clock::time_point deadline,
                   const std::function<void(int)>& progress) {
    CollectOptions options;
    options.counters = false;
    options.deadline = deadline;
    options.progress = progress;
    return CollectReport(uri, options);
}

// One short request at this speed, within its share of the time left.
int32_t TryBaud(const std::string& uri, Clock::time_point until, std::string* open_error) {
    SessionOptions options;
    options.deadline = until;
    Result<std::unique_ptr<DeviceSession>> session = DeviceSession::Open(uri, options);
    if (!session) {
        *open_error = session.Error();
        // This value only fills the return: the caller looks at open_error first, which tells a
        // port that cannot be opened from a device that did not answer.
        return kNotRead;
    }
    return (*session)->LearnAnswerTime();
}

// Each common speed in turn, until the device answers one; then what it is, at that speed.
ProbeResult ProbeAtEachBaud(const std::string& uri, Clock::time_point deadline,
                            const std::function<void(int)>& progress) {
    ProbeResult result;
    result.uri = uri;
    const size_t count = std::size(kCommonBauds);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t baud = kCommonBauds[i];
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        // The time left is split evenly over the speeds still to try, so a silent first speed
        // cannot use up the others' turn. With 2 s left and four speeds the first gets 0.5 s; with
        // 10 s its share is 2.5 s, cut to 1.5 s by kLongestBaudTry. Time a speed leaves unused is
        // shared out again among the later ones.
        const auto share = (deadline - now) / static_cast<int>(count - i);
        const Clock::time_point until = now + std::min<Clock::duration>(kLongestBaudTry, share);
        // The bar is cut into count + 1 parts, one for each speed and one for the full probe: the
        // four speeds start at 0, 20, 40 and 60 percent.
        if (progress) progress(static_cast<int>(i * 100 / (count + 1)));
        result.tried.push_back(baud);
        std::string open_error;
        const int32_t code = TryBaud(WithBaud(uri, baud), until, &open_error);
        if (!open_error.empty()) {
            // The port itself cannot be opened: no other speed will change that.
            result.report.uri = uri;
            result.report.transport = UriScheme(uri);
            result.report.open_error = open_error;
            return result;
        }
        // Any code but success counts as the wrong speed and moves the search on.
        if (code != RC_SUCCESS) continue;
        result.uri = WithBaud(uri, baud);
        result.baud = baud;
        // The full probe owns the last part of the bar, from 80 to 100: its own 50 percent is
        // shown as 80 + 20 * 50 / 100 = 90.
        const int base = static_cast<int>(count * 100 / (count + 1));
        // TryBaud closed its session on returning, so the port can be opened again here. This
        // probe may use all the time up to the deadline, not just the share of the speed that
        // answered.
        result.report = Probe(result.uri, deadline, [&](int percent) {
            if (progress) progress(base + (100 - base) * percent / 100);
        });
        return result;
    }
    // No full probe ran, so the report is filled in by hand. Without opened set, ProbeSummary
    // would say that the port cannot be opened instead of listing the speeds that got no answer.
    result.report.uri = uri;
    result.report.transport = "serial";
    result.report.opened = true;
    return result;
}

ProbeResult ProbeDevice(const std::string& uri, Clock::time_point deadline,
                        const std::function<void(int)>& progress) {
    if (SpeedUnknown(uri)) return ProbeAtEachBaud(uri, deadline, progress);
    ProbeResult result;
    result.uri = uri;
    result.report = Probe(uri, deadline, progress);
    return result;
}

std::string Speeds(const std::vector<uint32_t>& bauds) {
    std::string text;
    for (size_t i = 0; i < bauds.size(); ++i) {
        // Three speeds read "9600, 38400 or 19200". The first index is tested before the last, so
        // a single speed gets no "or" in front.
        text += (i == 0 ? "" : i + 1 == bauds.size() ? " or " : ", ") + std::to_string(bauds[i]);
    }
    return text;
}

std::string ProbeSummary(const ProbeResult& result) {
    const DeviceReport& report = result.report;
    // The order of the tests matters: a port that did not open has no answer either, and the
    // reason it did not open is the more useful thing to say.
    if (!report.opened) return "cannot open: " + OpenFailureReason(report.uri, report.open_error);
    if (!report.answered) {
        return result.tried.empty() ? "no answer"
                                    : "no answer at " + Speeds(result.tried) + " baud";
    }
    std::string summary = "answers";
    const Identity& id = report.identity;
    if (id.name.ok()) summary += ": " + TerminalText(id.name.value);
    if (id.maker.ok()) summary += ", maker " + TerminalText(id.maker.value);
    if (id.firmware.ok()) summary += ", firmware " + TerminalText(id.firmware.value);
    return summary;
}

Json ProbeJson(const std::string& uri, const ProbeResult& result) {
    const DeviceReport& report = result.report;
    Json entry = {{"uri", ValidUtf8(uri)}, {"opened", report.opened}};
    // An entry for a port that did not open ends here, so readers must not expect the "answered"
    // or "transport" keys in it.
    if (!report.opened) {
        entry["open_error"] = ValidUtf8(report.open_error);
        return entry;
    }
    entry["transport"] = report.transport;
    entry["answered"] = report.answered;
    if (!result.tried.empty()) entry["bauds_tried"] = result.tried;
    // "uri" stays as the device was found; "answered_uri" carries the speed too, so it can be
    // given back with -d without another search.
    if (result.baud != 0) {
        entry["baud"] = result.baud;
        entry["answered_uri"] = ValidUtf8(result.uri);
    }
    const Identity& id = report.identity;
    if (id.name.ok()) entry["name"] = ValidUtf8(id.name.value);
    if (id.maker.ok()) entry["maker"] = ValidUtf8(id.maker.value);
    if (id.firmware.ok()) entry["firmware"] = ValidUtf8(id.firmware.value);
    return entry;
}

// The first column: room for the URI each device may be shown with.
size_t UriColumn(const std::vector<std::string>& found, bool probe) {
    size_t width = 0;
    for (const std::string& uri : found) {
        // Lines are printed while other probes still run, so the width has to be settled before
        // any speed is known. 115200 has the most digits of the common speeds and so stands for
        // the longest URI; a longer speed added to kCommonBauds must be used here as well.
        const std::string longest = probe && SpeedUnknown(uri) ? WithBaud(uri, 115200) : uri;
        width = std::max(width, DisplayColumns(TerminalText(longest)));
    }
    return width;
}

std::string Padded(const std::string& text, size_t columns) {
    // Two spaces at least follow the text. In a column of 14, a text of 10 gets 6 spaces and one
    // of 20 gets 2; without the min, the unsigned subtraction would wrap around to a huge count.
    return text + std::string(columns + 2 - std::min(columns, DisplayColumns(text)), ' ');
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
        // Compared as exact text against a list that grows as it goes, so a URI given twice with
        // -d, or already detected, is listed once.
        if (std::find(found.begin(), found.end(), uri) == found.end()) found.push_back(uri);
    }
    const bool json = global.Format() == OutputFormat::Json;
    if (found.empty() && !global.quiet && !json) {
        std::cerr << "prninfo: no candidate devices found\n";
    }
    const size_t column = UriColumn(found, request.probe);
    // Sized before the jobs start: each job writes only its own slot, and the vector does not move
    // while others write to theirs.
    std::vector<ProbeResult> results(found.size());
    if (request.probe) {
        // Taken once for the whole scan, so a device that waits for a free job has less time left
        // when its turn comes. The cast is needed because a duration in double seconds does not
        // convert to the clock's own by itself.
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(global.timeout_seconds));
        // The terminal check comes last because on Windows it changes the console mode, which
        // should not happen when no progress is wanted.
        const bool show_progress =
            !global.no_progress && !global.quiet && StderrIsCapableTerminal();
        ProgressDisplay progress(found, show_progress);
        auto work = [&](size_t i) {
            progress.Update(i, 0);
            results[i] = ProbeDevice(found[i], deadline,
                                     [&progress, i](int percent) { progress.Update(i, percent); });
        };
        // Each line as soon as it and those before it are known.
        auto done = [&](size_t i) {
            progress.Finish(i);
            // JSON is one document, written after every probe is over, so nothing is printed for a
            // single device.
            if (json) return;
            progress.Above([&] {
                out << Padded(TerminalText(results[i].uri), column) << ProbeSummary(results[i])
                    << '\n'
                    << std::flush;
            });
        };
        auto failed = [&](size_t i, const char*) {
            // The summary takes the URI from the report and the printed line takes it from the
            // result, so both are set before done prints the line.
            results[i].report.uri = found[i];
            results[i].uri = found[i];
            done(i);
        };
        ForEachDevice(found.size(), global.jobs, work, done, failed);
    }
    if (json) {
        Json document = DocumentFrame(global.argv);
        // Made an array from the start, so that a scan that finds nothing still gives an empty
        // list.
        Json devices = Json::array();
        for (size_t i = 0; i < found.size(); ++i) {
            devices.push_back(request.probe ? ProbeJson(found[i], results[i])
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
    // With --probe the lines were already printed by done as the results came in.
    if (!request.probe) {
        for (const std::string& uri : found) out << TerminalText(uri) << '\n';
    }
    return FinishDataOutput(global, output, 0);
}

}  // namespace

// The request is shared because CLI11 writes the flag into it while parsing, after this function
// has returned; the callback's copy keeps it alive until then and the runner's until the scan. The
// callback only stores the work, so no device is touched during parsing. global and runner are
// held by reference and must outlive both closures.
void AddScanCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ScanRequest>();
    CLI::App* command = app.add_subcommand(
        "scan", "List candidate devices on this machine (USB printers, serial ports)");
    command->add_flag("--probe", request->probe,
                      "Open each and ask what it is, all of them within --timeout; a serial port "
                      "given without baud= is tried at 9600, 38400, 19200 and 115200 baud");
    command->footer(
        "Examples:\n"
        "  prninfo scan\n"
        "  prninfo scan --probe --timeout 10\n"
        "  prninfo scan --probe -d tcp://192.168.1.40 -d tcp://192.168.1.41\n"
        "  prninfo scan --probe -d serial:/dev/ttyUSB0     (finds its speed)\n"
        "Network printers are not looked for: the ones given with -d are listed and\n"
        "probed with the rest.");
    command->callback([&global, &runner, request] {
        runner = [&global, request] { return RunScan(global, *request); };
    });
}

}  // namespace prninfo::cli
