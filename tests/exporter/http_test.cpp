#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "exporter_http.h"

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = ExporterRoutes::Clock;
using testing::HasSubstr;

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
        http_ = new ExporterHttp(routes, HttpLimits{});
        port_ = http_->Bind("127.0.0.1", 0);
        thread_ = new std::thread([] { http_->Serve(); });
        for (int i = 0; i < 500 && !http_->Serving(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(http_->Serving());
    }
    static void TearDownTestSuite() {
        http_->Stop();
        thread_->join();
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
        {"GET", "/metricz", 404, "serves /, /metrics and /probe"},
        {"GET", "/metrics/", 404, "unknown path"},
        {"GET", "/probe", 400, "missing target"},
        {"GET", "/probe?target=", 400, "missing target"},
        {"GET", "/probe?target=tcp://a&target=tcp://b", 400, "more than one target"},
        {"GET", "/probe?target=tcp://a&module=x", 400, "takes only target"},
        {"GET", "/probe?module=x%0Abroken", 400, "takes only target"},
        {"GET", "/metrics?target=tcp://a", 400, "takes no parameters"},
        {"POST", "/metrics", 405, "GET and HEAD"},
        {"DELETE", "/", 405, "GET and HEAD"},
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

TEST(ExporterHttp, RefusesAnAddressInUse) {
    ExporterHttp first(ExporterRoutes{}, HttpLimits{});
    const int port = first.Bind("127.0.0.1", 0);
    ExporterHttp second(ExporterRoutes{}, HttpLimits{});
    EXPECT_THROW(second.Bind("127.0.0.1", port), std::runtime_error);
}

}  // namespace
}  // namespace prninfo::cli
