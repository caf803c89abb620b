// SPDX-License-Identifier: Apache-2.0
// A client connection over an accepted Winsock socket: the Winsock calls under SocketConnection.
#ifndef PRNINFO_EXPORTER_SOCKET_CONNECTION_WIN32_H
#define PRNINFO_EXPORTER_SOCKET_CONNECTION_WIN32_H

#include <winsock2.h>

#include "socket_connection.h"

namespace prninfo::cli {

class WinsockConnection : public SocketConnection {
public:
    // Takes the socket; closes it when destroyed.
    explicit WinsockConnection(SOCKET socket);
    ~WinsockConnection() override;

    bool PeekByte(unsigned char* byte) override;
    // What OpenSSL's SSL_set_fd takes on Windows.
    int Handle() const override { return static_cast<int>(socket_); }

private:
    Moved ReceiveSome(char* into, size_t size, size_t* got) override;
    Moved SendSome(const char* data, size_t size, size_t* sent) override;
    int Poll(Ready what, int milliseconds) override;
    void ShutDownSending() override;
    void ShutDownBoth() override;
    // What a call that moved nothing (0 or SOCKET_ERROR) means.
    static Moved Stalled(int n);

    SOCKET socket_;
};

}  // namespace prninfo::cli

#endif
