// SPDX-License-Identifier: Apache-2.0
// The gate's listening socket. Finding the addresses and reading the port back is the same on
// every system (request_gate_listener.cpp); the socket calls are each system's own
// (request_gate_posix.cpp, request_gate_win32.cpp).
#ifndef PRNINFO_EXPORTER_REQUEST_GATE_LISTENER_H
#define PRNINFO_EXPORTER_REQUEST_GATE_LISTENER_H

#include <memory>
#include <optional>
#include <string>

#include "socket_connection.h"
#include "transport/result.h"

struct addrinfo;
struct sockaddr_storage;

namespace prninfo::cli {

class GateListener {
public:
    virtual ~GateListener() = default;  // closes the socket

    // Listens on host:port (port 0: a free one) and returns the port, or why it cannot.
    Result<int> Listen(const std::string& host, int port);
    virtual bool Listening() const = 0;
    // The next client's connection, when one comes within a tenth of a second; none otherwise.
    virtual std::unique_ptr<SocketConnection> Accept() = 0;

protected:
    // Why the system's sockets cannot be used at all, if they cannot.
    virtual std::optional<std::string> Unusable() = 0;
    // Tries to listen on one of the addresses found; what went wrong, to tell if none works
    // (nothing when it listens, or when the system has no socket of that address's family).
    virtual std::optional<std::string> ListenOn(const addrinfo& address) = 0;
    // The port it listens on.
    virtual int BoundPort() const = 0;
};

// The system's listener, not yet listening.
std::unique_ptr<GateListener> NewGateListener();

// The port of a bound address, for BoundPort().
int PortOf(const sockaddr_storage& address);

}  // namespace prninfo::cli

#endif
