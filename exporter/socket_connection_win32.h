// SPDX-License-Identifier: Apache-2.0
// A client connection over an accepted Winsock socket (the Windows build has no TLS).
#ifndef PRNINFO_EXPORTER_SOCKET_CONNECTION_WIN32_H
#define PRNINFO_EXPORTER_SOCKET_CONNECTION_WIN32_H

#include <winsock2.h>

#include <atomic>

#include "client_connection.h"

namespace prninfo::cli {

class SocketConnection : public ClientConnection {
public:
    // Takes the socket; closes it when destroyed.
    explicit SocketConnection(SOCKET socket);
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    Received Receive(char* into, size_t size, size_t* got, Clock::time_point until) override;
    bool SendAll(const char* data, size_t size, Clock::time_point until) override;
    void SendNow(const std::string& data) override;
    void Cut() override;
    void Linger() override;
    const std::string& PeerAddress() const override { return peer_; }
    int PeerPort() const override { return peer_port_; }
    const std::string& LocalAddress() const override { return local_; }
    int LocalPort() const override { return local_port_; }

private:
    void WaitReady(short events, Clock::time_point until);

    SOCKET socket_;
    std::atomic<bool> cut_{false};
    std::string peer_, local_;
    int peer_port_ = 0, local_port_ = 0;
};

}  // namespace prninfo::cli

#endif
