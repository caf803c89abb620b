// SPDX-License-Identifier: Apache-2.0
// The exporter as its users run it: the real prninfo executable serving real simulators over
// TCP on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>

#include "listening_sockets.h"
#include "programs.h"

namespace prninfo::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

std::string Tcp(int port) {
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// The ports the system hands out for port 0 (Linux' default range), where the tests' simulators
// listen.
const char kTestPorts[] = "127.0.0.1:32768-60999";

// A port on 127.0.0.1 where nothing listens: bound a moment, then let go.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

std::string Up(const std::string& uri) {
    return "prninfo_up{device=\"" + uri + "\"}";
}

// Each command the simulator logged, in order (its -v lines that show a command).
std::vector<std::string> LoggedCommands(const std::string& log) {
    std::vector<std::string> commands;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("command") != std::string::npos) commands.push_back(line);
    return commands;
}

// Three simulators (one silent) and one exporter serving them, for the whole suite.
class ExporterProcess : public testing::Test {
protected:
    static void SetUpTestSuite() {
        receipt_ = new Server(StartSimulator({"--profile", "receipt80"}));
        slow_ = new Server(StartSimulator(
            {"--profile", PRNINFO_TEST_PROFILES_DIR "/every-counter.json", "--answer", "20"}));
        silent_ = new Server(StartSimulator({"--profile", "receipt58", "--silent", "all"}));
        ASSERT_NE(receipt_->port, 0) << receipt_->process->Errors();
        ASSERT_NE(slow_->port, 0) << slow_->process->Errors();
        ASSERT_NE(silent_->port, 0) << silent_->process->Errors();
        // Polled every second, so that the tests see several polls; probes are not kept, so
        // that each reads its device, and may reach the simulators' ports.
        exporter_ = new Server(StartExporter({"-d", Tcp(receipt_->port), "-d", Tcp(silent_->port),
                                              "--timeout", "3", "--poll-interval", "1",
                                              "--probe-cache", "0", "--probe-allow", kTestPorts}));
        ASSERT_NE(exporter_->port, 0) << exporter_->process->Errors();
    }
    static void TearDownTestSuite() {
        for (Server* server : {exporter_, receipt_, slow_, silent_}) delete server;
    }

    static Server* receipt_;
    static Server* slow_;
    static Server* silent_;
    static Server* exporter_;
};

Server* ExporterProcess::receipt_;
Server* ExporterProcess::slow_;
Server* ExporterProcess::silent_;
Server* ExporterProcess::exporter_;

// The time of the sample's last poll, if it has one.
std::optional<double> Attempt(const std::string& body, const std::string& uri) {
    return Sample(body, "prninfo_last_attempt_timestamp_seconds{device=\"" + uri + "\"}");
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST_F(ExporterProcess, MetricsHoldEachDevicesCountersAndTheSilentOneIsDown) {
    const std::string receipt = Tcp(receipt_->port), silent = Tcp(silent_->port);
    // Both polled at least twice: the silent one's second poll ends after its first.
    std::optional<double> first_silent;
    auto body = ScrapeUntil(
        exporter_->port, "/metrics",
        [&](const std::string& body) {
            auto attempt = Attempt(body, silent);
            if (attempt && !first_silent) first_silent = attempt;
            return Sample(body, Up(receipt)) == 1.0 && attempt && *attempt > *first_silent;
        },
        60s);
    ASSERT_TRUE(body);
    EXPECT_EQ(Sample(*body, "prninfo_line_feeds_total{device=\"" + receipt + "\"}"),
              ProfileCounter("receipt80", "line_feed", "current"));
    EXPECT_EQ(Sample(*body, "prninfo_line_feeds_lifetime_total{device=\"" + receipt + "\"}"),
              ProfileCounter("receipt80", "line_feed", "cumulative"));
    EXPECT_EQ(Sample(*body, "prninfo_auto_cuts_total{device=\"" + receipt + "\"}"),
              ProfileCounter("receipt80", "auto_cut", "current"));
    EXPECT_EQ(Sample(*body, Up(silent)), 0.0) << *body;
    EXPECT_FALSE(Sample(*body, "prninfo_line_feeds_total{device=\"" + silent + "\"}"));
    // The ages of the readings: the device that answers was read within the last moments, the
    // silent one never.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto read = Sample(*body, "prninfo_last_success_timestamp_seconds{device=\"" + receipt + "\"}");
    ASSERT_TRUE(read);
    EXPECT_LT(now - *read, 30);
    EXPECT_FALSE(
        Sample(*body, "prninfo_last_success_timestamp_seconds{device=\"" + silent + "\"}"));
    // The silent device cost its deadline (3 s) and no more.
    auto duration = Sample(*body, "prninfo_scrape_duration_seconds{device=\"" + silent + "\"}");
    ASSERT_TRUE(duration);
    EXPECT_LT(*duration, 4.0);
    // Said once on stderr, at its first poll, not at each.
    exporter_->process->Drain();
    const auto down = LinesWith(exporter_->process->Errors(), "device=" + silent);
    ASSERT_EQ(down.size(), 1u) << exporter_->process->Errors();
    EXPECT_THAT(down[0], HasSubstr("level=warn msg=\"device down\""));
    EXPECT_THAT(down[0], HasSubstr("failed=\"no answer; maker: RC_ERR_"));
    EXPECT_THAT(down[0], HasSubstr("more parts not read; deadline passed\""));
    EXPECT_TRUE(LinesWith(exporter_->process->Errors(), "device=" + receipt).empty());
}

TEST(ExporterPolling, AScrapeAndThePageNeverWaitForAPrinter) {
    Server silent = StartSimulator({"--profile", "receipt58", "--silent", "all"});
    ASSERT_NE(silent.port, 0) << silent.process->Errors();
    // Its first poll waits for an answer for about ten seconds.
    Server exporter = StartExporter({"-d", Tcp(silent.port), "--timeout", "60"});
    ASSERT_NE(exporter.port, 0) << exporter.process->Errors();
    for (const char* path : {"/metrics", "/"}) {
        // A bound only so that the test cannot hang: each answer comes at once.
        auto response = GetWithin(exporter.port, path, 5s);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 200) << path;
        if (std::string(path) == "/") {
            EXPECT_THAT(response->body, HasSubstr("not polled yet"));
        } else {
            EXPECT_EQ(Sample(response->body, Up(Tcp(silent.port))), 0.0) << response->body;
            EXPECT_FALSE(Attempt(response->body, Tcp(silent.port))) << response->body;
        }
    }
}

TEST_F(ExporterProcess, ADeviceWhoseConnectHangsCostsTheScrapesDeadlineAndNoMore) {
    UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.Unanswered());
    // The connect alone may wait 6 s; Prometheus gives up on the scrape after 2.
    const std::string target = Tcp(unanswered.Port()) + "?timeout=6000";
    const auto start = std::chrono::steady_clock::now();
    auto response = Get(exporter_->port, "/probe?target=" + UrlEncode(target),
                        {{"X-Prometheus-Scrape-Timeout-Seconds", "2"}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(Sample(response->body, "prninfo_up"), 0.0) << response->body;
    EXPECT_LT(took, 4s) << std::chrono::duration<double>(took).count() << " s";
    // What it cost, up to the deadline.
    EXPECT_GT(Sample(response->body, "prninfo_scrape_duration_seconds").value_or(0), 1.0);
}

TEST_F(ExporterProcess, BadRequestsAndTargetsAreRefusedWithTheirStatus) {
    struct Case {
        std::string path;
        int status;
        const char* says;
    } cases[] = {
        {"/metric", 404, "unknown path"},
        {"/probe", 400, "missing target"},
        {"/probe?target=", 400, "missing target"},
        {"/probe?target=tcp://a&target=tcp://b", 400, "more than one target"},
        {"/probe?target=tcp://a&module=x", 400, "takes only target"},
        {"/probe?module=x%0Abroken", 400, "takes only target"},
        {"/metrics?target=tcp://a", 400, "takes no parameters"},
        {"/probe?target=" + UrlEncode("tcp://"), 400, "missing host"},
        {"/probe?target=" + UrlEncode("tcp://127.0.0.1:99999"), 400, "port"},
        {"/probe?target=" + UrlEncode("tcp://127.0.0.1?speed=9600"), 400, "speed"},
        {"/probe?target=" + UrlEncode("ftp://printer"), 400, "bad target"},
        {"/probe?target=sim%3Areceipt80", 403, "--allow-sim"},
        {"/probe?target=" + UrlEncode("sim:/etc/passwd"), 403, "--allow-sim"},
        {"/probe?target=" + UrlEncode("usblp:/dev/usb/lp0"), 403, "--config"},
        {"/probe?target=" + UrlEncode("serial:/dev/ttyS0"), 403, "--config"},
        {"/probe?target=" + std::string(5000, 'x'), 414, "longer than"},
        // Only port 9100 and what --probe-allow adds, the address checked after the lookup.
        {"/probe?target=" + UrlEncode("tcp://127.0.0.1:22"), 403,
         "not among the targets /probe may poll (*:9100, 127.0.0.1:32768-60999; see "
         "--probe-allow)"},
        {"/probe?target=" + UrlEncode("tcp://[::1]:40000"), 403, "--probe-allow"},
    };
    for (const auto& c : cases) {
        auto response = Get(exporter_->port, c.path);
        ASSERT_TRUE(response) << c.path.substr(0, 60);
        EXPECT_EQ(response->status, c.status) << c.path.substr(0, 60);
        EXPECT_THAT(response->body, HasSubstr(c.says)) << c.path.substr(0, 60);
        EXPECT_EQ(std::count(response->body.begin(), response->body.end(), '\n'), 1)
            << c.path.substr(0, 60);
    }
    // A printer that is not there is no bad request: it is a device that is down, also when
    // its name does not resolve.
    for (const std::string& target :
         {Tcp(ClosedPort()), std::string("tcp://no-such-printer.invalid")}) {
        auto down = Get(exporter_->port, "/probe?target=" + UrlEncode(target));
        ASSERT_TRUE(down) << target;
        EXPECT_EQ(down->status, 200) << target;
        EXPECT_EQ(Sample(down->body, "prninfo_up"), 0.0) << down->body;
    }
    // A name is connected to at the address it was checked by.
    auto by_name = Get(exporter_->port, "/probe?target=" + UrlEncode("tcp://localhost:" +
                                                                     std::to_string(slow_->port)));
    ASSERT_TRUE(by_name);
    EXPECT_EQ(Sample(by_name->body, "prninfo_up"), 1.0) << by_name->body;
}

TEST_F(ExporterProcess, ConcurrentScrapesOfOneDeviceShareOnePoll) {
    const std::string path = "/probe?target=" + UrlEncode(Tcp(slow_->port));
    // One scrape alone, for the commands of one poll.
    slow_->process->Drain();
    const size_t before = slow_->process->Errors().size();
    auto alone = Get(exporter_->port, path);
    ASSERT_TRUE(alone);
    slow_->process->Drain();
    const auto one_poll = LoggedCommands(slow_->process->Errors().substr(before));
    ASSERT_FALSE(one_poll.empty()) << slow_->process->Errors();

    const size_t between = slow_->process->Errors().size();
    auto first = std::async(std::launch::async, [&] { return Get(exporter_->port, path); });
    auto second = std::async(std::launch::async, [&] { return Get(exporter_->port, path); });
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a && b);
    slow_->process->Drain();
    const auto both = LoggedCommands(slow_->process->Errors().substr(between));

    const char* counters[] = {"prninfo_up", "prninfo_line_feeds_total", "prninfo_auto_cuts_total",
                              "prninfo_head_energization_lifetime_total"};
    for (const char* series : counters) {
        EXPECT_TRUE(Sample(a->body, series)) << series << "\n" << a->body;
        EXPECT_EQ(Sample(a->body, series), Sample(b->body, series)) << series;
    }
    // One poll's commands, in one poll's order: the second scrape sent none of its own.
    EXPECT_EQ(both.size(), one_poll.size());
    for (size_t i = 0; i < std::min(both.size(), one_poll.size()); ++i)
        EXPECT_EQ(both[i].substr(both[i].find("command")),
                  one_poll[i].substr(one_poll[i].find("command")));
}

TEST_F(ExporterProcess, ADeviceThatDisappearsIsDownAndTheExporterCarriesOn) {
    auto going = std::make_unique<Server>(
        StartSimulator({"--profile", PRNINFO_TEST_PROFILES_DIR "/every-counter.json"}));
    ASSERT_NE(going->port, 0) << going->process->Errors();
    const std::string path = "/probe?target=" + UrlEncode(Tcp(going->port));
    auto before = Get(exporter_->port, path);
    ASSERT_TRUE(before);
    EXPECT_EQ(Sample(before->body, "prninfo_up"), 1.0) << before->body;
    EXPECT_EQ(going->process->Stop(), 0) << going->process->Errors();
    auto after = Get(exporter_->port, path);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(Sample(after->body, "prninfo_up"), 0.0) << after->body;
    EXPECT_FALSE(Sample(after->body, "prninfo_line_feeds_total"));
    auto metrics = Get(exporter_->port, "/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(Sample(metrics->body, Up(Tcp(receipt_->port))), 1.0);
}

// The attacks that once took the exporter down, each against a real exporter serving a device
// polled every second: in each, a scrape of /metrics still answers with that device's latest
// reading.
class ExporterUnderAttack : public testing::Test {
protected:
    static void SetUpTestSuite() {
        receipt_ = new Server(StartSimulator({"--profile", "receipt80"}));
        silent_ = new Server(StartSimulator({"--profile", "receipt58", "--silent", "all"}));
        ASSERT_NE(receipt_->port, 0) << receipt_->process->Errors();
        ASSERT_NE(silent_->port, 0) << silent_->process->Errors();
        // A probe of the silent device waits about ten seconds for its answer.
        exporter_ = new Server(
            StartExporter({"-d", Tcp(receipt_->port), "--timeout", "20", "--poll-interval", "1",
                           "--probe-cache", "0", "--probe-allow", kTestPorts}));
        ASSERT_NE(exporter_->port, 0) << exporter_->process->Errors();
        ASSERT_TRUE(ScrapeUntil(
            exporter_->port, "/metrics",
            [](const std::string& body) { return Sample(body, Up(Tcp(receipt_->port))) == 1.0; },
            30s));
    }
    static void TearDownTestSuite() {
        for (Server* server : {exporter_, receipt_, silent_}) delete server;
    }

    // A /metrics scrape, bounded only so that the test cannot hang (a probe of the silent
    // device takes twice as long): the answer holds the device polled in the background, up
    // and read again since `since` (seconds since the epoch) when given.
    static void ExpectMetricsServed(std::optional<double> since = std::nullopt) {
        auto metrics = GetWithin(exporter_->port, "/metrics", 5s);
        ASSERT_TRUE(metrics) << "no answer to /metrics";
        ASSERT_EQ(metrics->status, 200) << metrics->body;
        EXPECT_EQ(Sample(metrics->body, Up(Tcp(receipt_->port))), 1.0) << metrics->body;
        if (since) {
            EXPECT_GT(Attempt(metrics->body, Tcp(receipt_->port)), *since);
        }
    }
    static std::optional<double> LastAttempt() {
        auto metrics = GetWithin(exporter_->port, "/metrics", 10s);
        return metrics ? Attempt(metrics->body, Tcp(receipt_->port)) : std::nullopt;
    }

    static Server *receipt_, *silent_, *exporter_;
};

Server *ExporterUnderAttack::receipt_, *ExporterUnderAttack::silent_,
    *ExporterUnderAttack::exporter_;

// Once: 130 probes of a target whose connect never completes, with timeout=120000 in it, made
// every configured device report down ("128 polls were running") until the target went away.
TEST_F(ExporterUnderAttack, ProbesOfATargetThatNeverConnects) {
    UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.Unanswered());
    const std::string path =
        "/probe?target=" + UrlEncode(Tcp(unanswered.Port()) + "?timeout=120000");
    const auto before = LastAttempt();
    ASSERT_TRUE(before);
    std::vector<std::future<httplib::Result>> probes;
    for (int i = 0; i < 130; ++i)
        probes.push_back(std::async(std::launch::async, [&] {
            return GetWithin(exporter_->port, path, 30s,
                             {{"X-Prometheus-Scrape-Timeout-Seconds", "4"}});
        }));
    std::this_thread::sleep_for(1500ms);  // the probes are waiting for the connect by now
    ExpectMetricsServed(before);
    size_t down = 0, refused = 0;
    for (auto& probe : probes) {
        auto result = probe.get();
        ASSERT_TRUE(result) << "a probe got no answer";
        if (result->status == 200) {
            EXPECT_EQ(Sample(result->body, "prninfo_up"), 0.0) << result->body;
            ++down;
        } else {
            // Past one client's share of probes at once.
            EXPECT_EQ(result->status, 429) << result->body;
            ++refused;
        }
    }
    EXPECT_EQ(down + refused, 130u);
    EXPECT_GE(down, 1u);
    ExpectMetricsServed();
}

// Once: 12 probes with a large X-Prometheus-Scrape-Timeout-Seconds held every worker.
TEST_F(ExporterUnderAttack, ProbesThatSayTheyWaitForADay) {
    const std::string path = "/probe?target=" + UrlEncode(Tcp(silent_->port));
    std::vector<std::future<httplib::Result>> probes;
    for (int i = 0; i < 12; ++i)
        probes.push_back(std::async(std::launch::async, [&] {
            return GetWithin(exporter_->port, path, 60s,
                             {{"X-Prometheus-Scrape-Timeout-Seconds", "86000"}});
        }));
    std::this_thread::sleep_for(500ms);
    const auto before = LastAttempt();
    ASSERT_TRUE(before);
    std::this_thread::sleep_for(1500ms);
    ExpectMetricsServed(before);
    // Each probe ends with the device's silence (or its --timeout), whatever the scraper said.
    for (auto& probe : probes) {
        auto result = probe.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(Sample(result->body, "prninfo_up"), 0.0) << result->body;
        EXPECT_LT(Sample(result->body, "prninfo_scrape_duration_seconds").value_or(99), 21.0);
    }
}

// Once: 64 idle connections made every other client get 503.
TEST_F(ExporterUnderAttack, IdleConnections) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(exporter_->port));
    std::this_thread::sleep_for(300ms);
    ExpectMetricsServed();
    // And a client that sends its head a byte at a time still gets through.
    RawConnection slow(exporter_->port);
    for (char c : std::string("GET /metrics HTTP/1.1\r\n\r\n")) slow.Send(std::string(1, c));
    EXPECT_EQ(slow.ReadToEnd(10s).compare(0, 13, "HTTP/1.1 200 "), 0);
}

// Once: the HTTP library's own server listened on a second, random loopback port, past the
// gate and its limits.
TEST_F(ExporterUnderAttack, ListensOnlyWhereAsked) {
    const auto listening = ListeningSockets(std::to_string(exporter_->process->Pid()));
    ASSERT_EQ(listening.size(), 1u);
    char port[8];
    std::snprintf(port, sizeof port, ":%04X", exporter_->port);
    EXPECT_EQ(listening.begin()->substr(listening.begin()->size() - 5), port);
}

// Once: a Range header with 2,700 ranges turned an 8 KB request into an 8 MB answer.
TEST_F(ExporterUnderAttack, ManyRanges) {
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 2700; ++i) ranges += ",0-" + std::to_string(i % 10);
    auto plain = GetWithin(exporter_->port, "/metrics", 10s);
    ASSERT_TRUE(plain);
    auto ranged = GetWithin(exporter_->port, "/metrics", 10s, {{"Range", ranges}});
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_LT(ranged->body.size(), plain->body.size() * 2);
    EXPECT_EQ(ranged->get_header_value("X-Content-Type-Options"), "nosniff");
    ExpectMetricsServed();
}

// Runs the exporter with a command line it must refuse at once.
struct Refused {
    std::optional<int> status;
    std::string err;
};
Refused RunRefused(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {PRNINFO_CLI_EXE, "exporter"};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildProcess process(argv);
    Refused refused{process.WaitExit(10s), ""};
    refused.err = process.Errors();
    return refused;
}

TEST(ExporterCommandLine, RefusesWhatItCannotServeAndStopsCleanlyOnASignal) {
    TempDir dir;
    std::ofstream(dir.Path() + "/broken.json") << "{\"devices\": [";
    std::ofstream(dir.Path() + "/twice.json") << R"(["tcp://a", "tcp://a"])";
    auto holder = StartExporter({});
    ASSERT_NE(holder.port, 0);
    struct Case {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {{"--config", dir.Path() + "/missing.json"}, "missing.json"},
        {{"--config", dir.Path() + "/broken.json"}, "not valid JSON"},
        {{"--config", dir.Path() + "/twice.json"}, "listed twice"},
        {{"--listen", "127.0.0.1"}, "no port"},
        {{"--listen", "127.0.0.1:" + std::to_string(holder.port)}, "cannot listen"},
        {{"--listen", "127.0.0.1:0", "--warn", "cutter=5"}, "unknown counter"},
        {{"--listen", "127.0.0.1:0", "--scrape-timeout", "0"}, "above 0"},
        {{"--listen", "127.0.0.1:0", "--probe-allow", "10.0.0.0/8"}, "'10.0.0.0/8': no ports"},
    };
    for (const auto& c : cases) {
        auto refused = RunRefused(c.options);
        EXPECT_EQ(refused.status, 1) << c.options.back() << ": " << refused.err;
        EXPECT_THAT(refused.err, HasSubstr(c.says)) << c.options.back();
    }
    EXPECT_EQ(holder.process->Stop(), 0) << holder.process->Errors();
    EXPECT_THAT(holder.process->Errors(), HasSubstr("SIGTERM, stopping"));
}

}  // namespace
}  // namespace prninfo::test
