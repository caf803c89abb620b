// SPDX-License-Identifier: Apache-2.0
#include "request_processor.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gzip_body.h"
#include "request_slots.h"

namespace prninfo::cli {
namespace {

using Clock = ClientConnection::Clock;
using httplib::Server;

// Set on a request by the gate when its client accepts gzip.
const char kAcceptsGzip[] = "X-Prninfo-Gate-Accepts-Gzip";

// Fills the status, headers and body in place; headers already set on the response stay, as
// nothing here clears them. Dispatch relies on that when it sets Retry-After before it refuses.
void Answer(httplib::Response& response, const HttpAnswer& answer) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    response.set_content(answer.body, answer.content_type.c_str());
}

void Refuse(httplib::Response& response, int status, const std::string& reason) {
    Answer(response, {status, "text/plain; charset=utf-8", reason + "\n", {}});
}

// Used by the error handler alone, for statuses the library set without a body. A status not
// listed still gets a line: 505 gives "request refused with HTTP status 505".
std::string DefaultReason(int status) {
    switch (status) {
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

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The head first, then nothing more: the request has no body. What is written goes to the
// client within its time.
class HeadStream : public httplib::Stream {
public:
    // Keeps references to the connection and the head, so both must outlive the stream; Process
    // holds them for the whole call.
    HeadStream(ClientConnection& connection, const std::string& head,
               std::chrono::milliseconds answer_within)
        : connection_(connection), head_(head), answer_within_(answer_within) {}

    bool is_readable() const override { return read_ < head_.size(); }
    bool is_writable() const override { return !failed_; }
    // Hands out the head in pieces of at most size bytes. Once it is used up, count is 0, which
    // the library takes as the end of the input.
    ssize_t read(char* into, size_t size) override {
        const size_t count = std::min(size, head_.size() - read_);
        std::memcpy(into, head_.data() + read_, count);
        read_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* data, size_t size) override {
        if (failed_) return -1;
        // The time starts with the first write, not with the request, so a slow poll does not use
        // it up. Later writes share the same end: with 10 s allowed, a write 4 s after the first
        // has 6 s left.
        if (!writing_) {
            writing_ = true;
            until_ = Clock::now() + answer_within_;
        }
        if (!connection_.SendAll(data, size, until_)) {
            // A failure is final. Part of the data may be out already, so anything sent after it
            // would reach the client as a broken answer.
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.PeerAddress();
        port = connection_.PeerPort();
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.LocalAddress();
        port = connection_.LocalPort();
    }
    // No descriptor for the library to look at: the connection does all waiting.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    ClientConnection& connection_;
    const std::string& head_;
    const std::chrono::milliseconds answer_within_;
    size_t read_ = 0;
    bool writing_ = false, failed_ = false;
    Clock::time_point until_{};
};

}  // namespace

// Derives from Server because process_request is open to subclasses only. The routes are its own
// table, searched by Dispatch, and not handlers registered with the library.
class RequestProcessor::Backend : public Server {
public:
    Backend(Routes routes, HttpLimits limits)
        : routes_(std::move(routes)),
          limits_(limits),
          quick_(limits.quick_at_once, limits.quick_per_client),
          probes_(limits.probes_at_once, limits.probes_per_client) {
        set_payload_max_length(0);
        // Every answer, refusals and errors included: the content type is the one given.
        set_default_headers({{"X-Content-Type-Options", "nosniff"}});
        // Dispatch always leaves a finished answer, a refusal included, so Handled is returned
        // each time and the library's own routing is not reached.
        set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                Dispatch(request, response);
                return HandlerResponse::Handled;
            });
        // Whatever the library refused without a body gets a line.
        set_error_handler(
            HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
                // Refusals made by Dispatch and the exception handler already carry a body and
                // must keep it.
                if (!response.body.empty()) return HandlerResponse::Unhandled;
                Refuse(response, response.status, DefaultReason(response.status));
                return HandlerResponse::Handled;
            }));
        // Catches what a route's answer or the guard throws. Something thrown that is not a
        // std::exception keeps the text "unknown error".
        set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
                std::string what = "unknown error";
                try {
                    if (error) std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                Refuse(response, 500, "internal error: " + what);
            });
    }

    // Stored without a lock while Dispatch reads it, hence to be set before requests run.
    void SetGuard(RequestGuard guard) { guard_ = std::move(guard); }

    void ProcessOne(httplib::Stream& stream, bool accepts_gzip) {
        bool closed = true;
        // The true asks the library to close after this answer, so a connection serves one
        // request. The callback runs once the headers are parsed and before Dispatch, which is why
        // Dispatch can read the mark set here.
        process_request(stream, true, closed, [accepts_gzip](httplib::Request& request) {
            // The gate's word, not the client's.
            request.headers.erase(kAcceptsGzip);
            if (accepts_gzip) request.set_header(kAcceptsGzip, "1");
        });
    }

private:
    std::string Usages() const {
        std::string usages;
        for (const Route& route : routes_) {
            // A route with an empty usage is served but not named in the 404 text.
            if (route.usage.empty()) continue;
            usages += (usages.empty() ? "" : ", ") + route.usage;
        }
        return usages;
    }

    // A GET route serves HEAD too: it produces the full answer, and the library leaves the body
    // out when it writes.
    static bool Serves(const Route& route, const std::string& method) {
        return route.method == method || (route.method == "GET" && method == "HEAD");
    }

    // Copies the library's request into the exporter's own type, so that guards and routes do not
    // depend on httplib. Header names are lowered here, so they must be looked up in lower case.
    HttpRequest RequestOf(const httplib::Request& request) const {
        HttpRequest made;
        made.method = request.method;
        made.path = request.path;
        for (const auto& [name, value] : request.params) made.params.emplace(name, value);
        for (const auto& [name, value] : request.headers) made.headers.emplace(Lower(name), value);
        made.client = request.remote_addr;
        // Fixed before the wait for a place, so time spent waiting counts against the request's
        // deadline.
        made.deadline = ExporterHttp::ScrapeDeadline(
            request.get_header_value("X-Prometheus-Scrape-Timeout-Seconds"),
            limits_.default_scrape_timeout, Clock::now());
        return made;
    }

    // Checks go from cheap to costly: path, method, target length, guard, and only then a place. A
    // request refused early therefore never takes a place from others.
    void Dispatch(const httplib::Request& request, httplib::Response& response) {
        const Route* found = nullptr;
        std::string allowed;
        for (const Route& route : routes_) {
            if (route.path != request.path) continue;
            // Collects the methods of every route with this path, so one pass tells 404 from 405:
            // empty means that no route has the path. A POST to a path with only a GET route
            // leaves "GET, HEAD" here and found null.
            allowed += (allowed.empty() ? "" : ", ") + route.method +
                       (route.method == "GET" ? ", HEAD" : "");
            // The pointer stays valid because routes_ is not changed after construction.
            if (Serves(route, request.method)) found = &route;
        }
        if (allowed.empty())
            return Refuse(response, 404, "unknown path; the exporter serves " + Usages());
        if (!found) {
            Refuse(response, 405, "method not allowed; " + request.path + " answers " + allowed);
            response.set_header("Allow", allowed);
            return;
        }
        if (request.target.size() > limits_.max_request_target)
            return Refuse(response, 414,
                          "request target longer than " +
                              std::to_string(limits_.max_request_target) + " bytes");
        const HttpRequest made = RequestOf(request);
        if (guard_) {
            // An answer from the guard is final and goes out as it is; an empty result lets the
            // request pass.
            if (auto refused = guard_(made)) return Answer(response, *refused);
        }
        // Each kind has its own places, so slow probes cannot keep the quick routes from
        // answering.
        RequestSlots& slots = found->kind == RouteKind::kProbe ? probes_ : quick_;
        switch (slots.Take(made.client, made.deadline)) {
            case RequestSlots::Outcome::kTaken:
                break;
            case RequestSlots::Outcome::kClientShareFull:
                response.set_header("Retry-After", "1");
                return Refuse(response, 429,
                              "too many requests of this kind from one client at once (" +
                                  std::to_string(slots.PerClient()) + "); try again");
            case RequestSlots::Outcome::kTimedOut:
                response.set_header("Retry-After", "1");
                return Refuse(response, 503,
                              "the exporter is busy: " + std::to_string(slots.Total()) +
                                  " such requests are being answered; try again");
        }
        // Made only after kTaken, since the other outcomes have returned and hold no place. Its
        // destructor gives the place back even when answer throws. The place is free again once
        // Dispatch returns, before the library writes, so a slow reader does not keep it.
        SlotHold hold(&slots, made.client);
        Answer(response, found->answer(made));
        if (request.has_header(kAcceptsGzip)) Compress(response);
    }

    // Text worth compressing; what is small goes as it is.
    static void Compress(httplib::Response& response) {
        // A body of 1023 bytes goes plain, one of 1024 is compressed. Comparing the first five
        // characters takes in text/plain and text/html whatever parameters follow.
        if (response.body.size() < 1024 ||
            response.get_header_value("Content-Type").compare(0, 5, "text/") != 0)
            return;
        auto compressed = Gzip(response.body);
        // When compression fails the plain body is still intact and goes out without the encoding
        // header.
        if (!compressed) return;
        response.body = std::move(*compressed);
        response.set_header("Content-Encoding", "gzip");
        response.set_header("Vary", "Accept-Encoding");
    }

    Routes routes_;
    HttpLimits limits_;
    // A client's share is counted per kind as well: one that has used up its probes can still take
    // a quick place.
    RequestSlots quick_, probes_;
    RequestGuard guard_;
};

RequestProcessor::RequestProcessor(Routes routes, HttpLimits limits)
    : backend_(std::make_unique<Backend>(std::move(routes), limits)),
      answer_within_(limits.answer_within) {}

// Defined here because unique_ptr needs the complete Backend to destroy it, and the header only
// declares that class.
RequestProcessor::~RequestProcessor() = default;

void RequestProcessor::SetGuard(RequestGuard guard) {
    backend_->SetGuard(std::move(guard));
}

void RequestProcessor::Process(ClientConnection& connection, const std::string& sound_head,
                               bool accepts_gzip) {
    // One stream per request: its read position, failure mark and write deadline must start
    // afresh.
    HeadStream stream(connection, sound_head, answer_within_);
    backend_->ProcessOne(stream, accepts_gzip);
}

}  // namespace prninfo::cli
