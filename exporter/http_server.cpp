// SPDX-License-Identifier: Apache-2.0
#include <cmath>
#include <memory>

#include "http.h"
#include "http_access.h"
#include "request_gate.h"
#include "request_processor.h"

namespace prninfo::cli {
namespace {

using Clock = ExporterHttp::Clock;

// Copies across the limits that the gate enforces itself; the processor is given the whole
// HttpLimits.
GateLimits GateLimitsOf(const HttpLimits& limits) {
    GateLimits gate;
    gate.max_head = limits.max_head;
    gate.head_within = limits.head_within;
    gate.max_connections = limits.max_connections;
    gate.max_connections_per_client = limits.max_connections_per_client;
    return gate;
}

// Looks up headers and parameters alike. A missing key gives an empty string, so callers cannot
// tell it from a key with an empty value.
template <typename Map>
std::string First(const Map& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

HttpAnswer Plain(int status, const std::string& text) {
    return {status, "text/plain; charset=utf-8", text + "\n", {}};
}

}  // namespace

// The key is looked up as given, with no change of case here, so the caller must pass it in lower
// case, as AccessRefusal does with "authorization".
std::string HttpRequest::Header(const std::string& lower_case_name) const {
    return First(headers, lower_case_name);
}

std::string HttpRequest::Param(const std::string& name) const {
    return First(params, name);
}

// Everything behind ExporterHttp. Its lambdas capture this, so a Parts must stay where it was
// built; the shared_ptr in ExporterHttp sees to that.
struct ExporterHttp::Parts {
    // The processor is built first because the gate takes it. WithOwn runs before the gate exists,
    // which works because its lambda merely stores this and asks the gate once a request comes.
    Parts(Routes routes, const HttpLimits& limits)
        : processor(std::make_shared<RequestProcessor>(WithOwn(std::move(routes)), limits)),
          gate(GateLimitsOf(limits), processor) {
        // The guard is looked up at request time, so one set after construction still counts. The
        // logins go first: a request they refuse never reaches the caller's guard.
        processor->SetGuard([this](const HttpRequest& request) -> std::optional<HttpAnswer> {
            if (auto refused = AccessRefusal(std::atomic_load(&auth), request)) return refused;
            return guard ? guard(request) : std::nullopt;
        });
    }

    // Appends the health paths after the caller's routes. They pass the same guard as the rest, so
    // with logins enabled they ask for a password too.
    Routes WithOwn(Routes routes) {
        routes.push_back(
            {"GET", "/-/healthy", RouteKind::kQuick,
             [](const HttpRequest&) { return Plain(200, "prninfo exporter is healthy."); },
             "/-/healthy"});
        routes.push_back({"GET", "/-/ready", RouteKind::kQuick,
                          [this](const HttpRequest&) {
                              // Healthy means the process answers; ready also needs the gate to
                              // report that it is serving.
                              return gate.Serving() ? Plain(200, "prninfo exporter is ready.")
                                                    : Plain(503, "prninfo exporter is not ready.");
                          },
                          "/-/ready"});
        return routes;
    }

    std::shared_ptr<RequestProcessor> processor;
    RequestGate gate;
    RequestGuard guard;
    std::shared_ptr<BasicAuth> auth;  // atomic_load and atomic_store only
};

ExporterHttp::ExporterHttp(Routes routes, HttpLimits limits)
    : parts_(std::make_shared<Parts>(std::move(routes), limits)) {}

ExporterHttp::~ExporterHttp() = default;

// A plain assignment, unlike the one for the logins: set the guard before Serve, as requests read
// it without a lock.
void ExporterHttp::SetGuard(RequestGuard guard) {
    parts_->guard = std::move(guard);
}

void ExporterHttp::SetAccess(std::shared_ptr<const TlsContext> tls,
                             std::shared_ptr<BasicAuth> auth) {
    parts_->gate.SetTls(std::move(tls));
    // Requests may be loading the pointer at this moment, so it is swapped atomically; those that
    // have the old logins keep them alive until they finish.
    std::atomic_store(&parts_->auth, std::move(auth));
}

// Gives the moment by which polling must end. A header of "30" leads to now + 29.5 s, and "1" to
// now + 0.9 s, as the margin is a tenth of the timeout but at most half a second. An unusable
// header falls back, and the margin is taken from the fallback.
Clock::time_point ExporterHttp::ScrapeDeadline(const std::string& timeout_header,
                                               std::chrono::milliseconds fallback,
                                               Clock::time_point now) {
    double seconds = 0;
    try {
        size_t used = 0;
        seconds = std::stod(timeout_header, &used);
        // Trailing text makes the whole header unusable: "5 s" is not read as 5.
        if (used != timeout_header.size()) seconds = 0;
    } catch (const std::exception&) {
        // Text without a number, an empty header included, and numbers out of range end up here.
        seconds = 0;
    }
    // A scraper that does not say is taken to wait the fallback, and given the same margin.
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 24 * 3600)
        seconds = std::chrono::duration<double>(fallback).count();
    // Leave the scraper time to receive the answer before it gives up.
    const double margin = std::min(0.5, seconds / 10);
    return now + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(seconds - margin));
}

Result<int> ExporterHttp::Bind(const std::string& host, int port) {
    return parts_->gate.Bind(host, port);
}

bool ExporterHttp::Serve() {
    return parts_->gate.Serve();
}

bool ExporterHttp::Serving() const {
    return parts_->gate.Serving();
}

void ExporterHttp::Stop() {
    parts_->gate.Stop();
}

size_t ExporterHttp::Connections() const {
    return parts_->gate.Connections();
}

}  // namespace prninfo::cli
