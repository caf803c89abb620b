// SPDX-License-Identifier: Apache-2.0
// Where clients come in: the one listening socket. Each connection is admitted or makes room (see
// ConnectionAdmission), its request's head is read within a size and a time on a thread of its
// own, and a sound head goes to the processor. No other socket listens.
#ifndef PRNINFO_EXPORTER_REQUEST_GATE_H
#define PRNINFO_EXPORTER_REQUEST_GATE_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "request_processor.h"
#include "tls_context.h"
#include "transport/result.h"

namespace prninfo::cli {

struct GateLimits {
    size_t max_head = 16384;                       // request line and headers, bytes
    std::chrono::milliseconds head_within{10000};  // for the whole head to arrive
    size_t max_connections = 256;
    size_t max_connections_per_client = 128;
};

class RequestGate {
public:
    RequestGate(GateLimits limits, std::shared_ptr<RequestProcessor> processor);
    ~RequestGate();  // Stop()
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Listens on host:port (port 0: a free one) and returns the port, or why it cannot.
    Result<int> Bind(const std::string& host, int port);
    // Accepts until Stop(); returns once the connections it was serving are done, or a moment
    // after Stop() while some still wait (they end alone, holding what they use). False when
    // nothing was bound.
    bool Serve();
    bool Serving() const;
    // Stops accepting and ends the connections still idle; safe from any thread.
    void Stop();
    size_t Connections() const;
    // TLS for the connections accepted from now on; none: plain HTTP. Safe from any thread.
    void SetTls(std::shared_ptr<const TlsContext> tls);

    struct Shared;  // with the connections' threads

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace prninfo::cli

#endif
