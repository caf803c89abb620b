// The exporter's HTTP side: routes, limits on requests, one-line reasons for refusals, and the
// deadline of each scrape. What the routes answer comes from ExporterRoutes.
#ifndef PRNINFO_EXPORTER_HTTP_H
#define PRNINFO_EXPORTER_HTTP_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic_auth.h"
#include "request_gate.h"

namespace httplib {
class Server;
}

namespace prninfo::cli {

struct HttpAnswer {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ExporterRoutes {
    using Clock = std::chrono::steady_clock;
    std::function<HttpAnswer(Clock::time_point deadline)> metrics;  // /metrics
    std::function<HttpAnswer(const std::string& target, Clock::time_point deadline)> probe;
    std::function<HttpAnswer(Clock::time_point deadline)> page;  // /
    std::function<HttpAnswer()> reload;                          // POST /-/reload
};

struct HttpLimits {
    // Used when the scraper does not say how long it waits (Prometheus sends
    // X-Prometheus-Scrape-Timeout-Seconds).
    std::chrono::milliseconds default_scrape_timeout{10000};
    size_t max_request_target = 2048;              // path and query, bytes
    size_t worker_threads = 8;                     // requests served at once; more wait in a queue
    size_t max_head = 16384;                       // request line and headers, bytes
    std::chrono::milliseconds head_within{10000};  // for a request's head to arrive whole
    size_t max_connections = 64;  // at once, waiting ones included; past it a client gets a 503
};

class ExporterHttp {
public:
    ExporterHttp(ExporterRoutes routes, HttpLimits limits);
    ~ExporterHttp();
    ExporterHttp(const ExporterHttp&) = delete;
    ExporterHttp& operator=(const ExporterHttp&) = delete;

    // Binds host:port (port 0: a free one) and returns the port bound, or why it cannot.
    Result<int> Bind(const std::string& host, int port);
    // Serves until Stop(); returns false if the server failed.
    bool Serve();
    // True once Serve() accepts connections; a Stop() before that has no effect.
    bool Serving() const;
    // Makes Serve() return; safe from any thread.
    void Stop();
    // TLS for the connections accepted from now on (none: plain HTTP), and the logins every
    // request must bring (none, or one without users: anyone may read). Safe from any thread.
    void SetAccess(std::shared_ptr<const TlsContext> tls, std::shared_ptr<BasicAuth> auth);

    // When the answer of a scrape is due, from its request headers' scrape timeout if any.
    static ExporterRoutes::Clock::time_point ScrapeDeadline(const std::string& timeout_header,
                                                            std::chrono::milliseconds fallback,
                                                            ExporterRoutes::Clock::time_point now);

private:
    void Route();
    std::shared_ptr<BasicAuth> Access() const;

    ExporterRoutes routes_;
    HttpLimits limits_;
    // The server listens on 127.0.0.1 only, behind the gate, which listens where asked.
    std::unique_ptr<httplib::Server> server_;
    RequestGate gate_;
    int backend_port_ = 0;
    std::shared_ptr<BasicAuth> auth_;  // atomic_load and atomic_store only
};

}  // namespace prninfo::cli

#endif
