#include "command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "collection.h"
#include "config.h"
#include "http.h"
#include "listen_address.h"
#include "report/exit_status.h"
#include "report/warn_limits.h"
#include "site.h"
#include "stop_signals.h"

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

SiteSettings Settings(const ExporterOptions& options) {
    SiteSettings settings;
    if (!options.config.empty()) settings.devices = LoadDeviceConfig(options.config);
    for (const auto& uri : options.devices) settings.devices.push_back({uri, {}});
    CheckConfiguredDevices(settings.devices);
    settings.allow_sim = options.allow_sim;
    std::string error;
    auto warn = ParseWarnLimits(options.warn, &error);
    if (!warn) throw std::invalid_argument(error);
    settings.warn = *warn;
    settings.version = options.version;
    return settings;
}

int Serve(const ExporterOptions& options, std::ostream& out, std::ostream& err) {
    const SiteSettings settings = Settings(options);
    const ListenAddress address = ParseListenAddress(options.listen);
    if (options.jobs == 0) throw std::runtime_error("--jobs must be at least 1");
    if (!(options.device_timeout > 0) || !(options.scrape_timeout > 0))
        throw std::runtime_error("--timeout and --scrape-timeout must be above 0 seconds");

    DeviceCollection collection(ReportCollector(std::chrono::milliseconds(options.answer_wait_ms)),
                                {options.jobs, Milliseconds(options.device_timeout)});
    HttpLimits limits;
    limits.default_scrape_timeout = Milliseconds(options.scrape_timeout);
    // /probe polls on the request's own thread: as many requests as polls at once, and a few
    // more for the page and /metrics.
    limits.worker_threads = options.jobs + 4;

    StopSignals signals;
    ExporterHttp http(MakeSiteRoutes(settings, collection), limits);
    const int port = http.Bind(address.host, address.port);
    std::atomic<bool> served{true};
    std::thread server([&] { served = http.Serve(); });
    for (int i = 0; i < 1000 && !http.Serving() && served; ++i) std::this_thread::sleep_for(5ms);
    if (!http.Serving()) {
        http.Stop();
        server.join();
        err << "prninfo exporter: the HTTP server did not start\n";
        return kExitInternalError;
    }
    out << "listening on " << FormatListenAddress(address.host, port) << std::endl;
    err << "prninfo exporter: " << signals.Wait() << ", stopping\n";
    http.Stop();
    server.join();
    return served ? 0 : kExitInternalError;
}

}  // namespace

CLI::App* AddExporterCommand(CLI::App& app, ExporterOptions& options) {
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
        ->add_option("--listen", options.listen,
                     "HOST:PORT to listen on; :PORT for every interface, port 0 for a free one")
        ->type_name("HOST:PORT")
        ->capture_default_str();
    command->add_option("--config", options.config, "JSON file listing devices and their labels")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    if (!app.get_option_no_throw("--device"))
        command->add_option("-d,--device", options.devices, "Device URI to serve on /metrics");
    if (!app.get_option_no_throw("--warn"))
        command->add_option("--warn", options.warn,
                            "COUNTER=N: the page draws the counter as a bar against N");
    command->add_flag("--allow-sim", options.allow_sim,
                      "Let /probe poll sim: targets (the simulator can read files)");
    // The tool's global -j/--jobs and --timeout serve here when it has them.
    if (!app.get_option_no_throw("--jobs"))
        command->add_option("-j,--jobs", options.jobs, "Devices polled at once in one scrape")
            ->capture_default_str();
    if (!app.get_option_no_throw("--timeout"))
        command
            ->add_option("--timeout", options.device_timeout, "Seconds one device's poll may take")
            ->capture_default_str();
    command
        ->add_option("--scrape-timeout", options.scrape_timeout,
                     "Seconds a scrape may take when the scraper does not say "
                     "(Prometheus does)")
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

int RunExporter(const ExporterOptions& options, std::ostream& out, std::ostream& err) {
    try {
        return Serve(options, out, err);
    } catch (const std::invalid_argument& e) {
        err << "prninfo exporter: " << e.what() << '\n';
        return kExitCommandLine;
    } catch (const std::runtime_error& e) {
        err << "prninfo exporter: " << e.what() << '\n';
        return kExitCommandLine;
    } catch (const std::exception& e) {
        err << "prninfo exporter: internal error: " << e.what() << '\n';
        return kExitInternalError;
    }
}

}  // namespace prninfo::cli
