// SPDX-License-Identifier: Apache-2.0
#include "socket_connection_win32.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace prninfo::cli {
namespace {

using Clock = ClientConnection::Clock;

constexpr int kChunk = 1 << 20;

// Milliseconds to `until`, at most a tenth of a second, so that a Cut() is seen soon.
INT PollSlice(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<INT>(std::clamp<int64_t>(left.count(), 0, 100));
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

bool WouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

}  // namespace

SocketConnection::SocketConnection(SOCKET socket) : socket_(socket) {
    u_long nonblocking = 1;
    ::ioctlsocket(socket_, FIONBIO, &nonblocking);
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        Numeric(address, &peer_, &peer_port_);
    length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        Numeric(address, &local_, &local_port_);
}

SocketConnection::~SocketConnection() {
    ::closesocket(socket_);
}

void SocketConnection::WaitReady(short events, Clock::time_point until) {
    WSAPOLLFD waiting{socket_, events, 0};
    ::WSAPoll(&waiting, 1, PollSlice(until));
}

ClientConnection::Received SocketConnection::Receive(char* into, size_t size, size_t* got,
                                                     Clock::time_point until) {
    *got = 0;
    for (;;) {
        if (cut_) return Received::kClosed;
        const int n = ::recv(socket_, into, static_cast<int>(std::min<size_t>(size, kChunk)), 0);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Received::kBytes;
        }
        if (n == 0 || !WouldBlock()) return Received::kClosed;
        if (Clock::now() >= until) return Received::kTimedOut;
        WaitReady(POLLRDNORM, until);
    }
}

bool SocketConnection::SendAll(const char* data, size_t size, Clock::time_point until) {
    while (size > 0) {
        if (cut_) return false;
        const int n = ::send(socket_, data, static_cast<int>(std::min<size_t>(size, kChunk)), 0);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || !WouldBlock() || Clock::now() >= until) return false;
        WaitReady(POLLWRNORM, until);
    }
    return true;
}

void SocketConnection::SendNow(const std::string& data) {
    // The socket does not block: what does not fit now is not sent.
    if (!cut_)
        ::send(socket_, data.data(), static_cast<int>(std::min<size_t>(data.size(), kChunk)), 0);
}

void SocketConnection::Cut() {
    cut_ = true;
    ::shutdown(socket_, SD_BOTH);
}

void SocketConnection::Linger() {
    ::shutdown(socket_, SD_SEND);
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    for (size_t dropped = 0; dropped < 256 * 1024;) {
        size_t got = 0;
        if (Receive(buffer, sizeof buffer, &got, until) != Received::kBytes) return;
        dropped += got;
    }
}

}  // namespace prninfo::cli
