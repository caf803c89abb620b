/*
 * Serves the exporter's paths with httplib behind a gate: the gate listens on the public address
 * and is handed the loopback port where the httplib server waits. A request first passes the
 * pre-routing checks for method, target length and access, then reaches its route, and the error
 * and exception handlers fill in whatever ended without a body or threw. Bind must succeed before
 * Serve, which runs the gate on a second thread and blocks until Stop ends the server. The logins
 * may be swapped while requests run, so they are read and written atomically.
 */
#include <httplib.h>
#include <sys/socket.h>

#include <cmath>
#include <thread>

#include "http.h"
#include "http_access.h"

namespace prninfo::cli {
namespace {

using Clock = ExporterRoutes::Clock;
using httplib::Server;

// Copies a transport-neutral answer into httplib's response. The content type goes through
// set_content, so it does not belong in the answer's own headers.
void Answer(httplib::Response& response, const HttpAnswer& answer) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    response.set_content(answer.body, answer.content_type.c_str());
}

// The reason comes without a line end; it is added here, so that a refusal reads as a full line in
// a terminal.
void Refuse(httplib::Response& response, int status, const std::string& reason) {
    Answer(response, {status, "text/plain; charset=utf-8", reason + "\n", {}});
}

// Used where no handler wrote its own reason, chiefly for refusals httplib makes itself. A status
// without a text of its own, such as 416, still gets a line with its number.
std::string DefaultReason(int status) {
    switch (status) {
        case 404:
            return "unknown path; the exporter serves /, /metrics, /probe?target=URI, /-/healthy, "
                   "/-/ready and POST /-/reload";
        case 405:
            return "method not allowed; the exporter answers GET and HEAD";
        case 413:
            return "request too large";
        case 414:
            return "request target too long";
        case 431:
            return "request headers too large";
        case 400:
            return "bad request";
        default:
            return "request refused with HTTP status " + std::to_string(status);
    }
}

GateLimits GateLimitsOf(const HttpLimits& limits) {
    GateLimits gate;
    gate.max_head = limits.max_head;
    gate.head_within = limits.head_within;
    gate.max_connections = limits.max_connections;
    return gate;
}

}  // namespace

// The handlers set up by Route capture this, so the object must stay at its address for as long as
// the server may run them.
ExporterHttp::ExporterHttp(ExporterRoutes routes, HttpLimits limits)
    : routes_(std::move(routes)),
      limits_(limits),
      server_(std::make_unique<Server>()),
      gate_(GateLimitsOf(limits)) {
    Route();
}

// Defined here, where Server is a complete type, as the unique_ptr needs to delete it.
ExporterHttp::~ExporterHttp() = default;

// Turns the timeout the scraper sent into the moment polling must end. A header of "10" gives a
// margin of min(0.5, 1) and so now + 9.5 s; "2" gives a margin of 0.2 and now + 1.8 s. Missing,
// malformed, negative, non-finite or longer than a day, it is replaced by the fallback.
Clock::time_point ExporterHttp::ScrapeDeadline(const std::string& timeout_header,
                                               std::chrono::milliseconds fallback,
                                               Clock::time_point now) {
    double seconds = 0;
    try {
        size_t used = 0;
        seconds = std::stod(timeout_header, &used);
        // stod stops at the first character it cannot use: "10s" would pass as 10. With 2 of 3
        // characters used, the header counts as malformed instead.
        if (used != timeout_header.size()) seconds = 0;
    } catch (const std::exception&) {
        // stod throws for text without a number, the empty one of a missing header included, and
        // for a number out of range.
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

// Installs the limits and handlers on the server; the constructor calls it once, before anything
// can listen.
void ExporterHttp::Route() {
    auto& server = *server_;
    // A configured 0 still gives one worker, as a pool without threads would never answer.
    const size_t threads = std::max<size_t>(1, limits_.worker_threads);
    // httplib takes ownership of the pool returned here and deletes it when listening ends.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(0);
    // Each connection from the gate carries one request, refused ones too: the gate passes the
    // answer on until the server closes.
    server.set_keep_alive_max_count(1);
    // Not httplib's SO_REUSEPORT: nothing else may share the server's port.
    server.set_socket_options([](socket_t socket) {
        // Lets a restarted exporter bind again while old connections are still in TIME_WAIT.
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });

    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            // Reloading changes what the exporter does: POST only, as Prometheus has it.
            const bool reload = request.path == "/-/reload";
            // The method is judged before the path is known to exist, so a POST to an unknown path
            // gets 405, not 404, and a GET of /-/reload gets 405 even when there is nothing to
            // reload.
            if (reload ? request.method != "POST"
                       : request.method != "GET" && request.method != "HEAD") {
                Refuse(response, 405,
                       reload ? "method not allowed; /-/reload takes POST" : DefaultReason(405));
                response.set_header("Allow", reload ? "POST" : "GET, HEAD");
                return Server::HandlerResponse::Handled;
            }
            // The target is the raw path with its query, so a long /probe URI counts in full.
            if (request.target.size() > limits_.max_request_target) {
                Refuse(response, 414,
                       "request target longer than " + std::to_string(limits_.max_request_target) +
                           " bytes");
                return Server::HandlerResponse::Handled;
            }
            // Access() is read anew for each request, so logins set meanwhile apply from the next
            // one. A request turned down here reaches no route and causes no poll.
            if (!Admitted(Access(), request, response)) return Server::HandlerResponse::Handled;
            return Server::HandlerResponse::Unhandled;
        });

    // Called when a handler runs, so the time counts from then. The routes capture this lambda by
    // value, as it is a local that is gone once Route returns.
    auto deadline = [this](const httplib::Request& request) {
        return ScrapeDeadline(request.get_header_value("X-Prometheus-Scrape-Timeout-Seconds"),
                              limits_.default_scrape_timeout, Clock::now());
    };
    // httplib sends HEAD to the Get handlers too, so a HEAD polls as a GET does.
    server.Get(
        "/metrics", [this, deadline](const httplib::Request& request, httplib::Response& response) {
            if (!request.params.empty())
                return Refuse(response, 400, "/metrics takes no parameters; use /probe?target=URI");
            Answer(response, routes_.metrics(deadline(request)));
        });
    server.Get(
        "/probe", [this, deadline](const httplib::Request& request, httplib::Response& response) {
            // Unknown names are refused before the target is looked at: a misspelt option is
            // reported, not silently ignored.
            for (const auto& [name, value] : request.params)
                if (name != "target")
                    return Refuse(response, 400, "unknown parameter; /probe takes only target");
            const size_t targets = request.get_param_value_count("target");
            // get_param_value gives the first value, so "target=&target=x" is reported as missing,
            // not as more than one.
            if (targets == 0 || request.get_param_value("target").empty())
                return Refuse(response, 400, "missing target: use /probe?target=URI");
            if (targets > 1) return Refuse(response, 400, "more than one target; /probe polls one");
            Answer(response, routes_.probe(request.get_param_value("target"), deadline(request)));
        });
    server.Get("/", [this, deadline](const httplib::Request& request, httplib::Response& response) {
        Answer(response, routes_.page(deadline(request)));
    });
    server.Get("/-/healthy", [](const httplib::Request&, httplib::Response& response) {
        Answer(response, {200, "text/plain; charset=utf-8", "prninfo exporter is healthy.\n", {}});
    });
    server.Get("/-/ready", [this](const httplib::Request&, httplib::Response& response) {
        // Answered by the server itself once it serves, with the configuration in force.
        Answer(
            response,
            Serving()
                ? HttpAnswer{200, "text/plain; charset=utf-8", "prninfo exporter is ready.\n", {}}
                : HttpAnswer{
                      503, "text/plain; charset=utf-8", "prninfo exporter is not ready.\n", {}});
    });
    server.Post("/-/reload", [this](const httplib::Request&, httplib::Response& response) {
        // An empty function means the exporter was set up without reloading.
        if (!routes_.reload)
            return Refuse(response, 404, "nothing to reload: the exporter was started without it");
        Answer(response, routes_.reload());
    });

    // Whatever refused the request without a body (httplib's own limits included) gets a line.
    server.set_error_handler(
        Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            // A handler that wrote its own text keeps it; replacing it would lose the specific
            // reason.
            if (!response.body.empty()) return Server::HandlerResponse::Unhandled;
            Refuse(response, response.status, DefaultReason(response.status));
            return Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                // Rethrowing is the way to get at the message inside an exception_ptr. Anything
                // not derived from std::exception stays "unknown error".
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            Refuse(response, 500, "internal error: " + what);
        });
}

// Returns the public port, which matters when 0 asked for any free one. The loopback port stays
// internal, for Serve to pass to the gate.
Result<int> ExporterHttp::Bind(const std::string& host, int port) {
    const Result<int> bound = gate_.Bind(host, port);
    if (!bound) return bound;
    backend_port_ = server_->bind_to_any_port("127.0.0.1");
    if (backend_port_ <= 0) return Failure{"cannot listen on 127.0.0.1: no free port"};
    return bound;
}

bool ExporterHttp::Serve() {
    // listen_after_bind blocks this thread, so the gate needs one of its own.
    std::thread gate([this] { gate_.Serve(backend_port_); });
    const bool served = server_->listen_after_bind();
    // Once the server has ended, the gate must be stopped before the join, or the join would wait
    // for it. Destroying the thread unjoined would terminate the process.
    gate_.Stop();
    gate.join();
    return served;
}

void ExporterHttp::SetAccess(std::shared_ptr<const TlsContext> tls,
                             std::shared_ptr<BasicAuth> auth) {
    gate_.SetTls(std::move(tls));
    // A request that already loaded the old logins holds its own shared_ptr, so they stay alive
    // until it is done.
    std::atomic_store(&auth_, std::move(auth));
}

std::shared_ptr<BasicAuth> ExporterHttp::Access() const {
    return std::atomic_load(&auth_);
}

bool ExporterHttp::Serving() const {
    return server_->is_running();
}

// Ends the server alone; Serve then wakes, stops the gate and returns.
void ExporterHttp::Stop() {
    server_->stop();
}

}  // namespace prninfo::cli
