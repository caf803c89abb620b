// SPDX-License-Identifier: Apache-2.0
// One client's connection as the exporter's HTTP side uses it: bytes in and out, each wait
// bounded by a time, and a way to end every wait at once from another thread (for a connection
// that must make room, and at stop). A TLS connection can stand in for the plain one.
#ifndef PRNINFO_EXPORTER_CLIENT_CONNECTION_H
#define PRNINFO_EXPORTER_CLIENT_CONNECTION_H

#include <chrono>
#include <cstddef>
#include <string>

namespace prninfo::cli {

class ClientConnection {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ClientConnection() = default;

    enum class Received { kBytes, kTimedOut, kClosed };
    // Up to `size` bytes by `until`; kClosed when the peer closed, the link failed or Cut().
    virtual Received Receive(char* into, size_t size, size_t* got, Clock::time_point until) = 0;
    // All of it by `until`, or false.
    virtual bool SendAll(const char* data, size_t size, Clock::time_point until) = 0;
    // Whatever is sent by now, or nothing: never waits (for a refusal to a client that may
    // not read).
    virtual void SendNow(const std::string& data) = 0;
    // Ends every wait of the connection, now and later; safe from any thread.
    virtual void Cut() = 0;
    // Reads and drops what the client still sends for a moment, so that closing does not reset
    // the connection before it took the answer.
    virtual void Linger() = 0;

    // The client's address, numeric ("192.0.2.7", "2001:db8::5"), and port.
    virtual const std::string& PeerAddress() const = 0;
    virtual int PeerPort() const = 0;
    virtual const std::string& LocalAddress() const = 0;
    virtual int LocalPort() const = 0;
};

}  // namespace prninfo::cli

#endif
