// SPDX-License-Identifier: Apache-2.0
#include "fd_connection_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace prninfo::cli {
namespace {

// Ask right after the failed call, before another one can change errno.
bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

}  // namespace

// Non-blocking, so that ReceiveSome() and SendSome() return kNotNow instead of hanging, and the
// waiting is left to Poll() with its time limit.
FdConnection::FdConnection(int fd) : fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) SetPeer(address);
    // getpeername() overwrote the length with the size of the peer's address, so it is set back to
    // the full buffer.
    length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) SetLocal(address);
}

FdConnection::~FdConnection() {
    ::close(fd_);
}

// *got is set only with kBytes. A return of 0 means the client closed its side, which counts as
// ended, as does any error except an interruption or nothing to read yet.
SocketConnection::Moved FdConnection::ReceiveSome(char* into, size_t size, size_t* got) {
    for (;;) {
        const ssize_t n = ::recv(fd_, into, size, 0);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return Moved::kBytes;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && WouldBlock() ? Moved::kNotNow : Moved::kEnded;
    }
}

SocketConnection::Moved FdConnection::SendSome(const char* data, size_t size, size_t* sent) {
    for (;;) {
        // Not SIGPIPE for a client gone: an ended send.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            *sent = static_cast<size_t>(n);
            return Moved::kBytes;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && WouldBlock() ? Moved::kNotNow : Moved::kEnded;
    }
}

int FdConnection::Poll(Ready what, int milliseconds) {
    pollfd waiting{fd_, static_cast<short>(what == Ready::kToRead ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&waiting, 1, milliseconds);
    // An interrupted wait looks like one that timed out, not like a failure; a negative result is
    // left for real errors.
    return ready < 0 && errno == EINTR ? 0 : ready;
}

// The byte stays queued for the next receive. False also covers a byte that has not arrived yet,
// not just a connection that ended.
bool FdConnection::PeekByte(unsigned char* byte) {
    return ::recv(fd_, byte, 1, MSG_PEEK) == 1;
}

void FdConnection::ShutDownSending() {
    ::shutdown(fd_, SHUT_WR);
}

// The descriptor stays open until the destructor, so its number cannot be reused while this object
// holds it.
void FdConnection::ShutDownBoth() {
    ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace prninfo::cli
