// SPDX-License-Identifier: Apache-2.0
// A client connection over an accepted socket.
#ifndef PRNINFO_EXPORTER_FD_CONNECTION_POSIX_H
#define PRNINFO_EXPORTER_FD_CONNECTION_POSIX_H

#include <atomic>
#include <memory>
#include <mutex>

#include "client_connection.h"

namespace prninfo::cli {

class FdConnection : public ClientConnection {
public:
    // Takes the descriptor; closes it when destroyed.
    explicit FdConnection(int fd);
    ~FdConnection() override;
    FdConnection(const FdConnection&) = delete;
    FdConnection& operator=(const FdConnection&) = delete;

    Received Receive(char* into, size_t size, size_t* got, Clock::time_point until) override;
    bool SendAll(const char* data, size_t size, Clock::time_point until) override;
    void SendNow(const std::string& data) override;
    void Cut() override;
    void Linger() override;
    const std::string& PeerAddress() const override { return peer_; }
    int PeerPort() const override { return peer_port_; }
    const std::string& LocalAddress() const override { return local_; }
    int LocalPort() const override { return local_port_; }

    // For a layer above the socket (TLS): the descriptor, and a wait for it to be ready for
    // `events` (poll's) by `until`: 1 ready, 0 not in time, -1 failed or cut.
    int Fd() const { return fd_; }
    int WaitReady(short events, Clock::time_point until);

private:
    int fd_;
    std::atomic<bool> cut_{false};
    std::string peer_, local_;
    int peer_port_ = 0, local_port_ = 0;
};

}  // namespace prninfo::cli

#endif
