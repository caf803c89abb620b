// SPDX-License-Identifier: Apache-2.0
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>

#include "socket_link_win32.h"
#include "system_error.h"
#include "tcp_connect.h"
#include "tcp_resolve.h"

namespace prninfo::transport {
namespace {

// Winsock for the life of the process: started once, never cleaned up under a live socket.
void StartWinsock() {
    // Both are static: the result of the single start is kept, so after a failure each later call
    // throws too.
    static std::once_flag started;
    static int result = 0;
    std::call_once(started, [] {
        WSADATA data{};
        // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
        // Winsock has started.
        result = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) throw std::runtime_error("Winsock did not start: " + SystemErrorText(result));
}

// Gives a connected, non-blocking socket that the caller must close, or INVALID_SOCKET with *error
// set and nothing left open.
SOCKET ConnectOne(const ResolvedAddress& address, Clock::time_point until, int* error) {
    SOCKET socket = ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    // Set before connect, which would otherwise block for the system's own timeout and ignore
    // until.
    u_long on = 1;
    ::ioctlsocket(socket, FIONBIO, &on);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
        0) {
        *error = WSAGetLastError();
        // WSAEWOULDBLOCK means that the connect is under way; any other code is final.
        if (*error != WSAEWOULDBLOCK) {
            ::closesocket(socket);
            return INVALID_SOCKET;
        }
        // A wait that runs out leaves no socket error behind, so the timeout code is set by hand
        // for the caller's message.
        if (!WaitForSocket(socket, true, until)) {
            *error = WSAETIMEDOUT;
            ::closesocket(socket);
            return INVALID_SOCKET;
        }
        // The wait also ends when the connect fails. SO_ERROR tells the two apart, and *error is
        // cleared first because it still holds WSAEWOULDBLOCK.
        int size = sizeof *error;
        *error = 0;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error), &size);
        if (*error != 0) {
            ::closesocket(socket);
            return INVALID_SOCKET;
        }
    }
    BOOL yes = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&yes), sizeof yes);
    return socket;
}

}  // namespace

std::unique_ptr<Link> ConnectTcp(const std::string& host, uint16_t port, Clock::time_point until) {
    // Must come before ResolveHost, as name lookup is a Winsock call too.
    StartWinsock();
    Result<std::vector<ResolvedAddress>> resolved = ResolveHost(host, port, until);
    if (!resolved) throw std::runtime_error(resolved.Error());
    const std::vector<ResolvedAddress>& addresses = *resolved;
    std::string failures;
    for (const ResolvedAddress& address : addresses) {
        int error = 0;
        SOCKET socket = ConnectOne(address, until, &error);
        if (socket != INVALID_SOCKET) {
            // Until the SocketLink exists nothing owns the socket, so a failed allocation has to
            // close it here.
            try {
                return std::make_unique<SocketLink>(socket);
            } catch (...) {
                ::closesocket(socket);
                throw;
            }
        }
        std::string why = error == WSAETIMEDOUT ? "no answer in time" : SystemErrorText(error);
        failures += (failures.empty() ? "" : "; ") + address.text + ": " + why;
        // All addresses share the one deadline; when it is spent, the rest are left untried.
        if (Clock::now() >= until) break;
    }
    throw std::runtime_error("cannot connect to port " + std::to_string(port) + " (" + failures +
                             ")");
}

}  // namespace prninfo::transport
