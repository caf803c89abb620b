// In front of the exporter's HTTP server: each request's head is read here first, within a size
// and a time, so that no client can grow the server's memory with an endless head or hold one
// of its workers with a slow one. A sound head then goes to the server on a connection of its
// own, as its only request, and the answer comes back through.
#ifndef PRNINFO_EXPORTER_REQUEST_GATE_H
#define PRNINFO_EXPORTER_REQUEST_GATE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "tls_context.h"
#include "transport/result.h"

namespace prninfo::cli {

struct GateLimits {
    size_t max_head = 16384;                        // request line and headers, bytes
    std::chrono::milliseconds head_within{10000};   // for the whole head to arrive
    std::chrono::milliseconds answer_taken{10000};  // for the client to take each part
    size_t max_connections = 64;                    // at once; past it a client gets a 503
};

class RequestGate {
public:
    explicit RequestGate(GateLimits limits);
    ~RequestGate();  // Stop()
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Listens on host:port (port 0: a free one) and returns the port, or why it cannot.
    Result<int> Bind(const std::string& host, int port);
    // Accepts until Stop(), passing sound requests to the server at 127.0.0.1:backend_port, and
    // returns once the connections it was serving are done.
    void Serve(int backend_port);
    // Stops accepting; safe from any thread, also before Serve().
    void Stop();
    // TLS for the connections accepted from now on; none: plain HTTP. Safe from any thread.
    void SetTls(std::shared_ptr<const TlsContext> tls);

private:
    void Connection(int client, int backend_port);  // on a thread of its own

    GateLimits limits_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    size_t connections_ = 0;
    std::shared_ptr<const TlsContext> tls_;
};

}  // namespace prninfo::cli

#endif
