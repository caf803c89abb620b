// SPDX-License-Identifier: Apache-2.0
// The gate's listening socket: the one part of the gate each system does its own way
// (request_gate_posix.cpp, request_gate_win32.cpp); the rest is request_gate.cpp.
#ifndef PRNINFO_EXPORTER_REQUEST_GATE_LISTENER_H
#define PRNINFO_EXPORTER_REQUEST_GATE_LISTENER_H

#include <memory>
#include <string>

#include "socket_connection.h"
#include "transport/result.h"

namespace prninfo::cli {

class GateListener {
public:
    virtual ~GateListener() = default;  // closes the socket

    // Listens on host:port (port 0: a free one) and returns the port, or why it cannot.
    virtual Result<int> Listen(const std::string& host, int port) = 0;
    virtual bool Listening() const = 0;
    // The next client's connection, when one comes within a tenth of a second; none otherwise.
    virtual std::unique_ptr<SocketConnection> Accept() = 0;
};

// The system's listener, not yet listening.
std::unique_ptr<GateListener> NewGateListener();

}  // namespace prninfo::cli

#endif
