// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

#include "device_list.h"
#include "direct_commands.h"
#include "help_format.h"
#include "prninfo_version.h"
#include "report/counter_names.h"
#include "report/exit_status.h"
#include "report/global_options.h"
#include "report/text_escape.h"
#include "report_commands.h"
#include "reset_commands.h"
#include "run_context.h"
#include "scan_command.h"
#include "subcommand_suggestions.h"

#ifdef PRNINFO_HAVE_EXPORTER
#include "exporter/command.h"
#endif

namespace prninfo::cli {

namespace {

// Parses the command line with CLI11 and runs the chosen subcommand. Global options and
// subcommands are registered on one CLI::App and share a GlobalOptions and a Runner by reference;
// parsing fills them, and the work starts only when Parse calls the runner afterwards. Help and
// version requests leave through app.exit, and other parse errors become one message from
// CommandLineError. RunCommandLine wraps it all and turns an exception into the internal error
// status.
const char kDescription[] =
    "prninfo: identity, configuration and wear counters of receipt printers, slip printers and "
    "check scanners, as a table, JSON or Prometheus metrics; and counter resets.";

// FooterText replaces the first "PROFILES" in this text with the simulator's list, so that word
// must stay in and must not appear earlier; "[PROFILE]" does not match, as it lacks the S.
const char kFooter[] =
    "Devices (-d URI, repeatable; else $PRNINFO_DEVICE):\n"
    "  tcp://HOST[:PORT]        network printer (port 9100 by default)\n"
    "  serial:PATH[?baud=N&parity=none|even|odd&data=7|8\n"
    "      &stop=1|2&flow=none|rtscts|dsrdtr|xonxoff]\n"
    "                           serial port (serial:COM3 on Windows)\n"
    "  usblp:/dev/usb/lpN       USB printer (Linux)\n"
    "  usb:MODEL[?serial=SN]    USB printer (Windows; prninfo scan lists them)\n"
    "  sim:[PROFILE][?OPTIONS]  built-in simulator\n"
    "                           (PROFILES)\n"
    "  sim:replay?file=TRACE    a --trace file played back as a device\n"
    "  tcp, serial, usblp and usb also take wait=MS, gap=MS, timeout=MS, name=TEXT.\n"
    "Exit status, bits combined over all devices:\n"
    "   1  the command line could not be understood\n"
    "   2  a device could not be opened\n"
    "   4  a command to a device failed, or it lacks a counter asked for\n"
    "   8  a counter is beyond its --warn limit\n"
    "  16  a reset was not confirmed\n"
    "  32  internal error, or the --output file could not be written\n"
    "Examples:\n"
    "  prninfo scan --probe\n"
    "  prninfo info -d tcp://192.168.1.40\n"
    "  prninfo counters -d tcp://till-1 -d tcp://till-2 --json\n"
    "  prninfo reset auto-cuts -d tcp://192.168.1.40     (shows it, then asks y/N)\n"
    "Run 'prninfo SUBCOMMAND --help' for each subcommand's options and examples.";

// Lists each simulator URI without its scheme: "sim:abc" becomes "abc". A URI without a colon is
// kept whole, because npos + 1 wraps to 0.
std::string FooterText() {
    std::string profiles;
    for (const std::string& uri : SimulatorUris()) {
        profiles += (profiles.empty() ? "" : ", ") + uri.substr(uri.find(':') + 1);
    }
    std::string footer = kFooter;
    const std::string mark = "PROFILES";
    // If the mark were gone from kFooter, replace would throw std::out_of_range, and since the
    // footer is built before parsing, every command line would end as an internal error.
    footer.replace(footer.find(mark), mark.size(), profiles.empty() ? "not built in" : profiles);
    return footer;
}

// CLI11 keeps references to the fields of global and writes to them while parsing, so global must
// live at least as long as app is used.
void AddGlobalOptions(CLI::App& app, GlobalOptions& global) {
    // One value each: a word after the URI stays a subcommand's argument.
    app.add_option("-d,--device", global.devices, "Device URI; repeat for several devices")
        ->type_name("URI")
        ->allow_extra_args(false);
    app.add_flag("--json", global.json, "JSON output: one document, or one line per device");
    app.add_option("--format", global.format, "Output: table (default), json or prometheus")
        ->type_name("FORMAT");
    // The range is checked while parsing, so 0 jobs never reaches a subcommand. The check's own
    // description is blanked because the option's text already gives the limits.
    app.add_option("-j,--jobs", global.jobs, "Devices read at once, 1 to 256 (default 8)")
        ->check(CLI::Range(1u, 256u).description(""))
        ->type_name("N");
    app.add_option("--timeout", global.timeout_seconds,
                   "Seconds a device may take in all before its remaining calls fail (default 60)")
        ->type_name("SECONDS");
    app.add_option("--answer-wait", global.answer_wait_ms,
                   "Once a device has answered, milliseconds of silence after which a command it "
                   "does not answer is given up (default 300; 0: the library's own 5 to 30 s)")
        ->type_name("MS")
        ->check(CLI::Range(0u, 600000u).description(""));
    // As with -d, each --warn takes one value, so that a subcommand written after it is not
    // swallowed as a second limit.
    app.add_option("--warn", global.warn,
                   "Maintenance limit: exit status 8 when COUNTER's current value is beyond N")
        ->type_name("COUNTER=N")
        ->allow_extra_args(false);
    app.add_option("--trace", global.trace_file,
                   "Write every port call (bytes, status, time) to FILE, one JSON object a line")
        ->type_name("FILE");
    app.add_option("-o,--output", global.output_file,
                   "Write the data to FILE instead of stdout: a new file renamed over FILE at the "
                   "end, so a reader never sees a part (a textfile collector's .prom)")
        ->type_name("FILE");
    app.add_flag("--no-progress", global.no_progress, "No progress bars on stderr");
    app.add_flag("-q,--quiet", global.quiet, "No progress and no messages on stderr: data only");
}

// A subcommand's --help shows only its own options: say where the others are.
void PointToGlobalOptions(CLI::App& app) {
    // Called with a filter, get_subcommands returns the registered subcommands that pass it;
    // without one it returns only those already parsed, which at this point are none.
    for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->get_name() == "exporter") continue;  // its footer says it already
        // Appends to the footer, so the subcommand must have set its own before this runs.
        command->footer(command->get_footer() +
                        "\nAnd the options of prninfo --help (-d URI, --json, --format, --warn, "
                        "-q, ...), before or after the subcommand.");
    }
}

// The one place that knows every subcommand.
void AddSubcommands(CLI::App& app, GlobalOptions& global, Runner& runner) {
    AddInfoCommand(app, global, runner);
    AddCountersCommand(app, global, runner);
    AddAllCommand(app, global, runner);
    AddGetCommand(app, global, runner);
    AddResetCommand(app, global, runner);
    AddCounterCommand(app, global, runner);
    AddResetCounterCommand(app, global, runner);
    AddRawInfoCommand(app, global, runner);
    AddScanCommand(app, global, runner);
#ifdef PRNINFO_HAVE_EXPORTER
    AddExporterCommand(app, global, runner);
#endif
    // Has to come last: it reaches only the subcommands registered by now.
    PointToGlobalOptions(app);
}

int Parse(int argc, char** argv) {
    GlobalOptions global;
    // Keeps the words as typed; the JSON output passes them to DocumentFrame.
    for (int i = 0; i < argc; ++i) global.argv.push_back(argv[i]);
    Runner runner;
    CLI::App app(kDescription, "prninfo");
    app.formatter(std::make_shared<HelpFormatter>(HelpColumns()));
    app.set_version_flag("--version", std::string("prninfo ") + PRNINFO_VERSION_STRING);
    app.footer(FooterText());
    // Exactly one subcommand: none at all is a parse error too.
    app.require_subcommand(1);
    // Lets a subcommand pass options it does not know up to the app, so -d also works after the
    // subcommand's name. CLI11 copies this setting and the formatter into a subcommand when it is
    // created, so both are set before AddSubcommands.
    app.fallthrough();
    AddGlobalOptions(app, global);
    AddSubcommands(app, global, runner);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help and version exceptions derive from CLI::ParseError, so their handlers must
        // stand before that one; otherwise --help would be reported as a mistake in the command
        // line.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string unknown = UnknownSubcommand(app, argc, argv);
        const std::string nearest = NearestSubcommand(app, unknown);
        // This wording stands when no unknown subcommand was found, for instance after a bad
        // option value. An unknown subcommand replaces it below, with the nearest name if there is
        // one, else with the list of known names. Text that may repeat typed words goes through
        // TerminalText first.
        std::string text = TerminalText(e.what()) + "; see prninfo --help";
        if (!unknown.empty() && !nearest.empty()) {
            text = "unknown subcommand '" + TerminalText(unknown) + "'; did you mean '" + nearest +
                   "'? (prninfo --help lists them)";
        } else if (!unknown.empty()) {
            text = "unknown subcommand '" + TerminalText(unknown) +
                   "' (known: " + SubcommandNames(app) + "); see prninfo --help";
        }
        CommandLineError(global, text);
        return kExitCommandLine;
    }
    // A runner left empty is not called; the run then ends with the command line status.
    return runner ? runner() : kExitCommandLine;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    try {
        return Parse(argc, argv);
    } catch (const std::exception& e) {
        // Written straight to stderr: the GlobalOptions belonged to Parse and are gone by now, so
        // --quiet has no say here.
        std::cerr << "prninfo: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "prninfo: internal error\n";
    }
    return kExitInternalError;
}

}  // namespace prninfo::cli
