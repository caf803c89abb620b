// `prninfo exporter`: serves the devices' identity and counters to Prometheus and to a person.
#ifndef PRNINFO_EXPORTER_COMMAND_H
#define PRNINFO_EXPORTER_COMMAND_H

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace prninfo::cli {

struct ExporterOptions {
    std::string listen = "127.0.0.1:9877";
    std::string config;                // --config FILE
    std::vector<std::string> devices;  // --device URI, besides those of the file
    bool allow_sim = false;
    unsigned jobs = 8;
    double device_timeout = 60;     // seconds one device's poll may take
    unsigned answer_wait_ms = 500;  // see CollectOptions::answer_wait
    double scrape_timeout = 10;     // seconds, when the scraper does not say
    std::vector<std::string> warn;  // COUNTER=N: the page draws the counter against N
    std::string version;
};

// Adds the subcommand and its options to app; `options` receives them when it is parsed.
// Options the app already has (such as a global --device) are left to the app.
CLI::App* AddExporterCommand(CLI::App& app, ExporterOptions& options);

// Serves until SIGINT or SIGTERM. Prints "listening on HOST:PORT" on out once it accepts
// connections; messages go to err. Returns the exit status: 0 after a signal, else the
// command-line or internal-error bit.
int RunExporter(const ExporterOptions& options, std::ostream& out, std::ostream& err);

}  // namespace prninfo::cli

#endif
