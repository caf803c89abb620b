// SPDX-License-Identifier: Apache-2.0
#include "socket_connection.h"

#include <algorithm>

#include "transport/socket_headers.h"
#if !defined(_WIN32)
#include <arpa/inet.h>  // inet_ntop; Windows has it in ws2tcpip.h
#endif

namespace prninfo::cli {
namespace {

using Clock = ClientConnection::Clock;

// Milliseconds to `until`, at most a tenth of a second, so that a Cut() is seen soon.
int PollSlice(Clock::time_point until) {
    // A deadline already past gives a negative count, which poll calls can take as "wait forever";
    // the clamp makes it 0. So 2500 ms left gives 100, 40 gives 40 and -7 gives 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 100));
}

// An IPv4 client over an IPv6 socket is an IPv4 client: one address, one count.
void Numeric(const sockaddr_storage& address, std::string* text, int* port) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        *port = ntohs(v6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], host, sizeof host);
        } else {
            inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        }
    } else if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        *port = ntohs(v4->sin_port);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    }
    *text = host;
}

}  // namespace

void SocketConnection::SetPeer(const sockaddr_storage& address) {
    Numeric(address, &peer_, &peer_port_);
}

void SocketConnection::SetLocal(const sockaddr_storage& address) {
    Numeric(address, &local_, &local_port_);
}

// Reads first and looks at the clock after, so bytes already there are returned even when `until`
// has passed.
ClientConnection::Received SocketConnection::Receive(char* into, size_t size, size_t* got,
                                                     Clock::time_point until) {
    *got = 0;
    for (;;) {
        if (cut_) return Received::kClosed;
        switch (ReceiveSome(into, size, got)) {
            case Moved::kBytes:
                return Received::kBytes;
            case Moved::kEnded:
                return Received::kClosed;
            case Moved::kNotNow:
                break;
        }
        if (Clock::now() >= until) return Received::kTimedOut;
        // The result can be ignored: the next ReceiveSome finds out whether there are bytes, an
        // end or still nothing.
        Poll(Ready::kToRead, PollSlice(until));
    }
}

// False can come after part of the data has gone out, and the caller is not told how much.
bool SocketConnection::SendAll(const char* data, size_t size, Clock::time_point until) {
    while (size > 0) {
        if (cut_) return false;
        size_t sent = 0;
        switch (SendSome(data, size, &sent)) {
            case Moved::kBytes:
                data += sent;
                size -= sent;
                // Goes back to the while loop for the rest; the clock is only checked when the
                // socket takes nothing.
                continue;
            case Moved::kEnded:
                return false;
            case Moved::kNotNow:
                break;
        }
        if (Clock::now() >= until) return false;
        Poll(Ready::kToWrite, PollSlice(until));
    }
    return true;
}

int SocketConnection::WaitReady(Ready what, Clock::time_point until) {
    for (;;) {
        if (cut_) return -1;
        const int ready = Poll(what, PollSlice(until));
        // A shutdown can itself make the socket ready, so the flag is read again before readiness
        // is reported.
        if (ready < 0 || cut_) return -1;
        if (ready > 0) return 1;
        if (Clock::now() >= until) return 0;
    }
}

// The socket does not block: what does not fit now is not sent.
void SocketConnection::SendNow(const std::string& data) {
    size_t sent = 0;
    if (!cut_) SendSome(data.data(), data.size(), &sent);
}

void SocketConnection::Cut() {
    // Set before the shutdown, so that a waiter the shutdown wakes already finds the flag.
    cut_ = true;
    ShutDownBoth();
}

void SocketConnection::Linger() {
    // The peer sees the end of the answer while its own bytes are still read; closing with unread
    // bytes can reset the connection and lose the answer's tail.
    ShutDownSending();
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    // Two bounds, 256 KiB and 500 ms in all, keep a peer that goes on sending from holding this
    // loop.
    for (size_t dropped = 0; dropped < 256 * 1024;) {
        size_t got = 0;
        if (Receive(buffer, sizeof buffer, &got, until) != Received::kBytes) return;
        dropped += got;
    }
}

}  // namespace prninfo::cli
