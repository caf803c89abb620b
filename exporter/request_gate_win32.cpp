// SPDX-License-Identifier: Apache-2.0
// Brings windows.h after itself; windows.h first would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <thread>

#include "request_gate_listener.h"
#include "socket_connection_win32.h"
#include "transport/system_error.h"

namespace prninfo::cli {
namespace {

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

class WinsockListener : public GateListener {
public:
    WinsockListener() = default;
    ~WinsockListener() override {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    WinsockListener(const WinsockListener&) = delete;
    WinsockListener& operator=(const WinsockListener&) = delete;

    Result<int> Listen(const std::string& host, int port) override;
    bool Listening() const override { return socket_ != INVALID_SOCKET; }
    std::unique_ptr<SocketConnection> Accept() override;

private:
    SOCKET socket_ = INVALID_SOCKET;
};

Result<int> WinsockListener::Listen(const std::string& host, int port) {
    if (!StartWinsock()) return Failure{"cannot listen: Winsock did not start"};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    for (addrinfo* candidate = found; candidate && socket_ == INVALID_SOCKET;
         candidate = candidate->ai_next) {
        const SOCKET socket = ::socket(candidate->ai_family, SOCK_STREAM, IPPROTO_TCP);
        if (socket == INVALID_SOCKET) continue;
        // Windows' SO_REUSEADDR would let another program take the port: a second exporter on
        // the same port must fail, not share it.
        BOOL on = TRUE;
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on);
        if (::bind(socket, candidate->ai_addr, static_cast<int>(candidate->ai_addrlen)) == 0 &&
            ::listen(socket, 128) == 0) {
            socket_ = socket;
        } else {
            error = transport::SystemErrorText(::WSAGetLastError());
            ::closesocket(socket);
        }
    }
    ::freeaddrinfo(found);
    if (socket_ == INVALID_SOCKET) return Failure{"cannot listen on " + where + ": " + error};
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

std::unique_ptr<SocketConnection> WinsockListener::Accept() {
    WSAPOLLFD waiting{socket_, POLLRDNORM, 0};
    if (::WSAPoll(&waiting, 1, 100) <= 0) return nullptr;
    const SOCKET client = ::accept(socket_, nullptr, nullptr);
    if (client == INVALID_SOCKET) {
        // Out of buffers or handles: the connections being served give theirs back soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return nullptr;
    }
    return std::make_unique<WinsockConnection>(client);
}

}  // namespace

std::unique_ptr<GateListener> NewGateListener() {
    return std::make_unique<WinsockListener>();
}

}  // namespace prninfo::cli
