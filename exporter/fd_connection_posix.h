// SPDX-License-Identifier: Apache-2.0
// A client connection over an accepted socket descriptor: the POSIX calls under SocketConnection.
#ifndef PRNINFO_EXPORTER_FD_CONNECTION_POSIX_H
#define PRNINFO_EXPORTER_FD_CONNECTION_POSIX_H

#include "socket_connection.h"

namespace prninfo::cli {

class FdConnection : public SocketConnection {
public:
    // Takes the descriptor; closes it when destroyed.
    explicit FdConnection(int fd);
    ~FdConnection() override;

    bool PeekByte(unsigned char* byte) override;
    int Handle() const override { return fd_; }

private:
    Moved ReceiveSome(char* into, size_t size, size_t* got) override;
    Moved SendSome(const char* data, size_t size, size_t* sent) override;
    int Poll(Ready what, int milliseconds) override;
    void ShutDownSending() override;
    void ShutDownBoth() override;

    int fd_;
};

}  // namespace prninfo::cli

#endif
