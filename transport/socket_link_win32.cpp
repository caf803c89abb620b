// SPDX-License-Identifier: Apache-2.0
#include "socket_link_win32.h"

#include <algorithm>

#include "system_error.h"

namespace prninfo::transport {
namespace {

// Moves bytes over a non-blocking Winsock socket, with waits bounded by a point in time. Receive
// and Send try the socket call first; only when it would block do they sleep in WaitForSocket,
// then try again. Discard and State do not wait. Socket errors leave as link events by way of
// EventOfSystemError.
constexpr int kDiscardReads = 64;

// A time already past gives zero, which makes select poll once. With 2.5 s left, tv_sec is 2 and
// tv_usec is 500000.
timeval TimeLeft(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
    if (left < 0) left = 0;
    timeval value{};
    value.tv_sec = static_cast<long>(left / 1000000);
    value.tv_usec = static_cast<long>(left % 1000000);
    return value;
}

// Winsock takes lengths as int, so one call is held to 1 MiB; Send loops for the rest.
int Chunk(size_t size) {
    return static_cast<int>(std::min<size_t>(size, 1 << 20));
}

}  // namespace

bool WaitForSocket(SOCKET socket, bool forWrite, Clock::time_point until) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    // Winsock reports a failed connect in this set, not as writable, so a refused connection ends
    // the wait early.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval left = TimeLeft(until);
    int count =
        ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &left);
    // An error from select also counts as ready: the caller's next socket call then brings it out.
    return count != 0;
}

SocketLink::SocketLink(SOCKET socket) : m_socket(socket) {
    u_long on = 1;
    ::ioctlsocket(m_socket, FIONBIO, &on);
}

SocketLink::~SocketLink() {
    ::closesocket(m_socket);
}

LinkEvent SocketLink::Receive(uint8_t* buffer, size_t capacity, size_t* received,
                              Clock::time_point until) {
    *received = 0;
    for (;;) {
        int got = ::recv(m_socket, reinterpret_cast<char*>(buffer), Chunk(capacity), 0);
        if (got > 0) {
            *received = static_cast<size_t>(got);
            return LinkEvent::kOk;
        }
        if (got == 0) return LinkEvent::kEndOfStream;
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return EventOfSystemError(error);
        // Running out of time is not an error here: the result is kOk with *received still 0.
        if (!WaitForSocket(m_socket, false, until)) return LinkEvent::kOk;
    }
}

LinkEvent SocketLink::Send(const uint8_t* bytes, size_t length, size_t* sent,
                           Clock::time_point until) {
    *sent = 0;
    while (*sent < length) {
        int put = ::send(m_socket, reinterpret_cast<const char*>(bytes + *sent),
                         Chunk(length - *sent), 0);
        if (put > 0) {
            *sent += static_cast<size_t>(put);
            continue;
        }
        int error = WSAGetLastError();
        if (put < 0 && error != WSAEWOULDBLOCK) return EventOfSystemError(error);
        if (!WaitForSocket(m_socket, true, until)) {
            // Tells a command cut off midway from one of which no byte was taken.
            return *sent > 0 ? LinkEvent::kWritePartial : LinkEvent::kWriteStalled;
        }
    }
    return LinkEvent::kOk;
}

LinkEvent SocketLink::Discard() {
    char sink[4096];
    // At most 64 reads of 4096 bytes, 262144 in all, so a peer that keeps sending cannot hold the
    // caller here.
    for (int i = 0; i < kDiscardReads; ++i) {
        int got = ::recv(m_socket, sink, sizeof sink, 0);
        if (got > 0) continue;
        if (got == 0) return LinkEvent::kEndOfStream;
        int error = WSAGetLastError();
        return error == WSAEWOULDBLOCK ? LinkEvent::kOk : EventOfSystemError(error);
    }
    return LinkEvent::kOk;
}

LinkEvent SocketLink::State() {
    // The time is now, so this only polls. A closed connection also shows as readable, and the
    // peek below tells it from data without taking the byte.
    if (!WaitForSocket(m_socket, false, Clock::now())) return LinkEvent::kOk;
    char peek = 0;
    int got = ::recv(m_socket, &peek, 1, MSG_PEEK);
    if (got == 0) return LinkEvent::kEndOfStream;
    if (got < 0) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return EventOfSystemError(error);
    }
    return LinkEvent::kOk;
}

}  // namespace prninfo::transport
