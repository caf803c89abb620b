// SPDX-License-Identifier: Apache-2.0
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
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "listening_sockets.h"

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;
using Clock = ExporterHttp::Clock;
using testing::HasSubstr;

// A connection to 127.0.0.1:port as a client that writes whatever it likes.
class RawClient {
public:
    // Connects at once. If that fails the descriptor becomes -1, which Connected() reports and
    // which turns Send and ReadToEnd into calls that do nothing.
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
        // The server may answer and close while the client is still writing. Without MSG_NOSIGNAL
        // such a write would raise SIGPIPE and end the whole test program.
        if (fd_ >= 0) send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // What comes until the server closes, or until `within` has passed.
    std::string ReadToEnd(std::chrono::milliseconds within) {
        std::string got;
        const auto until = Clock::now() + within;
        char buffer[4096];
        while (fd_ >= 0 && Clock::now() < until) {
            pollfd waiting{fd_, POLLIN, 0};
            // Waits at most 50 ms at a time, so the loop gets back to its own time limit even when
            // the server sends nothing.
            if (poll(&waiting, 1, 50) <= 0) continue;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            // Zero means the server closed, a negative number an error such as a reset. Either way
            // what came before is kept and returned.
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int fd_;
};

// An ExporterHttp serving on 127.0.0.1 from a thread of its own, stopped when it goes.
class Running {
public:
    // Binds before the thread starts, so the port is known once the constructor is done. Port 0
    // lets the system choose a free one. If binding fails no thread is started and Port() stays 0,
    // which the tests check first.
    Running(Routes routes, HttpLimits limits) : http_(std::move(routes), limits) {
        const Result<int> bound = http_.Bind("127.0.0.1", 0);
        if (!bound) return;
        port_ = *bound;
        thread_ = std::thread([this] { http_.Serve(); });
        // Serve() runs in the other thread, so the constructor waits up to 5 s (500 times 10 ms)
        // for it to be ready. Without this the first request could come too early.
        for (int i = 0; i < 500 && !http_.Serving(); ++i) std::this_thread::sleep_for(10ms);
    }
    ~Running() {
        // Stop() makes Serve() return and so must come before the join, which would otherwise wait
        // forever. The thread is joinable only if binding worked.
        http_.Stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return http_.Serving() ? port_ : 0; }
    httplib::Client Client(std::chrono::seconds read_timeout = 10s) const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(read_timeout);
        return client;
    }

private:
    ExporterHttp http_;
    int port_ = 0;
    std::thread thread_;
};

// The path is also given as the last field, the text by which a 404 lists the route. A route with
// an empty text there, like /-/reload below, is left out of that list.
Route Quick(const std::string& path, std::function<HttpAnswer(const HttpRequest&)> answer) {
    return {"GET", path, RouteKind::kQuick, std::move(answer), path};
}

HttpAnswer Text(const std::string& body) {
    return {200, "text/plain; version=0.0.4; charset=utf-8", body, {}};
}

// The HTTP side over routes that note what reached them; one server for the whole suite.
class ExporterHttpTest : public testing::Test {
protected:
    // Sets up one route of each sort the tests need: a page with a header of its own, a quick one,
    // a probe that echoes its target or throws, and one that takes POST.
    static void SetUpTestSuite() {
        Routes routes;
        routes.push_back({"GET", "/", RouteKind::kQuick,
                          [](const HttpRequest& request) {
                              Note("page", request);
                              return HttpAnswer{
                                  200,
                                  "text/html; charset=utf-8",
                                  "<html></html>",
                                  {{"Content-Security-Policy", "default-src 'none'"}}};
                          },
                          "/"});
        routes.push_back(Quick("/metrics", [](const HttpRequest& request) {
            Note("metrics", request);
            return Text("prninfo_up 1\n");
        }));
        routes.push_back(
            {"GET", "/probe", RouteKind::kProbe,
             [](const HttpRequest& request) {
                 const std::string target = request.Param("target");
                 Note(target, request);
                 // An exception out of a route must become a 500 with its message, and the server
                 // must go on serving the other tests.
                 if (target == "tcp://throws") throw std::runtime_error("collector broke");
                 return HttpAnswer{200, "text/plain; charset=utf-8", "probed " + target + "\n", {}};
             },
             "/probe?target=URI"});
        routes.push_back({"POST", "/-/reload", RouteKind::kQuick,
                          [](const HttpRequest& request) {
                              Note("reload", request);
                              return HttpAnswer{200, "text/plain; charset=utf-8", "done\n", {}};
                          },
                          ""});
        HttpLimits limits;
        // Short enough that the slow head below is given up on quickly. The 408 answer names this
        // number, so the two must be changed together.
        limits.head_within = 500ms;
        server_ = new Running(routes, limits);
        ASSERT_NE(server_->Port(), 0);
        port_ = server_->Port();
    }
    static void TearDownTestSuite() { delete server_; }
    // Called on the server's threads while the tests read the same fields from theirs, hence the
    // mutex. The time left is measured here, as the request reaches its route, so it is a little
    // less than what the deadline allowed at first.
    static void Note(const std::string& what, const HttpRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = what;
        last_left_ = request.deadline - Clock::now();
        last_client_ = request.client;
    }
    httplib::Client Client() { return server_->Client(); }

    // Static because gtest makes a new fixture object for each test, while the server and what it
    // noted are shared by the suite.
    static Running* server_;
    static int port_;
    static std::mutex mutex_;
    static std::string last_, last_client_;
    static Clock::duration last_left_;
};

Running* ExporterHttpTest::server_;
int ExporterHttpTest::port_;
std::mutex ExporterHttpTest::mutex_;
std::string ExporterHttpTest::last_, ExporterHttpTest::last_client_;
Clock::duration ExporterHttpTest::last_left_;

TEST_F(ExporterHttpTest, RoutesReachTheirAnswers) {
    auto client = Client();
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(metrics->body, "prninfo_up 1\n");
    {
        // The lock has its own block so that it is gone before the next request. Note() takes the
        // same mutex, and the probe below would hang on it.
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(last_client_, "127.0.0.1");
    }
    // The target arrives decoded, options and all.
    auto probe = client.Get("/probe?target=sim%3Aslip-micr%3Fanswer%3D5%26jitter%3D2");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    // The encoded & and = belong to the target and must not split the query: %26jitter%3D2 arrives
    // as "&jitter=2" inside the one parameter.
    EXPECT_EQ(probe->body, "probed sim:slip-micr?answer=5&jitter=2\n");
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "default-src 'none'");
    auto head = client.Head("/metrics");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // No route is registered for HEAD; the GET route of the same path answers it, without the
    // body.
    EXPECT_TRUE(head->body.empty());
    auto reload = client.Post("/-/reload");
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->status, 200);
}

TEST_F(ExporterHttpTest, BadRequestsGetTheirStatusAndOneLine) {
    // The two long targets meet different limits. 3000 characters get the message that names 2048,
    // while 9000 get another one, so both ways to a 414 are covered.
    struct Case {
        const char* method;
        std::string path;
        int status;
        const char* says;
    } cases[] = {
        {"GET", "/metricz", 404, "serves /, /metrics, /probe?target=URI"},
        {"GET", "/metrics/", 404, "unknown path"},
        {"GET", "/-/reload", 405, "/-/reload answers POST"},
        {"POST", "/metrics", 405, "/metrics answers GET, HEAD"},
        {"DELETE", "/", 405, "/ answers GET, HEAD"},
        {"GET", "/probe?target=" + std::string(3000, 'a'), 414, "longer than 2048"},
        {"GET", "/probe?target=" + std::string(9000, 'a'), 414, "too long"},
        {"GET", "/probe?target=tcp%3A%2F%2Fthrows", 500, "internal error: collector broke"},
    };
    for (const auto& c : cases) {
        auto client = Client();
        // The request is put together by hand because the method varies from case to case, and
        // some do not fit their path on purpose.
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        auto response = client.send(request);
        ASSERT_TRUE(response) << c.method << " " << c.path.substr(0, 80);
        EXPECT_EQ(response->status, c.status) << c.path.substr(0, 80);
        EXPECT_THAT(response->body, HasSubstr(c.says)) << c.path.substr(0, 80);
        // One line: the reason, then the end of the line, nothing else.
        EXPECT_EQ(response->body.find('\n'), response->body.size() - 1) << c.path.substr(0, 80);
        EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff")
            << c.path.substr(0, 80);
    }
}

TEST_F(ExporterHttpTest, TheScrapersTimeoutSetsTheDeadline) {
    // The bounds fit a margin of a tenth of the timeout but at most half a second: 3 s leaves 2.7
    // s, 30 s leaves 29.5 s and the default of 10 s leaves 9.5 s. The lower bounds leave room for
    // the time a request takes to reach its route. A header that is no positive number counts as
    // none.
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
        // The answer has already come, so Note() has run and the fields are those of this request.
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(last_, "metrics");
        EXPECT_GT(last_left_, c.low) << (c.header ? c.header : "none");
        EXPECT_LT(last_left_, c.high) << (c.header ? c.header : "none");
    }
}

TEST_F(ExporterHttpTest, HeadsTooLongOrTooSlowAndBodiesAreRefusedBeforeTheServer) {
    // A single header name of 40000 characters and no blank line after it, so the head passes
    // 16384 bytes before it could ever be complete.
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
        // Nothing is asked to wait for a body that never comes.
        {"expect", "GET /metrics HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", "200", "prninfo_up 1"},
    };
    for (const auto& c : cases) {
        // A raw socket, since these requests are broken or cut short in ways an ordinary HTTP
        // client would not send. The slow head, for example, lacks its final blank line, so the
        // server goes on waiting until the time for heads is over.
        RawClient client(port_);
        ASSERT_TRUE(client.Connected());
        client.Send(c.sent);
        // The server closes every connection after its answer.
        const std::string answer = client.ReadToEnd(10s);
        // The 13 characters are "HTTP/1.1 ", three digits and a space. In the "expect" case an
        // interim 100 answer would come first and fail here.
        EXPECT_EQ(answer.compare(0, 13, std::string("HTTP/1.1 ") + c.status + " "), 0)
            << c.what << ": " << answer;
        const auto body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << c.what;
        // Compares all that follows the head, so a second answer on the same connection or
        // anything after the one line would fail.
        EXPECT_EQ(answer.substr(body + 4), std::string(c.says) + "\n") << c.what;
        EXPECT_THAT(answer.substr(0, body), HasSubstr("X-Content-Type-Options: nosniff")) << c.what;
    }
}

// An attack that once worked: 2,700 ranges made an 8 KB request an 8 MB answer.
TEST_F(ExporterHttpTest, RangesAreIgnoredAndTheAnswerIsTheWholeOnce) {
    // Each added range is four characters, so the header's value has 8 + 2700 * 4 = 10808. That
    // stays below the 16384 bytes allowed for a head, so the request gets past that check and the
    // handling of ranges itself is tested.
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 2700; ++i) ranges += ",0-" + std::to_string(i % 10);
    RawClient client(port_);
    ASSERT_TRUE(client.Connected());
    client.Send("GET /metrics HTTP/1.1\r\nRange: " + ranges.substr(0, 15000) + "\r\n\r\n");
    const std::string answer = client.ReadToEnd(10s);
    EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 200 "), 0) << answer.substr(0, 200);
    EXPECT_THAT(answer, testing::Not(HasSubstr("multipart")));
    // The body is the one line of /metrics, exactly once, however many ranges asked for it.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "prninfo_up 1\n");
}

TEST(ExporterHttp, AnswersOfSomeSizeGoCompressedToClientsThatAcceptGzip) {
    // 500 lines make nearly 20 KB, against 13 bytes for /small: one well worth compressing, the
    // other not. The route refers to this string rather than copying it, so it must be declared
    // before the server and outlive it.
    std::string big;
    for (int i = 0; i < 500; ++i)
        big += "prninfo_up{device=\"tcp://10.0.0." + std::to_string(i) + "\"} 1\n";
    Routes routes = {Quick("/big", [&](const HttpRequest&) { return Text(big); }),
                     Quick("/small", [](const HttpRequest&) { return Text("prninfo_up 1\n"); })};
    Running server(routes, HttpLimits{});
    ASSERT_NE(server.Port(), 0);
    struct Case {
        const char* path;
        const char* accept;  // nullptr: none
        bool gzip;
    } cases[] = {
        {"/big", "gzip", true},    {"/big", "deflate, gzip;q=0.5", true},
        {"/big", nullptr, false},  {"/big", "gzip;q=0", false},
        {"/small", "gzip", false},
    };
    for (const auto& c : cases) {
        auto client = server.Client();
        // The client unpacks the body, so the same comparison serves both cases; whether it came
        // compressed is seen from the header alone.
        client.set_decompress(true);
        httplib::Headers headers;
        if (c.accept) headers.emplace("Accept-Encoding", c.accept);
        auto response = client.Get(c.path, headers);
        ASSERT_TRUE(response) << c.path << " " << (c.accept ? c.accept : "");
        EXPECT_EQ(response->get_header_value("Content-Encoding"), c.gzip ? "gzip" : "")
            << c.path << " " << (c.accept ? c.accept : "");
        EXPECT_EQ(response->body, std::string(c.path) == "/big" ? big : "prninfo_up 1\n");
    }
    // Nobody but the gate says what the client accepts.
    auto forged = server.Client().Get("/big", {{"X-Prninfo-Gate-Accepts-Gzip", "1"}});
    ASSERT_TRUE(forged);
    // The client names the exporter's internal header but not gzip in Accept-Encoding, so the
    // answer must come plain.
    EXPECT_EQ(forged->get_header_value("Content-Encoding"), "");
}

// A route that holds its requests until the test lets them go.
struct Hold {
    // Guards both fields below. The server's threads change the count and the test's thread sets
    // the release, and each change is announced through the condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int holding = 0;

    // Counts itself in, then sleeps until Release() or the request's deadline, whichever comes
    // first; both end in the same answer. The wait gives up the mutex, so several requests can be
    // held at once.
    HttpAnswer Wait(const HttpRequest& request) {
        std::unique_lock<std::mutex> lock(mutex);
        ++holding;
        changed.notify_all();
        // The condition is checked before sleeping, so a request that comes after the release goes
        // straight through.
        changed.wait_until(lock, request.deadline, [&] { return released; });
        --holding;
        return Text("held\n");
    }
    // Returns once that many requests are inside the route, or after 10 s without saying which.
    // The tests call it before they rely on places being taken.
    void WaitHolding(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 10s, [&] { return holding >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(ExporterHttp, IdleConnectionsMakeRoomAndBusyOnesPastTheLimitAreRefused) {
    // The routes refer to this object, so it is declared before the server and destroyed after it,
    // when no server thread can use it any more.
    Hold hold;
    Routes routes = {Quick("/", [](const HttpRequest&) { return Text("<html></html>"); }),
                     Quick("/hold", [&](const HttpRequest& r) { return hold.Wait(r); })};
    HttpLimits limits;
    limits.max_connections = 3;
    Running server(routes, limits);
    ASSERT_NE(server.Port(), 0);
    {
        // More idle clients than places: each newcomer takes the place of the oldest.
        std::vector<std::unique_ptr<RawClient>> idle;
        // Eight connections for three places, none of which sends anything. At least the first
        // five have to go, so the first one's read below finds its connection closed.
        for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawClient>(server.Port()));
        std::this_thread::sleep_for(100ms);  // all accepted; nothing to wait on from outside
        auto page = server.Client().Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // The first ones were closed to make room: their reads end at once, with nothing.
        EXPECT_EQ(idle[0]->ReadToEnd(2s), "");
    }
    // Three requests held busy fill the places; a fourth client is refused.
    std::vector<std::thread> held;
    for (int i = 0; i < 3; ++i) held.emplace_back([&] { server.Client().Get("/hold"); });
    // All three must be inside the route before the fourth connects. Otherwise it could get a
    // place, or push out a connection that has not sent its request yet.
    hold.WaitHolding(3);
    RawClient fourth(server.Port());
    fourth.Send("GET / HTTP/1.1\r\n\r\n");
    const std::string answer = fourth.ReadToEnd(5s);
    EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 503 "), 0) << answer;
    // The 3 is the limit set above; the 128 for one client is the default, which this test leaves
    // alone.
    EXPECT_THAT(answer, HasSubstr("too many connections at once (3, 128 from one client)"));
    // Must come before the joins, which would otherwise wait until the held requests reach their
    // deadlines.
    hold.Release();
    for (auto& thread : held) thread.join();
    // Once they are gone, a client is served again.
    auto again = server.Client().Get("/");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST(ExporterHttp, ProbesHoldingEveryPlaceLeaveTheQuickOnesTheirs) {
    Hold hold;
    Routes routes = {Quick("/metrics", [](const HttpRequest&) { return Text("prninfo_up 1\n"); }),
                     {"GET", "/probe", RouteKind::kProbe,
                      [&](const HttpRequest& r) { return hold.Wait(r); }, "/probe"}};
    HttpLimits limits;
    limits.probes_at_once = 3;
    limits.probes_per_client = 4;
    Running server(routes, limits);
    ASSERT_NE(server.Port(), 0);
    std::vector<std::future<httplib::Result>> probes;
    for (int i = 0; i < 3; ++i)
        probes.push_back(
            std::async(std::launch::async, [&] { return server.Client().Get("/probe"); }));
    hold.WaitHolding(3);
    // Every probe place taken: /metrics still answers.
    auto metrics = server.Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    // A fourth probe waits for a place until its deadline, then is told the exporter is busy.
    auto waiting = server.Client().Get("/probe", {{"X-Prometheus-Scrape-Timeout-Seconds", "1"}});
    // The timeout of 1 s leaves a deadline of about 0.9 s, after which the probe gets its 503. It
    // then no longer counts towards the client's share, so the next one is the fourth again and
    // not the fifth.
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->status, 503);
    EXPECT_THAT(waiting->body, HasSubstr("3 such requests are being answered"));
    EXPECT_EQ(waiting->get_header_value("Retry-After"), "1");
    // A client past its share is refused at once.
    probes.push_back(std::async(std::launch::async, [&] { return server.Client().Get("/probe"); }));
    // The count is still three, as the new probe waits outside the route, so this returns at once.
    // Only the pause below gives that probe time to take its place in the queue.
    hold.WaitHolding(3);
    std::this_thread::sleep_for(100ms);  // the fourth waits for a place
    auto over = server.Client().Get("/probe");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 429);
    EXPECT_THAT(over->body, HasSubstr("from one client at once (4)"));
    // Lets the three held probes finish, and the waiting one after them: it gets a free place and
    // passes through the open route. That is why all four end with 200.
    hold.Release();
    for (auto& probe : probes) {
        auto result = probe.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
}

// An attack that once worked: the HTTP library listened on a second port, past every limit.
TEST(ExporterHttp, ListensOnTheOneAddressAskedAndNoOther) {
    using test::ListeningSockets;
    // The test program may have listening sockets of its own, so the test compares with this state
    // instead of expecting a fixed number.
    const auto before = ListeningSockets();
    {
        Running server({Quick("/", [](const HttpRequest&) { return Text("x"); })}, HttpLimits{});
        ASSERT_NE(server.Port(), 0);
        // A request is answered before the sockets are counted, so one that is opened only once
        // serving has begun is counted too.
        ASSERT_TRUE(server.Client().Get("/"));
        const auto during = ListeningSockets();
        EXPECT_EQ(during.size(), before.size() + 1);
    }
    // The server went out of scope with the block above, so its socket must be closed by now.
    EXPECT_EQ(ListeningSockets(), before);
}

TEST(ExporterHttp, RefusesAnAddressInUse) {
    // No routes are needed, as neither object ever serves; binding alone is tested. The first one
    // stays alive to the end of the test and so keeps the port that the second asks for.
    ExporterHttp first(Routes{}, HttpLimits{});
    const Result<int> port = first.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.Ok()) << port.Error();
    ExporterHttp second(Routes{}, HttpLimits{});
    EXPECT_FALSE(second.Bind("127.0.0.1", *port).Ok());
}

}  // namespace
}  // namespace prninfo::cli
