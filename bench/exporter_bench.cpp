// The exporter at fleet scale: one /metrics scrape over many simulated devices that each take a
// fixed time to answer, polled a bounded number at once, set beside the least time those answer
// times allow: ceil(devices / jobs) polls one after another, each as long as one device alone.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "exporter/collection.h"
#include "exporter/http.h"
#include "exporter/site.h"

namespace {

using namespace std::chrono_literals;
using prninfo::cli::ConfiguredDevice;

constexpr int kDevices = 200;
constexpr unsigned kJobs = 32;
const char kDevice[] = "sim:receipt80?answer=20";

// Kibibytes of a /proc/self/status line ("VmHWM:", "VmRSS:").
double StatusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size()));
    return 0;
}

// Starts the peak resident size afresh from the current one.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

class Exporter {
public:
    Exporter() : collection_(prninfo::cli::ReportCollector(), {kJobs, 60s}) {
        settings_.allow_sim = true;
        for (int i = 0; i < kDevices; ++i)
            settings_.devices.push_back(
                ConfiguredDevice{std::string(kDevice) + "&seed=" + std::to_string(i), {}});
        live_.Replace(std::make_shared<const prninfo::cli::SiteSettings>(settings_));
        prninfo::cli::HttpLimits limits;
        limits.default_scrape_timeout = 120s;
        http_ = std::make_unique<prninfo::cli::ExporterHttp>(
            prninfo::cli::MakeSiteRoutes(live_, collection_), limits);
        const prninfo::Result<int> bound = http_->Bind("127.0.0.1", 0);
        if (!bound) return;  // the first scrape then reaches no device and says so
        port_ = *bound;
        thread_ = std::thread([this] { http_->Serve(); });
        for (int i = 0; i < 1000 && !http_->Serving(); ++i) std::this_thread::sleep_for(5ms);
    }
    ~Exporter() {
        http_->Stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Result Get(const std::string& path) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(300, 0);
        return client.Get(path);
    }

private:
    prninfo::cli::SiteSettings settings_;
    prninfo::cli::Live<prninfo::cli::SiteSettings> live_{nullptr};
    prninfo::cli::DeviceCollection collection_;
    std::unique_ptr<prninfo::cli::ExporterHttp> http_;
    std::thread thread_;
    int port_ = 0;
};

size_t CountUp(const std::string& body) {
    size_t up = 0;
    for (size_t at = body.find("prninfo_up{"); at != std::string::npos;
         at = body.find("prninfo_up{", at + 1))
        if (body.compare(body.find('}', at), 4, "} 1\n") == 0) ++up;
    return up;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void MetricsScrapeOfAFleet(benchmark::State& state) {
    Exporter exporter;
    // The first scrape also learns which counters the profile lacks; later ones do not ask.
    const auto first_start = std::chrono::steady_clock::now();
    auto first = exporter.Get("/metrics");
    const double first_scrape = Seconds(std::chrono::steady_clock::now() - first_start);
    if (!first || first->status != 200 || CountUp(first->body) != kDevices) {
        state.SkipWithError("the first scrape did not reach every device");
        return;
    }
    // One device alone, through /probe: the unit of the bound.
    const std::string one =
        "/probe?target=" + httplib::detail::encode_query_param(std::string(kDevice) + "&seed=0");
    const auto alone_start = std::chrono::steady_clock::now();
    auto alone = exporter.Get(one);
    const double one_device = Seconds(std::chrono::steady_clock::now() - alone_start);
    if (!alone || alone->status != 200 || alone->body.find("prninfo_up 1") == std::string::npos) {
        state.SkipWithError("the single device did not answer");
        return;
    }
    const double bound = std::ceil(double(kDevices) / kJobs) * one_device;
    const double rss_before = StatusKib("VmRSS:");
    double worst = 0, peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        auto metrics = exporter.Get("/metrics");
        const double took = Seconds(std::chrono::steady_clock::now() - start);
        if (!metrics || metrics->status != 200 || CountUp(metrics->body) != kDevices) {
            state.SkipWithError("not every device answered");
            break;
        }
        state.SetIterationTime(took);
        worst = std::max(worst, took);
        peak = std::max(peak, StatusKib("VmHWM:"));
    }
    state.counters["devices"] = kDevices;
    state.counters["jobs"] = kJobs;
    state.counters["first_scrape_s"] = first_scrape;
    state.counters["one_device_s"] = one_device;
    state.counters["bound_s"] = bound;
    state.counters["worst_s"] = worst;
    state.counters["worst_over_bound"] = worst / bound;
    state.counters["rss_before_MiB"] = rss_before / 1024;
    state.counters["peak_rss_MiB"] = peak / 1024;
}
BENCHMARK(MetricsScrapeOfAFleet)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
