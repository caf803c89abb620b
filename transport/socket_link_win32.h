// SPDX-License-Identifier: Apache-2.0
// A Link over a non-blocking Winsock socket.
#ifndef PRNINFO_TRANSPORT_SOCKET_LINK_WIN32_H
#define PRNINFO_TRANSPORT_SOCKET_LINK_WIN32_H

#include <winsock2.h>

#include "link.h"

namespace prninfo::transport {

class SocketLink final : public Link {
public:
    explicit SocketLink(SOCKET socket);  // takes it, closes it when destroyed
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point until) override;
    LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                   Clock::time_point until) override;
    LinkEvent Discard() override;
    LinkEvent State() override;

private:
    SOCKET m_socket;
};

// Waits until the socket is readable (or writable); false when until passed first.
bool WaitForSocket(SOCKET socket, bool forWrite, Clock::time_point until);

}  // namespace prninfo::transport

#endif
