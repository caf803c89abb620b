// SPDX-License-Identifier: Apache-2.0
// The exporter with its real peers: a Prometheus server scraping it, promtool checking what it
// serves, and Chromium showing its page. Heavy: run once per test run (ctest label system).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "programs.h"

namespace prninfo::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;

std::string Tcp(int port, const std::string& name) {
    return "tcp://127.0.0.1:" + std::to_string(port) + "?name=" + UrlEncode(name);
}

const char kHostileProfile[] = PRNINFO_TEST_PROFILES_DIR "/hostile-texts";

// What a printer may send that the exposition format must escape and Prometheus must store.
const std::string kHostileName = "Till \"2\" \\ back\nline \xFF\xFE end";
// The same after the exporter made it valid UTF-8 (U+FFFD for each invalid byte).
const std::string kHostileNameStored = "Till \"2\" \\ back\nline \xEF\xBF\xBD\xEF\xBF\xBD end";
// What the hostile-texts profile sends as its maker.
const std::string kHostileMaker = "Maker \"Q\" \\ back\nslash";

// A number as the page writes it for a person: digits in threes, split by a narrow no-break
// space.
std::string OnPage(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xe2\x80\xaf";
        out += digits[i];
    }
    return out;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// promtool reads the exposition from its standard input.
Finished PromtoolCheck(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string file = dir + "/" + name;
    Write(file, body);
    return RunToEnd({"sh", "-c", "exec promtool check metrics < \"$0\"", file});
}

class ExporterSystem : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        front_ = new Server(StartSimulator({"--profile", "receipt80"}));
        hostile_ = new Server(
            StartSimulator({"--profile", PRNINFO_TEST_PROFILES_DIR "/hostile-texts.json"}));
        silent_ = new Server(StartSimulator({"--profile", "receipt58", "--silent", "all"}));
        for (Server* sim : {front_, hostile_, silent_})
            ASSERT_NE(sim->port, 0) << sim->process->Errors();
        // A printer switched off behind a router: its connect never completes.
        dead_ = new UnansweredPort;
        ASSERT_TRUE(dead_->Unanswered());
        front_uri_ = Tcp(front_->port, "Front till");
        hostile_uri_ = Tcp(hostile_->port, kHostileName);
        silent_uri_ = Tcp(silent_->port, "Back office");
        dead_uri_ = Tcp(dead_->Port(), "Stock room") + "&timeout=3000";
        // Read only over TLS and with a password, as a fleet's exporter should be; both made
        // for this run.
        certificates_ = new TestCertificates(MakeTestCertificates(dir_->Path()));
        ASSERT_TRUE(certificates_->made) << certificates_->why;
        password_ = new std::string(RandomPassword());
        Write(dir_->Path() + "/password", *password_);
        Write(dir_->Path() + "/web.yml",
              "tls_server_config:\n  cert_file: server.crt\n"
              "  key_file: server.key\nbasic_auth_users:\n"
              "  prometheus: " +
                  BcryptHash(*password_) + "\n");
        const json config = {
            {"devices",
             {{{"uri", front_uri_}, {"labels", {{"store", "0042"}, {"till", "1"}}}},
              {{"uri", hostile_uri_}, {"labels", {{"store", "0042"}, {"till", "2"}}}},
              silent_uri_,
              dead_uri_}}};
        Write(dir_->Path() + "/fleet.json", config.dump(2));
        // A poll of these profiles waits for the counters they lack; four seconds keep the run
        // short and still read everything the checks look at.
        exporter_ = new Server(StartExporter(
            {"--config", dir_->Path() + "/fleet.json", "--warn", "auto-cuts=500", "--warn",
             "line-feeds=1300", "--timeout", "4", "--web.config.file", dir_->Path() + "/web.yml"}));
        ASSERT_NE(exporter_->port, 0) << exporter_->process->Errors();
        // Every device polled once: the dead ones cost their deadline of a few seconds.
        bool polled = false;
        for (int i = 0; i < 600 && !polled; ++i) {
            auto metrics = ExporterGet("/metrics");
            polled = metrics && metrics->status == 200 &&
                     CountOf(metrics->body, "prninfo_last_attempt_timestamp_seconds{") == 4;
            if (!polled) std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(polled);
    }

    // A GET as Prometheus makes it: over TLS, trusting the test's CA, with the password.
    static httplib::Result ExporterGet(const std::string& path) {
        httplib::SSLClient client("127.0.0.1", exporter_->port);
        client.set_ca_cert_path(certificates_->ca.c_str());
        client.set_basic_auth("prometheus", password_->c_str());
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(30, 0);
        return client.Get(path);
    }
    static void TearDownTestSuite() {
        for (Server* server : {exporter_, front_, hostile_, silent_}) delete server;
        delete dead_;
        delete certificates_;
        delete password_;
        delete dir_;
    }

    static TempDir* dir_;
    static Server *front_, *hostile_, *silent_, *exporter_;
    static UnansweredPort* dead_;
    static TestCertificates* certificates_;
    static std::string* password_;
    static std::string front_uri_, hostile_uri_, silent_uri_, dead_uri_;
};

TempDir* ExporterSystem::dir_;
Server *ExporterSystem::front_, *ExporterSystem::hostile_, *ExporterSystem::silent_,
    *ExporterSystem::exporter_;
UnansweredPort* ExporterSystem::dead_;
TestCertificates* ExporterSystem::certificates_;
std::string* ExporterSystem::password_;
std::string ExporterSystem::front_uri_, ExporterSystem::hostile_uri_, ExporterSystem::silent_uri_,
    ExporterSystem::dead_uri_;

TEST_F(ExporterSystem, PromtoolPassesMetricsAndProbe) {
    auto metrics = ExporterGet("/metrics");
    auto probe = ExporterGet("/probe?target=" + UrlEncode(hostile_uri_));
    ASSERT_TRUE(metrics && probe);
    ASSERT_EQ(metrics->status, 200);
    ASSERT_EQ(probe->status, 200);
    // The hostile name made it into both, escaped.
    EXPECT_THAT(metrics->body, HasSubstr("name=\"Till \\\"2\\\" \\\\ back\\nline"));
    EXPECT_THAT(probe->body, HasSubstr("name=\"Till \\\"2\\\" \\\\ back\\nline"));
    EXPECT_THAT(probe->body, HasSubstr("maker=\"Maker \\\"Q\\\" \\\\ back\\nslash\""));
    for (auto [name, body] :
         {std::pair{"metrics.txt", metrics->body}, {"probe.txt", probe->body}}) {
        auto check = PromtoolCheck(dir_->Path(), name, body);
        EXPECT_EQ(check.status, 0) << name << ": " << check.out << check.err << "\n" << body;
    }
    auto example =
        RunToEnd({"promtool", "check", "config", PRNINFO_EXAMPLES_DIR "/prometheus.yml"});
    EXPECT_EQ(example.status, 0) << example.out << example.err;
}

// Prometheus' answer to an instant query: the result vector.
json Query(int port, const std::string& query) {
    auto response = Get(port, "/api/v1/query?query=" + UrlEncode(query));
    if (!response || response->status != 200) return json::array();
    auto document = json::parse(response->body, nullptr, false);
    if (document.is_discarded() || document.value("status", "") != "success") return json::array();
    return document["data"]["result"];
}

std::map<std::string, double> ByLabel(const json& result, const std::string& label) {
    std::map<std::string, double> values;
    for (const auto& sample : result)
        values[sample["metric"].value(label, "")] =
            std::stod(sample["value"][1].get<std::string>());
    return values;
}

// A Prometheus server on a free port of 127.0.0.1 with this configuration, ready for queries.
struct Prometheus {
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};
Prometheus StartPrometheus(const std::string& dir, const std::string& name,
                           const std::string& config) {
    Write(dir + "/" + name + ".yml", config);
    Prometheus prometheus;
    prometheus.process = std::make_unique<ChildProcess>(std::vector<std::string>{
        "prometheus", "--config.file=" + dir + "/" + name + ".yml",
        "--storage.tsdb.path=" + dir + "/" + name + "-tsdb", "--web.listen-address=127.0.0.1:0"});
    // Its log lines come from several goroutines in no fixed order: the address from the log,
    // readiness from the server itself.
    auto listening = prometheus.process->WaitForLine("msg=\"Listening on\"", 30s, true);
    if (!listening) return prometheus;
    const int port = std::atoi(listening->c_str() + listening->rfind(':') + 1);
    if (!ScrapeUntil(
            port, "/-/ready", [](const std::string&) { return true; }, 30s))
        return prometheus;
    prometheus.port = port;
    return prometheus;
}

// Every query of the dashboard's panels, as Grafana sends them.
std::vector<std::string> DashboardQueries() {
    std::ifstream file(PRNINFO_EXAMPLES_DIR "/grafana-dashboard.json");
    const json dashboard = json::parse(file, nullptr, false);
    std::vector<std::string> queries;
    if (dashboard.is_discarded()) return queries;
    for (const auto& panel : dashboard.value("panels", json::array()))
        for (const auto& target : panel.value("targets", json::array()))
            queries.push_back(target.value("expr", ""));
    return queries;
}

// Prometheus as a fleet runs it: scraping the exporter over TLS with its password, the alert
// rules of examples/ loaded, and a second, global server federating the printers' series from
// it. One pair of servers for every check, so the run stays short.
TEST_F(ExporterSystem, PrometheusScrapesOverTlsAndASecondOneFederates) {
    const std::string exporter = "127.0.0.1:" + std::to_string(exporter_->port);
    const std::string tls = R"(
    scheme: https
    tls_config:
      ca_file: )" + certificates_->ca +
                            R"(
    basic_auth:
      username: prometheus
      password_file: )" + dir_->Path() +
                            "/password";
    const std::string config = R"(global:
  scrape_interval: 2s
  scrape_timeout: 2s
  evaluation_interval: 2s
rule_files:
  - )" + std::string(PRNINFO_EXAMPLES_DIR) +
                               R"(/prninfo-alerts.yml
scrape_configs:
  - job_name: fleet)" + tls + R"(
    static_configs:
      - targets: [")" + exporter +
                               R"("]
  - job_name: network
    metrics_path: /probe)" + tls +
                               R"(
    static_configs:
      - targets: [")" + front_uri_ +
                               R"("]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: ")" + exporter +
                               R"("
)";
    Prometheus regional = StartPrometheus(dir_->Path(), "regional", config);
    ASSERT_NE(regional.port, 0) << regional.process->Errors();
    const int port = regional.port;
    Prometheus global = StartPrometheus(dir_->Path(), "global", R"(global:
  scrape_interval: 2s
  scrape_timeout: 2s
scrape_configs:
  - job_name: federate
    honor_labels: true
    metrics_path: /federate
    params:
      'match[]': ['{__name__=~"prninfo_.*"}']
    static_configs:
      - targets: ["127.0.0.1:)" + std::to_string(port) + R"("]
)");
    ASSERT_NE(global.port, 0) << global.process->Errors();

    // Both jobs scraped at least once, each target of the fleet seen.
    std::map<std::string, double> up;
    for (int i = 0; i < 120; ++i) {
        up = ByLabel(Query(port, "prninfo_up{job=\"fleet\"}"), "device");
        if (up.size() == 4 && !Query(port, "prninfo_up{job=\"network\"}").empty()) break;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(up[front_uri_], 1);
    EXPECT_EQ(up[hostile_uri_], 1);
    EXPECT_EQ(up[silent_uri_], 0);
    EXPECT_EQ(up[dead_uri_], 0);
    // The exporter's answer parsed as a whole and came within the 2 s Prometheus waits, though
    // the dead devices' polls take longer: Prometheus' own up is 1 for both jobs.
    EXPECT_EQ(ByLabel(Query(port, "up"), "job"),
              (std::map<std::string, double>{{"fleet", 1}, {"network", 1}}));
    // The age of each reading is there to alert on: the devices that answer were read moments
    // ago, the dead ones never.
    auto age = ByLabel(
        Query(port, "time() - prninfo_last_success_timestamp_seconds{job=\"fleet\"}"), "device");
    EXPECT_EQ(age.size(), 2u);
    EXPECT_LT(age[front_uri_], 120);
    EXPECT_EQ(
        ByLabel(Query(port, "prninfo_last_attempt_timestamp_seconds{job=\"fleet\"}"), "device")
            .size(),
        4u);

    auto line_feeds = ByLabel(Query(port, "prninfo_line_feeds_total{job=\"fleet\"}"), "device");
    EXPECT_EQ(line_feeds[front_uri_], ProfileCounter("receipt80", "line_feed", "current"));
    EXPECT_EQ(line_feeds.count(silent_uri_), 0u);
    auto probed = Query(port, "prninfo_line_feeds_total{job=\"network\"}");
    ASSERT_EQ(probed.size(), 1u) << probed.dump();
    EXPECT_EQ(probed[0]["metric"].value("instance", ""), front_uri_);
    EXPECT_EQ(std::stod(probed[0]["value"][1].get<std::string>()),
              ProfileCounter("receipt80", "line_feed", "current"));

    // Labels from the file on every series of the device; the hostile name stored as sent.
    auto info = Query(port, "prninfo_device_info{job=\"fleet\",till=\"2\"}");
    ASSERT_EQ(info.size(), 1u) << info.dump();
    EXPECT_EQ(info[0]["metric"].value("store", ""), "0042");
    EXPECT_EQ(info[0]["metric"].value("name", ""), kHostileNameStored);
    EXPECT_EQ(info[0]["metric"].value("maker", ""), kHostileMaker);
    EXPECT_EQ(info[0]["metric"].value("serial", ""), ProfileText(kHostileProfile, "/texts/serial"));

    // The warn limits beside their counters, and the alert on them firing in a real server.
    auto limits = ByLabel(Query(port, "prninfo_line_feeds_limit{job=\"fleet\"}"), "device");
    EXPECT_EQ(limits[front_uri_], 1300);
    EXPECT_EQ(Query(port, "prninfo_exporter_build_info{job=\"fleet\"}").size(), 1u);
    json past;
    for (int i = 0; i < 120 && past.empty(); ++i) {
        past = Query(port,
                     "ALERTS{alertname=\"PrinterCounterPastLimit\",counter=\"line_feeds\","
                     "job=\"fleet\"}");
        if (past.empty()) std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(ByLabel(past, "device").count(front_uri_), 1u) << past.dump();

    // Every query of the dashboard finds data: the fleet table, the wear, the devices down.
    const std::vector<std::string> queries = DashboardQueries();
    EXPECT_GE(queries.size(), 10u);
    for (const std::string& query : queries) {
        EXPECT_FALSE(Query(port, query).empty()) << query;
        // "or vector(0)" always has data; what it stands in for must have some of its own.
        const size_t fallback = query.rfind(" or vector(0)");
        if (fallback != std::string::npos) {
            EXPECT_FALSE(Query(port, query.substr(0, fallback)).empty()) << query;
        }
    }

    // The global server has the printers' series from the regional one, labels and all.
    std::map<std::string, double> federated;
    for (int i = 0; i < 120 && federated.size() < 2; ++i) {
        federated =
            ByLabel(Query(global.port, "prninfo_line_feeds_total{job=\"fleet\"}"), "device");
        if (federated.size() < 2) std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(federated[front_uri_], ProfileCounter("receipt80", "line_feed", "current"));
    EXPECT_EQ(ByLabel(Query(global.port, "prninfo_up{job=\"fleet\"}"), "device").size(), 4u);
    EXPECT_EQ(
        ByLabel(Query(global.port, "prninfo_auto_cuts_limit{store=\"0042\"}"), "till").count("1"),
        1u);

    EXPECT_EQ(global.process->Stop(), 0) << global.process->Errors();
    EXPECT_EQ(regional.process->Stop(), 0) << regional.process->Errors();
}

TEST_F(ExporterSystem, ThePageInABrowser) {
    // Over TLS with the password in the address, as a person opens it; the test's CA is not
    // one the browser knows.
    const std::string url =
        "https://prometheus:" + *password_ + "@127.0.0.1:" + std::to_string(exporter_->port) + "/";
    std::vector<std::string> chromium = {"chromium",
                                         "--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--ignore-certificate-errors"};
    // Chromium's sandbox cannot start as root.
    if (geteuid() == 0) chromium.push_back("--no-sandbox");

    auto dom_args = chromium;
    TempDir dom_profile;
    dom_args.insert(dom_args.end(), {"--user-data-dir=" + dom_profile.Path(), "--dump-dom", url});
    auto dom = RunToEnd(dom_args);
    ASSERT_EQ(dom.status, 0) << dom.err;
    const std::string& page = dom.out;
    EXPECT_THAT(page, HasSubstr("Front till"));
    EXPECT_THAT(page, HasSubstr("Back office"));
    EXPECT_THAT(page, HasSubstr("Till \"2\" \\\\ back\\x0Aline \\xFF\\xFE end"));
    EXPECT_THAT(page,
                HasSubstr(">" + OnPage(ProfileCounter("receipt80", "line_feed", "current")) + "<"));
    EXPECT_THAT(
        page, HasSubstr(">" + OnPage(ProfileCounter("receipt80", "auto_cut", "cumulative")) + "<"));
    EXPECT_THAT(page, HasSubstr("Maker \"Q\" \\\\ back\\x0Aslash"));
    // Markup a printer sends is text on the page, never an element.
    EXPECT_THAT(page, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(page, testing::Not(HasSubstr("<script")));
    // The silent device's row says it did not answer; the other two answered.
    const auto silent_row = page.find(">Back office<");
    ASSERT_NE(silent_row, std::string::npos);
    const auto row_start = page.rfind("<tr", silent_row);
    EXPECT_THAT(page.substr(row_start, silent_row - row_start), HasSubstr("did not answer"));
    EXPECT_THAT(page.substr(silent_row), HasSubstr("no answer within its deadline"));
    size_t answered = 0;
    for (size_t at = page.find(">answered<"); at != std::string::npos;
         at = page.find(">answered<", at + 1))
        ++answered;
    EXPECT_EQ(answered, 2u);
    const auto dead_row = page.find("name=Stock%20room");
    ASSERT_NE(dead_row, std::string::npos);
    EXPECT_THAT(page.substr(page.rfind("<tr", dead_row), dead_row - page.rfind("<tr", dead_row)),
                HasSubstr("could not open"));
    // Bars against the limits given: the front till's line feeds past theirs (15320 of 1300),
    // the other's near (1102); auto-cuts below (383 of 500) and past (1103).
    EXPECT_THAT(page, HasSubstr("fill past\" style=\"width:100.0%\"></span></span> <span "
                                "class=\"limit\">past " +
                                OnPage(1300)));
    EXPECT_THAT(page, HasSubstr("fill near\" style=\"width:84.8%"));
    EXPECT_THAT(page, HasSubstr("fill ok\" style=\"width:76.6%"));
    EXPECT_THAT(page, HasSubstr("past 500"));

    std::filesystem::create_directories(PRNINFO_ARTEFACT_DIR);
    const std::string shot = std::string(PRNINFO_ARTEFACT_DIR) + "/exporter-page.png";
    std::filesystem::remove(shot);
    auto shot_args = chromium;
    TempDir shot_profile;
    shot_args.insert(shot_args.end(), {"--user-data-dir=" + shot_profile.Path(),
                                       "--window-size=1280,800", "--screenshot=" + shot, url});
    auto screenshot = RunToEnd(shot_args);
    EXPECT_EQ(screenshot.status, 0) << screenshot.err;
    EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0, 10000u);
}

}  // namespace
}  // namespace prninfo::test
