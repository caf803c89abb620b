// SPDX-License-Identifier: Apache-2.0
#include "fd_connection_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace prninfo::cli {
namespace {

using Clock = ClientConnection::Clock;

// Milliseconds to `until`, at most a tenth of a second, so that a Cut() is seen soon.
int PollSlice(Clock::time_point until) {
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

FdConnection::FdConnection(int fd) : fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        Numeric(address, &peer_, &peer_port_);
    length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        Numeric(address, &local_, &local_port_);
}

FdConnection::~FdConnection() {
    ::close(fd_);
}

ClientConnection::Received FdConnection::Receive(char* into, size_t size, size_t* got,
                                                 Clock::time_point until) {
    *got = 0;
    for (;;) {
        if (cut_) return Received::kClosed;
        const ssize_t n = ::recv(fd_, into, size, 0);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Received::kBytes;
        }
        if (n == 0) return Received::kClosed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::kClosed;
        if (Clock::now() >= until) return Received::kTimedOut;
        pollfd waiting{fd_, POLLIN, 0};
        ::poll(&waiting, 1, PollSlice(until));
    }
}

bool FdConnection::SendAll(const char* data, size_t size, Clock::time_point until) {
    while (size > 0) {
        if (cut_) return false;
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (Clock::now() >= until) return false;
        pollfd waiting{fd_, POLLOUT, 0};
        ::poll(&waiting, 1, PollSlice(until));
    }
    return true;
}

int FdConnection::WaitReady(short events, Clock::time_point until) {
    for (;;) {
        if (cut_) return -1;
        pollfd waiting{fd_, events, 0};
        const int ready = ::poll(&waiting, 1, PollSlice(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || cut_) return -1;
        if (ready > 0) return 1;
        if (Clock::now() >= until) return 0;
    }
}

void FdConnection::SendNow(const std::string& data) {
    if (!cut_) ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void FdConnection::Cut() {
    cut_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

void FdConnection::Linger() {
    ::shutdown(fd_, SHUT_WR);
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    for (size_t dropped = 0; dropped < 256 * 1024;) {
        size_t got = 0;
        if (Receive(buffer, sizeof buffer, &got, until) != Received::kBytes) return;
        dropped += got;
    }
}

}  // namespace prninfo::cli
