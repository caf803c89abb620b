// SPDX-License-Identifier: Apache-2.0
// The exporter at fleet scale: 1,000 configured devices, a tenth of them silent and a tenth
// behind a connect that never completes, polled in the background. What it measures:
// - a /metrics scrape (gzip, as Prometheus asks) while the dead devices are being polled and
//   once every device has been: its time is the exporter's own, whatever the devices do;
// - the first full poll round against the least time the devices' answer times allow: the
//   sum of every poll's duration spread over the workers (or the longest poll, if longer);
// - the memory each device costs, resident, once each holds its readings.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "exporter/device_poller.h"
#include "exporter/http.h"
#include "exporter/probe_cache.h"
#include "exporter/site.h"

namespace {

using namespace std::chrono_literals;
using prninfo::cli::ConfiguredDevice;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 1000;
constexpr int kSilent = kDevices / 10;
constexpr int kUnreachable = kDevices / 10;
constexpr unsigned kJobs = 32;  // the exporter's default

// Kibibytes of a /proc/self/status line ("VmHWM:", "VmRSS:").
double StatusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size()));
    return 0;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A port on 127.0.0.1 whose accept queue is full: a connect to it waits for an answer that never
// comes, as to a printer switched off behind a router.
class UnansweredPort {
public:
    UnansweredPort() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, Address(address), length) != 0 ||
            listen(listener_, 0) != 0 || getsockname(listener_, Address(address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0) connect(fd, Address(address), sizeof address);
            fillers_.push_back(fd);
        }
    }
    ~UnansweredPort() {
        for (int fd : fillers_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    int Port() const { return port_; }

private:
    static sockaddr* Address(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

std::vector<ConfiguredDevice> Fleet(int unanswered_port) {
    std::vector<ConfiguredDevice> devices;
    for (int i = 0; i < kDevices; ++i) {
        std::string uri;
        if (i % 10 == 3)
            uri = "sim:" PRNINFO_BENCH_PROFILE "?silent=all&seed=" + std::to_string(i);
        else if (i % 10 == 7)
            uri = "tcp://127.0.0.1:" + std::to_string(unanswered_port) + "?name=dead-" +
                  std::to_string(i);
        else
            uri = "sim:" PRNINFO_BENCH_PROFILE "?answer=20&seed=" + std::to_string(i);
        devices.push_back(
            {uri, {{"store", std::to_string(i / 10)}, {"till", std::to_string(i % 10)}}});
    }
    return devices;
}

class Exporter {
public:
    explicit Exporter(std::vector<ConfiguredDevice> devices)
        : poller_(prninfo::cli::ReportCollector(), Polling()),
          probes_(prninfo::cli::ReportCollector(), {}) {
        settings_.devices = std::move(devices);
        poller_.SetDevices(settings_.devices);
        live_.Replace(std::make_shared<const prninfo::cli::SiteSettings>(settings_));
        http_ = std::make_unique<prninfo::cli::ExporterHttp>(
            prninfo::cli::MakeSiteRoutes(live_, poller_, probes_, names_),
            prninfo::cli::HttpLimits{});
        const prninfo::Result<int> bound = http_->Bind("127.0.0.1", 0);
        if (!bound) return;  // the scrapes then fail and say so
        port_ = *bound;
        thread_ = std::thread([this] { http_->Serve(); });
        for (int i = 0; i < 1000 && !http_->Serving(); ++i) std::this_thread::sleep_for(5ms);
    }
    ~Exporter() {
        http_->Stop();
        if (thread_.joinable()) thread_.join();
        poller_.Stop();
    }
    bool Start() { return poller_.Start().Ok(); }
    prninfo::cli::DevicePoller& Poller() { return poller_; }

    // A scrape as Prometheus makes it: gzip accepted, the scrape timeout said.
    httplib::Result Scrape() {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60, 0);
        client.set_decompress(true);
        return client.Get("/metrics", {{"Accept-Encoding", "gzip"},
                                       {"X-Prometheus-Scrape-Timeout-Seconds", "10"}});
    }

private:
    static prninfo::cli::PollerSettings Polling() {
        prninfo::cli::PollerSettings settings;
        settings.jobs = kJobs;
        return settings;
    }

    prninfo::cli::SiteSettings settings_;
    prninfo::cli::Live<prninfo::cli::SiteSettings> live_{nullptr};
    prninfo::cli::DevicePoller poller_;
    prninfo::cli::ProbeCache probes_;
    prninfo::cli::NameLookup names_;
    std::unique_ptr<prninfo::cli::ExporterHttp> http_;
    std::thread thread_;
    int port_ = 0;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    return values[at];
}

size_t CountUp(const std::string& body) {
    size_t up = 0;
    for (size_t at = body.find("prninfo_up{"); at != std::string::npos;
         at = body.find("prninfo_up{", at + 1))
        if (body.compare(body.find('}', at), 4, "} 1\n") == 0) ++up;
    return up;
}

void FleetOfAThousand(benchmark::State& state) {
    UnansweredPort unanswered;
    if (unanswered.Port() == 0) return state.SkipWithError("no port that leaves connects hanging");
    const double rss_before = StatusKib("VmRSS:");
    Exporter exporter(Fleet(unanswered.Port()));
    const auto start = Clock::now();
    if (!exporter.Start()) return state.SkipWithError("the poller did not start");
    // Scrapes while the first round runs: the dead devices are being polled meanwhile.
    std::vector<double> during, after;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto metrics = exporter.Scrape();
        const double took = Seconds(Clock::now() - begin);
        if (!metrics || metrics->status != 200) return state.SkipWithError("a scrape failed");
        state.SetIterationTime(took);
        during.push_back(took);
        std::this_thread::sleep_for(20ms);
    }
    if (!exporter.Poller().WaitFirstRound(Clock::now() + 600s))
        return state.SkipWithError("the first poll round did not end");
    const double round = Seconds(Clock::now() - start);
    double sum = 0, longest = 0;
    for (const auto& reading : exporter.Poller().Readings()) {
        const double took = reading->report.duration.count();
        sum += took;
        longest = std::max(longest, took);
    }
    const double bound = std::max(sum / kJobs, longest);
    const double rss_after = StatusKib("VmRSS:");
    size_t up = 0;
    for (int i = 0; i < 300; ++i) {
        const auto begin = Clock::now();
        auto metrics = exporter.Scrape();
        after.push_back(Seconds(Clock::now() - begin));
        if (!metrics || metrics->status != 200) return state.SkipWithError("a scrape failed");
        up = CountUp(metrics->body);
        std::this_thread::sleep_for(20ms);
    }
    if (up != static_cast<size_t>(kDevices - kSilent - kUnreachable))
        return state.SkipWithError("not every live device was up");
    state.counters["devices"] = kDevices;
    state.counters["jobs"] = kJobs;
    state.counters["during_p50_ms"] = Percentile(during, 0.5) * 1000;
    state.counters["during_p99_ms"] = Percentile(during, 0.99) * 1000;
    state.counters["after_p50_ms"] = Percentile(after, 0.5) * 1000;
    state.counters["after_p99_ms"] = Percentile(after, 0.99) * 1000;
    state.counters["after_max_ms"] = Percentile(after, 1.0) * 1000;
    state.counters["round_s"] = round;
    state.counters["round_bound_s"] = bound;
    state.counters["round_over_bound"] = round / bound;
    state.counters["KiB_per_device"] = (rss_after - rss_before) / kDevices;
}
BENCHMARK(FleetOfAThousand)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
