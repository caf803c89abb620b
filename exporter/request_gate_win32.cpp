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

// Listens and accepts through Winsock. Listen, in the base class, first calls Unusable, which
// starts Winsock, and then ListenOn for each address until one binds. The socket that binds is
// kept in `socket_` for Accept and BoundPort and closed on destruction; INVALID_SOCKET means not
// listening.
class WinsockListener : public GateListener {
public:
    WinsockListener() = default;
    ~WinsockListener() override {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    WinsockListener(const WinsockListener&) = delete;
    WinsockListener& operator=(const WinsockListener&) = delete;

    bool Listening() const override { return socket_ != INVALID_SOCKET; }
    std::unique_ptr<SocketConnection> Accept() override;

private:
    std::optional<std::string> Unusable() override;
    std::optional<std::string> ListenOn(const addrinfo& address) override;
    int BoundPort() const override;

    SOCKET socket_ = INVALID_SOCKET;
};

std::optional<std::string> WinsockListener::Unusable() {
    // A static local runs its initializer once, even with several threads arriving together, so
    // later listeners reuse the first result, a failure included. Listen needs this done before
    // getaddrinfo, which on Windows fails until Winsock has started.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (started) return std::nullopt;
    return "Winsock did not start";
}

std::optional<std::string> WinsockListener::ListenOn(const addrinfo& address) {
    const SOCKET socket = ::socket(address.ai_family, SOCK_STREAM, IPPROTO_TCP);
    // No reason is given and `socket_` stays invalid, so Listen moves on to the next address.
    if (socket == INVALID_SOCKET) return std::nullopt;
    // Windows' SO_REUSEADDR would let another program take the port: a second exporter on the
    // same port must fail, not share it.
    BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    if (::bind(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0 &&
        ::listen(socket, 128) == 0) {
        socket_ = socket;
        return std::nullopt;
    }
    // The error code is read before closesocket, which may replace it.
    const std::string error = transport::SystemErrorText(::WSAGetLastError());
    ::closesocket(socket);
    return error;
}

int WinsockListener::BoundPort() const {
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
    // Asking the socket gives the real port even when 0 was requested.
    return PortOf(bound);
}

std::unique_ptr<SocketConnection> WinsockListener::Accept() {
    WSAPOLLFD waiting{socket_, POLLRDNORM, 0};
    // Returns after 100 ms at the latest, so Serve can check its stop flag between calls; a
    // timeout and an error both give no connection.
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
