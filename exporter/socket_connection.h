// SPDX-License-Identifier: Apache-2.0
// A client connection over an accepted, non-blocking socket: the waits, their bounds and the cut,
// the same on every system, over the few calls each system makes its own way
// (FdConnection, fd_connection_posix.h; WinsockConnection, socket_connection_win32.h).
#ifndef PRNINFO_EXPORTER_SOCKET_CONNECTION_H
#define PRNINFO_EXPORTER_SOCKET_CONNECTION_H

#include <atomic>
#include <string>

#include "client_connection.h"

struct sockaddr_storage;

namespace prninfo::cli {

class SocketConnection : public ClientConnection {
public:
    enum class Ready { kToRead, kToWrite };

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

    // For a layer above the socket (TLS): a wait for the socket to be ready by `until`:
    // 1 ready, 0 not in time, -1 failed or cut.
    int WaitReady(Ready what, Clock::time_point until);
    // The next byte if one is there now, left to be read.
    virtual bool PeekByte(unsigned char* byte) = 0;
    // The socket as OpenSSL's SSL_set_fd takes it: the descriptor, or the SOCKET on Windows.
    virtual int Handle() const = 0;

protected:
    SocketConnection() = default;
    // The two ends' numeric addresses, for the system's connection to give once it has them.
    void SetPeer(const sockaddr_storage& address);
    void SetLocal(const sockaddr_storage& address);

    enum class Moved { kBytes, kNotNow, kEnded };
    // One call each, never waiting; kEnded when the peer closed or the link failed.
    virtual Moved ReceiveSome(char* into, size_t size, size_t* got) = 0;
    virtual Moved SendSome(const char* data, size_t size, size_t* sent) = 0;
    // Poll's answer for the socket: above 0 ready, 0 not within `milliseconds` (or woken for
    // another reason), below 0 failed.
    virtual int Poll(Ready what, int milliseconds) = 0;
    virtual void ShutDownSending() = 0;
    virtual void ShutDownBoth() = 0;

private:
    std::atomic<bool> cut_{false};
    std::string peer_, local_;
    int peer_port_ = 0, local_port_ = 0;
};

}  // namespace prninfo::cli

#endif
