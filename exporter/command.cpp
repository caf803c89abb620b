// SPDX-License-Identifier: Apache-2.0
#include "command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include "config.h"
#include "device_poller.h"
#include "exporter_log.h"
#include "http.h"
#include "listen_address.h"
#include "name_lookup.h"
#include "prninfo_version.h"
#include "probe_cache.h"
#include "reload.h"
#include "report/exit_status.h"
#include "report/warn_limits.h"
#include "service.h"
#include "site.h"
#include "stop_signals.h"
#include "tls_context.h"
#include "web_config.h"

namespace prninfo::cli {
namespace {

// What the subcommand takes besides the global options.
struct ExporterOptions {
    // Loopback only, so other machines reach the exporter only when --listen says so.
    std::string listen = "127.0.0.1:9877";
    std::string config;      // --config FILE
    std::string web_config;  // --web.config.file FILE
    bool allow_sim = false;
    std::vector<std::string> probe_allow;  // --probe-allow HOST:PORTS, repeatable
    double scrape_timeout = 10;            // seconds, when the scraper does not say
    double poll_interval = 60;             // seconds between polls of a device that answers
    double identity_interval = 3600;       // seconds between readings of identity and configuration
    double retry_max = 300;   // seconds: the longest pause before polling a silent device
    double probe_cache = 30;  // seconds a probe's reading answers later probes
    bool jobs_given = false;  // -j on the command line; else the exporter's own default
    bool service = false;     // --service: run by the Windows service manager
};

// Polls mostly wait for printers: many at once cost little, and a fleet needs them.
constexpr unsigned kExporterJobs = 32;

using namespace std::chrono_literals;

// Fractions below a millisecond are dropped: 0.5 s gives 500, 0.0004 s gives 0. CheckPolling's
// ceiling of 1e7 s makes 10,000,000,000 ms, more than 32 bits hold but well within int64_t.
std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// Merges the config file with the command line, at start and again at each reload. The first thing
// that does not parse or pass its check ends it with that failure, and the half-built settings are
// dropped.
Result<SiteSettings> Settings(const ExporterOptions& options, const GlobalOptions& global) {
    SiteSettings settings;
    std::vector<std::string> warn;
    if (!options.config.empty()) {
        Result<ExporterFile> file = LoadExporterFile(options.config);
        if (!file) return file.TakeFailure();
        settings.devices = std::move(file->devices);
        warn = std::move(file->warn);
    }
    // Devices from the command line follow the file's and carry no labels.
    for (const auto& uri : global.devices) settings.devices.push_back({uri, {}});
    // Checked after the merge, so that the check sees the devices of both sources together.
    Result<void> checked = CheckConfiguredDevices(settings.devices);
    if (!checked) return checked.TakeFailure();
    settings.allow_sim = options.allow_sim;
    for (const std::string& text : options.probe_allow) {
        Result<ProbeAllowPattern> pattern = ParseProbeAllow(text);
        if (!pattern) return pattern.TakeFailure();
        settings.probe_allow.push_back(std::move(pattern).Value());
    }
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
    // Null without a web config file, or when that file has no TLS settings.
    std::shared_ptr<const TlsContext> tls;
    // Null without a web config file.
    std::shared_ptr<BasicAuth> auth;
};

// Reads everything into a fresh object and touches nothing in use, so a failure at any step leaves
// the running exporter as it was. Serve calls it once directly and then through the reloader.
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
        // The web config file's name goes in front, so that the message tells which file to look
        // at.
        if (!tls) return Failure{options.web_config + ": " + tls.Error()};
        served.tls = std::move(tls).Value();
    }
    served.auth = std::make_shared<BasicAuth>(std::move(web->basic_auth));
    return served;
}

// A refused reload is a 500, so that a script calling the path can tell it from success by the
// status alone.
HttpAnswer ReloadAnswer(const Result<void>& reloaded) {
    if (reloaded) return {200, "text/plain; charset=utf-8", "configuration reloaded\n", {}};
    return {500,
            "text/plain; charset=utf-8",
            "reload refused, the configuration in force stays: " + reloaded.Error() + "\n",
            {}};
}

// Serve calls this before it converts the seconds to milliseconds, and the upper bound keeps those
// conversions in range.
Result<void> CheckPolling(const ExporterOptions& options, const GlobalOptions& global) {
    if (!global.output_file.empty())
        return Failure{"--output: the exporter serves its readings over HTTP and writes no file"};
    if (global.jobs == 0) return Failure{"--jobs must be at least 1"};
    // Written as !(seconds > 0) because a NaN fails every comparison and would slip through
    // seconds <= 0.
    for (double seconds : {global.timeout_seconds, options.scrape_timeout, options.poll_interval,
                           options.identity_interval, options.retry_max})
        if (!(seconds > 0) || seconds > 1e7)
            return Failure{
                "--timeout, --scrape-timeout, --poll-interval, --identity-interval and "
                "--retry-max must be above 0 seconds"};
    // Unlike the intervals above, 0 is allowed here; a NaN is again refused by the negated form.
    if (!(options.probe_cache >= 0) || options.probe_cache > 1e7)
        return Failure{"--probe-cache must be 0 seconds or more"};
    return {};
}

// For what the user can put right: options, files and an address that cannot be bound. Failures
// past that point return kExitInternalError instead.
int Refused(std::ostream& err, const std::string& why) {
    err << "prninfo exporter: " << why << '\n';
    return kExitCommandLine;
}

// Loads and checks everything before it opens a port or polls a device, then serves until a signal
// other than a reload request arrives. The objects below refer to one another, so the order of
// their declarations matters: locals are destroyed in reverse, and the server thread must be
// joined before that begins.
int Serve(const ExporterOptions& options, const GlobalOptions& global, std::ostream& out,
          std::ostream& err, const ServeHooks& hooks) {
    const Result<Served> served = LoadServed(options, global);
    if (!served) return Refused(err, served.Error());
    const Result<ListenAddress> address = ParseListenAddress(options.listen);
    if (!address) return Refused(err, address.Error());
    const Result<void> checked = CheckPolling(options, global);
    if (!checked) return Refused(err, checked.Error());
    // global.jobs has a value even when -j was not given, so jobs_given decides: without -j this
    // is 32.
    const unsigned jobs = options.jobs_given ? global.jobs : kExporterJobs;

    auto log = std::make_shared<ExporterLog>(err);
    const PollCollector collector =
        ReportCollector(std::chrono::milliseconds(global.answer_wait_ms));
    PollerSettings polling;
    polling.jobs = jobs;
    polling.device_timeout = Milliseconds(global.timeout_seconds);
    polling.schedule.interval = Milliseconds(options.poll_interval);
    polling.schedule.identity_interval = Milliseconds(options.identity_interval);
    polling.schedule.max_retry = Milliseconds(options.retry_max);
    DevicePoller poller(collector, polling, log);
    poller.SetDevices(served->site->devices);
    ProbeLimits probing;
    probing.device_timeout = polling.device_timeout;
    probing.keep = Milliseconds(options.probe_cache);
    // Background polls and probes use the same collector and the same time limit for a device.
    ProbeCache probes(collector, probing);
    NameLookup names;

    HttpLimits limits;
    limits.default_scrape_timeout = Milliseconds(options.scrape_timeout);

    StopSignals signals;
    // The routes are built on this object and not on the settings themselves, so a reload can put
    // new settings in its place while the server runs.
    Live<SiteSettings> settings(served->site);
    Routes routes = MakeSiteRoutes(settings, poller, probes, names);
    // Empty for now, to break a circle: the server needs its routes, the reload route needs the
    // reloader, and the reloader's second function needs the server. It is filled in before the
    // first reload can run.
    std::unique_ptr<ExporterHttp> http;
    // Only what LoadServed returns changes in a reload. The options are the ones given at start,
    // so the listen address, the intervals and the number of jobs stay until a restart.
    Reloader<Served> reloader([&] { return LoadServed(options, global); },
                              [&](Served fresh) {
                                  settings.Replace(fresh.site);
                                  poller.SetDevices(fresh.site->devices);
                                  http->SetAccess(fresh.tls, fresh.auth);
                              },
                              log);
    // Reloading changes what the exporter does: POST only, as Prometheus has it.
    routes.push_back({"POST", "/-/reload", RouteKind::kQuick,
                      [&reloader](const HttpRequest&) {
                          return ReloadAnswer(reloader.Reload("POST /-/reload"));
                      },
                      "POST /-/reload"});
    // The routes are moved away here, so a further route has to be added above this line.
    http = std::make_unique<ExporterHttp>(std::move(routes), limits);
    // Set before Bind and Serve, so that no request is answered without the configured TLS and
    // authentication.
    http->SetAccess(served->tls, served->auth);
    // With port 0 the system picks one; Bind returns the port in use, which is the one printed
    // below.
    const Result<int> port = http->Bind(address->host, address->port);
    if (!port) return Refused(err, port.Error());
    // Polling starts only once the port is bound, so a second exporter on a taken port ends
    // without having polled a device.
    const Result<void> started = poller.Start();
    if (!started) {
        log->Write(LogLevel::kError, started.Error());
        return kExitInternalError;
    }
    // Written by the server thread and read here, hence atomic. It starts as true so that the loop
    // below does not take a server that is still starting for one that has failed.
    std::atomic<bool> serving{true};
    std::thread server([&] { serving = http->Serve(); });
    // At most 1000 pauses of 5 ms, about 5 s; it ends sooner when the server is up or when Serve
    // has returned false.
    for (int i = 0; i < 1000 && !http->Serving() && serving; ++i) std::this_thread::sleep_for(5ms);
    if (!http->Serving()) {
        // The thread has to be joined before returning, as destroying a joinable std::thread ends
        // the process.
        http->Stop();
        server.join();
        log->Write(LogLevel::kError, "the HTTP server did not start");
        return kExitInternalError;
    }
    if (served->tls) log->Write(LogLevel::kInfo, "serving HTTPS only");
    // Printed only when the server is up, and std::endl flushes it, so a program that waits for
    // this line on a pipe can connect at once.
    out << "listening on " << FormatListenAddress(address->host, *port) << std::endl;
    if (hooks.listening) hooks.listening();
    const char* signal = signals.Wait();
    // Reloads asked for by signal run on this thread, one after another. The result is dropped
    // because no caller waits for it; the HTTP route passes its own on as the answer.
    for (; StopSignals::AsksReload(signal); signal = signals.Wait()) (void)reloader.Reload(signal);
    log->Write(LogLevel::kInfo, std::string(signal) + ", stopping");
    http->Stop();
    server.join();
    // Read after the join, so it holds what Serve finally returned: a server that failed while
    // running gives kExitInternalError even after an ordinary stop signal.
    const int status = serving ? 0 : kExitInternalError;
    const bool polls_ended = poller.Stop();
    if (!polls_ended || http->Connections() > 0) {
        // A poll or a probe still waits for a device past the moment given to it; the
        // library's call cannot be cut short, and the process must not tear down what it uses.
        out.flush();
        err.flush();
        if (hooks.exiting_now) hooks.exiting_now(status);
        // std::_Exit runs no destructors and does not flush the streams, hence the flushes above.
        // Serve does not return on this path either, so exiting_now is how the caller learns the
        // status.
        std::_Exit(status);
    }
    return status;
}

// Turns exceptions into a message and an exit status. The first handler that matches is taken, so
// std::exception has to stay last. An invalid_argument or a runtime_error counts as a mistake in
// what was given; a std::out_of_range or std::bad_alloc reaches the last handler and is reported
// as internal.
int ServeReporting(const ExporterOptions& options, const GlobalOptions& global, std::ostream& out,
                   std::ostream& err, const ServeHooks& hooks) {
    // What the libraries throw (the standard library, cpp-httplib, nlohmann-json).
    try {
        return Serve(options, global, out, err, hooks);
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

// The streams and hooks come from RunServing, so the serving code is the same with and without
// --service.
int RunExporter(const ExporterOptions& options, const GlobalOptions& global) {
    return RunServing(options.service,
                      [&](std::ostream& out, std::ostream& err, const ServeHooks& hooks) {
                          return ServeReporting(options, global, out, err, hooks);
                      });
}

}  // namespace

// Only declares the options and stores what to run; nothing is served while the command line is
// being parsed. The options are shared because CLI11 writes to them after this function has
// returned, and the runner reads them later still.
void AddExporterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto options = std::make_shared<ExporterOptions>();
    CLI::App* command = app.add_subcommand(
        "exporter",
        "Serve the devices' identity and counters to Prometheus (/metrics, /probe?target=URI) "
        "and as a page for a person (/)");
    // Plain text that nothing keeps in step with the code: the 32 for -j repeats kExporterJobs and
    // has to be changed along with it.
    command->footer(
        "Examples:\n"
        "  prninfo exporter --listen :9877 -d usblp:/dev/usb/lp0\n"
        "      one till's printer on /metrics, polled every minute in the background\n"
        "  prninfo exporter --listen :9877 --config /etc/prninfo/fleet.json --warn "
        "auto-cuts=1500000\n"
        "      the devices of a file, with labels; the page draws cuts against the cutter's "
        "rating\n"
        "  prninfo exporter --listen :9877\n"
        "      a central exporter: Prometheus lists the network printers and asks\n"
        "      /probe?target=tcp://HOST for each\n"
        "Config file (JSON): {\"devices\": [\"usblp:/dev/usb/lp0\",\n"
        "  {\"uri\": \"tcp://10.1.2.3\", \"labels\": {\"store\": \"0042\", \"till\": \"3\"}}],\n"
        "  \"warn\": {\"auto-cuts\": 1500000}} (--warn wins over the file's \"warn\")\n"
        "/probe polls the configured devices and tcp:// targets on port 9100,\n"
        "and the hosts and ports --probe-allow adds: HOST:PORTS, HOST one of\n"
        "* (any), a name, *.domain, an IPv4 address or network (10.42.0.0/16) or\n"
        "an IPv6 one in brackets ([fd00::/8]), PORTS one of *, 9101 or 9100-9102;\n"
        "e.g. --probe-allow '10.42.0.0/16:6101' --probe-allow '*.shop.example:*'.\n"
        "A name is looked up once and the address checked is the one connected\n"
        "to. sim: targets only with --allow-sim.\n"
        "Configured devices are polled in the background, -j/--jobs at once (32\n"
        "unless given), each poll within --timeout; /metrics and the page answer\n"
        "at once from the latest readings, with the time of each device's last\n"
        "poll and last answer. A device that does not answer is polled again\n"
        "after 10 s (or --poll-interval if shorter), then twice as long each time\n"
        "up to --retry-max. Identity and configuration are read at the first\n"
        "poll, every --identity-interval and whenever a device answers again.\n"
        "/probe reads its target within the scrape's timeout; its reading answers\n"
        "the probes of the same target for --probe-cache seconds.\n"
        "The tool's -d/--device, --warn, -j/--jobs and --timeout apply (prninfo --help).\n"
        "Web config file (YAML): tls_server_config: {cert_file: F, key_file: F,\n"
        "  client_auth_type: RequireAndVerifyClientCert, client_ca_file: F};\n"
        "  basic_auth_users: {NAME: BCRYPT-HASH} (htpasswd -nBC 10 NAME makes one).\n"
        "Paths: /metrics, /probe?target=URI, /, /-/healthy, /-/ready, POST /-/reload.\n"
        "SIGHUP or POST /-/reload reads --config and --web.config.file again;\n"
        "a bad file is refused and logged, and the exporter goes on with what it had.\n"
        "Stops on SIGINT or SIGTERM with status 0.");
    // capture_default_str takes the default shown in the help from the variable, so it is set only
    // in ExporterOptions.
    command
        ->add_option("--listen", options->listen,
                     "HOST:PORT to listen on; :PORT for every interface, port 0 for a free one")
        ->type_name("HOST:PORT")
        ->capture_default_str();
    // ExistingFile is checked only while the command line is parsed; if the file is gone at a
    // later reload, LoadExporterFile has to report it.
    command->add_option("--config", options->config, "JSON file listing devices and their labels")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    command
        ->add_option("--web.config.file", options->web_config,
                     "YAML file of TLS and basic authentication settings, in the format "
                     "Prometheus' exporters share; read again on SIGHUP and POST /-/reload")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    // An option that fills a vector would otherwise also take the words after its first value. Now
    // each pattern needs its own --probe-allow, and two of them give two entries.
    command
        ->add_option("--probe-allow", options->probe_allow,
                     "Let /probe poll these hosts and ports too, HOST:PORTS (see below); "
                     "repeatable")
        ->type_name("HOST:PORTS")
        ->allow_extra_args(false);
    command->add_flag("--allow-sim", options->allow_sim,
                      "Let /probe poll sim: targets (the simulator can read files)");
    command
        ->add_option("--scrape-timeout", options->scrape_timeout,
                     "Seconds a scrape may take when the scraper does not say "
                     "(Prometheus does)")
        ->type_name("SECONDS")
        ->capture_default_str();
    command
        ->add_option("--poll-interval", options->poll_interval,
                     "Seconds between polls of a configured device that answers")
        ->type_name("SECONDS")
        ->capture_default_str();
    command
        ->add_option("--identity-interval", options->identity_interval,
                     "Seconds between readings of a device's identity and configuration")
        ->type_name("SECONDS")
        ->capture_default_str();
    command
        ->add_option("--retry-max", options->retry_max,
                     "Longest pause, in seconds, before polling a device that did not answer")
        ->type_name("SECONDS")
        ->capture_default_str();
    // The parser accepts any number here and for the other times; their ranges are checked in
    // CheckPolling.
    command
        ->add_option("--probe-cache", options->probe_cache,
                     "Seconds a /probe reading answers later probes of its target (0: none)")
        ->type_name("SECONDS")
        ->capture_default_str();
    // Takes a pointer into the options, which stays valid because the callback below holds a share
    // of them.
    AddServiceOption(*command, &options->service);
    // app, global and runner are held by reference, so they must outlive the parsing, and global
    // the run as well.
    command->callback([&app, &global, &runner, options] {
        // --jobs belongs to the whole tool, so it is counted on app and not on this subcommand.
        options->jobs_given = app.count("--jobs") > 0;
        // The runner keeps its own share of the options, so they last as long as it does.
        runner = [&global, options] { return RunExporter(*options, global); };
    });
}

}  // namespace prninfo::cli
