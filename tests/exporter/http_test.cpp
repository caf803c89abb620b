#include "exporter/http.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = ExporterRoutes::Clock;
using testing::HasSubstr;

// A connection to 127.0.0.1:port as a client that writes whatever it likes.
class RawClient {
public:
    explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& bytes) {
        if (fd_ >= 0) send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // What comes until the server closes, or until `within` has passed.
    std::string ReadToEnd(std::chrono::milliseconds within) {
        std::string got;
        const auto until = Clock::now() + within;
        char buffer[4096];
        while (fd_ >= 0 && Clock::now() < until) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int fd_;
};

// The HTTP side over routes that note what reached them; one server for the whole suite.
class ExporterHttpTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ExporterRoutes routes;
        routes.metrics = [](Clock::time_point deadline) {
            Note("metrics", deadline);
            return HttpAnswer{
                200, "text/plain; version=0.0.4; charset=utf-8", "prninfo_up 1\n", {}};
        };
        routes.probe = [](const std::string& target, Clock::time_point deadline) {
            Note(target, deadline);
            if (target == "tcp://throws") throw std::runtime_error("collector broke");
            return HttpAnswer{200, "text/plain; charset=utf-8", "probed " + target + "\n", {}};
        };
        routes.page = [](Clock::time_point deadline) {
            Note("page", deadline);
            return HttpAnswer{200, "text/html; charset=utf-8", "<html></html>", {}};
        };
        HttpLimits limits;
        limits.head_within = 500ms;
        http_ = new ExporterHttp(routes, limits);
        const Result<int> bound = http_->Bind("127.0.0.1", 0);
        ASSERT_TRUE(bound.Ok()) << bound.Error();
        port_ = *bound;
        thread_ = new std::thread([] { http_->Serve(); });
        for (int i = 0; i < 500 && !http_->Serving(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(http_->Serving());
    }
    static void TearDownTestSuite() {
        http_->Stop();
        if (thread_ != nullptr) thread_->join();
        delete thread_;
        delete http_;
    }
    static void Note(const std::string& what, Clock::time_point deadline) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = what;
        last_left_ = deadline - Clock::now();
    }
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        return client;
    }

    static ExporterHttp* http_;
    static std::thread* thread_;
    static int port_;
    static std::mutex mutex_;
    static std::string last_;
    static Clock::duration last_left_;
};

ExporterHttp* ExporterHttpTest::http_;
std::thread* ExporterHttpTest::thread_;
int ExporterHttpTest::port_;
std::mutex ExporterHttpTest::mutex_;
std::string ExporterHttpTest::last_;
Clock::duration ExporterHttpTest::last_left_;

TEST_F(ExporterHttpTest, RoutesReachTheirAnswers) {
    auto client = Client();
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(metrics->body, "prninfo_up 1\n");
    // The target arrives decoded, options and all.
    auto probe = client.Get("/probe?target=sim%3Aslip-micr%3Fanswer%3D5%26jitter%3D2");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    EXPECT_EQ(probe->body, "probed sim:slip-micr?answer=5&jitter=2\n");
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    auto head = client.Head("/metrics");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
}

TEST_F(ExporterHttpTest, BadRequestsGetTheirStatusAndOneLine) {
    struct Case {
        const char* method;
        std::string path;
        int status;
        const char* says;
    } cases[] = {
        {"GET", "/metricz", 404, "serves /, /metrics, /probe"},
        {"GET", "/metrics/", 404, "unknown path"},
        {"GET", "/probe", 400, "missing target"},
        {"GET", "/probe?target=", 400, "missing target"},
        {"GET", "/probe?target=tcp://a&target=tcp://b", 400, "more than one target"},
        {"GET", "/probe?target=tcp://a&module=x", 400, "takes only target"},
        {"GET", "/probe?module=x%0Abroken", 400, "takes only target"},
        {"GET", "/metrics?target=tcp://a", 400, "takes no parameters"},
        {"POST", "/metrics", 405, "GET and HEAD"},
        {"DELETE", "/", 405, "GET and HEAD"},
        {"GET", "/-/reload", 405, "/-/reload takes POST"},
        {"POST", "/-/reload", 404, "nothing to reload"},
        {"GET", "/probe?target=" + std::string(3000, 'a'), 414, "longer than 2048"},
        {"GET", "/probe?target=" + std::string(9000, 'a'), 414, "too long"},
        {"GET", "/probe?target=tcp%3A%2F%2Fthrows", 500, "internal error: collector broke"},
    };
    for (const auto& c : cases) {
        auto client = Client();
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        auto response = client.send(request);
        ASSERT_TRUE(response) << c.method << " " << c.path.substr(0, 80);
        EXPECT_EQ(response->status, c.status) << c.path.substr(0, 80);
        EXPECT_THAT(response->body, HasSubstr(c.says)) << c.path.substr(0, 80);
        // One line: the reason, then the end of the line, nothing else.
        EXPECT_EQ(response->body.find('\n'), response->body.size() - 1) << c.path.substr(0, 80);
    }
}

TEST_F(ExporterHttpTest, TheScrapersTimeoutSetsTheDeadline) {
    struct Case {
        const char* header;
        Clock::duration low, high;
    } cases[] = {
        {"3", 2600ms, 2800ms},     // less a tenth
        {"30", 29000ms, 29600ms},  // less half a second
        // The default, with the same margin: a scraper waiting 10 s gets the answer in time.
        {nullptr, 9000ms, 9600ms},
        {"soon", 9000ms, 9600ms},
        {"-1", 9000ms, 9600ms},
        {"nan", 9000ms, 9600ms},
    };
    for (const auto& c : cases) {
        auto client = Client();
        httplib::Headers headers;
        if (c.header) headers.emplace("X-Prometheus-Scrape-Timeout-Seconds", c.header);
        ASSERT_TRUE(client.Get("/metrics", headers));
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(last_, "metrics");
        EXPECT_GT(last_left_, c.low) << (c.header ? c.header : "none");
        EXPECT_LT(last_left_, c.high) << (c.header ? c.header : "none");
    }
}

TEST_F(ExporterHttpTest, HeadsTooLongOrTooSlowAndBodiesAreRefusedBeforeTheServer) {
    const std::string endless_head =
        "GET /metrics HTTP/1.1\r\nHost: x\r\n" + std::string(40000, 'X') + ": y";
    struct Case {
        const char* what;
        std::string sent;
        const char* status;
        const char* says;
    } cases[] = {
        {"endless head", endless_head, "431", "request head longer than 16384 bytes"},
        {"slow head", "GET /metrics HTTP/1.1\r\nHost: x\r\n", "408",
         "request head not complete within 500 ms"},
        {"body", "GET /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "413",
         "the exporter takes no request body"},
        {"chunked body", "GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n", "413",
         "the exporter takes no request body"},
        {"sound", "GET /metrics HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "200", "prninfo_up 1"},
    };
    for (const auto& c : cases) {
        RawClient client(port_);
        ASSERT_TRUE(client.Connected());
        client.Send(c.sent);
        // The server closes every connection after its answer.
        const std::string answer = client.ReadToEnd(10s);
        EXPECT_EQ(answer.compare(0, 13, std::string("HTTP/1.1 ") + c.status + " "), 0)
            << c.what << ": " << answer;
        const auto body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << c.what;
        EXPECT_EQ(answer.substr(body + 4), std::string(c.says) + "\n") << c.what;
    }
}

TEST(ExporterHttp, ConnectionsPastTheLimitAreRefusedUntilOneEnds) {
    ExporterRoutes routes;
    routes.page = [](Clock::time_point) {
        return HttpAnswer{200, "text/html; charset=utf-8", "<html></html>", {}};
    };
    HttpLimits limits;
    limits.max_connections = 2;
    ExporterHttp http(routes, limits);
    const Result<int> bound = http.Bind("127.0.0.1", 0);
    ASSERT_TRUE(bound.Ok()) << bound.Error();
    const int port = *bound;
    std::thread serving([&] { http.Serve(); });
    for (int i = 0; i < 500 && !http.Serving(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(http.Serving());
    {
        // Two clients that connect and say nothing hold both places.
        RawClient idle1(port), idle2(port);
        ASSERT_TRUE(idle1.Connected() && idle2.Connected());
        std::this_thread::sleep_for(100ms);  // both accepted; nothing to wait on from outside
        RawClient third(port);
        const std::string answer = third.ReadToEnd(5s);
        EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 503 "), 0) << answer;
        EXPECT_THAT(answer, HasSubstr("too many connections at once (2)"));
    }
    // Once they are gone, a client is served again.
    std::string answer;
    for (int i = 0; i < 100 && answer.compare(0, 13, "HTTP/1.1 200 ") != 0; ++i) {
        RawClient client(port);
        client.Send("GET / HTTP/1.1\r\n\r\n");
        answer = client.ReadToEnd(5s);
        if (answer.compare(0, 13, "HTTP/1.1 200 ") != 0) std::this_thread::sleep_for(20ms);
    }
    EXPECT_THAT(answer, HasSubstr("<html></html>"));
    http.Stop();
    serving.join();
}

TEST(ExporterHttp, RefusesAnAddressInUse) {
    ExporterHttp first(ExporterRoutes{}, HttpLimits{});
    const Result<int> port = first.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.Ok()) << port.Error();
    ExporterHttp second(ExporterRoutes{}, HttpLimits{});
    EXPECT_FALSE(second.Bind("127.0.0.1", *port).Ok());
}

}  // namespace
}  // namespace prninfo::cli
