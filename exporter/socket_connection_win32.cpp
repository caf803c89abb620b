// SPDX-License-Identifier: Apache-2.0
#include "socket_connection_win32.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace prninfo::cli {
namespace {

// Winsock counts in int.
constexpr size_t kChunk = 1 << 20;

int Chunk(size_t size) {
    // A 3 MiB send goes out as at most 1 MiB per call; SendAll's loop brings the rest.
    return static_cast<int>(std::min(size, kChunk));
}

}  // namespace

SocketConnection::Moved WinsockConnection::Stalled(int n) {
    // The error code is read only for a negative n: 0 sets none, and an older WSAEWOULDBLOCK would
    // pass for a wait.
    return n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK ? Moved::kNotNow : Moved::kEnded;
}

WinsockConnection::WinsockConnection(SOCKET socket) : socket_(socket) {
    u_long nonblocking = 1;
    ::ioctlsocket(socket_, FIONBIO, &nonblocking);
    sockaddr_storage address{};
    int length = sizeof address;
    // If the call fails, as when the peer has already gone, the address stays empty and the port
    // 0.
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        SetPeer(address);
    // getpeername wrote the size it used into length, so the full size is set again.
    length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        SetLocal(address);
}

WinsockConnection::~WinsockConnection() {
    ::closesocket(socket_);
}

SocketConnection::Moved WinsockConnection::ReceiveSome(char* into, size_t size, size_t* got) {
    const int n = ::recv(socket_, into, Chunk(size), 0);
    if (n <= 0) return Stalled(n);
    *got = static_cast<size_t>(n);
    return Moved::kBytes;
}

SocketConnection::Moved WinsockConnection::SendSome(const char* data, size_t size, size_t* sent) {
    const int n = ::send(socket_, data, Chunk(size), 0);
    if (n <= 0) return Stalled(n);
    *sent = static_cast<size_t>(n);
    return Moved::kBytes;
}

int WinsockConnection::Poll(Ready what, int milliseconds) {
    WSAPOLLFD waiting{socket_, static_cast<short>(what == Ready::kToRead ? POLLRDNORM : POLLWRNORM),
                      0};
    // Errors and hang-ups count as ready too; the recv or send that follows tells them apart.
    return ::WSAPoll(&waiting, 1, milliseconds);
}

bool WinsockConnection::PeekByte(unsigned char* byte) {
    // MSG_PEEK leaves the byte queued, so a TLS handshake after it still reads its record whole.
    // With nothing there yet or the peer closed, the result is not 1.
    return ::recv(socket_, reinterpret_cast<char*>(byte), 1, MSG_PEEK) == 1;
}

void WinsockConnection::ShutDownSending() {
    ::shutdown(socket_, SD_SEND);
}

void WinsockConnection::ShutDownBoth() {
    ::shutdown(socket_, SD_BOTH);
}

}  // namespace prninfo::cli
