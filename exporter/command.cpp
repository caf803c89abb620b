#include "command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include "collection.h"
#include "config.h"
#include "http.h"
#include "listen_address.h"
#include "prninfo_version.h"
#include "report/exit_status.h"
#include "report/warn_limits.h"
#include "site.h"
#include "stop_signals.h"

namespace prninfo::cli {
namespace {

// What the subcommand takes besides the global options.
struct ExporterOptions {
    std::string listen = "127.0.0.1:9877";
    std::string config;  // --config FILE
    bool allow_sim = false;
    double scrape_timeout = 10;  // seconds, when the scraper does not say
};

using namespace std::chrono_literals;

std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

Result<SiteSettings> Settings(const ExporterOptions& options, const GlobalOptions& global) {
    SiteSettings settings;
    if (!options.config.empty()) {
        Result<std::vector<ConfiguredDevice>> configured = LoadDeviceConfig(options.config);
        if (!configured) return configured.TakeFailure();
        settings.devices = std::move(configured).Value();
    }
    for (const auto& uri : global.devices) settings.devices.push_back({uri, {}});
    Result<void> checked = CheckConfiguredDevices(settings.devices);
    if (!checked) return checked.TakeFailure();
    settings.allow_sim = options.allow_sim;
    Result<WarnLimits> warn = ParseWarnLimits(global.warn);
    if (!warn) return warn.TakeFailure();
    settings.warn = std::move(warn).Value();
    settings.version = PRNINFO_VERSION_STRING;
    return settings;
}

Result<void> CheckPolling(const ExporterOptions& options, const GlobalOptions& global) {
    if (global.jobs == 0) return Failure{"--jobs must be at least 1"};
    if (!(global.timeout_seconds > 0) || !(options.scrape_timeout > 0))
        return Failure{"--timeout and --scrape-timeout must be above 0 seconds"};
    return {};
}

int Refused(std::ostream& err, const std::string& why) {
    err << "prninfo exporter: " << why << '\n';
    return kExitCommandLine;
}

int Serve(const ExporterOptions& options, const GlobalOptions& global, std::ostream& out,
          std::ostream& err) {
    const Result<SiteSettings> settings = Settings(options, global);
    if (!settings) return Refused(err, settings.Error());
    const Result<ListenAddress> address = ParseListenAddress(options.listen);
    if (!address) return Refused(err, address.Error());
    const Result<void> polling = CheckPolling(options, global);
    if (!polling) return Refused(err, polling.Error());

    DeviceCollection collection(ReportCollector(std::chrono::milliseconds(global.answer_wait_ms)),
                                {global.jobs, Milliseconds(global.timeout_seconds)});
    HttpLimits limits;
    limits.default_scrape_timeout = Milliseconds(options.scrape_timeout);
    // /probe polls on the request's own thread: as many requests as polls at once, and a few
    // more for the page and /metrics.
    limits.worker_threads = global.jobs + 4;

    StopSignals signals;
    ExporterHttp http(MakeSiteRoutes(*settings, collection), limits);
    const Result<int> port = http.Bind(address->host, address->port);
    if (!port) return Refused(err, port.Error());
    std::atomic<bool> served{true};
    std::thread server([&] { served = http.Serve(); });
    for (int i = 0; i < 1000 && !http.Serving() && served; ++i) std::this_thread::sleep_for(5ms);
    if (!http.Serving()) {
        http.Stop();
        server.join();
        err << "prninfo exporter: the HTTP server did not start\n";
        return kExitInternalError;
    }
    out << "listening on " << FormatListenAddress(address->host, *port) << std::endl;
    err << "prninfo exporter: " << signals.Wait() << ", stopping\n";
    http.Stop();
    server.join();
    return served ? 0 : kExitInternalError;
}

int RunExporter(const ExporterOptions& options, const GlobalOptions& global) {
    // What the libraries throw (the standard library, cpp-httplib, nlohmann-json).
    try {
        return Serve(options, global, std::cout, std::cerr);
    } catch (const std::invalid_argument& e) {
        std::cerr << "prninfo exporter: " << e.what() << '\n';
        return kExitCommandLine;
    } catch (const std::runtime_error& e) {
        std::cerr << "prninfo exporter: " << e.what() << '\n';
        return kExitCommandLine;
    } catch (const std::exception& e) {
        std::cerr << "prninfo exporter: internal error: " << e.what() << '\n';
        return kExitInternalError;
    }
}

}  // namespace

void AddExporterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto options = std::make_shared<ExporterOptions>();
    CLI::App* command = app.add_subcommand(
        "exporter",
        "Serve the devices' identity and counters to Prometheus (/metrics, /probe?target=URI) "
        "and as a page for a person (/)");
    command->footer(
        "Examples:\n"
        "  prninfo exporter --listen :9877 -d usblp:/dev/usb/lp0\n"
        "      one till's printer on /metrics, polled at each scrape\n"
        "  prninfo exporter --listen :9877 --config /etc/prninfo/fleet.json --warn "
        "auto-cuts=1500000\n"
        "      the devices of a file, with labels; the page draws cuts against the cutter's "
        "rating\n"
        "  prninfo exporter --listen :9877\n"
        "      a central exporter: Prometheus lists the network printers and asks\n"
        "      /probe?target=tcp://HOST for each\n"
        "Config file (JSON): {\"devices\": [\"usblp:/dev/usb/lp0\",\n"
        "  {\"uri\": \"tcp://10.1.2.3\", \"labels\": {\"store\": \"0042\", \"till\": \"3\"}}]}\n"
        "/probe polls tcp:// targets and the configured devices; sim: ones only with --allow-sim.\n"
        "Each device's poll ends by --timeout and within the scrape's own timeout;\n"
        "-j/--jobs devices are polled at once.\n"
        "The tool's -d/--device, --warn, -j/--jobs and --timeout apply (prninfo --help).\n"
        "Stops on SIGINT or SIGTERM with status 0.");
    command
        ->add_option("--listen", options->listen,
                     "HOST:PORT to listen on; :PORT for every interface, port 0 for a free one")
        ->type_name("HOST:PORT")
        ->capture_default_str();
    command->add_option("--config", options->config, "JSON file listing devices and their labels")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    command->add_flag("--allow-sim", options->allow_sim,
                      "Let /probe poll sim: targets (the simulator can read files)");
    command
        ->add_option("--scrape-timeout", options->scrape_timeout,
                     "Seconds a scrape may take when the scraper does not say "
                     "(Prometheus does)")
        ->type_name("SECONDS")
        ->capture_default_str();
    command->callback([&global, &runner, options] {
        runner = [&global, options] { return RunExporter(*options, global); };
    });
}

}  // namespace prninfo::cli
