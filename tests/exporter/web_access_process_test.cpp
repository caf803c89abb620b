// SPDX-License-Identifier: Apache-2.0
// Who may read the exporter and how it is steered while it runs, tried as users and attackers
// do: curl over TLS with and without the right certificate and password, a flood of wrong
// passwords, SIGHUP and POST /-/reload with good and bad files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "programs.h"

namespace prninfo::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// What curl got: the HTTP status (0 when there was no HTTP answer), the head and the body.
struct Curled {
    int exit = -1;
    int status = 0;
    std::string head, body;
};

Curled Curl(std::vector<std::string> options, const std::string& url) {
    std::vector<std::string> argv = {"curl", "-sS", "-i", "--max-time", "20"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    const Finished finished = RunToEnd(argv);
    Curled curled;
    curled.exit = finished.status;
    const size_t blank = finished.out.find("\r\n\r\n");
    curled.head = finished.out.substr(0, blank);
    if (blank != std::string::npos) curled.body = finished.out.substr(blank + 4);
    if (curled.head.rfind("HTTP/", 0) == 0)
        curled.status = std::atoi(curled.head.c_str() + curled.head.find(' ') + 1);
    return curled;
}

std::string Up(const std::string& uri) {
    return "prninfo_up{device=\"" + uri + "\"}";
}

class WebAccess : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        certificates_ = new TestCertificates(MakeTestCertificates(dir_->Path()));
        ASSERT_TRUE(certificates_->made) << certificates_->why;
        password_ = new std::string(RandomPassword());
        WriteFile(dir_->Path() + "/web.yml",
                  "tls_server_config:\n"
                  "  cert_file: server.crt\n"  // from the file's own folder
                  "  key_file: server.key\n"
                  "  client_auth_type: RequireAndVerifyClientCert\n"
                  "  client_ca_file: ca.crt\n"
                  "basic_auth_users:\n"
                  "  prometheus: " +
                      BcryptHash(*password_) + "\n");
        exporter_ = new Server(
            StartExporter({"-d", "sim:receipt80", "--web.config.file", dir_->Path() + "/web.yml"}));
        ASSERT_NE(exporter_->port, 0) << exporter_->process->Errors();
    }
    static void TearDownTestSuite() {
        delete exporter_;
        delete password_;
        delete certificates_;
        delete dir_;
    }

    static std::string Url(const std::string& path, const char* scheme = "https") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(exporter_->port) + path;
    }
    static std::vector<std::string> Trusted(const std::string& user_password) {
        std::vector<std::string> options = {"--cacert", certificates_->ca,
                                            "--cert",   certificates_->client_cert,
                                            "--key",    certificates_->client_key};
        if (!user_password.empty()) options.insert(options.end(), {"-u", user_password});
        return options;
    }

    static TempDir* dir_;
    static TestCertificates* certificates_;
    static std::string* password_;
    static Server* exporter_;
};

TempDir* WebAccess::dir_;
TestCertificates* WebAccess::certificates_;
std::string* WebAccess::password_;
Server* WebAccess::exporter_;

TEST_F(WebAccess, OnlyTheRightCertificateAndPasswordRead) {
    // The device is polled in the background: its first reading comes in a moment.
    Curled good;
    for (int i = 0; i < 100; ++i) {
        good = Curl(Trusted("prometheus:" + *password_), Url("/metrics"));
        if (good.status != 200 || good.body.find(Up("sim:receipt80") + " 1") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(good.status, 200) << good.head << good.body;
    EXPECT_THAT(good.body, HasSubstr(Up("sim:receipt80") + " 1"));

    for (const std::string& credentials :
         {"prometheus:" + *password_ + "x", std::string("prometheus:"), "Prometheus:" + *password_,
          "grafana:" + *password_, std::string()}) {
        const Curled refused = Curl(Trusted(credentials), Url("/metrics"));
        EXPECT_EQ(refused.status, 401) << credentials << "\n" << refused.head;
        EXPECT_THAT(refused.head, HasSubstr("WWW-Authenticate: Basic realm=\"prninfo exporter\""))
            << credentials;
        EXPECT_THAT(refused.body, Not(HasSubstr("prninfo_up"))) << credentials;
    }
    // Every path is behind the same door, the operations ones too.
    for (const char* path : {"/", "/probe?target=sim%3Areceipt80", "/-/healthy", "/-/ready"})
        EXPECT_EQ(Curl(Trusted(""), Url(path)).status, 401) << path;
    EXPECT_EQ(Curl(Trusted("prometheus:" + *password_), Url("/-/healthy")).status, 200);
    EXPECT_EQ(Curl(Trusted("prometheus:" + *password_), Url("/-/ready")).status, 200);
}

TEST_F(WebAccess, NoTlsOrAWrongCertificateGetsNothing) {
    // HTTP on the HTTPS port: told so in HTTP, nothing served.
    const Curled plain = Curl({"-u", "prometheus:" + *password_}, Url("/metrics", "http"));
    EXPECT_EQ(plain.status, 400) << plain.head;
    EXPECT_THAT(plain.body, HasSubstr("speaks HTTPS"));

    struct Case {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"no client certificate", {"--cacert", certificates_->ca}},
        {"a certificate of another CA",
         {"--cacert", certificates_->ca, "--cert", certificates_->stranger_cert, "--key",
          certificates_->stranger_key}},
        {"a server it does not trust",
         {"--cert", certificates_->client_cert, "--key", certificates_->client_key}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"-u", "prometheus:" + *password_});
        const Curled refused = Curl(options, Url("/metrics"));
        EXPECT_EQ(refused.status, 0) << c.what << ": " << refused.head;
        EXPECT_NE(refused.exit, 0) << c.what;
        EXPECT_THAT(refused.body, Not(HasSubstr("prninfo_up"))) << c.what;
    }
    // None of it hurt: the right client still reads.
    EXPECT_EQ(Curl(Trusted("prometheus:" + *password_), Url("/metrics")).status, 200);
}

// curl, a browser and most clients resume their TLS session on the next connection; each
// resumed one is read like the first.
TEST_F(WebAccess, AResumedSessionReadsLikeANewOne) {
    std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20", "-w", "%{http_code}\n"};
    const std::vector<std::string> trusted = Trusted("prometheus:" + *password_);
    argv.insert(argv.end(), trusted.begin(), trusted.end());
    for (int i = 0; i < 3; ++i) argv.insert(argv.end(), {"-o", "/dev/null", Url("/-/healthy")});
    const Finished curled = RunToEnd(argv);
    EXPECT_EQ(curled.status, 0) << curled.err;
    EXPECT_EQ(curled.out, "200\n200\n200\n") << curled.err;
}

// An encrypted key on a terminal: no pass phrase is asked for, the start is refused at once
// and says what to do.
TEST_F(WebAccess, AnEncryptedKeyIsRefusedWithoutAskingForAPassPhrase) {
    TempDir dir;
    const Finished encrypted =
        RunToEnd({"openssl", "pkey", "-in", certificates_->server_key, "-aes256", "-passout",
                  "pass:" + RandomPassword(), "-out", dir.Path() + "/encrypted.key"});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    WriteFile(dir.Path() + "/web.yml",
              "tls_server_config:\n  cert_file: " + certificates_->server_cert +
                  "\n  key_file: encrypted.key\n");
    // script gives the exporter a terminal of its own, where a pass phrase would be typed.
    const std::string exporter = std::string(PRNINFO_CLI_EXE) +
                                 " exporter --listen 127.0.0.1:0 -d sim:receipt80 "
                                 "--web.config.file " +
                                 dir.Path() + "/web.yml";
    const Finished started = RunToEnd({"script", "-qec", exporter, "/dev/null"}, 20s);
    EXPECT_EQ(started.status, 1) << started.out << started.err;  // the command line's status
    EXPECT_THAT(started.out, HasSubstr("encrypted.key: the private key is encrypted"));
    EXPECT_THAT(started.out, Not(HasSubstr("pass phrase:")));
}

// Bytes sent on a new connection, then what comes back until the exporter closes it (bounded).
std::string SendRaw(int port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return got;
}

// What is neither TLS nor HTTP, or a handshake cut short, ends its connection and nothing else.
TEST_F(WebAccess, GarbageOnTheTlsPortIsDroppedAndHarmsNoOne) {
    for (const std::string& garbage :
         {std::string("\x16\x03\x01\x00\x05hello", 10), std::string(4096, '\0'),
          std::string("\x16\x03\x01\xff\xff") + std::string(2000, 'x'),
          std::string("\x80\x2e\x01\x00\x02", 5)}) {
        const std::string answer = SendRaw(exporter_->port, garbage);
        EXPECT_THAT(answer, Not(HasSubstr("prninfo_up"))) << garbage.substr(0, 8);
        EXPECT_LT(answer.size(), 64u) << garbage.substr(0, 8);  // an alert at most
    }
    EXPECT_EQ(Curl(Trusted("prometheus:" + *password_), Url("/metrics")).status, 200);
}

// Many clients guessing passwords at once, each guess a bcrypt check, while a scraper whose
// password passed before reads on: it is never refused, and the exporter lives on.
TEST_F(WebAccess, AFloodOfWrongPasswordsDoesNotKeepTheScraperOut) {
    auto client = [] {
        auto https = std::make_unique<httplib::SSLClient>(
            "127.0.0.1", exporter_->port, certificates_->client_cert, certificates_->client_key);
        https->set_ca_cert_path(certificates_->ca.c_str());
        https->set_connection_timeout(10, 0);
        https->set_read_timeout(30, 0);
        return https;
    };
    auto scraper = client();
    scraper->set_basic_auth("prometheus", password_->c_str());
    auto first = scraper->Get("/metrics");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);

    std::atomic<bool> flooding{true};
    std::atomic<int> guesses{0}, let_in{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < 12; ++i)
        attackers.emplace_back([&, i] {
            auto attacker = client();
            for (int n = 0; flooding && n < 400; ++n) {
                attacker->set_basic_auth("prometheus",
                                         ("guess" + std::to_string(i * 1000 + n)).c_str());
                auto answer = attacker->Get("/metrics");
                ++guesses;
                if (answer && answer->status == 200) ++let_in;
            }
        });
    // The scraper reads all through the flood: until the attackers made 60 guesses.
    std::vector<int> statuses;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (guesses < 60 && statuses.size() < 2000 && std::chrono::steady_clock::now() < until) {
        auto answer = scraper->Get("/metrics");
        statuses.push_back(answer ? answer->status : -1);
    }
    flooding = false;
    for (auto& attacker : attackers) attacker.join();
    EXPECT_GE(guesses.load(), 60);
    EXPECT_EQ(statuses, std::vector<int>(statuses.size(), 200));
    EXPECT_EQ(let_in.load(), 0);
    auto after = scraper->Get("/metrics");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// The exporter of a till, steered while it runs: its config file, its logins.
class Reloading : public testing::Test {
protected:
    void SetUp() override {
        first_ = RandomPassword();
        second_ = RandomPassword();
        Config({"sim:receipt80"}, 100);
        Web(first_);
        exporter_ = StartExporter(
            {"--config", Path("fleet.json"), "--web.config.file", Path("web.yml"), "--allow-sim"});
        ASSERT_NE(exporter_.port, 0) << exporter_.process->Errors();
    }

    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    void Config(const std::vector<std::string>& devices, int line_feed_limit) {
        nlohmann::json config = {{"devices", devices}, {"warn", {{"line-feeds", line_feed_limit}}}};
        WriteFile(Path("fleet.json"), config.dump());
    }
    void Web(const std::string& password) {
        WriteFile(Path("web.yml"),
                  "basic_auth_users:\n  prometheus: " + BcryptHash(password) + "\n");
    }
    httplib::Result Scrape(const std::string& password) {
        httplib::Client client("127.0.0.1", exporter_.port);
        client.set_read_timeout(30, 0);
        client.set_basic_auth("prometheus", password.c_str());
        return client.Get("/metrics");
    }
    // /metrics once what the background polls read shows `series` at `value` (nothing: without
    // it), within a bound; "" if it never did.
    std::string ScrapeWhen(const std::string& password, const std::string& series,
                           std::optional<double> value) {
        auto body =
            ScrapeUntil(exporter_.port, "/metrics",
                        [&](const std::string& body) { return Sample(body, series) == value; }, 20s,
                        {httplib::make_basic_authentication_header("prometheus", password)});
        return body ? *body : "";
    }
    Curled Post(const std::string& password) {
        return Curl({"-X", "POST", "-u", "prometheus:" + password},
                    "http://127.0.0.1:" + std::to_string(exporter_.port) + "/-/reload");
    }
    // SIGHUP, then the log line that says how the reload went.
    std::optional<std::string> HangUp() {
        kill(exporter_.process->Pid(), SIGHUP);
        return exporter_.process->WaitForLine("cause=SIGHUP", 20s, true);
    }

    TempDir dir_;
    std::string first_, second_;
    Server exporter_;
};

TEST_F(Reloading, SighupAndPostReadEverythingAgainAndABadFileChangesNothing) {
    const std::string before = ScrapeWhen(first_, Up("sim:receipt80"), 1);
    EXPECT_EQ(Sample(before, "prninfo_line_feeds_limit{device=\"sim:receipt80\"}"), 100);
    EXPECT_THAT(before, HasSubstr("prninfo_exporter_build_info{version=\""));

    // New devices, limits and logins, on SIGHUP.
    Config({"sim:receipt80", "sim:receipt58"}, 200);
    Web(second_);
    auto reloaded = HangUp();
    ASSERT_TRUE(reloaded) << exporter_.process->Errors();
    EXPECT_THAT(*reloaded, HasSubstr("configuration reloaded"));
    EXPECT_EQ(Scrape(first_)->status, 401);
    const std::string after = ScrapeWhen(second_, Up("sim:receipt58"), 1);
    EXPECT_EQ(Sample(after, "prninfo_line_feeds_limit{device=\"sim:receipt80\"}"), 200);

    // Bad files, each refused whole: what was in force stays, the logins too.
    struct Case {
        const char* what;
        std::string config, web;
        const char* says;
    } cases[] = {
        {"config not JSON", "{", "", "not valid JSON"},
        {"an unknown counter", R"({"devices": ["sim:receipt80"], "warn": {"cuts": 5}})", "",
         "cuts"},
        {"a password in the clear", "", "basic_auth_users:\n  prometheus: " + first_ + "\n",
         "bcrypt hash"},
        {"a key file that is not there", "",
         "tls_server_config: {cert_file: nothere.crt, key_file: nothere.key}\n", "nothere.crt"},
    };
    const std::string good_web = "basic_auth_users:\n  prometheus: " + BcryptHash(second_) + "\n";
    const nlohmann::json good_config = {{"devices", {"sim:receipt80", "sim:receipt58"}},
                                        {"warn", {{"line-feeds", 200}}}};
    for (const Case& c : cases) {
        WriteFile(Path("fleet.json"), c.config.empty() ? good_config.dump() : c.config);
        WriteFile(Path("web.yml"), c.web.empty() ? good_web : c.web);
        const Curled posted = Post(second_);
        EXPECT_EQ(posted.status, 500) << c.what << ": " << posted.body;
        EXPECT_THAT(posted.body, HasSubstr(c.says)) << c.what;
        auto refused = HangUp();
        ASSERT_TRUE(refused) << exporter_.process->Errors();
        EXPECT_THAT(*refused, HasSubstr("refused")) << c.what;
        EXPECT_THAT(*refused, HasSubstr(c.says)) << c.what;
        // A password given in the clear is never written to the log.
        EXPECT_THAT(exporter_.process->Errors(), Not(HasSubstr(first_)));
        auto still = Scrape(second_);
        ASSERT_TRUE(still) << c.what;
        EXPECT_EQ(still->status, 200) << c.what;
        EXPECT_EQ(Sample(still->body, "prninfo_line_feeds_limit{device=\"sim:receipt80\"}"), 200);
        EXPECT_EQ(Sample(still->body, Up("sim:receipt58")), 1) << c.what;
    }

    // The reload is behind the door like everything else, and a POST as curl -X sends it
    // (no body, no length) is one.
    WriteFile(Path("fleet.json"), nlohmann::json({{"devices", {"sim:receipt58"}}}).dump());
    WriteFile(Path("web.yml"), good_web);
    EXPECT_EQ(Post(first_).status, 401);
    EXPECT_EQ(Sample(Scrape(second_)->body, Up("sim:receipt80")), 1);
    const Curled posted = Post(second_);
    EXPECT_EQ(posted.status, 200) << posted.body;
    const std::string last = ScrapeWhen(second_, Up("sim:receipt80"), std::nullopt);
    EXPECT_EQ(Sample(last, Up("sim:receipt58")), 1);
    EXPECT_EQ(Sample(last, "prninfo_line_feeds_limit{device=\"sim:receipt58\"}"), std::nullopt);

    // SIGHUP never stopped it: the stop is still a clean one.
    EXPECT_EQ(exporter_.process->Stop(), 0) << exporter_.process->Errors();
}

}  // namespace
}  // namespace prninfo::test
