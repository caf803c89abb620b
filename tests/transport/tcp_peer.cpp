// SPDX-License-Identifier: Apache-2.0
#include "tcp_peer.h"

#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
// Plays the far end of a TCP link on loopback: the constructor binds and listens, then a thread
// accepts one connection, runs the caller's session on it and closes it. The small wrappers in the
// two platform branches give the shared code one set of calls, with -1 for a failed socket on
// both. The listener exists before the thread starts and is closed only after the join, so the
// thread cannot poll a closed descriptor. Reads and writes loop, as one recv or send may move just
// part of the bytes.
#define SHUT_RDWR SD_BOTH
#define MSG_NOSIGNAL 0
namespace {
void CloseSocket(Connection socket) {
    closesocket(static_cast<SOCKET>(socket));
}
int Poll(Connection socket, int timeoutMs) {
    WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&entry, 1, timeoutMs);
}
Connection OpenSocket(int family) {
    // The static's initialiser runs once, on the first call, and later calls reuse its result;
    // Winsock gives no socket before WSAStartup has succeeded.
    static bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return -1;
    SOCKET socket = ::socket(family, SOCK_STREAM, 0);
    return socket == INVALID_SOCKET ? -1 : static_cast<Connection>(socket);
}
Connection Accept(Connection listener) {
    SOCKET socket = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return socket == INVALID_SOCKET ? -1 : static_cast<Connection>(socket);
}
// Winsock cannot tell: a short pause stands in for the delivery over loopback.
int Unacknowledged(Connection) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}
}  // namespace
#else
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
void CloseSocket(Connection socket) {
    close(static_cast<int>(socket));
}
int Poll(Connection socket, int timeoutMs) {
    pollfd entry{static_cast<int>(socket), POLLIN, 0};
    return poll(&entry, 1, timeoutMs);
}
Connection OpenSocket(int family) {
    return socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
Connection Accept(Connection listener) {
    return accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}
// Bytes written that the other side has not acknowledged; over loopback an acknowledged byte is
// in the other socket's queue.
int Unacknowledged(Connection socket) {
    int pending = 0;
    // A failed ioctl becomes -1, which ends WaitUntilReceived with false instead of counting as
    // bytes still pending.
    return ioctl(static_cast<int>(socket), SIOCOUTQ, &pending) == 0 ? pending : -1;
}
}  // namespace
#endif

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The port stays 0 from the zeroed storage, which makes bind pick a free one. size receives the
// length of the family's own struct, not that of sockaddr_storage.
sockaddr_storage Loopback(bool ipv6, socklen_t* size) {
    sockaddr_storage address{};
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        *size = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        *size = sizeof *v4;
    }
    return address;
}

uint16_t PortOf(const sockaddr_storage& address) {
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// A bound socket on a loopback port of the system's choice, or -1.
Connection BindLoopback(bool ipv6, uint16_t* port) {
    Connection socket = OpenSocket(ipv6 ? AF_INET6 : AF_INET);
    socklen_t size = 0;
    sockaddr_storage address = Loopback(ipv6, &size);
    // After a bind to port 0 only getsockname can tell which port was given; it overwrites
    // address, and PortOf reads the number from there.
    if (socket == -1 || bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket != -1) CloseSocket(socket);
        return -1;
    }
    *port = PortOf(address);
    return socket;
}

}  // namespace

const std::vector<uint8_t> kLineFeedCommand = {0x1D, 0x67, 0x32, 0x00, 0x14, 0x00};

// Puts the digits between 5F and 00: "12" becomes 5F 31 32 00. The closing 00 comes from the fill
// value.
std::vector<uint8_t> CounterReply(const std::string& digits) {
    // Sized once: growing a one-byte vector by insert trips g++ 12's array-bounds check at -O2.
    std::vector<uint8_t> reply(digits.size() + 2, 0x00);
    reply[0] = 0x5F;
    std::copy(digits.begin(), digits.end(), reply.begin() + 1);
    return reply;
}

TcpPeer::TcpPeer(std::function<void(Connection)> session, bool ipv6) : m_ipv6(ipv6) {
    m_listener = BindLoopback(ipv6, &m_port);
    // Listening starts before the constructor returns, so a client may connect to Uri() at once;
    // its request queues until the thread accepts.
    if (m_listener == -1 || listen(m_listener, 1) != 0) {
        if (m_listener != -1) CloseSocket(m_listener);
        throw std::runtime_error("cannot listen on the loopback address");
    }
    m_thread = std::thread([this, session] {
        // With no client for 5 s the thread ends without running the session.
        if (Poll(m_listener, 5000) != 1) return;
        Connection connection = Accept(m_listener);
        if (connection == -1) return;
        session(connection);
        CloseSocket(connection);
    });
}

TcpPeer::~TcpPeer() {
    // This does not reach a connection already accepted: the join waits for a running session,
    // which has to return by itself.
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    CloseSocket(m_listener);
}

std::string TcpPeer::Uri(const std::string& options) const {
    return std::string(m_ipv6 ? "tcp://[::1]:" : "tcp://127.0.0.1:") + std::to_string(m_port) +
           (options.empty() ? "" : "?" + options);
}

uint16_t TcpPeer::UnusedPort() {
    uint16_t port = 0;
    Connection socket = BindLoopback(false, &port);
    if (socket == -1) throw std::runtime_error("cannot bind on 127.0.0.1");
    CloseSocket(socket);
    return port;
}

std::vector<uint8_t> TcpPeer::ReadBytes(Connection connection, size_t count, int timeoutMs) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        // A timeout, a close and an error all end the loop alike, so a result shorter than count
        // is the only sign of them.
        if (Poll(connection, timeoutMs) != 1) break;
        char chunk[256];
        // Asks for no more than is missing, so bytes past count stay queued for the next call.
        int got = recv(connection, chunk,
                       static_cast<int>(std::min(sizeof chunk, count - bytes.size())), 0);
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool TcpPeer::WriteBytes(Connection connection, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, Linux would answer a write to a closed connection with SIGPIPE and
        // end the test process.
        int put = send(connection, reinterpret_cast<const char*>(bytes.data()) + sent,
                       static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

bool TcpPeer::WaitUntilReceived(Connection connection, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; ++waited) {
        int pending = Unacknowledged(connection);
        if (pending == 0) return true;
        if (pending < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
