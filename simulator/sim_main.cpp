// SPDX-License-Identifier: Apache-2.0
// prninfo-sim: a simulated receipt printer, slip printer or check scanner on a TCP port or a
// pseudo-terminal.
#include <poll.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

#include "device.h"
#include "hex_log.h"
#include "prninfo_version.h"
#include "profile.h"
#include "pty_server_posix.h"
#include "sim_target.h"
#include "state_keeper_posix.h"
#include "stop_signal_posix.h"
#include "tcp_server_posix.h"

namespace {

using namespace prninfo::sim;

// Reads the command line into Options, then builds one device and serves it over TCP, a pty or
// both, each server in a thread of its own. The servers and the main loop share the device and one
// StopSignal. The main loop saves the counters as they change; once a stop is requested it joins
// the servers and saves a last time. Options are checked and the saved state is started before any
// port or pty is opened.
struct Options {
    std::string profile = "receipt80";
    std::string listen;
    bool pty = false;
    bool verbose = false;
    std::string state;
    double wear = 0;
    std::map<std::string, std::string> faults;  // by option name, as given
};

const char* kFooter =
    R"(Profiles built in: receipt80 (the default), receipt58, slip-micr, check-scanner;
or a JSON file of the same shape (see simulator/profiles/).

On start it prints one readiness line per way in, on stdout:
  listening on 127.0.0.1:PORT
  pty /dev/pts/N
SIGINT or SIGTERM stop it (exit 0), with the counters saved to --state.

A fault's LIST is all, info:HH (selector in hex) or counter:N (its current and
cumulative reads), comma-separated; each fault changes only the replies it fits.

Examples:
  prninfo-sim --listen 127.0.0.1:0                   a free port, read it from the readiness line
  prninfo-sim --profile slip-micr --listen 127.0.0.1:9100 -v
  prninfo-sim --profile check-scanner --pty          then open the pty as serial:/dev/pts/N
  prninfo-sim --listen 127.0.0.1:0 --answer 20 --jitter 10 --split 3 --split-gap 5
  prninfo-sim --listen 127.0.0.1:0 --silent info:45,counter:50 --drop 10
  prninfo-sim --listen 127.0.0.1:0 --letters counter:50 --no-end info:41 --stray 3 -v
  prninfo-sim --profile ./my-printer.json --listen 127.0.0.1:0 --state counters.json --wear 5)";

// One fault option: main registers flag, type and help with the parser, while name is the key
// under which the value reaches ApplyFaultOption.
struct FaultHelp {
    const char* name;
    const char* flag;
    const char* type;
    const char* help;
};

// main loops over this table, so a new row is enough to put an option on the command line;
// ApplyFaultOption has to accept its name.
const FaultHelp kFaultHelp[] = {
    {"answer", "--answer", "MS",
     "MS from a command to its reply's first byte (default: the profile's)"},
    {"jitter", "--jitter", "MS", "up to MS more, drawn for each reply"},
    {"split", "--split", "N", "send replies in pieces of N bytes"},
    {"split_gap", "--split-gap", "MS", "MS of silence between those pieces"},
    {"silent", "--silent", "LIST",
     "leave these unanswered: all, info:HH (selector, hex), counter:N; "
     "comma-separated"},
    {"garbage", "--garbage", "N", "N junk bytes before each reply"},
    {"busy", "--busy", "MS",
     "MS after each command during which input waits (in-process writes are "
     "refused)"},
    {"drop", "--drop", "N", "close a TCP connection after N commands"},
    {"baud", "--baud", "BAUD", "wire speed in bits per second, 10 bits a byte (9600 ... 115200)"},
    {"seed", "--seed", "N", "seed of the jitter and the junk bytes"},
    {"no_end", "--no-end", "LIST", "replies to these commands lack their closing 00"},
    {"no_digits", "--no-digits", "LIST", "counter reads answer 5F 00, no digits"},
    {"letters", "--letters", "LIST", "counter reads answer with a letter among the digits"},
    {"short_dip", "--short-dip", "LIST", "DIP-switch blocks of three bytes instead of four"},
    {"dip_zero", "--dip-zero", "LIST", "DIP-switch blocks with 00 as their third byte"},
    {"short_number", "--short-number", "LIST", "the number (info:74) as one character"},
    {"no_header", "--no-header", "LIST", "text replies without their 5F"},
    {"twice", "--twice", "LIST", "send each reply twice, the copy right behind it"},
    {"stray", "--stray", "N", "N junk bytes nobody asked for after each reply"},
    {"stray_after", "--stray-after", "MS",
     "send them once the device has been idle MS after the reply (0: right behind it)"},
};

// The option as the user typed it: "--split-gap: 'x' is not ...", not "split_gap: ...".
std::string AsCommandLineError(const std::string& name, const std::string& error) {
    std::string flag = "--" + name;
    std::replace(flag.begin(), flag.end(), '_', '-');
    // The name is cut off only where the error starts with it: "split_gap: bad" becomes
    // "--split-gap: bad", and other texts follow the flag whole.
    const std::string prefix = name + ": ";
    return flag + ": " + (error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
}

// Returns the exit code: 2 when the options or the state file cannot be used, 1 when a server
// cannot be set up or the counters cannot be saved at the end, otherwise 0.
int Run(const Options& options) {
    SimTarget target;
    std::string error;
    if (!ParseSimTarget(options.profile, &target, &error)) {
        std::cerr << "prninfo-sim: " << error << "\n";
        return 2;
    }
    // Changes the profile's faults in place, so a value given here replaces the profile's own.
    // This has to come before the device and the servers are made from the profile. The map yields
    // the options in name order, not as typed.
    for (const auto& [name, value] : options.faults) {
        if (!ApplyFaultOption(target.profile.faults, name, value, &error)) {
            std::cerr << "prninfo-sim: " << AsCommandLineError(name, error) << "\n";
            return 2;
        }
    }
    ListenAddress address;
    if (!options.listen.empty() && !ParseListenAddress(options.listen, &address, &error)) {
        std::cerr << "prninfo-sim: " << error << "\n";
        return 2;
    }
    if (options.listen.empty() && !options.pty) {
        std::cerr << "prninfo-sim: give --listen HOST:PORT, --pty or both (see --help)\n";
        return 2;
    }

    // Both servers get this same device, so a TCP client and a pty client talk to one printer, and
    // the state keeper follows that one too.
    auto device = std::make_shared<Device>(target.profile);
    RealClock clock;
    std::unique_ptr<StateKeeper> state;
    if (!options.state.empty()) {
        state = std::make_unique<StateKeeper>(options.state, device, clock);
        // Started before a server opens, so a state file that cannot be used ends the run before a
        // readiness line is printed.
        if (!state->Start(&error)) {
            std::cerr << "prninfo-sim: " << error << "\n";
            return 2;
        }
    }
    // A --wear of 0, the default, falls back to the rate that came with the target.
    device->SetWear(options.wear > 0 ? options.wear : target.wearLinesPerSecond, clock.Now());

    // PtyServer keeps references to stop and log, so both are declared before the servers and
    // destroyed after them.
    StopSignal stop;
    HexLog log(std::cerr, options.verbose);
    std::unique_ptr<TcpServer> tcp;
    std::unique_ptr<PtyServer> pty;
    try {
        if (!options.listen.empty()) {
            tcp = std::make_unique<TcpServer>(device, target.profile.faults, log, stop);
            const std::string bound = tcp->Listen(address);
            // Printed only after Listen has returned, with the address it reports, which is how a
            // caller learns the port picked for port 0. std::endl flushes, so a program reading
            // through a pipe gets the line at once.
            std::cout << "listening on " << bound << std::endl;
        }
        if (options.pty) {
            pty = std::make_unique<PtyServer>(device, target.profile.faults, log, stop);
            std::cout << "pty " << pty->Open() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "prninfo-sim: " << e.what() << "\n";
        return 1;
    }
    log.Line("[sim] " + target.profile.name + " (" + target.profile.source + ")");

    // Returns true when there is no state file or the save worked. It reports a failure itself, so
    // callers only need the result.
    auto save = [&](bool always) {
        std::string saveError;
        if (!state || (always ? state->Save(&saveError) : state->SaveIfChanged(&saveError)))
            return true;
        std::cerr << "prninfo-sim: " << saveError << "\n";
        return false;
    };
    std::vector<std::thread> servers;
    // Wraps a thread's work, because an exception that leaves a std::thread ends the whole
    // process. Here it is printed and the stop requested, which also ends the main loop and the
    // other server. body is copied since the parameter is gone by the time the thread runs; the
    // references hold because the threads are joined before Run returns.
    auto guarded = [&](auto&& body) {
        return [&, body] {
            try {
                body();
            } catch (const std::exception& e) {
                std::cerr << "prninfo-sim: " << e.what() << "\n";
                stop.Request();
            }
        };
    };
    if (tcp) servers.emplace_back(guarded([&] { tcp->Run(); }));
    if (pty) servers.emplace_back(guarded([&] { pty->Run(); }));

    // Saves as the counters change, printing included, at most once a second, until the stop.
    bool saved = true;
    while (!stop.Requested()) {
        pollfd p{stop.fd(), POLLIN, 0};
        // Wakes at once on a stop request, otherwise after a second, which sets the pace of the
        // saves.
        poll(&p, 1, 1000);
        // Only the latest result is kept, so a failed save is forgiven once a later round
        // succeeds.
        saved = save(false);
    }
    // Joined before the last save, so what the servers did up to their end is in the saved
    // counters.
    for (auto& server : servers) server.join();
    // save(true) stands first so that it runs even when the last periodic save failed; with the
    // operands swapped, && would skip it.
    saved = save(true) && saved;
    log.Line("[sim] stopped");
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options options;
        CLI::App app{
            "prninfo-sim: a simulated receipt printer, slip printer or check scanner that answers "
            "the whole command set of prninfo, on a TCP port or a pseudo-terminal."};
        app.footer(kFooter);
        app.set_version_flag("--version", std::string("prninfo-sim ") + PRNINFO_VERSION_STRING);
        app.add_option("--profile", options.profile,
                       "built-in profile name or JSON file; NAME?answer=5&... takes fault options "
                       "as in sim: URIs")
            ->type_name("NAME|FILE")
            ->default_val("receipt80");
        app.add_option("--listen", options.listen,
                       "serve TCP on HOST:PORT; port 0 picks a free one (see the readiness line)")
            ->type_name("HOST:PORT");
        app.add_flag("--pty", options.pty, "serve a raw pseudo-terminal");
        app.add_option("--state", options.state,
                       "keep the counters in this JSON file across runs (read at start, written "
                       "atomically as they change and at the stop)")
            ->type_name("FILE");
        app.add_option("--wear", options.wear,
                       "print RATE lines a second while running: line feeds, head energization, "
                       "cuts and active time grow together")
            ->type_name("RATE")
            ->check(CLI::Range(0.0, 100000.0));
        app.add_flag("-v,--verbose", options.verbose,
                     "log each command and reply in hex on stderr");
        for (const FaultHelp& fault : kFaultHelp) {
            // The callback holds its own copy of the name and only stores the text. Run checks the
            // value later, once the profile it applies to is loaded.
            app.add_option_function<std::string>(
                   fault.flag,
                   [&options, name = std::string(fault.name)](const std::string& value) {
                       options.faults[name] = value;
                   },
                   fault.help)
                ->type_name(fault.type)
                ->group("Faults");
        }
        app.add_flag_callback(
            "--list-profiles",
            [] {
                for (const std::string& name : BuiltinProfileNames()) std::cout << name << "\n";
                // Leaves the parser at once; the handler below turns it into exit code 0, so Run
                // is not reached.
                throw CLI::Success();
            },
            "print the built-in profile names and exit");
        try {
            app.parse(argc, argv);
        } catch (const CLI::Success& e) {
            // CLI::Success derives from ParseError, so it has to be caught first. Help and version
            // requests also arrive here, and exit prints their text.
            return app.exit(e);
        } catch (const CLI::ParseError& e) {
            std::cerr << "prninfo-sim: " << e.what() << " (see --help)\n";
            return 2;
        }
        return Run(options);
    } catch (const std::exception& e) {
        // Reached by exceptions Run does not handle itself, such as a thread that cannot be
        // started.
        std::cerr << "prninfo-sim: " << e.what() << "\n";
        return 1;
    }
}
