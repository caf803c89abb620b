// SPDX-License-Identifier: Apache-2.0
// The exporter's HTTP side: one listener, where asked, and no other; the routes the exporter
// serves; limits on connections and requests so that no client can take it down; one-line
// reasons for refusals; and the deadline of each scrape. What the routes answer is theirs.
#ifndef PRNINFO_EXPORTER_HTTP_H
#define PRNINFO_EXPORTER_HTTP_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "basic_auth.h"
#include "tls_context.h"
#include "transport/result.h"

namespace prninfo::cli {

struct HttpAnswer {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpRequest {
    using Clock = std::chrono::steady_clock;
    std::string method;                              // "GET", "HEAD", "POST", ...
    std::string path;                                // decoded, without the query
    std::multimap<std::string, std::string> params;  // the query, decoded, in order
    // Header values by lower-case name.
    std::multimap<std::string, std::string> headers;
    std::string client;  // the client's address, numeric
    // When the answer is due: the scraper's timeout if it says one (less a margin), else the
    // default.
    Clock::time_point deadline;

    // The first value of a header or parameter, empty when there is none.
    std::string Header(const std::string& lower_case_name) const;
    std::string Param(const std::string& name) const;
};

// Which places a route's requests take: the quick ones answer from memory at once; a probe may
// wait for a device up to its deadline. Neither kind can take the other's places.
enum class RouteKind { kQuick, kProbe };

struct Route {
    std::string method;  // GET routes also answer HEAD
    std::string path;    // exact
    RouteKind kind = RouteKind::kQuick;
    std::function<HttpAnswer(const HttpRequest&)> answer;
    // How the route is named in the reason of a 404 ("/probe?target=URI"); empty: not named.
    std::string usage;
};

using Routes = std::vector<Route>;

// Called for each request before its route; an answer refuses it (a 401, ...).
using RequestGuard = std::function<std::optional<HttpAnswer>(const HttpRequest&)>;

struct HttpLimits {
    // Used when the scraper does not say how long it waits (Prometheus sends
    // X-Prometheus-Scrape-Timeout-Seconds).
    std::chrono::milliseconds default_scrape_timeout{10000};
    size_t max_request_target = 2048;                // path and query, bytes
    size_t max_head = 16384;                         // request line and headers, bytes
    std::chrono::milliseconds head_within{10000};    // for a request's head to arrive whole
    std::chrono::milliseconds answer_within{30000};  // for the client to take the answer
    size_t max_connections = 256;                    // at once, idle ones included
    size_t max_connections_per_client = 128;         // from one client address
    size_t quick_at_once = 8;                        // quick requests answered at once
    size_t quick_per_client = 16;   // a client's quick requests running and waiting
    size_t probes_at_once = 128;    // probes at once
    size_t probes_per_client = 64;  // a client's probes running and waiting
};

// Besides the routes given, it answers /-/healthy (it runs) and /-/ready (it serves).
class ExporterHttp {
public:
    using Clock = HttpRequest::Clock;

    ExporterHttp(Routes routes, HttpLimits limits);
    ~ExporterHttp();
    ExporterHttp(const ExporterHttp&) = delete;
    ExporterHttp& operator=(const ExporterHttp&) = delete;

    // Before Serve(); asked after the logins of SetAccess.
    void SetGuard(RequestGuard guard);
    // TLS for the connections accepted from now on (none: plain HTTP), and the logins every
    // request must bring (none, or one without users: anyone may read). Safe from any thread.
    void SetAccess(std::shared_ptr<const TlsContext> tls, std::shared_ptr<BasicAuth> auth);

    // Binds host:port (port 0: a free one) and returns the port bound, or why it cannot.
    Result<int> Bind(const std::string& host, int port);
    // Serves until Stop(); false if the server failed. Returns once the connections it served
    // have ended, or a moment after Stop() while some still wait for a device.
    bool Serve();
    // True once Serve() accepts connections.
    bool Serving() const;
    // Makes Serve() return; safe from any thread.
    void Stop();
    // Connections not yet ended (after Serve() returned: those left to end alone).
    size_t Connections() const;

    // When the answer of a scrape is due, from its request headers' scrape timeout if any.
    static Clock::time_point ScrapeDeadline(const std::string& timeout_header,
                                            std::chrono::milliseconds fallback,
                                            Clock::time_point now);

private:
    struct Parts;
    std::shared_ptr<Parts> parts_;
};

}  // namespace prninfo::cli

#endif
