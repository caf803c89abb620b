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
#include "reload.h"
#include "report/exit_status.h"
#include "report/warn_limits.h"
#include "site.h"
#include "stop_signals.h"
#include "tls_context.h"
#include "web_config.h"

namespace prninfo::cli {
namespace {

// What the subcommand takes besides the global options.
struct ExporterOptions {
    std::string listen = "127.0.0.1:9877";
    std::string config;      // --config FILE
    std::string web_config;  // --web.config.file FILE
    bool allow_sim = false;
    double scrape_timeout = 10;  // seconds, when the scraper does not say
};

using namespace std::chrono_literals;

std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

Result<SiteSettings> Settings(const ExporterOptions& options, const GlobalOptions& global) {
    SiteSettings settings;
    std::vector<std::string> warn;
    if (!options.config.empty()) {
        Result<ExporterFile> file = LoadExporterFile(options.config);
        if (!file) return file.TakeFailure();
        settings.devices = std::move(file->devices);
        warn = std::move(file->warn);
    }
    for (const auto& uri : global.devices) settings.devices.push_back({uri, {}});
    Result<void> checked = CheckConfiguredDevices(settings.devices);
    if (!checked) return checked.TakeFailure();
    settings.allow_sim = options.allow_sim;
    // The command line's limits come last and win over the file's.
    warn.insert(warn.end(), global.warn.begin(), global.warn.end());
    Result<WarnLimits> limits = ParseWarnLimits(warn);
    if (!limits) return limits.TakeFailure();
    settings.warn = std::move(limits).Value();
    settings.version = PRNINFO_VERSION_STRING;
    return settings;
}

// Everything a reload reads again.
struct Served {
    std::shared_ptr<const SiteSettings> site;
    std::shared_ptr<const TlsContext> tls;
    std::shared_ptr<BasicAuth> auth;
};

Result<Served> LoadServed(const ExporterOptions& options, const GlobalOptions& global) {
    Result<SiteSettings> site = Settings(options, global);
    if (!site) return site.TakeFailure();
    Served served;
    served.site = std::make_shared<const SiteSettings>(std::move(site).Value());
    if (options.web_config.empty()) return served;
    Result<WebConfig> web = LoadWebConfig(options.web_config);
    if (!web) return web.TakeFailure();
    if (web->tls) {
        Result<std::shared_ptr<const TlsContext>> tls = TlsContext::Load(*web->tls);
        if (!tls) return Failure{options.web_config + ": " + tls.Error()};
        served.tls = std::move(tls).Value();
    }
    served.auth = std::make_shared<BasicAuth>(std::move(web->basic_auth));
    return served;
}

HttpAnswer ReloadAnswer(const Result<void>& reloaded) {
    if (reloaded) return {200, "text/plain; charset=utf-8", "configuration reloaded\n", {}};
    return {500,
            "text/plain; charset=utf-8",
            "reload refused, the configuration in force stays: " + reloaded.Error() + "\n",
            {}};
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
    Result<Served> served = LoadServed(options, global);
    if (!served) return Refused(err, served.Error());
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
    Live<SiteSettings> settings(served->site);
    ExporterRoutes routes = MakeSiteRoutes(settings, collection);
    std::unique_ptr<ExporterHttp> http;
    Reloader<Served> reloader([&] { return LoadServed(options, global); },
                              [&](Served fresh) {
                                  settings.Replace(fresh.site);
                                  http->SetAccess(fresh.tls, fresh.auth);
                              },
                              err);
    routes.reload = [&reloader] { return ReloadAnswer(reloader.Reload("POST /-/reload")); };
    http = std::make_unique<ExporterHttp>(std::move(routes), limits);
    http->SetAccess(served->tls, served->auth);
    const Result<int> port = http->Bind(address->host, address->port);
    if (!port) return Refused(err, port.Error());
    std::atomic<bool> serving{true};
    std::thread server([&] { serving = http->Serve(); });
    for (int i = 0; i < 1000 && !http->Serving() && serving; ++i) std::this_thread::sleep_for(5ms);
    if (!http->Serving()) {
        http->Stop();
        server.join();
        err << "prninfo exporter: the HTTP server did not start\n";
        return kExitInternalError;
    }
    if (served->tls) err << "prninfo exporter: level=info serving HTTPS only\n";
    out << "listening on " << FormatListenAddress(address->host, *port) << std::endl;
    const char* signal = signals.Wait();
    for (; StopSignals::AsksReload(signal); signal = signals.Wait()) (void)reloader.Reload(signal);
    err << "prninfo exporter: " << signal << ", stopping\n";
    http->Stop();
    server.join();
    return serving ? 0 : kExitInternalError;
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
        "Web config file (YAML): tls_server_config: {cert_file: F, key_file: F,\n"
        "  client_auth_type: RequireAndVerifyClientCert, client_ca_file: F};\n"
        "  basic_auth_users: {NAME: BCRYPT-HASH} (htpasswd -nBC 10 NAME makes one).\n"
        "Paths: /metrics, /probe?target=URI, /, /-/healthy, /-/ready, POST /-/reload.\n"
        "SIGHUP or POST /-/reload reads --config and --web.config.file again; a bad one is\n"
        "refused and logged, and the exporter goes on with what it had.\n"
        "Stops on SIGINT or SIGTERM with status 0.");
    command
        ->add_option("--listen", options->listen,
                     "HOST:PORT to listen on; :PORT for every interface, port 0 for a free one")
        ->type_name("HOST:PORT")
        ->capture_default_str();
    command->add_option("--config", options->config, "JSON file listing devices and their labels")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    command
        ->add_option("--web.config.file", options->web_config,
                     "YAML file of TLS and basic authentication settings, in the format "
                     "Prometheus' exporters share; read again on SIGHUP and POST /-/reload")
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
