// SPDX-License-Identifier: Apache-2.0
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "fd_connection_posix.h"
#include "request_gate_listener.h"

namespace prninfo::cli {
namespace {

// Listens and accepts through POSIX sockets. Listen, in the base class, calls ListenOn for one
// address after another, and the first that binds leaves its descriptor in `fd_`, which Accept and
// BoundPort then use. The object owns that descriptor and closes it when destroyed; -1 means not
// listening.
class PosixListener : public GateListener {
public:
    PosixListener() = default;
    ~PosixListener() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixListener(const PosixListener&) = delete;
    PosixListener& operator=(const PosixListener&) = delete;

    bool Listening() const override { return fd_ >= 0; }
    std::unique_ptr<SocketConnection> Accept() override;

private:
    std::optional<std::string> Unusable() override { return std::nullopt; }
    std::optional<std::string> ListenOn(const addrinfo& address) override;
    int BoundPort() const override;

    int fd_ = -1;
};

std::optional<std::string> PosixListener::ListenOn(const addrinfo& address) {
    const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Giving no reason while `fd_` stays -1 makes Listen go on to the next address.
    if (fd < 0) return std::nullopt;
    // Not SO_REUSEPORT: a second exporter on the same port must fail, not share it.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, address.ai_addr, address.ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
        fd_ = fd;
        return std::nullopt;
    }
    // The text is taken before close, which may change errno.
    const std::string error = std::strerror(errno);
    ::close(fd);
    return error;
}

int PosixListener::BoundPort() const {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    // Asking the socket gives the real port even when 0 was requested.
    return PortOf(bound);
}

std::unique_ptr<SocketConnection> PosixListener::Accept() {
    pollfd waiting{fd_, POLLIN, 0};
    // Waits at most 100 ms, so the accept loop in Serve gets to look at its stop flag; a timeout
    // and a failed poll both give no connection.
    if (::poll(&waiting, 1, 100) <= 0) return nullptr;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // Out of descriptors: the connections being served give theirs back soon.
        if (errno == EMFILE || errno == ENFILE)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return nullptr;
    }
    return std::make_unique<FdConnection>(client);
}

}  // namespace

std::unique_ptr<GateListener> NewGateListener() {
    return std::make_unique<PosixListener>();
}

}  // namespace prninfo::cli
